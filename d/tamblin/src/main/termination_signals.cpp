/*
 * Turns SIGTERM and SIGINT into a flag that can be polled and a callback that runs on an ordinary
 * thread. The handler sets the flag and writes one byte to a pipe; the watcher thread blocks
 * reading that pipe and calls `wake` for each byte. The flag and the write end are process-wide,
 * so the code assumes one installed instance at a time.
 */
#include "main/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace tamblin::app {
namespace {

// What the handler may touch: a lock-free flag and the pipe's write end, nothing that
// allocates or locks.
std::atomic<bool> g_requested{false};
std::atomic<int> g_write_fd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGTERM, SIGINT};

extern "C" void on_termination_signal(int) {
  const int saved_errno = errno;
  g_requested.store(true);
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    (void)!write(fd, &byte, 1);
  }
  // The write may change errno, which the interrupted code might be about to read.
  errno = saved_errno;
}

}  // namespace

struct TerminationSignals::Impl {
  int read_fd = -1;
  int write_fd = -1;
  struct sigaction previous[std::size(kSignals)] = {};
  bool installed = false;
  std::thread watcher;

  ~Impl() {
    // When install gives up early, `previous` is still zeroed, and restoring it would replace the
    // process's real handlers.
    if (installed)
      for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
    g_write_fd.store(-1);
    // Closing the write end ends the watcher's read with end of file.
    if (write_fd >= 0) close(write_fd);
    // The join comes before closing the read end, because the watcher reads that descriptor until
    // it sees end of file.
    if (watcher.joinable()) watcher.join();
    if (read_fd >= 0) close(read_fd);
  }
};

TerminationSignals::TerminationSignals(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TerminationSignals::~TerminationSignals() = default;

std::unique_ptr<TerminationSignals> TerminationSignals::install(std::function<void()> wake) {
  auto impl = std::make_unique<Impl>();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  impl->read_fd = fds[0];
  impl->write_fd = fds[1];
  // A burst of signals never blocks the handler on a full pipe.
  fcntl(impl->write_fd, F_SETFL, fcntl(impl->write_fd, F_GETFL) | O_NONBLOCK);
  try {
    impl->watcher = std::thread([fd = impl->read_fd, wake = std::move(wake)] {
      char byte = 0;
      for (;;) {
        const ssize_t n = read(fd, &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) return;
        if (n > 0 && wake) wake();
      }
    });
  } catch (...) {
    return nullptr;
  }
  // Cleared before the handlers go in, so a signal that arrives during the installation is kept.
  g_requested.store(false);
  g_write_fd.store(impl->write_fd);
  struct sigaction action = {};
  action.sa_handler = &on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &action, &impl->previous[i]);
  impl->installed = true;
  return std::unique_ptr<TerminationSignals>(new TerminationSignals(std::move(impl)));
}

bool TerminationSignals::requested() const {
  return g_requested.load();
}

}  // namespace tamblin::app
