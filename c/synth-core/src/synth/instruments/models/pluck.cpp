/*
 * A pool of plucked-string voices behind one smoothed output level. The instrument sanitizes
 * settings and hands them to the voices, which keep copies because release() overrides the
 * string's decay and the next start() has to bring the normal one back. Brightness and pick
 * position take effect at the next pluck, whereas damping reaches a ringing string at once.
 * stop_all() starts a short fade on the sounding voices, which render_add() finishes by calling
 * clear().
 */
#include "synth/pluck.h"

#include <algorithm>
#include <cmath>

namespace synth {
namespace {

constexpr float kReleaseSeconds = 0.08f;

float finite_or(float x, float fallback) noexcept {
  return std::isfinite(x) ? x : fallback;
}

float string_damping(float damping) noexcept {
  return std::isfinite(damping) ? std::clamp(damping, 0.0f, 1.0f) * 0.6f : 0.35f;
}

float string_decay(float seconds) noexcept {
  return std::isfinite(seconds) ? std::clamp(seconds, 0.05f, 20.0f) : 2.5f;
}

float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return std::max(rate, 8000.0f);
}

std::uint64_t voice_count(std::uint64_t polyphony) noexcept {
  // Asking for 0 voices selects 16; larger requests stop at 64.
  return polyphony == 0 ? 16 : std::min<std::uint64_t>(polyphony, 64);
}

}  // namespace

// Non-finite values are replaced before clamping, since std::clamp lets NaN through. An infinite
// decay therefore becomes 2.5 seconds, not the upper limit of 20.
PluckSettings PluckSettings::sanitized() const noexcept {
  PluckSettings r;
  r.decay_seconds = std::clamp(finite_or(decay_seconds, 2.5f), 0.05f, 20.0f);
  r.damping = std::clamp(finite_or(damping, 0.35f), 0.0f, 1.0f);
  r.brightness = std::clamp(finite_or(brightness, 0.8f), 0.0f, 1.0f);
  r.pick_position = std::clamp(finite_or(pick_position, 0.2f), 0.0f, 1.0f);
  r.output_gain = std::clamp(finite_or(output_gain, 1.0f), 0.0f, 4.0f);
  return r;
}

// stop_coeff_ multiplies the fade once per sample and reaches 0.001 after 3 ms, 144 samples at
// 48000 Hz.
PluckVoice::PluckVoice(float rate, const PluckSettings& s)
    : string_(rate, 20.0f, StringGenerator::kDefaultSeed),
      decay_seconds_(s.decay_seconds),
      damping_(s.damping),
      brightness_(s.brightness),
      pick_position_(s.pick_position),
      stop_coeff_(std::exp(-6.9077554f / (std::max(rate, 8000.0f) * 0.003f))) {
  string_.set_damping(string_damping(damping_));
  string_.update();
  string_.set_decay_seconds(string_decay(decay_seconds_));
  string_.update();
}

void PluckVoice::clear() noexcept {
  string_.silence();
  released_ = false;
  stopping_ = false;
  stop_fade_ = 1.0f;
}

void PluckVoice::start(std::uint8_t note, float detune_cents, float velocity) noexcept {
  // A voice taken over during its stop fade is emptied first, or the fade would continue into the
  // new note.
  if (stopping_) clear();
  float pitch = static_cast<float>(note) + finite_or(detune_cents, 0.0f) / 100.0f;
  pitch = std::max(finite_or(pitch, 69.0f), -150.0f);
  // Undoes the short decay that release() may have left on the string; without this a reused voice
  // would die away within a moment of being plucked.
  string_.set_decay_seconds(string_decay(decay_seconds_));
  string_.update();
  released_ = false;
  // The constant is what the formula gives at pitch 150, so higher pitches all stay at that
  // frequency and the exponent cannot overflow.
  const float frequency = pitch > 150.0f ? 47359.285f : 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
  const float v = std::clamp(finite_or(velocity, 0.0f), 0.0f, 1.0f);
  // Squaring makes soft notes much quieter: velocity 0.5 excites the string at 0.25.
  string_.excite(frequency, v * v, brightness_, pick_position_);
}

void PluckVoice::release() noexcept {
  released_ = true;
  string_.set_decay_seconds(kReleaseSeconds);
  string_.update();
}

// Expects sanitized settings, because the values go to the string without the guards that the
// constructor and restore() use.
void PluckVoice::take_settings(const PluckSettings& s) noexcept {
  decay_seconds_ = s.decay_seconds;
  damping_ = s.damping;
  brightness_ = s.brightness;
  pick_position_ = s.pick_position;
  string_.set_damping(damping_ * 0.6f);
  string_.update();
  // A released voice keeps its short release decay; the new decay time waits for the next start().
  if (!released_) {
    string_.set_decay_seconds(decay_seconds_);
    string_.update();
  }
}

// Keeps the voice's current settings and puts them back on the string, which drops any release
// decay.
void PluckVoice::restore() noexcept {
  clear();
  string_.set_damping(string_damping(damping_));
  string_.update();
  string_.set_decay_seconds(string_decay(decay_seconds_));
  string_.update();
}

void PluckVoice::render_add(std::span<float> out) noexcept {
  for (float& frame : out) {
    if (!sounding()) return;
    float s = string_.next_sample().value;
    if (stopping_) {
      s *= stop_fade_;
      stop_fade_ *= stop_coeff_;
      // clear() also resets stop_fade_ to 1, so it has to come after s has been scaled.
      if (stop_fade_ < 0.001f) clear();
    }
    frame += s;
  }
}

std::vector<PluckVoice> build_pluck_voices(float rate, std::uint64_t count,
                                           const PluckSettings& settings) {
  std::vector<PluckVoice> voices;
  voices.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) voices.emplace_back(rate, settings);
  return voices;
}

// The base class is built before settings_ and rate_, so its arguments are worked out from the
// parameters again.
PluckInstrument::PluckInstrument(float sample_rate, std::uint64_t polyphony,
                                 const PluckSettings& settings)
    : PooledModel(build_pluck_voices(guarded_rate(sample_rate), voice_count(polyphony),
                                     settings.sanitized()),
                  false,
                  OnePoleSmoother::for_level(settings.sanitized().output_gain,
                                             guarded_rate(sample_rate))),
      rate_(guarded_rate(sample_rate)),
      settings_(settings.sanitized()) {}

void PluckInstrument::stop_all() {
  pool_.clear_holds();
  for (PluckVoice& v : pool_.voices()) {
    if (v.sounding()) v.begin_stop();
  }
}

void PluckInstrument::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::Pluck) return;
  const PluckSettings* p = std::get_if<PluckSettings>(&spec.params);
  if (p == nullptr) return;
  settings_ = p->sanitized();
  // Only the target moves, so the level glides; reset() jumps to it instead.
  level_.target = settings_.output_gain;
  for (PluckVoice& v : pool_.voices()) v.take_settings(settings_);
}

void PluckInstrument::render(std::span<float> left, std::span<float> right) {
  render_with_level(left, right);
}

void PluckInstrument::reset() {
  restore_voices([](PluckVoice& v) { v.restore(); });
  snap_level(settings_.output_gain);
}

}  // namespace synth
