/*
 * Supplies the fault tests with fixed-width data, a seeded drive, a terminal running in the
 * background and ways to watch or disturb the processes. FaultDrive fills the local tables and
 * settings; publish_new_tables puts newer ones on the central. A test can then start a
 * BackgroundTerminal, wait for a moment in the central's log, and cut connections or restart the
 * server while the terminal works. Afterwards the transcript functions reduce the recorded screen
 * runs to messages, notices and the result grid, and the process functions tell whether a client
 * is still there.
 */
#include "faults_case.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "fleet.h"
#include "zq/cpf.h"
#include "zq/keyed_file.h"
#include "zq/platform.h"
#include "zq/text_code.h"

namespace fs = std::filesystem;

namespace zq::test::faults {


std::string beneficiary_line(const std::string& cpf, const std::string& name,
                             const std::string& code) {
  // The widths add up to 11 + 40 + 5 + 40 + 1 = 97 bytes. Names are converted before padding,
  // because in UTF-8 an accented letter takes more than one byte and would shift the columns after
  // it.
  return pad(cpf, 11) + pad(to_cp1252(name), 40) + pad(code, 5) + pad("PLANO OURO", 40) + "3";
}

std::string procedure_line(const std::string& code, const std::string& description) {
  return pad(code, 8) + pad(to_cp1252(description), 50);
}

std::string request_line(const std::string& code, const std::string& description,
                         const std::string& status) {
  // Apart from kProvider the fields take 8 + 50 + 5 + 1 + 26 + 40 + 20 = 150 bytes. Nothing
  // separates them, so changing one width moves all that follow.
  return pad(code, 8) + pad(to_cp1252(description), 50) + "00042" + "3" + kProvider +
         std::string(26, '0') + pad("MARIA DA SILVA", 40) + pad(status, 20);
}

// CPFs with their check digits: the terminal says "CPF inválido" for others.
std::string new_cpf(int i) { return cpf_with_check_digits(std::to_string(200000000 + i)); }

std::string new_beneficiaries(int lines) {
  std::string text;
  // A line is 97 bytes of record plus CR and LF, which makes 99.
  text.reserve(static_cast<std::size_t>(lines) * 99);
  for (int i = 0; i < lines; ++i)
    text += beneficiary_line(new_cpf(i), "BENEFICIARIO NOVO " + std::to_string(i),
                             pad(std::to_string(i % 100000), 5)) + "\r\n";
  return text;
}

void publish_new_tables(LocalCentral& central, const std::string& cad) {
  central.publish("CAD.TXT", cad);
  central.publish("AMB.TXT", procedure_line(kNewAmbCode, "TOMOGRAFIA NOVA") + "\r\n");
  central.publish("TUS.TXT", procedure_line("40808017", "TOMOGRAFIA") + "\r\n");
  // The link line holds five leading digits, the AMB code at offset 5 and the TUSS code at offset
  // 13. Both codes must match the AMB.TXT and TUS.TXT lines above for the link to lead anywhere.
  central.publish("TXA.TXT", "00001" + kNewAmbCode + "40808017\r\n");
  // Published last, so that the new stamps appear only when the four tables are already in place.
  central.publish("SFTP.INI", std::string(kNewStamps) + "\r\n");
}

void write_keyed(const std::string& host_path, const KeyedLayout& layout,
                 const std::vector<std::string>& records) {
  KeyedFile f(host_path, layout);
  if (!f.open(OpenMode::output).is_ok()) throw std::runtime_error("cannot create " + host_path);
  for (const std::string& r : records) {
    // A record of the wrong length is refused here, which catches a mistake in the line builders
    // before it becomes a puzzling look-up failure.
    if (r.size() != layout.record_length) throw std::runtime_error("bad record for " + host_path);
    if (!f.write(std::span<const char>(r.data(), r.size())).is_ok())
      throw std::runtime_error("cannot write " + host_path);
  }
  if (!f.close().is_ok()) throw std::runtime_error("cannot close " + host_path);
}

std::string keyed_record(const std::string& host_path, const KeyedLayout& layout,
                         const std::string& key) {
  KeyedFile f(host_path, layout);
  if (!f.open(OpenMode::input).is_ok()) return "";
  // The buffer serves both ways: it goes in with the key at its start, padded to the record
  // length, and comes back holding the record. This works for layouts whose first key begins the
  // record.
  std::string r = pad(key, layout.record_length);
  const bool found = f.read(0, std::span<char>(r.data(), r.size())).is_ok();
  (void)f.close();
  // An empty result means either that the file could not be opened or that no record was read for
  // the key.
  return found ? r : "";
}

FaultDrive::FaultDrive(const LocalCentral& central, int pause_ms, const std::string& last_update,
                       const std::string& stamps)
    : TestDrive(pause_ms) {
  // The base class has made only ZQ\PRG and the set files by now; the other working folders are
  // added here.
  for (const char* folder : {"TMP", "TX", "RX", "AT", "DTA"})
    fs::create_directories(host(std::string("C:\\ZQ\\") + folder));
  write_file(prg("SFTP.DTA"), stamps);
  write_settings(last_update);
  write_keyed(dta("BEN.DTA"), layouts::beneficiaries,
              {beneficiary_line(kCpf, "MARIA DA SILVA", "00042")});
  write_keyed(dta("AMB.DTA"), layouts::amb,
              {procedure_line(kHemograma, "HEMOGRAMA COMPLETO"),
               procedure_line(kConsulta, "CONSULTA EM CONSULTORIO")});
  write_keyed(dta("TUS.DTA"), layouts::tuss, {procedure_line("40304361", "HEMOGRAMA")});
  // The link joins kHemograma to 40304361, and both codes have a record in the tables written just
  // above.
  write_keyed(dta("TXA.DTA"), layouts::tuss_amb_links, {"00001" + kHemograma + "40304361"});
  write_installation(central);
}

void FaultDrive::write_settings(const std::string& last_update) {
  std::string codes = "00120034";
  // The two codes "0012" and "0034" fill 8 of the 36 places and zeros fill the other 28. With the
  // 50 zeros after them, the file is 86 bytes longer than last_update.
  codes.resize(36, '0');
  write_file(prg("ZQAUT.DTA"), last_update + codes + std::string(50, '0'));
}

void FaultDrive::write_installation(const LocalCentral& central,
                                    const std::map<std::string, std::string>& paths, int line_port) {
  std::map<std::string, std::string> all = {{"transfer_library", stage_dir() + "/ZQXFR.DLL"},
                                            {"client_program", stage_dir() + "/ZQXCL.EXE"}};
  for (const auto& [k, v] : paths) all[k] = v;
  auto server = central.server_settings();
  // Only the address changes with line_port; user, password and host key remain the central's, so
  // whatever listens there must lead to that server.
  if (line_port != 0) server["sftp_server_address"] = "127.0.0.1:" + std::to_string(line_port);
  write_ini({{"server", server}, {"paths", all}});
}

std::string FaultDrive::state() const { return read_file(prg("SFTP.DTA")); }
std::string FaultDrive::prg(const std::string& name) const { return host("C:\\ZQ\\PRG\\" + name); }
std::string FaultDrive::dta(const std::string& name) const { return host("C:\\ZQ\\DTA\\" + name); }
std::string FaultDrive::at(const std::string& name) const { return host("C:\\ZQ\\AT\\" + name); }

BackgroundTerminal::BackgroundTerminal(TestDrive& drive, const std::string& script,
                                       std::map<std::string, std::string> env, int timeout_s)
    : ended_(std::make_shared<std::atomic<bool>>(false)) {
  // The thread keeps references to this object and to the drive. The drive must outlive the
  // terminal, so declare it first; the script and environment are copied.
  thread_ = std::thread([this, &drive, script, env = std::move(env), timeout_s, ended = ended_] {
    result_ = drive.run_terminal(script, env, timeout_s);
    // Stored after result_ is complete, so a true ended() means that the run is over and result()
    // will hardly wait.
    ended->store(true);
  });
}

BackgroundTerminal::~BackgroundTerminal() {
  // Waits for the run to finish, which can take up to its timeout, because destroying a joinable
  // thread would end the whole test program.
  if (!joined_) thread_.join();
}

const RunResult& BackgroundTerminal::result() {
  // A thread can be joined only once; the flag lets result() be called repeatedly and tells the
  // destructor there is nothing left to wait for.
  if (!joined_) {
    thread_.join();
    joined_ = true;
  }
  return result_;
}

bool BackgroundTerminal::ended() const { return ended_->load(); }

bool no_client_running(const TestDrive& drive) {
  for (const std::string& name : folder_names(drive.host("C:\\ZQ\\PRG"))) {
    if (name.rfind("ZQXCL.GET.", 0) != 0) continue;
    const std::string text = read_file(drive.host("C:\\ZQ\\PRG\\" + name));
    const auto at = text.find("running=");
    if (at == std::string::npos) continue;
    // The number starts 8 characters on, the length of "running=".
    const long pid = std::atol(text.c_str() + at + 8);
    // Signal 0 delivers nothing and only tests whether the process exists, so an id left behind by
    // a client that has gone does not count.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) return false;
  }
  return true;
}

namespace {

// The parent's process id from /proc/PID/status (0 when it cannot be read).
long parent_of(const fs::path& proc_entry) {
  const std::string status = read_file((proc_entry / "status").string());
  // The newline in the pattern ties the match to the start of a line; the 7 skips "\nPPid:" and
  // atol passes over the blank before the number.
  const auto at = status.find("\nPPid:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 7);
}

}  // namespace

std::vector<long> client_processes(const TestDrive& drive) {
  // The link in /proc names the resolved file, so the staged path must be resolved too before the
  // two are compared.
  const fs::path client = fs::canonical(stage_dir() + "/ZQXCL.EXE");
  const std::string env = "ZQ_DRIVE_C=" + drive.root();
  std::vector<std::pair<long, long>> found;  // process, parent
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::error_code ec;
    // Entries that are not processes, have ended meanwhile or may not be read give an error here
    // and are passed over.
    if (fs::read_symlink(e.path() / "exe", ec) != client || ec) continue;
    const std::string environ = read_file((e.path() / "environ").string());
    for (std::size_t at = 0; at < environ.size(); at = environ.find('\0', at) + 1) {
      // Entries in environ end with a NUL byte. Comparing it as well keeps a drive at "/tmp/a"
      // from matching a client whose drive is "/tmp/ab".
      if (environ.compare(at, env.size() + 1, env + '\0') == 0) {
        found.emplace_back(std::atol(e.path().filename().c_str()), parent_of(e.path()));
        break;
      }
      // Without this stop, npos + 1 would wrap to 0 and the scan would begin again without end.
      if (environ.find('\0', at) == std::string::npos) break;
    }
  }
  // A client starts no client: a process that one made of itself (under
  // the sanitizers, the leak checker's tracer at the client's exit is a
  // clone with its program and environment) is not another client.
  std::vector<long> out;
  for (const auto& [pid, parent] : found)
    if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == parent; }))
      out.push_back(pid);
  return out;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds every) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the clock, so even a zero timeout gives the condition one chance.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}

