#pragma once
// What the worker tests share: looking for a thread by name and waiting for its end,
// and a progress cell whose every report notifies, recording what it saw.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nattle/service/tracks/track_progress.h"
#include "testing/thread_watch.h"

namespace nattle::worker_checks {

// Whether a thread of this process carries `name` (/proc/self/task/*/comm).
inline bool has_thread(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "comm");
    std::string comm;
    std::getline(in, comm);
    if (comm == name) return true;
  }
  return false;
}

// Whether the thread carrying `name` has ended once its worker was dropped: the drop
// joins it, but the kernel wakes a join while the ended thread's task still stands for
// a moment, so its end is waited for rather than read at once.
inline bool thread_ended(const std::string& name) {
  return testing_support::wait_until_no_thread_named(name);
}

// The throttle's clock moves a second per reading, so every report notifies;
// the notifier records the progress and raises the cancel flag once it reaches
// `cancel_at`, or calls `on_report`.
struct Observed {
  ProgressCell cell;
  ProgressThrottle throttle;
  std::vector<float> seen;
  float cancel_at = 2.0f;
  std::function<void(float)> on_report;

  Observed() {
    auto t = std::make_shared<std::chrono::steady_clock::time_point>();
    throttle.now = [t] { return *t += std::chrono::seconds(1); };
    throttle.last = throttle.now();
    cell.set_notifier([this] {
      seen.push_back(cell.progress());
      if (cell.progress() >= cancel_at) cell.set_cancel(true);
      if (on_report) on_report(cell.progress());
    });
  }
};

}  // namespace nattle::worker_checks
