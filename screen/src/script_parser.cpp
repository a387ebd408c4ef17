/*
 * Reads the text of a script into a list of prompts with their answers, or into one error with its
 * line number. parse_script cuts the text into lines, tokenize splits a line into words and
 * name=value pairs, and parse_line checks them and fills a ScriptLine. Errors travel up as texts,
 * an empty one meaning success. As names, widths and pick numbers are checked here, the player can
 * use them without checking again.
 */
#include "script_parser.h"

#include <charconv>

#include "block_fields.h"
#include "zq/text_code.h"

namespace zq::screen {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Either text is set, for a plain word, or name and value are, for a pair; has_equals tells which.
struct Token {
  std::string text;
  bool has_equals = false;
  std::string name;   // before "=" when has_equals
  std::string value;  // after "=", unquoted
};

// Splits one line into tokens; a comment ends it. Returns an error text.
std::string tokenize(std::string_view line, std::vector<Token>& tokens) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    // Tested only where a token begins, so a # inside a word or a value is kept as text.
    if (line[i] == '#') break;  // at the start or after a blank
    Token token;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i]) && line[i] != '=') ++i;
    if (i < line.size() && line[i] == '=') {
      token.has_equals = true;
      token.name = std::string(line.substr(start, i - start));
      ++i;
      if (i < line.size() && line[i] == '"') {
        ++i;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == '"') {
            // Two quotes in a row stand for one: "A ""B""" gives A "B". The first pair adds a
            // quote, the second pair another, and the single quote left over closes the value.
            if (i + 1 < line.size() && line[i + 1] == '"') {
              token.value += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          token.value += line[i++];
        }
        if (!closed) return "a quoted value of " + token.name + " has no closing quote";
        // Without this check, the rest of a="x"y would silently become a token of its own.
        if (i < line.size() && !is_blank(line[i]))
          return "the quoted value of " + token.name + " is followed by \"" +
                 std::string(line.substr(i, 1)) + "\" instead of a space";
      } else {
        // Only a blank ends an unquoted value, so further = signs and quotes belong to it: a=b=c
        // gives the value b=c.
        start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        token.value = std::string(line.substr(start, i - start));
      }
    } else {
      token.text = std::string(line.substr(start, i - start));
    }
    tokens.push_back(std::move(token));
  }
  return {};
}

std::string parse_line(std::string_view text, ScriptLine& line, bool& empty) {
  std::vector<Token> tokens;
  if (auto error = tokenize(text, tokens); !error.empty()) return error;
  // Blank lines and pure comments are no error; the caller leaves them out of the script.
  empty = tokens.empty();
  if (empty) return {};
  if (tokens[0].has_equals) return "the line must start with a procedure name";
  const auto procedure = procedure_by_name(tokens[0].text);
  if (!procedure) return "\"" + tokens[0].text + "\" is no screen procedure";
  // Display procedures consume no line, so a line for one could not be matched at run time and is
  // refused here.
  if (!is_prompt(*procedure))
    return tokens[0].text + " is no prompt: it takes no script line";
  line.procedure = *procedure;
  for (std::size_t t = 1; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    if (!token.has_equals) return "\"" + token.text + "\" is not a field=value pair";
    // Finds repeated block fields; event, after and pick are kept outside the list and have their
    // own checks below.
    for (const auto& f : line.fields)
      if (f.name == token.name) return token.name + " is given twice";
    // Converted before the lengths are measured, so an accented letter that takes two bytes in
    // UTF-8 counts as one character.
    const std::string value = zq::to_cp1252(token.value);
    if (token.name == "event") {
      if (line.event) return "event is given twice";
      if (value.size() != 1) return "event takes one character: \"" + token.value + "\"";
      line.event = value[0];
    } else if (token.name == "after") {
      if (!line.after.empty()) return "after is given twice";
      // An empty path is refused also because an empty after means "not given" to the check above
      // and to the player.
      if (token.value.empty()) return "after takes a file's path";
      // The path stays in UTF-8; it names a file and does not go into the block.
      line.after = token.value;
    } else if (token.name == "pick") {
      if (line.pick) return "pick is given twice";
      if (line.procedure != Procedure::get_vetor) return "pick belongs to GET-VETOR lines only";
      int n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole value must be a number in range: 0, 101 and "2x" are refused.
      if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > kListEntries)
        return "pick takes an entry number from 1 to 100: \"" + token.value + "\"";
      line.pick = n;
    } else {
      const BlockField* field = find_block_field(token.name);
      if (!field) return "\"" + token.name + "\" is no field of the data block";
      if (value.size() > field->width)
        return "the value of " + token.name + " is longer than its " +
               std::to_string(field->width) + " characters";
      line.fields.push_back({token.name, value});
    }
  }
  return {};
}

}  // namespace

// Stops at the first error. A last line without a newline is still read, and a newline at the very
// end does not add an empty line.
Script parse_script(std::string_view utf8_text) {
  Script script;
  int number = 0;
  std::size_t pos = 0;
  while (pos < utf8_text.size()) {
    std::size_t end = utf8_text.find('\n', pos);
    if (end == std::string_view::npos) end = utf8_text.size();
    std::string_view text = utf8_text.substr(pos, end - pos);
    pos = end + 1;
    // Counts blank and comment lines too, so the numbers in messages match those in an editor.
    ++number;
    // Lets scripts with Windows line ends pass; otherwise the carriage return would stick to the
    // last value.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ScriptLine line;
    line.line_number = number;
    bool empty = false;
    if (auto error = parse_line(text, line, empty); !error.empty()) {
      script.error = std::move(error);
      script.error_line = number;
      // A script with an error has no lines, so the part before the error cannot be played by
      // mistake.
      script.lines.clear();
      return script;
    }
    if (!empty) script.lines.push_back(std::move(line));
  }
  return script;
}

}  // namespace zq::screen
