// "G" at the beneficiary prompt: the optional extension module.
#include <gtest/gtest.h>

#include <filesystem>

#include "terminal_case.h"

namespace zq::test {
namespace {

// Runs whole terminal sessions that answer the beneficiary prompt with "G" and checks what follows
// when ZQAUT0.DLL is absent, usable or unusable. One shared script expects a message after "G";
// the other presses "G" twice and expects none. The outcome is read back from the transcript, the
// module's own trace file and the log.
class ExtensionModule : public TerminalCase {};

namespace fs = std::filesystem;

constexpr const char* kOnceWithMessage =
    "GET-MEDICO provider_code=0012\n"
    "GET-CPF event=G\n"
    "MENSAGEM\n"
    "GET-CPF event=X\n"
    "GET-MEDICO event=Z\n";

constexpr const char* kTwice =
    "GET-MEDICO provider_code=0012\n"
    "GET-CPF event=G\n"
    "GET-CPF event=G\n"
    "GET-CPF event=X\n"
    "GET-MEDICO event=Z\n";

TEST_F(ExtensionModule, AbsentModuleShowsTheMessage) {
  const Transcript t = play(kOnceWithMessage);
  EXPECT_EQ(t.messages(), std::vector<std::string>{"Módulo não liberado"});
  // The prompt returns after the message, so PUT-CANCELA and GET-CPF come twice: for "G", then for
  // "X".
  const std::vector<std::string> expected = {"GET-MEDICO", "PUT-CANCELA", "GET-CPF", "MENSAGEM",
                                             "PUT-CANCELA", "GET-CPF", "GET-MEDICO"};
  EXPECT_EQ(t.procedures(), expected);
}

TEST_F(ExtensionModule, ModuleIsLoadedAfreshForEveryUse) {
  fs::copy_file(ZQ_SAMPLE_MODULE, drive.host("C:\\ZQ\\PRG\\ZQAUT0.DLL"));
  const std::string trace = drive.root() + "/module-trace.txt";
  const RunResult r = drive.run_terminal(kTwice, {{"ZQAUT0_TRACE", trace}, {"ZQAUT0_RETURN", "7"}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // A library kept loaded between uses would count on and write "call 2" in the second line.
  EXPECT_EQ(read_file(trace), "ZQAUT0 call 1 since load\nZQAUT0 call 1 since load\n");
  const Transcript t(drive);
  EXPECT_TRUE(t.messages().empty());
  EXPECT_EQ(t.count("PUT-CANCELA"), 3);
}

TEST(ExtensionModuleUnusable, UnloadableFileOrMissingEntryShowTheMessageAndALogLine) {
  const struct {
    const char* name;
    bool garbage;
    const char* logged;
  } cases[] = {{"not a library", true, "cannot be loaded"},
               {"library without ZQAUT0", false, "has no entry ZQAUT0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new drive for each case keeps the DLL and the log line of one case from deciding the
    // other.
    InstalledDrive drive;
    if (c.garbage)
      write_file(drive.host("C:\\ZQ\\PRG\\ZQAUT0.DLL"), "MZ this is no shared object");
    else
      fs::copy_file(stage_dir() + "/ZQXFR.DLL", drive.host("C:\\ZQ\\PRG\\ZQAUT0.DLL"));
    const RunResult r = drive.run_terminal(
kOnceWithMessage);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(Transcript(drive).messages(), std::vector<std::string>{"Módulo não liberado"});
    EXPECT_NE(read_file(drive.host("C:\\ZQ\\PRG\\ZQ.LOG")).find(c.logged), std::string::npos);
  }
}

}  // namespace
}  // namespace zq::test
