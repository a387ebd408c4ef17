// The staged client ZQXCL.EXE against the local central on 127.0.0.1:
// what moves, what stays, what the server saw, and how the client ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "client_run.h"
#include "line_proxy.h"
#include "local_central.h"
#include "test_drive.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

class Client : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!exists(client_program())) GTEST_SKIP() << "no staged client at " << client_program();
    for (const char* f : {"RX", "TX"}) fs::create_directories(drive_.root() + "/ZQ/" + f);
  }

  // `port`: where to connect instead of the central (a line proxy to it).
  std::string open_line(const std::string& host_key, const std::string& extra = "", int port = 0) const {
    return "open sftp://127.0.0.1:" + std::to_string(port != 0 ? port : central_.port()) +
           "/ -hostkey=" + script_quoted(host_key) + " -username=" + central_.user() +
           " -password=" + script_quoted(central_.password()) + extra;
  }
  std::string open_line() const { return open_line(central_.fingerprint()); }

  // Runs the client over the header and `lines`; checks what every run
  // must hold: nothing shown, no password in the log.
  RunResult run(const std::vector<std::string>& lines, int timeout_s = 60) {
    write_client_script(drive_, lines);
    RunResult r = run_program(client_program(), {}, {}, "", timeout_s);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(client_log(drive_).find("s3nha"), std::string::npos) << client_log(drive_);
    return r;
  }

  std::string remote(const std::string& folder_and_name) const {
    return central_.remote_home() + folder_and_name;
  }
  std::string server_file(const std::string& folder_and_name) const {
    return central_.home() + folder_and_name;
  }
  std::string local(const std::string& name) const { return drive_.host("C:\\ZQ\\RX\\" + name); }
  std::string get_and_rm(const std::string& name) const {
    return "get " + remote("TX/" + name) + " C:\\ZQ\\RX\\" + name;
  }
  size_t auth_attempts() const { return count(central_.log(), "AUTH begin"); }

  TestDrive drive_;
  LocalCentral central_;
};

const std::string kAnswer =
    "10101012Consulta em consult\xF3rio                              123451001200000012026122"
    "101045100000JOS\xC9 DA CONCEI\xC7\xC3O                                          \r\n";

