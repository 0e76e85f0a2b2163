#pragma once
// PitchCell: the pitch shift (semitones, always within -24..24) that the
// real-time pitch shifter applies after the renderer. Varispeed by a factor s
// moves the pitch by 12 * log2(s) semitones, which the shift takes back. The
// control side stores the user's pitch with the speed it goes with, and the
// audio thread compensates for the speed the renderer really played that block,
// so a speed change and its compensation land in the same block even though the
// renderer takes its speed through its own mailbox; a change made during a block
// takes effect at the next.
//
// Shared through std::shared_ptr between the control handle and the render
// entry.

#include <atomic>
#include <cstdint>

namespace playback {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

class PitchCell {
 public:
  // What the control side stored: the user's pitch (semitones) and whether it is to
  // be compensated for the playing speed, or is a shift to apply as it is.
  struct Stored {
    float pitch = 0.0f;
    bool for_speed = false;
  };
  Stored load_stored() const noexcept;  // [audio thread]
  // Semitones to apply at the speed the control side stored. [audio thread]
  float load() const noexcept;
  // Semitones to apply while the renderer plays at `speed`; a shift stored without a
  // speed is returned as stored. [audio thread]
  float load_at_speed(double speed) const noexcept;
  // A shift to apply as it is, whatever the speed. [ui thread]
  void store(float semitones) noexcept;
  // The user's pitch, to be compensated for the playing speed (`speed` is the one the
  // control side plays, used by load()). [ui thread]
  void store_for_speed(float pitch, double speed) noexcept;

 private:
  // The pitch's bits in the low half, the speed's (as f32, NaN: none) in the high half.
  std::atomic<std::uint64_t> bits_{0x7fc00000ull << 32};
};

// clamp(pitch - 12 * log2(speed), -24, 24) in semitones, with the speed
// clamped to 0.25..2.0; a non-finite speed gives no compensation and a
// non-finite pitch counts as 0. [any thread]
float compensated_pitch(float pitch, double speed) noexcept;

// Stores the pitch for compensation at `speed` into `cell`. [ui thread]
void store_compensated_pitch(PitchCell& cell, float pitch, double speed) noexcept;

}  // namespace playback
