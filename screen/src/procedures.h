// The screen procedures the runtime knows, and the two procedure tables a
// set can have: the terminal's set holds every procedure the terminal runs,
// the transfer library's set holds "TERMINA" and "CONTA-TEMPO".
#pragma once

#include <optional>
#include <string_view>

namespace zq::screen {

enum class Procedure {
  ini_tela,
  fim_tela,
  mensagem,
  get_medico,
  put_cancela,
  get_cpf,
  put_nomes,
  put_aviso,
  rot_autoriza,
  rot_nao_auto,
  rot_confirma,
  rot_nao_conf,
  put_matriz,
  get_tipo,
  get_vetor,
  rot_exc,
  rot_inc,
  ret_cancela,
  limpa1,
  limpa2,
  limpa3,
  erro_conexao,
  conta_tempo,
  termina,
};

enum class ProcedureTable {
  terminal,  // data is a zq::screen::data_block
  transfer,  // data is the library's one-character screen_data
};

// The procedure of that exact name in the table, if the table has it.
std::optional<Procedure> find_procedure(ProcedureTable table, std::string_view name);
// The procedure of that exact name in any table.
std::optional<Procedure> procedure_by_name(std::string_view name);
std::string_view name_of(Procedure procedure);

// A prompt returns to the program after a person has acted (and in the
// script front-end consumes one script line).
bool is_prompt(Procedure procedure);

}  // namespace zq::screen
