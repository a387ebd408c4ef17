// Code "4", update_tables and import_table, through the entry with the
// staged client and the local central on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "library_call.h"
#include "local_central.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"

namespace zq::test {
namespace {

// Long enough for one client run on loopback, also in a sanitizer build
// under a parallel test run.
constexpr int kUpdatePauseMs = 2000;

const std::string kStateFile = "C:\\ZQ\\PRG\\SFTP.DTA";
const std::string kStampFile = "C:\\ZQ\\PRG\\SFTP.INI";
const std::string kScript = "C:\\ZQ\\PRG\\SFTP.TXT";
const std::vector<std::string> kFullUpdate = {"CONTA-TEMPO", "CONTA-TEMPO", "CONTA-TEMPO",
                                              "TERMINA"};
const std::vector<std::string> kEndedAtStampFile = {"CONTA-TEMPO", "TERMINA"};

std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

const std::string kCad = pad("00000000191MARIA DA SILVA", 97) + "\r\n" +
                         pad("12345678909JOSE SOUZA", 97) + "\r\n";
const std::string kAmb = pad("10101012CONSULTA EM CONSULTORIO", 58) + "\r\n";
const std::string kTus = pad("10101039CONSULTA EM PRONTO SOCORRO", 58) + "\r\n";
const std::string kTxa = "000011010101210101039\r\n";

struct Table {
  const char* text;
  const char* keyed;
  const KeyedLayout* layout;
};
const Table kTables[] = {{"CAD.TXT", "BEN.DTA", &layouts::beneficiaries},
                         {"AMB.TXT", "AMB.DTA", &layouts::amb},
                         {"TUS.TXT", "TUS.DTA", &layouts::tuss},
                         {"TXA.TXT", "TXA.DTA", &layouts::tuss_amb_links}};
const Table& table(const std::string& text) {
  for (const Table& t : kTables)
    if (text == t.text) return t;
  throw std::logic_error(text);
}

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!exists(staged_client())) GTEST_SKIP() << "no staged client at " << staged_client();
    for (const char* folder : {"AT", "DTA", "TX", "RX"})
      std::filesystem::create_directories(drive_.root() + "/ZQ/" + folder);
    central_ = std::make_unique<LocalCentral>();
    write_installation(drive_, central_->server_settings());
  }

  std::string at(const std::string& name) const { return drive_.host("C:\\ZQ\\AT\\" + name); }
  std::string dta(const std::string& name) const { return drive_.host("C:\\ZQ\\DTA\\" + name); }

  void publish_all(const std::string& stamps) {
    central_->publish("CAD.TXT", kCad);
    central_->publish("AMB.TXT", kAmb);
    central_->publish("TUS.TXT", kTus);
    central_->publish("TXA.TXT", kTxa);
    central_->publish("SFTP.INI", stamps);
  }
  void install_state(const std::string& stamps) { write_file(drive_.host(kStateFile), stamps); }
  std::string state() const { return read_file(drive_.host(kStateFile)); }

  // The get lines of the script file, in order.
  std::vector<std::string> gets() const {
    std::vector<std::string> out;
    const std::string text = read_file(drive_.host(kScript));
    for (std::size_t at = 0; (at = text.find("get ", at)) != std::string::npos; at += 4)
      out.push_back(text.substr(at, text.find("\r\n", at) - at));
    return out;
  }
  std::string get_line(const std::string& name) const {
    return "get " + central_->remote_home() + "AT/" + name + " C:\\ZQ\\AT\\" + name;
  }

  // Every record of a keyed file in prime-key order, as the terminal reads them.
  std::vector<std::string> records(const std::string& text_name) const {
    const Table& t = table(text_name);
    KeyedFile file(dta(t.keyed), *t.layout);
    std::vector<std::string> out;
    if (!file.open(OpenMode::input).is_ok()) return out;
    std::string rec(t.layout->record_length, ' ');
    while (file.read_next(rec).is_ok()) out.push_back(rec);
    (void)file.close();
    return out;
  }
  void write_keyed(const std::string& text_name, const std::vector<std::string>& recs) {
    const Table& t = table(text_name);
    KeyedFile file(dta(t.keyed), *t.layout);
    ASSERT_TRUE(file.open(OpenMode::output).is_ok());
    for (const auto& r : recs) ASSERT_TRUE(file.write(r).is_ok());
    ASSERT_TRUE(file.close().is_ok());
  }

  LibraryCall update() { return call_library(drive_, '4'); }

  TestDrive drive_{kUpdatePauseMs};
  std::unique_ptr<LocalCentral> central_;
};