TEST_F(Client, GetAndRmMoveTheFileAndRemoveItOnTheServer) {
  write_file(server_file("TX/0012.REQ"), kAnswer);
  RunResult r = run({open_line(), get_and_rm("0012.REQ"), "rm " + remote("TX/0012.REQ"), "exit"});
  ASSERT_EQ(r.exit_status, 0) << client_log(drive_);
  EXPECT_EQ(read_file(local("0012.REQ")), kAnswer);  // bytes untouched
  EXPECT_FALSE(exists(server_file("TX/0012.REQ")));
  EXPECT_EQ(files_in(drive_.host("C:\\ZQ\\RX\\")), std::vector<std::string>{"0012.REQ"});
  std::string log = client_log(drive_);
  EXPECT_NE(log.find("host key ssh-ed25519 255 SHA256:" + central_.fingerprint_hash() + " matches"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("end: exit status 0"), std::string::npos) << log;
}

TEST_F(Client, PutReplacesTheRemoteFileUnderItsOwnName) {
  // Longer than two 128 KiB writes, with a remainder; the old remote file is
  // longer still, so a put that did not truncate would leave its tail.
  std::string data = pattern_bytes(300 * 1024 + 17);
  write_file(drive_.host("C:\\ZQ\\TX\\DATA.BIN"), data);
  write_file(server_file("RX/DATA.BIN"), std::string(400 * 1024, 'x'));
  RunResult r = run({open_line(), "put C:\\ZQ\\TX\\DATA.BIN " + remote("RX/DATA.BIN"), "exit"});
  ASSERT_EQ(r.exit_status, 0) << client_log(drive_);
  EXPECT_EQ(read_file(server_file("RX/DATA.BIN")), data);
  EXPECT_EQ(files_in(server_file("RX/")), std::vector<std::string>{"DATA.BIN"});
  EXPECT_EQ(central_.log().find("RENAME"), std::string::npos) << central_.log();
  EXPECT_TRUE(exists(drive_.host("C:\\ZQ\\TX\\DATA.BIN")));  // the sent file stays
}

TEST_F(Client, ARequestSentIsAnsweredAndFetched) {
  std::string line = std::string("00010014") + std::string(50, 'C') + "12345" + "1" + "0012" +
                     std::string(26, '0') + std::string(40, 'N') + std::string(20, ' ');
  write_file(drive_.host("C:\\ZQ\\TX\\0012.REQ"), line + "\r\n");
  ASSERT_EQ(run({open_line(), "put C:\\ZQ\\TX\\0012.REQ " + remote("RX/0012.REQ"), "exit"}).exit_status,
            0)
      << client_log(drive_);
  ASSERT_TRUE(wait_for([&] { return exists(server_file("TX/0012.REQ")); }, 10))
      << central_.log();
  ASSERT_EQ(run({open_line(), get_and_rm("0012.REQ"), "rm " + remote("TX/0012.REQ")}).exit_status, 0)
      << client_log(drive_);
  std::string answer = read_file(local("0012.REQ"));
  ASSERT_EQ(answer.size(), 156u) << answer;
  EXPECT_EQ(answer.substr(0, 68), line.substr(0, 68));
  EXPECT_EQ(answer.substr(134, 22), std::string(20, ' ') + "\r\n");  // authorized
  EXPECT_NE(answer.substr(68, 7), "0000000");                       // central number filled
}

TEST_F(Client, AMissingRemoteFileFailsWithNoRmAndNoLocalFile) {
  // "continue" does not make the client go on after a failure.
  RunResult r = run({"option batch continue", open_line(), get_and_rm("0012.REQ"),
                     "rm " + remote("TX/0012.REQ"), "exit"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(files_in(drive_.host("C:\\ZQ\\RX\\")).empty());
  EXPECT_EQ(central_.log().find("REMOVE"), std::string::npos) << central_.log();
  std::string log = client_log(drive_);
  EXPECT_NE(log.find("FAILED: cannot open " + remote("TX/0012.REQ") + ": no such file"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the 2 command(s) after line 5 not run"), std::string::npos) << log;
}

TEST_F(Client, AGetThatCannotFinishLeavesTheRemoteFileInPlace) {
  write_file(server_file("TX/0012.REQ"), kAnswer);
  RunResult r = run({open_line(), "get " + remote("TX/0012.REQ") + " C:\\ZQ\\NOFOLDER\\0012.REQ",
                     "rm " + remote("TX/0012.REQ"), "exit"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(exists(server_file("TX/0012.REQ")));
  EXPECT_EQ(central_.log().find("REMOVE"), std::string::npos) << central_.log();
}

TEST_F(Client, AWrongFingerprintMeansNoLoginAndNothingMoved) {
  write_file(server_file("TX/0012.REQ"), kAnswer);
  write_file(drive_.host("C:\\ZQ\\TX\\0012.AUT"), kAnswer);
  std::string other = changed_at(central_.fingerprint_hash(), 10);
  RunResult r = run({open_line("ssh-ed25519 255 " + other),
                     "put C:\\ZQ\\TX\\0012.AUT " + remote("RX/0012.AUT"), get_and_rm("0012.REQ"),
                     "rm " + remote("TX/0012.REQ"), "exit"});
  EXPECT_EQ(r.exit_status, 1);
  std::string server_log = central_.log();
  EXPECT_NE(server_log.find("CONNECT"), std::string::npos) << server_log;
  EXPECT_EQ(server_log.find("AUTH"), std::string::npos) << server_log;
  EXPECT_EQ(server_log.find("OPEN"), std::string::npos) << server_log;
  EXPECT_TRUE(exists(server_file("TX/0012.REQ")));
  EXPECT_TRUE(files_in(server_file("RX/")).empty());
  EXPECT_TRUE(files_in(drive_.host("C:\\ZQ\\RX\\")).empty());
  EXPECT_NE(client_log(drive_).find("does not match"), std::string::npos) << client_log(drive_);
}

TEST_F(Client, EveryFingerprintFormIsAcceptedAndAnyChangeRefused) {
  const std::string sha = central_.fingerprint_hash();
  const std::string md5 = keygen_fingerprint(central_.root() + "/host_key", "md5");
  ASSERT_EQ(md5.size(), 47u) << md5;
  std::string upper_md5 = md5;
  for (char& c : upper_md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string url_safe = sha;
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  struct Case {
    std::string host_key;
    bool accepted;
  };
  const Case cases[] = {
      {"ssh-ed25519 255 " + sha, true},
      {"ssh-ed25519-" + sha, true},
      {sha, true},
      {sha + "=", true},
      {"SHA256:" + sha, true},
      {url_safe, true},
      {"ssh-ed25519 255 " + md5, true},
      {md5, true},
      {upper_md5, true},
      {changed_at(sha, 0) + ";" + sha, true},  // one of several
      {"ssh-ed25519 255 " + changed_at(sha, 0), false},
      {"ssh-ed25519 255 " + changed_at(sha, 21), false},
      {"ssh-ed25519-" + changed_at(sha, 41), false},
      {changed_at(sha, 30), false},
      {changed_at(md5, 46), false},
      {"ssh-ed25519 256 " + sha, false},  // the wrong size
      {"ssh-rsa 255 " + sha, false},      // the wrong type
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "F" + std::to_string(++n) + ".TXT";
    write_file(server_file("TX/" + name), "x\r\n");
    size_t before = auth_attempts();
    RunResult r = run({open_line(c.host_key), get_and_rm(name), "exit"});
    EXPECT_EQ(r.exit_status, c.accepted ? 0 : 1) << c.host_key;
    EXPECT_EQ(exists(local(name)), c.accepted) << c.host_key;
    EXPECT_EQ(auth_attempts() - before, c.accepted ? 1u : 0u) << c.host_key;
  }
}

TEST_F(Client, AWrongPasswordFails) {
  write_file(server_file("TX/0012.REQ"), kAnswer);
  RunResult r = run({"open sftp://127.0.0.1:" + std::to_string(central_.port()) +
                         "/ -hostkey=" + script_quoted(central_.fingerprint()) +
                         " -username=" + central_.user() + " -password=wrong",
                     get_and_rm("0012.REQ"), "rm " + remote("TX/0012.REQ")});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(central_.log().find("AUTH password user=clinica01 refused"), std::string::npos);
  EXPECT_TRUE(exists(server_file("TX/0012.REQ")));
  EXPECT_FALSE(exists(local("0012.REQ")));
  EXPECT_NE(client_log(drive_).find("login refused"), std::string::npos) << client_log(drive_);
}

TEST_F(Client, UserAndPasswordMayComeFromTheUrl) {
  write_file(server_file("TX/0012.REQ"), kAnswer);
  // s3nha"teste, with the quote percent-encoded.
  RunResult r = run({"open sftp://clinica01:s3nha%22teste@127.0.0.1:" +
                         std::to_string(central_.port()) +
                         "/ -hostkey=" + script_quoted(central_.fingerprint()),
                     get_and_rm("0012.REQ")});
  EXPECT_EQ(r.exit_status, 0) << client_log(drive_);
  EXPECT_EQ(read_file(local("0012.REQ")), kAnswer);
}

TEST_F(Client, KilledInTheMiddleOfABigGetLeavesNoFileUnderTheFinalName) {
  constexpr uintmax_t kSize = 100u << 20;
  make_sparse(server_file("TX/BIG.TXT"), kSize);
  write_client_script(drive_, {open_line(), get_and_rm("BIG.TXT")});
  pid_t pid = spawn(client_program());
  std::string folder = drive_.host("C:\\ZQ\\RX\\");
  bool caught = wait_for(
      [&] {
        for (const auto& name : files_in(folder))
          if (name.rfind("BIG.TXT.zqpart.", 0) == 0 && fs::file_size(folder + name) > 0) return true;
        return false;
      },
      20, std::chrono::milliseconds(1));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(caught) << "the download was never seen under way";
  EXPECT_FALSE(exists(local("BIG.TXT")));

  // The next run completes and clears the dead run's partial file.
  RunResult r = run({open_line(), get_and_rm("BIG.TXT")});
  ASSERT_EQ(r.exit_status, 0) << client_log(drive_);
  EXPECT_EQ(fs::file_size(local("BIG.TXT")), kSize);
  EXPECT_EQ(files_in(folder), std::vector<std::string>{"BIG.TXT"});
}

TEST_F(Client, AnUploadCutOffInTheMiddleIsNeverAnswered) {
  // The central answers a request once its handle is closed; a client
  // killed in the middle of the put never closed it.
  write_file(drive_.host("C:\\ZQ\\TX\\0012.REQ"), pattern_bytes(64u << 20));
  write_client_script(drive_, {open_line(), "put C:\\ZQ\\TX\\0012.REQ " + remote("RX/0012.REQ")});
  pid_t pid = spawn(client_program());
  bool caught = wait_for(
      [&] {
        std::error_code ec;
        return fs::file_size(server_file("RX/0012.REQ"), ec) > 0 && !ec;
      },
      20, std::chrono::milliseconds(1));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(caught);
  ASSERT_TRUE(wait_for([&] { return central_.log().find("ABANDONED") != std::string::npos; }, 10))
      << central_.log();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // several responder rounds
  EXPECT_FALSE(exists(server_file("TX/0012.REQ")));
  EXPECT_EQ(central_.log().find("ANSWER"), std::string::npos) << central_.log();
  // Set aside, so that a restart of the central does not take it either.
  EXPECT_FALSE(exists(server_file("RX/0012.REQ")));
  central_.stop();
  central_.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(central_.log().find("ANSWER"), std::string::npos) << central_.log();
}

TEST_F(Client, TwoOverlappingRunsOfTheSameGetLeaveOneWholeFile) {
  std::string data = pattern_bytes(8u << 20);
  write_file(server_file("TX/0012.REQ"), data);
  write_client_script(drive_, {open_line(), get_and_rm("0012.REQ"), "rm " + remote("TX/0012.REQ")});
  pid_t a = spawn(client_program());
  pid_t b = spawn(client_program());
  int sa = wait_exit(a, 60), sb = wait_exit(b, 60);
  // The one that opened the file after the other removed it fails cleanly.
  EXPECT_TRUE((sa == 0 && (sb == 0 || sb == 1)) || (sb == 0 && sa == 1)) << sa << " " << sb;
  EXPECT_EQ(read_file(local("0012.REQ")), data);
  EXPECT_EQ(files_in(drive_.host("C:\\ZQ\\RX\\")), std::vector<std::string>{"0012.REQ"});
  EXPECT_FALSE(exists(server_file("TX/0012.REQ")));
}

TEST_F(Client, AServerThatStopsInTheMiddleEndsTheRunAfterTheTimeout) {
  make_sparse(server_file("TX/BIG.TXT"), 100u << 20);
  // A line of 4 MB/s: the file takes 25 s, so that the server is stopped in
  // the middle of it however late a busy machine lets this test stop it.
  LineProxy line(central_.port(), {.bytes_per_second = 4e6});
  write_client_script(drive_, {open_line(central_.fingerprint(), " -timeout=2", line.port()), get_and_rm("BIG.TXT")});
  auto start = steady_clock::now();
  pid_t pid = spawn(client_program());
  std::string folder = drive_.host("C:\\ZQ\\RX\\");
  bool caught = wait_for([&] { return !files_in(folder).empty(); }, 20, std::chrono::milliseconds(1));
  ::kill(static_cast<pid_t>(central_.pid()), SIGSTOP);
  int status = wait_exit(pid, 30);
  auto took = steady_clock::now() - start;
  ::kill(static_cast<pid_t>(central_.pid()), SIGCONT);
  ASSERT_TRUE(caught);
  EXPECT_EQ(status, 1);
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_TRUE(files_in(folder).empty());
  EXPECT_NE(client_log(drive_).find("no progress"), std::string::npos) << client_log(drive_);
}

TEST_F(Client, AServerThatNeverSpeaksEndsTheConnectAfterTheTimeout) {
  // A listening socket that nobody serves: the connection is made, no
  // banner ever comes.
  int port = 0;
  const int s = silent_listener(&port);
  auto start = steady_clock::now();
  RunResult r = run({"open sftp://127.0.0.1:" + std::to_string(port) +
                         "/ -hostkey=" + script_quoted(central_.fingerprint()) +
                         " -username=u -password=p -timeout=1",
                     get_and_rm("0012.REQ")},
                    30);
  ::close(s);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(Client, AnUnreadableOrBadScriptEndsWithTwoAndContactsNobody) {
  RunResult r = run_program(client_program(), {});
  EXPECT_EQ(r.exit_status, 2);  // no script file at all
  EXPECT_NE(client_log(drive_).find("unreadable"), std::string::npos) << client_log(drive_);

  write_file(server_file("TX/0012.REQ"), kAnswer);
  r = run({open_line(), get_and_rm("0012.REQ"), "exit", "chmod 777 /"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(central_.log().find("CONNECT"), std::string::npos) << central_.log();
  EXPECT_FALSE(exists(local("0012.REQ")));
  EXPECT_NE(client_log(drive_).find("line 6: unknown command \"chmod\""), std::string::npos)
      << client_log(drive_);

  r = run({open_line("*"), get_and_rm("0012.REQ")});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(central_.log().find("CONNECT"), std::string::npos) << central_.log();
}

TEST_F(Client, ARestartedCentralKeepsItsFingerprint) {
  write_file(server_file("TX/0012.REQ"), kAnswer);
  const std::string before = central_.fingerprint();
  central_.stop();
  EXPECT_EQ(run({open_line(), get_and_rm("0012.REQ")}, 30).exit_status, 1);  // nobody there
  central_.start();
  EXPECT_EQ(central_.fingerprint(), before);
  EXPECT_EQ(run({open_line(before), get_and_rm("0012.REQ")}).exit_status, 0) << client_log(drive_);
}

}  // namespace
}  // namespace zq::test
