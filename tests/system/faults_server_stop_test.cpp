// The central's server cannot be reached at some moment of an exchange:
// - it stops while the terminal waits for an answer: the operator is told
//   through "ERROCONEXAO" within ten wait cycles, and once the server is
//   back with the same port and host key the answer is taken;
// - it is away at the moment the request is sent: the send says so at
//   once ("ERROCONEXAO"), "Y" after the server is back sends again, and
//   the exchange completes with no request lost.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "faults_case.h"
#include "zq/text_code.h"

namespace zq::test::faults {
namespace {

// Long enough that one client run (about 0.1 s on loopback) ends within a
// cycle, so the outcome of the run before is known at each fetch.
constexpr int kPauseMs = 200;

// The fixture's script with `line` put in after the line that starts with
// `after` (the prompt after which the program shows the connection error).
std::string script_with(const std::string& after, const std::string& line) {
  std::string s = authorize_and_confirm_script();
  const auto at = s.find(after);
  const auto end = s.find('\n', at) + 1;
  return s.insert(end, line + "\n");
}

// The position of the first run of `procedure` in the terminal's set, or
// all.size().
std::size_t first_run(const std::vector<nlohmann::json>& all, const std::string& procedure) {
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].value("set", "") == "ZQAUT" && all[i].value("procedure", "") == procedure) return i;
  return all.size();
}

void expect_both_recorded(const FaultDrive& drive) {
  const auto hon = hon_records(drive);
  ASSERT_EQ(hon.size(), 2u);
  const std::string codes[] = {kHemograma, kConsulta};
  const std::string descriptions[] = {"HEMOGRAMA COMPLETO", "CONSULTA EM CONSULTORIO"};
  using R = confirmed_procedure;
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(codes[i]);
    const std::string& h = hon[i];
    EXPECT_EQ(hon_field(h, &R::run_date), today());
    EXPECT_EQ(hon_field(h, &R::beneficiary_code), "00042");
    EXPECT_EQ(hon_field(h, &R::provider_code), kProvider);
    EXPECT_EQ(hon_field(h, &R::procedure_code), codes[i]);
    EXPECT_EQ(hon_field(h, &R::beneficiary_flag), "3");
    EXPECT_TRUE(all_digits(hon_field(h, &R::central_number_1))) << h;
    EXPECT_EQ(hon_field(h, &R::central_number_2), today());
    EXPECT_TRUE(all_digits(hon_field(h, &R::central_number_3))) << h;
    EXPECT_EQ(hon_field(h, &R::filler), "     ");
    EXPECT_EQ(hon_field(h, &R::procedure_description), pad(descriptions[i], 50));
    EXPECT_EQ(hon_field(h, &R::beneficiary_name), pad("MARIA DA SILVA", 40));
    EXPECT_EQ(hon_field(h, &R::error_mark), "     ");
  }
}

struct StopCase {
  const char* name;
  const char* kind;     // the exchange left unanswered until the restart
  const char* waiting;  // its wait notice
  const char* prompt;   // the script line before the wait
};

// Test names show the case by its name only.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ServerStop : public ::testing::TestWithParam<StopCase> {};

