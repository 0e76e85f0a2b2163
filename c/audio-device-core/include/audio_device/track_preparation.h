#pragma once
// Output-rate track preparation: every playback source becomes a track that
// can be read at the stream's rate. A source at the stream rate plays directly
// from its own samples (no copy); any other source is resampled once, up
// front, into a planar stereo copy. Runs on the output worker during
// start-up, never on the audio thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <variant>
#include <vector>

#include "pcm/audio_buffer.h"
#include "playback/playback_error.h"
#include "playback/track_source.h"

namespace audio_device {

// A source owned by the track list, or shared with the engine and the views.
struct PlaybackSource {
  std::variant<pcm::AudioBuffer, std::shared_ptr<const pcm::AudioBuffer>> buffer;

  const pcm::AudioBuffer& get() const noexcept;
};

// Frames of a source: Multi(n) counts sample count / n (0 for n = 0).
std::uint64_t source_frames(const pcm::AudioBuffer& source) noexcept;

// The stereo reading of a source played directly: mode, gains and plane stride.
playback::SourceLayout direct_layout(const pcm::AudioBuffer& source) noexcept;

// Rate 0 and Multi(0) are refused; anything else is valid.
std::expected<void, playback::PlaybackError> validate_playback_source(
    const pcm::AudioBuffer& source);

struct ResampledFrames {
  std::vector<float> left, right;  // at the target rate
  std::uint64_t frames = 0;        // min of the two lengths
};

// The copying preparation: ceil(F x R' / S) frames (R' = max(R, 1)), resampled
// with the prepared sinc resampler when the rates differ, copied otherwise. [worker]
std::expected<ResampledFrames, playback::PlaybackError> copy_prepared_frames(
    const pcm::AudioBuffer& source, std::uint32_t target_rate);

// The rate-dependent preparation: a direct track (a DirectSource, or a
// SharedSource over a shared buffer) when the source's rate equals
// stream_rate, else the resampled copy as split planes. An owned source is
// consumed. [worker]
std::expected<playback::TrackSource, playback::PlaybackError> prepare_track_for_rate(
    PlaybackSource source, std::uint32_t stream_rate);

// The copying preparation wrapped as a split-plane track. [worker]
std::expected<playback::TrackSource, playback::PlaybackError> prepare_copied_track(
    const PlaybackSource& source, std::uint32_t stream_rate);

}  // namespace audio_device
