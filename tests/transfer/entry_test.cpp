// The library's entry: dispatch on the code, its own screen set, the two
// entry names, and a release that really unloads the module.
#include <gtest/gtest.h>

#include <filesystem>

#include "library_call.h"

namespace zq::test {
namespace {

const std::vector<std::string> kTerminaOnly = {"TERMINA"};

TEST(Entry, CodesThatAreNoOperationComeBackUnchanged) {
  for (const std::string entry : {"ZQXFR", "ZQSXFR"}) {
    for (char code : {'5', ' ', '0', '9', 'A'}) {
      TestDrive drive;
      write_installation(drive, {}, {{"client_program", write_probe_client(drive)}});
      const LibraryCall call = call_library(drive, code, "0012.REQ", entry);
      ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
      EXPECT_EQ(call.result, code) << entry;
      EXPECT_EQ(call.status, 0);
      EXPECT_EQ(call.console, "");
      // The set was started and ended, nothing else ran.
      EXPECT_EQ(library_procedures(drive), kTerminaOnly) << entry << " '" << code << "'";
      EXPECT_FALSE(exists(drive.host("C:\\ZQ\\PRG\\SFTP.TXT")));
      EXPECT_FALSE(exists(drive.host("C:\\ZQ\\PRG\\SFTP.DTA")));
    }
  }
}

TEST(Entry, BothNamesCarryOutTheSameOperation) {
  for (const std::string entry : {"ZQXFR", "ZQSXFR"}) {
    TestDrive drive;
    write_installation(drive,
                       {{"sftp_server_address", "127.0.0.1:1"},
                        {"sftp_user_name", "clinica01"},
                        {"sftp_password", "x"},
                        {"sftp_host_key", "ssh-ed25519 255 abc"},
                        {"remote_home_folder", "/home/clinica01/"}},
                       {{"client_program", write_probe_client(drive)}});
    const LibraryCall call = call_library(drive, '2', "0012.REQ", entry);
    EXPECT_EQ(call.result, '0') << entry;
    EXPECT_EQ(client_starts(drive, 1), 1) << entry;
    EXPECT_NE(read_file(drive.host("C:\\ZQ\\PRG\\SFTP.TXT")).find("get /home/clinica01/TX/0012.REQ"),
              std::string::npos)
        << entry;
    EXPECT_EQ(library_procedures(drive), kTerminaOnly);
  }
}

TEST(Entry, MissingLibrarySetWritesTheConsoleLineAndDoesNothing) {
  TestDrive drive;
  write_installation(drive, {}, {{"client_program", write_probe_client(drive)}});
  std::filesystem::remove(drive.host("C:\\ZQ\\PRG\\ZQXFR.SET"));
  const LibraryCall call = call_library(drive, '4');
  ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
  EXPECT_EQ(call.console, "Dialog Error00001\n");
  EXPECT_EQ(call.result, '4');
  EXPECT_EQ(call.status, 1);
  EXPECT_TRUE(library_procedures(drive).empty());  // no "TERMINA"
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\PRG\\SFTP.DTA")));  // the update did not start
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\PRG\\SFTP.TXT")));
}

TEST(Entry, ReleaseUnloadsTheModule) {
  TestDrive drive;
  const LibraryCall call = call_library(drive, '5');
  ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
  ASSERT_EQ(call.result, '5');
  // Nothing of the module is mapped after the release, so no state of one
  // call can reach the next: each call starts from a freshly loaded copy.
  EXPECT_FALSE(call.mapped);
}

}  // namespace
}  // namespace zq::test
