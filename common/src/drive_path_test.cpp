/*
 * Checks the mapping of drive paths to host paths under different environments. Each case sets the
 * four variables that the mapping depends on and then compares one result; the last test looks at
 * the drive's root folder alone.
 */
#include "zq/drive_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zq {
namespace {

// Sets (or, with nullptr, unsets) the variables of one case.
struct Env {
  // In these fields nullptr unsets the variable, while "" sets it to an empty value; the cases
  // tell the two apart.
  const char* drive_c;
  const char* drive_d;
  const char* xdg;
  const char* home;
};

// All four variables are written each time, so nothing carries over from the case before. The
// change applies to the whole process and is not undone.
void apply(const Env& e) {
  auto set = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  set("ZQ_DRIVE_C", e.drive_c);
  set("ZQ_DRIVE_D", e.drive_d);
  set("XDG_DATA_HOME", e.xdg);
  set("HOME", e.home);
}

TEST(DrivePath, MapsSystemPathsToHostPaths) {
  struct Case {
    Env env;
    std::string_view system_path;
    std::string_view host;
  };
  const Env mapped{"/srv/c", "/mnt/d", "/xdg", "/home/u"};
  // With no drive variables the root comes from XDG_DATA_HOME, and in no_xdg from HOME.
  const Env unset{nullptr, nullptr, "/xdg", "/home/u"};
  const Env no_xdg{nullptr, nullptr, nullptr, "/home/u"};
  const Case cases[] = {
      {mapped, "C:\\ZQ\\TX\\0012.REQ", "/srv/c/ZQ/TX/0012.REQ"},
      {mapped, "c:\\zq\\prg\\", "/srv/c/zq/prg/"},  // letter in either case; names keep theirs
      {mapped, "C:", "/srv/c"},
      {mapped, "C:\\", "/srv/c/"},
      {mapped, "C:ZQ\\DTA", "/srv/c/ZQ/DTA"},
      {mapped, "D:\\BACKUP\\HON.DTA", "/mnt/d/BACKUP/HON.DTA"},
      {mapped, "C:/ZQ/PRG/ZQ.INI", "/srv/c/ZQ/PRG/ZQ.INI"},
      {mapped, "/var/zq/AT/CAD.TXT", "/var/zq/AT/CAD.TXT"},  // host paths pass unchanged
      {mapped, "/odd\\name", "/odd\\name"},
      {mapped, "ZQ\\TMP\\X.DTA", "ZQ/TMP/X.DTA"},  // relative: only the slashes change
      {mapped, "", ""},
      {{"/srv/c/", nullptr, nullptr, "/home/u"}, "C:\\ZQ", "/srv/c/ZQ"},
      {{"/", nullptr, nullptr, "/home/u"}, "C:\\ZQ\\PRG", "/ZQ/PRG"},
      {{"/", nullptr, nullptr, "/home/u"}, "C:", "/"},
      {{"", nullptr, "/xdg", "/home/u"}, "C:\\ZQ", "/xdg/zq/C/ZQ"},  // empty counts as unset
      {unset, "C:\\ZQ\\PRG\\ZQ.LOG", "/xdg/zq/C/ZQ/PRG/ZQ.LOG"},
      {unset, "e:\\X", "/xdg/zq/E/X"},
      {no_xdg, "C:\\ZQ", "/home/u/.local/share/zq/C/ZQ"},
      {{nullptr, nullptr, "relative/xdg", "/home/u"}, "C:\\ZQ", "/home/u/.local/share/zq/C/ZQ"},
      {{nullptr, nullptr, "/xdg/", "/home/u"}, "C:\\A", "/xdg/zq/C/A"},
  };
  for (const auto& c : cases) {
    // Must come before host_path(), which reads the variables when it is called.
    apply(c.env);
    EXPECT_EQ(host_path(c.system_path), c.host) << "'" << c.system_path << "'";
  }
}

TEST(DrivePath, DriveRootHasNoTrailingSlash) {
  apply({"/srv/c///", nullptr, "/xdg", "/home/u"});
  EXPECT_EQ(drive_root('C'), "/srv/c");
  EXPECT_EQ(drive_root('c'), "/srv/c");
  // Drive D has no variable here, so its root is built from XDG_DATA_HOME even though C is mapped.
  EXPECT_EQ(drive_root('D'), "/xdg/zq/D");
}

}  // namespace
}  // namespace zq
