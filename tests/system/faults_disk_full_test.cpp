// The disk that holds the reference tables fills up during the import of
// the daily update: the old table stays whole and in use, its stamp is not
// recorded, its text is kept, and the next update (with space again)
// installs it.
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

constexpr const char* kOldStamps = "202601012026010120260101";
constexpr const char* kNewStamps = "202602012026020120260201";
constexpr const char* kLongAgo = "20000101";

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

std::string cad_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += beneficiary_line(std::to_string(30000000000LL + i), "BENEFICIARIO NOVO " + std::to_string(i),
                             "00001") + "\r\n";
  return text;
}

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

TEST(DiskFullFaults, ImportOnAFullDiskKeepsTheOldTableAndItsStamp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs as the tables' disk";
  LocalCentral central;
  // The new beneficiaries need far more room than the disk has; the other
  // three tables are small.
  const std::string cad = cad_text(50000);
  central.publish("CAD.TXT", cad);
  central.publish("AMB.TXT", procedure_line("30101018", "TOMOGRAFIA NOVA") + "\r\n");
  central.publish("TUS.TXT", procedure_line("40808017", "TOMOGRAFIA") + "\r\n");
  central.publish("TXA.TXT", "00001" + std::string("30101018") + "40808017\r\n");
  central.publish("SFTP.INI", std::string(kNewStamps) + "\r\n");

  FaultDrive drive(central, 20, kLongAgo, kOldStamps);
  drive.write_set("ZQXFR", 500);
  const std::string old_ben = keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf);
  const std::string old_amb = keyed_record(drive.dta("AMB.DTA"), layouts::amb, kHemograma);
  SmallDisk disk(drive.host("C:\\ZQ\\DTA"), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.error();

  RunResult r = drive.run_terminal(look_up(kCpf));
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  // The beneficiaries: old table whole and still used, text kept, stamp not
  // recorded, no half-built file left to take the space.
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf), old_ben);
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, "30000000000"), "");
  EXPECT_EQ(shown_name(transcript(drive)), "MARIA DA SILVA");
  EXPECT_EQ(read_file(drive.at("CAD.TXT")), cad);
  EXPECT_EQ(folder_names(drive.host("C:\\ZQ\\DTA")),
            (std::vector<std::string>{"AMB.DTA", "BEN.DTA", "HON.DTA", "TUS.DTA", "TXA.DTA"}));
  EXPECT_NE(read_file(drive.prg("ZQ.LOG")).find("CAD.TXT not imported"), std::string::npos)
      << read_file(drive.prg("ZQ.LOG"));
  // The small tables went in and their stamps were recorded.
  EXPECT_EQ(drive.state(), std::string("20260101") + "20260201" + "20260201");
  EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, "30101018"),
            procedure_line("30101018", "TOMOGRAFIA NOVA"));
  EXPECT_EQ(keyed_record(drive.dta("AMB.DTA"), layouts::amb, kHemograma), "");
  EXPECT_NE(old_amb, "");

  // The next day, with room on the disk: the table is installed.
  ASSERT_TRUE(disk.grow("256m")) << std::strerror(errno);
  drive.write_settings(kLongAgo);
  r = drive.run_terminal(look_up("30000000000"));
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(drive.state(), kNewStamps);
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, kCpf), "");
  EXPECT_EQ(keyed_record(drive.dta("BEN.DTA"), layouts::beneficiaries, "30000000000"),
            cad.substr(0, 97));
  EXPECT_EQ(shown_name(transcript(drive)), "BENEFICIARIO NOVO 0");
  EXPECT_EQ(folder_names(drive.at("")), std::vector<std::string>{});
}

}  // namespace
}  // namespace zq::test::faults
