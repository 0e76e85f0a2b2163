// The parent side of a probe: start the child with the pipe on its standard input,
// poll it every 4 ms, drain the pipe without ever blocking, and kill and reap the
// child (with anything it started) however the probe ends.

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/child_process.h"
#include "bundle/path_text.h"
#include "discovery/reply.h"
#include "vst3host/bundle_scanner.h"
#include "vst3host/probe.h"

extern char** environ;

namespace vst3host {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds kPollInterval{4};
constexpr std::size_t kReadChunk = 16384;

std::error_code last_error() {
  return {errno, std::system_category()};
}

struct Writer {
  std::string& out;
  using E = Vst3ScanError;

  void operator()(const E::Host& e) { out += to_string(e.error); }
  void operator()(const E::Launch& e) {
    out +=
        fmt::format("could not launch VST3 scanner {}: {}", e.program, system_error_text(e.error));
  }
  void operator()(const E::Io& e) {
    out += fmt::format("VST3 scanner I/O: {}", system_error_text(e.error));
  }
  void operator()(const E::ExitStatus& e) {
    out += fmt::format("VST3 scanner exited with {}", to_string(e.exit));
  }
  void operator()(const E::TimedOut& e) {
    out += fmt::format("VST3 scan timed out after {}", format_duration(e.timeout));
  }
  void operator()(const E::ReplyTooLarge& e) {
    out += fmt::format("VST3 scanner reply exceeded {} bytes", e.limit);
  }
  void operator()(const E::InvalidReply& e) {
    out += fmt::format("invalid VST3 scanner reply: {}", e.detail);
  }
  void operator()(const E::InspectionFailed& e) {
    out += fmt::format("VST3 factory inspection failed: {}", e.detail);
  }
};

// A descriptor kept at 3 or above, so that placing it on the child's descriptor 0
// always clears its close-on-exec flag.
int above_standard(int fd) {
  if (fd >= 3) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }
  void reset() noexcept {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The child runs in a process group of its own so that a plug-in's helpers go with
// it. The child stays unreaped (observed with WNOWAIT) until the end, so its pid, and
// with it the group id, cannot be reused while the group is killed.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) noexcept : pid_(pid) {}
  ~ChildProcess() {
    kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the child has ended, without reaping it.
  std::expected<std::optional<ChildExit>, std::error_code> poll() const {
    siginfo_t info{};
    for (;;) {
      if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) break;
      if (errno != EINTR) return std::unexpected(last_error());
    }
    if (info.si_pid == 0) return std::optional<ChildExit>{};
    if (info.si_code == CLD_EXITED)
      return std::optional<ChildExit>{ChildExit{false, info.si_status}};
    return std::optional<ChildExit>{ChildExit{true, info.si_status}};
  }

 private:
  pid_t pid_;
};

// Moves what the pipe holds into `reply`, never asking for more than it reports.
std::expected<void, Vst3ScanError> drain(int fd, std::string& reply) {
  for (;;) {
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Vst3ScanError{Vst3ScanError::Io{last_error()}});
    }
    if (available <= 0) return {};
    const std::size_t chunk =
        std::min<std::size_t>(static_cast<std::size_t>(available), kReadChunk);
    if (reply.size() + chunk > kMaxReplyBytes)
      return std::unexpected(Vst3ScanError{Vst3ScanError::ReplyTooLarge{kMaxReplyBytes}});
    const std::size_t old = reply.size();
    reply.resize(old + chunk);
    const ssize_t n = read(fd, reply.data() + old, chunk);
    if (n <= 0) {
      const int e = errno;
      reply.resize(old);
      if (n == 0 || e == EAGAIN || e == EWOULDBLOCK) return {};  // the writer has gone
      if (e == EINTR) continue;
      return std::unexpected(Vst3ScanError{Vst3ScanError::Io{{e, std::system_category()}}});
    }
    reply.resize(old + static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string to_string(const Vst3ScanError& error) {
  std::string out;
  std::visit(Writer{out}, error.value);
  return out;
}

std::ostream& operator<<(std::ostream& os, const Vst3ScanError& error) {
  return os << to_string(error);
}

std::string to_string(const ChildExit& exit) {
  if (!exit.signalled) return fmt::format("exit code: {}", exit.value);
  if (const char* name = sigabbrev_np(exit.value))
    return fmt::format("signal: {} (SIG{})", exit.value, name);
  return fmt::format("signal: {}", exit.value);
}

std::string format_duration(std::chrono::nanoseconds duration) {
  // The largest unit in which the value is at least 1, with its fraction written
  // without trailing zeros: 8s, 1.5s, 300ms, 250µs, 7ns.
  const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(duration.count(), 0));
  struct Unit {
    std::uint64_t size;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "µs"}};
  for (const Unit& u : kUnits) {
    if (ns < u.size) continue;
    std::string text = std::to_string(ns / u.size);
    if (const std::uint64_t rest = ns % u.size; rest != 0) {
      std::string digits = fmt::format("{:0{}}", rest, std::to_string(u.size).size() - 1);
      while (digits.back() == '0') digits.pop_back();
      text += '.' + digits;
    }
    return text + u.suffix;
  }
  return std::to_string(ns) + "ns";
}

