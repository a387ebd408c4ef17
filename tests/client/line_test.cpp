// The staged client through the line proxy (a round trip of delay): files
// around the read and write sizes arrive byte for byte, also from a server
// that answers out of order and with short reads; a connection dropped in
// the middle of a pipelined put or get fails clearly and leaves no file
// under the final name; and one whole run takes few round trips.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client_run.h"
#include "line_proxy.h"
#include "local_central.h"
#include "test_drive.h"

namespace zq::test {
namespace {

// The client's reads are 64 KiB and its writes 128 KiB.
constexpr size_t kKiB = 1024;

class ClientLine : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!exists(client_program())) GTEST_SKIP() << "no staged client at " << client_program();
    for (const char* f : {"RX", "TX"}) std::filesystem::create_directories(drive_.root() + "/ZQ/" + f);
    CentralOptions options;
    options.quirks = GetParam();
    central_ = std::make_unique<LocalCentral>(options);
  }

  void through(LineShape shape) { proxy_ = std::make_unique<LineProxy>(central_->port(), shape); }

  std::string open_line() const {
    return "open sftp://127.0.0.1:" + std::to_string(proxy_->port()) +
           "/ -hostkey=" + script_quoted(central_->fingerprint()) + " -username=" + central_->user() +
           " -password=" + script_quoted(central_->password());
  }
  int run(const std::vector<std::string>& lines) {
    write_client_script(drive_, lines);
    return run_program(client_program(), {}, {}, "", 120).exit_status;
  }
  std::string remote(const std::string& name) const { return central_->remote_home() + name; }
  std::string server_file(const std::string& name) const { return central_->home() + name; }
  std::string local(const std::string& name) const { return drive_.host("C:\\ZQ\\RX\\" + name); }

  TestDrive drive_;
  std::unique_ptr<LocalCentral> central_;
  std::unique_ptr<LineProxy> proxy_;
};

TEST_P(ClientLine, FilesAroundTheReadAndWriteSizesArriveWhole) {
  through({.round_trip_ms = 10});
  const size_t sizes[] = {0, 1, 64 * kKiB, 128 * kKiB - 1, 128 * kKiB, 128 * kKiB + 1,
                          10 * kKiB * kKiB + 7};
  std::vector<std::string> lines = {open_line()};
  int n = 0;
  for (size_t size : sizes) {
    const std::string name = "F" + std::to_string(++n) + ".BIN";
    write_file(drive_.host("C:\\ZQ\\TX\\" + name), pattern_bytes(size));
    lines.push_back("put C:\\ZQ\\TX\\" + name + " " + remote("TX/" + name));
    lines.push_back("get " + remote("TX/" + name) + " C:\\ZQ\\RX\\" + name);
  }
  lines.push_back("exit");
  ASSERT_EQ(run(lines), 0) << client_log(drive_);
  n = 0;
  for (size_t size : sizes) {
    const std::string name = "F" + std::to_string(++n) + ".BIN";
    const std::string sent = pattern_bytes(size);
    EXPECT_TRUE(read_file(server_file("TX/" + name)) == sent) << name << " on the server";
    EXPECT_TRUE(read_file(local(name)) == sent) << name << " fetched";
  }
}

TEST_P(ClientLine, AConnectionDroppedInAGetLeavesNoFile) {
  write_file(server_file("TX/BIG.BIN"), pattern_bytes(6 * kKiB * kKiB));
  through({.round_trip_ms = 10, .cut_after_server_bytes = 3 * kKiB * kKiB});
  EXPECT_EQ(run({open_line(), "get " + remote("TX/BIG.BIN") + " C:\\ZQ\\RX\\BIG.BIN",
                 "rm " + remote("TX/BIG.BIN"), "exit"}),
            1);
  EXPECT_TRUE(files_in(drive_.host("C:\\ZQ\\RX\\")).empty());  // no part file either
  EXPECT_TRUE(exists(server_file("TX/BIG.BIN")));               // not removed
  const std::string log = client_log(drive_);
  EXPECT_NE(log.find("FAILED: get " + remote("TX/BIG.BIN") + ": read of"), std::string::npos) << log;
}

TEST_P(ClientLine, AConnectionDroppedInAPutIsNoFinishedUpload) {
  write_file(drive_.host("C:\\ZQ\\TX\\BIG.BIN"), pattern_bytes(6 * kKiB * kKiB));
  through({.round_trip_ms = 10, .cut_after_client_bytes = 3 * kKiB * kKiB});
  EXPECT_EQ(run({open_line(), "put C:\\ZQ\\TX\\BIG.BIN " + remote("RX/BIG.BIN"), "exit"}), 1);
  const std::string log = client_log(drive_);
  EXPECT_NE(log.find("FAILED: write of " + remote("RX/BIG.BIN")), std::string::npos) << log;
  // The server never saw the file closed by the client.
  ASSERT_TRUE(wait_for([&] { return central_->log().find("ABANDONED") != std::string::npos; }, 10))
      << central_->log();
  EXPECT_EQ(central_->log().find("CLOSE " + remote("RX/BIG.BIN")), std::string::npos) << central_->log();
}

TEST_P(ClientLine, AWholeRunTakesFewRoundTrips) {
  if (!GetParam().empty()) GTEST_SKIP() << "short reads take more round trips";
  write_file(server_file("TX/0012.REQ"), pattern_bytes(1000));
  through({.round_trip_ms = 100});  // long beside a busy machine's pauses
  ASSERT_EQ(run({open_line(), "get " + remote("TX/0012.REQ") + " C:\\ZQ\\RX\\0012.REQ",
                 "rm " + remote("TX/0012.REQ"), "exit"}),
            0)
      << client_log(drive_);
  ASSERT_TRUE(wait_for([&] { return proxy_->connections() == 1 && proxy_->last_round_trips() > 0; }, 5));
  // TCP; banner and key exchange; new keys and the service; login;
  // channel; subsystem; the version exchange with the open; size and
  // reads; the close with the remove; the goodbye after the remove's
  // answer. No authentication probe, no wait for the version or the close.
  EXPECT_LE(proxy_->last_round_trips(), 10) << client_log(drive_);
  EXPECT_EQ(read_file(local("0012.REQ")), pattern_bytes(1000));
}

INSTANTIATE_TEST_SUITE_P(Servers, ClientLine, ::testing::Values("", "short-reads,reorder"),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("Plain") : std::string("ShortReadsOutOfOrder");
                         });

}  // namespace
}  // namespace zq::test
