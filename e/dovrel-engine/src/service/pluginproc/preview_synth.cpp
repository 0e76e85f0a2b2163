/*
 * Plays preview notes by mixing decaying sine-based voices into a pair of stereo buffers. note_on
 * sets up a voice from a fixed pool, and render advances the active voices, adds them to what the
 * buffers already hold, and frees a voice once its release has faded. Phase, age and level stay in
 * the voice between blocks, so a note runs on across render calls.
 */
#include "dovrel/service/preview_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace dovrel {
namespace {

constexpr float kAttack = 0.004f;
// Time constant in seconds: a released voice falls to 1/e in this time, and from full level to
// kSilentLevel in about 0.74 s.
constexpr float kReleaseTime = 0.08f;
// Age in seconds after which a voice that is still held starts its own release.
constexpr float kAutoRelease = 4.5f;
constexpr float kSilentLevel = 0.0001f;
constexpr float kOutputScale = 0.36f;
constexpr float kSilentGain = 0.0001f;
// The synth patch's odd harmonics (1, 3, 5, 7) and their weights, a soft square
// scaled to about the acoustic patch's loudness.
constexpr std::array<float, 4> kSynthHarmonics = {1.0f, 3.0f, 5.0f, 7.0f};
constexpr std::array<float, 4> kSynthWeights = {0.62f, 0.21f, 0.12f, 0.09f};
constexpr float kSynthAttack = 0.012f;
constexpr float kSynthDecay = 0.25f;          // 1/s, the same at every pitch
constexpr float kElectricDecayShare = 0.55f;  // of the acoustic decay rate
constexpr float kElectricIndex = 1.3f;        // FM index at the start, fading

// What one voice's patch needs for a block, worked out before its sample loop.
struct PatchShape {
  float attack = kAttack;
  float decay = 0.0f;              // 1/s of the body
  float brightness = 0.0f;         // 1/s of the upper partials
  std::array<float, 4> weights{};  // synth harmonics; 0 at and above Nyquist
};

PatchShape shape_for(const PreviewVoice& voice, float sample_rate) {
  PatchShape shape;
  // Higher notes fade faster: note 21 and below gives 1.1 per second, note 60 gives 1.1 + 0.025 *
  // 39 = 2.075.
  const float k = 1.1f + 0.025f * static_cast<float>(std::max<int>(voice.note, 21) - 21);
  switch (voice.patch) {
    case PreviewPatch::Acoustic:
      shape.decay = k;
      shape.brightness = 2.4f * k;
      break;
    case PreviewPatch::Electric:
      shape.decay = kElectricDecayShare * k;
      shape.brightness = 1.6f * k;
      break;
    case PreviewPatch::Synth:
      shape.attack = kSynthAttack;
      shape.decay = kSynthDecay;
      for (std::size_t h = 0; h < kSynthHarmonics.size(); ++h) {
        // A harmonic past half the sample rate would fold back as a false lower tone. At 48000 Hz
        // a 4000 Hz note keeps 1, 3 and 5 (20000 Hz) and loses 7 (28000 Hz).
        const bool audible = kSynthHarmonics[h] * voice.frequency < 0.5f * sample_rate;
        shape.weights[h] = audible ? kSynthWeights[h] : 0.0f;
      }
      break;
  }
  return shape;
}

// One sample of the voice's wave before its envelope; `e` is the upper partials'
// own fade at this age.
float wave(PreviewPatch patch, const PatchShape& shape, float phase, float e) {
  switch (patch) {
    case PreviewPatch::Electric:
      // The sine bends its own phase; as `e` fades, the tone thins out to a plain sine.
      return std::sin(phase + kElectricIndex * e * std::sin(phase));
    case PreviewPatch::Synth: {
      float s = 0.0f;
      for (std::size_t h = 0; h < kSynthHarmonics.size(); ++h)
        s += shape.weights[h] * std::sin(kSynthHarmonics[h] * phase);
      return s;
    }
    case PreviewPatch::Acoustic:
      break;
  }
  return std::sin(phase) + 0.3f * e * std::sin(2.0f * phase) +
         0.14f * e * e * std::sin(3.0f * phase);
}

}  // namespace

void PreviewSynth::note_on(std::uint8_t note, std::uint8_t velocity) noexcept {
  for (PreviewVoice& v : voices) {
    // The older voice is released, not cut, so its tail overlaps the repeated note, which takes a
    // voice of its own.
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
    // With the pool full, slots are taken in turn whatever their age or loudness, and the note
    // there stops at once.
    chosen = &voices[steal_counter % kVoices];
    ++steal_counter;
  }
  const float v = static_cast<float>(std::clamp<std::uint8_t>(velocity, 1, 127));
  // Gain runs from 0.316 to 0.8. Velocities up to 15 share the 0.12 floor, as 15 / 127 is 0.118.
  chosen->gain = 0.25f + 0.55f * std::clamp(v / 127.0f, 0.12f, 1.0f);
  // Equal temperament around note 69: note 81 gives 880 Hz, note 57 gives 220 Hz.
  chosen->frequency = 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
  chosen->phase = 0.0f;
  chosen->age = 0.0f;
  chosen->level = 1.0f;
  chosen->note = note;
  // The voice keeps its own copy, so a later change of the synth's patch leaves sounding notes
  // alone.
  chosen->patch = patch;
  chosen->active = true;
  chosen->releasing = false;
}

void PreviewSynth::render(std::span<float> left, std::span<float> right, float gain) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  // The negated test also turns away a NaN gain. Voices don't age during a silent block and go on
  // from the same point later.
  if (n == 0 || !(gain > kSilentGain)) return;
  const float dt = 1.0f / sample_rate;
  // The factor is per sample and derived from the rate, so the release lasts equally long at
  // different sample rates.
  const float rho = std::exp(-dt / kReleaseTime);
  for (PreviewVoice& voice : voices) {
    if (!voice.active) continue;
    const float step = 2.0f * std::numbers::pi_v<float> * voice.frequency * dt;
    // Low notes lean left and high notes right. Note 60 gets 0.5 on both sides; the far ends get
    // 0.675 and 0.325.
    const float pan =
        std::clamp((static_cast<float>(voice.note) - 60.0f) / 48.0f, -0.35f, 0.35f) * 0.5f;
    const PatchShape shape = shape_for(voice, sample_rate);
    float phase = voice.phase;
    float age = voice.age;
    for (std::size_t j = 0; j < n; ++j) {
      phase += step;
      // One subtraction is enough while the frequency is below the sample rate. The waves use
      // whole multiples of the phase, so the wrap makes no jump.
      if (phase >= 2.0f * std::numbers::pi_v<float>) phase -= 2.0f * std::numbers::pi_v<float>;
      // Taken before the age moves on, so a new note's first sample has an attack of 0 and starts
      // without a click.
      const float t = age;
      age += dt;
      const float attack = std::min(t / shape.attack, 1.0f);
      const float envelope = std::exp(-shape.decay * t);
      if (voice.releasing) {
        voice.level *= rho;
        if (voice.level < kSilentLevel) {
          voice.active = false;
          break;
        }
      } else if (t > kAutoRelease) {
        // The level starts to fall with the next sample.
        voice.releasing = true;
      }
      const float e = std::exp(-shape.brightness * t);
      const float s = wave(voice.patch, shape, phase, e);
      const float y = attack * s * envelope * voice.level * voice.gain * kOutputScale * gain;
      left[j] += (0.5f - pan) * y;
      right[j] += (0.5f + pan) * y;
    }
    voice.phase = phase;
    voice.age = age;
  }
}

}  // namespace dovrel
