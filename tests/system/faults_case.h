// Helpers for the fault cases of the whole system: an installed drive whose
// installation file points at a local central and at the staged library
// and client, reference tables written with the system's own keyed files,
// the terminal run in the background while a test breaks something, and
// waits on conditions instead of fixed sleeps.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "local_central.h"
#include "test_drive.h"
#include "zq/keyed_layout.h"
#include "zq/records.h"

namespace zq::test::faults {

// The system's own texts, as the transcript shows them (UTF-8).
inline constexpr const char* kSending = "Enviando solicitação de autorização para central";
inline constexpr const char* kWaiting = "Aguardando autorização da central";
inline constexpr const char* kDone = "ANÁLISE CONCLUÍDA - RESULTADO";
inline constexpr const char* kConfirming = "Enviando confirmação para central";
inline constexpr const char* kWaitingConfirmation = "Aguardando confirmação da central";
inline constexpr const char* kNothingAuthorized = "Nenhum procedimento foi autorizado";
inline constexpr const char* kRecorded = "Procedimento(s) registrados com sucesso";
inline constexpr const char* kManualGuide =
    "Solicite guia manual do(s) procedimento(s) não gravados";

// The fixture: provider 0012, beneficiary MARIA (CPF 12345678909, code
// 00042, flag 3) and two AMB procedures.
inline const std::string kProvider = "0012";
inline const std::string kCpf = "12345678909";
inline const std::string kHemograma = "00040301";
inline const std::string kConsulta = "10101012";

// One beneficiary line of CAD.TXT / record of BEN.DTA (97 characters).
std::string beneficiary_line(const std::string& cpf, const std::string& name,
                             const std::string& code);
// One AMB or TUSS line/record (58 characters).
std::string procedure_line(const std::string& code, const std::string& description);
// A request line (154 characters) of the fixture's beneficiary and provider,
// with `status` in positions 135-154.
std::string request_line(const std::string& code, const std::string& description,
                         const std::string& status = "");

// The daily update's fixture: the stamps installed before, the central's
// newer ones, and a last-update date that makes the next start the first of
// a day.
inline constexpr const char* kOldStamps = "202601012026010120260101";
inline constexpr const char* kNewStamps = "202602012026020120260201";
inline constexpr const char* kLongAgo = "20000101";
// The CPF of line `i` of new_beneficiaries().
std::string new_cpf(int i);
// A CAD.TXT of `lines` new beneficiaries (none of them MARIA), CR LF.
std::string new_beneficiaries(int lines);
// Publishes `cad`, one-line AMB.TXT, TUS.TXT and TXA.TXT (AMB 30101018
// "TOMOGRAFIA NOVA") and SFTP.INI with kNewStamps.
void publish_new_tables(LocalCentral& central, const std::string& cad);
inline const std::string kNewAmbCode = "30101018";

// Writes a keyed file anew (host path) with `records`, each of the
// layout's length; throws when a write fails.
void write_keyed(const std::string& host_path, const KeyedLayout& layout,
                 const std::vector<std::string>& records);
// The record of a keyed file (host path) whose prime key is `key`; "" when
// the file has none or cannot be read.
std::string keyed_record(const std::string& host_path, const KeyedLayout& layout,
                         const std::string& key);

// A drive on which the terminal was installed: PRG with the set files, the
// work folders, the library's state file, the terminal's settings file with
// providers 0012 and 0034 and the date of the last update, the fixture's
// reference tables and an installation file pointing at `central` and at
// the staged library and client.
class FaultDrive : public TestDrive {
 public:
  FaultDrive(const LocalCentral& central, int pause_ms, const std::string& last_update = today(),
             const std::string& stamps = std::string(24, '0'));
  // Rewrites record 1 of ZQAUT.DTA with `last_update` as the date.
  void write_settings(const std::string& last_update);
  // Writes the installation file: the central's [server] and [paths] with
  // the staged library and client plus `paths`. A `line_port` other than 0
  // has the server reached on that port of 127.0.0.1 (a line proxy in front
  // of the central) instead of the central's own.
  void write_installation(const LocalCentral& central,
                          const std::map<std::string, std::string>& paths = {},
                          int line_port = 0);
  std::string state() const;  // SFTP.DTA's bytes
  std::string prg(const std::string& name) const;
  std::string dta(const std::string& name) const;
  std::string at(const std::string& name) const;
};

// The terminal run in a thread of the test while the test breaks things.
class BackgroundTerminal {
 public:
  BackgroundTerminal(TestDrive& drive, const std::string& script,
                     std::map<std::string, std::string> env = {}, int timeout_s = 120);
  ~BackgroundTerminal();  // joins
  // Waits for the end of the program and gives its result.
  const RunResult& result();
  bool ended() const;

