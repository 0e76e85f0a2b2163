#pragma once
// Events a test waits for on the other threads of its own process, read from the
// kernel: that a named thread is gone, that a thread has gone to sleep (blocked on a
// lock, a condition, a join or a full queue), and that the process has done some work
// (a model run that gives no sign of its progress is in flight once the process has
// spent CPU time on it). A test that must act only once another thread is stuck, once a
// helper thread has ended or once a long call is under way waits for these instead of
// sleeping for a while and hoping.
//
// Each wait polls with a deadline far beyond a normal run: its end is a hang, not a
// speed check.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace testing_support {

// The kernel's id of the calling thread.
pid_t current_thread_id() noexcept;

// Whether thread `tid` of this process still runs (has not ended and been joined).
bool thread_alive(pid_t tid);

// The threads of this process that carry `name` as the kernel keeps it (at most 15
// bytes: base::os_thread_name gives a longer name's short form).
std::vector<pid_t> thread_ids_named(std::string_view name);
std::size_t threads_named(std::string_view name);

// Polls until a thread carries `name` (a new thread names itself once it runs); those
// that do, none when none came in time.
std::vector<pid_t> wait_for_threads_named(
    std::string_view name, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls until no thread of this process carries `name`; whether that came in time.
bool wait_until_no_thread_named(std::string_view name,
                                std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls until thread `tid` of this process sleeps in the kernel (state S or D); whether
// that came in time. A thread that has ended counts as not blocked.
bool wait_until_blocked(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls until thread `tid` of this process sleeps in a wait that has no timeout (a futex
// wait only a wake ends: a condition variable's plain wait, a join): a worker idle until
// it is given work, not one in a timed wait. Whether that came in time.
bool wait_until_idle(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The times thread `tid` of this process has gone to sleep of its own accord so far
// (the kernel's voluntary context switches); none once it is gone.
std::optional<std::uint64_t> sleeps_of(pid_t tid);

// Polls until thread `tid` has gone to sleep `times` more times than `since` (an
// answer of sleeps_of): a worker that loops around one wait has gone round it since.
// Whether that came in time.
bool wait_until_slept(pid_t tid, std::uint64_t since, std::uint64_t times,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls until this process has spent `work` of CPU time (all its threads) after the
// call; whether that came in time.
bool wait_until_process_worked(std::chrono::milliseconds work,
                               std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace testing_support
