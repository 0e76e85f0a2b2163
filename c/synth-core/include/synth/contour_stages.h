#pragma once
// The envelope law of the contour envelope node and of the additive and spectral
// partial envelopes: delay, attack, hold, decay, sustain and release, with a curvature
// for the three moving stages. It holds the running segment's two coefficients, moves
// from stage to stage when a segment ends and re-plans the running segment when the
// settings change. Two optional caches serve owners of many envelopes.

#include <array>
#include <cstdint>

#include "synth/contour_params.h"

namespace synth {

enum class ContourStage : std::uint8_t {
  Idle = 0,
  Delay = 1,
  Attack = 2,
  Hold = 3,
  Decay = 4,
  Sustain = 5,
  Release = 6,
};

// The nine settings in catalog order: delay, attack, hold, decay (ms), sustain,
// release (ms), attack, decay and release curvature.
using ContourSettings = std::array<float, 9>;

ContourSettings contour_settings_of(const ContourParams& p) noexcept;
ContourParams contour_params_of(const ContourSettings& s) noexcept;

// The last raw settings seen and their sanitised values.
struct SanitizedSettingsMemo {
  bool valid = false;
  ContourSettings raw{};
  ContourSettings sanitized{};
};

struct SegmentCoefficients {
  double growth = 0.0;  // C
  double step = 0.0;    // D
  std::uint64_t frames = 0;
  float curvature = 0.0f;
};

// Eight slots indexed by the curvature's bits and the frame count, and the last used.
struct SegmentCoefficientCache {
  std::array<SegmentCoefficients, 8> slots{};
  SegmentCoefficients last{};
  std::uint64_t computed = 0;  // how many pairs were computed (for tests)
  SegmentCoefficients lookup(float curvature, std::uint64_t frames) noexcept;
};

// The coefficients of a segment of curvature k over w frames (at least 1): progress
// u(n + 1) = (1 + C) u(n) + D from 0 reaches 1 after w frames.
SegmentCoefficients segment_coefficients(float curvature, std::uint64_t frames) noexcept;
// ceil(ms x rate / 1000) clamped to 0..4294967295 frames.
std::uint64_t segment_length(double sample_rate, float ms) noexcept;

struct ContourStages {
  double sample_rate = 48000.0;
  double level = 0.0;
  std::uint64_t position = 0;
  std::uint64_t length = 0;
  double start = 0.0;
  double target = 0.0;
  double progress = 0.0;
  double progress_carry = 0.0;
  double growth = 0.0;
  double step = 0.0;
  ContourSettings settings = contour_settings_of(ContourParams{});
  ContourStage stage = ContourStage::Idle;

  // [audio thread] The running segment reached its length: the next stage.
  void advance_stage() noexcept;
  // [audio thread] New raw settings, sanitised; the running segment is re-planned
  // only when a value it depends on changed (a sustain change while sustaining returns
  // to decay).
  void set_settings(const ContourSettings& raw) noexcept;
  void set_settings_cached(SanitizedSettingsMemo* memo, const ContourSettings& raw,
                           SegmentCoefficientCache* cache) noexcept;
  // [audio thread] Re-plans the current stage's segment from the current settings.
  void replan_cached(SegmentCoefficientCache* cache) noexcept;

  // [audio thread] Starts the delay stage from the current level (straight).
  void enter_delay() noexcept;
  // [audio thread] Starts the release from the current level; a level of exactly 0
  // goes idle.
  void enter_release() noexcept;
  // [audio thread] Everything but the rate and the settings to 0, idle.
  void clear() noexcept;
  // [audio thread] One frame: passes ended stages (at most five), counts one sample,
  // moves the level on a curved stage and takes the transition when the segment ends.
  // Idle and sustaining envelopes (most partials of a held note) change nothing.
  void tick() noexcept {
    if (stage != ContourStage::Idle && stage != ContourStage::Sustain) tick_running();
  }

 private:
  void tick_running() noexcept;
  void apply(const ContourSettings& sanitized, SegmentCoefficientCache* cache) noexcept;
  void plan(float ms, double to, float curvature, SegmentCoefficientCache* cache) noexcept;
  void use(const SegmentCoefficients& c) noexcept;
};

}  // namespace synth
