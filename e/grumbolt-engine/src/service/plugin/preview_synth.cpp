#include "grumbolt/service/plugin/preview_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace grumbolt {

void PreviewSynth::set_sample_rate(std::uint32_t rate) noexcept {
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
  note_off(pitch);
  SynthVoice* voice = nullptr;
  for (SynthVoice& v : voices_) {
    if (!v.active) {
      voice = &v;
      break;
    }
  }
  if (voice == nullptr) {
    voice = &voices_[steal_ % kVoices];
    ++steal_;
  }
  const int p = std::min<int>(pitch, 127);
  const int vel = std::clamp<int>(velocity, 1, 127);
  voice->frequency = 440.0f * std::exp2((static_cast<float>(p) - 69.0f) / 12.0f);
  voice->phase = 0.0f;
  voice->time = 0.0f;
  voice->amplitude = 1.0f;
  voice->level = 0.38f + 0.52f * std::clamp(static_cast<float>(vel) / 127.0f, 0.15f, 1.0f);
  voice->smoothing = 0.0f;
  voice->pitch = pitch;
  voice->active = true;
  voice->releasing = false;
}

void PreviewSynth::render(std::span<float> left, std::span<float> right, float level) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0 || !(level > 0.0001f)) return;
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  const float dt = 1.0f / static_cast<float>(sample_rate_);
  const float release = std::exp(-dt / 0.045f);
  for (SynthVoice& v : voices_) {
    if (!v.active) continue;
    float phase = v.phase;
    float time = v.time;
    for (std::size_t j = 0; j < n; ++j) {
      phase += kTwoPi * v.frequency * dt;
      if (phase >= kTwoPi) phase -= kTwoPi;
      const float attack = std::min(time / 0.0045f, 1.0f);
      const float envelope = 0.28f * std::exp(-4.2f * time) + 0.72f * std::exp(-0.55f * time);
      if (v.releasing) {
        v.amplitude *= release;
        if (v.amplitude < 0.0001f) {
          v.active = false;
          break;
        }
      } else if (time > 4.0f) {
        v.releasing = true;
      }
      const float wave = std::sin(phase) +
                         (0.24f + 0.34f * std::exp(-2.6f * time)) * std::sin(2.0f * phase) +
                         (0.10f + 0.16f * std::exp(-4.4f * time)) * std::sin(3.0f * phase);
      v.smoothing += (wave * attack * envelope * v.amplitude - v.smoothing) * 0.34f;
      const float out = std::tanh(v.smoothing * 1.9f * v.level) * 0.55f * level;
      left[j] += out;
      right[j] += out;
      time += dt;
    }
    v.phase = phase;
    v.time = time;
  }
}

}  // namespace grumbolt
