// The table update under the drive lock: two updates of one drive never run
// at once (the second is refused at once and touches nothing), and an update
// killed at any moment leaves BEN.DTA whole and stamps that never claim a
// table that is not installed; the lock dies with the killed update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "library_call.h"
#include "local_central.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/platform.h"

namespace zq::test {
namespace {

constexpr int kPauseMs = 1000;
const std::string kStateFile = "C:\\ZQ\\PRG\\SFTP.DTA";
const std::string kOldStamps = "202401012024010120240101";
const std::string kNewStamps = "202402012024010120240101";  // a new CAD.TXT only

std::string cad_line(long i, const std::string& name) {
  char cpf[24];
  std::snprintf(cpf, sizeof cpf, "%011ld", 30000000000L + i);
  return pad(std::string(cpf) + name, 97);
}

class UpdateLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!exists(staged_client())) GTEST_SKIP() << "no staged client at " << staged_client();
    for (const char* folder : {"AT", "DTA", "TX", "RX"})
      std::filesystem::create_directories(drive_.root() + "/ZQ/" + folder);
    write_installation(drive_, central_.server_settings());
    for (long i = 0; i < 20000; ++i) new_cad_ += cad_line(i, "NOVO") + "\r\n";
    central_.publish("CAD.TXT", new_cad_);
    central_.publish("SFTP.INI", kNewStamps + "\r\n");
  }

  // BEN.DTA with the one old record, the old stamps installed.
  void install_old() {
    KeyedFile ben(ben_path(), layouts::beneficiaries);
    ASSERT_TRUE(ben.open(OpenMode::output).is_ok());
    ASSERT_TRUE(ben.write(cad_line(0, "ANTIGO")).is_ok());
    ASSERT_TRUE(ben.close().is_ok());
    write_file(drive_.host(kStateFile), kOldStamps);
  }
  std::string ben_path() const { return drive_.host("C:\\ZQ\\DTA\\BEN.DTA"); }
  std::string state() const { return read_file(drive_.host(kStateFile)); }

  // BEN.DTA's records, or {"unreadable"} when it does not open whole.
  std::vector<std::string> ben() const {
    KeyedFile file(ben_path(), layouts::beneficiaries);
    if (!file.open(OpenMode::input).is_ok()) return {"unreadable"};
    std::vector<std::string> out;
    std::string rec(97, ' ');
    FileStatus st;
    while ((st = file.read_next(rec)).is_ok()) out.push_back(rec);
    if (!st.is_end()) out.push_back("read failed " + std::string(st.code()));
    (void)file.close();
    return out;
  }

  // What is installed matches what the stamps say: the old table with any
  // cad_stamp that is not the new one, the new one whole with either.
  void expect_tables_true_to_stamps(const std::string& when) {
    const std::vector<std::string> records = ben();
    const std::string cad_stamp = state().substr(0, 8);
    const bool old_table = records == std::vector<std::string>{cad_line(0, "ANTIGO")};
    const bool new_table = records.size() == 20000 && records.front() == cad_line(0, "NOVO") &&
                           records.back() == cad_line(19999, "NOVO");
    EXPECT_TRUE(old_table || new_table) << when << ": BEN.DTA holds " << records.size()
                                        << " records, first " << records.front();
    if (cad_stamp == kNewStamps.substr(0, 8)) {
      EXPECT_TRUE(new_table) << when;
    }
  }

  // Whether a client of this drive still runs, by the outcome files.
  bool client_running() const {
    for (const auto& e : std::filesystem::directory_iterator(drive_.host("C:\\ZQ\\PRG"))) {
      const std::string name = e.path().filename();
      if (name.rfind("ZQXCL.GET.", 0) != 0) continue;
      const std::string text = read_file(e.path());
      const auto at = text.find("running=");
      if (at == std::string::npos) continue;
      const long pid = std::atol(text.c_str() + at + 8);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    }
    return false;
  }

  // The update in a process of its own, with its own transcript.
  pid_t start_update(const std::string& tag) {
    const std::string script = drive_.root() + "/screen-script-" + tag + ".txt";
    const std::string log = drive_.root() + "/transcript-" + tag + ".jsonl";
    write_file(script, "");
    const std::string library = staged_library();
    const std::string root = drive_.root();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("ZQ_DRIVE_C", root.c_str(), 1);
      ::setenv("ZQ_SCREEN", ("script:" + script).c_str(), 1);
      ::setenv("ZQ_SCREEN_LOG", log.c_str(), 1);
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::execl(ZQXFR_CALL, ZQXFR_CALL, library.c_str(), "ZQXFR", "4", nullptr);
      ::_exit(127);
    }
    return pid;
  }

  TestDrive drive_{kPauseMs};
  LocalCentral central_;
  std::string new_cad_;
};