 private:
  RunResult result_;
  std::thread thread_;
  bool joined_ = false;
  std::shared_ptr<std::atomic<bool>> ended_;
};

// True when no client of the drive runs, by its outcome files
// ("C:\ZQ\PRG\ZQXCL.GET.*", zq/client_outcome.h): a terminal that has ended
// may leave the client of its last wait cycle running for a while.
bool no_client_running(const TestDrive& drive);
// The process ids of the clients of this drive that run now (the staged
// client program with this drive's ZQ_DRIVE_C), found in /proc: what runs,
// whatever the outcome files say.
std::vector<long> client_processes(const TestDrive& drive);
inline int clients_running(const TestDrive& drive) {
  return static_cast<int>(client_processes(drive).size());
}

// Polls `condition` every few milliseconds until it holds or `timeout`
// passes; returns whether it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(30),
                std::chrono::milliseconds every = std::chrono::milliseconds(5));

// How often `needle` occurs in the host file (0 when it is absent). Safe on
// a file that another process is still appending to.
int occurrences(const std::string& host_path, const std::string& needle);

// The transcript as JSON objects; a last line still being written is left out.
std::vector<nlohmann::json> transcript(const TestDrive& drive);
// Of the terminal's set only: the runs of `procedure`, the message texts,
// the non-empty notices collapsed where the same one repeats.
std::vector<nlohmann::json> runs_of(const std::vector<nlohmann::json>& all,
                                    const std::string& procedure);
std::vector<std::string> messages(const std::vector<nlohmann::json>& all);
std::vector<std::string> collapsed_notices(const std::vector<nlohmann::json>& all);
// The "PUT-MATRIZ" after the notice kDone: the result grid (an empty
// object when there is none).
nlohmann::json result_grid(const std::vector<nlohmann::json>& all);
std::vector<std::string> strings(const nlohmann::json& list);

// The authorization and confirmation of the fixture's two procedures:
// provider, beneficiary, both added by code, "A", confirm, the closing
// message, back to the provider and out.
std::string authorize_and_confirm_script();

// HON.DTA's records (fleet.h's confirmed_records), and one field of such a
// record by its member of `confirmed_procedure`:
// hon_field(r, &confirmed_procedure::run_date).
std::vector<std::string> hon_records(const FaultDrive& drive);
template <std::size_t N>
std::string hon_field(const std::string& record, char (confirmed_procedure::*member)[N]) {
  confirmed_procedure r;
  std::memcpy(&r, record.data(), std::min(record.size(), sizeof r));
  return std::string(r.*member, N);
}

bool all_digits(const std::string& s);

// Names in a host folder ("" when it is missing), sorted.
std::vector<std::string> folder_names(const std::string& host_folder);

// Cuts the server's TCP connections on its port that are in one of the
// ss(8) `states` ("established", "time-wait", ...) by destroying their
// sockets, as a broken link would; needs root and iproute2's ss. Returns
// whether ss did it.
bool cut_connections(const LocalCentral& central, const std::vector<std::string>& states);

// Starts a stopped central again on its port, trying again for at most
// `patience` while the start is refused. The server listens without
// SO_REUSEADDR, so a connection that the server closed first (it was
// stopped or killed with a session open) keeps the port in TIME-WAIT for a
// minute (LocalCentralFaults.RestartAfterItClosedAConnection); where it can,
// this cuts such leftovers of the stopped server before trying again.
void restart(LocalCentral& central, std::chrono::milliseconds patience = std::chrono::seconds(10));

// Waits until the terminal's `kind` exchange ("REQ", "AUT") has reached
// the central, which leaves it unanswered by rule (a failed assertion when
// it never does or the terminal ended).
void wait_for_unanswered(const LocalCentral& central, BackgroundTerminal& terminal,
                         const std::string& kind);

// Puts `bytes` into the server's TX/<name> atomically (written in the
// server's spool folder, then renamed), as the central puts an answer.
void place_answer(const LocalCentral& central, const std::string& name, const std::string& bytes);

}  // namespace zq::test::faults
