// The client against OpenSSH's sshd (a throwaway one with a user of its
// own, tests/client/throwaway_sshd.sh). Needs root; skipped otherwise.
// The server has an ed25519 and an RSA host key: a fingerprint that names
// its key type makes the client ask for that key.
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "client_run.h"
#include "test_drive.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "interop\"S3nha";

class OpenSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the sshd interoperability test needs root";
    if (!exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd (openssh-server)";
    if (!exists(client_program())) GTEST_SKIP() << "no staged client at " << client_program();
    // Not under /tmp or the build tree: the throwaway user must reach it.
    dir_ = "/var/tmp/zq-sshd-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    RunResult r = run_program(ZQ_THROWAWAY_SSHD, {"start", dir_}, {{"SSHD_PASSWORD", kPassword}});
    started_ = true;
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream in(r.out);
    for (std::string word; in >> word;) {
      auto eq = word.find('=');
      if (eq != std::string::npos) ready_[word.substr(0, eq)] = word.substr(eq + 1);
    }
    ASSERT_FALSE(ready_["port"].empty()) << r.out << r.err;
    passwd* pw = ::getpwnam(ready_["user"].c_str());
    ASSERT_NE(pw, nullptr);
    uid_ = pw->pw_uid;
    fs::create_directories(drive_.root() + "/ZQ/RX");
    fs::create_directories(drive_.root() + "/ZQ/TX");
  }
  void TearDown() override {
    if (started_) run_program(ZQ_THROWAWAY_SSHD, {"stop", dir_});
  }

  // A file in the server's folder, owned by the throwaway user.
  std::string serve(const std::string& name, const std::string& bytes) {
    std::string path = files() + "/" + name;
    write_file(path, bytes);
    EXPECT_EQ(::chown(path.c_str(), uid_, static_cast<gid_t>(-1)), 0);
    return path;
  }
  std::string files() { return ready_["files"]; }

  RunResult run(const std::string& host_key, const std::vector<std::string>& lines) {
    std::vector<std::string> all = {"open sftp://127.0.0.1:" + ready_["port"] +
                                    "/ -hostkey=" + script_quoted(host_key) +
                                    " -username=" + ready_["user"] +
                                    " -password=" + script_quoted(kPassword)};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back("exit");
    write_client_script(drive_, all);
    RunResult r = run_program(client_program(), {});
    EXPECT_EQ(client_log(drive_).find("S3nha"), std::string::npos);
    return r;
  }

  TestDrive drive_;
  std::string dir_;
  bool started_ = false;
  std::map<std::string, std::string> ready_;
  uid_t uid_ = 0;
};

TEST_F(OpenSsh, GetPutAndRmWithEitherHostKey) {
  const std::string data = pattern_bytes((1u << 20) + 123);
  const std::string ed = "ssh-ed25519 255 " + ready_["ed25519"];
  const std::string rsa = "ssh-rsa " + ready_["rsa_bits"] + " " + ready_["rsa"];
  for (const std::string& key : {ed, rsa, "ssh-rsa-" + ready_["rsa"]}) {
    SCOPED_TRACE(key);
    std::string remote = serve("0012.REQ", data);
    std::string up = files() + "/UP.BIN";
    RunResult r = run(key, {"get " + remote + " C:\\ZQ\\RX\\0012.REQ", "rm " + remote,
                            "put C:\\ZQ\\RX\\0012.REQ " + up});
    ASSERT_EQ(r.exit_status, 0) << client_log(drive_);
    EXPECT_EQ(read_file(drive_.host("C:\\ZQ\\RX\\0012.REQ")), data);
    EXPECT_FALSE(exists(remote));
    EXPECT_EQ(read_file(up), data);
  }
  std::string log = client_log(drive_);
  EXPECT_NE(log.find("host key ssh-ed25519 255 SHA256:" + ready_["ed25519"] + " matches"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("host key ssh-rsa " + ready_["rsa_bits"] + " SHA256:" + ready_["rsa"] +
                     " matches"),
            std::string::npos)
      << log;
}

TEST_F(OpenSsh, ABareRsaHashDoesNotPickTheRsaKey) {
  // Without a type the client asks for its usual first choice (ed25519),
  // whose fingerprint this is not: refused, nothing moved.
  std::string remote = serve("0012.REQ", "x\r\n");
  RunResult r = run(ready_["rsa"], {"get " + remote + " C:\\ZQ\\RX\\0012.REQ", "rm " + remote});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(exists(remote));
  EXPECT_NE(client_log(drive_).find("host key ssh-ed25519"), std::string::npos);
}

TEST_F(OpenSsh, AMissingFileCarriesTheServersErrorText) {
  RunResult r = run("ssh-ed25519 255 " + ready_["ed25519"],
                    {"get " + files() + "/NONE.REQ C:\\ZQ\\RX\\NONE.REQ"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(client_log(drive_).find("no such file"), std::string::npos) << client_log(drive_);
  EXPECT_TRUE(files_in(drive_.host("C:\\ZQ\\RX\\")).empty());
}

}  // namespace
}  // namespace zq::test
