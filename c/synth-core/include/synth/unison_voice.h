#pragma once
// The unison source of one voice: up to 16 band-limited oscillators of one waveform
// spread evenly in pitch and stereo position around one frequency, summed with a gain
// that depends on their count. The expensive functions (the detune ratio, the pan
// square roots and the count normalization) are cached and computed again only when
// their inputs change.

#include <array>
#include <cstdint>
#include <span>

#include "synth/generation.h"
#include "synth/unison_lanes.h"
#include "synth/waveform.h"

namespace synth {

inline constexpr std::size_t kMaxUnisonOscillators = 16;
static_assert(UnisonLanes::kLanes == kMaxUnisonOscillators);

struct UnisonOscillator {
  double spread = 0.0;  // fixed position in -1..1
  double detune_cents = __builtin_nan("");
  double detune_ratio = 1.0;
  double pan = __builtin_nan("");
  std::array<double, 2> pan_gains{1.0, 1.0};
  BandLimitedOscillator oscillator;
};

// The node's controls of one sample; a non-finite value takes the default given here.
struct UnisonControls {
  float detune = 15.0f;                 // cents at the outermost oscillators, 0..2400
  float stereo_spread = 0.6f;           // 0..1
  float normalization_exponent = 1.0f;  // gain = count^-exponent, 0..1
  float level = 1.0f;                   // 0..4
  float pulse_width = 0.5f;             // 0.05..0.95
  float note_start_phase = 0.0f;        // cycles, 0..1
  float phase_span = 0.0f;              // 0..1
};

struct UnisonOscillatorControls {
  float ratio = 1.0f;               // of the frequency, 0..64
  float fine_tune = 0.0f;           // cents, -2400..2400
  float level = 1.0f;               // signed, -4..4
  float pan = 0.0f;                 // offset, -1..1
  float restart_phase = 0.0f;       // offset in cycles, -1..1
  float pulse_width_offset = 0.0f;  // -0.45..0.45
};

// A copy of a voice's oscillators as they stand. The index gives a copy of one record, so
// that a reference bound to it (or to a member of it) keeps it alive.
struct UnisonOscillators {
  std::array<UnisonOscillator, kMaxUnisonOscillators> records{};
  std::size_t count = 0;

  UnisonOscillator operator[](std::size_t i) const noexcept { return records[i]; }
  const UnisonOscillator* begin() const noexcept { return records.data(); }
  const UnisonOscillator* end() const noexcept { return records.data() + count; }
  std::size_t size() const noexcept { return count; }
};

// The voice's stereo sums of one sample.
struct UnisonStereo {
  float left = 0.0f;
  float right = 0.0f;
};

struct UnisonFrame {
  std::array<float, kMaxUnisonOscillators> outputs{};  // beyond the count: 0
  float left = 0.0f;
  float right = 0.0f;
};

class UnisonVoice {
 public:
  // [worker] The rate is 48000 Hz when not finite, else clamped to
  // 8000..1,536,000 Hz; the count is clamped to 1..16 (the node catalog admits only
  // those). Every oscillator starts at phase 0 on 440 Hz.
  UnisonVoice(float sample_rate, Waveform waveform, std::size_t count) noexcept;

  // [audio thread] The complete state of another voice of the same count (another
  // count aborts).
  void copy_from(const UnisonVoice& other) noexcept;

  // [audio thread] One sample of every oscillator. frequency and offset in Hz; pwm adds
  // to the pulse width. Missing per-oscillator controls count as their defaults.
  // `per_oscillator_held`: the caller passes the very records of the last sample, bit for
  // bit, so they need no comparing; render_sample_into's `controls_held` likewise for
  // `controls`.
  UnisonFrame render_sample(float frequency, float frequency_offset, float pulse_width_modulation,
                            const UnisonControls& controls,
                            std::span<const UnisonOscillatorControls> per_oscillator,
                            bool per_oscillator_held = false) noexcept;
  // [audio thread] The same sample, with the oscillators' outputs written to
  // outputs[0 .. count()) (a shorter span is a broken invariant).
  UnisonStereo render_sample_into(std::span<float> outputs, float frequency, float frequency_offset,
                                  float pulse_width_modulation, const UnisonControls& controls,
                                  std::span<const UnisonOscillatorControls> per_oscillator,
                                  bool per_oscillator_held = false,
                                  bool controls_held = false) noexcept;
  // [audio thread] The next sample of render_sample_into given every input, control and
  // record of the last one again, bit for bit, as the caller vouches: the oscillators keep
  // their tuning and the last sample's choice of build. Before any sample, a broken
  // invariant. Inline where the lanes' step takes every oscillator, the usual case.
  UnisonStereo render_held_into(std::span<float> outputs) noexcept {
    if (outputs.size() >= count_ && tuned_ && lane_count_ == count_) {
      const unison_lanes::PanSums sums =
          lane_step_(lanes_, static_cast<int>(lane_count_),
                     static_cast<double>(voice_controls_.level) * normalization_, outputs.data());
      return {static_cast<float>(sums.left), static_cast<float>(sums.right)};
    }
    return render_held_rest(outputs);
  }

