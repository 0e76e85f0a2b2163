#pragma once
// The frequency a binary64 modular voice's oscillators follow: the note's tuned frequency,
// its bend and two per-frame pitch offsets, with an optional mono glide that slides the
// pitch in semitones from the sounding frequency to a new note's. Retargeted at note
// starts, advanced once per frame, copied from a checkpoint twin on staged renders.

#include <bit>
#include <cstdint>
#include <optional>

#include "synth/performance_controls.h"
#include "synth/slew_law.h"

namespace synth {

// The program's glide settings: law 0 off, 1 linear rate (st/s), 2 exponential time
// constant (ms), 3 no glide state; the third byte is the glide application.
using GlideSettings = MonoControls;

struct GlideState {
  GlideLaw law = GlideLaw::Off;  // after validation: Off, Linear or Exponential
  float rise = 0.0f;             // the settings' values, unvalidated, for readers
  float fall = 0.0f;
  std::uint8_t legato_flag = 1;
  std::uint8_t legato_velocity = 0;
  std::uint8_t glide_application = 1;  // 0 every note, 1 overlapping notes only
  std::uint8_t note_priority = 0;
  SlewLaw slew;         // value = current glide offset (semitones)
  double base = 440.0;  // Hz at which the current glide started
  double offset = 0.0;  // published copy of the slew value (semitones)
  double target = 0.0;  // semitones
  bool transient = false;
  bool legato = false;
  bool started = false;
  bool settled = true;
};

class PitchDelivery {
 public:
  // Invalid linear or exponential rates become law 0 with the default bytes and rates
  // 24 / 36. [any thread]
  PitchDelivery(float sample_rate, const GlideSettings& settings) noexcept;

  // A note start: frequency in Hz (outside 1e-6..1e6 or NaN -> 440), bend in semitones
  // (clamped to -96..96, NaN -> 0). Returns the note clamped to 127. [audio thread]
  std::uint8_t retarget(std::uint8_t note, double frequency, double bend, bool legato) noexcept;

  // This frame's frequency in Hz from two semitone offsets (non-finite -> 0). Equal inputs
  // return the cached result. [audio thread]
  double advance(double offset_a, double offset_b) noexcept {
    // Without a glide the result follows from the offsets, the bend and the frequency
    // alone: the bits it was last taken from give it again (a settled voice's every
    // frame). Inlined: a carrier voice asks every internal frame.
    if (!glide_ &&
        std::bit_cast<std::uint64_t>(offset_a) == std::bit_cast<std::uint64_t>(cached_a_) &&
        std::bit_cast<std::uint64_t>(offset_b) == std::bit_cast<std::uint64_t>(cached_b_) &&
        std::bit_cast<std::uint64_t>(bend_) == std::bit_cast<std::uint64_t>(cached_bend_) &&
        std::bit_cast<std::uint64_t>(frequency_) == std::bit_cast<std::uint64_t>(cached_base_))
      return cached_result_;
    return advanced(offset_a, offset_b);
  }

  // Aborts when exactly one of the two has a glide state. [audio thread]
  void copy_from_checkpoint(const PitchDelivery& checkpoint) noexcept;

  double frequency() const noexcept { return frequency_; }
  double bend() const noexcept { return bend_; }
  double pitch() const noexcept { return pitch_; }
  const std::optional<GlideState>& glide() const noexcept { return glide_; }

 private:
  // advance past the held answer.
  double advanced(double offset_a, double offset_b) noexcept;

  double frequency_ = 440.0;
  double bend_ = 0.0;
  double pitch_ = 69.0;
  double cached_base_;
  double cached_offset_;
  double cached_result_ = 0.0;
  // Without a glide: the offsets (as given) and the bend the cached result was taken
  // from, with cached_base_ the frequency.
  double cached_a_;
  double cached_b_;
  double cached_bend_;
  std::optional<GlideState> glide_;
};

}  // namespace synth
