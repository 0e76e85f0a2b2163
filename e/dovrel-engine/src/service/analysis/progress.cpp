/*
 * Keeps the analysis stage and fraction under one mutex and tells a listener when they change. The
 * listener receives no values; it reads them back through get, which is how install_job_progress
 * feeds a job.
 */
#include <algorithm>
#include <cmath>

#include "dovrel/service/analysis_progress.h"

namespace dovrel {

std::expected<void, std::string> check_cancelled(const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(std::string(kCancelledText));
  return {};
}

void AnalysisProgress::set(std::uint8_t stage, float fraction) {
  // NaN skips the clamp, and because it never equals itself, setting it always notifies.
  if (!std::isnan(fraction)) fraction = std::clamp(fraction, 0.0f, 1.0f);
  {
    std::lock_guard lock(mutex_);
    if (stage == stage_ && fraction == fraction_) return;
    stage_ = stage;
    fraction_ = fraction;
  }
  // Runs after the lock is released, since the listener may call get, which takes the same mutex.
  notify();
}

std::pair<std::uint8_t, float> AnalysisProgress::get() const {
  std::lock_guard lock(mutex_);
  return {stage_, fraction_};
}

void AnalysisProgress::set_listener(Listener listener) {
  {
    std::lock_guard lock(mutex_);
    listener_ = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
  }
  // A new listener is called at once, so it learns the current state without waiting for a change.
  notify();
}

void AnalysisProgress::notify() const {
  // The shared copy keeps the listener alive during the call even if set_listener replaces it
  // meanwhile.
  std::shared_ptr<const Listener> listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) (*listener)();
}

void forward_job_progress(std::uint8_t stage, float fraction, vst3::JobProgress& job) {
  // Stage 2 at 0.65 is halfway through its range and becomes 0.425; stage 3 runs from 0.85 to
  // 0.94. Other stages are not forwarded.
  if (stage == 2) {
    job.set_stage_and_fraction(2, 0.85f * std::clamp((fraction - 0.45f) / 0.40f, 0.0f, 1.0f));
  } else if (stage == 3) {
    job.set_stage_and_fraction(
        3, 0.85f + 0.09f * std::clamp((fraction - 0.85f) / 0.15f, 0.0f, 1.0f));
  }
}

void install_job_progress(AnalysisProgress& cell, vst3::JobProgress& job) {
  // Both objects are captured by reference and must outlive the installed listener.
  cell.set_listener([&cell, &job] {
    const auto [stage, fraction] = cell.get();
    forward_job_progress(stage, fraction, job);
  });
}

}  // namespace dovrel
