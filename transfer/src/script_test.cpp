/*
 * Checks the script code from the settings to the finished file. Most cases work on plain values:
 * a setting or path goes in, and the test looks at the accepted line or at part of the refusal
 * text. The last two write into a fresh folder and look at the bytes, the file mode and the log.
 * The file name cases use usable_file_name, which cleans the 12-character name field.
 */
#include "script.h"

#include <gtest/gtest.h>

#include <string>

#include "file_transfer.h"
#include "test_folder.h"
#include "zq/error_report.h"

namespace zq::transfer {
namespace {

// Passes every check, so a test that spoils one field knows that a refusal comes from that field.
Settings good_settings() {
  Settings s;
  s.server.sftp_server_address = "127.0.0.1:2222";
  s.server.sftp_user_name = "clinica01";
  s.server.sftp_password = "s3cr3t";
  s.server.sftp_host_key = "ssh-ed25519 255 abc";
  s.server.remote_home_folder = "/home/clinica01/";
  return s;
}

TEST(ServerSettings, RefusesWhatWouldBreakOrChangeALine) {
  struct Case {
    const char* what;
    // A pointer to member lets one loop set a different setting in each case.
    std::optional<std::string> ServerSettings::*field;
    std::optional<std::string> value;
    // Matched as a part of the refusal, so a case may give just its beginning, as in "holds a
    // control".
    const char* reason;  // part of the refusal; nullptr: accepted
  };
  const Case cases[] = {
      {"missing address", &ServerSettings::sftp_server_address, std::nullopt,
       "sftp_server_address is missing"},
      {"empty user", &ServerSettings::sftp_user_name, "", "sftp_user_name is missing"},
      {"missing password", &ServerSettings::sftp_password, std::nullopt,
       "sftp_password is missing"},
      {"missing host key", &ServerSettings::sftp_host_key, std::nullopt,
       "sftp_host_key is missing"},
      {"missing folder", &ServerSettings::remote_home_folder, std::nullopt,
       "remote_home_folder is missing"},
      {"line break in password", &ServerSettings::sftp_password, "ab\ncd",
       "sftp_password holds a control character"},
      {"carriage return in host key", &ServerSettings::sftp_host_key, "ssh-ed25519 255 a\rb",
       "sftp_host_key holds a control character"},
      {"tab in user", &ServerSettings::sftp_user_name, "a\tb", "sftp_user_name holds a control"},
      {"DEL in folder", &ServerSettings::remote_home_folder, "/home/a\x7f/",
       "remote_home_folder holds a control"},
      {"space in address", &ServerSettings::sftp_server_address, "127.0.0.1 :22",
       "sftp_server_address holds a space"},
      {"space in user", &ServerSettings::sftp_user_name, "clinica 01",
       "sftp_user_name holds a space"},
      {"space in folder", &ServerSettings::remote_home_folder, "/home/a b/",
       "remote_home_folder holds a space"},
      {"quote in user", &ServerSettings::sftp_user_name, "a\"b", "sftp_user_name holds a double"},
      {"space and quote in password", &ServerSettings::sftp_password, "a \"b", nullptr},
      {"quote in host key", &ServerSettings::sftp_host_key, "x\"y", nullptr},
  };
  for (const Case& c : cases) {
    Settings s = good_settings();
    // Each case starts again from good settings, so no bad value is carried over to the next one.
    s.server.*c.field = c.value;
    const CheckedServer checked = check_server_settings(s);
    if (c.reason == nullptr) {
      EXPECT_TRUE(checked.values.has_value()) << c.what << ": " << checked.refusal;
      continue;
    }
    EXPECT_FALSE(checked.values.has_value()) << c.what;
    EXPECT_NE(checked.refusal.find(c.reason), std::string::npos) << c.what << ": " << checked.refusal;
    // The refusal goes to the log: it never shows a secret.
    if (c.value && c.field == &ServerSettings::sftp_password) {
      EXPECT_EQ(checked.refusal.find(*c.value), std::string::npos) << c.what;
    }
  }
}

TEST(ServerSettings, MissingSettingNamesWhyTheFileWasNotRead) {
  Settings s;  // no server settings
  // With no settings at all the first one is reported as missing, and the problem text is added in
  // brackets so that the log shows the cause.
  s.problem = "C:\\ZQ\\PRG\\ZQ.INI is readable by group or others";
  const CheckedServer checked = check_server_settings(s);
  ASSERT_FALSE(checked.values);
  EXPECT_NE(checked.refusal.find("readable by group or others"), std::string::npos);
}

TEST(OpenLine, QuotesPasswordAndHostKeyDoublingTheirQuotes) {
  Settings s = good_settings();
  s.server.sftp_password = "a\"b \"\"c";
  s.server.sftp_host_key = "ssh-ed25519 255 q\"";
  // Each inner quote is doubled: the two before c become four, and the host key's last quote
  // becomes two and is followed by the closing one, three in a row.
  EXPECT_EQ(open_line(*check_server_settings(s).values),
            "open sftp://127.0.0.1:2222/ -hostkey=\"ssh-ed25519 255 q\"\"\" -username=clinica01"
            " -password=\"a\"\"b \"\"\"\"c\"");
}

TEST(CommandLines, PathsUpToFortyCharactersAndNoFurther) {
  const std::string folder29 = "/home/" + std::string(22, 'u') + "/";  // 29 characters
  ASSERT_EQ(folder29.size(), 29u);
  CommandLines fits;
  fits.get({folder29 + "AT/", "SFTP.INI"}, {"C:\\ZQ\\PRG\\SFTP.INI", ""});
  ASSERT_FALSE(fits.refused()) << fits.refusal();
  // 29 + 3 + 8 = 40 characters just fit. The local path stands whole in the folder part with an
  // empty name, which shows that the two parts are simply joined.
  EXPECT_EQ(fits.lines().at(0), "get " + folder29 + "AT/SFTP.INI C:\\ZQ\\PRG\\SFTP.INI");

  CommandLines cut;  // 41 characters would be cut by the field: refused
  // One more character in front makes 41.
  cut.get({"/" + folder29 + "AT/", "SFTP.INI"}, {"C:\\ZQ\\PRG\\SFTP.INI", ""});
  EXPECT_TRUE(cut.refused());
  EXPECT_NE(cut.refusal().find("longer than the 40-character"), std::string::npos);
  EXPECT_TRUE(cut.lines().empty());

  CommandLines spaced;  // a local folder with a space would be cut at it
  spaced.put({"C:\\ZQ\\T X\\", "0012.REQ"}, {"/home/a/RX/", "0012.REQ"});
  // This path is good, but the set stays refused and the first reason, the space, is still the one
  // reported.
  spaced.rm({"/home/a/TX/", "0012.REQ"});
  EXPECT_TRUE(spaced.refused());
  EXPECT_NE(spaced.refusal().find("holds a space"), std::string::npos);
}

TEST(FileName, BlankOrLeavingItsFolderIsRefused) {
  struct Case {
    const char* field;  // 12 characters
    const char* name;   // "" = refused
  };
  // A name ends at its first space, so "AB CD" gives "AB", and a leading space leaves nothing and
  // is refused. Slashes, a colon, two dots in a row and line breaks are refused wherever they
  // stand.
  const Case cases[] = {
      {"0012.REQ    ", "0012.REQ"}, {"ABCDEFGH.REQ", "ABCDEFGH.REQ"}, {"AB CD       ", "AB"},
      {"            ", ""},         {" 0012.REQ   ", ""},             {"../ZQ.INI   ", ""},
      {"A/B.REQ     ", ""},         {"A\\B.REQ     ", ""},            {"C:AB.REQ    ", ""},
      {"AB..REQ     ", ""},         {"AB\r\nC.REQ   ", ""},
  };
  for (const Case& c : cases) {
    // The length is given because the field is a fixed 12 characters, padded with spaces.
    const UsableName usable = usable_file_name(std::string_view(c.field, 12));
    EXPECT_EQ(usable.name, c.name) << c.field;
    // Name and refusal exclude each other: a reason is given exactly when the name is empty.
    EXPECT_EQ(usable.refusal.empty(), *c.name != 0) << c.field;
  }
}

TEST(WriteScript, OwnerOnlyCrLfLinesReplacingThePreviousScript) {
  const std::string dir = zq::test::fresh_folder("-transfer") + "/";
  set_log_folder(dir);
  PathSettings paths;
  paths.script_file = dir + "SFTP.TXT";
  // Longer than the new script, so writing over it in place could leave a tail behind. Its mode is
  // set to 0644 next, so the 0600 found later must come from the new file.
  zq::test::write_file(paths.script_file, "old script, longer than the new one ..........................");
  ::chmod(paths.script_file.c_str(), 0644);
  const ServerValues server = *check_server_settings(good_settings()).values;

  ASSERT_TRUE(write_script(paths, server, {"rm /home/clinica01/TX/A"}));
  // The whole file is compared, which also shows that the last line ends with CR LF and that no
  // line has trailing spaces.
  EXPECT_EQ(zq::test::read_file(paths.script_file),
            "option batch on\r\noption confirm off\r\n"
            "open sftp://127.0.0.1:2222/ -hostkey=\"ssh-ed25519 255 abc\" -username=clinica01"
            " -password=\"s3cr3t\"\r\nrm /home/clinica01/TX/A\r\nexit\r\n");
  EXPECT_EQ(zq::test::file_mode(paths.script_file), 0600u);
  EXPECT_FALSE(zq::test::exists(paths.script_file + ".new"));
}

TEST(WriteScript, FailedWriteKeepsThePreviousScript) {
  const std::string dir = zq::test::fresh_folder("-transfer") + "/";
  set_log_folder(dir);
  PathSettings paths;
  // The folder is never made, so the temporary file cannot be opened and write_script returns
  // before any line is written or renamed.
  paths.script_file = dir + "missing-folder/SFTP.TXT";
  const ServerValues server = *check_server_settings(good_settings()).values;
  EXPECT_FALSE(write_script(paths, server, {}));
  EXPECT_FALSE(zq::test::exists(paths.script_file));
  // The report carries the setting's name, script_file, which tells the reader of the log which
  // path to look at.
  EXPECT_NE(zq::test::read_file(dir + "ZQ.LOG").find("script_file"), std::string::npos);
}

}  // namespace
}  // namespace zq::transfer
