#pragma once
// Starting helper programs: values reach them only as arguments or environment
// variables, never through a shell's text. [any thread]

#include <spawn.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace base {

// posix_spawn's file actions and attributes, initialised and destroyed together.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

struct ChildSpec {
  std::string program{};  // a path, or a name looked up in $PATH with search_path
  bool search_path = false;
  std::vector<std::string> arguments{};  // after the program's name
  // Added to the inherited environment, replacing variables of the same names.
  std::vector<std::pair<std::string, std::string>> environment{};
  bool new_session = false;  // no controlling terminal, out of the program's process group
  bool quiet = false;        // standard input, output and error on /dev/null
};

// Runs the child and reaps it: the standard descriptors (the program's unless quiet)
// and no other, default signal handling (what the program ignores, such as SIGPIPE,
// is not ignored there) and no blocked signal. Its exit status (128 + the signal's
// number when a signal ended it), or the errno of a refused start or a failed wait
// (ECHILD when something else reaped it, as with SIGCHLD ignored).
std::expected<int, int> run_child(const ChildSpec& spec);

}  // namespace base
