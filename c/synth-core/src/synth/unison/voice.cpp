#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "filter/vector_math.h"
#include "synth/generation/band_limited_step.h"
#include "synth/numeric.h"
#include "synth/unison/lanes.h"
#include "synth/unison_voice.h"

namespace synth {
namespace {

const UnisonOscillatorControls kDefaultOscillatorControls{};
// Held controls are recognized by comparing their bytes, which must all be values.
static_assert(sizeof(UnisonOscillatorControls) == 6 * sizeof(float));
static_assert(sizeof(UnisonControls) == 7 * sizeof(float));

UnisonControls sanitized(const UnisonControls& c) noexcept {
  UnisonControls out;
  out.detune = sanitize_control(c.detune, 15.0f, 0.0f, 2400.0f);
  out.stereo_spread = sanitize_control(c.stereo_spread, 0.6f, 0.0f, 1.0f);
  out.normalization_exponent = sanitize_control(c.normalization_exponent, 1.0f, 0.0f, 1.0f);
  out.level = sanitize_control(c.level, 1.0f, 0.0f, 4.0f);
  out.pulse_width = sanitize_control(c.pulse_width, 0.5f, 0.05f, 0.95f);
  out.note_start_phase = sanitize_control(c.note_start_phase, 0.0f, 0.0f, 1.0f);
  out.phase_span = sanitize_control(c.phase_span, 0.0f, 0.0f, 1.0f);
  return out;
}

UnisonOscillatorControls sanitized(const UnisonOscillatorControls& c) noexcept {
  UnisonOscillatorControls out;
  out.ratio = sanitize_control(c.ratio, 1.0f, 0.0f, 64.0f);
  out.fine_tune = sanitize_control(c.fine_tune, 0.0f, -2400.0f, 2400.0f);
  out.level = sanitize_control(c.level, 1.0f, -4.0f, 4.0f);
  out.pan = sanitize_control(c.pan, 0.0f, -1.0f, 1.0f);
  out.restart_phase = sanitize_control(c.restart_phase, 0.0f, -1.0f, 1.0f);
  out.pulse_width_offset = sanitize_control(c.pulse_width_offset, 0.0f, -0.45f, 0.45f);
  return out;
}

// Oscillators first .. count - 1, one by one through the band-limited step, their outputs
// written and added to the pan sums in oscillator order; returns the sums. Out of line:
// most counts of the lane builds' waveforms never take it.
template <Waveform W>
[[gnu::noinline]] unison_lanes::PanSums step_one_by_one(UnisonLanes& lanes, std::size_t first,
                                                        std::size_t count, double step_gain,
                                                        float* outputs,
                                                        unison_lanes::PanSums sums) noexcept {
  double left = sums.left;
  double right = sums.right;
  for (std::size_t i = first; i < count; ++i) {
    BandLimitedOscillator b;
    b.phase = lanes.phase[i];
    b.increment = lanes.increment[i];
    b.pulse_width = lanes.pulse_width[i];
    b.triangle_state = lanes.triangle_state[i];
    b.leak = lanes.leak[i];
    const float sample = band_limited::sample<W>(b);
    lanes.phase[i] = b.phase;
    lanes.triangle_state[i] = b.triangle_state;
    const double out =
        static_cast<double>(lanes.level[i]) * static_cast<double>(sample) * step_gain;
    outputs[i] = static_cast<float>(out);
    left += out * lanes.pan_left[i];
    right += out * lanes.pan_right[i];
  }
  return {left, right};
}

}  // namespace

UnisonVoice::UnisonVoice(float sample_rate, Waveform waveform, std::size_t count) noexcept {
  const float rate =
      std::isfinite(sample_rate) ? std::clamp(sample_rate, 8000.0f, 1536000.0f) : 48000.0f;
  count_ = std::clamp<std::size_t>(count, 1, kMaxUnisonOscillators);
  for (std::size_t i = 0; i < count_; ++i) {
    UnisonOscillator& o = oscillators_[i];
    o.spread =
        count_ == 1 ? 0.0 : 2.0 * static_cast<double>(i) / static_cast<double>(count_ - 1) - 1.0;
    BandLimitedOscillator& b = o.oscillator;
    b.sample_rate = std::isfinite(rate) && rate > 8000.0f ? rate : 8000.0f;
    b.increment = std::min(0.45f * b.sample_rate, 440.0f) / b.sample_rate;
    b.leak = BandLimitedOscillator::leak_for(b.sample_rate, b.increment);
    b.pulse_width = 0.5f;
    b.triangle_state = -1.0f;
    b.phase = 0.0f;
    b.waveform = waveform;
    lanes_.phase[i] = b.phase;
    lanes_.increment[i] = b.increment;
    lanes_.pulse_width[i] = b.pulse_width;
    lanes_.triangle_state[i] = b.triangle_state;
    lanes_.leak[i] = b.leak;
  }
  frequency_limit_ = static_cast<double>(0.45f * rate);
  frequency_bits_.fill(0xFFFFFFFFu);
  for (std::size_t i = 0; i < kMaxUnisonOscillators; ++i)
    controls_[i] = sanitized(raw_controls_[i]);
  voice_controls_ = sanitized(raw_voice_controls_);
}

UnisonOscillators UnisonVoice::oscillators() const noexcept {
  UnisonOscillators out;
  out.count = count_;
  for (std::size_t i = 0; i < count_; ++i) {
    out.records[i] = oscillators_[i];
    BandLimitedOscillator& b = out.records[i].oscillator;
    b.phase = lanes_.phase[i];
    b.increment = lanes_.increment[i];
    b.pulse_width = lanes_.pulse_width[i];
    b.triangle_state = lanes_.triangle_state[i];
    b.leak = lanes_.leak[i];
  }
  return out;
}

void UnisonVoice::copy_from(const UnisonVoice& other) noexcept {
  if (other.count_ != count_) invariant_failure("unison voice copy: oscillator counts differ");
  *this = other;
}

UnisonFrame UnisonVoice::render_sample(float frequency, float frequency_offset,
                                       float pulse_width_modulation, const UnisonControls& raw,
                                       std::span<const UnisonOscillatorControls> per_oscillator,
                                       bool per_oscillator_held) noexcept {
  UnisonFrame frame;
  const UnisonStereo sums =
      render_sample_into(frame.outputs, frequency, frequency_offset, pulse_width_modulation, raw,
                         per_oscillator, per_oscillator_held);
  frame.left = sums.left;
  frame.right = sums.right;
  return frame;
}

// Both takes run every sample, so they are inlined into the render.
[[gnu::always_inline]] inline bool UnisonVoice::take_controls(
    const UnisonControls& raw, std::span<const UnisonOscillatorControls> per_oscillator,
    bool per_oscillator_held, bool controls_held) noexcept {
  bool held = true;
  if (!controls_held && std::memcmp(&raw, &raw_voice_controls_, sizeof raw) != 0) {
    raw_voice_controls_ = raw;
    voice_controls_ = sanitized(raw);
    held = false;
  }
  // The given records are compared in one piece first: held controls are the usual case.
  // Records the caller vouches for are the last sample's, which this stored.
  const std::size_t given = std::min(per_oscillator.size(), count_);
  const bool given_held = given > 0 && (per_oscillator_held ||
                                        std::memcmp(per_oscillator.data(), raw_controls_.data(),
                                                    given * sizeof(UnisonOscillatorControls)) == 0);
  const std::size_t start = given_held ? given : 0;
  for (std::size_t i = start; i < count_; ++i) {
    const UnisonOscillatorControls& c = i < given ? per_oscillator[i] : kDefaultOscillatorControls;
    if (std::memcmp(&c, &raw_controls_[i], sizeof c) != 0) {
      raw_controls_[i] = c;
      controls_[i] = sanitized(c);
      held = false;
    }
  }
  return held;
}

[[gnu::always_inline]] inline bool UnisonVoice::take_pitch(float frequency, float frequency_offset,
                                                           float pulse_width_modulation) noexcept {
  const PitchBits now{std::bit_cast<std::uint32_t>(frequency),
                      std::bit_cast<std::uint32_t>(frequency_offset),
                      std::bit_cast<std::uint32_t>(pulse_width_modulation)};
  const bool held = now == pitch_bits_;
  pitch_bits_ = now;
  return held;
}

void UnisonVoice::tune_oscillators(float frequency, float frequency_offset,
                                   float pulse_width_modulation) noexcept {
  const UnisonControls& c = voice_controls_;
  const float f = std::isfinite(frequency) ? frequency : 440.0f;
  const float offset = std::isfinite(frequency_offset) ? frequency_offset : 0.0f;
  const float pwm = std::isfinite(pulse_width_modulation) ? pulse_width_modulation : 0.0f;

  const std::uint32_t bits = std::bit_cast<std::uint32_t>(c.normalization_exponent);
  if (bits != normalization_exponent_bits_) {
    normalization_ =
        std::pow(static_cast<double>(count_), -static_cast<double>(c.normalization_exponent));
    normalization_exponent_bits_ = bits;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    UnisonOscillator& o = oscillators_[i];
    const UnisonOscillatorControls& oc = controls_[i];
    const double base = static_cast<double>(oc.ratio) * static_cast<double>(f);
    const double cents =
        static_cast<double>(oc.fine_tune) + static_cast<double>(c.detune) * o.spread;
    if (cents != o.detune_cents) {
      o.detune_cents = cents;
      o.detune_ratio = std::exp2(cents / 1200.0);
    }
    const double pan = std::clamp(
        static_cast<double>(oc.pan) + o.spread * static_cast<double>(c.stereo_spread), -1.0, 1.0);
    if (pan != o.pan) {
      o.pan = pan;
      o.pan_gains = {std::sqrt(1.0 - pan), std::sqrt(1.0 + pan)};
      lanes_.pan_left[i] = o.pan_gains[0];
      lanes_.pan_right[i] = o.pan_gains[1];
    }
    lanes_.level[i] = oc.level;
    const double hz =
        std::clamp(base * o.detune_ratio + static_cast<double>(offset), 0.0, frequency_limit_);
    float narrowed = static_cast<float>(hz);
    if (!std::isfinite(narrowed)) narrowed = 440.0f;
    if (o.oscillator.sample_rate < 0.0f) invariant_failure("unison voice: oscillator rate");
    const std::uint32_t hz_bits = std::bit_cast<std::uint32_t>(narrowed);
    if (hz_bits != frequency_bits_[i]) {
      band_limited::set_frequency(o.oscillator, narrowed);
      lanes_.increment[i] = o.oscillator.increment;
      lanes_.leak[i] = o.oscillator.leak;
      frequency_bits_[i] = hz_bits;
    }
    float width = oc.pulse_width_offset + c.pulse_width + pwm;
    if (!std::isfinite(width)) width = 0.5f;
    lanes_.pulse_width[i] = std::clamp(width, 0.05f, 0.95f);
  }
}

// Inlined into render_sample_into's choice of waveform: one call a sample, not two.
template <Waveform W>
[[gnu::always_inline]] inline UnisonStereo UnisonVoice::render_as(
    float* outputs, float frequency, float frequency_offset, float pulse_width_modulation,
    const UnisonControls& raw, std::span<const UnisonOscillatorControls> per_oscillator,
    bool per_oscillator_held, bool controls_held_given) noexcept {
  if (!(frequency_limit_ >= 0.0)) invariant_failure("unison voice: frequency limit");
  // Both takes run every sample: each keeps its own record of what it was given.
  const bool controls_held =
      take_controls(raw, per_oscillator, per_oscillator_held, controls_held_given);
  const bool pitch_held = take_pitch(frequency, frequency_offset, pulse_width_modulation);
  // With every input as last sample's, bit for bit, tuning again would store the values
  // the oscillators already hold.
  if (!(controls_held && pitch_held && tuned_)) {
    tune_oscillators(frequency, frequency_offset, pulse_width_modulation);
    tuned_ = true;
  }
  if constexpr (W == Waveform::Sine) {
    // The binary32 sine of the platform library has no vector form with its bits.
    lane_step_ = nullptr;
    lane_count_ = 0;
  } else {
    // The wide build where the processor has it (the same road as the vector math's) and
    // more than four oscillators fill its vectors: up to four run faster in one vector of
    // the baseline build than in a part-filled wide one (measured). A last vector with a
    // single oscillator in it costs more than that oscillator's scalar step (measured: 1
    // and 9 oscillators on AVX), so that one goes alone, after the others. Every build
    // gives the same bits. Held samples take the step chosen here again.
    const unison_lanes::Steps& steps =
        filter::vector_math_wide() && count_ > 4 ? unison_lanes::kAvx : unison_lanes::kBaseline;
    // The widths are powers of two: a mask, not a division, finds the last vector's lanes.
    const std::size_t width = static_cast<std::size_t>(steps.width);
    lane_count_ = (count_ & (width - 1)) == 1 ? count_ - 1 : count_;
    lane_step_ = lane_count_ == 0          ? nullptr
                 : W == Waveform::Pulse    ? steps.pulse
                 : W == Waveform::Triangle ? steps.triangle
                                           : steps.saw;
  }
  return step_tuned(outputs);
}

// Inlined into both renders: the lanes' step, then the oscillators after them one by one.
[[gnu::always_inline]] inline UnisonStereo UnisonVoice::step_tuned(float* outputs) noexcept {
  const double step_gain = static_cast<double>(voice_controls_.level) * normalization_;
  unison_lanes::PanSums sums{0.0, 0.0};
  if (lane_step_ != nullptr)
    sums = lane_step_(lanes_, static_cast<int>(lane_count_), step_gain, outputs);
  if (lane_count_ < count_) {
    sums = band_limited::with_waveform(oscillators_[0].oscillator.waveform, [&](auto w) {
      return step_one_by_one<decltype(w)::value>(lanes_, lane_count_, count_, step_gain, outputs,
                                                 sums);
    });
  }
  return {static_cast<float>(sums.left), static_cast<float>(sums.right)};
}

UnisonStereo UnisonVoice::render_sample_into(
    std::span<float> outputs, float frequency, float frequency_offset, float pulse_width_modulation,
    const UnisonControls& raw, std::span<const UnisonOscillatorControls> per_oscillator,
    bool per_oscillator_held, bool controls_held) noexcept {
  if (outputs.size() < count_) invariant_failure("unison voice: too few outputs");
  // Every oscillator of a voice has the voice's waveform, so it is chosen once per sample.
  return band_limited::with_waveform(oscillators_[0].oscillator.waveform, [&](auto w) {
    return render_as<decltype(w)::value>(outputs.data(), frequency, frequency_offset,
                                         pulse_width_modulation, raw, per_oscillator,
                                         per_oscillator_held, controls_held);
  });
}

UnisonStereo UnisonVoice::render_held_rest(std::span<float> outputs) noexcept {
  if (outputs.size() < count_) invariant_failure("unison voice: too few outputs");
  if (!tuned_) invariant_failure("unison voice: a held sample before the first");
  return step_tuned(outputs.data());
}

void UnisonVoice::restart_phases(
    const UnisonControls& raw, std::span<const UnisonOscillatorControls> per_oscillator) noexcept {
  const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  const double start = unit(raw.note_start_phase);
  const double span = unit(raw.phase_span);
  for (std::size_t i = 0; i < count_; ++i) {
    UnisonOscillator& o = oscillators_[i];
    const float r = i < per_oscillator.size() ? per_oscillator[i].restart_phase : 0.0f;
    const double offset = std::isfinite(r) ? std::clamp(static_cast<double>(r), -1.0, 1.0) : 0.0;
    double x = offset + start + o.spread * span * 0.5;
    if (!std::isfinite(x)) x = 0.0;
    double phase = std::fmod(x, 1.0);
    if (phase < 0.0) phase += 1.0;
    float narrowed = static_cast<float>(phase);
    if (narrowed >= 1.0f) narrowed = 0.0f;
    lanes_.phase[i] = narrowed;
    lanes_.triangle_state[i] = 1.0f - 4.0f * std::fabs(narrowed - 0.5f);
  }
}

}  // namespace synth
