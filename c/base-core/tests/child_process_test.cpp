/*
 * Runs real child processes through run_child and checks what comes back: the exit status, 128
 * plus the signal number for a killed child, or an errno value when the program could not be
 * started. The second test has a shell script report its own state into a file, which is then
 * compared as a whole.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "testing/temp_dir.h"

namespace base {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildSpec shell(const std::string& script) {
  return ChildSpec{.program = "/bin/sh", .arguments = {"-c", script}};
}

TEST(RunChild, ReportsExitStatusSignalsAndRefusedStarts) {
  EXPECT_EQ(run_child(shell("exit 0")).value(), 0);
  EXPECT_EQ(run_child(shell("exit 7")).value(), 7);
  // The shell sends SIGTERM, number 15, to itself, so the expected result is 143.
  EXPECT_EQ(run_child(shell("kill -TERM $$")).value(), 128 + SIGTERM);
  EXPECT_EQ(run_child(ChildSpec{.program = "/nonexistent/program"}).error(), ENOENT);
  EXPECT_EQ(
      run_child(ChildSpec{.program = "no-such-program-anywhere", .search_path = true}).error(),
      ENOENT);
  EXPECT_EQ(
      run_child(ChildSpec{.program = "sh", .search_path = true, .arguments = {"-c", "exit 3"}})
          .value(),
      3);
}

// Values travel as arguments and variables; the child gets the standard descriptors
// and none other, and the signals the program ignores are its defaults again.
TEST(RunChild, PassesValuesAndLeavesNothingOfTheProgramBehind) {
  testing_support::TempDir dir;
  const int leaked = ::open(dir.path().c_str(), O_RDONLY);  // no close-on-exec
  // Descriptors 0 to 2 are passed on to the child by design, so the leak check needs a higher one.
  ASSERT_GE(leaked, 3);
  ::setenv("RUN_CHILD_KEPT", "kept", 1);
  ::setenv("RUN_CHILD_REPLACED", "old", 1);
  // An ignored signal stays ignored across exec, so the child would inherit this unless run_child
  // restores the default.
  const auto saved = ::signal(SIGPIPE, SIG_IGN);

  const std::string out = (dir / "out").string();
  ChildSpec spec = shell(
      "{ printf '%s|' \"$1\" \"$RUN_CHILD_KEPT\" \"$RUN_CHILD_REPLACED\"; "
      "[ -e /proc/self/fd/" +
      std::to_string(leaked) +
      " ] && printf leaked; "
      "ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status); "
      "[ $((0x$ignored & 0x1000)) -eq 0 ] || printf SIGPIPE-ignored; } > '" +
      out + "'");
  // After `sh -c script`, the first extra word becomes $0; the text under test is therefore $1.
  spec.arguments.push_back("sh");
  spec.arguments.push_back("$(touch x); 'a b'");
  spec.environment = {{"RUN_CHILD_REPLACED", "new"}};
  EXPECT_EQ(run_child(spec).value(), 0);
  EXPECT_EQ(read_file(out), "$(touch x); 'a b'|kept|new|");

  ::signal(SIGPIPE, saved);
  ::close(leaked);
  ::unsetenv("RUN_CHILD_KEPT");
  ::unsetenv("RUN_CHILD_REPLACED");
}

}  // namespace
}  // namespace base