TEST_F(UpdateLock, ASecondUpdateWhileTheFirstRunsIsRefusedAndTouchesNothing) {
  install_old();
  const pid_t first = start_update("first");
  // The first holds the lock once its script is written.
  ASSERT_TRUE(wait_for([&] { return exists(drive_.host("C:\\ZQ\\PRG\\SFTP.TXT")); }));
  const std::string script_before = read_file(drive_.host("C:\\ZQ\\PRG\\SFTP.TXT"));
  const LibraryCall second = call_library(drive_, '4');
  EXPECT_EQ(second.result, '9');
  EXPECT_EQ(read_file(drive_.host("C:\\ZQ\\PRG\\SFTP.TXT")), script_before);
  EXPECT_NE(drive_log(drive_).find("another program holds the drive lock"), std::string::npos);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(state(), kNewStamps);
  EXPECT_EQ(ben().size(), 20000u);
}

// One client of the update at a time: while a client of an earlier update
// still fetches a table, a new update starts none and counts as started.
TEST_F(UpdateLock, AnUpdateWhoseEarlierClientStillRunsStartsNone) {
  install_old();
  const pid_t earlier = ::fork();  // stands for the earlier client
  if (earlier == 0) {
    ::execl("/bin/sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  write_file(drive_.host("C:\\ZQ\\PRG\\ZQXCL.GET.CAD.TXT"),
             "running=" + std::to_string(earlier) + "\r\nserver=\r\nexit=\r\n");
  const LibraryCall call = call_library(drive_, '4');
  ::kill(earlier, SIGKILL);
  ::waitpid(earlier, nullptr, 0);
  EXPECT_EQ(call.result, '0');
  EXPECT_FALSE(exists(drive_.host("C:\\ZQ\\PRG\\SFTP.TXT")));  // no script, no client
  EXPECT_EQ(state(), kOldStamps);
  EXPECT_NE(drive_log(drive_).find("a client of an earlier update (process " +
                                   std::to_string(earlier) + ", fetching CAD.TXT) still runs"),
            std::string::npos);
  // Once it has ended the next update runs.
  EXPECT_EQ(call_library(drive_, '4').result, '0');
  EXPECT_EQ(state(), kNewStamps);
}

// A client ended by force (a power cut) leaves its id and start mark in the
// outcome file; once the system has given that id to another process, whose
// start mark differs, the update is not held back by it.
TEST_F(UpdateLock, AnIdLeftByAClientEndedByForceHoldsNothingBackOnceReused) {
  install_old();
  const pid_t other = ::fork();  // a process that now has the id
  if (other == 0) {
    ::execl("/bin/sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  const std::uint64_t mark = zq::platform::process_start_mark(other);
  ASSERT_NE(mark, 0u);
  write_file(drive_.host("C:\\ZQ\\PRG\\ZQXCL.GET.CAD.TXT"), "running=" + std::to_string(other) +
                                                                 "\r\nstarted=" + std::to_string(mark - 1) +
                                                                 "\r\nserver=yes\r\nexit=0\r\n");
  const LibraryCall call = call_library(drive_, '4');
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(call.result, '0');
  EXPECT_EQ(drive_log(drive_).find("still runs"), std::string::npos) << drive_log(drive_);
  EXPECT_EQ(state(), kNewStamps);
}

TEST_F(UpdateLock, AnUpdateKilledAtAnyMomentLeavesTablesTrueToTheirStamps) {
  std::mt19937 random(std::random_device{}());
  // The whole update lasts three pauses and the transfers; the kills fall
  // anywhere in it, also in the import at its end.
  std::uniform_int_distribution<int> moment_ms(0, 3 * kPauseMs + 300);
  for (int round = 0; round < 4; ++round) {
    install_old();
    const int at = moment_ms(random);
    const pid_t pid = start_update("killed-" + std::to_string(round));
    std::this_thread::sleep_for(std::chrono::milliseconds(at));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string when = "killed after " + std::to_string(at) + " ms";
    expect_tables_true_to_stamps(when);
    // The killed update's client runs on: until it ends, a new update
    // starts no client of its own (one at a time).
    ASSERT_TRUE(wait_for([&] { return !client_running(); })) << when;
    // The lock went with the killed process: the next update runs and
    // installs the table.
    const LibraryCall next = call_library(drive_, '4');
    EXPECT_EQ(next.result, '0') << when;
    expect_tables_true_to_stamps(when + ", then updated");
    EXPECT_EQ(state(), kNewStamps) << when;
    EXPECT_EQ(ben().size(), 20000u) << when;
  }
}

}  // namespace
}  // namespace zq::test
