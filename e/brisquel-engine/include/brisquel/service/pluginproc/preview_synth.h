#pragma once
// The preview synthesizer that sounds the score and live notes inside the
// plug-in. The sound itself comes from an instrument behind `PreviewVoices`;
// `PreviewSynth` does what every instrument shares: chunks of at most 8192
// frames split at event offsets, the level, and the output clamp.
//
// Threads: `render`, `reset` and `idle` run on the audio thread and neither lock
// nor allocate; preset and sample-rate changes run under the engine lock on the
// user-interface or host thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vst3/transport.h"

namespace brisquel {

// The instrument side of the preview synthesizer.
class PreviewVoices {
 public:
  virtual ~PreviewVoices() = default;
  // Builds the instrument for a preset of the built-in catalog at the rate (an
  // unknown id falls back to the catalog's default); returns the id in use.
  virtual std::string select_preset(std::string_view id, std::uint32_t sample_rate) = 0;
  // The rate changed: rebuild for it.
  virtual void set_sample_rate(std::uint32_t sample_rate) = 0;
  virtual void note_on(std::uint8_t note, float velocity) noexcept = 0;  // [audio thread]
  virtual void note_off(std::uint8_t note) noexcept = 0;                // [audio thread]
  // Renders `left.size()` frames (equal to `right.size()`) into both, replacing
  // what they hold. [audio thread]
  virtual void render(std::span<float> left, std::span<float> right) noexcept = 0;
  virtual void reset() noexcept = 0;  // every note released [audio thread]
  virtual bool idle() const noexcept = 0;
};

class PreviewSynth {
 public:
  static constexpr std::size_t kChunkFrames = 8192;
  static constexpr std::string_view kDefaultPreset = "qvx-unison-lead";

  // The rate clamped to 8000..384000; the default preset is selected. Without
  // `voices` the built-in preset catalog plays.
  explicit PreviewSynth(std::uint32_t sample_rate, std::unique_ptr<PreviewVoices> voices = nullptr);

  void select_preset(std::string_view id);
  // Rebuilds when the clamped rate changed, else silences.
  void set_sample_rate(std::uint32_t sample_rate);
  const std::string& preset_id() const noexcept { return preset_id_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }

  // Plays `events` (by offset) over the frames of both outputs and adds the
  // sound at level x 0.72; each frame it rendered is clamped to -0.98..0.98.
  // [audio thread]
  void render(std::span<const vst3::HostMidiEvent> events, std::span<float> left,
              std::span<float> right, float level) noexcept;
  void reset() noexcept { voices_->reset(); }  // [audio thread]

 private:
  void play(const vst3::HostMidiEvent& e) noexcept;
  void mix(std::span<float> left, std::span<float> right, std::size_t from, std::size_t to,
           float gain) noexcept;

  std::unique_ptr<PreviewVoices> voices_;
  std::string preset_id_;
  std::uint32_t sample_rate_;
  std::unique_ptr<std::array<float, kChunkFrames>> scratch_left_;
  std::unique_ptr<std::array<float, kChunkFrames>> scratch_right_;
};

}  // namespace brisquel
