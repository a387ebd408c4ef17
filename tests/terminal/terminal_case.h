// Helpers for the terminal's end-to-end cases: an installed drive (state
// file, settings file, work folders), small reference tables written with
// the system's own keyed files, and the transcript read back as JSON.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "test_drive.h"
#include "zq/keyed_layout.h"
#include "zq/records.h"

namespace zq::test {

// Puts the staged transfer library and client into the drive's PRG folder
// (as links), where the terminal's default paths look for them.
void install_programs(const TestDrive& drive);

// A drive on which the terminal was installed and updated today: the
// library's state file, the programs, the settings file (date, providers "0012" and
// "0034" in slots 1 and 2), the five work folders.
class InstalledDrive : public TestDrive {
 public:
  explicit InstalledDrive(const std::string& last_update = today(),
                          const std::string& providers = "00120034");
  // Record 1 of ZQAUT.DTA: the date, `providers` padded with "0" to 36, 50 zeros.
  void write_settings(const std::string& last_update, const std::string& providers);
  std::string settings_file() const;
};

struct Beneficiary {
  std::string cpf, name, code, text, flag;
};
struct Procedure {
  std::string code, description;
};
struct Link {
  std::string number, amb_code, tuss_code;
};

// Each writes its file anew in "C:\ZQ\DTA\" of the current drive.
void write_beneficiaries(const std::vector<Beneficiary>& records);
void write_amb(const std::vector<Procedure>& records);
void write_tuss(const std::vector<Procedure>& records);
void write_links(const std::vector<Link>& records);
// The usual small tables: two beneficiaries, a few AMB and TUSS procedures
// and their correspondences (see terminal_case.cpp).
void write_fixture_tables();

// Server settings that let the library start a client: the client is a
// program that ends at once, so the library answers "0" and nothing is
// transferred.
void allow_client_start(TestDrive& drive);

// The records of a keyed file in prime-key order (host path or system path).
std::vector<std::string> keyed_records(const std::string& path, const KeyedLayout& layout);
std::vector<std::string> work_file_lines();

// Script pieces: identify provider 0012 and beneficiary 12345678909 (the
// grid prompt comes next); leave the grid, the beneficiary and the program.
inline constexpr const char* kToGrid =
    "GET-MEDICO provider_code=0012\n"
    "GET-CPF entered_cpf=12345678909\n";
inline constexpr const char* kLeave =
    "GET-TIPO event=X\n"
    "GET-CPF event=X\n"
    "GET-MEDICO event=Z\n";
// Search by AMB code (as typed), pick the first result and add it.
std::string add_by_code(const std::string& typed);

// A JSON list of strings.
std::vector<std::string> strings(const nlohmann::json& list);

// The transcript of the drive, one JSON object per procedure run.
class Transcript {
 public:
  explicit Transcript(const TestDrive& drive);
  const std::vector<nlohmann::json>& all() const { return lines_; }
  // The runs of `procedure` in the terminal's set, in order.
  std::vector<nlohmann::json> of(const std::string& procedure) const;
  std::vector<std::string> messages() const;  // message_text of every "MENSAGEM"
  std::vector<std::string> notices() const;   // notice_text of every non-empty "PUT-AVISO"
  // Procedure names in order ("ZQXFR:TERMINA" for the library's set).
  std::vector<std::string> procedures() const;
  int count(const std::string& procedure) const;
  // The last "PUT-MATRIZ".
  nlohmann::json last_grid() const;

 private:
  std::vector<nlohmann::json> lines_;
};

// A terminal case: an installed drive, and play() to run the terminal over
// a script (checking that it ends with exit status 0) and read what it
// showed.
class TerminalCase : public ::testing::Test {
 protected:
  Transcript play(const std::string& script,
                  const std::map<std::string, std::string>& env = {});
  InstalledDrive drive;
};

// A terminal case whose drive holds the usual small tables.
class TablesCase : public TerminalCase {
 protected:
  TablesCase() { write_fixture_tables(); }
};

}  // namespace zq::test
