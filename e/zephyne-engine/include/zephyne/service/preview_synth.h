#pragma once
// The sample player that makes the score audible inside the plug-in: sixteen voices
// play one-shot drum samples, rendered once per sample rate by the drum kit, into
// the stereo output. A closed or pedal hi-hat chokes a ringing open one. The voices'
// sum passes a peak limiter (instant attack, 60 ms release) so stacked hits never
// leave full scale; a lone hit is never touched.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zephyne {

class PreviewSynth {
 public:
  static constexpr std::size_t kVoices = 16;
  static constexpr std::size_t kBankSize = 12;

  struct Voice {
    std::uint64_t bank_index = 0;
    std::uint64_t position = 0;  // frames into the sample
    float gain = 0.0f;
    bool active = false;
  };

  // Silent voices and the bank rendered at `rate`. [ui thread, allocates]
  explicit PreviewSynth(std::uint32_t rate);

  // Clamps to 8000..384000 Hz; a new rate (or a missing bank) silences every voice
  // and renders the bank again, the same rate changes nothing. [ui thread, allocates]
  void set_rate(std::uint32_t rate);
  // Starts the General MIDI drum `note` at `velocity` (0 plays as 1, above 127 as
  // 127) on the first free voice, else on the next one in turn. [audio thread]
  void note_on(std::uint8_t note, std::uint8_t velocity) noexcept;
  // Adds every active voice x `level`, limited to a peak of 0.99, into the shorter
  // length of the two buffers; nothing at a level of 0.0001 or less. [audio thread]
  void render(std::span<float> left, std::span<float> right, float level) noexcept;
  // Every voice inactive, the turn counter back to 0, the limiter open. [audio thread]
  void silence() noexcept;

  std::uint32_t rate() const noexcept { return rate_; }
  std::size_t bank_size() const noexcept { return bank_.size(); }
  // Interleaved stereo samples of one bank entry.
  std::span<const float> bank_sample(std::size_t index) const noexcept { return bank_[index]; }
  const Voice& voice(std::size_t index) const noexcept { return voices_[index]; }

 private:
  std::array<Voice, kVoices> voices_{};
  std::vector<std::vector<float>> bank_;
  std::uint64_t counter_ = 0;
  std::uint32_t rate_ = 0;
  float limiter_gain_ = 1.0f;  // 1 = open
  float release_step_ = 0.0f;  // share of the gap to 1 the gain regains per frame
};

// The bank entry that plays a General MIDI drum note.
std::size_t preview_bank_index(std::uint8_t note) noexcept;

}  // namespace zephyne
