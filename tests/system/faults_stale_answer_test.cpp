// An answer left on the server: a wait cycle's client fetched its answer
// and the connection broke before its "rm" ran, so TX/0012.REQ stays on
// the server after the terminal has taken its local copy. The central
// answers the next request of the provider under the same name; until
// then, the next request's first wait cycle fetches the old answer.
#include <gtest/gtest.h>

#include "faults_case.h"

namespace zq::test::faults {
namespace {

// What an earlier request of this provider got, left on the server.
struct EarlierAnswer {
  const char* name;
  std::string line;
};
void PrintTo(const EarlierAnswer& c, std::ostream* os) { *os << c.name; }

std::vector<EarlierAnswer> earlier_answers() {
  // CONSULTA for another beneficiary (JOSE, code 00077), authorized.
  std::string other_beneficiary = request_line(kConsulta, "CONSULTA EM CONSULTORIO");
  other_beneficiary.replace(58, 5, "00077").replace(94, 40, pad("JOSE PEREIRA", 40));
  // CONSULTA for the same beneficiary: not what this request asks for.
  return {{"OtherBeneficiary", other_beneficiary},
          {"OtherProcedures", request_line(kConsulta, "CONSULTA EM CONSULTORIO")}};
}

class StaleAnswerFaults : public ::testing::TestWithParam<EarlierAnswer> {};

TEST_P(StaleAnswerFaults, AnswerLeftOnTheServerIsNotTakenForTheNextRequest) {
  LocalCentral central;
  // The central answers a little later than a wait cycle, as over a slow link.
  central.write_rules(R"({"default": {"action": "authorize"}, "delay_ms": {"REQ": 400}})");
  FaultDrive drive(central, 30);
  place_answer(central, "0012.REQ", GetParam().line + "\r\n");

  const std::string script = "GET-MEDICO provider_code=0012\nGET-CPF entered_cpf=" + kCpf +
                             "\nGET-TIPO event=5 search_type=1 search_text=" + kHemograma +
                             "\nGET-VETOR pick=1\nROT-INC\nGET-TIPO event=A\n"
                             "ROT-CONFIRMA event=X\nGET-TIPO event=X\nGET-CPF event=X\n"
                             "GET-MEDICO event=Z\n";
  const RunResult r = drive.run_terminal(script, {{"ZQ_SCREEN_MAX_PAUSES", "400"}});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // MARIA asked for HEMOGRAMA: the verdict shown is for HEMOGRAMA, not the
  // earlier CONSULTA, which she could otherwise confirm and have recorded.
  EXPECT_EQ(strings(result_grid(transcript(drive))["grid"]),
            std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO"})
      << "the answer of an earlier request, left on the server, was taken for this one";
  // Nor is this request's own answer left behind on the server for the
  // provider's next request to take.
  ASSERT_TRUE(wait_until([&] { return central.log().find("ANSWER TX/0012.REQ") != std::string::npos; },
                         std::chrono::seconds(10)));
  EXPECT_TRUE(wait_until([&] { return folder_names(central.home() + "TX").empty(); },
                         std::chrono::seconds(5)))
      << "TX/0012.REQ is still on the server";
}

INSTANTIATE_TEST_SUITE_P(Faults, StaleAnswerFaults, ::testing::ValuesIn(earlier_answers()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test::faults
