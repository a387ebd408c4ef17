// The Debian package made from this build: what it holds, what it says of
// itself, and (as root, ZQ_TEST_DPKG=1) the installed terminal running its
// start over a user's drive against a local central.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "local_central.h"
#include "test_drive.h"
#include "zq/platform.h"

namespace zq::test {
namespace {

const std::string kPrograms = "/opt/zq/PRG";

// Makes the package into a fresh folder and returns its path.
std::string make_package() {
  const std::string out = fresh_folder("-deb");
  RunResult r = run_program("/usr/bin/cpack", {"--config", std::string(ZQ_BINARY_DIR) + "/CPackConfig.cmake",
                                               "-G", "DEB", "-B", out},
                            {}, "", 300);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  RunResult found = run_program("/usr/bin/find", {out, "-maxdepth", "1", "-name", "zq_*.deb"});
  std::string path = found.out.substr(0, found.out.find('\n'));
  EXPECT_FALSE(path.empty()) << "no package in " << out;
  return path;
}

// "name" or "name -> target" for each entry of `dpkg-deb -c`, without "./".
std::set<std::string> entries(const std::string& deb) {
  RunResult r = run_program("/usr/bin/dpkg-deb", {"-c", deb});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::set<std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(" ./");
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + 3);
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (!name.empty()) out.insert(name);
  }
  return out;
}

