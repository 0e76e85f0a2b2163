// The built program as a probe child: the probe entry claims its arguments before
// any console mode or the window.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int code;
  std::string printed;  // standard output and error together
};

// Runs `tamblin <args>` through the shell with its output captured in a file.
ProgramRun run_program(const std::string& args) {
  testing_support::TempDir dir;
  const std::string file = (dir / "out.txt").string();
  const std::string command =
      "{ '" + std::string(TAMBLIN_PROGRAM) + "' " + args + "; } >'" + file + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(ProbeEntry, ClaimsItsModeWordsWhateverFollows) {
  struct Case {
    const char* args;
    int code;
  };
  const Case cases[] = {
      {"--vst3-probe a", 2},       // a probe request has a bundle and a module
      {"--vst3-probe --help", 2},  // never reaches the usage text
      {"--vst3-probe a b c", 2},
      {"--vst3-probe /B.vst3 /M.so </dev/null", 1},  // no pipe to answer through
      {"--vst3-presets a b", 2},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run_program(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.printed, "") << c.args;  // silent, and no window was started
  }
}

TEST(ProbeEntry, AnswersForAnInstalledPlugInThroughThePipe) {
  const fs::path bundle = "/usr/lib/vst3/ZamComp.vst3";
  if (!fs::exists(bundle)) SUITE_MISSING_SETUP_TOOL("zam-plugins");
  const std::string module = (bundle / "Contents/x86_64-linux/ZamComp.so").string();
  // Descriptor 0 is the pipe to `cat`; the program's own output goes nowhere.
  const ProgramRun r = run_program("--vst3-probe " + bundle.string() + " " + module +
                                   " 0>&1 1>/dev/null 2>&1 | cat");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(std::regex_match(
      r.printed, std::regex(R"(\{"version":1,"result":\{"Ok":\[\{"uid":"[0-9a-f]{32}",)"
                            R"("name":"ZamComp","vendor":"Damien Zammit","version":"[^"]*",)"
                            R"("sub_categories":"[^"]*","orvath_product_id":null\}\]\}\})")))
      << r.printed;
}

}  // namespace
