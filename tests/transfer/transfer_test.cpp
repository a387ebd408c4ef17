// Codes "1" to "3" through the entry: the script file byte for byte, its
// mode, the settings that are refused, and real transfers against the
// local central.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "library_call.h"
#include "local_central.h"

namespace zq::test {
namespace {

const std::string kScript = "C:\\ZQ\\PRG\\SFTP.TXT";

std::map<std::string, std::string> site_settings() {
  return {{"sftp_server_address", "central.example:2222"},
          {"sftp_user_name", "clinica01"},
          {"sftp_password", "pa\"ss word"},
          {"sftp_host_key", "ssh-ed25519 255 Xo3+abc/def"},
          {"remote_home_folder", "/home/clinica01/"}};
}

const std::string kHeader =
    "option batch on\r\noption confirm off\r\n"
    "open sftp://central.example:2222/ -hostkey=\"ssh-ed25519 255 Xo3+abc/def\""
    " -username=clinica01 -password=\"pa\"\"ss word\"\r\n";

unsigned mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(Scripts, ByteForByteForEachOperation) {
  struct Case {
    char code;
    const char* name;
    const char* lines;
  };
  const Case cases[] = {
      {'1', "0012.REQ", "put C:\\ZQ\\TX\\0012.REQ /home/clinica01/RX/0012.REQ\r\n"},
      {'2', "0012.AUT", "get /home/clinica01/TX/0012.AUT C:\\ZQ\\RX\\0012.AUT\r\n"},
      {'3', "0012.REQ",
       "get /home/clinica01/TX/0012.REQ C:\\ZQ\\RX\\0012.REQ\r\n"
       "rm /home/clinica01/TX/0012.REQ\r\n"},
      {'1', "ABCDEFGH.REQ", "put C:\\ZQ\\TX\\ABCDEFGH.REQ /home/clinica01/RX/ABCDEFGH.REQ\r\n"},
      {'3', "ABCDEFGH.AUT",
       "get /home/clinica01/TX/ABCDEFGH.AUT C:\\ZQ\\RX\\ABCDEFGH.AUT\r\n"
       "rm /home/clinica01/TX/ABCDEFGH.AUT\r\n"},
      {'2', "AB CD", "get /home/clinica01/TX/AB C:\\ZQ\\RX\\AB\r\n"},
  };
  TestDrive drive;
  write_installation(drive, site_settings(), {{"client_program", write_probe_client(drive)}});
  // A script left by another program with a wider mode is replaced by an
  // owner-only one.
  write_file(drive.host(kScript), "old", 0644);
  int starts = 0;
  for (const Case& c : cases) {
    const LibraryCall call = call_library(drive, c.code, c.name);
    ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
    EXPECT_EQ(call.result, '0') << c.name;
    EXPECT_EQ(client_starts(drive, ++starts), starts);
    // Each operation leaves only its own script.
    EXPECT_EQ(read_file(drive.host(kScript)), kHeader + c.lines + "exit\r\n")
        << c.code << " " << c.name;
    EXPECT_EQ(mode_of(drive.host(kScript)), 0600u);
  }
  EXPECT_FALSE(exists(drive.host(kScript) + ".new"));
  // The password never reaches the log.
  EXPECT_EQ(drive_log(drive).find("pa\"ss"), std::string::npos);
}

TEST(Scripts, LongHostKeyGivesAnOpenLineBeyond128Characters) {
  TestDrive drive;
  auto server = site_settings();
  const std::string keys = "ssh-ed25519 255 " + std::string(43, 'A') + ";ssh-rsa 3072 " +
                           std::string(43, 'B');
  server["sftp_host_key"] = keys;
  write_installation(drive, server, {{"client_program", write_probe_client(drive)}});
  ASSERT_EQ(call_library(drive, '1', "0012.REQ").result, '0');
  const std::string script = read_file(drive.host(kScript));
  const std::string open = script.substr(script.find("open "), script.find("\r\n", script.find("open ")) - script.find("open "));
  EXPECT_GT(open.size(), 128u);
  EXPECT_NE(open.find("-hostkey=\"" + keys + "\""), std::string::npos);
}

struct Refusal {
  const char* what;
  char code;
  std::map<std::string, std::string> server;  // changes to site_settings(); "" removes
  std::map<std::string, std::string> paths;
  const char* logged;
};

TEST(Scripts, RefusedSettingsStartNoClient) {
  const Refusal cases[] = {
      {"missing address", '1', {{"sftp_server_address", ""}}, {}, "sftp_server_address is missing"},
      {"missing user", '3', {{"sftp_user_name", ""}}, {}, "sftp_user_name is missing"},
      {"missing password", '2', {{"sftp_password", ""}}, {}, "sftp_password is missing"},
      {"missing host key", '1', {{"sftp_host_key", ""}}, {}, "sftp_host_key is missing"},
      {"missing folder", '4', {{"remote_home_folder", ""}}, {}, "remote_home_folder is missing"},
      {"control character in password", '1', {{"sftp_password", "ab\x01" "cd"}}, {},
       "sftp_password holds a control character"},
      {"tab in host key", '1', {{"sftp_host_key", "ssh-ed25519\t255 x"}}, {},
       "sftp_host_key holds a control character"},
      {"space in address", '1', {{"sftp_server_address", "a b:22"}}, {},
       "sftp_server_address holds a space"},
      {"space in user", '2', {{"sftp_user_name", "clinica 01"}}, {}, "sftp_user_name holds a space"},
      {"space in folder", '3', {{"remote_home_folder", "/home/a b/"}}, {},
       "remote_home_folder holds a space"},
      {"folder cut by the path field", '4', {{"remote_home_folder", "/home/" + std::string(23, 'c') + "/"}},
       {}, "longer than the 40-character path field"},
  };
  for (const Refusal& c : cases) {
    TestDrive drive;
    auto server = site_settings();
    for (const auto& [k, v] : c.server) {
      if (v.empty())
        server.erase(k);
      else
        server[k] = v;
    }
    auto paths = c.paths;
    paths["client_program"] = write_probe_client(drive);
    write_installation(drive, server, paths);
    const LibraryCall call = call_library(drive, c.code, "0012.REQ");
    ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
    EXPECT_EQ(call.result, '9') << c.what;
    EXPECT_NE(drive_log(drive).find(c.logged), std::string::npos) << c.what << "\n" << drive_log(drive);
    EXPECT_FALSE(exists(drive.host(kScript))) << c.what;
    EXPECT_EQ(client_starts(drive, 1, 200), 0) << c.what;
  }
}

// A folder setting that the script's path field cannot hold is refused
// when the settings are read (its default kept, a log line), so that the
// terminal writes where the library sends from; the library then names the
// default folder in its script.
TEST(Scripts, FolderTheScriptCannotNameGivesWayToItsDefault) {
  struct Case {
    const char* what;
    char code;
    const char* key;
    std::string value;
    const char* line;
    const char* logged;
  };
  const Case cases[] = {
      {"outbox cut by the path field", '1', "outbox_folder", "C:\\ZQ\\" + std::string(26, 'T') + "\\",
       "put C:\\ZQ\\TX\\0012.REQ ", "outbox_folder with a file name of 12 characters after it is longer"},
      {"inbox with a space", '3', "inbox_folder", "C:\\ZQ\\R X\\", " C:\\ZQ\\RX\\0012.REQ\r\n",
       "inbox_folder with a file name of 12 characters after it holds a space"},
  };
  for (const Case& c : cases) {
    TestDrive drive;
    write_installation(drive, site_settings(),
                       {{c.key, c.value}, {"client_program", write_probe_client(drive)}});
    const LibraryCall call = call_library(drive, c.code, "0012.REQ");
    ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
    EXPECT_EQ(call.result, '0') << c.what;
    EXPECT_NE(read_file(drive.host(kScript)).find(c.line), std::string::npos)
        << c.what << "\n" << read_file(drive.host(kScript));
    EXPECT_NE(drive_log(drive).find(c.logged), std::string::npos) << c.what << "\n" << drive_log(drive);
  }
}

TEST(Scripts, InstallationFileReadableByOthersIsRefused) {
  TestDrive drive;
  write_installation(drive, site_settings(), {{"client_program", write_probe_client(drive)}});
  ::chmod(drive.host("C:\\ZQ\\PRG\\ZQ.INI").c_str(), 0644);
  const LibraryCall call = call_library(drive, '1', "0012.REQ");
  EXPECT_EQ(call.result, '9');
  const std::string log = drive_log(drive);
  EXPECT_NE(log.find("ZQXFR: server setting sftp_server_address is missing (readable"),
            std::string::npos) << log;
  EXPECT_FALSE(exists(drive.host(kScript)));
  EXPECT_EQ(client_starts(drive, 1, 200), 0);
}

TEST(Scripts, FileNameThatCouldLeaveItsFolderTransfersNothing) {
  for (const char* name : {"", "../ZQ.INI", "A/B.REQ", "A\\B.REQ", "C:B.REQ", "..", "A..REQ"}) {
    TestDrive drive;
    write_installation(drive, site_settings(), {{"client_program", write_probe_client(drive)}});
    const LibraryCall call = call_library(drive, '3', name);
    ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
    EXPECT_EQ(call.result, '3') << name;
    EXPECT_NE(drive_log(drive).find("nothing transferred"), std::string::npos) << name;
    EXPECT_FALSE(exists(drive.host(kScript))) << name;
    EXPECT_EQ(client_starts(drive, 1, 200), 0) << name;
  }
}

TEST(Scripts, ClientThatDoesNotExistGivesNine) {
  TestDrive drive;
  write_installation(drive, site_settings(), {{"client_program", "C:\\ZQ\\PRG\\NADA.EXE"}});
  const LibraryCall call = call_library(drive, '1', "0012.REQ");
  EXPECT_EQ(call.result, '9');
  EXPECT_TRUE(exists(drive.host(kScript)));  // written, then the start failed
  EXPECT_NE(drive_log(drive).find("cannot start the client"), std::string::npos);
}

// A fetch is not awaited: its client goes on after the call.
TEST(Scripts, FetchClientOutlivesTheCallAndTheRelease) {
  TestDrive drive;
  const std::string client = drive.root() + "/lasting-client.sh";
  const std::string go = drive.root() + "/go";
  write_file(client,
             "#!/bin/sh\necho $$ > '" + drive.root() + "/client.pid.new'\n"
             "mv '" + drive.root() + "/client.pid.new' '" + drive.root() + "/client.pid'\n"
             "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n",
             0755);
  write_installation(drive, site_settings(), {{"client_program", client}});
  const LibraryCall call = call_library(drive, '3', "0012.REQ");
  ASSERT_EQ(call.result, '0');
  ASSERT_FALSE(call.mapped);
  // The calling process has released the library and ended; the client
  // goes on, in a session of its own.
  const std::string pid_file = drive.root() + "/client.pid";
  ASSERT_TRUE(wait_for([&] { return exists(pid_file); }));
  const pid_t pid = std::stoi(read_file(pid_file));
  EXPECT_EQ(::kill(pid, 0), 0);
  EXPECT_EQ(::getsid(pid), pid);
  write_file(go, "");
  EXPECT_TRUE(wait_for([&] { return ::kill(pid, 0) != 0 || read_file("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos; }));
}

// Real transfers: the staged client against the local central.
class RealTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!exists(staged_client())) GTEST_SKIP() << "no staged client at " << staged_client();
    for (const char* folder : {"TX", "RX"})
      std::filesystem::create_directories(drive_.root() + "/ZQ/" + folder);
    central_ = std::make_unique<LocalCentral>();
    write_installation(drive_, central_->server_settings());
  }
  TestDrive drive_;
  std::unique_ptr<LocalCentral> central_;
};

TEST_F(RealTransfer, SendPutsTheFileIntoTheServersInbox) {
  write_file(drive_.host("C:\\ZQ\\TX\\TESTE.TXT"), "linha 1\r\nlinha 2\r\n");
  const LibraryCall call = call_library(drive_, '1', "TESTE.TXT");
  ASSERT_EQ(call.result, '0');
  const std::string arrived = central_->home() + "RX/TESTE.TXT";
  EXPECT_TRUE(wait_for([&] { return read_file(arrived) == "linha 1\r\nlinha 2\r\n"; }))
      << central_->log();
  EXPECT_TRUE(exists(drive_.host("C:\\ZQ\\TX\\TESTE.TXT")));  // the sent file stays
}

// The send waits for its client: with no server the file is not put and
// the call says so.
TEST_F(RealTransfer, SendWithTheServerAwayAnswersNine) {
  write_file(drive_.host("C:\\ZQ\\TX\\TESTE.TXT"), "linha 1\r\n");
  central_->stop();
  EXPECT_EQ(call_library(drive_, '1', "TESTE.TXT").result, '9');
  EXPECT_NE(read_file(drive_.host("C:\\ZQ\\PRG\\ZQ.LOG")).find("TESTE.TXT was not sent"),
            std::string::npos);
  central_->start();
  EXPECT_EQ(call_library(drive_, '1', "TESTE.TXT").result, '0');
  // Awaited: the file is there when the call returns.
  EXPECT_EQ(read_file(central_->home() + "RX/TESTE.TXT"), "linha 1\r\n");
}

// A fetch answers "9" when the previous run of the same fetch could not
// reach the server, and "0" again once a run has reached it.
TEST_F(RealTransfer, FetchAnswersNineAfterARunThatCouldNotReachTheServer) {
  const std::string outcome = drive_.host("C:\\ZQ\\PRG\\ZQXCL.GET.TESTE.TXT");
  const auto ended_runs = [&] { return read_file(outcome).find("exit=") != std::string::npos &&
                                       read_file(outcome).find("running=\r") != std::string::npos; };
  central_->stop();
  EXPECT_EQ(call_library(drive_, '3', "TESTE.TXT").result, '0');  // nothing known yet
  ASSERT_TRUE(wait_for([&] { return ended_runs() && read_file(outcome).find("server=no") != std::string::npos; }))
      << read_file(outcome);
  EXPECT_EQ(call_library(drive_, '3', "TESTE.TXT").result, '9');
  ASSERT_TRUE(wait_for(ended_runs));
  central_->start();
  write_file(central_->home() + "TX/TESTE.TXT", "resposta\r\n");
  // The run that last ended still found no server; this one reaches it.
  EXPECT_EQ(call_library(drive_, '3', "TESTE.TXT").result, '9');
  const std::string local = drive_.host("C:\\ZQ\\RX\\TESTE.TXT");
  EXPECT_TRUE(wait_for([&] { return exists(local); })) << central_->log();
  ASSERT_TRUE(wait_for([&] { return ended_runs() && read_file(outcome).find("server=yes") != std::string::npos; }));
  EXPECT_EQ(call_library(drive_, '3', "TESTE.TXT").result, '0');
}

// A host key that does not match counts as a server that cannot be
// reached: nothing is fetched, and the next fetch answers "9".
TEST_F(RealTransfer, FetchAnswersNineAfterARefusedHostKey) {
  auto server = central_->server_settings();
  server["sftp_host_key"] = "ssh-ed25519 255 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  write_installation(drive_, server);
  write_file(central_->home() + "TX/TESTE.TXT", "resposta\r\n");
  const std::string outcome = drive_.host("C:\\ZQ\\PRG\\ZQXCL.GET.TESTE.TXT");
  EXPECT_EQ(call_library(drive_, '3', "TESTE.TXT").result, '0');
  ASSERT_TRUE(wait_for([&] { return read_file(outcome).find("server=no") != std::string::npos; }))
      << read_file(outcome);
  EXPECT_EQ(call_library(drive_, '3', "TESTE.TXT").result, '9');
  EXPECT_FALSE(exists(drive_.host("C:\\ZQ\\RX\\TESTE.TXT")));
  EXPECT_TRUE(exists(central_->home() + "TX/TESTE.TXT"));
}

TEST_F(RealTransfer, ReceiveAndRemoveFetchesAndRemovesOnTheServer) {
  const std::string remote = central_->home() + "TX/TESTE.TXT";
  write_file(remote, "resposta\r\n");
  const LibraryCall call = call_library(drive_, '3', "TESTE.TXT");
  ASSERT_EQ(call.result, '0');
  const std::string local = drive_.host("C:\\ZQ\\RX\\TESTE.TXT");
  EXPECT_TRUE(wait_for([&] { return exists(local) && !exists(remote); })) << central_->log();
  EXPECT_EQ(read_file(local), "resposta\r\n");
}

TEST_F(RealTransfer, ReceiveKeepsTheFileOnTheServer) {
  const std::string remote = central_->home() + "TX/TESTE.TXT";
  write_file(remote, "resposta\r\n");
  ASSERT_EQ(call_library(drive_, '2', "TESTE.TXT").result, '0');
  const std::string local = drive_.host("C:\\ZQ\\RX\\TESTE.TXT");
  EXPECT_TRUE(wait_for([&] { return exists(local); })) << central_->log();
  EXPECT_TRUE(exists(remote));
}

}  // namespace
}  // namespace zq::test