std::expected<std::vector<PluginDescriptor>, Vst3ScanError> probe_bundle(
    const ProbeConfig& config, const fs::path& bundle_path) {
  const auto io_error = [](std::error_code ec) {
    return std::unexpected(Vst3ScanError{Vst3ScanError::Io{ec}});
  };
  if (bundle_path.empty()) return io_error(std::make_error_code(std::errc::invalid_argument));
  std::error_code ec;
  // Made absolute without touching the file system: links stay as found.
  const fs::path bundle = fs::absolute(bundle_path, ec);
  if (ec) return io_error(ec);
  auto module = resolve_bundle_module(bundle);
  if (!module)
    return std::unexpected(Vst3ScanError{Vst3ScanError::Host{std::move(module.error())}});

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return io_error(last_error());
  Descriptor read_end(above_standard(fds[0]));
  Descriptor write_end(above_standard(fds[1]));
  if (read_end.get() < 0 || write_end.get() < 0) return io_error(last_error());
  if (fcntl(read_end.get(), F_SETFL, O_NONBLOCK) != 0) return io_error(last_error());
  // A larger pipe lets a big reply through in a few polls; refused sizes are harmless.
  fcntl(read_end.get(), F_SETPIPE_SZ, 1 << 20);

  base::SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing else of this process reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

  // Paths reach the child only as arguments, never through a shell.
  const std::string program = config.program.native();
  const std::string bundle_text = bundle.native();
  const std::string module_text = module->native();
  std::string flag(kProbeFlag);
  char* argv[] = {const_cast<char*>(program.c_str()), flag.data(),
                  const_cast<char*>(bundle_text.c_str()), const_cast<char*>(module_text.c_str()),
                  nullptr};
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (const int rc =
          posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
      rc != 0) {
    return std::unexpected(Vst3ScanError{
        Vst3ScanError::Launch{display_path(config.program), {rc, std::system_category()}}});
  }
  ChildProcess child(pid);
  // Only the child holds the write end now, so its exit ends the data.
  write_end.reset();

  std::string reply;
  for (;;) {
    auto ended = child.poll();
    if (!ended) return io_error(ended.error());
    if (*ended && ((*ended)->signalled || (*ended)->value != 0))
      return std::unexpected(Vst3ScanError{Vst3ScanError::ExitStatus{**ended}});
    if (auto drained = drain(read_end.get(), reply); !drained)
      return std::unexpected(std::move(drained.error()));
    if (*ended) break;  // exit code 0: the drain after its exit took the rest
    const auto elapsed = Clock::now() - start;
    if (elapsed >= config.timeout)
      return std::unexpected(Vst3ScanError{Vst3ScanError::TimedOut{config.timeout}});
    const auto left = config.timeout - elapsed;
    std::this_thread::sleep_for(left <= kPollInterval ? left : Clock::duration(kPollInterval));
  }
  return decode_probe_reply(reply, bundle, *module);
}

}  // namespace vst3host
