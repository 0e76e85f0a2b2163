/*
 * Measures a file's integrated loudness and true peak with ffmpeg or bs1770gain, as outside
 * figures for tests to compare with. Each measurement runs its tool with stderr merged into the
 * output, and number_after picks the values out of the report.
 */
#include "testing/loudness_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "testing/commands.h"

namespace testing_support {

double number_after(const std::string& text, const std::string& pattern) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(text, m, std::regex(pattern))) << pattern << "\n" << text;
  // Without a match the result is NaN, beside the recorded failure. The number is read from the
  // pattern's first capture group.
  return m.size() < 2 ? NAN : std::stod(m[1]);
}

OutsideLoudness ffmpeg_loudness(const std::filesystem::path& file) {
  const std::string out = checked_output("ffmpeg -nostats -hide_banner -i " + shell_quoted(file) +
                                         " -af ebur128=peak=true -f null - 2>&1");
  // The ebur128 filter also logs running values, so the search starts at the last summary to get
  // the final ones.
  const auto at = out.rfind("Summary:");
  const std::string summary = at == std::string::npos ? out : out.substr(at);
  return {number_after(summary, R"(I:\s+(-?[0-9.]+) LUFS)"),
          number_after(summary, R"(True peak:\s+Peak:\s+(-?[0-9.]+) dBFS)")};
}

OutsideLoudness bs1770gain_loudness(const std::filesystem::path& file) {
  const std::string out =
      checked_output("bs1770gain --suppress-progress -it " + shell_quoted(file) + " 2>&1");
  return {number_after(out, R"(integrated \(momentary mean\):\s+(-?[0-9.]+) LUFS)"),
          number_after(out, R"(true peak:\s+(-?[0-9.]+) TPFS)")};
}

bool have_bs1770gain() {
  return run_shell("command -v bs1770gain").status == 0;
}

}  // namespace testing_support