std::string field(const std::string& deb, const std::string& name) {
  RunResult r = run_program("/usr/bin/dpkg-deb", {"-f", deb, name});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::string value = r.out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

TEST(DebPackage, HoldsThePrgFolderTheCommandsAndTheDocsAndNothingElse) {
  const std::string deb = make_package();
  const std::set<std::string> got = entries(deb);
  std::set<std::string> want = {"opt/zq/PRG/ZQAUT",     "opt/zq/PRG/ZQXFR.DLL",
                                "opt/zq/PRG/ZQXCL.EXE", "opt/zq/PRG/libzqscreen.so",
                                "opt/zq/PRG/ZQAUT.SET", "opt/zq/PRG/ZQXFR.SET",
                                "usr/bin/zqaut",        "usr/share/doc/zq/README.md",
                                "usr/share/doc/zq/admin-guide.md",
                                "usr/share/doc/zq/operador.md"};
  if (ZQ_HAS_ZQREL) {
    want.insert("opt/zq/PRG/ZQREL");
    want.insert("usr/bin/zqrel -> /opt/zq/PRG/ZQREL");
  }
  for (const std::string& name : want) EXPECT_TRUE(got.count(name)) << name << " is missing";
  for (const std::string& name : got) {
    // Only its own folders, and no file of an installation's data (ZQ.INI,
    // the tables, the settings): those belong to each drive.
    const bool own = name.rfind("opt", 0) == 0 || name.rfind("usr/bin", 0) == 0 ||
                     name.rfind("usr/share/doc/zq", 0) == 0 || name == "usr" || name == "usr/share" ||
                     name == "usr/share/doc";
    EXPECT_TRUE(own) << name << " lies outside the package's folders";
    EXPECT_EQ(name.find(".DTA"), std::string::npos) << name;
    EXPECT_EQ(name.find(".INI"), std::string::npos) << name;
  }

  EXPECT_EQ(field(deb, "Package"), "zq");
  EXPECT_FALSE(field(deb, "Version").empty());
  // The libraries come from Debian; the screen runtime is the package's own.
  const std::string depends = field(deb, "Depends");
  for (const char* lib : {"libssh-4", "libsqlite3-0", "libncursesw6", "libinih1"})
    EXPECT_NE(depends.find(lib), std::string::npos) << lib << " not in: " << depends;
  EXPECT_EQ(depends.find("zqscreen"), std::string::npos) << depends;
  RunResult info = run_program("/usr/bin/dpkg-deb", {"-I", deb});
  EXPECT_NE(info.out.find("ZQ_DRIVE_C"), std::string::npos) << "the description explains the drive";
}

// One package test at a time on this machine (dpkg's database is the
// machine's): an exclusive lock, waited for.
platform::File machine_lock() {
  platform::File lock;
  EXPECT_EQ(lock.open("/var/lock/zq-package-test.lock", platform::Access::open_or_create, 0600), 0);
  for (int i = 0; i < 1200 && lock.lock_exclusive() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return lock;
}

RunResult apt(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-o", "DPkg::Lock::Timeout=600", "-y", "-q"};
  all.insert(all.end(), args.begin(), args.end());
  return run_program("/usr/bin/apt-get", all, {{"DEBIAN_FRONTEND", "noninteractive"}}, "", 600);
}

TEST(DebPackage, InstalledTerminalStartsOverTheUsersDriveAndIsRemovedCleanly) {
  const char* wanted = std::getenv("ZQ_TEST_DPKG");
  if (!wanted || std::string(wanted) != "1" || run_program("/usr/bin/id", {"-u"}).out != "0\n")
    GTEST_SKIP() << "installs into the machine only as root with ZQ_TEST_DPKG=1 (scripts/test as root)";
  const platform::File lock = machine_lock();
  if (run_program("/usr/bin/dpkg-query", {"-W", "-f=${Status}", "zq"}).out == "install ok installed")
    GTEST_SKIP() << "a zq package is installed on this machine already; left alone";
  const std::string deb = make_package();

  LocalCentral central;
  const std::string tables = fresh_folder("-tables");
  RunResult made = run_program("/usr/bin/python3",
                               {std::string(ZQ_SOURCE_DIR) + "/central/make_tables.py", "--out", tables,
                                "--data", std::string(ZQ_SOURCE_DIR) + "/data", "--beneficiaries", "5",
                                "--procedures", "50", "--stamps", "202612012026120120261201"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  for (const char* name : {"CAD.TXT", "AMB.TXT", "TUS.TXT", "TXA.TXT", "SFTP.INI"})
    central.publish(name, read_file(tables + "/" + name));
  const std::string person = read_file(tables + "/beneficiarios.txt");
  const std::string cpf = person.substr(0, 11);
  const std::string name = person.substr(12, person.find('\n') - 12);

  RunResult installed = apt({"install", "--no-install-recommends", deb});
  ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
  struct Removal {
    ~Removal() { apt({"remove", "zq"}); }
  } removal;

  // The user's drive holds only the installation's own files: the set files
  // tuned for a quick test (regular files, which zqaut leaves alone) and
  // ZQ.INI naming the central; the programs come from the package.
  TestDrive drive(/*pause_ms=*/20);
  drive.write_set("ZQXFR", 1500);
  drive.write_ini({{"server", central.server_settings()}});
  const std::string script = drive.root() + "/screen-script.txt";
  write_file(script,
             "INI-TELA install_provider_codes=0012\n"
             "GET-MEDICO provider_code=0012\n"
             "GET-CPF entered_cpf=" + cpf + "\n"
             "GET-TIPO event=X\n"
             "GET-CPF event=X\n"
             "GET-MEDICO event=Z\n");
  RunResult r = run_program("/usr/bin/zqaut", {},
                            {{"ZQ_DRIVE_C", drive.root()},
                             {"ZQ_SCREEN", "script:" + script},
                             {"ZQ_SCREEN_LOG", drive.transcript_path()}},
                            "", 120);
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;

  // The daily update ran through the package's library and client (linked
  // into C:\ZQ\PRG), and the terminal found the new beneficiary.
  bool named = false;
  for (const std::string& line : drive.transcript()) {
    const auto run = nlohmann::json::parse(line);
    if (run["procedure"] == "PUT-NOMES") named = run["shown_beneficiary_name"] == name;
  }
  EXPECT_TRUE(named) << "the tables fetched by the installed library were not used";
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\PRG\\SFTP.DTA")), "202612012026120120261201");
  for (const char* file : {"ZQAUT", "ZQXFR.DLL", "ZQXCL.EXE", "libzqscreen.so"}) {
    RunResult link = run_program("/usr/bin/readlink", {drive.host(std::string("C:\\ZQ\\PRG\\") + file)});
    EXPECT_EQ(link.out, kPrograms + "/" + file + "\n") << file;
  }
  EXPECT_EQ(read_file(drive.host("C:\\ZQ\\PRG\\ZQXFR.SET")).find("1500") != std::string::npos, true)
      << "the drive's own set file was replaced";

  RunResult removed = apt({"remove", "zq"});
  ASSERT_EQ(removed.exit_status, 0) << removed.out << removed.err;
  EXPECT_FALSE(exists(kPrograms + "/ZQAUT"));
  EXPECT_FALSE(exists("/usr/bin/zqaut"));
  // The installation's data stays on the drive.
  for (const char* file : {"C:\\ZQ\\PRG\\ZQ.INI", "C:\\ZQ\\PRG\\ZQAUT.DTA", "C:\\ZQ\\DTA\\BEN.DTA"})
    EXPECT_TRUE(exists(drive.host(file))) << file;
}

}  // namespace
}  // namespace zq::test
