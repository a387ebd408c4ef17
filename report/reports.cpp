/*
 * Builds the billing report and the beneficiary history from HON.DTA and turns each outcome into
 * an exit status. run_report opens the file and hands the same HonReader down. billing and history
 * each select records and read before write_report opens the output, so an empty period or an
 * unreadable file ends the run with no output begun. write_report then drives the fixed order
 * open, begin, body, end, finish, and the status returned by the body decides whether the output
 * is finished.
 */
#include "reports.h"

#include <map>
#include <vector>

#include "dates.h"
#include "output.h"
#include "report_writer.h"
#include "zq/cpf.h"
#include "zq/field.h"
#include "zq/folder_join.h"
#include "zq/hon_reader.h"
#include "zq/keyed_file.h"
#include "zq/keyed_layout.h"
#include "zq/text_code.h"

namespace zq::report {
namespace {

// A start of all zeros or an end of all nines means that side is open, so it is left out of the
// wording: from 20260101 to 99999999 gives "a partir de" and the first date only.
std::string period_text(const Request& r) {
  if (r.from == "00000000" && r.to == "99999999") return "todos os registros";
  if (r.from == "00000000") return "até " + show_date(r.to);
  if (r.to == "99999999") return "a partir de " + show_date(r.from);
  return show_date(r.from) + " a " + show_date(r.to);
}

// Expects the 11 digits without punctuation: 12345678901 becomes 123.456.789-01. substr throws
// std::out_of_range when the text has fewer than 9 characters.
std::string cpf_text(const std::string& c) {
  return c.substr(0, 3) + "." + c.substr(3, 3) + "." + c.substr(6, 3) + "-" + c.substr(9, 2);
}

// Why HON.DTA cannot be read, by its status.
std::string hon_problem(const HonReader& hon, FileStatus st) {
  // Path and status go into every message, so the last, general wording still identifies a status
  // that has no branch of its own.
  const std::string where = " (" + hon.path() + ", status " + std::string(st.code()) + ")";
  if (st == FileStatus::no_file()) return "HON.DTA não encontrado" + where + ".";
  if (st == FileStatus::wrong_layout())
    return "HON.DTA não é um arquivo de procedimentos confirmados" + where + ".";
  if (st == FileStatus::not_permitted()) return "HON.DTA não pode ser lido (sem permissão)" + where + ".";
  return "HON.DTA não pôde ser lido" + where + ".";
}

// A report whose first record has been read: opens the output, streams the
// records into a writer through `body`, and closes it.
template <typename Body>
int write_report(const Request& request, const PathSettings& paths, const Heading& heading,
                 std::ostream& messages, HonReader& hon, Body body) {
  Output output(request, paths.pdf_program);
  std::string error;
  if (!output.open(error)) {
    messages << error << '\n';
    return kOutputFailed;
  }
  const auto writer = make_writer(request.format, output.stream());
  writer->begin(heading);
  const FileStatus st = body(*writer);
  // Checked before end() and finish(): any status but success or end of file returns here, so
  // finish() is not reached for a partial report.
  if (!st.is_ok() && !st.is_end()) {
    messages << hon_problem(hon, st) << " O relatório ficou incompleto e não foi escrito.\n";
    return kHonUnreadable;
  }
  writer->end();
  if (!output.finish(error)) {
    messages << error << '\n';
    return kOutputFailed;
  }
  return kWritten;
}

int billing(const Request& r, const PathSettings& paths, const std::string& produced,
            std::ostream& messages, HonReader& hon) {
  if (r.provider.empty())
    hon.select_all_providers(r.from, r.to);
  else
    hon.select_provider(r.provider, r.from, r.to);
  // The first record is read before write_report so that an empty selection can return with no
  // output opened. The lambda captures p and st by reference, and its loop handles this record
  // before it calls next() again.
  confirmed_procedure p;
  FileStatus st = hon.next(p);
  if (st.is_end()) {
    messages << "Nenhum procedimento registrado"
             << (r.provider.empty() ? "" : " para o prestador " + r.provider) << " no período "
             << period_text(r) << ".\n";
    return kNothingRecorded;
  }
  if (!st.is_ok()) {
    messages << hon_problem(hon, st) << '\n';
    return kHonUnreadable;
  }
  Heading heading;
  heading.title = "Faturamento: procedimentos registrados";
  heading.lines.push_back("Período: " + period_text(r));
  heading.lines.push_back(r.provider.empty() ? "Prestadores: todos" : "Prestador: " + r.provider);
  heading.produced = produced;
  return write_report(r, paths, heading, messages, hon, [&](ReportWriter& w) {
    Summary summary;
    std::map<std::string, ProcedureTotal> procedures;
    std::string provider;
    Count group;
    for (; st.is_ok(); st = hon.next(p)) {
      // A change of code closes one group and opens the next, so a provider's records must come
      // together: codes 0001, 0001, 0002 give two groups, while 0001, 0002, 0001 would give three
      // and total 0001 twice.
      if (provider != view(p.provider_code)) {
        // An empty provider means that no group has begun; without this test a total would come
        // out ahead of the first heading.
        if (!provider.empty()) {
          w.group_end("Total do prestador " + provider, group);
          summary.providers.push_back({provider, group});
        }
        provider = view(p.provider_code);
        group = {};
        w.group("Prestador " + to_utf8(provider));
      }
      w.line(p);
      group.add(p);
      summary.all.add(p);
      // operator[] makes an empty entry when a code is first met, and the empty t.code reveals it.
      // The description therefore comes from the first record with that code, even if later ones
      // word it differently.
      ProcedureTotal& t = procedures[std::string(view(p.procedure_code))];
      if (t.code.empty()) {
        t.code = view(p.procedure_code);
        t.description = field_text(view(p.procedure_description));
      }
      t.count.add(p);
    }
    // The loop closes a group only when another provider follows, so the last one is closed here.
    // A group is surely open, since billing enters with one record read.
    w.group_end("Total do prestador " + to_utf8(provider), group);
    summary.providers.push_back({provider, group});
    // The map iterates by ascending key, which gives the order Summary requires.
    for (auto& [code, total] : procedures) summary.procedures.push_back(std::move(total));
    w.summary(summary);
    // Either end of file or the error that stopped the loop; write_report tells them apart.
    return st;
  });
}

// The beneficiary's code and name from BEN.DTA by CPF; the exit status
// when it is not there.
int find_cpf(const Request& r, const PathSettings& paths, std::ostream& messages, std::string& code,
             std::string& name) {
  KeyedFile ben(in_folder(paths.tables_folder, "BEN.DTA"), layouts::beneficiaries);
  FileStatus st = ben.open_read_only();
  if (!st.is_ok()) {
    messages << "BEN.DTA não pôde ser aberto (" << ben.path() << ", status " << st.code()
             << "): não é possível procurar o CPF.\n";
    return kCpfUnknown;
  }
  beneficiary_record rec;
  // The record serves both ways: it goes in as spaces plus the CPF to look up, and read() puts the
  // record found in the same bytes, from which code and name are taken.
  std::memset(&rec, ' ', sizeof rec);
  put_text(span(rec.cpf), r.cpf);
  st = ben.read(0, std::span<char>(reinterpret_cast<char*>(&rec), sizeof rec));
  (void)ben.close();
  if (!st.is_ok()) {
    // Every failed read gives kCpfUnknown, but the status is shown only when it is something other
    // than not found. The check digits serve only to word this message; a CPF that was found is
    // used without testing them here.
    messages << "CPF " << cpf_text(r.cpf) << " não encontrado em BEN.DTA"
             << (st == FileStatus::not_found() ? "" : " (status " + std::string(st.code()) + ")")
             << (cpf_check_digits_hold(r.cpf)
                     ? ""
                     : " (os dígitos verificadores deste CPF não conferem: confira o número)")
             << ".\n";
    return kCpfUnknown;
  }
  code = view(rec.beneficiary_code);
  name = field_text(view(rec.beneficiary_name));
  // kWritten is zero and here means just that the lookup worked; history goes on when it gets it.
  return kWritten;
}

// The history, newest first: HON.DTA gives a beneficiary's records oldest
// first, so they are read again one month at a time from the newest month
// back, each month (one person's month: a few records) turned round.
int history(const Request& r, const PathSettings& paths, const std::string& produced,
            std::ostream& messages, HonReader& hon) {
  std::string code = r.beneficiary_code, name;
  if (!r.cpf.empty())
    if (int rc = find_cpf(r, paths, messages, code, name); rc != kWritten) return rc;

  hon.select_beneficiary(code, r.from, r.to);
  confirmed_procedure p;
  FileStatus st;
  std::uint64_t total = 0;
  std::string oldest, newest;
  // First pass: counts the records and notes the date range without keeping any record. oldest
  // comes from the first record and newest from the last, so both depend on ascending dates. The
  // name is taken from the records when no CPF lookup supplied it.
  while ((st = hon.next(p)).is_ok()) {
    if (total++ == 0) oldest = view(p.run_date);
    newest = view(p.run_date);
    if (name.empty()) name = field_text(view(p.beneficiary_name));
  }
  if (!st.is_end()) {
    messages << hon_problem(hon, st) << '\n';
    return kHonUnreadable;
  }
  if (total == 0) {
    messages << "Nenhum procedimento registrado para o beneficiário " << code
             << (r.cpf.empty() ? "" : " (CPF " + cpf_text(r.cpf) + ")") << " no período "
             << period_text(r) << ".\n";
    return kNothingRecorded;
  }
  Heading heading;
  heading.title = "Histórico do beneficiário";
  heading.lines.push_back("Beneficiário: " + code + " " + to_utf8(name));
  if (!r.cpf.empty()) heading.lines.push_back("CPF: " + cpf_text(r.cpf));
  heading.lines.push_back("Período: " + period_text(r));
  heading.produced = produced;
  return write_report(r, paths, heading, messages, hon, [&](ReportWriter& w) {
    Summary summary;
    w.group("");
    std::vector<confirmed_procedure> month;
    // Goes back while the month's end is not before the oldest date. With oldest 20260215 and
    // newest 20260410 it visits April, March and February; January ends before 20260215 and stops
    // the loop. YYYYMMDD texts sort as dates, so comparing strings is enough.
    for (Period m = month_of(newest); m.to >= oldest; m = month_of(previous_month(m.from))) {
      // Clips the month to the requested range, so a request from 20260310 does not bring in the
      // first nine days of March.
      hon.select_beneficiary(code, std::max(m.from, r.from), std::min(m.to, r.to));
      month.clear();
      while ((st = hon.next(p)).is_ok()) month.push_back(p);
      // Leaving with the failed status makes write_report give up the output instead of finishing
      // a history with a gap.
      if (!st.is_end()) return st;
      for (auto it = month.rbegin(); it != month.rend(); ++it) {
        w.line(*it);
        summary.all.add(*it);
      }
    }
    // Compares the lines written with the first pass's count; a difference means records whose
    // date fell in none of the months visited. The warning goes to messages, and the report is
    // still written.
    if (summary.all.confirmed + summary.all.errors != total)
      messages << "Aviso: " << total - (summary.all.confirmed + summary.all.errors)
               << " registro(s) com data inválida ficaram fora do histórico.\n";
    w.summary(summary);
    // The month loop ends by its own condition, so success is reported explicitly as end of file.
    return FileStatus::end_of_file();
  });
}

}  // namespace

// HON.DTA is opened before the kind is looked at, so when it fails a history returns
// kHonUnreadable without its CPF being looked up.
int run_report(const Request& request, const PathSettings& paths, const std::string& produced,
               std::ostream& messages) {
  HonReader hon(in_folder(paths.tables_folder, "HON.DTA"));
  if (const FileStatus st = hon.open(); !st.is_ok()) {
    messages << hon_problem(hon, st) << '\n';
    return kHonUnreadable;
  }
  return request.kind == Kind::history ? history(request, paths, produced, messages, hon)
                                       : billing(request, paths, produced, messages, hon);
}

}  // namespace zq::report
