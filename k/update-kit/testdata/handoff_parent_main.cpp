// A program that hands installers off as the updater does and then stays alive until
// its standard input ends, so a test can tell what happens before and after it exits.
//
//   update_handoff_parent <installer> <size> <sha256> [<installer> <size> <sha256> ...]
//
// Prints one line per installer ("armed" or "error: <text>"), then "children: none"
// when no child of this process is left (the hand-off reaps its own shell).

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/install_handoff.h"

int main(int argc, char** argv) {
  for (int i = 1; i + 2 < argc; i += 3) {
    update::Download download;
    download.size = std::strtoull(argv[i + 1], nullptr, 10);
    download.sha256 = argv[i + 2];
    const auto armed = update::start_install_handoff(argv[i], download);
    if (armed) {
      std::printf("armed\n");
    } else {
      std::printf("error: %s\n", armed.error().c_str());
    }
  }
  const bool none = ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
  std::printf("children: %s\n", none ? "none" : "left");
  std::fflush(stdout);
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
  return 0;
}
