#include "identification.h"

#include "extension_module.h"
#include "procedure_grid.h"
#include "reinstallation.h"
#include "show_screen.h"
#include "zq/cpf.h"
#include "zq/field.h"

namespace zq::terminal {
namespace {

bool is_registered_provider(const TerminalState& s) {
  const std::string_view code = view(s.block.provider_code);
  const std::string_view slots = view(s.settings_copy.provider_codes);
  for (std::size_t slot = 0; slot < 9; ++slot)
    if (slots.substr(slot * 4, 4) == code) return true;
  return false;
}

}  // namespace

void provider_prompt_loop(TerminalState& s) {
  for (;;) {
    show_screen(s, "GET-MEDICO");
    if (event(s) == 'Z') return;
    if (event(s) == 'I') {
      reinstall(s);
      continue;
    }
    if (view(s.block.provider_code) == "0000") continue;
    if (is_registered_provider(s))
      beneficiary_prompt_loop(s);
    else
      show_message(s, "Prestador não localizado");
  }
}

// The list being typed holds nothing that must outlive this run: it is
// made anew for every beneficiary (nothing reads it after a restart), and
// the request is written from it within the same run. So its empty file
// and its open are scratch, not synced: the dozen syncs of the file, its
// journal and its folder each waited for the disk, and on a busy disk
// they made this step slow. The answer, once in, goes to a kept file.
void start_procedure_list(TerminalState& s) {
  KeyedFile& work = s.files.work;
  if (check_work(work, work.open(OpenMode::output, FileUse::scratch)).is_ok()) (void)check_work(work, work.close());
  open_procedure_files(s, FileUse::scratch);
}

bool look_up_beneficiary(TerminalState& s) {
  KeyedFile& ben = s.files.beneficiaries;
  beneficiary_record record = s.beneficiary;
  copy(record.cpf, s.block.entered_cpf);
  (void)ben.open(OpenMode::input);  // an absent file shows in the read
  if (!ben.read(0, record_bytes(record)).is_ok()) fill(record_bytes(record), '0');
  s.beneficiary = record;
  if (ben.is_open()) (void)ben.close();
  return view(s.beneficiary.cpf) != "00000000000";
}

void open_procedure_files(TerminalState& s, FileUse work_use) {
  (void)check_work(s.files.work, s.files.work.open(OpenMode::input_output, work_use));
  // The reference files keep their status; a missing one shows in the reads.
  (void)s.files.amb.open(OpenMode::input);
  (void)s.files.tuss.open(OpenMode::input);
  (void)s.files.links.open(OpenMode::input);
}

void beneficiary_prompt_loop(TerminalState& s) {
  for (;;) {
    show_screen(s, "PUT-CANCELA");
    show_screen(s, "GET-CPF");
    const char code = event(s);
    if (code == 'G') {
      run_extension_module(s);
      continue;
    }
    if (code == 'X') return;
    // A CPF whose check digits fail is a typing slip, said as such before
    // any look-up.
    if (!cpf_check_digits_hold(view(s.block.entered_cpf))) {
      show_message(s, "CPF inválido");
      continue;
    }
    if (!look_up_beneficiary(s)) {
      show_message(s, "Beneficiário não localizado");
      continue;
    }
    copy(s.block.shown_beneficiary_name, s.beneficiary.beneficiary_name);
    copy(s.block.shown_beneficiary_text, s.beneficiary.beneficiary_text);
    show_screen(s, "PUT-NOMES");
    start_procedure_list(s);
    procedure_list_loop(s);
  }
}

}  // namespace zq::terminal
