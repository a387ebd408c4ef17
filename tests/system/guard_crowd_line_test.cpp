// A bounded client crowd on a clinic's line: the central reached through
// the line proxy of the test support at a trickle, so that one client run
// lasts many cycles of the wait or many pauses of the update. Sampled all
// along, never more than one client of the drive runs at a time; the wait's
// cycles go on meanwhile (a cycle whose client still runs starts none and
// counts as a start), and the one client at a time still brings the answer
// and the tables: the bound does not starve the transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "faults_case.h"
#include "fleet.h"
#include "line_proxy.h"
#include "zq/client_outcome.h"

namespace fs = std::filesystem;

namespace zq::test::faults {
namespace {

// Samples the drive's running clients every few milliseconds in a thread
// of its own, from its construction to stop().
class ClientSampler {
 public:
  explicit ClientSampler(const TestDrive& drive)
      : thread_([this, &drive] {
          while (!stopping_) {
            std::vector<long> now = client_processes(drive);
            if (!now.empty()) {
              std::lock_guard<std::mutex> lock(mutex_);
              samples_.push_back(std::move(now));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~ClientSampler() { stop(); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The samples in which some client ran (after stop()).
  const std::vector<std::vector<long>>& busy() const { return samples_; }
  // The most clients seen at once.
  std::size_t most() const {
    std::size_t n = 0;
    for (const auto& s : samples_) n = std::max(n, s.size());
    return n;
  }
  // The most clients seen at once working on one exchange file, by
  // `file_of` a client's process id.
  std::size_t most_per_file(const std::map<long, std::string>& file_of) const {
    std::size_t n = 0;
    for (const auto& s : samples_) {
      std::map<std::string, std::size_t> per_file;
      for (long pid : s) {
        const auto f = file_of.find(pid);
        n = std::max(n, ++per_file[f == file_of.end() ? "" : f->second]);
      }
    }
    return n;
  }

 private:
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::vector<long>> samples_;
  std::thread thread_;
};

// The exchange file of each client run in the client's log: the file name
// of its first put or get ("[4242] line 4: get /home/u/TX/0012.REQ
// C:\ZQ\RX\0012.REQ: ok" gives 0012.REQ, as its put does).
std::map<long, std::string> exchange_files(const std::string& client_log) {
  std::map<long, std::string> out;
  const std::string text = read_file(client_log);
  for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const auto open = line.find('[');
    std::size_t verb = line.find(": get ");
    if (verb == std::string::npos) verb = line.find(": put ");
    if (open == std::string::npos || verb == std::string::npos) continue;
    const long pid = std::atol(line.c_str() + open + 1);
    const std::string path = line.substr(verb + 6, line.find(' ', verb + 6) - (verb + 6));
    out.emplace(pid, path.substr(path.find_last_of("/\\") + 1));
  }
  return out;
}

// Partial downloads anywhere on the drive.
std::vector<std::string> part_files(const TestDrive& drive) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(drive.root()))
    if (e.path().filename().string().find(kPartFileTag) != std::string::npos)
      out.push_back(e.path().string());
  return out;
}

// The trickle: a few kilobytes a second behind a slow round trip, so that
// one client run (connection, login, get, remove) lasts seconds, each of its
// steps well within the client's 15 s.
constexpr int kTrickleRoundTripMs = 100;
constexpr double kTrickleBytesPerSecond = 2500;

// Each exchange's wait at a trickle: the line is fast until the exchange's
// file is on the server (the central answers it 1.5 s later, so no fetch
// before the trickle takes it), trickles until the answer has been taken,
// and is fast again afterwards.
struct TrickledWait {
  const char* kind;      // "REQ" the authorization, "AUT" the confirmation
  const char* waiting;   // the wait's notice
  const char* answered;  // what the transcript shows once the answer is in
};

const TrickledWait kWaits[] = {
    {"REQ", kWaiting, kDone},
    {"AUT", kWaitingConfirmation, kRecorded},
};

void PrintTo(const TrickledWait& w, std::ostream* out) { *out << w.kind; }

class CrowdOnATrickle : public ::testing::TestWithParam<TrickledWait> {};

TEST_P(CrowdOnATrickle, AWaitGetsOneClientPerExchangeFileAndItsAnswer) {
  const TrickledWait& w = GetParam();
  LocalCentral central;
  central.write_rules(std::string(R"({"default": {"action": "authorize"}, "delay_ms": {")") + w.kind +
                      R"(": 1500}})");
  LineProxy line(central.port(), LineShape{});
  FaultDrive drive(central, 20);
  drive.write_installation(central, {}, line.port());
  ClientSampler sampler(drive);
  BackgroundTerminal terminal(drive, authorize_and_confirm_script(),
                              {{"ZQ_SCREEN_MAX_PAUSES", "100000"}});
  struct Counts {
    int cycles, starts, skipped;
  };
  const auto counts = [&] {
    return Counts{occurrences(drive.transcript_path(), "\"CONTA-TEMPO\""),
                  occurrences(drive.prg("ZQXCL.LOG"), "start: script"),
                  occurrences(drive.prg("ZQ.LOG"), "still runs; no other is started")};
  };
  const auto shown = [&](const char* text) {
    return wait_until([&] { return occurrences(drive.transcript_path(), text) > 0 || terminal.ended(); });
  };
  ASSERT_TRUE(shown(w.waiting));
  line.reshape(kTrickleRoundTripMs, kTrickleBytesPerSecond);
  const Counts before = counts();
  ASSERT_TRUE(shown(w.answered));
  const Counts after = counts();
  line.reshape(0, 0);
  const RunResult& r = terminal.result();
  // The client that brought the last answer may still be removing it from
  // the server.
  EXPECT_TRUE(wait_until([&] { return clients_running(drive) == 0; }));
  sampler.stop();

  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(messages(transcript(drive)), std::vector<std::string>{kRecorded});
  EXPECT_EQ(hon_records(drive).size(), 2u);
  // One client per exchange file (the fetch of the authorization's answer,
  // still removing it from the server, may run beside the confirmation's
  // send).
  EXPECT_FALSE(sampler.busy().empty());
  EXPECT_EQ(sampler.most_per_file(exchange_files(drive.prg("ZQXCL.LOG"))), 1u);
  // At the trickle, several cycles to a client (dozens on an idle machine,
  // fewer under the sanitizers on two busy cores): the cycles whose client
  // still ran started none and the wait went on (no "ERROCONEXAO"), and a
  // client brought the answer.
  const int cycles = after.cycles - before.cycles;
  const int starts = after.starts - before.starts;
  const int skipped = after.skipped - before.skipped;
  EXPECT_GE(starts, 1);
  EXPECT_GE(cycles, 3 * std::max(starts, 1)) << cycles << " cycles, " << starts << " clients";
  EXPECT_GE(skipped, cycles / 2) << skipped << " of " << cycles << " cycles started none";
  EXPECT_EQ(part_files(drive), std::vector<std::string>{});
  EXPECT_EQ(files_left_on_server(central), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Waits, CrowdOnATrickle, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.kind); });

// The update's trickle (its scripts make more round trips per file: four
// gets) and about 10 KB of beneficiaries, seconds at it, against pauses of
// 0.1 s.
constexpr LineShape kUpdateTrickle{kTrickleRoundTripMs / 2, 4 * kTrickleBytesPerSecond};
constexpr int kBeneficiaries = 100;

TEST(CrowdOnATrickleUpdate, ClientsOneAtATimeAndTheTablesImportedTheSameDay) {
  LocalCentral central;
  publish_new_tables(central, new_beneficiaries(kBeneficiaries));
  LineProxy line(central.port(), kUpdateTrickle);
  FaultDrive drive(central, 20, kLongAgo, kOldStamps);
  drive.write_set("ZQXFR", 100);
  drive.write_installation(central, {}, line.port());
  ClientSampler sampler(drive);
  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  sampler.stop();

  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(sampler.busy().empty());
  EXPECT_EQ(sampler.most(), 1u);
  EXPECT_EQ(occurrences(drive.prg("ZQXCL.LOG"), "start: script"), 2);  // the stamps, the tables
  EXPECT_EQ(drive.state(), kNewStamps);
  EXPECT_FALSE(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(0)).empty());
  EXPECT_FALSE(
      keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(kBeneficiaries - 1)).empty());
  EXPECT_FALSE(exists(drive.at("CAD.TXT")));
  EXPECT_EQ(part_files(drive), std::vector<std::string>{});
  int waits = 0;
  for (const auto& run : transcript(drive))
    waits += run.value("set", "") == "ZQXFR" && run.value("procedure", "") == "CONTA-TEMPO";
  EXPECT_GT(waits, 3);  // the three pauses and more while the clients ran
}

}  // namespace
}  // namespace zq::test::faults
