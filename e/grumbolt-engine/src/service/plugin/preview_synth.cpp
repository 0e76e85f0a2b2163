/*
 * Renders decaying tones from a fixed set of voices, adding them to what the two buffers already
 * hold. note_on claims a voice and resets it; note_off merely marks it as releasing, and it sounds
 * on until render has faded it out. Phase and elapsed time persist between blocks, and render
 * rebuilds the sine, cosine and decay factors from them.
 */
#include "grumbolt/service/plugin/preview_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace grumbolt {

namespace {

// tanh as a 13/6 rational function, within a few float ulps of std::tanh and
// free of library calls, so the per-sample loop vectorises.
inline float rational_tanh(float x) noexcept {
  // At this bound tanh is within about 3e-7 of 1, so clamping loses almost nothing, while the
  // ratio below would run away for larger input.
  constexpr float kClamp = 7.90531110763549805f;
  x = std::clamp(x, -kClamp, kClamp);
  const float x2 = x * x;
  float p = -2.76076847742355e-16f;
  p = p * x2 + 2.00018790482477e-13f;
  p = p * x2 - 8.60467152213735e-11f;
  p = p * x2 + 5.12229709037114e-08f;
  p = p * x2 + 1.48572235717979e-05f;
  p = p * x2 + 6.37261928875436e-04f;
  p = p * x2 + 4.89352455891786e-03f;
  p *= x;
  // The coefficients of q are all positive and its powers even, so the division never meets zero.
  float q = 1.19825839466702e-06f;
  q = q * x2 + 1.18534705686654e-04f;
  q = q * x2 + 2.26843463243900e-03f;
  q = q * x2 + 4.89352518554385e-03f;
  return p / q;
}

}  // namespace

void PreviewSynth::set_sample_rate(std::uint32_t rate) noexcept {
  // The lower bound also keeps 1 / sample_rate_ in render finite.
  sample_rate_ = std::clamp<std::uint32_t>(rate, 8000, 384000);
  silence();
}

void PreviewSynth::silence() noexcept {
  voices_ = {};
  steal_ = 0;
}

void PreviewSynth::note_off(std::uint8_t pitch) noexcept {
  for (SynthVoice& v : voices_) {
    if (v.active && v.pitch == pitch) v.releasing = true;
  }
}

void PreviewSynth::note_on(std::uint8_t pitch, std::uint8_t velocity) noexcept {
  // A sounding voice of the same pitch is released, not cut, so it can fade while the new note
  // starts on a free voice.
  note_off(pitch);
  SynthVoice* voice = nullptr;
  for (SynthVoice& v : voices_) {
    if (!v.active) {
      voice = &v;
      break;
    }
  }
  if (voice == nullptr) {
    // With no voice free, they are taken in turn, whatever their age or loudness.
    voice = &voices_[steal_ % kVoices];
    ++steal_;
  }
  const int p = std::min<int>(pitch, 127);
  const int vel = std::clamp<int>(velocity, 1, 127);
  // Equal temperament around pitch 69 at 440 Hz: pitch 28 gives 440 * 2^(-41/12), about 41.2 Hz.
  voice->frequency = 440.0f * std::exp2((static_cast<float>(p) - 69.0f) / 12.0f);
  voice->phase = 0.0f;
  voice->time = 0.0f;
  voice->amplitude = 1.0f;
  // The velocity share has a floor of 0.15, so velocity 1 still gives about 0.46, against 0.90 for
  // 127.
  voice->level = 0.38f + 0.52f * std::clamp(static_cast<float>(vel) / 127.0f, 0.15f, 1.0f);
  voice->smoothing = 0.0f;
  voice->pitch = pitch;
  voice->active = true;
  voice->releasing = false;
}

void PreviewSynth::render(std::span<float> left, std::span<float> right, float level) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  // The negated comparison also turns away a NaN level. Voices do not advance on this return.
  if (n == 0 || !(level > 0.0001f)) return;
  const float dt = 1.0f / static_cast<float>(sample_rate_);
  // Release falls by a factor of e every 45 ms, so a voice takes about 415 ms to get from 1 to the
  // 0.0001 cut-off.
  const float release = std::exp(-dt / 0.045f);
  // The decays exp(-k t) and the partials' phasor advance by a constant factor
  // per sample, so each voice evaluates its transcendental terms once per block
  // and only tanh per sample.
  const float fast_step = std::exp(-4.2f * dt);
  const float slow_step = std::exp(-0.55f * dt);
  const float second_step = std::exp(-2.6f * dt);
  const float third_step = std::exp(-4.4f * dt);
  for (SynthVoice& v : voices_) {
    if (!v.active) continue;
    const float advance = 2.0f * std::numbers::pi_v<float> * v.frequency * dt;
    const float rot_c = std::cos(advance);
    const float rot_s = std::sin(advance);
    float phase = v.phase;
    float time = v.time;
    // Starting afresh from the phase in each block keeps the recurrence's rounding error from
    // building up.
    float sin_p = std::sin(phase);
    float cos_p = std::cos(phase);
    float fast = std::exp(-4.2f * time);
    float slow = std::exp(-0.55f * time);
    float second = std::exp(-2.6f * time);
    float third = std::exp(-4.4f * time);
    // The voice's drive in chunks, then the soft clip over each chunk.
    constexpr std::size_t kChunk = 64;
    std::array<float, kChunk> drive;
    const float gain = 1.9f * v.level;
    const float out_gain = 0.55f * level;
    for (std::size_t base = 0; base < n && v.active; base += kChunk) {
      const std::size_t count = std::min(kChunk, n - base);
      std::size_t made = 0;
      for (; made < count; ++made) {
        phase += advance;
        if (phase >= 2.0f * std::numbers::pi_v<float>) phase -= 2.0f * std::numbers::pi_v<float>;
        // One step of the angle-addition formulas. The new sine waits in next_s because the cosine
        // line still needs the old one.
        const float next_s = sin_p * rot_c + cos_p * rot_s;
        cos_p = cos_p * rot_c - sin_p * rot_s;
        sin_p = next_s;
        const float attack = std::min(time / 0.0045f, 1.0f);
        const float envelope = 0.28f * fast + 0.72f * slow;
        if (v.releasing) {
          v.amplitude *= release;
          if (v.amplitude < 0.0001f) {
            // Leaving before drive[made] is written means made counts finished samples only, so
            // the mixing loop below stops there too.
            v.active = false;
            break;
          }
        } else if (time > 4.0f) {
          // A note held past 4 seconds releases itself, so one that gets no note_off still ends.
          v.releasing = true;
        }
        // The double- and triple-angle identities give the second and third partials without more
        // sine calls.
        const float sin2 = 2.0f * sin_p * cos_p;
        const float sin3 = sin_p * (3.0f - 4.0f * sin_p * sin_p);
        const float wave = sin_p + (0.24f + 0.34f * second) * sin2 + (0.10f + 0.16f * third) * sin3;
        v.smoothing += (wave * attack * envelope * v.amplitude - v.smoothing) * 0.34f;
        drive[made] = v.smoothing * gain;
        time += dt;
        fast *= fast_step;
        slow *= slow_step;
        second *= second_step;
        third *= third_step;
      }
      float* l = left.data() + base;
      float* r = right.data() + base;
      for (std::size_t j = 0; j < made; ++j) {
        const float out = rational_tanh(drive[j]) * out_gain;
        l[j] += out;
        r[j] += out;
      }
    }
    v.phase = phase;
    v.time = time;
  }
}

}  // namespace grumbolt
