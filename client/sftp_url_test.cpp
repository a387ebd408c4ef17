/*
 * Checks parse_sftp_url against a table of URLs it must accept and a list it must refuse, then
 * passes one parsed URL to url_for_log. Each accepted row states all four expected fields, so
 * defaults such as port 22 are checked too. The URL is added to the failure messages of both loops
 * to identify the failing row.
 */
#include "sftp_url.h"

#include <gtest/gtest.h>

namespace zq::client {
namespace {

struct GoodUrl {
  const char* text;
  const char* host;
  int port;
  const char* user;
  const char* password;  // nullptr: none given
};

TEST(SftpUrl, GoodUrls) {
  // The "u%3Ax" row expects user "u:x", so the text must be split at ':' before it is
  // percent-decoded.
  const GoodUrl cases[] = {
      {"sftp://127.0.0.1/", "127.0.0.1", 22, "", nullptr},
      {"sftp://127.0.0.1:2222/", "127.0.0.1", 2222, "", nullptr},
      {"SFTP://central.example", "central.example", 22, "", nullptr},
      {"sftp://clinica01@h:65535/", "h", 65535, "clinica01", nullptr},
      {"sftp://clinica01:s3cr3t@h/", "h", 22, "clinica01", "s3cr3t"},
      {"sftp://u:@h/", "h", 22, "u", ""},
      {"sftp://u%3Ax:p%40w%25d@h/", "h", 22, "u:x", "p@w%d"},
      {"sftp://u:a+b@h/", "h", 22, "u", "a b"},
      {"sftp://u:p@ss@h/", "h", 22, "u", "p@ss"},  // the last '@' ends the user part
      {"sftp://[::1]:2200/", "::1", 2200, "", nullptr},
      {"sftp://[::1]/", "::1", 22, "", nullptr},
  };
  for (const auto& c : cases) {
    std::string error;
    auto url = parse_sftp_url(c.text, &error);
    // ASSERT ends the test here, because the lines below dereference url.
    ASSERT_TRUE(url) << c.text << ": " << error;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->user, c.user) << c.text;
    // An empty password differs from none: "u:@h" must give "", while "clinica01@h" must leave the
    // optional unset.
    if (c.password) {
      ASSERT_TRUE(url->password) << c.text;
      EXPECT_EQ(*url->password, c.password) << c.text;
    } else {
      EXPECT_FALSE(url->password) << c.text;
    }
  }
}

TEST(SftpUrl, BadUrls) {
  // Ports 0 and 65536 lie just outside the accepted range, whose upper end 65535 is in the table
  // above.
  const char* cases[] = {
      "ftp://h/",      "sftp:/h/",     "sftp://",      "sftp:///",      "sftp://h:/",
      "sftp://h:0/",   "sftp://h:65536/", "sftp://h:22x/", "sftp://h/dir/", "sftp://u:%zz@h/",
      "sftp://u:%4@h/", "sftp://[::1/", "sftp://[::1]x/", "sftp://h h/", "h",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(parse_sftp_url(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(SftpUrl, LogFormHasNoUserInfo) {
  std::string error;
  auto url = parse_sftp_url("sftp://u:secret@[::1]:2200/", &error);
  ASSERT_TRUE(url);
  // The brackets come back although host holds only "::1".
  EXPECT_EQ(url_for_log(*url), "sftp://[::1]:2200/");
}

}  // namespace
}  // namespace zq::client
