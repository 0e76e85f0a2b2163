/*
 * Plays one plucked string: a string generator feeds a body stage, whose output gets a fade, a
 * level and a pan before it is added to the caller's buffers. note_on() checks the pitch, moves a
 * still-ringing note into a short tail buffer through hand_over(), sets the string up with place()
 * and then excites it. Key, pedal and release flags decide when release_string() changes the
 * decay. render() works while active_ is set and calls clear() itself once the sound has died or a
 * stop fade has ended, so stop_all() merely starts that fade.
 */
#include <algorithm>
#include <cmath>

#include "synth/guitar_string.h"

namespace synth {
namespace {

float guarded_rate(float rate) noexcept {
  // The finite test has to come first, since std::clamp lets NaN through.
  if (!std::isfinite(rate)) return 48000.0f;
  return std::clamp(rate, 8000.0f, 384000.0f);
}

float clamped_decay(float seconds) noexcept {
  return std::isfinite(seconds) ? std::clamp(seconds, 0.05f, 20.0f) : 2.5f;
}

// Length of the hand-over tail: 4 ms, so 192 samples at 48000 Hz, and at least one because
// hand_over() takes an index modulo this size.
std::size_t tail_samples(float rate) {
  return static_cast<std::size_t>(std::max(std::ceil(rate * 4.0f / 1000.0f), 1.0f));
}

GuitarStringParams sanitized(const GuitarStringParams& p) noexcept {
  GuitarStringParams r = p;
  r.settings = p.settings.sanitized();
  return r;
}

struct FretRow {
  float fret;
  FretFactors factors;
};
// Rows must stay sorted by fret, because fret_factors() blends a row with the one after it. Decay
// and attack are multipliers, while damping is an offset that gets added.
constexpr FretRow kFretRows[4] = {
    {1.0f, {0.88f, 0.065f, 1.22f}},
    {7.0f, {1.08f, -0.025f, 0.92f}},
    {12.0f, {1.02f, 0.01f, 1.04f}},
    {24.0f, {0.92f, 0.045f, 1.14f}},
};

void step(OnePoleSmoother& s) noexcept {
  s.value = s.value + (s.target - s.value) * s.coeff;
}

}  // namespace

// Members are built in declaration order: params_ has to come before string_, since noise_seed()
// reads it, and rate_ before out_level_coeff_ and the smoothers.
GuitarStringModel::GuitarStringModel(float sample_rate, const GuitarStringParams& params)
    : params_(sanitized(params)),
      tail_(tail_samples(guarded_rate(sample_rate)), 0.0f),
      string_(guarded_rate(sample_rate), 20.0f, noise_seed()),
      body_(guarded_rate(sample_rate), params_.settings.body_size),
      rate_(guarded_rate(sample_rate)),
      out_level_coeff_(1.0f - std::exp(-1.0f / (0.02f * rate_))),
      level_(OnePoleSmoother::for_level(params_.settings.output_gain, rate_)),
      pan_left_(OnePoleSmoother::for_level(std::sqrt(1.0f - params_.settings.pan), rate_)),
      pan_right_(OnePoleSmoother::for_level(std::sqrt(1.0f + params_.settings.pan), rate_)),
      body_mix_(OnePoleSmoother::for_level(params_.settings.body_mix, rate_)) {
  const GuitarSettings& s = params_.settings;
  string_.set_decay_seconds(clamped_decay(s.decay_seconds));
  string_.update();
  string_.set_damping(std::clamp(std::isfinite(s.damping) ? s.damping : 0.35f, 0.0f, 1.0f) * 0.6f);
  string_.update();
}

std::uint32_t GuitarStringModel::noise_seed() const noexcept {
  return GuitarVoice::noise_seed(params_.string_index, params_.settings.seed);
}

std::uint32_t GuitarStringModel::fade_frames() const noexcept {
  return static_cast<std::uint32_t>(std::max(std::ceil(rate_ * 3.0f / 1000.0f), 1.0f));
}

FretFactors GuitarStringModel::fret_factors(StringPosition position, std::uint8_t fret,
                                            std::uint8_t capo) noexcept {
  switch (position) {
    case StringPosition::Open:
    case StringPosition::None:
      return {};
    case StringPosition::AtCapo:
      return {1.04f, 0.025f, 1.08f};
    case StringPosition::Fretted:
      break;
  }
  // fret counts from the capo, so adding capo gives the fret from the nut. Fret 9 without a capo
  // picks row 1 with t = (9 - 7) / (12 - 7) = 0.4, which makes the decay factor 1.08 - 0.06 * 0.4
  // = 1.056.
  const float f = static_cast<float>(fret) + static_cast<float>(capo);
  const int row = f < 8.0f ? 0 : f < 13.0f ? 1 : 2;
  const FretRow& a = kFretRows[row];
  const FretRow& b = kFretRows[row + 1];
  const float t = std::clamp((f - a.fret) / (b.fret - a.fret), 0.0f, 1.0f);
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  return {mix(a.factors.decay, b.factors.decay),
          mix(a.factors.damping_offset, b.factors.damping_offset),
          mix(a.factors.attack, b.factors.attack)};
}

// Sets the string up for the current position, fret and settings. It looks at releasing_, so a
// settings change during a release keeps the release time instead of bringing back the long decay.
void GuitarStringModel::place() noexcept {
  const GuitarSettings& s = params_.settings;
  const FretFactors k = fret_factors(position_, fret_, params_.capo);
  const float damping = k.damping_offset + s.damping;
  string_.set_damping(std::isfinite(damping) ? std::clamp(damping, 0.0f, 1.0f) * 0.6f : 0.21f);
  string_.update();
  string_.set_decay_seconds(
      clamped_decay(releasing_ ? s.release_ms * 0.001f : k.decay * s.decay_seconds));
  string_.update();
  // The floor of one sample keeps the step at 1 or below, even with a zero attack time.
  ramp_step_ = 1.0f / std::max(k.attack * rate_ * s.attack_ms * 0.001f, 1.0f);
}

void GuitarStringModel::release_string() noexcept {
  string_.set_decay_seconds(clamped_decay(params_.settings.release_ms * 0.001f));
  string_.update();
  releasing_ = true;
}

void GuitarStringModel::note_on(std::uint8_t note, float detune_cents, float velocity) {
  if (!std::isfinite(velocity)) return;
  // Zero or negative velocity acts as a note-off, but only for the note that is held.
  if (velocity <= 0.0f) {
    if (gate_ && note == note_) note_off(note);
    return;
  }
  const int open = params_.open_note;
  const int capo = params_.capo;
  if (!std::isfinite(detune_cents) || open < 24 || open > 96 || capo > 12) return;
  const int lowest = open + capo;
  // The highest fret is 24 from the nut: with open_note 40 and capo 2, notes 42 to 64 are
  // accepted.
  if (note < lowest || note - lowest > 24 - capo) return;
  float pitch = static_cast<float>(note) + detune_cents / 100.0f;
  pitch = std::clamp(std::isfinite(pitch) ? pitch : 69.0f, -150.0f, 150.0f);
  const float frequency = 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
  // The last refusal comes before any state changes, so a rejected note leaves the current sound
  // alone. At 48000 Hz the upper limit is 6000 Hz.
  if (!std::isfinite(frequency) || frequency < 20.0f || frequency > rate_ * 0.125f) return;

  if (!active_) {
    string_.silence();
    ramp_ = 0.0f;
  } else if (!(gate_ && note == note_ && detune_cents == detune_cents_)) {
    // Must run before place(), because it still renders the old note with that note's ramp step
    // and string settings. Repeating the held note at the same detune skips this and plucks the
    // string while it rings.
    hand_over();
  }
  gate_ = true;
  note_ = note;
  detune_cents_ = detune_cents;
  position_ = note == lowest ? (capo == 0 ? StringPosition::Open : StringPosition::AtCapo)
                             : StringPosition::Fretted;
  fret_ = static_cast<std::uint8_t>(note - lowest);
  releasing_ = false;
  released_ = false;
  place();

  const GuitarSettings& s = params_.settings;
  const float v = std::min(velocity, 1.0f);
  const float brightness = std::clamp((0.45f * v + 0.65f) * s.brightness, 0.0f, 1.0f);
  string_.excite(frequency, v * v, brightness, s.pick_position);
  if (fade_target_ == 0.0f) {
    // A stop was fading: fade back in.
    fade_target_ = 1.0f;
    fade_left_ = fade_frames();
    // Rising from the current gain rather than from zero avoids a jump.
    fade_step_ = (1.0f - fade_) / static_cast<float>(fade_left_);
  }
  active_ = out_level_ >= 1e-10f || tail_left_ > 0 || string_.energy() > 1e-9f;
}

// released_ is recorded even while the pedal is down, so that set_sustain(false) can start the
// release later.
void GuitarStringModel::note_off(std::uint8_t note) {
  if (!gate_ || note != note_) return;
  released_ = true;
  if (!pedal_ && !releasing_) release_string();
}

void GuitarStringModel::set_sustain(bool down) {
  pedal_ = down;
  if (!down && released_ && !releasing_) release_string();
}

void GuitarStringModel::release_all() {
  pedal_ = false;
  released_ = true;
  if (!releasing_) release_string();
}

void GuitarStringModel::stop_all() {
  pedal_ = false;
  released_ = true;
  if (active_ && fade_target_ != 0.0f) {
    // The sound continues until render() has taken fade_ to zero; a note_on() before then turns
    // the fade around.
    fade_target_ = 0.0f;
    fade_left_ = fade_frames();
    fade_step_ = (0.0f - fade_) / static_cast<float>(fade_left_);
  }
}

void GuitarStringModel::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::GuitarString) return;
  const GuitarStringParams* p = std::get_if<GuitarStringParams>(&spec.params);
  if (p == nullptr) return;
  const GuitarStringParams next = sanitized(*p);
  if (next.open_note != params_.open_note || next.capo != params_.capo ||
      next.string_index != params_.string_index) {
    // The old fret has no meaning under a new tuning, so the ringing sound moves to the tail, and
    // position None keeps place() from running until the next note.
    if (active_) hand_over();
    gate_ = false;
    position_ = StringPosition::None;
    releasing_ = false;
    released_ = false;
  }
  const bool reseed =
      next.settings.seed != params_.settings.seed || next.string_index != params_.string_index;
  params_ = next;
  if (reseed) string_.set_seed(noise_seed());
  if (position_ != StringPosition::None) place();
  body_.retune(params_.settings.body_size);
  const GuitarSettings& s = params_.settings;
  body_mix_.target = s.body_mix;
  level_.target = s.output_gain;
  // The squared pan gains add up to 2: centre gives 1 and 1, full right gives 0 and about 1.414.
  pan_left_.target = std::sqrt(1.0f - s.pan);
  pan_right_.target = std::sqrt(1.0f + s.pan);
}