  // [audio thread] Sets each oscillator's phase for a note start.
  void restart_phases(const UnisonControls& controls,
                      std::span<const UnisonOscillatorControls> per_oscillator) noexcept;

  std::size_t count() const noexcept { return count_; }
  // [any thread, not while the voice renders] Each oscillator's record with its phase,
  // increment, pulse width, triangle state and leak as they stand.
  UnisonOscillators oscillators() const noexcept;
  double frequency_limit() const noexcept { return frequency_limit_; }
  double normalization() const noexcept { return normalization_; }

 private:
  template <Waveform W>
  UnisonStereo render_as(float* outputs, float frequency, float frequency_offset,
                         float pulse_width_modulation, const UnisonControls& controls,
                         std::span<const UnisonOscillatorControls> per_oscillator,
                         bool per_oscillator_held, bool controls_held) noexcept;
  // [audio thread] Steps every oscillator one sample as tuned, the first lane_count_ with
  // lane_step_, and writes their outputs.
  UnisonStereo step_tuned(float* outputs) noexcept;
  // [audio thread] render_held_into where some oscillators step one by one.
  UnisonStereo render_held_rest(std::span<float> outputs) noexcept;
  // [audio thread] Stores the controls given (sanitizing those whose bits changed); true
  // when all of them have the bits of the last sample's.
  bool take_controls(const UnisonControls& controls,
                     std::span<const UnisonOscillatorControls> per_oscillator,
                     bool per_oscillator_held, bool controls_held) noexcept;
  // [audio thread] Stores the pitch inputs' bits; true when they are the last sample's.
  bool take_pitch(float frequency, float frequency_offset, float pulse_width_modulation) noexcept;
  // [audio thread] Derives every oscillator's detune, pan, frequency and pulse width from
  // the stored controls and these inputs.
  void tune_oscillators(float frequency, float frequency_offset,
                        float pulse_width_modulation) noexcept;

  struct PitchBits {
    std::uint32_t frequency = 0xFFFFFFFFu;
    std::uint32_t offset = 0xFFFFFFFFu;
    std::uint32_t pulse_width_modulation = 0xFFFFFFFFu;
    friend bool operator==(const PitchBits&, const PitchBits&) = default;
  };

  // The records hold each oscillator's detune, pan, rate and waveform; the lanes hold what
  // every sample reads and steps, and only the lanes' phase, pulse width and triangle state
  // are current (oscillators() puts them into its copies of the records).
  std::array<UnisonOscillator, kMaxUnisonOscillators> oscillators_{};
  UnisonLanes lanes_{};
  std::size_t count_ = 1;
  double frequency_limit_ = 21600.0;
  double normalization_ = 1.0;
  std::uint32_t normalization_exponent_bits_ = 0xFFFFFFFFu;
  // The frequency each oscillator was last set to, bit for bit: a held pitch skips the
  // oscillator's increment and leak divisions. All ones (a NaN, never a set frequency)
  // until the first sample.
  std::array<std::uint32_t, kMaxUnisonOscillators> frequency_bits_{};
  // The per-oscillator controls last given (compared bit for bit) and those made finite
  // and clamped: held controls are not sanitized again every sample.
  std::array<UnisonOscillatorControls, kMaxUnisonOscillators> raw_controls_{};
  std::array<UnisonOscillatorControls, kMaxUnisonOscillators> controls_{};
  // The same for the voice's own controls.
  UnisonControls raw_voice_controls_{};
  UnisonControls voice_controls_{};
  // The pitch inputs of the last sample, bit for bit, and whether the oscillators have
  // been tuned at all: held inputs and controls leave every oscillator's tuning as it is.
  PitchBits pitch_bits_{};
  bool tuned_ = false;
  // The step the last tuned sample chose for the first lane_count_ oscillators (of the
  // build the vector math's road and the count choose, for the waveform), or none; the
  // oscillators after them step one by one.
  unison_lanes::Step lane_step_ = nullptr;
  std::size_t lane_count_ = 0;
};

}  // namespace synth
