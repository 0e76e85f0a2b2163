/*
 * Holds audio tracks with a precomputed peak envelope and decides which monitor channels are
 * heard. Track::from_audio builds the envelope once, and level_at later reads it by time without
 * touching the samples. MonitorMix applies and recognises presets through the same audible()
 * table, so the two agree. Presets govern channels 0-3, while channel 4 is the click with its own
 * switch.
 */
#include "dovrel/infra/tracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/invariant.h"
#include "pcm/level_pyramid.h"

namespace dovrel {

namespace {

// Channels 0-3 that sound under a preset.
std::array<bool, 4> audible(ListenPreset preset, bool separated) {
  switch (preset) {
    case ListenPreset::Recording:
      // Once separated, channels 1 and 2 together replace channel 0.
      return separated ? std::array{false, true, true, false}
                       : std::array{true, false, false, false};
    case ListenPreset::Stem:
      return {false, true, false, false};
    case ListenPreset::Backing:
      return {false, false, true, false};
    case ListenPreset::BackingAndScore:
      return {false, false, true, true};
    case ListenPreset::Score:
      return {false, false, false, true};
  }
  return {};
}

}  // namespace

Track Track::from_audio(pcm::AudioBuffer audio) {
  const std::uint64_t channels = audio.channels();
  if (channels == 0) {
    base::fail_invariant("audio has channels");
  }
  // With a single channel, planar and interleaved layouts are identical, so mono skips the
  // conversion.
  if (audio.planar && channels > 1) audio = pcm::AudioBuffer::into_interleaved(std::move(audio));
  const std::uint64_t frames = audio.samples.size() / channels;
  // Empty audio counts as one frame, so neither the length nor the column count becomes zero.
  const std::uint64_t total = std::max<std::uint64_t>(frames, 1);
  pcm::LevelAccumulator acc(total, std::min<std::uint64_t>(kTrackColumns, total), channels);
  // Drops an incomplete last frame: 7 stereo samples give 3 frames, so 6 samples are pushed.
  acc.push_interleaved(std::span<const float>(audio.samples).first(frames * channels));
  const pcm::LevelPyramid pyramid = std::move(acc).finish();
  std::vector<float> levels;
  if (pyramid.empty()) {
    levels.assign(1, 0.0f);
  } else {
    for (const pcm::LevelPoint& p : pyramid.front()) levels.push_back(p.peak);
  }
  Track t;
  // Samples and levels are shared and const, so copies of a Track are cheap and see the same data.
  t.audio_ = std::make_shared<const pcm::AudioBuffer>(std::move(audio));
  t.levels_ = std::make_shared<const std::vector<float>>(std::move(levels));
  return t;
}

std::pair<double, std::uint32_t> Track::duration_seconds() const noexcept {
  const std::uint64_t channels = std::max<std::uint64_t>(audio_->channels(), 1);
  const std::uint64_t frames = audio_->samples.size() / channels;
  const std::uint32_t rate = audio_->sample_rate;
  // A zero sample rate yields a duration of 0 instead of a division by zero.
  return {rate == 0 ? 0.0 : static_cast<double>(frames) / rate, rate};
}

float level_at(const ChannelTracks& tracks, std::uint8_t channel, double seconds) {
  const auto it = std::find_if(tracks.begin(), tracks.end(),
                               [channel](const auto& e) { return e.first == channel; });
  if (it == tracks.end()) return 0.0f;
  const auto levels = it->second.levels();
  const double duration = std::max(it->second.duration_seconds().first, 0.001);
  // With 2000 levels over 10 seconds, 2.5 s maps to index 500. At 10 s the index is 2000, past the
  // end, and the result is 0. The 0.001 s floor on duration prevents dividing by zero.
  const double position = static_cast<double>(levels.size()) * seconds / duration;
  std::size_t index = 0;
  // Converting an out-of-range double to an integer is undefined, so huge positions are capped
  // first. Negative ones keep index 0.
  if (position >= static_cast<double>(std::numeric_limits<std::size_t>::max()))
    index = std::numeric_limits<std::size_t>::max();
  else if (position > 0.0)
    index = static_cast<std::size_t>(position);
  return index < levels.size() ? levels[index] : 0.0f;
}

// Returns the first match in list order, not by channel priority. The pointer refers into tracks
// and is valid only while that container keeps the element.
const Track* waveform_track(const ChannelTracks& tracks) {
  for (const auto& [channel, track] : tracks)
    if (channel == 0 || channel == 3) return &track;
  return nullptr;
}

void MonitorMix::apply_preset(ListenPreset preset, bool separated) {
  // A solo left in place would silence the preset's other channels. Gains and the click are not
  // touched.
  solo = kNoSolo;
  const auto on = audible(preset, separated);
  for (std::size_t c = 0; c < 4; ++c) muted[c] = !on[c];
}

bool MonitorMix::matches_preset(ListenPreset preset, bool separated) const {
  if (solo != kNoSolo) return false;
  const auto on = audible(preset, separated);
  // muted is the inverse of on, so equal values mean the channel differs from the preset.
  for (std::size_t c = 0; c < 4; ++c)
    if (muted[c] == on[c]) return false;
  return true;
}

float MonitorMix::effective_gain(std::uint8_t channel) const {
  // Mute wins over solo: a soloed but muted channel stays silent. With solo at 2, channel 1
  // returns 0 even when unmuted. The click below ignores solo, and channels above 4 return 0.
  if (channel < 4)
    return !muted[channel] && (solo == kNoSolo || solo == channel) ? gains[channel] : 0.0f;
  if (channel == 4) return click_on && !muted[4] ? gains[4] : 0.0f;
  return 0.0f;
}

}  // namespace dovrel
