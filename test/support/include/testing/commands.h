#pragma once
// Outside programs run by tests (sox, praat, aubio, …) through /bin/sh.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct CommandResult {
  int status = -1;     // as pclose reports it; -1 when the command could not start
  std::string output;  // everything the command wrote to its standard output
};

// Runs `command` through /bin/sh and collects its standard output.
CommandResult run_shell(const std::string& command);

// The standard output of `command`, failing the current test when it cannot start
// or exits nonzero.
std::string checked_output(const std::string& command);

// `path` in single quotes for the shell (a quote inside is closed, escaped, reopened).
std::string shell_quoted(const std::filesystem::path& path);

// Writes `script` into `folder` and runs it with `praat --run`, passing each
// argument quoted; returns Praat's info output (checked like checked_output).
std::string run_praat(const std::filesystem::path& folder, std::string_view script,
                      const std::vector<std::string>& arguments);

}  // namespace testing_support
