/*
 * Plays plucked notes through a pool of voices. In each voice a string generator feeds an attack
 * ramp and then a bank of body filters, and the mono result is added to the mix, where smoothed
 * level and pan gains are applied. Settings are sanitized on entry, then handed to every voice. A
 * voice runs until string and body are both quiet, or until its stop fade ends, and then clears
 * itself.
 */
#include <algorithm>
#include <cmath>

#include "synth/guitar.h"

namespace synth {
namespace {

float finite_or(float x, float fallback) noexcept {
  return std::isfinite(x) ? x : fallback;
}

// A NaN or infinite rate becomes 48000, while a finite one is only clamped: 1000 becomes 8000.
float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return std::clamp(rate, 8000.0f, 384000.0f);
}

float string_decay(float seconds) noexcept {
  return std::isfinite(seconds) ? std::clamp(seconds, 0.05f, 20.0f) : 2.5f;
}

// Maps the 0 to 1 control onto 0 to 0.6, so full damping reaches the string as 0.6.
float string_damping(float damping) noexcept {
  return std::clamp(finite_or(damping, 0.35f), 0.0f, 1.0f) * 0.6f;
}

filter::StateVariableFilter body_filter(float rate, std::uint8_t mode, float hz, float q) noexcept {
  filter::StateVariableFilter f(rate);
  f.mode = mode;
  f.set_cutoff_q(hz, q);
  return f;
}

// The ramp gain per frame. At 48000 Hz, 0.6 ms is 28.8 frames and a step of about 0.035; the floor
// of one frame keeps the step at 1 or less.
float attack_step(float rate, float attack_ms) noexcept {
  return 1.0f / std::max(rate * attack_ms * 0.001f, 1.0f);
}

// Zero asks for the default of 16 voices; larger requests stop at 64.
std::uint64_t voice_count(std::uint64_t polyphony) noexcept {
  return polyphony == 0 ? 16 : std::min<std::uint64_t>(polyphony, 64);
}

OnePoleSmoother pan_smoother(float gain, float rate) noexcept {
  return OnePoleSmoother::for_level(gain, rate);
}

}  // namespace

GuitarSettings GuitarSettings::sanitized() const noexcept {
  // Starts from defaults, not from a copy, so a field left out below would lose the caller's
  // value.
  GuitarSettings r;
  r.decay_seconds = std::clamp(finite_or(decay_seconds, 4.2f), 0.05f, 20.0f);
  r.damping = std::clamp(finite_or(damping, 0.3f), 0.0f, 1.0f);
  r.brightness = std::clamp(finite_or(brightness, 0.72f), 0.0f, 1.0f);
  r.pick_position = std::clamp(finite_or(pick_position, 0.18f), 0.02f, 0.48f);
  r.attack_ms = std::clamp(finite_or(attack_ms, 0.6f), 0.1f, 8.0f);
  r.release_ms = std::clamp(finite_or(release_ms, 110.0f), 20.0f, 500.0f);
  r.body_mix = std::clamp(finite_or(body_mix, 0.65f), 0.0f, 1.0f);
  r.body_size = std::clamp(finite_or(body_size, 1.0f), 0.7f, 1.4f);
  r.pan = std::clamp(finite_or(pan, 0.0f), -1.0f, 1.0f);
  r.output_gain = std::clamp(finite_or(output_gain, 0.75f), 0.0f, 4.0f);
  r.seed = seed;
  return r;
}

// A larger body lowers the three resonances: size 1.4 moves 110 Hz to about 78.6 Hz. The last two
// filters do not depend on size.
GuitarBody::GuitarBody(float rate, float body_size) noexcept
    : filters_{body_filter(rate, 1, 110.0f / body_size, 6.5f),
               body_filter(rate, 1, 205.0f / body_size, 8.5f),
               body_filter(rate, 1, 435.0f / body_size, 7.0f), body_filter(rate, 2, 48.0f, 0.7f),
               body_filter(rate, 0, std::min(0.32f * rate, 8500.0f), 0.7f)} {}

// Repeats the constructor's numbers, which must stay in step, and does not reset the filter
// states, so a ringing body carries on.
void GuitarBody::retune(float body_size) noexcept {
  filters_[0].set_cutoff_q(110.0f / body_size, 6.5f);
  filters_[1].set_cutoff_q(205.0f / body_size, 8.5f);
  filters_[2].set_cutoff_q(435.0f / body_size, 7.0f);
}

void GuitarBody::clear() noexcept {
  for (filter::StateVariableFilter& f : filters_) f.ic1eq = f.ic2eq = 0.0f;
}

