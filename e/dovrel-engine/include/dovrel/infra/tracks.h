#pragma once
// Decoded audio with its level overview computed once, and the workspace's
// five-channel monitor mix with its listening presets. [ui thread]

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.h"

namespace dovrel {

inline constexpr std::size_t kTrackColumns = 1400;

class Track {
 public:
  // Peak levels of at most 1,400 equal column ranges (non-finite samples
  // ignored). A multichannel layout of 0 channels stops the program.
  static Track from_audio(pcm::AudioBuffer audio);

  const pcm::AudioBuffer& audio() const noexcept { return *audio_; }
  std::shared_ptr<const pcm::AudioBuffer> shared_audio() const noexcept { return audio_; }
  std::span<const float> levels() const noexcept { return *levels_; }
  // (frames / rate, rate); 0 seconds at rate 0.
  std::pair<double, std::uint32_t> duration_seconds() const noexcept;

 private:
  std::shared_ptr<const pcm::AudioBuffer> audio_;
  std::shared_ptr<const std::vector<float>> levels_;
};

using ChannelTracks = std::vector<std::pair<std::uint8_t, Track>>;

// The level of the column under `seconds` of the first track on `channel`; 0
// past the end or without such a track.
float level_at(const ChannelTracks& tracks, std::uint8_t channel, double seconds);

// The first track on channel 0 or 3.
const Track* waveform_track(const ChannelTracks& tracks);

enum class ListenPreset : std::uint8_t {
  Recording = 0,
  Stem = 1,
  Backing = 2,
  BackingAndScore = 3,
  Score = 4
};

// Channels 0 source recording, 1 keyboard stem, 2 backing, 3 score, 4 click.
struct MonitorMix {
  static constexpr std::uint8_t kNoSolo = 5;

  double speed = 1.0;
  std::array<float, 5> gains{1.0f, 1.0f, 1.0f, 1.0f, 0.7f};
  float master = 1.0f;
  std::array<bool, 5> muted{true, true, true, false, false};
  bool click_on = false;
  bool playing = false;
  std::uint8_t solo = kNoSolo;

  // Clears the solo and mutes channels 0-3 the preset leaves silent; `separated`
  // makes Recording play the stem and backing instead.
  void apply_preset(ListenPreset preset, bool separated);
  bool matches_preset(ListenPreset preset, bool separated) const;
  float effective_gain(std::uint8_t channel) const;
};

}  // namespace dovrel
