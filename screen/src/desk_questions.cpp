/*
 * Builds the texts of the two confirmation questions, with the number of lines at stake worded in
 * singular or plural.
 */
#include "desk_questions.h"

namespace zq::screen::desk {
namespace {

std::string procedures(int n) { return std::to_string(n) + (n == 1 ? " procedimento" : " procedimentos"); }

}  // namespace

bool closing_list_asks(int lines) { return lines > 0; }

Question close_list_question(int lines) {
  return {"Fechar a lista",
          {"A lista tem " + procedures(lines) + ".", "Fechar a lista e descartar o que foi lançado?"},
          "Fechar",
          false};
}

Question leave_question(int lines) {
  Question q{"Sair do programa", {}, "Sair", false};
  // With an empty list nothing is discarded, so only the closing question is put.
  if (lines > 0) q.lines.push_back("A lista de " + procedures(lines) + " será descartada.");
  q.lines.push_back("Encerrar o programa de autorização?");
  return q;
}

}  // namespace zq::screen::desk
