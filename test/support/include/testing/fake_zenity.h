#pragma once
// A program named zenity first on PATH, for tests of the editors' native file dialogs:
// it records its arguments (one a line) and answers `answer` as the chosen path, or
// cancels (exit status 1) without one. PATH is restored when the object goes away. Not for tests
// that run threads of their own reading PATH while it changes.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace testing_support {

class FakeZenity {
 public:
  explicit FakeZenity(const std::optional<std::filesystem::path>& answer) {
    const auto script = dir_.path() / "zenity";
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log().string()
        << "' 2>/dev/null\n";
    if (answer) {
      out << "printf '%s\\n' '" << answer->string() << "'\nexit 0\n";
    } else {
      out << "exit 1\n";
    }
    out.close();
    ::chmod(script.c_str(), 0755);
    if (const char* old = std::getenv("PATH")) old_path_ = old;
    ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeZenity() { ::setenv("PATH", old_path_.c_str(), 1); }
  FakeZenity(const FakeZenity&) = delete;
  FakeZenity& operator=(const FakeZenity&) = delete;

  std::filesystem::path log() const { return dir_.path() / "argv"; }
  // The last run's arguments, one a line; empty when zenity never ran.
  std::string arguments() const {
    std::ifstream in(log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  TempDir dir_;
  std::string old_path_;
};

}  // namespace testing_support