TEST_F(Update, FirstUpdateOnANewInstallationFetchesAndInstallsEveryTable) {
  publish_all("202401012024010220240103\r\n");
  const LibraryCall call = update();
  ASSERT_EQ(call.run.exit_status, 0) << call.run.err;
  EXPECT_EQ(call.result, '0');
  EXPECT_EQ(gets(), (std::vector<std::string>{get_line("CAD.TXT"), get_line("AMB.TXT"),
                                              get_line("TUS.TXT"), get_line("TXA.TXT")}));
  EXPECT_EQ(state(), "202401012024010220240103") << drive_log(drive_);
  EXPECT_EQ(records("CAD.TXT"), (std::vector<std::string>{kCad.substr(0, 97), kCad.substr(99, 97)}));
  EXPECT_EQ(records("AMB.TXT"), std::vector<std::string>{kAmb.substr(0, 58)});
  EXPECT_EQ(records("TUS.TXT"), std::vector<std::string>{kTus.substr(0, 58)});
  EXPECT_EQ(records("TXA.TXT"), std::vector<std::string>{kTxa.substr(0, 21)});
  for (const Table& t : kTables) EXPECT_FALSE(exists(at(t.text))) << t.text;
  EXPECT_EQ(library_procedures(drive_), kFullUpdate);
}

struct StampCase {
  const char* what;
  const char* installed;
  const char* server_line;
  std::vector<std::string> fetched;
  const char* state_after;
};

TEST_F(Update, FetchRuleDecidesWhichTablesAreFetched) {
  const StampCase cases[] = {
      {"equal stamps", "202401012024010220240103", "202401012024010220240103", {},
       "202401012024010220240103"},
      {"first line of 8 characters", "000000000000000000000000", "20240101",
       {"CAD.TXT"}, "202401010000000000000000"},
      {"letter inside amb_stamp", "000000000000000000000000", "0000000020240A0100000000", {},
       "000000000000000000000000"},
      {"smaller server stamps", "202401012024010120240101", "202301012023010120230101", {},
       "202401012024010120240101"},
      {"only tus_stamp newer", "202401012024010120240101", "202401012024010120240102",
       {"TUS.TXT", "TXA.TXT"}, "202401012024010120240102"},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Table& t : kTables) std::filesystem::remove(dta(t.keyed));
    std::filesystem::remove(drive_.transcript_path());
    install_state(c.installed);
    publish_all(std::string(c.server_line) + "\r\nsecond line is not read\r\n");
    const LibraryCall call = update();
    EXPECT_EQ(call.result, '0');
    std::vector<std::string> expected;
    for (const auto& name : c.fetched) expected.push_back(get_line(name));
    EXPECT_EQ(gets(), expected);
    // With nothing selected the second script is header and "exit" only.
    if (expected.empty()) {
      const std::string script = read_file(drive_.host(kScript));
      EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 4);
      EXPECT_EQ(script.substr(script.size() - 9), "\"\r\nexit\r\n");
    }
    EXPECT_EQ(state(), c.state_after);
    for (const Table& t : kTables) {
      const bool fetched = std::find(c.fetched.begin(), c.fetched.end(), t.text) != c.fetched.end();
      EXPECT_EQ(exists(dta(t.keyed)), fetched) << t.keyed;
      EXPECT_FALSE(exists(at(t.text))) << t.text;
    }
    EXPECT_EQ(library_procedures(drive_), kFullUpdate);
  }
}

TEST_F(Update, LeftOverTextIsImportedWithTheNewStamp) {
  install_state("202401012024010120240101");
  write_file(at("AMB.TXT"), kAmb);  // left by an interrupted update
  publish_all("202401012023060120240101\r\n");  // amb smaller: not fetched
  EXPECT_EQ(update().result, '0');
  EXPECT_TRUE(gets().empty());
  EXPECT_EQ(records("AMB.TXT"), std::vector<std::string>{kAmb.substr(0, 58)});
  EXPECT_FALSE(exists(at("AMB.TXT")));
  EXPECT_EQ(state(), "202401012023060120240101");
}

// A text whose download by another client (left running by an earlier
// update) is still under way is neither imported nor deleted.
TEST_F(Update, TextStillBeingDownloadedByAnotherClientIsLeftAlone) {
  install_state("202401012024010120240101");
  write_file(at("AMB.TXT"), kAmb);  // left by an interrupted update
  const pid_t other = ::fork();
  if (other == 0) {
    ::pause();
    ::_exit(0);
  }
  write_file(at("AMB.TXT.zqpart." + std::to_string(other)), "part");
  publish_all("202401012023060120240101\r\n");  // amb smaller: not fetched
  EXPECT_EQ(update().result, '0');
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_TRUE(exists(at("AMB.TXT")));
  EXPECT_FALSE(exists(dta("AMB.DTA")));
  EXPECT_EQ(state(), "202401012024010120240101");
}

