#include "dovrel/service/preview_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dovrel {
namespace {

constexpr float kAttack = 0.004f;
constexpr float kReleaseTime = 0.08f;
constexpr float kAutoRelease = 4.5f;
constexpr float kSilentLevel = 0.0001f;
constexpr float kOutputScale = 0.36f;
constexpr float kSilentGain = 0.0001f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

}  // namespace

void PreviewSynth::note_on(std::uint8_t note, std::uint8_t velocity) noexcept {
  for (PreviewVoice& v : voices) {
    if (v.active && v.note == note) v.releasing = true;
  }
  PreviewVoice* chosen = nullptr;
  for (PreviewVoice& v : voices) {
    if (!v.active) {
      chosen = &v;
      break;
    }
  }
  if (chosen == nullptr) {
    chosen = &voices[steal_counter % kVoices];
    ++steal_counter;
  }
  const float v = static_cast<float>(std::clamp<std::uint8_t>(velocity, 1, 127));
  chosen->gain = 0.25f + 0.55f * std::clamp(v / 127.0f, 0.12f, 1.0f);
  chosen->frequency = 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
  chosen->phase = 0.0f;
  chosen->age = 0.0f;
  chosen->level = 1.0f;
  chosen->note = note;
  chosen->active = true;
  chosen->releasing = false;
}

void PreviewSynth::render(std::span<float> left, std::span<float> right, float gain) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0 || !(gain > kSilentGain)) return;
  const float dt = 1.0f / sample_rate;
  const float rho = std::exp(-dt / kReleaseTime);
  for (PreviewVoice& voice : voices) {
    if (!voice.active) continue;
    const float step = kTwoPi * voice.frequency * dt;
    const float pan =
        std::clamp((static_cast<float>(voice.note) - 60.0f) / 48.0f, -0.35f, 0.35f) * 0.5f;
    const float k = 1.1f + 0.025f * static_cast<float>(std::max<int>(voice.note, 21) - 21);
    const float k2 = 2.4f * k;
    float phase = voice.phase;
    float age = voice.age;
    for (std::size_t j = 0; j < n; ++j) {
      phase += step;
      if (phase >= kTwoPi) phase -= kTwoPi;
      const float t = age;
      age += dt;
      const float attack = std::min(t / kAttack, 1.0f);
      const float envelope = std::exp(-k * t);
      if (voice.releasing) {
        voice.level *= rho;
        if (voice.level < kSilentLevel) {
          voice.active = false;
          break;
        }
      } else if (t > kAutoRelease) {
        voice.releasing = true;
      }
      const float e = std::exp(-k2 * t);
      const float s = std::sin(phase) + 0.3f * e * std::sin(2.0f * phase) +
                      0.14f * e * e * std::sin(3.0f * phase);
      const float y = attack * s * envelope * voice.level * voice.gain * kOutputScale * gain;
      left[j] += (0.5f - pan) * y;
      right[j] += (0.5f + pan) * y;
    }
    voice.phase = phase;
    voice.age = age;
  }
}

}  // namespace dovrel