// The server goes away once the exchange has reached it; the clients that
// start meanwhile find nobody to talk to, and the wait says so.
TEST_P(ServerStop, OperatorIsToldWithinTenCyclesAndTheWaitCompletesWhenTheServerIsBack) {
  const StopCase& c = GetParam();
  LocalCentral central;
  central.write_rules(std::string(R"({"default": {"action": "authorize"}, "never_answer": [")") +
                      c.kind + "\"]}");
  FaultDrive drive(central, kPauseMs);
  const std::string transcript_path = drive.transcript_path();
  const std::string gate = drive.root() + "/server-back";
  // "N": the operator does not ask for anything; the wait goes on.
  BackgroundTerminal terminal(drive, script_with(c.prompt, "ERROCONEXAO event=N after=" + gate),
                              {{"ZQ_SCREEN_MAX_PAUSES", "400"}});
  const std::string arrived = std::string("UNANSWERED RX/0012.") + c.kind;
  ASSERT_TRUE(wait_until([&] { return central.log().find(arrived) != std::string::npos; }))
      << "the exchange never reached the central:\n" << central.log();
  // The central sees the file before the send's client has its last reply
  // and has logged off: stopped in between, the send rightly says that it
  // does not know the file arrived. The stop comes once the wait has begun.
  ASSERT_TRUE(wait_until([&] {
    return occurrences(transcript_path, c.waiting) > 0 || terminal.ended();
  })) << "the wait never began:\n" << read_file(drive.prg("ZQ.LOG"));
  ASSERT_FALSE(terminal.ended()) << terminal.result().err;
  central.stop();
  const int waits_at_stop = occurrences(transcript_path, c.waiting);
  // The library tells the wait that its fetches cannot reach the server.
  ASSERT_TRUE(wait_until([&] {
    return occurrences(drive.prg("ZQ.LOG"), "could not reach the server") > 0 || terminal.ended();
  })) << "no fetch was answered \"9\":\n" << read_file(drive.prg("ZQ.LOG"));
  ASSERT_FALSE(terminal.ended()) << terminal.result().err;
  // The front-end holds the connection error's answer at the gate: the
  // cycles stop there. Back with the same root, then the operator answers.
  ASSERT_TRUE(wait_until([&] {
    const int n = occurrences(transcript_path, c.waiting);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPauseMs));
    return n == occurrences(transcript_path, c.waiting);
  })) << "the wait never stopped at \"ERROCONEXAO\"";
  const int waits_at_error = occurrences(transcript_path, c.waiting);
  EXPECT_LE(waits_at_error - waits_at_stop, 11) << "\"ERROCONEXAO\" came later than ten cycles";
  central.write_rules(R"({"default": {"action": "authorize"}})");
  restart(central);
  write_file(gate, "");

  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto all = transcript(drive);
  EXPECT_EQ(collapsed_notices(all),
            (std::vector<std::string>{kSending, kWaiting, kDone, kConfirming, kWaitingConfirmation}));
  EXPECT_EQ(runs_of(all, "ERROCONEXAO").size(), 1u);
  EXPECT_EQ(strings(result_grid(all)["grid"]),
            (std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO",
                                      "AUTORIZADO 10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(messages(all), std::vector<std::string>{kRecorded});
  expect_both_recorded(drive);
  // Nothing is left in the inbox, and once the last clients have ended no
  // answer is left on the server.
  EXPECT_EQ(folder_names(drive.host("C:\\ZQ\\RX\\")), std::vector<std::string>{});
  EXPECT_TRUE(wait_until([&] {
    return folder_names(central.home() + "TX").empty() && folder_names(central.home() + "RX").empty();
  }, std::chrono::seconds(20)))
      << "left on the server: TX " << folder_names(central.home() + "TX").size() << ", RX "
      << folder_names(central.home() + "RX").size();
}

// The server is away at the moment the request is sent: the send waits
// for its client, which finds nobody, and says so with "ERROCONEXAO"; the
// operator answers "Y" once the server is back, the request is sent again
// and the exchange completes.
TEST(ServerStopFaults, ServerAwayWhenTheRequestIsSentAndBackDuringTheWait) {
  LocalCentral central;
  FaultDrive drive(central, kPauseMs);
  const std::string gate = drive.root() + "/server-back";
  central.stop();

  BackgroundTerminal terminal(drive, script_with("GET-TIPO event=A", "ERROCONEXAO event=Y after=" + gate),
                              {{"ZQ_SCREEN_MAX_PAUSES", "200"}});
  // Within one client run (its connection time-out at most).
  ASSERT_TRUE(wait_until([&] {
    return occurrences(drive.prg("ZQ.LOG"), "0012.REQ was not sent") > 0 || terminal.ended();
  }, std::chrono::seconds(30))) << "the send never said that the request did not arrive";
  ASSERT_FALSE(terminal.ended()) << terminal.result().err;
  EXPECT_EQ(occurrences(drive.transcript_path(), kWaiting), 0) << "the wait began without a request";
  restart(central);
  write_file(gate, "");

  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto all = transcript(drive);
  // The connection error came at the send, before any wait.
  EXPECT_LT(first_run(all, "ERROCONEXAO"), first_run(all, "CONTA-TEMPO"));
  EXPECT_EQ(runs_of(all, "ERROCONEXAO").size(), 1u);
  EXPECT_EQ(messages(all), std::vector<std::string>{kRecorded});
  expect_both_recorded(drive);
}

// The local central comes back on its port after it was stopped with a
// connection open. Stopping it then closes the connection from the
// server's side, which leaves the server's end in TIME-WAIT for a minute;
// a listener that does not set SO_REUSEADDR cannot bind the port meanwhile.
TEST(LocalCentralFaults, RestartAfterItClosedAConnection) {
  LocalCentral central;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(central.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  // Until the server's banner (and later its end of the connection) arrive.
  const auto read_until = [fd](const std::function<bool(ssize_t)>& done) {
    char buf[512];
    for (int i = 0; i < 200; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (done(n)) return true;
    }
    return false;
  };
  EXPECT_TRUE(read_until([](ssize_t n) { return n > 0; })) << "no banner from the server";
  central.stop();
  EXPECT_TRUE(read_until([](ssize_t n) { return n <= 0; })) << "the server kept the connection";
  ::close(fd);

  try {
    central.start();
  } catch (const std::runtime_error& e) {
    FAIL() << "the central could not come back on its port: " << e.what();
  }
  EXPECT_TRUE(central.running());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServerStop,
    ::testing::Values(StopCase{"DuringTheAuthorizationWait", "REQ", kWaiting, "GET-TIPO event=A"},
                      StopCase{"DuringTheConfirmationWait", "AUT", kWaitingConfirmation,
                               "ROT-CONFIRMA"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test::faults
