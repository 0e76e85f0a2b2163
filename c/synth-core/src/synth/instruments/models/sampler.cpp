/*
 * Plays one shared sample through a fixed set of voices, each with its own read position, pitch
 * step and envelope. The instrument sanitises settings against the sample's length, builds the
 * voices once and later pushes new settings into them. A voice moves through numbered stages
 * inside render_add: 1 attack, 2 decay, 3 sustain, 4 release, 0 silent. Its output is added to the
 * caller's buffers, which must therefore hold zeros or earlier audio beforehand.
 */
#include "synth/sampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace synth {
namespace {

// Negative and very low rates become 8000, and NaN or infinity becomes 48000, so later divisions
// by the rate stay finite.
float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return rate < 8000.0f ? 8000.0f : rate;
}

std::uint64_t frames_of(const std::shared_ptr<const SampleData>& s) noexcept {
  return s ? s->frames() : 0;
}

std::vector<SamplerVoice> make_voices(float rate, std::uint64_t polyphony,
                                      const std::shared_ptr<const SampleData>& sample,
                                      const SamplerSettings& settings) {
  // Zero selects a default of 16 voices, and larger requests stop at 64, so 100 gives 64.
  const std::uint64_t n = polyphony == 0 ? 16 : std::min<std::uint64_t>(polyphony, 64);
  std::vector<SamplerVoice> voices;
  voices.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) voices.emplace_back(rate, sample, settings);
  return voices;
}

}  // namespace

// ratio_ reads the parameter that sample_ moves from, so ratio_ has to be declared before sample_
// in the class. A 44100 Hz sample on a 48000 Hz output gives 0.91875. stop_coeff_ takes the stop
// fade down to 0.001 in 3 ms, which is 144 frames at 48000 Hz.
SamplerVoice::SamplerVoice(float rate, std::shared_ptr<const SampleData> sample,
                           const SamplerSettings& settings) noexcept
    : ratio_(sample ? static_cast<double>(sample->sample_rate) / static_cast<double>(rate) : 1.0),
      sample_(std::move(sample)),
      rate_(rate),
      stop_coeff_(std::exp(-6.9077554f / (0.003f * std::max(rate, 8000.0f)))) {
  take_settings(settings);
  pitch_ = settings_.root_key;
  retune();
}

// Position, stage and level are left alone, so a sounding note carries on under the new times and
// tuning.
void SamplerVoice::take_settings(const SamplerSettings& s) noexcept {
  settings_ = s;
  attack_ms_ = s.attack_ms;
  decay_ms_ = s.decay_ms;
  sustain_ = s.sustain;
  release_ms_ = s.release_ms;
  coefficients();
  retune();
}

void SamplerVoice::coefficients() noexcept {
  const float k = rate_ / 1000.0f;
  // The attack aims at 1.3 but is cut off at 1.0. Since 1.466337 is ln(1.3 / 0.3), a rise from
  // zero takes attack_ms. The one-frame floor keeps the divisor above zero at 0 ms.
  attack_coeff_ = 1.0f - std::exp(-1.4663370f / std::max(attack_ms_ * k, 1.0f));
  // Decay aims 0.001 below sustain so that it crosses sustain in finite time. A sustain of 0.5
  // needs ln(501), about 6.22 time constants; the floor keeps the rate positive when sustain is 1.
  const float decay_span = std::max(std::log((1.001f - sustain_) / 0.001f), 0x1p-23f);
  decay_coeff_ = 1.0f - std::exp(-decay_span / std::max(decay_ms_ * k, 1.0f));
  release_coeff_ = 1.0f - std::exp(-9.2104406f / std::max(release_ms_ * k, 1.0f));
}

void SamplerVoice::retune() noexcept {
  const float p = std::clamp(pitch_, -150.0f, 150.0f);
  const float tune = std::isfinite(settings_.fine_tune_cents) ? settings_.fine_tune_cents : 0.0f;
  const double c = std::clamp(static_cast<double>(tune), -9600.0, 9600.0);
  // One octave above the root with no fine tune and a ratio of 0.91875 gives a step of 1.8375
  // sample frames per output frame.
  step_ = std::exp2((static_cast<double>(p) - settings_.root_key) / 12.0) * std::exp2(c / 1200.0) *
          ratio_;
}

void SamplerVoice::start(std::uint8_t note, float detune_cents, float velocity) noexcept {
  // A voice caught in its stop fade restarts from silence. Otherwise level_ is kept, and the new
  // attack climbs from wherever the old note stood.
  if (stopping_) {
    level_ = 0.0f;
    stopping_ = false;
    stop_fade_ = 1.0f;
  }
  const float detune = std::isfinite(detune_cents) ? detune_cents : 0.0f;
  pitch_ = static_cast<float>(note) + detune / 100.0f;
  const float v = std::max(std::isfinite(velocity) ? velocity : 0.0f, 0.0f);
  // Squaring makes quiet notes quieter: velocity 0.5 gives an amplitude of 0.25.
  amplitude_ = v > 1.0f ? 1.0f : v * v;
  retune();
  position_ = 0.0;
  ended_ = false;
  stage_ = 1;
}