// Part files whose names hold no process id (zero, more digits than an id
// has) name no client: the text left beside them is imported.
TEST_F(Update, PartFilesNamingNoProcessHoldNothingBack) {
  install_state("202401012024010120240101");
  write_file(at("AMB.TXT"), kAmb);  // left by an interrupted update
  for (const char* id : {"0", "99999999999999999999"}) write_file(at(std::string("AMB.TXT.zqpart.") + id), "part");
  publish_all("202401012023060120240101\r\n");  // amb smaller: not fetched
  EXPECT_EQ(update().result, '0');
  EXPECT_EQ(records("AMB.TXT"), std::vector<std::string>{kAmb.substr(0, 58)});
  EXPECT_FALSE(exists(at("AMB.TXT")));
  EXPECT_EQ(state(), "202401012023060120240101");
}

TEST_F(Update, MissingOrEmptyStampFileEndsTheUpdateWithoutSavingTheState) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty stamp file" : "no stamp file");
    std::filesystem::remove(drive_.transcript_path());
    install_state("202401012024010120240101");
    write_file(drive_.host(kStampFile), "202501012025010120250101\r\n");  // an old one
    write_file(at("CAD.TXT"), kCad);
    if (empty) central_->publish("SFTP.INI", "");
    EXPECT_EQ(update().result, '0');
    EXPECT_EQ(gets(), std::vector<std::string>{"get " + central_->remote_home() +
                                               "AT/SFTP.INI C:\\ZQ\\PRG\\SFTP.INI"});
    EXPECT_EQ(exists(drive_.host(kStampFile)), empty);
    EXPECT_EQ(state(), "202401012024010120240101");
    EXPECT_TRUE(exists(at("CAD.TXT")));  // not imported
    EXPECT_FALSE(exists(dta("BEN.DTA")));
    EXPECT_EQ(library_procedures(drive_), kEndedAtStampFile);
  }
}

TEST_F(Update, ClientThatCannotBeStartedForTheStampFile) {
  write_installation(drive_, central_->server_settings(),
                     {{"client_program", "C:\\ZQ\\PRG\\NADA.EXE"}});
  write_file(drive_.host(kStampFile), "202401012024010220240103\r\n");
  write_file(at("CAD.TXT"), kCad);
  EXPECT_EQ(update().result, '9');
  EXPECT_EQ(state(), std::string(24, '0'));  // created, never saved
  EXPECT_FALSE(exists(drive_.host(kStampFile)));  // deleted first
  EXPECT_TRUE(exists(at("CAD.TXT")));
  EXPECT_EQ(library_procedures(drive_), kEndedAtStampFile);  // the wait still ran
}

TEST_F(Update, ClientThatCannotBeStartedForTheTables) {
  // A client that works once: it removes itself, then runs the real one.
  const std::string once = drive_.root() + "/client-once.sh";
  write_file(once, "#!/bin/sh\nrm -f \"$0\"\nexec '" + staged_client() + "'\n", 0755);
  write_installation(drive_, central_->server_settings(), {{"client_program", once}});
  central_->publish("SFTP.INI", "202401012024010220240103\r\n");
  write_file(at("TUS.TXT"), kTus);  // left over from an earlier update
  EXPECT_EQ(update().result, '9');
  EXPECT_FALSE(exists(once));
  EXPECT_EQ(records("TUS.TXT"), std::vector<std::string>{kTus.substr(0, 58)});
  EXPECT_EQ(state(), "000000000000000020240103");  // saved, with the imported table's stamp
  EXPECT_EQ(library_procedures(drive_), kFullUpdate);
}

TEST_F(Update, KeyedFileThatCannotBeBuiltKeepsTheTextAndTheStamp) {
  // A folder that cannot be removed stands where the new BEN.DTA is built:
  // the build fails whoever runs the test.
  write_file(drive_.root() + "/ZQ/DTA/BEN.DTA.build/keep", "x");
  std::string big;
  for (int i = 0; i < 4000; ++i) big += pad(std::to_string(10000000000LL + i) + "NOME", 97) + "\r\n";
  write_file(at("CAD.TXT"), big);
  central_->publish("SFTP.INI", "20240101\r\n");
  const LibraryCall call = update();
  EXPECT_EQ(call.result, '0');
  EXPECT_EQ(read_file(at("CAD.TXT")), big);
  EXPECT_EQ(state(), std::string(24, '0'));  // cad_stamp not recorded
  EXPECT_NE(drive_log(drive_).find("CAD.TXT not imported"), std::string::npos);
}

