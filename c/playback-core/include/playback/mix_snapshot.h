#pragma once
// The control side's whole mix state for the renderer, and the renderer-side
// transport and gain state a snapshot is applied to.

#include <cstdint>
#include <optional>
#include <vector>

namespace playback {

// Source frames, end exclusive; usable when start < end and start < length.
struct FrameRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const FrameRange&, const FrameRange&) = default;
};

struct EndBehavior {
  enum class Kind : std::uint8_t { Stop = 0, StopRewind = 1, StopAt = 2, Repeat = 3 };
  Kind kind = Kind::Stop;
  std::uint64_t frame = 0;  // StopAt only
  friend bool operator==(const EndBehavior&, const EndBehavior&) = default;
};

// One step: current += (target - current) x coefficient; the new current is used.
struct GainSmoother {
  float current = 1.0f;
  float target = 1.0f;
  float coefficient = 1.0f;
  float step() noexcept { return current += (target - current) * coefficient; }
};

struct MixSnapshot {
  std::optional<FrameRange> loop;
  std::optional<FrameRange> skip;
  EndBehavior end_behavior;
  std::vector<float> gains;  // one per track, in track order
  double speed = 1.0;
  float master_volume = 1.0f;
  float fade_seconds = 0.0f;
  bool playing = false;
};

// The fields of the renderer that a snapshot sets.
struct MixState {
  std::optional<FrameRange> loop;
  std::optional<FrameRange> skip;
  EndBehavior end_behavior;
  std::vector<GainSmoother> gains;  // one per track; sized by the renderer, never here
  double speed = 1.0;               // 0.25..2.0
  double fade_frames = 0.0;
  double rate = 48000.0;
  GainSmoother master_gain;
  bool playing = false;
  bool jump_gains = false;  // set by the owner right after building the renderer
};

// Applies `snapshot`; gains jump instead of gliding while stopped with jump_gains set.
// Allocates nothing. [audio thread]
void apply_mix_snapshot(MixState& state, const MixSnapshot& snapshot) noexcept;

// Per-track gain ramps for indices [first, end): gains[i] (1 beyond the list or when
// not finite) clamped to 0..4, resting there, with a 15 ms coefficient.
// [ui thread, while the renderer is built]
std::vector<GainSmoother> build_gain_smoothers(const std::vector<float>& gains, std::size_t first,
                                               std::size_t end, float rate);

// Speed clamped to 0.25..2.0; non-finite is 1.0.
double clamp_speed(double speed) noexcept;
// min(fade seconds, 0.1) x rate for a positive normal fade time, else 0.
double fade_frames_for(float fade_seconds, double rate) noexcept;

}  // namespace playback