float GuitarBody::process(float input, float mix) noexcept {
  const float r1 = filters_[0].step(input);
  const float r2 = filters_[1].step(input);
  const float r3 = filters_[2].step(input);
  // Each resonance is scaled down by its Q so that the peaks stay comparable.
  const float u = mix * (r1 * 0.54f / 6.5f + r2 * 0.3f / 8.5f + r3 * 0.18f / 7.0f) + 0.72f * input;
  return filters_[4].step(filters_[3].step(u));
}

std::uint32_t GuitarVoice::noise_seed(std::uint32_t index, std::uint32_t seed) noexcept {
  // The sum and product are done before the XOR. The multiplier is odd, so different voice indexes
  // give different values here for one seed, and voices do not share a noise pattern.
  const std::uint32_t s = (index + 1u) * 0x9E3779B9u ^ (seed == 0 ? kGuitarDefaultSeed : seed);
  return s == 0 ? StringGenerator::kDefaultSeed : s;
}

GuitarVoice::GuitarVoice(float rate, std::uint32_t index, const GuitarSettings& s)
    : string_(rate, 20.0f, noise_seed(index, s.seed)),
      body_(rate, s.body_size),
      settings_(s),
      index_(index),
      rate_(rate),
      out_level_coeff_(1.0f - std::exp(-1.0f / (0.02f * rate))),
      ramp_step_(attack_step(rate, s.attack_ms)),
      stop_coeff_(std::exp(-6.9077554f / (rate * 0.003f))) {
  // Here and below, each change of damping or decay is followed by update().
  string_.set_damping(string_damping(s.damping));
  string_.update();
  string_.set_decay_seconds(string_decay(s.decay_seconds));
  string_.update();
}

void GuitarVoice::clear() noexcept {
  string_.silence();
  body_.clear();
  has_note_ = released_ = active_ = stopping_ = false;
  out_level_ = 0.0f;
  stop_fade_ = 1.0f;
  ramp_ = 0.0f;
}

void GuitarVoice::start(std::uint8_t note, float detune_cents, float velocity) noexcept {
  bool fresh = true;
  if (stopping_) {
    // A voice caught in its stop fade is wiped first, or the new note would begin under the
    // falling gain.
    string_.silence();
    body_.clear();
    has_note_ = released_ = active_ = stopping_ = false;
    out_level_ = 0.0f;
    stop_fade_ = 1.0f;
  } else if (active_ && has_note_ && note_ == note) {
    fresh = false;  // picked again: the burst adds to the ringing string
  }
  // A new note silences the string and restarts the ramp. A repeat of the sounding note keeps
  // both, so there is no dip.
  if (fresh) {
    string_.silence();
    ramp_ = 0.0f;
  }
  // An earlier release() may have left the short release time in the string.
  string_.set_decay_seconds(string_decay(settings_.decay_seconds));
  string_.update();
  has_note_ = true;
  note_ = note;
  released_ = false;
  const float v = std::clamp(finite_or(velocity, 0.0f), 0.0f, 1.0f);
  float pitch = static_cast<float>(note) + finite_or(detune_cents, 0.0f) / 100.0f;
  pitch = std::clamp(finite_or(pitch, 69.0f), -150.0f, 150.0f);
  // Note 69 is 440 Hz; with 50 cents of detune the pitch is 69.5, or about 452.9 Hz.
  const float frequency = 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
  // Harder picks are brighter: the setting is scaled by 0.65 at velocity 0 and by 1.1 at velocity
  // 1, then capped at 1.
  const float brightness = std::clamp((0.45f * v + 0.65f) * settings_.brightness, 0.0f, 1.0f);
  string_.excite(frequency, v * v, brightness, settings_.pick_position);
  active_ = string_.energy() > 1e-9f;
}

void GuitarVoice::release() noexcept {
  if (released_) return;
  // Release only shortens the string's decay, so the note dies away by itself. 110 ms becomes 0.11
  // s, and anything under 50 ms meets the 0.05 s floor in string_decay.
  string_.set_decay_seconds(string_decay(settings_.release_ms * 0.001f));
  string_.update();
  released_ = true;
}

void GuitarVoice::take_settings(const GuitarSettings& s) noexcept {
  // Compare seeds before settings_ is overwritten. The settings must already be sanitized, because
  // the clamps below let NaN through.
  if (s.seed != settings_.seed) string_.set_seed(noise_seed(index_, s.seed));
  settings_ = s;
  string_.set_damping(std::clamp(s.damping, 0.0f, 1.0f) * 0.6f);
  string_.update();
  // A released string keeps its release decay; the new decay time reaches it at the next start.
  if (!released_) {
    string_.set_decay_seconds(std::clamp(s.decay_seconds, 0.05f, 20.0f));
    string_.update();
  }
  ramp_step_ = attack_step(rate_, s.attack_ms);
  body_.retune(s.body_size);
}