int occurrences(const std::string& host_path, const std::string& needle) {
  const std::string text = read_file(host_path);
  int n = 0;
  // The search moves on by one character, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

std::vector<nlohmann::json> transcript(const TestDrive& drive) {
  std::vector<nlohmann::json> out;
  const std::string text = read_file(drive.transcript_path());
  std::size_t at = 0;
  // Only lines closed by a newline are parsed. The terminal may still be writing, and half a last
  // line would make the JSON parser throw.
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', at)) {
    if (end > at) out.push_back(nlohmann::json::parse(text.substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

std::vector<nlohmann::json> runs_of(const std::vector<nlohmann::json>& all,
                                    const std::string& procedure) {
  std::vector<nlohmann::json> out;
  for (const auto& j : all)
    if (j.value("set", "") == "ZQAUT" && j.value("procedure", "") == procedure) out.push_back(j);
  return out;
}

std::vector<std::string> messages(const std::vector<nlohmann::json>& all) {
  std::vector<std::string> out;
  for (const auto& j : runs_of(all, "MENSAGEM")) out.push_back(j.value("message_text", ""));
  return out;
}

std::vector<std::string> collapsed_notices(const std::vector<nlohmann::json>& all) {
  std::vector<std::string> out;
  for (const auto& j : runs_of(all, "PUT-AVISO")) {
    const std::string n = j.value("notice_text", "");
    // Only neighbours are merged, and empty notices do not separate them: A, A, "", A, B, A gives
    // A, B, A.
    if (!n.empty() && (out.empty() || out.back() != n)) out.push_back(n);
  }
  return out;
}

nlohmann::json result_grid(const std::vector<nlohmann::json>& all) {
  bool done = false;
  for (const auto& j : all) {
    // Grids shown before the first kDone notice are skipped, so the result is the first one
    // displayed after it. If there is none, the caller gets an empty object.
    if (j.value("procedure", "") == "PUT-AVISO" && j.value("notice_text", "") == kDone) done = true;
    if (done && j.value("procedure", "") == "PUT-MATRIZ") return j;
  }
  return nlohmann::json::object();
}

std::vector<std::string> strings(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.get<std::string>());
  return out;
}

std::string authorize_and_confirm_script() {
  std::string s = "GET-MEDICO provider_code=" + kProvider + "\nGET-CPF entered_cpf=" + kCpf + "\n";
  // Both codes, like kCpf above, have records in the tables that FaultDrive writes, so the
  // searches have something to find. Each code takes three steps: search, pick and ROT-INC.
  for (const std::string& code : {kHemograma, kConsulta})
    s += "GET-TIPO event=5 search_type=1 search_text=" + code + "\nGET-VETOR pick=1\nROT-INC\n";
  s += "GET-TIPO event=A\nROT-CONFIRMA\nMENSAGEM\nGET-CPF event=X\nGET-MEDICO event=Z\n";
  return s;
}

std::vector<std::string> hon_records(const FaultDrive& drive) {
  return confirmed_records(drive.root());
}

bool all_digits(const std::string& s) {
  // The emptiness test is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> folder_names(const std::string& host_folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception. The order
  // of the iterator is unspecified, hence the sort below.
  for (const auto& e : fs::directory_iterator(host_folder, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool cut_connections(const LocalCentral& central, const std::vector<std::string>& states) {
  if (!exists("/usr/bin/ss")) return false;
  // The -K option makes ss close the sockets it matches, -t limits it to TCP and -n keeps ports
  // numeric. The filter below takes the central's port as the local address, so it is the server's
  // side that is closed.
  std::vector<std::string> args = {"-K", "-tn"};
  for (const std::string& state : states) args.insert(args.end(), {"state", state});
  args.insert(args.end(), {"src", "127.0.0.1:" + std::to_string(central.port())});
  return run_program("/usr/bin/ss", args).exit_status == 0;
}

void restart(LocalCentral& central, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    try {
      central.start();
      return;
    } catch (const std::runtime_error&) {
      // The deadline is looked at only after a failed start, so at least one attempt is made and
      // the last error reaches the caller. One attempt may itself wait up to 20 s for READY,
      // beyond the patience given.
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
    (void)cut_connections(central, {"time-wait", "fin-wait-1", "fin-wait-2", "closing", "last-ack"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void wait_for_unanswered(const LocalCentral& central, BackgroundTerminal& terminal,
                         const std::string& kind) {
  const std::string arrived = "UNANSWERED RX/0012." + kind;
  ASSERT_TRUE(wait_until([&] {
    // An early end of the terminal also stops the wait, so the test fails at once with the
    // terminal's error output below instead of running into the timeout.
    return central.log().find(arrived) != std::string::npos || terminal.ended();
  })) << central.log();
  // A failed ASSERT leaves only this function; a caller that must not go on has to check for the
  // fatal failure itself.
  ASSERT_FALSE(terminal.ended()) << terminal.result().err;
}

void place_answer(const LocalCentral& central, const std::string& name, const std::string& bytes) {
  // Written in spool and renamed into TX, so a client looking there finds the whole answer or
  // none.
  const std::string aside = central.root() + "/spool/.garbage-" + name;
  write_file(aside, bytes);
  fs::rename(aside, central.home() + "TX/" + name);
}

}  // namespace zq::test::faults
