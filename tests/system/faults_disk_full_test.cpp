// The disk that holds the reference tables has no room for a new table
// of the daily update: the text is refused before its import (it would not
// fit once built) and deleted, the old table stays whole and in use, its
// stamp is not recorded, and the next update (with space again) fetches
// and installs it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "faults_case.h"

namespace fs = std::filesystem;

namespace zq::test::faults {
namespace {

// A small tmpfs mounted over a folder, holding what the folder held; it is
// unmounted when the case ends, however it ends.
class SmallDisk {
 public:
  SmallDisk(std::string folder, const std::string& size) : folder_(std::move(folder)) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : folder_names(folder_))
      files.emplace_back(name, read_file(folder_ + "/" + name));
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
    for (const auto& [name, bytes] : files) write_file(folder_ + "/" + name, bytes);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  bool grow(const std::string& size) {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

// The beneficiary prompt of the run: the name it showed for MARIA's CPF.
std::string shown_name(const std::vector<nlohmann::json>& all) {
  const auto names = runs_of(all, "PUT-NOMES");
  return names.empty() ? "" : names.back().value("shown_beneficiary_name", "");
}

// Provider 0012, the beneficiary of `cpf` (found), out again.
std::string look_up(const std::string& cpf) {
  return "GET-MEDICO provider_code=0012\nGET-CPF entered_cpf=" + cpf +
         "\nGET-TIPO event=X\nGET-CPF event=X\nGET-MEDICO event=Z\n";
}

// The update of the fixture's drive, where the new beneficiaries need far
// more room than a small disk has and the other three tables are small.
struct FullDiskCase {
  FullDiskCase() : cad(new_beneficiaries(50000)), drive(central, 20, kLongAgo, kOldStamps) {
    publish_new_tables(central, cad);
    drive.write_set("ZQXFR", 500);
    old_ben = keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf);
    old_amb = keyed_record(drive.dta("AMB.DTA"), layouts::amb, kHemograma);
  }
  // The next day's update once the disk has room again: every table is
  // installed and the texts are gone.
  void next_update_installs_the_tables(SmallDisk& disk) {
    ASSERT_TRUE(disk.grow("256m")) << std::strerror(errno);
    drive.write_settings(kLongAgo);
    const RunResult r = drive.run_terminal(look_up(new_cpf(0)));
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(drive.state(), kNewStamps);
    EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf), "");
    EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(0)),
              cad.substr(0, 97));
    EXPECT_EQ(shown_name(transcript(drive)), "BENEFICIARIO NOVO 0");
    EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, kNewAmbCode),
              procedure_line(kNewAmbCode, "TOMOGRAFIA NOVA"));
    EXPECT_EQ(folder_names(drive.at("")), std::vector<std::string>{});
  }

  LocalCentral central;
  std::string cad;
  FaultDrive drive;
  std::string old_ben, old_amb;
};

TEST(DiskFullFaults, ImportOnAFullDiskKeepsTheOldTableAndItsStamp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs as the tables' disk";
  FullDiskCase c;
  FaultDrive& drive = c.drive;
  SmallDisk disk(drive.host("C:\\ZQ\\DTA"), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error();

  const RunResult r = drive.run_terminal(look_up(kCpf));
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  // The beneficiaries: old table whole and still used, text deleted, stamp
  // not recorded, no half-built file left to take the space.
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf), c.old_ben);
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, new_cpf(0)), "");
  EXPECT_EQ(shown_name(transcript(drive)), "MARIA DA SILVA");
  EXPECT_FALSE(exists(drive.at("CAD.TXT")));
  EXPECT_EQ(folder_names(drive.host("C:\\ZQ\\DTA")),
            (std::vector<std::string>{"AMB.DTA", "BEN.DTA", "HON.DTA", "TUS.DTA", "TXA.DTA"}));
  EXPECT_NE(read_file(drive.prg("ZQ.LOG")).find("CAD.TXT refused and deleted: BEN.DTA would take about"), std::string::npos)
      << read_file(drive.prg("ZQ.LOG"));
  // The small tables went in and their stamps were recorded.
  EXPECT_EQ(drive.state(), std::string(kOldStamps, 8) + std::string(kNewStamps + 8));
  EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, kNewAmbCode),
            procedure_line(kNewAmbCode, "TOMOGRAFIA NOVA"));
  EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, kHemograma), "");

  c.next_update_installs_the_tables(disk);
}

// The download folder fills up while the client writes CAD.TXT: the get
// fails, nothing shows under the text's name, the client stops there (the
// other tables are not fetched), and no table or stamp changes.
TEST(DiskFullFaults, DownloadOnAFullDiskChangesNoTable) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs as the download disk";
  FullDiskCase c;
  FaultDrive& drive = c.drive;
  SmallDisk disk(drive.host("C:\\ZQ\\AT"), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error();

  const RunResult r = drive.run_terminal(look_up(kCpf));
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf), c.old_ben);
  EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, kHemograma), c.old_amb);
  EXPECT_EQ(shown_name(transcript(drive)), "MARIA DA SILVA");
  EXPECT_EQ(drive.state(), kOldStamps);
  EXPECT_FALSE(exists(drive.at("CAD.TXT")));
  EXPECT_NE(read_file(drive.prg("ZQXCL.LOG")).find("CAD.TXT: FAILED"), std::string::npos)
      << read_file(drive.prg("ZQXCL.LOG"));

  c.next_update_installs_the_tables(disk);
}

}  // namespace
}  // namespace zq::test::faults