// What one text may cost: over its limit, or too big for the free space of
// the tables' disk once built, it is refused before the import: the table
// and its stamp stay, the text is deleted, the log says why.
TEST_F(Update, TextOverItsLimitIsRefusedAndDeleted) {
  write_keyed("CAD.TXT", {pad("00000000191ANTIGO", 97)});
  std::map<std::string, std::string> paths = {{"client_program", staged_client()}};
  drive_.write_ini({{"server", central_->server_settings()},
                    {"paths", paths},
                    {"limits", {{"cad_text_limit", "990"}, {"tus_text_limit", "60"}}}});
  std::string cad;  // 10 lines of 99 bytes: 990, at the limit
  for (int i = 0; i < 10; ++i) cad += pad(std::to_string(20000000000LL + i) + "NOVO", 97) + "\r\n";
  write_file(at("CAD.TXT"), cad + "\r\n");  // one byte over
  write_file(at("TUS.TXT"), kTus);            // 60 bytes: at its limit, imported
  // Newer stamps for both; the server has no texts, so only those left in
  // the download folder are imported.
  central_->publish("SFTP.INI", "202401010000000020240103\r\n");
  EXPECT_EQ(update().result, '0');
  EXPECT_FALSE(exists(at("CAD.TXT")));
  EXPECT_EQ(records("CAD.TXT"), std::vector<std::string>{pad("00000000191ANTIGO", 97)});
  EXPECT_EQ(records("TUS.TXT"), std::vector<std::string>{kTus.substr(0, 58)});
  EXPECT_EQ(state(), "000000000000000020240103");  // cad_stamp not recorded
  const std::string log = drive_log(drive_);
  EXPECT_NE(log.find("CAD.TXT refused and deleted: it holds 992 bytes, more than the limit of 990"),
            std::string::npos)
      << log;

  // At the limit it goes in.
  write_file(at("CAD.TXT"), cad);
  EXPECT_EQ(update().result, '0');
  EXPECT_EQ(records("CAD.TXT").size(), 10u);
  EXPECT_EQ(state(), "202401010000000020240103");
}

TEST_F(Update, TextThatWouldNotFitOnTheTablesDiskIsRefusedAndDeleted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs as the tables' disk";
  const std::string dta = drive_.root() + "/ZQ/DTA";
  if (::mount("tmpfs", dta.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
  write_keyed("CAD.TXT", {pad("00000000191ANTIGO", 97)});
  std::string big;  // 400 KB of text: far more than 256 KiB once stored
  for (int i = 0; i < 4000; ++i) big += pad(std::to_string(10000000000LL + i) + "NOME", 97) + "\r\n";
  write_file(at("CAD.TXT"), big);
  central_->publish("SFTP.INI", "20240101\r\n");
  const LibraryCall call = update();
  const std::vector<std::string> kept = records("CAD.TXT");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dta)) left.push_back(e.path().filename());
  ::umount2(dta.c_str(), MNT_DETACH);
  EXPECT_EQ(call.result, '0');
  EXPECT_FALSE(exists(at("CAD.TXT")));
  EXPECT_EQ(kept, std::vector<std::string>{pad("00000000191ANTIGO", 97)});
  EXPECT_EQ(left, std::vector<std::string>{"BEN.DTA"});  // no build left behind
  EXPECT_EQ(state(), std::string(24, '0'));
  EXPECT_NE(drive_log(drive_).find("CAD.TXT refused and deleted: BEN.DTA would take about"),
            std::string::npos);
}

