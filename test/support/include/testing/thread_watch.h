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
#include <string_view>

namespace testing_support {

// The kernel's id of the calling thread.
pid_t current_thread_id() noexcept;

// How many threads of this process carry `name` (the 15 bytes the kernel keeps).
std::size_t threads_named(std::string_view name);

// Polls until no thread of this process carries `name`; whether that came in time.
bool wait_until_no_thread_named(std::string_view name,
                                std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls until thread `tid` of this process sleeps in the kernel (state S or D); whether
// that came in time. A thread that has ended counts as not blocked.
bool wait_until_blocked(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls until this process has spent `work` of CPU time (all its threads) after the
// call; whether that came in time.
bool wait_until_process_worked(std::chrono::milliseconds work,
                               std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace testing_support
