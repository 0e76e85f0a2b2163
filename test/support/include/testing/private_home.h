#pragma once
// What a piece of work leaves in the user's home. The work runs in a fresh copy of
// the test binary (a death-test child started anew, so no runtime or library state
// of earlier tests is inherited) whose environment is a user's, not the test
// command's: HOME is a new empty folder, and of the rest only PATH,
// LD_LIBRARY_PATH, ORT_DYLIB_PATH, the SUITE_* variables and the sanitizers'
// options are kept (no XDG folders, no CI markers, no switches a library reads).
// The child fails when anything exists in that home afterwards outside `allowed`
// (paths relative to the home, each with everything below it), when a file in /tmp
// names the child's process id (a per-process log), or when the work failed a test
// assertion; it lists what it found.
//
//   testing_support::expect_nothing_written_at_home([](const std::filesystem::path& home) {
//     ... a transcription ...
//   }, {".config/Dovrel"});
//
// The work may set variables of its own (model paths) in the child's environment.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

using HomeWork = std::function<void(const std::filesystem::path& home)>;

void expect_nothing_written_at_home(const HomeWork& work,
                                    const std::vector<std::string>& allowed = {});

// The files and folders below `home` (relative, sorted), those in `allowed` and
// below them left out.
std::vector<std::string> home_entries(const std::filesystem::path& home,
                                      const std::vector<std::string>& allowed);

}  // namespace testing_support
