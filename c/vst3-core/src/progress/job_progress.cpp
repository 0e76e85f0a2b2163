// Job progress shared between a plug-in's worker and its editor.

#include "vst3/job_progress.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"

namespace vst3 {

// Only the address of the counter is kept, so the counter must outlive this object.
JobProgress::JobProgress(std::atomic<std::uint64_t>& change_counter) noexcept
    : changes_(&change_counter), started_(std::chrono::steady_clock::now()) {}

// Restarts the clock and puts back the unreported marker, which lets the next job begin below the
// last fraction; raise_fraction alone can't go down.
void JobProgress::reset() noexcept {
  stage_.store(0, std::memory_order_relaxed);
  fraction_.store(kUnreported, std::memory_order_relaxed);
  {
    std::lock_guard lock(started_mutex_);
    started_ = std::chrono::steady_clock::now();
  }
  // The fraction went down: the editor must redraw.
  changed();
}

// Stores the fraction in thousandths, so 0.5 becomes 500, and never lowers it. NaN and infinities
// are ignored before the clamp, which would let a NaN through.
void JobProgress::raise_fraction(float fraction) noexcept {
  if (!std::isfinite(fraction)) return;
  const auto v = base::saturating_round<std::uint32_t>(std::clamp(fraction, 0.0f, 1.0f) * 1000.0f);
  std::uint32_t stored = fraction_.load(std::memory_order_relaxed);
  for (;;) {
    // kUnreported is a marker and not an amount, so the first report replaces it instead of being
    // compared with it.
    const std::uint32_t next = stored == kUnreported ? v : std::max(stored, v);
    if (next == stored) return;
    // A failed exchange reloads stored and the loop decides again. With 300 stored and 500 to
    // write, another thread's 700 makes the exchange fail, and the next pass returns leaving 700.
    if (fraction_.compare_exchange_weak(stored, next, std::memory_order_relaxed)) return;
  }
}

void JobProgress::set_fraction(float fraction) noexcept {
  raise_fraction(fraction);
  changed();
}

// Both values are stored before the single changed() call, so one notification covers the pair.
void JobProgress::set_stage_and_fraction(std::uint8_t stage, float fraction) noexcept {
  stage_.store(stage, std::memory_order_relaxed);
  raise_fraction(fraction);
  changed();
}

void JobProgress::set_stage(std::uint8_t stage) noexcept {
  stage_.store(stage, std::memory_order_relaxed);
  changed();
}

JobProgressSnapshot JobProgress::snapshot() const noexcept {
  JobProgressSnapshot s;
  const std::uint32_t f = fraction_.load(std::memory_order_relaxed);
  s.fraction_known = f != kUnreported;
  if (s.fraction_known) s.fraction = static_cast<float>(std::min<std::uint32_t>(f, 1000)) / 1000.0f;
  std::chrono::steady_clock::time_point started;
  {
    // The start time is not atomic, so it is copied under the mutex that reset() writes it under.
    std::lock_guard lock(started_mutex_);
    started = started_;
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  // Whole seconds and the remainder are converted separately: 2,500,000,000 ns gives 2 + 0.5 =
  // 2.5.
  s.elapsed_seconds = static_cast<float>(static_cast<double>(ns / 1'000'000'000) +
                                         static_cast<double>(ns % 1'000'000'000) / 1e9);
  const std::uint8_t stage = stage_.load(std::memory_order_relaxed);
  // The setters store any byte, so the range is enforced here: 0..4 pass and anything else reads
  // as 0.
  s.stage = stage < 5 ? stage : 0;
  return s;
}

}  // namespace vst3
