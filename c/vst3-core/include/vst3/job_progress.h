#pragma once
// Progress of a plug-in's long worker job (decoding, separation, transcription)
// as the editor shows it: stage, completed fraction and time since the start.
// The worker writes without waiting; the editor takes a snapshot once per frame
// and redraws when the shared change counter has moved (it tells that
// something changed, not what).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace vst3 {

struct JobProgressSnapshot {
  bool fraction_known = false;
  float fraction = 0.0f;         // 0..1
  float elapsed_seconds = 0.0f;  // since the job started
  std::uint8_t stage = 0;        // 0..4; the meaning belongs to the product
};

class JobProgress {
 public:
  static constexpr std::uint32_t kUnreported = 0xFFFFFFFF;  // no fraction reported yet

  // Stage 0, fraction unreported, started now. Every update increments
  // `change_counter`, which must outlive this object.
  explicit JobProgress(std::atomic<std::uint64_t>& change_counter) noexcept;

  // Stage 0, fraction unreported, started now. [worker]
  void reset() noexcept;
  // Raises the fraction (0..1, in thousandths); it never goes down within a job.
  // A non-finite value changes nothing but still counts as an update. [worker]
  void set_fraction(float fraction) noexcept;
  void set_stage_and_fraction(std::uint8_t stage, float fraction) noexcept;  // [worker]
  void set_stage(std::uint8_t stage) noexcept;                               // [worker]

  // Stage and fraction may come from two different updates. [ui thread]
  JobProgressSnapshot snapshot() const noexcept;

 private:
  void raise_fraction(float fraction) noexcept;
  void changed() noexcept { changes_->fetch_add(1, std::memory_order_release); }

  std::atomic<std::uint64_t>* changes_;
  std::atomic<std::uint32_t> fraction_{kUnreported};  // thousandths
  std::atomic<std::uint8_t> stage_{0};
  mutable std::mutex started_mutex_;
  std::chrono::steady_clock::time_point started_;  // guarded by started_mutex_
};

}  // namespace vst3
