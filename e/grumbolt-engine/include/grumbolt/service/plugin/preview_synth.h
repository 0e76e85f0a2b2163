#pragma once
// The bass plug-in's own preview voice: eight decaying three-partial voices,
// soft-clipped and smoothed, that play the block events of the processor.
// [audio thread] nothing here allocates.

#include <array>
#include <cstdint>
#include <span>

namespace grumbolt {

struct SynthVoice {
  float frequency = 0.0f;  // Hz
  float phase = 0.0f;      // radians
  float time = 0.0f;       // seconds since the start
  float amplitude = 0.0f;  // 1 at the start, falls while releasing
  float level = 0.0f;
  float smoothing = 0.0f;
  std::uint8_t pitch = 0;
  bool active = false;
  bool releasing = false;
};

class PreviewSynth {
 public:
  static constexpr std::size_t kVoices = 8;

  void set_sample_rate(std::uint32_t rate) noexcept;  // also silences every voice
  // Releases the voices of the same pitch, then starts one (the first idle
  // voice, else the one the steal counter points at).
  void note_on(std::uint8_t pitch, std::uint8_t velocity) noexcept;
  void note_off(std::uint8_t pitch) noexcept;  // every active voice of the pitch releases
  // Adds the voices to both outputs at `level`; nothing at a level <= 0.0001.
  void render(std::span<float> left, std::span<float> right, float level) noexcept;
  void silence() noexcept;  // every voice off, steal counter 0

  const std::array<SynthVoice, kVoices>& voices() const noexcept { return voices_; }

 private:
  std::array<SynthVoice, kVoices> voices_{};
  std::uint32_t steal_ = 0;
  std::uint32_t sample_rate_ = 48000;
};

}  // namespace grumbolt