// Leaves pedal_, params_ and the smoothers as they are, so a pedal held through silence still
// counts for the next note.
void GuitarStringModel::clear() noexcept {
  string_.silence();
  body_.clear();
  std::fill(tail_.begin(), tail_.end(), 0.0f);
  tail_read_ = tail_left_ = 0;
  gate_ = active_ = released_ = false;
  position_ = StringPosition::None;
  detune_cents_ = 0.0f;
  ramp_ = 0.0f;
  out_level_ = 0.0f;
  fade_ = fade_target_ = 1.0f;
  fade_step_ = 0.0f;
  fade_left_ = 0;
}

void GuitarStringModel::render(std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  const std::size_t tail_length = tail_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!active_) {
      const auto rest = static_cast<std::uint32_t>(std::min<std::size_t>(n - i, 0xffffffffu));
      // Smoothers keep moving through silence, so level and pan changes made there progress as if
      // frames were being rendered.
      for (OnePoleSmoother* s : {&level_, &pan_left_, &pan_right_, &body_mix_}) s->advance(rest);
      return;
    }
    const float r = ramp_;
    ramp_ = std::min(r + ramp_step_, 1.0f);
    float s = 0.0f;
    // The ramp is bent into an S-curve with flat ends: r = 0.25 gives 2.5 * 0.0625 = 0.156, and r
    // = 0.5 gives 0.5.
    if (string_.energy() > 1e-9f) s = string_.next_sample().value * (3.0f - 2.0f * r) * r * r;
    if (tail_left_ > 0) {
      s += tail_[tail_read_];
      // A slot is emptied once read, because the next hand_over() adds to whatever the ring holds.
      tail_[tail_read_] = 0.0f;
      tail_read_ = tail_read_ + 1 == tail_length ? 0 : tail_read_ + 1;
      --tail_left_;
    }
    step(body_mix_);
    const float y = body_.process(s, body_mix_.value);
    // Measured before fade, level and pan, so turning the output gain to zero does not end the
    // note.
    out_level_ += (y * y - out_level_) * out_level_coeff_;
    step(level_);
    step(pan_left_);
    step(pan_right_);
    const float o = y * fade_ * level_.value;
    left[i] += pan_left_.value * o;
    right[i] += pan_right_.value * o;
    if (fade_left_ > 0) {
      --fade_left_;
      if (fade_left_ == 0) {
        // The exact target is assigned because the test below compares fade_ with 0, which summed
        // steps could miss.
        fade_ = fade_target_;
      } else {
        fade_ += fade_step_;
      }
    }
    if (fade_ == 0.0f || (out_level_ < 1e-10f && string_.energy() <= 1e-9f && tail_left_ == 0)) {
      clear();
    }
  }
}

// Unlike clear(), this also restarts the noise seed and puts the smoothers on their targets at
// once, so no glide follows.
void GuitarStringModel::reset() {
  string_.silence();
  body_.clear();
  std::fill(tail_.begin(), tail_.end(), 0.0f);
  tail_read_ = tail_left_ = fade_left_ = 0;
  gate_ = active_ = false;
  position_ = StringPosition::None;
  out_level_ = 0.0f;
  fade_ = fade_target_ = 1.0f;
  fade_step_ = 0.0f;
  string_.set_seed(noise_seed());
  const GuitarSettings& s = params_.settings;
  level_.value = level_.target = s.output_gain;
  pan_left_.value = pan_left_.target = std::sqrt(1.0f - s.pan);
  pan_right_.value = pan_right_.target = std::sqrt(1.0f + s.pan);
  body_mix_.value = body_mix_.target = s.body_mix;
}

}  // namespace synth
