#pragma once
// The small additive voice bank the plug-in sounds notes with: 24 voices, a short
// attack, a pitch-dependent decay, an automatic release after 4.5 s and a linear pan
// by pitch. Each voice keeps the patch it was started with, so a change of patch
// never bends a sounding note. [audio thread: no allocation, no lock]

#include <array>
#include <cstdint>
#include <span>

namespace dovrel {

// The preview's sound. Acoustic: three harmonics that fade faster than the note;
// Electric: a bright ratio-1 FM tine with a longer ring; Synth: odd harmonics held
// with a slow decay.
enum class PreviewPatch : std::uint8_t { Acoustic = 0, Electric = 1, Synth = 2 };
inline constexpr std::uint8_t kPreviewPatchCount = 3;

// A stored or requested patch number; any other value is the acoustic patch.
constexpr PreviewPatch preview_patch_from(std::uint8_t value) noexcept {
  return value < kPreviewPatchCount ? static_cast<PreviewPatch>(value) : PreviewPatch::Acoustic;
}

struct PreviewVoice {
  float frequency = 0.0f;  // Hz
  float phase = 0.0f;      // radians in [0, 2π)
  float age = 0.0f;        // seconds since the note started
  float level = 1.0f;      // release level
  float gain = 0.0f;       // from the velocity
  std::uint8_t note = 0;
  PreviewPatch patch = PreviewPatch::Acoustic;
  bool active = false;
  bool releasing = false;
};

class PreviewSynth {
 public:
  static constexpr std::size_t kVoices = 24;

  // Releases the note's sounding voices and starts it with the current patch on the
  // first free voice, else steals voices in turn.
  void note_on(std::uint8_t note, std::uint8_t velocity) noexcept;
  // Adds every active voice into both buffers over the shorter length.
  void render(std::span<float> left, std::span<float> right, float gain) noexcept;
  void silence() noexcept {
    for (PreviewVoice& v : voices) v.active = false;
  }

  std::array<PreviewVoice, kVoices> voices{};
  std::uint64_t steal_counter = 0;
  float sample_rate = 48000.0f;
  PreviewPatch patch = PreviewPatch::Acoustic;  // for the notes started from now on
};

}  // namespace dovrel
