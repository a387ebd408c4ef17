// The runner without a network: what runs, what stops, what is logged.
#include "runner.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace zq::client {
namespace {

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/zqxcl-runner-XXXXXX";
    int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = name;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string log_text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int run(const std::string& text) {
    Script script = parse_script(text);
    EXPECT_TRUE(script.ok()) << script.error;
    return run_script(script, ClientLog(path_)).exit_status;
  }
  std::string path_;
};

TEST_F(Runner, OptionsAndExitAloneSucceed) {
  EXPECT_EQ(run("option batch on\r\noption confirm off\r\nexit\r\n"), kExitAllDone);
  EXPECT_NE(log_text().find("line 3: exit: ok"), std::string::npos) << log_text();
}

TEST_F(Runner, ATransferWithoutASessionFailsAndStopsTheScript) {
  EXPECT_EQ(run("option batch continue\nget /r/a C:\\ZQ\\RX\\a\nrm /r/a\nexit\n"),
            kExitCommandFailed);
  std::string log = log_text();
  EXPECT_NE(log.find("line 2: get /r/a C:\\ZQ\\RX\\a: FAILED: get: no open session (closed)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("line 3"), std::string::npos) << log;
  EXPECT_NE(log.find("the 2 command(s) after line 2 not run"), std::string::npos) << log;
}

TEST_F(Runner, NothingAfterExitRuns) {
  EXPECT_EQ(run("exit\nrm /r/a\n"), kExitAllDone);
  EXPECT_EQ(log_text().find("rm"), std::string::npos) << log_text();
}

TEST_F(Runner, AnUnreachableServerFailsTheOpen) {
  // Port 1 on the loopback: nothing listens there.
  EXPECT_EQ(run("open sftp://127.0.0.1:1/ -hostkey=aN3YJqKycJcYGeRipPmS2NACQWz/rPvm/+pSY5kzJKA "
                "-username=u -password=p -timeout=2\nget /r/a C:\\ZQ\\RX\\a\n"),
            kExitCommandFailed);
  EXPECT_NE(log_text().find("FAILED: cannot connect to 127.0.0.1:1"), std::string::npos)
      << log_text();
}

}  // namespace
}  // namespace zq::client
