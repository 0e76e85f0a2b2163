#pragma once
// A job road for the worker and processor tests: each run records the stem path
// it was given and, while the gate is shut, waits for the test to open it, so a
// test can submit or cancel while a job runs. Success gives a score titled after
// the path with one kick at 0 ms. Waiting is on outcomes and conditions, never
// on a clock.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "zephyne/service/capture_conversion.h"
#include "zephyne/service/plugin_worker.h"

namespace zephyne {

struct GatedJobs {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> ran;  // under mutex
  bool open = true;              // under mutex

  JobRunner runner() {
    return [this](const TranscriptionRequest& request, const AnalysisOptions&, vst3::JobProgress&,
                  std::uint64_t number) {
      std::string path;
      if (const auto* stem = std::get_if<HostStemRequest>(&request.payload)) path = stem->path;
      {
        std::unique_lock lock(mutex);
        ran.push_back(path);
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
      }
      onset::DrumScore score;
      score.title = path;
      score.events.push_back({"k", 0, 90, onset::DrumPiece::kick});
      score.normalize();
      JobResult result{JobSuccess{score, "Transcribed " + path, 0.0},
                       build_schedule_notes(score, number, 0.0)};
      return std::optional<JobResult>(std::move(result));
    };
  }
  void shut() {
    std::lock_guard lock(mutex);
    open = false;
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
  // Waits until `count` runs have started.
  void wait_started(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ran.size() >= count; });
  }
  std::vector<std::string> runs() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

// Yields until `done()` holds: for states that no condition variable announces
// (a flag the worker clears after sending an outcome).
template <class F>
void yield_until(F&& done) {
  while (!done()) std::this_thread::yield();
}

}  // namespace zephyne
