/*
 * Runs load_settings on real files: the tests write an INI text with a chosen mode under a
 * TestFolder, load it, and compare the Settings and the log. The fixture sends the log to the same
 * PRG folder that holds the INI. A refused file must give defaults as a whole, while a single bad
 * value gives way alone and leaves the rest in force. Several tests also search the log for the
 * values they wrote, which must not turn up there.
 */
#include "zq/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_checks.h"
#include "test_folder.h"
#include "zq/error_report.h"

namespace zq {
namespace {

using zq::test::read_file;
using zq::test::TestFolder;
using zq::test::write_file;

// The code under test names places by drive, as `C:\ZQ\PRG\`, and the helpers by host path, as
// `ZQ/PRG` under `dir`; the tests rely on both meaning one folder. GoogleTest builds a new fixture
// for each test, so no INI or log carries over.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_log_folder("C:\\ZQ\\PRG\\"); }
  std::string ini() const { return dir.path("ZQ/PRG/ZQ.INI"); }
  std::string log() const { return read_file(dir.path("ZQ/PRG/ZQ.LOG")); }
  TestFolder dir;
};

TEST_F(SettingsTest, TheFileOverridesPathsAndGivesTheServerSettings) {
  // The `=` inside the password shows that only the first one parts name from value, and the
  // blanks around the value must go.
  write_file(ini(),
              "; installation\n"
              "[server]\n"
              "sftp_server_address = 127.0.0.1:2222\n"
              "sftp_user_name=clinica01\n"
              "sftp_password =  s3cr3t=x  \n"
              "sftp_host_key = ssh-ed25519 255 Xo3abc\n"
              "remote_home_folder = /home/clinica01/\n"
              "\n"
              "[paths]\n"
              "outbox_folder = C:\\OUT\\\n"
              "tables_folder = /srv/zq/tables/\n"
              "work_folders = C:\\A, C:\\B ,,C:\\C\n"
              "colour = blue\n",
              0600);
  const Settings s = load_settings();  // the default installation file, via the drive
  EXPECT_EQ(s.problem, "");
  EXPECT_EQ(s.server.sftp_server_address, "127.0.0.1:2222");
  EXPECT_EQ(s.server.sftp_user_name, "clinica01");
  EXPECT_EQ(s.server.sftp_password, "s3cr3t=x");
  EXPECT_EQ(s.server.sftp_host_key, "ssh-ed25519 255 Xo3abc");
  EXPECT_EQ(s.server.remote_home_folder, "/home/clinica01/");
  EXPECT_EQ(s.paths.outbox_folder, "C:\\OUT\\");
  EXPECT_EQ(s.paths.tables_folder, "/srv/zq/tables/");
  EXPECT_EQ(s.paths.work_folders, (std::vector<std::string>{"C:\\A", "C:\\B", "C:\\C"}));
  EXPECT_EQ(s.paths.inbox_folder, "C:\\ZQ\\RX\\");  // not overridden: the default
  // The unknown key is logged and ignored; its value is not logged.
  EXPECT_NE(log().find("unknown setting [paths] colour"), std::string::npos);
  // The line found above proves that the log has text, so not finding the values here means
  // something.
  EXPECT_EQ(log().find("blue"), std::string::npos);
  EXPECT_EQ(log().find("s3cr3t"), std::string::npos);
}

TEST_F(SettingsTest, EveryPathSettingCanBeOverriddenByItsName) {
  const PathSettings defaults;
  std::string text = "[paths]\n";
  // `names` and `values` run in parallel: entry i of one must belong to entry i of the other, or
  // the loop compares the wrong member.
  const char* names[] = {"install_folder", "prg_folder", "terminal_screen_set", "terminal_settings_file",
                         "state_file", "transfer_library", "extension_module_path", "work_file_path",
                         "tables_folder", "outbox_folder", "inbox_folder", "download_folder",
                         "script_file", "client_program", "stamp_file", "screen_set_name"};
  // Each value carries its own key, so two members swapped in the lookup would show. The values
  // also fit the script's limit: `/x/download_folder` has 18 characters, and 18 + 1 + 12 = 31.
  for (const char* n : names) text += std::string(n) + " = /x/" + n + "\n";
  write_file(ini(), text, 0600);
  const Settings s = load_settings(ini());  // a host path works as well
  ASSERT_EQ(s.problem, "");
  const std::string* values[] = {&s.paths.install_folder, &s.paths.prg_folder, &s.paths.terminal_screen_set,
                                 &s.paths.terminal_settings_file, &s.paths.state_file,
                                 &s.paths.transfer_library, &s.paths.extension_module_path,
                                 &s.paths.work_file_path, &s.paths.tables_folder, &s.paths.outbox_folder,
                                 &s.paths.inbox_folder, &s.paths.download_folder, &s.paths.script_file,
                                 &s.paths.client_program, &s.paths.stamp_file, &s.paths.screen_set_name};
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(*values[i], std::string("/x/") + names[i]);
  EXPECT_EQ(s.paths.work_folders, defaults.work_folders);
  EXPECT_FALSE(s.server.sftp_server_address.has_value());
}

TEST_F(SettingsTest, AFileOthersCanReadOrWriteIsRefusedAsAWhole) {
  // One forbidden bit at a time: read for group, read for others, write for group, write for
  // others.
  for (unsigned mode : {0640u, 0604u, 0620u, 0602u}) {
    write_file(ini(), "[server]\nsftp_password = s3cr3t\n[paths]\noutbox_folder = /elsewhere/\n", mode);
    const Settings s = load_settings();
    EXPECT_NE(s.problem, "") << std::oct << mode;
    EXPECT_FALSE(s.server.sftp_password.has_value());
    // The path in the same file is dropped too, although nothing is wrong with it.
    EXPECT_EQ(s.paths.outbox_folder, "C:\\ZQ\\TX\\");
  }
  EXPECT_NE(log().find("ZQ.INI"), std::string::npos);
  EXPECT_NE(log().find("must be 0600"), std::string::npos);
  EXPECT_EQ(log().find("s3cr3t"), std::string::npos);
}

// The password's file must be the running user's own, in a folder that
// nobody else may write to (or they could put their own file in its place).
TEST_F(SettingsTest, AFileOfAnotherUserOrInAFolderOpenToOthersIsRefused) {
  const std::string text = "[server]\nsftp_password = s3cr3t\n";
  write_file(ini(), text, 0600);
  // Shows that the file is accepted in the folder as first made, so the refusals below come from
  // the folder's mode alone.
  ASSERT_EQ(load_settings().refusal, SettingsRefusal::none);

  const std::string prg = dir.path("ZQ/PRG");
  // The sticky bit of 01777 makes no difference, since 01777 & 022 is still 022. The INI itself
  // stays at 0600 throughout.
  for (unsigned mode : {0777u, 0775u, 0757u, 01777u}) {
    ASSERT_EQ(::chmod(prg.c_str(), mode), 0);
    const Settings s = load_settings();
    EXPECT_EQ(s.refusal, SettingsRefusal::folder_writable) << std::oct << mode;
    EXPECT_FALSE(s.server.sftp_password.has_value());
  }
  ASSERT_EQ(::chmod(prg.c_str(), 0755), 0);
  // The same file is accepted again once the write bits are gone: each load judges the folder
  // afresh.
  EXPECT_EQ(load_settings().refusal, SettingsRefusal::none);
  EXPECT_NE(log().find("can be written by group or others"), std::string::npos);

  // Skipping leaves the test at this point, so the folder checks above have run for ordinary users
  // as well.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  ASSERT_EQ(::chown(ini().c_str(), 65534, 65534), 0);  // nobody
  // Root can still open another user's 0600 file, so the refusal comes from the owner check and
  // not from a failed open.
  const Settings s = load_settings();
  EXPECT_EQ(s.refusal, SettingsRefusal::foreign_owner);
  EXPECT_FALSE(s.server.sftp_password.has_value());
  EXPECT_NE(log().find("not owned by the user running this program"), std::string::npos);
  EXPECT_EQ(log().find("s3cr3t"), std::string::npos);
  EXPECT_EQ(refusal_message(s.refusal),
            "ZQ.INI recusado: o arquivo não pertence ao usuário deste terminal");
}

TEST_F(SettingsTest, TextLimitsHaveDefaultsAndCanBeSet) {
  const TextLimits defaults;
  EXPECT_EQ(defaults.cad_text_limit, 1073741824u);
  EXPECT_EQ(defaults.amb_text_limit, 67108864u);
  EXPECT_EQ(defaults.tus_text_limit, 67108864u);
  EXPECT_EQ(defaults.txa_text_limit, 67108864u);
  // `64M` fails at its last character, after two good digits. tus_text_limit is left out to show
  // that an absent limit keeps its default too.
  write_file(ini(), "[limits]\ncad_text_limit = 5000\namb_text_limit = 64M\ntxa_text_limit = 0\n",
              0600);
  const Settings s = load_settings();
  EXPECT_EQ(s.refusal, SettingsRefusal::none);
  EXPECT_EQ(s.limits.cad_text_limit, 5000u);
  EXPECT_EQ(s.limits.amb_text_limit, defaults.amb_text_limit);  // not a number: kept
  EXPECT_EQ(s.limits.tus_text_limit, defaults.tus_text_limit);
  // Zero is a valid count and is stored, not taken for a missing setting.
  EXPECT_EQ(s.limits.txa_text_limit, 0u);
  EXPECT_NE(log().find("[limits] amb_text_limit is not a number of bytes"), std::string::npos);
}

// The folders the client's script names hold the widest transfer name
// (12 characters) within the 40-character path field, with no space or
// quote; one that cannot is logged and gives way to its default.
TEST_F(SettingsTest, AFolderTheScriptCannotNameKeepsItsDefault) {
  const PathSettings defaults;
  // `kept` tells whether the value must survive; if not, the default and a log line naming the key
  // are expected.
  struct Case {
    const char* key;
    std::string value;
    std::string PathSettings::*member;
    bool kept;
  };
  const std::string at_limit = "C:\\" + std::string(24, 'P') + "\\";  // 28 + 12 = 40
  // The folder with 25 letters has 3 + 25 + 1 = 29 characters, 41 with the name. It fails without
  // its last backslash too, because joining adds one. stamp_file is a whole path and is measured
  // without a name: 3 + 28 + 9 = 40 passes, 3 + 29 + 9 = 41 does not.
  const Case cases[] = {
      {"outbox_folder", at_limit, &PathSettings::outbox_folder, true},
      {"inbox_folder", at_limit.substr(0, 27), &PathSettings::inbox_folder, true},  // + "\\"
      {"download_folder", "C:\\" + std::string(25, 'P') + "\\", &PathSettings::download_folder, false},
      {"outbox_folder", "C:\\" + std::string(25, 'P'), &PathSettings::outbox_folder, false},
      {"inbox_folder", "C:\\Minha Clinica\\RX\\", &PathSettings::inbox_folder, false},
      {"download_folder", "C:\\ZQ\\A\"T\\", &PathSettings::download_folder, false},
      {"stamp_file", "C:\\" + std::string(28, 'S') + "\\SFTP.INI", &PathSettings::stamp_file, true},
      {"stamp_file", "C:\\" + std::string(29, 'S') + "\\SFTP.INI", &PathSettings::stamp_file, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    write_file(ini(), "[paths]\n" + std::string(c.key) + " = " + c.value + "\n", 0600);
    const Settings s = load_settings();
    // An unusable path is no ground for refusing the file.
    EXPECT_EQ(s.refusal, SettingsRefusal::none);
    EXPECT_EQ(s.paths.*(c.member), c.kept ? c.value : defaults.*(c.member));
    const bool logged = log().find("[paths] " + std::string(c.key)) != std::string::npos;
    EXPECT_EQ(logged, !c.kept) << log();
    EXPECT_EQ(log().find(c.value), std::string::npos) << "the value is not logged";
    // Emptied for the next case, or a line left by this one could count as logged for a later case
    // with the same key.
    write_file(dir.path("ZQ/PRG/ZQ.LOG"), "", 0600);
  }
}

TEST_F(SettingsTest, MissingAndMalformedFilesGiveTheDefaults) {
  // Nothing has been written yet, so this load meets no file.
  Settings s = load_settings();
  EXPECT_EQ(s.problem, "missing");
  EXPECT_EQ(s.paths.prg_folder, "C:\\ZQ\\PRG\\");
  EXPECT_FALSE(s.server.sftp_user_name.has_value());

  write_file(ini(), "[server]\nsftp_user_name = a\nthis line has no equals sign\n", 0600);
  s = load_settings();
  EXPECT_EQ(s.problem, "malformed at line 3");
  EXPECT_FALSE(s.server.sftp_user_name.has_value());
  EXPECT_NE(log().find("malformed at line 3"), std::string::npos);

  // An empty value is a missing setting.
  write_file(ini(), "[server]\nsftp_user_name =\nsftp_password = p\n", 0600);
  s = load_settings();
  EXPECT_EQ(s.problem, "");
  EXPECT_FALSE(s.server.sftp_user_name.has_value());
  EXPECT_EQ(s.server.sftp_password, "p");
}

}  // namespace
}  // namespace zq
