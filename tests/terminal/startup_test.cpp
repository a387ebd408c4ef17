// Start-up and shutdown of the terminal, through the script front-end
// against the staged programs and the real transfer library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "terminal_case.h"
#include "zq/keyed_layout.h"

namespace zq::test {
namespace {

namespace fs = std::filesystem;

// Compared as a whole with message_text, so the terminal's wording must match it to the letter,
// accents included.
constexpr const char* kNoConnection = "Sem conexão com o servidor central";

// Uses a plain TestDrive and adds only the programs and the installation file, not the settings,
// state file and work folders that InstalledDrive writes. The terminal therefore has to ask for
// the provider codes on INI-TELA first.
TEST(StartUp, FirstRunOnACleanInstallation) {
  TestDrive drive;
  install_programs(drive);
  allow_client_start(drive);
  const RunResult r = drive.run_terminal(
      "INI-TELA install_provider_codes=00120034\n"
      "GET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;

  const Transcript t(drive);
  const std::vector<std::string> p = t.procedures();
  // The four are INI-TELA, FIM-TELA, the library's TERMINA and GET-MEDICO. ASSERT ends the case on
  // a shorter list, before the indexing below can run past its end.
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[0], "INI-TELA");
  EXPECT_EQ(p[1], "FIM-TELA");
  EXPECT_EQ(t.count("ZQXFR:TERMINA"), 1);  // the update, once
  EXPECT_EQ(p.back(), "GET-MEDICO");
  // The settings file: the date of this run (the update got through), the
  // codes exactly as typed (the rest of the field keeps its spaces from the
  // script), 50 zeros.
  const std::string settings = read_file(drive.host("C:\\ZQ\\PRG\\ZQAUT.DTA"));
  // 94 is 8 for the date, 36 for the codes and 50 zeros. It is an ASSERT because substr(44) throws
  // on a file shorter than that.
  ASSERT_EQ(settings.size(), 94u);
  EXPECT_EQ(settings.substr(0, 8), today());
  EXPECT_EQ(settings.substr(8, 36), pad("00120034", 36));
  EXPECT_EQ(settings.substr(44), std::string(50, '0'));
  for (const char* folder : {"TMP", "TX", "RX", "AT", "DTA"})
    EXPECT_TRUE(fs::is_directory(drive.host(std::string("C:\\ZQ\\") + folder))) << folder;
  // The library ran the update ("4"): its state file now exists, and its
  // client script fetched the stamp file.
  EXPECT_TRUE(exists(drive.host("C:\\ZQ\\PRG\\SFTP.DTA")));
  EXPECT_NE(read_file(drive.host("C:\\ZQ\\PRG\\SFTP.TXT")).find("AT/SFTP.INI"), std::string::npos);
  // HON.DTA is there, empty, as a keyed file of its layout.
  EXPECT_TRUE(exists(drive.host("C:\\ZQ\\DTA\\HON.DTA")));
  EXPECT_TRUE(keyed_records("C:\\ZQ\\DTA\\HON.DTA", layouts::confirmed).empty());
}

// The library is loaded and gets as far as its state file, but has no client to start. The typed
// codes are kept all the same, while the date is written as zeros, which today() can't equal, so
// the file doesn't claim an update that failed.
TEST(StartUp, FirstRunWithoutConnectionWritesZeroDateAndEnds) {
  TestDrive drive;  // no installation file: no client can be started
  install_programs(drive);
  const RunResult r = drive.run_terminal(
      "INI-TELA install_provider_codes=001200340056000000000000000000000000\n"
      "MENSAGEM\n");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(t.messages(), std::vector<std::string>{kNoConnection});
  EXPECT_EQ(t.count("GET-MEDICO"), 0);
  // The script types all 36 code characters, 12 digits and 24 zeros, so unlike the case above no
  // spaces are left in the field.
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\PRG\\ZQAUT.DTA")),
            "00000000" + std::string("001200340056") + std::string(24, '0') + std::string(50, '0'));
  EXPECT_TRUE(exists(drive.host("C:\\ZQ\\PRG\\SFTP.DTA")));
}

TEST(StartUp, SecondStartTheSameDayDoesNotCallTheLibrary) {
  InstalledDrive drive(today());
  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(drive);
  // The exact list is the proof: a call of the library would add ZQXFR:TERMINA to it, and a first
  // run INI-TELA and FIM-TELA.
  EXPECT_EQ(t.procedures(), std::vector<std::string>{"GET-MEDICO"});
  EXPECT_EQ(read_file(drive.settings_file()).substr(0, 8), today());
}

// The client started here is /bin/true, which transfers nothing, yet its clean end is enough for
// the update to count as done and the date to move on.
TEST(StartUp, ALaterDayCallsTheLibraryOnceAndTakesTheDate) {
  InstalledDrive drive("20000101");
  allow_client_start(drive);
  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(t.count("ZQXFR:TERMINA"), 1);
  EXPECT_NE(read_file(drive.host("C:\\ZQ\\PRG\\SFTP.TXT")).find("AT/SFTP.INI"), std::string::npos);
  ASSERT_FALSE(t.procedures().empty());
  EXPECT_EQ(t.procedures().back(), "GET-MEDICO");
  const std::string settings = read_file(drive.settings_file());
  EXPECT_EQ(settings.substr(0, 8), today());
  // Only the date may change: the 8 typed digits, the 28 zeros that fill the codes up to 36 and
  // the last 50 zeros stay as the fixture wrote them.
  EXPECT_EQ(settings.substr(8), "00120034" + std::string(28 + 50, '0'));
}

// Without allow_client_start the library runs, hence one TERMINA, but can't start a client. The
// old date must stay, because a new one would keep later starts on the same day from calling the
// library again.
TEST(StartUp, NoConnectionShowsTheMessageAndKeepsTheOldDate) {
  InstalledDrive drive("20000101");
  const RunResult r = drive.run_terminal("MENSAGEM\n");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(t.count("ZQXFR:TERMINA"), 1);
  EXPECT_EQ(t.messages(), std::vector<std::string>{kNoConnection});
  EXPECT_EQ(read_file(drive.settings_file()).substr(0, 8), "20000101");
}

// The operator sees the same message as when the server can't be reached; only the log tells the
// two apart. TERMINA is absent because the library's own screen set was never started.
TEST(StartUp, ALibraryThatCannotBeLoadedCountsAsNoConnection) {
  InstalledDrive drive("20000101");
  drive.write_ini({{"paths", {{"transfer_library", "C:\\ZQ\\PRG\\NENHUMA.DLL"}}}});
  const RunResult r = drive.run_terminal("MENSAGEM\n");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(t.messages(), std::vector<std::string>{kNoConnection});
  EXPECT_EQ(t.count("ZQXFR:TERMINA"), 0);
  EXPECT_EQ(read_file(drive.settings_file()).substr(0, 8), "20000101");
  EXPECT_NE(read_file(drive.host("C:\\ZQ\\PRG\\ZQ.LOG")).find("NENHUMA.DLL cannot be loaded"),
            std::string::npos);
}

TEST(StartUp, MissingInstallFolderEndsSilentlyAndCreatesNothing) {
  InstalledDrive drive;
  // TMP and RX are removed from the usual folder as probes: if the terminal fell back to C:\ZQ
  // when its configured folder is missing, it would create them again.
  fs::remove_all(drive.host("C:\\ZQ\\TMP"));
  fs::remove_all(drive.host("C:\\ZQ\\RX"));
  drive.write_ini({{"paths", {{"install_folder", "C:\\NAOEXISTE"}}}});
  const RunResult r = drive.run_terminal("");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Transcript(drive).all().empty());
  EXPECT_FALSE(exists(drive.host("C:\\NAOEXISTE")));
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\TMP")));
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\RX")));
}