TEST_F(Update, KillDuringTheImportOfAMillionLinesLeavesTheOldFileAndTheText) {
  const std::string old_record = pad("00000000191ANTIGO", 97);
  write_keyed("CAD.TXT", {old_record});
  std::string text;
  text.reserve(99'000'000);
  for (long i = 0; i < 1'000'000; ++i) {
    char cpf[16];
    std::snprintf(cpf, sizeof cpf, "%011ld", 20000000000L + i);
    text += pad(std::string(cpf) + "BENEFICIARIO DE TESTE", 97) + "\r\n";
  }
  write_file(at("CAD.TXT"), text);
  central_->publish("SFTP.INI", "00000000\r\n");  // nothing to fetch: the import is of the text left over

  const std::string script = drive_.root() + "/screen-script.txt";
  write_file(script, "");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ZQ_SCREEN", ("script:" + script).c_str(), 1);
    ::setenv("ZQ_SCREEN_LOG", drive_.transcript_path().c_str(), 1);
    ::execl(ZQXFR_CALL, ZQXFR_CALL, staged_library().c_str(), "ZQXFR", "4", nullptr);
    ::_exit(127);
  }
  // The import has begun when a new file shows up beside BEN.DTA.
  const auto building = [&] {
    for (const auto& e : std::filesystem::directory_iterator(drive_.root() + "/ZQ/DTA"))
      if (e.path().filename() != "BEN.DTA") return true;
    return false;
  };
  const bool began = wait_for(building, 3 * kUpdatePauseMs + 20000);
  if (began) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(began) << drive_log(drive_);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the call ended before it was killed";
  EXPECT_EQ(records("CAD.TXT"), std::vector<std::string>{old_record});
  EXPECT_EQ(std::filesystem::file_size(at("CAD.TXT")), text.size());
  EXPECT_EQ(state(), std::string(24, '0'));

  // The next update imports the text whole.
  std::filesystem::remove(script);
  EXPECT_EQ(update().result, '0');
  EXPECT_EQ(records("CAD.TXT").size(), 1'000'000u);
  EXPECT_FALSE(exists(at("CAD.TXT")));
}


TEST_F(Update, StateFileThatCannotBeUsedIsReportedAndTheUpdateGoesOn) {
  std::filesystem::create_directories(drive_.host(kStateFile));  // a folder in its place
  publish_all("202401012024010220240103\r\n");
  const LibraryCall call = update();
  EXPECT_EQ(call.result, '0');
  // Read as 24 zeros: every table fetched and installed all the same.
  EXPECT_EQ(records("AMB.TXT"), std::vector<std::string>{kAmb.substr(0, 58)});
  const std::string log = drive_log(drive_);
  EXPECT_NE(log.find("file state_file"), std::string::npos) << log;
  EXPECT_EQ(library_procedures(drive_), kFullUpdate);
}

// A text whose read fails part-way: a one-file FUSE folder serving CAD.TXT
// whose reads fail with EIO after 500 of its 1,000 lines.
TEST_F(Update, ReadFailingPartWayKeepsTheOldFileTheTextAndTheStamp) {
  if (::geteuid() != 0 || !exists("/dev/fuse"))
    GTEST_SKIP() << "a FUSE mount needs root and /dev/fuse";
  const std::string old_record = pad("00000000191ANTIGO", 97);
  write_keyed("CAD.TXT", {old_record});
  std::string text;
  for (int i = 0; i < 1000; ++i) text += pad(std::to_string(30000000000LL + i) + "NOME", 97) + "\r\n";
  const std::string content = drive_.root() + "/cad-content";
  write_file(content, text);
  const std::string ops = drive_.root() + "/fs-ops.log";
  const std::string ready = drive_.root() + "/fs-ready";
  const std::string mount_point = drive_.root() + "/ZQ/AT";
  const pid_t fs = ::fork();
  if (fs == 0) {
    const int out = ::open(ready.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::execl("/usr/bin/python3", "python3", ZQ_SOURCE_DIR "/tests/transfer/failing_fs.py",
            mount_point.c_str(), "CAD.TXT", content.c_str(), std::to_string(500 * 99 + 40).c_str(),
            ops.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const bool mounted = wait_for([&] { return read_file(ready).find("READY") != std::string::npos; }, 10000);
  const auto unmount = [&] {
    ::umount2(mount_point.c_str(), MNT_DETACH);
    ::kill(fs, SIGTERM);
    ::waitpid(fs, nullptr, 0);
  };
  if (!mounted) {
    unmount();
    GTEST_SKIP() << "cannot mount the failing file system: " << read_file(ready);
  }
  central_->publish("SFTP.INI", "20240101\r\n");  // CAD.TXT selected; its get cannot land
  const LibraryCall call = update();
  const std::string log = drive_log(drive_);
  const std::string served = read_file(mount_point + "/CAD.TXT");
  unmount();
  EXPECT_EQ(call.result, '0');
  EXPECT_EQ(records("CAD.TXT"), std::vector<std::string>{old_record});
  EXPECT_EQ(state(), std::string(24, '0'));  // cad_stamp not recorded
  EXPECT_NE(log.find("CAD.TXT not imported: the text could not be read after line 500"),
            std::string::npos) << log;
  EXPECT_EQ(read_file(ops).find("UNLINK CAD.TXT"), std::string::npos);  // the text stays
  EXPECT_EQ(served.size(), 500u * 99 + 40);
  for (const auto& e : std::filesystem::directory_iterator(drive_.root() + "/ZQ/DTA"))
    EXPECT_EQ(e.path().filename(), "BEN.DTA");  // no build left behind
}

}  // namespace
}  // namespace zq::test
