// The stage of one browser test case: a fresh drive with small reference
// tables (names with accents, "º", "ª" and "ç"), a local central with the
// case's rules, and the staged ZQAUT with the web front-end and no browser
// of its own. Prints one JSON line with the page's address and the
// drive's folder, waits for the program to end, then prints a last line
// with its exit status, the procedures HON.DTA holds and the host paths of
// its log and transcript. Stopping the central and the folders' removal
// are left to the end of this process.
//
//   zq_web_stage CASE [--rules JSON] [--pause MS] [--install] [--stale] [--tables DIR]
//
// While the program runs, a line on standard input acts on the central and
// is answered with {"reply": LINE} once done (for the cases of a central
// that goes away): "central stop", "central start" (the same port, root and
// host key), "rules JSON" (the responder's new rules).
//
// --install: a first start (no state file: the installation form comes first);
// --stale: the tables were last updated long ago (the library's update
// runs at the start); --tables: the reference tables of DIR (BEN.DTA,
// AMB.DTA, TUS.DTA, TXA.DTA; linked, else copied) instead of the small
// ones (for the benchmark's million beneficiaries); --layout-only: the
// drive alone, no program started.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fleet.h"
#include "local_central.h"
#include "test_drive.h"
#include "zq/field.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/records.h"
#include "zq/relative_file.h"
#include "zq/text_code.h"

namespace fs = std::filesystem;

