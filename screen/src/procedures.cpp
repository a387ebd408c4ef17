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

constexpr std::array kProcedures = {
    Entry{Procedure::kIniTela, "INI-TELA", true, false, true},
    Entry{Procedure::kFimTela, "FIM-TELA", true, false, false},
    Entry{Procedure::kMensagem, "MENSAGEM", true, false, true},
    Entry{Procedure::kGetMedico, "GET-MEDICO", true, false, true},
    Entry{Procedure::kPutCancela, "PUT-CANCELA", true, false, false},
    Entry{Procedure::kGetCpf, "GET-CPF", true, false, true},
    Entry{Procedure::kPutNomes, "PUT-NOMES", true, false, false},
    Entry{Procedure::kPutAviso, "PUT-AVISO", true, false, false},
    Entry{Procedure::kRotAutoriza, "ROT-AUTORIZA", true, false, false},
    Entry{Procedure::kRotNaoAuto, "ROT-NAOAUTO", true, false, false},
    Entry{Procedure::kRotConfirma, "ROT-CONFIRMA", true, false, true},
    Entry{Procedure::kRotNaoConf, "ROT-NAOCONF", true, false, false},
    Entry{Procedure::kPutMatriz, "PUT-MATRIZ", true, false, false},
    Entry{Procedure::kGetTipo, "GET-TIPO", true, false, true},
    Entry{Procedure::kGetVetor, "GET-VETOR", true, false, true},
    Entry{Procedure::kRotExc, "ROT-EXC", true, false, true},
    Entry{Procedure::kRotInc, "ROT-INC", true, false, true},
    Entry{Procedure::kRetCancela, "RET-CANCELA", true, false, false},
    Entry{Procedure::kLimpa1, "LIMPA1", true, false, false},
    Entry{Procedure::kLimpa2, "LIMPA2", true, false, false},
    Entry{Procedure::kLimpa3, "LIMPA3", true, false, false},
    Entry{Procedure::kErroConexao, "ERROCONEXAO", true, false, true},
    Entry{Procedure::kContaTempo, "CONTA-TEMPO", true, true, false},
    Entry{Procedure::kTermina, "TERMINA", false, true, false},
};

const Entry& entry(Procedure procedure) {
  for (const auto& e : kProcedures)
    if (e.procedure == procedure) return e;
  return kProcedures.back();  // not reached: every enumerator has an entry
}

}  // namespace

std::optional<Procedure> find_procedure(ProcedureTable table, std::string_view name) {
  for (const auto& e : kProcedures) {
    const bool in_table = table == ProcedureTable::kTerminal ? e.terminal : e.transfer;
    if (in_table && e.name == name) return e.procedure;
  }
  return std::nullopt;
}

std::optional<Procedure> procedure_by_name(std::string_view name) {
  for (const auto& e : kProcedures)
    if (e.name == name) return e.procedure;
  return std::nullopt;
}

std::string_view name_of(Procedure procedure) { return entry(procedure).name; }

bool is_prompt(Procedure procedure) { return entry(procedure).prompt; }

}  // namespace zq::screen