TEST(StartUp, MissingWorkFoldersAreCreatedAndExistingOnesLeftAlone) {
  InstalledDrive drive;
  fs::remove_all(drive.host("C:\\ZQ\\TMP"));
  fs::remove_all(drive.host("C:\\ZQ\\AT"));
  // A file inside TX shows that an existing folder is neither emptied nor made anew.
  write_file(drive.host("C:\\ZQ\\TX\\0012.REQ"), "kept\r\n");
  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  for (const char* folder : {"TMP", "TX", "RX", "AT", "DTA"})
    EXPECT_TRUE(fs::is_directory(drive.host(std::string("C:\\ZQ\\") + folder))) << folder;
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\TX\\0012.REQ")), "kept\r\n");
}

TEST(StartUp, AWorkFolderThatCannotBeCreatedEndsSilently) {
  InstalledDrive drive;
  fs::remove_all(drive.host("C:\\ZQ\\AT"));
  // A plain file under the folder's name makes creating AT fail. DTA is removed as a probe, since
  // it would be created if the check went on past AT.
  write_file(drive.host("C:\\ZQ\\AT"), "a file where the folder should be");
  fs::remove_all(drive.host("C:\\ZQ\\DTA"));
  const RunResult r = drive.run_terminal("");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\DTA")));  // the check stops at the first failure
}

