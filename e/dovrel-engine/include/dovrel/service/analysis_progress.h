#pragma once
// What every long analysis step shares: the options of a run, the progress
// cell the steps write and the job shows, and the one cancellation check.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "pcm/cancel_token.h"
#include "vst3/job_progress.h"

namespace dovrel {

inline constexpr std::string_view kCancelledText = "Operation cancelled.";

struct AnalysisOptions {
  float sensitivity = 0.5f;  // callers hold it in 0.1..=0.95
  std::uint8_t split = 60;   // MIDI pitch dividing the staves, callers hold it in 21..=108
  bool isolate_piano = false;
};

// Nothing, or "Operation cancelled." once the token is set. [any thread]
std::expected<void, std::string> check_cancelled(const pcm::CancelToken& cancel);

// Stage and fraction of a run under one lock. The listener runs after the lock
// is released, so it may read the cell. [worker]
class AnalysisProgress {
 public:
  using Listener = std::function<void()>;

  // The fraction is held in 0..=1 (NaN stays NaN); the listener hears only
  // changes.
  void set(std::uint8_t stage, float fraction);
  std::pair<std::uint8_t, float> get() const;
  // Replaces any listener and notifies it once.
  void set_listener(Listener listener);

 private:
  void notify() const;

  mutable std::mutex mutex_;
  std::uint8_t stage_ = 0;
  float fraction_ = 0.0f;
  std::shared_ptr<const Listener> listener_;
};

// Writes stage 2 as 0.85 x clamp((f - 0.45) / 0.40, 0, 1) and stage 3 as
// 0.85 + 0.09 x clamp((f - 0.85) / 0.15, 0, 1); other stages are not shown.
void forward_job_progress(std::uint8_t stage, float fraction, vst3::JobProgress& job);

// Makes `job` follow `cell`; both must outlive the cell's use.
void install_job_progress(AnalysisProgress& cell, vst3::JobProgress& job);

}  // namespace dovrel
