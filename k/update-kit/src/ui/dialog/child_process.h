#pragma once
// Starting a short-lived helper program and waiting for it: values reach it only as
// arguments or environment variables, never through a shell's text. [any thread]

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace update::detail {

struct ChildSpec {
  std::string program;  // a path, or a name looked up in $PATH with search_path
  bool search_path = false;
  std::vector<std::string> arguments;  // after the program's name
  // Added to the inherited environment, replacing variables of the same names.
  std::vector<std::pair<std::string, std::string>> environment;
  bool new_session = false;  // no controlling terminal, out of the program's process group
  bool quiet = false;        // standard input, output and error on /dev/null
};

// Runs the child with the standard descriptors (the program's unless quiet) and no other, default
// signal handling and no blocked signal, and reaps it. Its exit status (128 + the signal's number
// when a signal ended it), or the system's text when it could not be started.
std::expected<int, std::string> run_child(const ChildSpec& spec);

}  // namespace update::detail