TEST(StartUp, MissingScreenSetWritesDialogErrorAndEnds) {
  InstalledDrive drive;
  fs::remove(drive.host("C:\\ZQ\\PRG\\ZQAUT.SET"));
  // TMP is a probe again: it would come back if start-up went on to the work folders after the
  // screen set failed to start.
  fs::remove_all(drive.host("C:\\ZQ\\TMP"));
  const RunResult r = drive.run_terminal("");
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out, "Dialog Error00001\n");
  EXPECT_FALSE(exists(drive.host("C:\\ZQ\\TMP")));  // nothing after the start request
}

// A damaged HON.DTA doesn't stop the terminal: it is named on the error output, the session runs
// to its normal end, and the file must stay byte for byte as it was, not be replaced by an empty
// one as on a first run.
TEST(StartUp, AnExistingHonDtaThatIsNoKeyedFileIsReportedAndKept) {
  InstalledDrive drive;
  const std::string garbage = "this is not a keyed file of any layout\n";
  write_file(drive.host("C:\\ZQ\\DTA\\HON.DTA"), garbage);
  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("HON.DTA"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\DTA\\HON.DTA")), garbage);
}

TEST(StartUp, AMissingSettingsFileIsReportedAndAdmitsNoProvider) {
  InstalledDrive drive;
  fs::remove(drive.settings_file());
  // Needed because the missing date makes the terminal call the update; without a client that call
  // would end the run with the no-connection message before GET-MEDICO.
  allow_client_start(drive);
  const RunResult r = drive.run_terminal(
      "GET-MEDICO provider_code=0012\n"
      "MENSAGEM\n"
      "GET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("ZQAUT.DTA"), std::string::npos) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(t.count("ZQXFR:TERMINA"), 1);  // no date: the update is called
  // 0012 is in slot 1 of the settings InstalledDrive writes, so its refusal comes from the missing
  // file alone.
  EXPECT_EQ(t.messages(), std::vector<std::string>{"Prestador não localizado"});
}

}  // namespace
}  // namespace zq::test

namespace zq::test {
namespace {

// An installation file that is not used is said on the screen at start-up,
// with its reason, before anything else; the terminal goes on without it.
struct RefusedIni {
  // Selects the change made in the test body and ends the test's name, so it must be unique and
  // hold only letters, digits and underscores.
  const char* name;
  const char* message;
  // Set where the change is a chown to another user, which an ordinary user may not do.
  bool needs_root;
};

class RefusedInstallationFile : public ::testing::TestWithParam<RefusedIni> {};

TEST_P(RefusedInstallationFile, TheReasonIsShownAtStartUp) {
  const RefusedIni& c = GetParam();
  if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs root to give ZQ.INI to another user";
  // Dated today so that the library isn't called: its settings are in the refused file, and a
  // failed update would add a second message and end the run.
  InstalledDrive drive(today());
  allow_client_start(drive);
  const std::string ini = drive.host("C:\\ZQ\\PRG\\ZQ.INI");
  const std::string name = c.name;
  // Stays 0 when no branch below matches, so a new row in the table needs its own branch; without
  // one the file stays acceptable and the message check fails.
  int rc = 0;
  // This runs only as root, so any id other than 0 makes the file belong to someone else.
  if (name == "OwnedByAnotherUser") rc = ::chown(ini.c_str(), 65534, 65534);
  if (name == "PrgFolderOpenToOthers") rc = ::chmod(drive.host("C:\\ZQ\\PRG").c_str(), 0777);
  if (name == "ReadableByOthers") rc = ::chmod(ini.c_str(), 0644);
  // If the change didn't take effect the file would still be accepted, and the failures below
  // would point at the terminal instead of the set-up.
  ASSERT_EQ(rc, 0);
  const RunResult r = drive.run_terminal("MENSAGEM\nGET-MEDICO event=Z\n");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const Transcript t(drive);
  EXPECT_EQ(t.messages(), std::vector<std::string>{c.message});
  EXPECT_NE(read_file(drive.host("C:\\ZQ\\PRG\\ZQ.LOG")).find("the file is refused"),
            std::string::npos);
}

// The last argument names each case after its row, for example
// Cases/RefusedInstallationFile.TheReasonIsShownAtStartUp/ReadableByOthers, in place of a bare
// index.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInstallationFile,
    ::testing::Values(
        RefusedIni{"OwnedByAnotherUser",
                   "ZQ.INI recusado: o arquivo não pertence ao usuário deste terminal", true},
        RefusedIni{"PrgFolderOpenToOthers",
                   "ZQ.INI recusado: a pasta PRG pode ser alterada por outros usuários", false},
        RefusedIni{"ReadableByOthers",
                   "ZQ.INI recusado: outros usuários podem ler o arquivo (deve ser 0600)", false}),
    [](const ::testing::TestParamInfo<RefusedIni>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test