namespace {

void must(zq::FileStatus st, const std::string& what) {
  if (!st.is_ok()) {
    std::cerr << what << ": status " << st.code() << "\n";
    std::exit(2);
  }
}

template <typename Record>
void write_keyed(const std::string& path, const zq::KeyedLayout& layout, const std::vector<Record>& records) {
  zq::KeyedFile file(path, layout);
  must(file.open(zq::OpenMode::output), path);
  for (const auto& r : records)
    must(file.write(std::span<const char>(reinterpret_cast<const char*>(&r), sizeof r)), path);
  must(file.close(), path);
}

struct Beneficiary {
  const char* cpf;
  const char* name;
  const char* text;
  const char* code;
};
const Beneficiary kBeneficiaries[] = {
    {"12345678909", "JOSÉ DA CONCEIÇÃO ARAÚJO", "PLANO APARTAMENTO - SÃO PAULO", "04711"},
    {"98765432100", "MARIA ÂNGELA DO AÇAÍ", "Nº 2ª VIA - ENFERMARIA 1º ANDAR", "04712"},
};
const char* const kAmb[][2] = {
    {"00040301", "HEMOGRAMA COMPLETO"},
    {"70707200", "CONSULTA EM CONSULTÓRIO (NO HORÁRIO NORMAL OU PREESTABELECIDO)"},
    {"70707278", "CONSULTA EM DOMICÍLIO"},
    {"70707340", "CONSULTA EM PRONTO SOCORRO"},
    {"70714207", "AVALIAÇÃO GERIÁTRICA AMPLA"},
    {"70714300", "CORREÇÃO DE 2º GRAU - 1ª FASE"},
};

void write_tables(const std::string& dta) {
  fs::create_directories(dta);
  std::vector<zq::beneficiary_record> ben;
  for (const auto& b : kBeneficiaries) {
    auto& r = ben.emplace_back();
    zq::put_text(zq::span(r.cpf), b.cpf);
    zq::put_text(zq::span(r.beneficiary_name), zq::to_cp1252(b.name));
    zq::put_text(zq::span(r.beneficiary_code), b.code);
    zq::put_text(zq::span(r.beneficiary_text), zq::to_cp1252(b.text));
    zq::put_text(zq::span(r.beneficiary_flag), "1");
  }
  write_keyed(dta + "/BEN.DTA", zq::layouts::beneficiaries, ben);
  std::vector<zq::amb_record> amb;
  for (const auto& p : kAmb) {
    auto& r = amb.emplace_back();
    zq::put_text(zq::span(r.amb_code), p[0]);
    zq::put_text(zq::span(r.amb_description), zq::to_cp1252(p[1]).substr(0, 50));
  }
  write_keyed(dta + "/AMB.DTA", zq::layouts::amb, amb);
  zq::tuss_record t;
  zq::put_text(zq::span(t.tuss_code), "10101012");
  zq::put_text(zq::span(t.tuss_description), zq::to_cp1252("CONSULTA EM CONSULTÓRIO"));
  write_keyed(dta + "/TUS.DTA", zq::layouts::tuss, std::vector{t});
  zq::tuss_amb_link_record l;
  zq::put_text(zq::span(l.link_number), "00001");
  zq::put_text(zq::span(l.link_amb_code), "70707200");
  zq::put_text(zq::span(l.link_tuss_code), "10101012");
  write_keyed(dta + "/TXA.DTA", zq::layouts::tuss_amb_links, std::vector{l});
}

void write_relative(const std::string& path, const std::string& record) {
  zq::RelativeFile f(path, record.size());
  must(f.open(zq::OpenMode::output), path);
  must(f.write(1, record), path);
  must(f.close(), path);
}

// One command of standard input (see the top); "" when done, else why not.
std::string act(zq::test::LocalCentral& central, const std::string& command) {
  if (command == "central stop") {
    central.stop();
  } else if (command == "central start") {
    // The port may still be held for a moment by the stopped server's
    // connections; the server binds with SO_REUSEADDR, so a few tries do.
    for (int tries = 0;; ++tries) {
      try {
        central.start();
        break;
      } catch (const std::runtime_error& e) {
        if (tries == 50) return e.what();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  } else if (command.rfind("rules ", 0) == 0) {
    central.write_rules(command.substr(6));
  } else {
    return "unknown command";
  }
  return "";
}

// Splits what arrived into whole lines; `pending` keeps a line's start.
std::vector<std::string> lines_of(std::string& pending, const char* data, std::size_t size) {
  pending.append(data, size);
  std::vector<std::string> out;
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
    out.push_back(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: zq_web_stage CASE [--rules JSON] [--pause MS] [--install] [--stale] [--tables DIR]\n";
    return 2;
  }
  // Each case's folders are named after it (several run at once).
  ::setenv("ZQ_TEST_CASE", (std::string("web.") + argv[1]).c_str(), 1);
  std::string rules = R"({"default": {"action": "authorize"}})";
  int pause_ms = 100;
  bool installing = false;
  bool stale = false;
  std::string tables;
  bool layout_only = false;  // only the drive (for a front-end started by the caller)
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rules" && i + 1 < argc) rules = argv[++i];
    else if (a == "--pause" && i + 1 < argc) pause_ms = std::atoi(argv[++i]);
    else if (a == "--install") installing = true;
    else if (a == "--stale") stale = true;
    else if (a == "--tables" && i + 1 < argc) tables = argv[++i];
    else if (a == "--layout-only") layout_only = true;
  }

  zq::test::LocalCentral central;
  central.write_rules(rules);
  zq::test::TestDrive drive(pause_ms);
  if (tables.empty()) {
    write_tables(drive.host("C:\\ZQ\\DTA"));
  } else {
    const std::string dta = drive.host("C:\\ZQ\\DTA");
    fs::create_directories(dta);
    for (const char* name : {"BEN.DTA", "AMB.DTA", "TUS.DTA", "TXA.DTA"}) {
      std::error_code ec;
      fs::create_hard_link(fs::path(tables) / name, fs::path(dta) / name, ec);
      if (ec) fs::copy_file(fs::path(tables) / name, fs::path(dta) / name);
    }
  }
  drive.write_ini({{"server", central.server_settings()},
                   {"paths",
                    {{"transfer_library", zq::test::stage_dir() + "/ZQXFR.DLL"},
                     {"client_program", zq::test::stage_dir() + "/ZQXCL.EXE"}}}});
  write_relative(drive.host("C:\\ZQ\\PRG\\ZQAUT.DTA"),
                 (stale ? "20000101" : zq::test::today()) + "0012" + std::string(32, '0') + std::string(50, '0'));
  // Without its state file the terminal starts as on its first day.
  if (!installing) write_relative(drive.host("C:\\ZQ\\PRG\\SFTP.DTA"), std::string(24, '0'));

  if (layout_only) {
    std::cout << nlohmann::json{{"url", ""}, {"drive", drive.root()}}.dump() << std::endl;
    return 0;
  }
  const std::string transcript = drive.root() + "/transcript.jsonl";
  ::setenv("ZQ_SCREEN", "web", 1);
  ::setenv("ZQ_WEB_BROWSER", "none", 1);
  ::setenv("ZQ_SCREEN_LOG", transcript.c_str(), 1);
  const std::string command = "cd '" + drive.root() + "' && exec '" + zq::test::stage_dir() + "/ZQAUT' 2>'" +
                              drive.root() + "/stderr.txt'";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return 2;
  std::string console;
  bool told = false;
  // The program's console and this stage's standard input, side by side.
  pollfd watched[2] = {{::fileno(out), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  std::string from_program;
  std::string from_caller;
  char buf[4096];
  while (watched[0].fd >= 0) {
    if (::poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents) {
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) watched[1].fd = -1;  // nobody will tell us anything more
      for (const auto& command : lines_of(from_caller, buf, n > 0 ? static_cast<std::size_t>(n) : 0)) {
        const std::string failed = act(central, command);
        std::cout << nlohmann::json{{"reply", command}, {"failed", failed}}.dump() << std::endl;
      }
    }
    if (watched[0].revents) {
      const ssize_t n = ::read(watched[0].fd, buf, sizeof buf);
      if (n <= 0) watched[0].fd = -1;
      for (std::string l : lines_of(from_program, buf, n > 0 ? static_cast<std::size_t>(n) : 0)) {
        constexpr std::string_view kSaid = "Terminal no navegador: ";
        const auto at = l.find(kSaid);
        if (!told && at != std::string::npos) {
          std::string url = l.substr(at + kSaid.size());
          while (!url.empty() && url.back() == '\r') url.pop_back();
          std::cout << nlohmann::json{{"url", url}, {"drive", drive.root()}}.dump() << std::endl;
          told = true;
        } else {
          console += l + "\n";
        }
      }
    }
  }
  console += from_program;
  const int status = ::pclose(out);
  nlohmann::json hon = nlohmann::json::array();
  for (const auto& rec : zq::test::confirmed_records(drive.root())) {
    const auto& c = *reinterpret_cast<const zq::confirmed_procedure*>(rec.data());
    hon.push_back({{"code", std::string(zq::view(c.procedure_code))},
                   {"error_mark", std::string(zq::view(c.error_mark))}});
  }
  std::cout << nlohmann::json{{"exit", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)},
                              {"console", console},
                              {"hon", hon},
                              {"log", drive.host("C:\\ZQ\\PRG\\ZQ.LOG")},
                              {"transcript", transcript}}
                   .dump()
            << std::endl;
  return 0;
}