void GuitarVoice::render_add(std::span<float> out) noexcept {
  for (float& frame : out) {
    if (!active_) return;
    // Once the string is spent it feeds silence, while the body filters ring on.
    const float s = string_.energy() > 1e-9f ? string_.next_sample().value : 0.0f;
    const float r = ramp_;
    ramp_ = std::min(r + ramp_step_, 1.0f);
    // An S-shaped attack using the ramp before its step: 0.25 gives about 0.156 and 0.5 gives 0.5.
    const float p = (3.0f - 2.0f * r) * r * r * s;
    float y = body_.process(p, settings_.body_mix);
    out_level_ += (y * y - out_level_) * out_level_coeff_;
    bool ended = false;
    if (!stopping_) {
      // Both must be quiet. At the start of a note out_level_ is still near zero, and the string's
      // energy keeps the voice alive.
      ended = out_level_ < 1e-10f && string_.energy() <= 1e-9f;
    } else {
      y *= stop_fade_;
      // stop_coeff_ takes the fade to a thousandth in 3 ms, about 144 frames at 48000 Hz.
      stop_fade_ *= stop_coeff_;
      ended = stop_fade_ < 0.001f;
    }
    // The sample is already in y, so it is still added below; the cleared voice then leaves the
    // loop at the next frame.
    if (ended) clear();
    frame += y;
  }
}

std::vector<GuitarVoice> build_guitar_voices(float rate, std::uint64_t count,
                                             const GuitarSettings& settings) {
  std::vector<GuitarVoice> voices;
  voices.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    voices.emplace_back(rate, static_cast<std::uint32_t>(i), settings);
  }
  return voices;
}

// The base is built before the members, so its arguments sanitize the inputs again and cannot use
// rate_ or settings_. The pan smoothers do read both, which must therefore be declared first.
// Centre pan gives 1 on each side, and full right gives 0 and about 1.414.
GuitarInstrument::GuitarInstrument(float sample_rate, std::uint64_t polyphony,
                                   const GuitarSettings& settings)
    : PooledModel(build_guitar_voices(guarded_rate(sample_rate), voice_count(polyphony),
                                      settings.sanitized()),
                  false,
                  OnePoleSmoother::for_level(settings.sanitized().output_gain,
                                             guarded_rate(sample_rate))),
      rate_(guarded_rate(sample_rate)),
      settings_(settings.sanitized()),
      pan_left_(pan_smoother(std::sqrt(1.0f - settings_.pan), rate_)),
      pan_right_(pan_smoother(std::sqrt(1.0f + settings_.pan), rate_)) {}

void GuitarInstrument::stop_all() {
  pool_.clear_holds();
  for (GuitarVoice& v : pool_.voices()) {
    if (v.sounding()) v.begin_stop();
  }
}

void GuitarInstrument::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::Guitar) return;
  const GuitarSettings* p = std::get_if<GuitarSettings>(&spec.params);
  if (p == nullptr) return;
  settings_ = p->sanitized();
  // Only the targets move, so level and pan glide to the new values during rendering.
  level_.target = settings_.output_gain;
  pan_left_.target = std::sqrt(1.0f - settings_.pan);
  pan_right_.target = std::sqrt(1.0f + settings_.pan);
  for (GuitarVoice& v : pool_.voices()) v.take_settings(settings_);
}

void GuitarInstrument::render(std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  // With no voice to render, the smoothers still advance, so a later note does not begin with
  // stale gains.
  if (is_idle()) {
    const std::uint32_t frames = idle_frames(n);
    level_.advance(frames);
    pan_left_.advance(frames);
    pan_right_.advance(frames);
    return;
  }
  mix_pieces<true>(
      left.first(n), right.first(n),
      [](GuitarVoice& v, std::span<float> l, std::span<float>) { v.render_add(l); },
      [this](float l, float r, float& out_l, float& out_r) {
        // All three smoothers take one step before their values are used for this frame.
        for (OnePoleSmoother* s : {&level_, &pan_left_, &pan_right_}) {
          s->value = s->value + (s->target - s->value) * s->coeff;
        }
        out_l += l * level_.value * pan_left_.value;
        out_r += r * level_.value * pan_right_.value;
      });
}

void GuitarInstrument::reset() {
  restore_voices([](GuitarVoice& v) { v.clear(); });
  // Value and target are set together, so nothing glides after a reset.
  level_.value = level_.target = settings_.output_gain;
  pan_left_.value = pan_left_.target = std::sqrt(1.0f - settings_.pan);
  pan_right_.value = pan_right_.target = std::sqrt(1.0f + settings_.pan);
}

}  // namespace synth
