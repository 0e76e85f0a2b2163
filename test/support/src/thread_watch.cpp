#include "testing/thread_watch.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

namespace {

// The kernel keeps this many bytes of a thread's name.
constexpr std::size_t kKernelNameBytes = 15;
// Between two looks at /proc: short against any wait a test makes.
constexpr std::chrono::milliseconds kPollStep{1};

template <class Done>
bool poll_until(Done&& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

// The state letter of /proc/self/task/<tid>/stat ("R", "S", "D", ...), none once the
// thread is gone. The name in parentheses may hold spaces and parentheses itself: the
// state follows the last ')'.
std::optional<char> thread_state(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

// Whether /proc/self/task/<tid>/syscall shows the thread in a futex wait whose timeout
// argument (the fourth) is null. The file holds the call's number and its six arguments
// while the thread sleeps in a call.
bool in_untimed_futex_wait(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string line;
  if (!std::getline(file, line)) return false;
  std::istringstream fields(line);
  long number = -1;
  std::string uaddr, op, value, timeout;
  if (!(fields >> number >> uaddr >> op >> value >> timeout)) return false;
  return number == SYS_futex && std::stoull(timeout, nullptr, 16) == 0;
}

std::chrono::nanoseconds process_cpu_time() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

pid_t current_thread_id() noexcept {
  return ::gettid();
}

bool thread_alive(pid_t tid) {
  return thread_state(tid).has_value();
}

std::vector<pid_t> thread_ids_named(std::string_view name) {
  std::vector<pid_t> ids;
  if (name.size() > kKernelNameBytes) {
    // No thread can carry it, so every wait on it would pass or fail for nothing.
    ADD_FAILURE() << "thread name \"" << name << "\" is longer than the kernel keeps; "
                  << "pass its short form (base::os_thread_name)";
    return ids;
  }
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string seen;
    if (std::getline(comm, seen) && seen == name)
      ids.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  return ids;
}

std::size_t threads_named(std::string_view name) {
  return thread_ids_named(name).size();
}

std::vector<pid_t> wait_for_threads_named(std::string_view name, std::chrono::milliseconds limit) {
  std::vector<pid_t> ids;
  (void)poll_until([&] { return !(ids = thread_ids_named(name)).empty(); }, limit);
  return ids;
}

bool wait_until_no_thread_named(std::string_view name, std::chrono::milliseconds limit) {
  return poll_until([&] { return threads_named(name) == 0; }, limit);
}

bool wait_until_blocked(pid_t tid, std::chrono::milliseconds limit) {
  return poll_until(
             [&] {
               const std::optional<char> state = thread_state(tid);
               return !state || *state == 'S' || *state == 'D';
             },
             limit) &&
         thread_state(tid).has_value();
}

bool wait_until_idle(pid_t tid, std::chrono::milliseconds limit) {
  return poll_until([&] { return in_untimed_futex_wait(tid); }, limit);
}

std::optional<std::uint64_t> sleeps_of(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  constexpr std::string_view kField = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(kField)) return std::stoull(line.substr(kField.size()));
  }
  return std::nullopt;
}

bool wait_until_slept(pid_t tid, std::uint64_t since, std::uint64_t times,
                      std::chrono::milliseconds limit) {
  return poll_until(
      [&] {
        const std::optional<std::uint64_t> now = sleeps_of(tid);
        return now && *now >= since + times;
      },
      limit);
}

bool wait_until_process_worked(std::chrono::milliseconds work, std::chrono::milliseconds limit) {
  const std::chrono::nanoseconds until = process_cpu_time() + work;
  return poll_until([&] { return process_cpu_time() >= until; }, limit);
}

}  // namespace testing_support
