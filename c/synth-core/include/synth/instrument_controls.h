#pragma once
// Building blocks shared by the fixed instrument models: the output-level smoother that
// jumps a whole block in closed form, uniform Catmull-Rom table reads, and the parameter
// records of the models with their sanitizers. A model sanitizes its record when it is
// built and whenever a new one arrives, so its render code uses the values unchecked.
// Everything here is plain values and pure functions, safe on the audio thread.

#include <cstdint>
#include <span>

#include "synth/waveform.h"

namespace synth {

// A one-pole smoother: value approaches target by coeff of the remaining distance per frame.
struct OnePoleSmoother {
  float value = 0.0f;
  float target = 0.0f;
  float coeff = 1.0f;  // 0..1

  // The models' output-level smoother: value = target = level, a 15 ms time constant.
  static OnePoleSmoother for_level(float level, float sample_rate) noexcept;

  // Moves n frames ahead with one power evaluation and returns the new value; equal up to
  // rounding to n per-frame steps value += coeff * (target - value).
  float advance(std::uint32_t frames) noexcept;
};

// Uniform Catmull-Rom read of a table at a fractional position; the first and last
// entries repeat beyond the ends. An empty table or a non-finite position gives 0.
float catmull_rom_sample(std::span<const float> table, double position) noexcept;

// Additive model. Envelope fields first, as in every model.
struct AdditiveParams {
  float attack_ms = 5.0f;
  float decay_ms = 150.0f;
  float sustain_level = 0.7f;
  float release_ms = 250.0f;
  float tilt_db_per_octave = -9.0f;
  float even_balance = 0.0f;
  float inharmonicity = 0.0006f;
  float partial_damping = 0.5f;
  float level = 1.0f;
  std::uint8_t partials = 16;

  AdditiveParams sanitized() const noexcept;
  friend bool operator==(const AdditiveParams&, const AdditiveParams&) = default;
};

// Sampler model; the loop region is judged against the sample's length.
struct SamplerSettings {
  float attack_ms = 5.0f;
  float decay_ms = 150.0f;
  float sustain = 0.7f;
  float release_ms = 250.0f;
  float fine_tune_cents = 0.0f;
  std::uint32_t loop_start = 0;
  std::uint32_t loop_end = 0;
  float output_gain = 1.0f;
  std::uint8_t root_key = 60;
  std::uint8_t looped = 0;

  // A loop of at most 8 frames, or one ending past the sample, becomes the whole sample.
  SamplerSettings sanitized(std::uint64_t sample_frames) const noexcept;
  friend bool operator==(const SamplerSettings&, const SamplerSettings&) = default;
};

// Piano model. Non-finite values take the defaults, then each is clamped: the first four
// and `spread` to 0..1, `release_ms` to 20..5000, `fine_tune_cents` to -100..100,
// `output_gain` to 0..4.
struct PianoSettings {
  float brightness = 0.62f;
  float hardness = 0.52f;
  float decay_length = 0.68f;
  float spread = 0.72f;
  float release_ms = 650.0f;
  float fine_tune_cents = 0.0f;
  float output_gain = 0.9f;

  PianoSettings sanitized() const noexcept;
  friend bool operator==(const PianoSettings&, const PianoSettings&) = default;
};

// Subtractive model: two envelopes, vibrato, noise, a swept lowpass and two oscillators.
struct SubtractiveParams {
  float filter_envelope[4] = {5.0f, 150.0f, 0.7f, 250.0f};
  float amp_envelope[4] = {5.0f, 150.0f, 0.7f, 250.0f};
  float lfo_rate_hz = 5.0f;
  float lfo_pitch_cents = 0.0f;
  float noise_level = 0.0f;
  float cutoff_hz = 1200.0f;
  float resonance = 0.2f;
  float filter_envelope_octaves = 2.5f;
  float key_tracking = 0.5f;
  float velocity_to_cutoff = 0.4f;
  float level = 1.0f;
  float osc1_detune_cents = 0.0f;
  float osc1_level = 1.0f;
  float osc1_pulse_width = 0.5f;
  std::int8_t osc1_octave = 0;
  Waveform osc1_waveform = Waveform::Saw;
  float osc2_detune_cents = 0.0f;
  float osc2_level = 1.0f;
  float osc2_pulse_width = 0.5f;
  std::int8_t osc2_octave = 0;
  Waveform osc2_waveform = Waveform::Saw;

  // The cutoff's upper limit is 0.45 x sample_rate; callers pass a rate already clamped
  // to 8000..384000 Hz (a rate whose limit falls below 20 Hz aborts).
  SubtractiveParams sanitized(float sample_rate) const noexcept;
  friend bool operator==(const SubtractiveParams&, const SubtractiveParams&) = default;
};

struct FmOperatorParams {
  float attack_ms = 5.0f;
  float decay_ms = 150.0f;
  float sustain_level = 0.7f;
  float release_ms = 250.0f;
  float ratio = 1.0f;
  float detune_cents = 0.0f;
  float level = 1.0f;
  float velocity_sensitivity = 0.0f;
  friend bool operator==(const FmOperatorParams&, const FmOperatorParams&) = default;
};

// FM model: four operators, then the globals and eight bytes copied unchanged, the first
// of which is the algorithm.
struct FmParams {
  FmOperatorParams operators[4];
  float feedback = 0.0f;
  float level = 1.0f;
  std::uint8_t algorithm = 0;
  std::uint8_t reserved[7] = {};

  FmParams sanitized() const noexcept;
  friend bool operator==(const FmParams&, const FmParams&) = default;
};

// Pluck model: a non-finite value takes its default, then `decay_seconds` is clamped to
// 0.05..20 s, `output_gain` to 0..4 and the other three to 0..1.
struct PluckSettings {
  float decay_seconds = 2.5f;
  float damping = 0.35f;
  float brightness = 0.8f;
  float pick_position = 0.2f;
  float output_gain = 1.0f;

  PluckSettings sanitized() const noexcept;
  friend bool operator==(const PluckSettings&, const PluckSettings&) = default;
};

// Guitar model, also the guitar-string model's settings; `seed` 0 means 1730458497.
struct GuitarSettings {
  float decay_seconds = 4.2f;   // s, 0.05..20
  float damping = 0.3f;         // 0..1
  float brightness = 0.72f;     // 0..1
  float pick_position = 0.18f;  // 0.02..0.48
  float attack_ms = 0.6f;       // 0.1..8
  float release_ms = 110.0f;    // 20..500
  float body_mix = 0.65f;       // 0..1
  float body_size = 1.0f;       // 0.7..1.4
  float pan = 0.0f;             // -1..1
  float output_gain = 0.75f;    // 0..4
  std::uint32_t seed = 0;

  // Non-finite values take their defaults, then each is clamped to its range.
  GuitarSettings sanitized() const noexcept;
  friend bool operator==(const GuitarSettings&, const GuitarSettings&) = default;
};

// Guitar-string model: the guitar's settings, the open string's note (playable within
// 24..96), the capo fret (0..12) and the string's number, mixed into its noise seed.
struct GuitarStringParams {
  GuitarSettings settings;
  std::uint8_t open_note = 40;
  std::uint8_t capo = 0;
  std::uint8_t string_index = 0;
  friend bool operator==(const GuitarStringParams&, const GuitarStringParams&) = default;
};

}  // namespace synth
