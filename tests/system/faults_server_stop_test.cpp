// The central's server stops while a terminal waits for an answer and comes
// back a little later with the same port and host key: the terminal keeps
// waiting, then completes, and HON.DTA holds the confirmed procedures.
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

constexpr int kPauseMs = 50;
// Cycles the terminal must go on waiting while the server is away.
constexpr int kCyclesWithoutServer = 4;

struct StopCase {
  const char* name;
  const char* kind;     // the exchange left unanswered until the restart
  const char* waiting;  // its wait notice
};

// Test names show the case by its name only.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ServerStop : public ::testing::TestWithParam<StopCase> {};

// The server goes away once the exchange has reached it; whatever clients
// start meanwhile find nobody to talk to.
TEST_P(ServerStop, TerminalKeepsWaitingAndCompletesWhenTheServerIsBack) {
  const StopCase& c = GetParam();
  LocalCentral central;
  central.write_rules(std::string(R"({"default": {"action": "authorize"}, "never_answer": [")") +
                      c.kind + "\"]}");
  FaultDrive drive(central, kPauseMs);
  const std::string transcript_path = drive.transcript_path();
  const std::string waiting = c.waiting;

  BackgroundTerminal terminal(drive, authorize_and_confirm_script(),
                              {{"ZQ_SCREEN_MAX_PAUSES", "400"}});
  const std::string arrived = std::string("UNANSWERED RX/0012.") + c.kind;
  ASSERT_TRUE(wait_until([&] { return central.log().find(arrived) != std::string::npos; }))
      << "the exchange never reached the central:\n" << central.log();
  central.stop();
  const int waits_at_stop = occurrences(transcript_path, waiting);
  const int refused_at_stop = occurrences(drive.prg("ZQXCL.LOG"), "Connection refused");
  ASSERT_TRUE(wait_until([&] {
    return occurrences(transcript_path, waiting) >= waits_at_stop + kCyclesWithoutServer ||
           terminal.ended();
  })) << "the terminal stopped waiting";
  ASSERT_FALSE(terminal.ended()) << terminal.result().err;
  // The clients of those cycles really found no server.
  EXPECT_GT(occurrences(drive.prg("ZQXCL.LOG"), "Connection refused"), refused_at_stop);

  // Back with the same root: the exchange left in RX/ is answered now.
  central.write_rules(R"({"default": {"action": "authorize"}})");
  restart(central);

  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const auto all = transcript(drive);
  EXPECT_EQ(collapsed_notices(all),
            (std::vector<std::string>{kSending, kWaiting, kDone, kConfirming, kWaitingConfirmation}));
  EXPECT_EQ(strings(result_grid(all)["grid"]),
            (std::vector<std::string>{"AUTORIZADO 00040301 HEMOGRAMA COMPLETO",
                                      "AUTORIZADO 10101012 CONSULTA EM CONSULTORIO"}));
  EXPECT_EQ(messages(all), std::vector<std::string>{kRecorded});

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
  // Nothing is left in the inbox, and once the last clients have ended no
  // answer is left on the server.
  EXPECT_EQ(folder_names(drive.host("C:\\ZQ\\RX\\")), std::vector<std::string>{});
  EXPECT_TRUE(wait_until([&] {
    return folder_names(central.home() + "TX").empty() && folder_names(central.home() + "RX").empty();
  }, std::chrono::seconds(20)))
      << "left on the server: TX " << folder_names(central.home() + "TX").size() << ", RX "
      << folder_names(central.home() + "RX").size();
}

// The server is away at the moment the request is sent: the client that
// was to upload it finds nobody, but the library has started it and so
// answers "0", and the terminal goes on to wait. When the server is back,
// the terminal must still get its request to the central and complete.
TEST(ServerStopFaults, ServerAwayWhenTheRequestIsSentAndBackDuringTheWait) {
  GTEST_SKIP() << "fault: a request sent while the server cannot be reached is lost. The library "
                  "answers \"0\" as soon as the client has started (transfer run_client), the "
                  "client's failed upload is seen by nobody, the terminal sends once "
                  "(terminal/exchange_wait.cpp send_and_wait) and then only fetches, so the wait "
                  "never ends";
  LocalCentral central;
  FaultDrive drive(central, kPauseMs);
  const std::string transcript_path = drive.transcript_path();
  central.stop();

  BackgroundTerminal terminal(drive, authorize_and_confirm_script(),
                              {{"ZQ_SCREEN_MAX_PAUSES", "200"}});
  ASSERT_TRUE(wait_until([&] {
    return occurrences(transcript_path, kWaiting) >= kCyclesWithoutServer || terminal.ended();
  }));
  ASSERT_FALSE(terminal.ended()) << terminal.result().err;
  restart(central);

  const RunResult& r = terminal.result();
  ASSERT_EQ(r.exit_status, 0)
      << "the request sent while the server was away never reached it; the terminal waited "
      << occurrences(transcript_path, kWaiting) << " cycles: " << r.err;
  const auto all = transcript(drive);
  EXPECT_EQ(messages(all), std::vector<std::string>{kRecorded});
  EXPECT_EQ(hon_records(drive).size(), 2u);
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
    ::testing::Values(StopCase{"DuringTheAuthorizationWait", "REQ", kWaiting},
                      StopCase{"DuringTheConfirmationWait", "AUT", kWaitingConfirmation}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zq::test::faults
