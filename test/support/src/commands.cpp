#include "testing/commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace testing_support {

CommandResult run_shell(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  result.status = ::pclose(pipe);
  return result;
}

std::string checked_output(const std::string& command) {
  CommandResult result = run_shell(command);
  EXPECT_EQ(result.status, 0) << command;
  return std::move(result.output);
}

std::string shell_quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string run_praat(const std::filesystem::path& folder, std::string_view script,
                      const std::vector<std::string>& arguments) {
  static std::atomic<int> written{0};
  const std::filesystem::path file = folder / ("script" + std::to_string(written++) + ".praat");
  {
    std::ofstream out(file, std::ios::binary);
    out << script;
    EXPECT_TRUE(out.good()) << "cannot write " << file;
  }
  std::string command = "praat --run " + shell_quoted(file);
  for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
  return checked_output(command + " 2>/dev/null");
}

}  // namespace testing_support
