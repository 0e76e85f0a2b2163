#pragma once
// PitchCell: the pitch shift (semitones, always within -24..24) that the
// real-time pitch shifter applies after the renderer. Varispeed by a factor s
// moves the pitch by 12 * log2(s) semitones, so the control side stores the
// user's pitch minus that, and the audio thread loads it once per block; a
// change made during a block takes effect at the next.
//
// Shared through std::shared_ptr between the control handle and the render
// entry.

#include <atomic>

namespace playback {

static_assert(std::atomic<float>::is_always_lock_free);

class PitchCell {
 public:
  // Semitones to apply. [audio thread]
  float load() const noexcept { return semitones_.load(std::memory_order_relaxed); }
  // [ui thread]
  void store(float semitones) noexcept { semitones_.store(semitones, std::memory_order_relaxed); }

 private:
  std::atomic<float> semitones_{0.0f};
};

// clamp(pitch - 12 * log2(speed), -24, 24) in semitones, with the speed
// clamped to 0.25..2.0; a non-finite speed gives no compensation and a
// non-finite pitch counts as 0. [any thread]
float compensated_pitch(float pitch, double speed) noexcept;

// Stores compensated_pitch(pitch, speed) into `cell`. [ui thread]
void store_compensated_pitch(PitchCell& cell, float pitch, double speed) noexcept;

}  // namespace playback
