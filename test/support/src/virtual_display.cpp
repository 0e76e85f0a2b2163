/*
 * Starts an Xvfb server for tests that need a screen and stops it when the owning VirtualDisplay
 * is destroyed. start spawns the server, waits for its display number on a pipe, and then sets the
 * environment variables that lead programs to it. These apply to the whole process, so start must
 * run before the code that reads them.
 */
#include "testing/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

std::expected<VirtualDisplay, std::string> VirtualDisplay::start(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return std::unexpected(std::string("pipe failed"));
  // The server writes the display number it chose to the pipe: no guessing of free
  // numbers, no collision with other servers on the machine.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Descriptor 3 is the one that -displayfd names in the arguments below.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                   screen, "-nolisten",  "tcp", "-noreset"};
  // Holds pointers into the strings of args, which must stay unchanged until the spawn returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copy closed, read reports the end of the pipe if the server exits, instead
  // of leaving poll to time out.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::unexpected(std::string("Xvfb could not be started (is xvfb installed?)"));
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char buf[32];
  // The number may arrive in pieces, so reading goes on to the newline, with a wait of at most 10
  // seconds for each piece.
  while (number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    // No object owns the server yet, so it must be stopped and reaped here.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return std::unexpected(std::string("Xvfb did not report a display"));
  }
  const std::string display = ":" + number;
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  return VirtualDisplay(pid, display);
}

VirtualDisplay::VirtualDisplay(VirtualDisplay&& o) noexcept
    : pid_(o.pid_), display_(std::move(o.display_)) {
  // Marks the source as empty, so that its destructor does not stop the server the new object now
  // owns.
  o.pid_ = -1;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Reaps the server so that no zombie stays behind, and waits again if a signal interrupts the
  // call.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace testing_support
