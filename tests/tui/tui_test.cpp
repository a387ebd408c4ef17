// The terminal through its text UI, as a person uses it: ZQAUT in an 80x24
// tmux pane with a UTF-8 locale, keys typed with send-keys and the screen
// read with capture-pane.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pane.h"
#include "zq/platform.h"

namespace {

using zq::test::kTmux;
using zq::test::Pane;

TEST(TextUi, ProviderCodeThenExitKey) {
  if (!zq::test::exists(kTmux)) GTEST_SKIP() << "tmux is not installed";
  zq::test::TestDrive drive(20);
  // Installed already and updated today: start-up goes straight to the
  // provider prompt. The settings record: date, nine codes, 50 zeros.
  zq::test::write_file(drive.host("C:\\ZQ\\PRG\\SFTP.DTA"), "");
  zq::test::write_file(drive.host("C:\\ZQ\\PRG\\ZQAUT.DTA"),
                       zq::platform::local_date() + "0012" + std::string(32, '0') +
                           std::string(50, '0'));
  Pane pane(drive.root());
  // The exit status goes to a file: tmux itself does not always learn it.
  const std::string status_file = drive.root() + "/exit-status";
  ASSERT_TRUE(pane.start("'" + zq::test::stage_dir() + "/ZQAUT'; echo $? > '" + status_file + "'",
                         drive.root()));

  ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
  std::string screen = pane.screen();
  EXPECT_NE(screen.find("Autorização de procedimentos"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Esc/F10"), std::string::npos) << "the exit key is shown:\n" << screen;
  EXPECT_EQ(pane.query("#{pane_width}x#{pane_height}"), "80x24\n");

  // Two digits and Enter: the provider is taken as "0012".
  pane.keys({"12", "Enter"});
  ASSERT_TRUE(pane.wait_for("CPF do beneficiário:")) << pane.screen();
  EXPECT_NE(pane.screen().find("Prestador 0012"), std::string::npos) << pane.screen();

  // Back to the provider prompt, then leave with the exit key.
  pane.keys({"Escape"});
  ASSERT_TRUE(pane.wait([&] {
    const std::string s = pane.screen();
    return s.find("Código do prestador:") != std::string::npos &&
           s.find("Prestador 0012") == std::string::npos;
  })) << pane.screen();
  // The exit key asks first; "N" stays, "S" leaves.
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Encerrar o programa")) << pane.screen();
  pane.keys({"n"});
  ASSERT_TRUE(pane.wait([&] { return pane.screen().find("Encerrar") == std::string::npos; }))
      << pane.screen();
  EXPECT_NE(pane.screen().find("Código do prestador:"), std::string::npos) << pane.screen();
  pane.keys({"F10"});
  ASSERT_TRUE(pane.wait_for("Encerrar o programa")) << pane.screen();
  pane.keys({"s"});
  ASSERT_TRUE(pane.wait([&] { return pane.dead(); })) << pane.screen();
  EXPECT_EQ(zq::test::read_file(status_file), "0\n");
  // The terminal is given back clean: the program's screen is gone.
  screen = pane.screen();
  EXPECT_EQ(screen.find("Código do prestador"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Prestador"), std::string::npos) << screen;
}

// The terminal's modes after a program in the pane, read by stty.
bool canonical_with_echo(const std::string& stty) {
  std::istringstream words(stty);
  bool icanon = false, echo = false;
  for (std::string w; words >> w;) {
    if (w == "icanon") icanon = true;
    if (w == "echo") echo = true;
  }
  return icanon && echo;
}

// The hold files that the log names ("... is held in PATH and written out").
std::vector<std::string> held_files(const std::string& log) {
  std::vector<std::string> files;
  std::istringstream in(zq::test::read_file(log));
  const std::string mark = " is held in ";
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(mark);
    if (at == std::string::npos) continue;
    const auto from = at + mark.size();
    files.push_back(line.substr(from, line.find(' ', from) - from));
  }
  return files;
}

#ifdef ZQSCREEN_PROBE
// A program that dies while the text UI holds the terminal gives the
// terminal back: line editing and echo are on again.
TEST(TextUi, TerminalIsGivenBackWhenTheProgramDies) {
  if (!zq::test::exists(kTmux)) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* how;
    std::vector<std::string> steps;
    int signal;
  };
  const Case cases[] = {
      {"SIGSEGV", {"C:PUT-AVISO", "K:11"}, 11},
      {"SIGABRT", {"C:PUT-AVISO", "K:6"}, 6},
      {"SIGTERM", {"C:PUT-AVISO", "K:15"}, 15},
      {"Ctrl-C at a prompt, then S to the question", {"C:GET-MEDICO"}, 2},
      {"SIGHUP (the window closed)", {"C:PUT-AVISO", "K:1"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    zq::test::TestDrive drive(20);
    Pane pane(drive.root());
    // The shell traps SIGINT (and so outlives a Ctrl-C) but its child does not.
    std::string command = "trap true INT; '" ZQSCREEN_PROBE "' 'N:C:\\ZQ\\PRG\\ZQAUT'";
    for (const auto& step : c.steps) command += " '" + step + "'";
    const std::string status_file = drive.root() + "/exit-status";
    const std::string stty_file = drive.root() + "/stty";
    command += " > /dev/null; echo $? > '" + status_file + "'; stty -a > '" + stty_file + "'";
    ASSERT_TRUE(pane.start(command, drive.root()));
    if (c.signal == 2) {
      ASSERT_TRUE(pane.wait_for("Código do prestador:")) << pane.screen();
      pane.keys({"C-c"});
      // Ctrl-C asks first; Enter stays.
      ASSERT_TRUE(pane.wait_for("Encerrar o programa de autorização?")) << pane.screen();
      pane.keys({"Enter"});
      ASSERT_TRUE(pane.wait_gone("Encerrar o programa")) << pane.screen();
      EXPECT_FALSE(pane.dead());
      pane.keys({"C-c"});
      ASSERT_TRUE(pane.wait_for("Encerrar o programa de autorização?")) << pane.screen();
      pane.keys({"s"});
    }
    ASSERT_TRUE(pane.wait([&] { return pane.dead(); })) << pane.screen();
    const std::string status = zq::test::read_file(status_file);
    EXPECT_NE(status, "0\n");
    // A sanitizer may end the process itself after a SIGSEGV.
    if (c.signal == 15 || c.signal == 2 || c.signal == 1) {
      EXPECT_EQ(status, std::to_string(128 + c.signal) + "\n");
    }
    const std::string stty = zq::test::read_file(stty_file);
    EXPECT_TRUE(canonical_with_echo(stty)) << stty;
    EXPECT_EQ(pane.screen().find("Autoriza"), std::string::npos) << pane.screen();
    // Standard error (the terminal here) was held while the UI was up; the
    // hold file, named in the log, is gone.
    const auto held = held_files(drive.host("C:\\ZQ\\PRG\\ZQ.LOG"));
    EXPECT_EQ(held.size(), 1u);
    for (const auto& f : held) EXPECT_FALSE(zq::test::exists(f)) << f;
  }
}
#endif

}  // namespace
