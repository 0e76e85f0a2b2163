/*
 * Brings instrument settings into range before use, and supplies a control smoother and a table
 * interpolator. Each sanitized() works on a copy and leaves the original unchanged. Float controls
 * get a fallback when they are not finite and are otherwise clamped, many of them four at a time
 * through sanitize4; envelopes share one rule. Integer fields are clamped or replaced separately.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "synth/adsr_law.h"
#include "synth/instrument_controls.h"
#include "synth/numeric.h"

namespace synth {
namespace {

// Four controls at once: replace non-finite values, then max with the minimum and min with
// the maximum, lane by lane (the loop is written so the compiler keeps it in one vector).
struct Rule4 {
  // Column i of the three rows belongs to x[i], so a control and its rule must keep the same
  // position.
  float fallback[4];
  float lo[4];
  float hi[4];
};
void sanitize4(float* x, const Rule4& r) noexcept {
  float v[4];
  // This must come before the clamps: NaN compares false with both bounds and would pass through
  // them. Infinity also takes the fallback and not the nearer bound.
  for (int i = 0; i < 4; ++i) v[i] = std::isfinite(x[i]) ? x[i] : r.fallback[i];
  for (int i = 0; i < 4; ++i) v[i] = v[i] < r.lo[i] ? r.lo[i] : v[i];
  for (int i = 0; i < 4; ++i) v[i] = v[i] > r.hi[i] ? r.hi[i] : v[i];
  for (int i = 0; i < 4; ++i) x[i] = v[i];
}

void sanitize_envelope(float* envelope) noexcept {
  const AdsrControls c =
      sanitize_adsr_controls({envelope[0], envelope[1], envelope[2], envelope[3]});
  std::copy(c.begin(), c.end(), envelope);
}

float level_control(float x) noexcept {
  return sanitize_control(x, 1.0f, 0.0f, 4.0f);
}

std::int8_t clamp_step(std::int8_t s) noexcept {
  return std::clamp<std::int8_t>(s, -3, 3);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    // Two numbers can overflow only when their signs agree, so the sign of b tells which end was
    // passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

}  // namespace

// Starts with value equal to target, so nothing glides at first. The time constant is 15 ms: at
// 48000 Hz that is 720 frames and a coeff of about 0.00139. Raising the rate to at least 1 keeps
// the divisor above zero.
OnePoleSmoother OnePoleSmoother::for_level(float level, float sample_rate) noexcept {
  const float frames = std::max(sample_rate, 1.0f) * 0.015f;
  const float coeff = frames <= 0x1p-23f ? 1.0f : 1.0f - std::exp(-1.0f / frames);
  return {level, level, coeff};
}

// Takes many steps at once: each step leaves 1 - coeff of the distance to the target, so m steps
// leave that to the power m. With coeff 0.5, value 1 and target 0, three frames give 0.125.
float OnePoleSmoother::advance(std::uint32_t frames) noexcept {
  if (frames == 0) return value;
  const std::uint32_t m = std::min<std::uint32_t>(frames, 0x7fffffffu);
  const float factor = std::pow(1.0f - coeff, static_cast<float>(m));
  value = (value - target) * factor + target;
  return value;
}

// Fits a cubic through the four entries around the position. Indexes past either end repeat the
// edge entry, so a position of -5 reads table[0] four times and returns it.
float catmull_rom_sample(std::span<const float> table, double position) noexcept {
  if (table.empty() || !std::isfinite(position)) return 0.0f;
  const double fl = std::floor(position);
  std::int64_t i = 0;
  // Converting a double outside the 64-bit range to an integer is undefined, so such positions are
  // pinned before the cast.
  if (fl >= 0x1p63) {
    i = std::numeric_limits<std::int64_t>::max();
  } else if (fl < -0x1p63) {
    i = std::numeric_limits<std::int64_t>::min();
  } else {
    i = static_cast<std::int64_t>(fl);
  }
  const std::int64_t last = static_cast<std::int64_t>(table.size()) - 1;
  const auto at = [&](std::int64_t offset) {
    // The addition saturates because i may already sit at a 64-bit limit, where adding 2 would
    // overflow before the clamp could act.
    return table[static_cast<std::size_t>(
        std::clamp<std::int64_t>(saturating_add(i, offset), 0, last))];
  };
  const float y0 = at(-1);
  const float y1 = at(0);
  const float y2 = at(1);
  const float y3 = at(2);
  const float t = static_cast<float>(position - fl);
  const float c3 = ((1.5f * y1 + (-0.5f * y0)) - 1.5f * y2) + 0.5f * y3;
  const float c2 = ((y2 + y2) + (-2.5f * y1 + y0)) - 0.5f * y3;
  const float c1 = 0.5f * y2 + (-0.5f * y0);
  // At t = 0 this gives y1 and at t = 1 it gives y2, so neighbouring segments meet. Entries 0, 0,
  // 1, 1 give 0.5 halfway.
  return ((c3 * t + c2) * t + c1) * t + y1;
}

AdditiveParams AdditiveParams::sanitized() const noexcept {
  AdditiveParams r = *this;
  float env[4] = {r.attack_ms, r.decay_ms, r.sustain_level, r.release_ms};
  sanitize_envelope(env);
  r.attack_ms = env[0];
  r.decay_ms = env[1];
  r.sustain_level = env[2];
  r.release_ms = env[3];
  float shape[4] = {r.tilt_db_per_octave, r.even_balance, r.inharmonicity, r.partial_damping};
  sanitize4(shape,
            {{-9.0f, 0.0f, 0.0006f, 0.5f}, {-24.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.02f, 1.0f}});
  r.tilt_db_per_octave = shape[0];
  r.even_balance = shape[1];
  r.inharmonicity = shape[2];
  r.partial_damping = shape[3];
  r.level = level_control(r.level);
  // At least one partial remains: 0 becomes 1, and 40 becomes 32.
  r.partials = std::clamp<std::uint8_t>(r.partials, 1, 32);
  return r;
}

PianoSettings PianoSettings::sanitized() const noexcept {
  PianoSettings r = *this;
  r.brightness = sanitize_control(r.brightness, 0.62f, 0.0f, 1.0f);
  r.hardness = sanitize_control(r.hardness, 0.52f, 0.0f, 1.0f);
  r.decay_length = sanitize_control(r.decay_length, 0.68f, 0.0f, 1.0f);
  r.spread = sanitize_control(r.spread, 0.72f, 0.0f, 1.0f);
  r.release_ms = sanitize_control(r.release_ms, 650.0f, 20.0f, 5000.0f);
  r.fine_tune_cents = sanitize_control(r.fine_tune_cents, 0.0f, -100.0f, 100.0f);
  r.output_gain = sanitize_control(r.output_gain, 0.9f, 0.0f, 4.0f);
  return r;
}

SamplerSettings SamplerSettings::sanitized(std::uint64_t sample_frames) const noexcept {
  SamplerSettings r = *this;
  float env[4] = {r.attack_ms, r.decay_ms, r.sustain, r.release_ms};
  sanitize_envelope(env);
  r.attack_ms = env[0];
  r.decay_ms = env[1];
  r.sustain = env[2];
  r.release_ms = env[3];
  r.fine_tune_cents = sanitize_control(r.fine_tune_cents, 0.0f, -100.0f, 100.0f);
  // A loop is kept only if it ends inside the sample and is longer than 8 frames: from 100, an end
  // of 108 fails and 109 passes. The 64-bit sum keeps a start near the 32-bit limit from wrapping.
  const bool keeps =
      r.loop_end <= sample_frames && static_cast<std::uint64_t>(r.loop_start) + 8 < r.loop_end;
  if (!keeps) {
    // A rejected loop is replaced by the whole sample, with the end capped at what 32 bits can
    // hold. An empty sample gives 0 to 0.
    r.loop_start = 0;
    r.loop_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(sample_frames, 0xffffffffu));
  }
  r.output_gain = level_control(r.output_gain);
  r.root_key = std::min<std::uint8_t>(r.root_key, 127);
  return r;
}

namespace {
Waveform known_waveform(Waveform w) noexcept {
  return static_cast<std::uint8_t>(w) > 3 ? Waveform::Saw : w;
}
}  // namespace

SubtractiveParams SubtractiveParams::sanitized(float sample_rate) const noexcept {
  SubtractiveParams r = *this;
  sanitize_envelope(r.filter_envelope);
  sanitize_envelope(r.amp_envelope);
  const float cutoff_max = 0.45f * sample_rate;
  // Written as a negated comparison so that a NaN sample rate fails too. At 48000 Hz the upper
  // limit is 21600 Hz.
  if (!(cutoff_max >= 20.0f)) invariant_failure("filter cutoff range is empty at this sample rate");
  float mod[4] = {r.lfo_rate_hz, r.lfo_pitch_cents, r.noise_level, r.cutoff_hz};
  sanitize4(
      mod,
      {{5.0f, 0.0f, 0.0f, 1200.0f}, {0.0f, 0.0f, 0.0f, 20.0f}, {12.0f, 100.0f, 1.0f, cutoff_max}});
  r.lfo_rate_hz = mod[0];
  r.lfo_pitch_cents = mod[1];
  r.noise_level = mod[2];
  r.cutoff_hz = mod[3];
  float tone[4] = {r.resonance, r.filter_envelope_octaves, r.key_tracking, r.velocity_to_cutoff};
  sanitize4(tone, {{0.2f, 2.5f, 0.5f, 0.4f}, {0.0f, -6.0f, 0.0f, 0.0f}, {1.0f, 6.0f, 1.0f, 1.0f}});
  r.resonance = tone[0];
  r.filter_envelope_octaves = tone[1];
  r.key_tracking = tone[2];
  r.velocity_to_cutoff = tone[3];
  r.level = level_control(r.level);
  // The fourth place carries the second oscillator's detune; its level and pulse width are handled
  // singly below.
  float osc1[4] = {r.osc1_detune_cents, r.osc1_level, r.osc1_pulse_width, r.osc2_detune_cents};
  sanitize4(
      osc1,
      {{0.0f, 1.0f, 0.5f, 0.0f}, {-100.0f, 0.0f, 0.05f, -100.0f}, {100.0f, 1.0f, 0.95f, 100.0f}});
  r.osc1_detune_cents = osc1[0];
  r.osc1_level = osc1[1];
  r.osc1_pulse_width = osc1[2];
  r.osc2_detune_cents = osc1[3];
  r.osc2_level = sanitize_control(r.osc2_level, 1.0f, 0.0f, 1.0f);
  r.osc2_pulse_width = sanitize_control(r.osc2_pulse_width, 0.5f, 0.05f, 0.95f);
  r.osc1_octave = clamp_step(r.osc1_octave);
  r.osc2_octave = clamp_step(r.osc2_octave);
  // A byte beyond the four waveforms plays the waveform every new voice starts with.
  r.osc1_waveform = known_waveform(r.osc1_waveform);
  r.osc2_waveform = known_waveform(r.osc2_waveform);
  return r;
}

FmParams FmParams::sanitized() const noexcept {
  FmParams r = *this;
  for (FmOperatorParams& op : r.operators) {
    float env[4] = {op.attack_ms, op.decay_ms, op.sustain_level, op.release_ms};
    sanitize_envelope(env);
    float tone[4] = {op.ratio, op.detune_cents, op.level, op.velocity_sensitivity};
    sanitize4(
        tone,
        {{1.0f, 0.0f, 1.0f, 0.0f}, {0.25f, -100.0f, 0.0f, 0.0f}, {16.0f, 100.0f, 1.0f, 1.0f}});
    // The values are positional, so this order must match the fields of FmOperatorParams.
    op = {env[0], env[1], env[2], env[3], tone[0], tone[1], tone[2], tone[3]};
  }
  r.feedback = sanitize_control(r.feedback, 0.0f, 0.0f, 1.0f);
  r.level = level_control(r.level);
  return r;
}

}  // namespace synth
