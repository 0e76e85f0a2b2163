/*
 * Holds the note logic both piano kinds share, the strike that feeds energy into modal partials,
 * and the playback of recorded layers. start() either strikes the modal voice or picks a layer
 * from the zone map by note and velocity, after which render_sampled_frame() reads, filters,
 * shapes and pans it. For sampled voices, kind doubles as the envelope stage, running from Attack
 * through Decay and Sustain to Release and Idle.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/modal_piano.h"

namespace synth {
namespace {

float finite_or_zero(float x) noexcept {
  return std::isfinite(x) ? x : 0.0f;
}

float pan_gain(float x) noexcept {
  return std::sqrt(std::isnan(x) ? 0.1f : std::max(x, 0.1f));
}

}  // namespace

// Playback follows zone entries and sample pointers on the strength of these checks. Each entry
// must name an existing layer, and each layer needs audio, a right channel at least as long as
// frames() and a non-zero rate.
bool PianoBank::valid() const noexcept {
  if (!layers || layers->empty() || !zone_map || zone_map->size() != kZoneEntries) return false;
  for (std::uint16_t entry : *zone_map) {
    if (entry >= layers->size()) return false;
  }
  for (const PianoLayer& l : *layers) {
    if (!l.sample || l.sample->frames() == 0 || l.sample->right.size() < l.sample->frames() ||
        l.sample->sample_rate == 0) {
      return false;
    }
  }
  return true;
}

PianoVoice PianoVoice::create_sampled(float sample_rate, std::shared_ptr<const PianoBank> bank,
                                      const PianoSettings& settings) {
  PianoVoice v;
  // The kind has to be set before take_settings(), which branches on it, and the bank before that
  // too, since the pitch step is read from its layer.
  v.kind = PianoVoiceKind::Idle;
  v.output_rate = sample_rate;
  v.bank = std::move(bank);
  v.fade_factor = std::exp(-6.9077554f / (std::max(sample_rate, 8000.0f) * 0.003f));
  v.level.value = 1.0f;
  v.level.target = 0.0f;
  v.level.coeff = v.fade_factor;
  v.take_settings(settings);
  v.reset();
  return v;
}

void PianoVoice::release() noexcept {
  if (!sounding()) return;
  if (kind == PianoVoiceKind::Modal) {
    // The renderer switches to the damper factors from the next frame on; the energy itself is not
    // cut.
    modal->damped = true;
  } else {
    kind = PianoVoiceKind::Release;
  }
}

void PianoVoice::sampled_coefficients() noexcept {
  const float k = output_rate / 1000.0f;
  attack_coeff = 1.0f - std::exp(-1.4663370f / std::max(attack_ms * k, 1.0f));
  // sustain is fixed at 1, so there is nothing to decay and a tiny constant is enough. The Decay
  // stage passes to Sustain after one frame.
  decay_coeff = 1.0f - std::exp(-1.1920929e-7f / std::max(decay_ms * k, 1.0f));
  release_coeff = 1.0f - std::exp(-9.2104406f / std::max(release_ms * k, 1.0f));
}

// Note 64 on a layer with root 60 is 400 cents up, a factor of about 1.26; a 44100 Hz sample at
// 48000 Hz output makes that about 1.1575. Without a matching layer the present increment is
// returned.
double PianoVoice::sampled_step(std::uint8_t for_note, std::uint16_t for_layer) const noexcept {
  if (!bank || !bank->layers || for_layer >= bank->layers->size()) return increment;
  const PianoLayer& l = (*bank->layers)[for_layer];
  float c = detune_cents +
            static_cast<float>(static_cast<int>(for_note) - static_cast<int>(l.root_key)) * 100.0f +
            settings.fine_tune_cents + l.tune_cents;
  c = std::clamp(finite_or_zero(c), -9600.0f, 9600.0f);
  const double ratio =
      static_cast<double>(l.sample->sample_rate) / static_cast<double>(output_rate);
  return std::exp2(static_cast<double>(c) / 1200.0) * ratio;
}

void PianoVoice::take_settings(const PianoSettings& s) noexcept {
  settings = s;
  if (kind == PianoVoiceKind::Modal) {
    if (!modal) return;
    modal->controls = s;
    // An inactive voice needs no retune here, because strike() does it with the stored controls.
    if (modal->active) modal->retune();
    return;
  }
  attack_ms = 0.5f;
  decay_ms = 1.0f;
  sustain = 1.0f;
  release_ms = std::isfinite(s.release_ms) ? std::clamp(s.release_ms, 2.0f, 30000.0f) : 250.0f;
  sampled_coefficients();
  increment = sampled_step(note, layer);
}

void PianoVoice::start(std::uint8_t n, float detune, float velocity) noexcept {
  // A voice in its stop fade is wiped first, so the new note does not inherit the falling gain.
  if (fading) {
    reset();
    fading = false;
    fade_gain = 1.0f;
  }
  if (kind == PianoVoiceKind::Modal) {
    strike(n, detune, velocity);
    return;
  }
  const float v = std::clamp(finite_or_zero(velocity), 0.0f, 1.0f);
  velocity_squared = v * v;
  note = n;
  detune_cents = std::clamp(finite_or_zero(detune), -1200.0f, 1200.0f);
  if (bank && bank->zone_map) {
    const std::size_t step = static_cast<std::size_t>(std::lround(v * 127.0f));
    // The map has 128 velocity steps per note, so n must not exceed 127. Note 60 at velocity 0.5
    // rounds to step 64 and reads entry 7744.
    layer = (*bank->zone_map)[static_cast<std::size_t>(n) * 128 + step];
  }
  position = 0.0;
  tone_state = {0.0f, 0.0f};
  // Needs the new note, detune and layer, so it comes after them. The envelope is not zeroed: a
  // retriggered note rises from its present level.
  increment = sampled_step(note, layer);
  kind = PianoVoiceKind::Attack;
}

void PianoVoice::strike(std::uint8_t n, float detune, float velocity) noexcept {
  if (!modal) return;
  ModalPianoVoice& m = *modal;
  const float v = std::clamp(finite_or_zero(velocity), 0.0f, 1.0f);
  const float e = v * v;
  // A string that is still ringing keeps its phasors and energy, and the new blow adds to them.
  if (!m.active) {
    for (ModalPartial& p : m.partials) {
      p.state = {1.0, 0.0, 1.0, 0.0};
      p.level = 0.0f;
      p.excitation = 0.0f;
      p.amplitude = 0.0f;
    }
    m.out = {0.0f, 0.0f};
  }
  m.note = n;
  m.pitch_offset = std::clamp(finite_or_zero(detune), -1200.0f, 1200.0f);
  m.velocity = v;
  m.active = true;
  m.damped = false;
  // Must follow note, pitch_offset and velocity, and must precede the loop below, which relies on
  // partial_count.
  m.retune();
  const float rate = m.sample_rate;
  const PianoSettings& c = m.controls;
  const float h = std::clamp(c.hardness * 0.52f + 0.48f * v, 0.0f, 1.0f);
  // A harder blow rises faster: h = 0 gives 3.4 ms, h = 0.5 gives 2.1 ms and h = 1 gives 0.8 ms.
  const float tau = std::clamp(0.0034f - 0.0026f * h, 0.00065f, 0.004f);
  m.coeff_smooth = 1.0f - std::exp(-1.0f / (tau * rate));
  if (m.partial_count > 0) {
    float pitch = c.fine_tune_cents / 100.0f + static_cast<float>(n) + m.pitch_offset / 100.0f;
    if (!std::isfinite(pitch)) pitch = 69.0f;
    pitch = std::clamp(pitch, -150.0f, 150.0f);
    const float f0 = 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
    const float b = std::clamp((0.58f * v + 0.42f) * c.brightness, 0.0f, 1.0f);
    // The share going to the fast-decaying part grows with velocity, from 0.5 for the softest blow
    // to 0.66 for the hardest.
    const float split = 0.16f * v + 0.5f;
    const float r = std::max((0.55f * h + 0.45f) * 12.5f * b + 3.2f, 2.0f);
    // Hammer position as a fraction of string length. Partials with a node near it are weakened by
    // the sine below, but the 0.24 floor keeps them audible.
    const float x0 = 0.13157895f - 0.026f * std::min(static_cast<float>(n) / 127.0f, 1.0f);
    const float tilt = 1.48f - 0.52f * b;
    for (int k = 1; k <= m.partial_count; ++k) {
      const float fk = static_cast<float>(k);
      const float spread = (fk - 1.0f) / r;
      float a = (std::fabs(std::sin(fk * std::numbers::pi_v<float> * x0)) * 0.76f + 0.24f) * e *
                std::exp(-0.52f * spread * spread) / std::pow(fk, tilt);
      // Thins the lowest fundamentals without a step: the factor is 0.78 at 67.5 Hz and reaches 1
      // at 135 Hz.
      if (k == 1 && f0 < 135.0f) a *= f0 / 135.0f * 0.44f + 0.56f;
      if ((k == 2 || k == 3) && f0 < 185.0f) a *= 1.18f;
      const float cap = 1.3f / std::pow(fk, 1.02f);
      ModalPartial& p = m.partials[k - 1];
      // Repeated strikes pile up energy to a limit that falls with k. For the first partial this
      // is 0.884 for excitation and 0.676 for amplitude.
      const float sum_a = p.excitation + a * split;
      const float sum_b = p.amplitude + a * (1.0f - split);
      p.excitation = std::isnan(sum_a) ? 0.68f * cap : std::min(sum_a, 0.68f * cap);
      p.amplitude = std::isnan(sum_b) ? 0.52f * cap : std::min(sum_b, 0.52f * cap);
    }
  }
  // Counting up before the seed is made gives repeated strikes of one note different noise.
  m.strike_count += 1;
  const std::uint32_t seed =
      (m.strike_count * 0xC2B2AE35u) ^ (static_cast<std::uint32_t>(n) * 0x85EBCA6Bu) ^ 0x9E3779B9u;
  HammerBurst& burst = m.burst;
  burst.noise = seed;
  burst.position = 0;
  // Soft hammers stay on the string longer. At 48000 Hz, h = 0 gives 624 frames and h = 1 gives
  // 408.
  const double contact = std::round((((1.0f - h) * 0.0045f + 0.0085f) * rate));
  // Converting a double beyond the 32-bit range is undefined, hence the explicit ceiling. The
  // minimum of 1 prevents a division by zero in hammer_window().
  burst.length = contact >= 4294967295.0
                     ? 0xffffffffu
                     : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(contact));
  burst.lowpass1 = 0.0f;
  burst.lowpass2 = 0.0f;
  burst.highpass = 0.0f;
  // This field carries the hardness setting, which sets the burst's base strength; the strike's
  // own velocity enters through gain.
  burst.velocity = c.hardness;
  burst.gain = e;
}

std::array<float, 2> PianoVoice::render_sampled_frame() noexcept {
  if (kind == PianoVoiceKind::Idle || kind == PianoVoiceKind::Modal) return {0.0f, 0.0f};
  if (!bank || !bank->layers || layer >= bank->layers->size()) {
    kind = PianoVoiceKind::Idle;
    envelope = 0.0f;
    return {0.0f, 0.0f};
  }
  const PianoLayer& l = (*bank->layers)[layer];
  const SampleData& sample = *l.sample;
  // Written as a negation so that a NaN position ends the note as well.
  if (!(position < static_cast<double>(sample.frames()))) {
    kind = PianoVoiceKind::Idle;
    envelope = 0.0f;
    return {0.0f, 0.0f};
  }
  const float in_l = catmull_rom_sample(sample.left, position);
  const float in_r = catmull_rom_sample(sample.right, position);
  position += increment;

  // With brightness 1 the cutoff runs from 14160 Hz for the softest note to 19200 Hz for the
  // loudest.
  const float x = std::clamp((velocity_squared * 0.28f + 0.72f) * settings.brightness, 0.0f, 1.0f);
  const float cutoff = x * 18000.0f + 1200.0f;
  const float a = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * cutoff / output_rate);
  tone_state[0] += (in_l - tone_state[0]) * a;
  tone_state[1] += (in_r - tone_state[1]) * a;
  const float mid = (tone_state[0] + tone_state[1]) * 0.5f;
  // Spread 0 folds the recording to mono, and 1 keeps its original width.
  const float side = (tone_state[0] - tone_state[1]) * 0.5f * settings.spread;

  switch (kind) {
    case PianoVoiceKind::Attack:
      envelope += (1.3f - envelope) * attack_coeff;
      if (envelope >= 1.0f) {
        envelope = 1.0f;
        kind = PianoVoiceKind::Decay;
      }
      break;
    case PianoVoiceKind::Decay:
      envelope += ((sustain - 0.001f) - envelope) * decay_coeff;
      if (sustain >= envelope) kind = PianoVoiceKind::Sustain;
      break;
    case PianoVoiceKind::Sustain:
      envelope += (sustain - envelope) * decay_coeff;
      break;
    case PianoVoiceKind::Release:
      // The target lies slightly below zero, so the curve really crosses 0.0001 and the voice can
      // become idle.
      envelope += (-0.0001f - envelope) * release_coeff;
      if (envelope <= 0.0001f) {
        envelope = 0.0f;
        kind = PianoVoiceKind::Idle;
      }
      break;
    default:
      break;
  }
  const float amplitude = velocity_squared * std::clamp(envelope, 0.0f, 1.0f) * l.gain;
  // Note 64 is the centre. Note 96 with spread 1 gives 0.14, so left is scaled by about 0.93 and
  // right by about 1.07.
  const float pan = (static_cast<float>(note) - 64.0f) / 64.0f * 0.28f * settings.spread;
  return {pan_gain(1.0f - pan) * amplitude * (mid + side),
          pan_gain(1.0f + pan) * amplitude * (mid - side)};
}

}  // namespace synth
