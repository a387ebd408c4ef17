// What the system writes in its folders cannot be turned against the
// clinic: every file and folder it creates is its owner's only, and a
// symbolic link planted under the name of any file it writes (pointing out
// of the drive) is never written through: its target stays as it was.
//
// The scenario is a first start of a day (the update fetches and installs
// new tables) followed by an authorization and its confirmation, against
// the local central.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "faults_case.h"

namespace fs = std::filesystem;

namespace zq::test::faults {
namespace {

struct Scenario {
  Scenario() : drive(central, 20, kLongAgo, kOldStamps) {
    publish_new_tables(central, beneficiary_line(kCpf, "MARIA DA SILVA", "00042") + "\r\n" +
                                    new_beneficiaries(20));
    drive.write_set("ZQXFR", 400);
  }
  // Runs the terminal: the update, then provider 0012 and MARIA, the new
  // AMB procedure, "A", confirmation, out. A wait that cannot end (a link
  // stopped the request) ends after a bounded number of pauses.
  RunResult run() {
    const std::string script = "GET-MEDICO provider_code=" + kProvider + "\nGET-CPF entered_cpf=" +
                               kCpf + "\nGET-TIPO event=5 search_type=1 search_text=" +
                               kNewAmbCode +
                               "\nGET-VETOR pick=1\nROT-INC\nGET-TIPO event=A\nROT-CONFIRMA\n"
                               "MENSAGEM\nGET-CPF event=X\nGET-MEDICO event=Z\n";
    return drive.run_terminal(script, {{"ZQ_SCREEN_MAX_PAUSES", "250"}}, 120);
  }

  LocalCentral central;
  FaultDrive drive;
};

std::set<std::pair<std::string, ino_t>> files_under(const std::string& root) {
  std::set<std::pair<std::string, ino_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st{};
    if (::lstat(e.path().c_str(), &st) == 0) out.insert({e.path().string(), st.st_ino});
  }
  return out;
}

TEST(OwnerOnly, EveryFileTheSystemCreatesIsTheOwnersOnly) {
  Scenario c;
  const auto before = files_under(c.drive.root());
  const RunResult r = c.run();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ASSERT_EQ(messages(transcript(c.drive)), std::vector<std::string>{kRecorded});
  std::set<std::string> seen;
  for (const auto& [path, inode] : files_under(c.drive.root())) {
    if (before.count({path, inode})) continue;  // the test's own, or not replaced
    struct stat st{};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    if (S_ISLNK(st.st_mode)) continue;
    const std::string name = fs::path(path).filename();
    if (name.find("transcript") != std::string::npos || name == "screen-script.txt") continue;
    seen.insert(fs::relative(path, c.drive.root()).string());
    EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path;
  }
  // Among them the files that hold personal data or the password.
  for (const char* name : {"ZQ/DTA/BEN.DTA", "ZQ/DTA/AMB.DTA", "ZQ/DTA/HON.DTA", "ZQ/TX/0012.REQ",
                           "ZQ/TX/0012.AUT", "ZQ/PRG/SFTP.TXT", "ZQ/PRG/ZQ.LOG",
                           "ZQ/PRG/ZQXCL.LOG", "ZQ/ZQ.LCK"})
    EXPECT_TRUE(seen.count(name)) << name << " was not created by the run";
}

// The folders the terminal creates at its first start.
TEST(OwnerOnly, TheWorkFoldersAreCreatedForTheOwnerOnly) {
  LocalCentral central;
  FaultDrive drive(central, 20);
  for (const char* folder : {"TMP", "TX", "RX", "AT", "DTA"})
    fs::remove_all(drive.host(std::string("C:\\ZQ\\") + folder));
  const RunResult r = drive.run_terminal("GET-MEDICO event=Z\n");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  for (const char* folder : {"TMP", "TX", "RX", "AT", "DTA"}) {
    struct stat st{};
    ASSERT_EQ(::stat(drive.host(std::string("C:\\ZQ\\") + folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
}

class PlantedLink : public ::testing::TestWithParam<const char*> {};

TEST_P(PlantedLink, ItsTargetOutsideTheDriveIsNeverWritten) {
  Scenario c;
  const std::string outside = fresh_folder("-outside");
  const std::string target = outside + "/target";
  const std::string content = "not the system's file\n";
  write_file(target, content, 0644);
  const std::string link = c.drive.host(std::string("C:\\ZQ\\") + GetParam());
  fs::remove(link);
  fs::create_symlink(target, link);

  (void)c.run();  // how far the run gets depends on the file; it must end

  EXPECT_EQ(read_file(target), content);
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(fs::directory_iterator(outside)->path(), target);  // nothing beside it
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlantedLink,
    ::testing::Values("ZQ.LCK", "PRG\\ZQAUT.DTA", "PRG\\SFTP.DTA", "PRG\\SFTP.TXT",
                      "PRG\\SFTP.TXT.new", "PRG\\SFTP.INI", "PRG\\ZQ.LOG", "PRG\\ZQXCL.LOG",
                      "TMP\\ZQAUT.DTA", "TX\\0012.REQ", "TX\\0012.AUT", "RX\\0012.REQ",
                      "AT\\CAD.TXT", "DTA\\BEN.DTA", "DTA\\BEN.DTA.build", "DTA\\AMB.DTA",
                      "DTA\\HON.DTA", "DTA\\HON.DTA-journal"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      std::string name;
      for (const char* p = info.param; *p; ++p)
        name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
      return name;
    });

}  // namespace
}  // namespace zq::test::faults
