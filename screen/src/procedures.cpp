/*
 * Keeps what is known of each screen procedure in one constant table and answers lookups by
 * scanning it. Names turn into enumerators through find_procedure, which respects the table of a
 * set, or procedure_by_name, which does not. The way back, to the name or the prompt flag, goes
 * through entry. Nothing is changed at run time, so the order of calls does not matter.
 */
#include "procedures.h"

#include <array>
#include <utility>

namespace zq::screen {
namespace {

struct Entry {
  Procedure procedure;
  std::string_view name;
  bool terminal;  // in the terminal's table
  bool transfer;  // in the transfer library's table
  bool prompt;
};

// Each enumerator needs one row here. The order of the rows is free except for the last, which
// entry falls back to: an enumerator without a row would pass for TERMINA.
constexpr std::array kProcedures = {
    Entry{Procedure::ini_tela, "INI-TELA", true, false, true},
    Entry{Procedure::fim_tela, "FIM-TELA", true, false, false},
    Entry{Procedure::mensagem, "MENSAGEM", true, false, true},
    Entry{Procedure::get_medico, "GET-MEDICO", true, false, true},
    Entry{Procedure::put_cancela, "PUT-CANCELA", true, false, false},
    Entry{Procedure::get_cpf, "GET-CPF", true, false, true},
    Entry{Procedure::put_nomes, "PUT-NOMES", true, false, false},
    Entry{Procedure::put_aviso, "PUT-AVISO", true, false, false},
    Entry{Procedure::rot_autoriza, "ROT-AUTORIZA", true, false, false},
    Entry{Procedure::rot_nao_auto, "ROT-NAOAUTO", true, false, false},
    Entry{Procedure::rot_confirma, "ROT-CONFIRMA", true, false, true},
    Entry{Procedure::rot_nao_conf, "ROT-NAOCONF", true, false, false},
    Entry{Procedure::put_matriz, "PUT-MATRIZ", true, false, false},
    Entry{Procedure::get_tipo, "GET-TIPO", true, false, true},
    Entry{Procedure::get_vetor, "GET-VETOR", true, false, true},
    Entry{Procedure::rot_exc, "ROT-EXC", true, false, true},
    Entry{Procedure::rot_inc, "ROT-INC", true, false, true},
    Entry{Procedure::ret_cancela, "RET-CANCELA", true, false, false},
    Entry{Procedure::limpa1, "LIMPA1", true, false, false},
    Entry{Procedure::limpa2, "LIMPA2", true, false, false},
    Entry{Procedure::limpa3, "LIMPA3", true, false, false},
    Entry{Procedure::erro_conexao, "ERROCONEXAO", true, false, true},
    Entry{Procedure::conta_tempo, "CONTA-TEMPO", true, true, false},
    Entry{Procedure::termina, "TERMINA", false, true, false},
};

const Entry& entry(Procedure procedure) {
  for (const auto& e : kProcedures)
    if (e.procedure == procedure) return e;
  return kProcedures.back();  // not reached: every enumerator has an entry
}

}  // namespace

// The comparison is exact, so padding has to be cut off first. "CONTA-TEMPO" is found through both
// tables, "TERMINA" only through the transfer one.
std::optional<Procedure> find_procedure(ProcedureTable table, std::string_view name) {
  for (const auto& e : kProcedures) {
    const bool in_table = table == ProcedureTable::terminal ? e.terminal : e.transfer;
    if (in_table && e.name == name) return e.procedure;
  }
  return std::nullopt;
}

// A name stands in one row at most, so the first match is the answer whichever table it belongs
// to.
std::optional<Procedure> procedure_by_name(std::string_view name) {
  for (const auto& e : kProcedures)
    if (e.name == name) return e.procedure;
  return std::nullopt;
}

// The view points at a string literal and stays valid for the whole run.
std::string_view name_of(Procedure procedure) { return entry(procedure).name; }

bool is_prompt(Procedure procedure) { return entry(procedure).prompt; }

}  // namespace zq::screen
