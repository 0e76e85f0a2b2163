#pragma once
// A fixture's guard for calls that may hang on a hostile file (a FIFO without a
// writer, /dev/zero): the call runs on its own thread, and one still running after
// `limit` is unblocked once through `unblock` (for a FIFO: open its writing end and
// close it, so the read sees its end) and then waited for as long again; the test
// then judges what the call returned, as it would have without the guard. A call
// that still runs (nothing unblocks a read eating an endless device) ends the test
// binary with a message, since such a thread cannot be stopped any other way. The
// guard asserts nothing about time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string_view>
#include <thread>

namespace testing_support {

inline void finish_within(std::string_view what, std::chrono::milliseconds limit,
                          const std::function<void()>& call,
                          const std::function<void()>& unblock = {}) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(limit) != std::future_status::ready) {
    if (unblock) unblock();
    if (!unblock || done.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << what << " did not return and cannot be unblocked";
      std::fflush(nullptr);
      std::abort();
    }
  }
  runner.join();
  done.get();
}

// Lets a reader waiting on the FIFO at `path` go on: a writer appears (opened for
// reading and writing, which never waits on Linux) and leaves, so the reader's open
// returns and its read finds the end.
inline void unblock_fifo(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

}  // namespace testing_support
