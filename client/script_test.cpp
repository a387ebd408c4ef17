#include "script.h"

#include <gtest/gtest.h>

namespace zq::client {
namespace {

// A fingerprint that parses, for open lines.
constexpr const char* kKey = "ssh-ed25519 255 aN3YJqKycJcYGeRipPmS2NACQWz/rPvm/+pSY5kzJKA";

struct TokenCase {
  const char* line;
  std::vector<std::string> tokens;
};

TEST(Tokenize, SpacesQuotesAndDoubledQuotes) {
  const TokenCase cases[] = {
      {"put a b", {"put", "a", "b"}},
      {"  put\ta \t b  ", {"put", "a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"-hostkey=\"ssh-ed25519 255 XYZ\"", {"-hostkey=ssh-ed25519 255 XYZ"}},
      {"a\"b c\"d", {"ab cd"}},                     // quoting toggles inside a token
      {"-password=\"s3nha\"\"teste\"", {"-password=s3nha\"teste"}},
      {"a\"\"b", {"a\"b"}},                          // doubled quote outside quotes too
      {"\"\"\"x\"", {"\"x"}},                       // a password starting with a quote
      {"\"x\"\"\"", {"x\""}},                       // ... and ending with one
      {"\"open to the end", {"open to the end"}},   // unclosed quote runs to the end
      {"C:\\ZQ\\RX\\0012.REQ", {"C:\\ZQ\\RX\\0012.REQ"}},  // backslash is ordinary
      {"", {}},
      {" \t ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokenize(c.line), c.tokens) << c.line;
}

TEST(ParseScript, TheLibrarysReceiveAndRemoveScript) {
  std::string text =
      "option batch on\r\n"
      "option confirm off\r\n"
      "open sftp://127.0.0.1:2222/ -hostkey=\"" + std::string(kKey) +
      "\" -username=clinica01 -password=\"s3nha\"\"teste\"\r\n"
      "get /home/clinica01/TX/0012.REQ C:\\ZQ\\RX\\0012.REQ\r\n"
      "rm /home/clinica01/TX/0012.REQ\r\n"
      "exit\r\n";
  Script s = parse_script(text);
  ASSERT_TRUE(s.ok()) << s.error;
  ASSERT_EQ(s.commands.size(), 6u);
  EXPECT_EQ(s.commands[0].kind, CommandKind::option);
  EXPECT_EQ(s.commands[0].args, (std::vector<std::string>{"batch", "on"}));
  const OpenCommand& open = s.commands[2].open;
  EXPECT_EQ(open.url.host, "127.0.0.1");
  EXPECT_EQ(open.url.port, 2222);
  EXPECT_EQ(open.url.user, "clinica01");
  EXPECT_EQ(*open.url.password, "s3nha\"teste");
  EXPECT_EQ(open.timeout_seconds, kDefaultTimeoutSeconds);
  ASSERT_EQ(open.host_keys.size(), 1u);
  EXPECT_EQ(open.host_keys[0].type, "ssh-ed25519");
  EXPECT_EQ(s.commands[3].kind, CommandKind::get);
  EXPECT_EQ(s.commands[3].args,
            (std::vector<std::string>{"/home/clinica01/TX/0012.REQ", "C:\\ZQ\\RX\\0012.REQ"}));
  EXPECT_EQ(s.commands[3].line, 4);
  EXPECT_EQ(s.commands[4].kind, CommandKind::rm);
  EXPECT_EQ(s.commands[5].kind, CommandKind::exit);
}

TEST(ParseScript, CommentsBlankLinesCaseAndTrailingSpaces) {
  std::string text = "# a comment\n; another\n\n   \nOPTION Batch ON   \nEXIT      \n";
  Script s = parse_script(text);
  ASSERT_TRUE(s.ok()) << s.error;
  ASSERT_EQ(s.commands.size(), 2u);
  EXPECT_EQ(s.commands[0].line, 5);
  EXPECT_EQ(s.commands[0].args, (std::vector<std::string>{"batch", "on"}));
  EXPECT_EQ(s.commands[1].kind, CommandKind::exit);
}

TEST(ParseScript, OpenTakesUserAndPasswordFromTheUrlUnlessSwitchesSayOtherwise) {
  std::string key = std::string(" -hostkey=\"") + kKey + "\"";
  Script s = parse_script("open sftp://ana%20maria:p%40ss+word@host.example/" + key);
  ASSERT_TRUE(s.ok()) << s.error;
  EXPECT_EQ(s.commands[0].open.url.user, "ana maria");
  EXPECT_EQ(*s.commands[0].open.url.password, "p@ss word");
  EXPECT_EQ(s.commands[0].open.url.port, 22);

  s = parse_script("open sftp://u:p@host/" + key + " -username=v -PASSWORD=q -Timeout=3");
  ASSERT_TRUE(s.ok()) << s.error;
  EXPECT_EQ(s.commands[0].open.url.user, "v");
  EXPECT_EQ(*s.commands[0].open.url.password, "q");
  EXPECT_EQ(s.commands[0].open.timeout_seconds, 3);
}

TEST(ParseScript, DescribeNeverShowsThePassword) {
  Script s = parse_script(std::string("open sftp://u:urlsecret@h/ -hostkey=\"") + kKey +
                          "\" -password=switchsecret");
  ASSERT_TRUE(s.ok()) << s.error;
  std::string text = describe_command(s.commands[0]);
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_NE(text.find("sftp://h:22/"), std::string::npos) << text;
}

struct BadCase {
  std::string text;
  int line;
  const char* why;  // a piece of the error text
};

TEST(ParseScript, BadLinesRefuseTheWholeScript) {
  std::string key = std::string(" -hostkey=\"") + kKey + "\"";
  const BadCase cases[] = {
      {"frobnicate x", 1, "unknown command"},
      {"  # not column 1", 1, "unknown command"},
      {"option batch maybe", 1, "option batch"},
      {"option echo off", 1, "not supported"},
      {"option batch", 1, "option"},
      {"option confirm abort", 1, "option confirm"},
      {"open sftp://h/ -username=u -password=p", 1, "-hostkey is required"},
      {"open sftp://h/ -hostkey=* -username=u -password=p", 1, "any server"},
      {"open sftp://h/ -hostkey= -username=u -password=p", 1, "empty"},
      {"open sftp://h/ -hostkey=\"" + std::string(kKey) + ";\" -username=u -password=p", 1,
       "empty"},
      {"open scp://h/" + key + " -username=u -password=p", 1, "sftp://"},
      {"open sftp://h/folder/" + key + " -username=u -password=p", 1, "folder"},
      {"open sftp://h:0/" + key + " -username=u -password=p", 1, "port"},
      {"open sftp://h:99999/" + key + " -username=u -password=p", 1, "port"},
      {"open sftp://h/" + key + " -password=p", 1, "user name"},
      {"open sftp://h/" + key + " -username=u", 1, "password"},
      {"open sftp://h/" + key + " -username=u -password=p -timeout=0", 1, "-timeout"},
      {"open sftp://h/" + key + " -username=u -password=p -timeout=x", 1, "-timeout"},
      {"open sftp://h/" + key + " -username=u -password=p -rawsettings", 1, "switches"},
      {"open sftp://h/" + key + " -username=u -password=p -passive=on", 1, "not supported"},
      {"open", 1, "URL"},
      {"option batch on\nput onlyone", 2, "source and a target"},
      {"put a b c", 1, "source and a target"},
      {"get -delete a b", 1, "source and a target"},
      {"get -x b", 1, "switch"},
      {"get /home/u/TX/*.REQ C:\\ZQ\\RX\\", 1, "masks"},
      {"rm", 1, "remote path"},
      {"rm /a/b?", 1, "masks"},
      {"exit now", 1, "exit"},
      {"exit\nbogus", 2, "unknown command"},  // lines after exit must parse too
      {std::string("put a\0b c", 9), 1, "NUL"},
  };
  for (const auto& c : cases) {
    Script s = parse_script(c.text);
    EXPECT_FALSE(s.ok()) << c.text;
    EXPECT_TRUE(s.commands.empty()) << c.text;
    EXPECT_EQ(s.error_line, c.line) << c.text;
    EXPECT_NE(s.error.find(c.why), std::string::npos) << c.text << " -> " << s.error;
  }
}

TEST(ParseScript, EmptyScriptHasNoCommands) {
  Script s = parse_script("");
  EXPECT_TRUE(s.ok());
  EXPECT_TRUE(s.commands.empty());
}

}  // namespace
}  // namespace zq::client
