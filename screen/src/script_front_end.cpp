// The script front-end: no person. Each prompt takes the next line of the
// script, display procedures take none, "CONTA-TEMPO" sleeps the set's
// pause. Every procedure run goes to the transcript. Anything that does
// not go as the script says ends the process with status 3 and one line on
// standard error (docs/screen.md).
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "block_fields.h"
#include "front_end.h"
#include "script_parser.h"
#include "transcript.h"
#include "zq/drive_path.h"
#include "zq/field.h"
#include "zq/screen/data_block.h"

namespace zq::screen {
namespace {

constexpr int kScriptFailure = 3;
constexpr long kDefaultMaxPauses = 1000;

class ScriptFrontEnd;
// Points at a front-end owned elsewhere. Null means there is nothing to check.
ScriptFrontEnd* g_active = nullptr;  // checked when the process ends

// Makes an unset variable look like an empty one, so callers test for one case.
std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Output is flushed first because _Exit need not do it. Clearing g_active keeps the handler at the
// end of the process from adding a second message about leftover lines when exit runs it.
[[noreturn]] void fail(const std::string& text, bool at_exit = false) {
  std::fflush(stdout);
  std::fprintf(stderr, "zqscreen script: %s\n", text.c_str());
  std::fflush(stderr);
  g_active = nullptr;
  if (at_exit) std::_Exit(kScriptFailure);  // exit() may not be called again
  std::exit(kScriptFailure);
}

class ScriptFrontEnd final : public FrontEnd {
 public:
  // Checks the script, the transcript and the pause limit before the first procedure runs, so a
  // bad setting ends the process at the first start and not halfway.
  explicit ScriptFrontEnd(const std::string& path) : path_(path), transcript_(transcript_path()) {
    std::ifstream in(zq::host_path(path), std::ios::binary);
    if (!in.is_open()) fail(path_ + ": the script cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    script_ = parse_script(text.str());
    if (!script_.error.empty())
      fail(path_ + " line " + std::to_string(script_.error_line) + ": " + script_.error);
    if (!transcript_.ok()) fail("the transcript " + env_or_empty("ZQ_SCREEN_LOG") + " cannot be written");
    max_pauses_ = max_pauses();
    // Set last: a front-end that failed above is not examined for leftover lines.
    g_active = this;
    static bool registered = false;
    // Tests can make several front-ends in one process. One handler serves them all, as it looks
    // at whichever is active.
    if (!registered) {
      registered = true;
      std::atexit(&ScriptFrontEnd::at_process_end);
    }
  }
  ~ScriptFrontEnd() override {
    // Leaves the pointer alone if another front-end has taken over since.
    if (g_active == this) g_active = nullptr;
  }

  std::uint16_t set_started(const SetDefinition&) override { return 0; }
  void set_ended(const SetDefinition&, const SetDefinition*) override {}

  std::uint16_t run(const SetDefinition& set, Procedure procedure, char* data) override {
    if (is_prompt(procedure)) {
      pauses_in_a_row_ = 0;
      answer(procedure, data);
    } else if (procedure == Procedure::conta_tempo) {
      // With a limit of 3 the counter is 0, 1 and 2 at the first three pauses, and the fourth
      // finds 3 and fails. A limit of 0 refuses the first pause.
      if (pauses_in_a_row_ >= max_pauses_)
        fail(path_ + ": " + std::to_string(max_pauses_) +
             " CONTA-TEMPO pauses in a row without a prompt (ZQ_SCREEN_MAX_PAUSES)");
      ++pauses_in_a_row_;
      std::this_thread::sleep_for(std::chrono::milliseconds(set.pause_ms));
    }
    // Comes after the answer, so the entry shows the values the script put in and a prompt that
    // failed leaves no entry.
    transcript_.write(transcript_entry(set, procedure, data));
    return 0;
  }

 private:
  // Static because the constructor calls it while the members are still being set up.
  static std::string transcript_path() {
    const std::string log = env_or_empty("ZQ_SCREEN_LOG");
    return log.empty() ? log : zq::host_path(log);
  }

  long max_pauses() const {
    const std::string text = env_or_empty("ZQ_SCREEN_MAX_PAUSES");
    if (text.empty()) return kDefaultMaxPauses;
    long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be a number: "many", "10x", a negative count and one too large for a
    // long are refused.
    if (ec != std::errc() || end != text.data() + text.size() || n < 0)
      fail("ZQ_SCREEN_MAX_PAUSES is not a count: \"" + text + "\"");
    return n;
  }

  // A script line's after=PATH: the answer waits until the file exists.
  void wait_for(const std::string& where, const std::string& path) {
    const std::string text = env_or_empty("ZQ_SCREEN_AFTER_MS");
    long limit_ms = 60000;
    if (!text.empty()) std::from_chars(text.data(), text.data() + text.size(), limit_ms);
    const std::string host = zq::host_path(path);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // The file is tried before the clock is read, so one that already exists is accepted even with
    // a limit of 0.
    while (!std::ifstream(host).is_open()) {
      if (std::chrono::steady_clock::now() >= until)
        fail(where + "after=" + path + ": the file did not appear within " +
             std::to_string(limit_ms) + " ms");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Plays the person at a prompt: takes the next script line, checks that it names this procedure,
  // waits if told to, then fills the block.
  void answer(Procedure procedure, char* data) {
    if (next_ >= script_.lines.size())
      fail(path_ + ": the program runs " + std::string(name_of(procedure)) +
           " but the script has no line left");
    const ScriptLine& line = script_.lines[next_++];
    const std::string where = path_ + " line " + std::to_string(line.line_number) + ": ";
    if (line.procedure != procedure)
      fail(where + "the program runs " + std::string(name_of(procedure)) +
           " but the script line names " + std::string(name_of(line.procedure)));
    if (!line.after.empty()) wait_for(where, line.after);
    // Sound because the prompts stand in the terminal's table alone, so the data of a prompt is a
    // data_block and not the shorter library block.
    auto& block = *reinterpret_cast<data_block*>(data);
    // Without event= the field becomes a space, so the event of the prompt before does not linger.
    block.event_code[0] = line.event.value_or(' ');
    for (const auto& f : line.fields) {
      // Not null, and the value fits: the parser has refused unknown names and values that are too
      // long.
      const BlockField* field = find_block_field(f.name);
      zq::put_text(std::span<char>(data + field->offset, field->width), f.value);
    }
    if (line.pick) {
      const auto shown = zq::digits_value(zq::view(block.result_count));
      // The parser has limited pick to 1 to 100; here it must also lie within the results on show.
      // With a count of 002, pick=2 copies the entry with index 1 and pick=3 fails.
      if (static_cast<std::uint64_t>(*line.pick) > shown)
        fail(where + "pick=" + std::to_string(*line.pick) + " but GET-VETOR shows " +
             std::to_string(shown) + " results");
      zq::copy(block.selected_result_code, block.result_list[*line.pick - 1].result_code);
    }
  }

  // Runs at the normal end of the process and turns a script that was not used up into a failure,
  // even if the program itself ended with 0.
  static void at_process_end() {
    ScriptFrontEnd* self = g_active;
    if (!self || self->next_ >= self->script_.lines.size()) return;
    const auto left = self->script_.lines.size() - self->next_;
    const ScriptLine& first = self->script_.lines[self->next_];
    fail(self->path_ + ": the program ended with " + std::to_string(left) +
             " script line(s) left, from line " + std::to_string(first.line_number) + " (" +
             std::string(name_of(first.procedure)) + ")",
         true);
  }

  std::string path_;
  Script script_;
  Transcript transcript_;
  // Index of the next unused line; once it equals the number of lines, the script is used up.
  std::size_t next_ = 0;
  long max_pauses_ = kDefaultMaxPauses;
  // Spans sets: starting or ending one does not reset it, only a prompt does.
  long pauses_in_a_row_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> make_script_front_end(const std::string& script_path) {
  return std::make_unique<ScriptFrontEnd>(script_path);
}

}  // namespace zq::screen