void SamplerVoice::release() noexcept {
  if (key_gated()) stage_ = 4;
}

void SamplerVoice::clear() noexcept {
  stage_ = 0;
  level_ = 0.0f;
  position_ = 0.0;
  ended_ = false;
  stopping_ = false;
  stop_fade_ = 1.0f;
}

void SamplerVoice::reset() noexcept {
  clear();
  pitch_ = settings_.root_key;
  amplitude_ = 0.0f;
  retune();
}

void SamplerVoice::render_add(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const std::size_t frames = frames_of(sample_);
  for (std::size_t j = 0; j < n && stage_ != 0; ++j) {
    float l = 0.0f, r = 0.0f;
    if (!ended_ && frames > 0) {
      l = catmull_rom_sample(sample_->left, position_);
      r = catmull_rom_sample(sample_->right, position_);
      position_ += step_;
      if (settings_.looped) {
        const double start = settings_.loop_start;
        const double end = settings_.loop_end;
        // fmod also copes with a step longer than the loop. With a loop from 1000 to 5000,
        // position 5000.5 wraps to 1000.5. The end > start test prevents a division by zero.
        if (position_ >= end && end > start)
          position_ = std::fmod(position_ - start, end - start) + start;
      } else if (position_ >= static_cast<double>(frames)) {
        ended_ = true;
        // The voice now feeds zeros, yet it stays busy until the release envelope has run down to
        // stage 0.
        stage_ = 4;
      }
    } else if (!ended_) {
      ended_ = true;
      stage_ = 4;
    }
    switch (stage_) {
      case 1:
        level_ += (1.3f - level_) * attack_coeff_;
        if (level_ >= 1.0f) {
          level_ = 1.0f;
          stage_ = 2;
        }
        break;
      case 2:
        level_ += ((sustain_ - 0.001f) - level_) * decay_coeff_;
        if (sustain_ >= level_) stage_ = 3;
        break;
      case 3:
        level_ += (sustain_ - level_) * decay_coeff_;
        break;
      case 4:
        level_ += (-0.0001f - level_) * release_coeff_;
        if (level_ <= 0.0001f) {
          level_ = 0.0f;
          stage_ = 0;
        }
        break;
      default:
        break;
    }
    const float g = std::clamp(level_, 0.0f, 1.0f) * amplitude_;
    float out_l = l * g;
    float out_r = r * g;
    if (stopping_) {
      out_l *= stop_fade_;
      out_r *= stop_fade_;
      stop_fade_ *= stop_coeff_;
      // clear() sets stage_ to 0 and so ends the loop; this frame's output is already computed and
      // still gets added.
      if (stop_fade_ < 0.001f) clear();
    }
    left[j] += out_l;
    right[j] += out_r;
  }
}

// The base class is built first and reads sample before it is moved, while settings_ has to go
// through sample_ afterwards.
SamplerInstrument::SamplerInstrument(float sample_rate, std::uint64_t polyphony,
                                     std::shared_ptr<const SampleData> sample,
                                     const SamplerSettings& settings)
    : PooledModel(make_voices(guarded_rate(sample_rate), polyphony, sample,
                              settings.sanitized(frames_of(sample))),
                  false,
                  OnePoleSmoother::for_level(settings.sanitized(frames_of(sample)).output_gain,
                                             guarded_rate(sample_rate))),
      sample_(std::move(sample)),
      settings_(settings.sanitized(frames_of(sample_))) {}

void SamplerInstrument::stop_all() {
  pool_.clear_holds();
  for (SamplerVoice& v : pool_.voices()) {
    if (v.sounding()) v.begin_stop();
  }
}

void SamplerInstrument::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::Sampler) return;
  const SamplerSettings* s = std::get_if<SamplerSettings>(&spec.params);
  if (s == nullptr) return;
  settings_ = s->sanitized(frames_of(sample_));
  // Just the target moves here, leaving the current gain to the smoother; reset() goes through
  // snap_level instead.
  level_.target = settings_.output_gain;
  for (SamplerVoice& v : pool_.voices()) v.take_settings(settings_);
}

void SamplerInstrument::render(std::span<float> left, std::span<float> right) {
  render_with_level(left, right);
}

void SamplerInstrument::reset() {
  restore_voices([](SamplerVoice& v) { v.reset(); });
  snap_level(settings_.output_gain);
}

}  // namespace synth
