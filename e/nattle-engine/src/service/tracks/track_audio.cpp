/*
 * Admits audio into the program as a checked stereo track. A file is decoded under the limits set
 * here, from_decoded brings mono or stereo buffers to interleaved stereo, and create has the last
 * word on rate, size and sample values. Each step reports failure as a FailureKind.
 */
#include "nattle/service/tracks/track_audio.h"

#include <cmath>

#include "codec/decode.h"
#include "pcm/audio_buffer.h"

namespace nattle {

std::expected<SharedTrack, FailureKind> TrackAudio::create(std::uint32_t rate,
                                                           std::vector<float> samples) {
  // Size first: a huge buffer is TooLarge even when its rate is also wrong.
  if (samples.size() > kTrackMaxSamples) return std::unexpected(FailureKind::TooLarge);
  // Samples are left and right pairs, so an odd count would leave half a frame at the end.
  if (rate < kTrackMinRate || rate > kTrackMaxRate || samples.empty() || samples.size() % 2 != 0)
    return std::unexpected(FailureKind::Invalid);
  // One NaN or infinity refuses the whole track, so code that holds a SharedTrack made here can
  // count on finite samples.
  for (float s : samples)
    if (!std::isfinite(s)) return std::unexpected(FailureKind::Invalid);
  return SharedTrack(new TrackAudio(rate, std::move(samples)));
}

std::expected<SharedTrack, FailureKind> TrackAudio::from_decoded(pcm::AudioBuffer decoded) {
  const std::uint64_t channels = decoded.channels();
  if (channels == 0) return std::unexpected(FailureKind::Invalid);
  // Checked before the conversion, so that an oversized buffer is not expanded to stereo first.
  // The channel test above keeps the division valid.
  if (decoded.samples.size() / channels > kTrackMaxFrames)
    return std::unexpected(FailureKind::TooLarge);
  if (decoded.layout.is_multi()) return std::unexpected(FailureKind::Invalid);
  pcm::AudioBuffer stereo = decoded.layout.is_mono()
                                ? decoded.to_stereo()
                                : pcm::AudioBuffer::into_interleaved(std::move(decoded));
  return create(stereo.sample_rate, std::move(stereo.samples));
}

codec::AudioDecodeLimits track_decode_limits() noexcept {
  codec::AudioDecodeLimits limits;
  limits.max_encoded_bytes = 1'073'741'824;
  limits.max_channels = 2;
  limits.min_sample_rate = kTrackMinRate;
  limits.max_sample_rate = kTrackMaxRate;
  limits.max_duration_seconds = 3600;
  limits.max_frames = kTrackMaxFrames;
  limits.max_samples = kTrackMaxSamples;
  return limits;
}

FailureKind failure_of_decode(const codec::AudioDecodeError& error) noexcept {
  using Kind = codec::AudioDecodeError::Kind;
  // Running out of memory counts as TooLarge, like a broken limit; every other decoder error
  // becomes Decode.
  return error.kind == Kind::LimitExceeded || error.kind == Kind::Allocation ? FailureKind::TooLarge
                                                                             : FailureKind::Decode;
}

std::expected<SharedTrack, FailureKind> decode_track_file(const std::filesystem::path& path) {
  auto decoded = codec::decode_audio_file_with_limits(path, track_decode_limits());
  if (!decoded) return std::unexpected(failure_of_decode(decoded.error()));
  return TrackAudio::from_decoded(std::move(*decoded));
}

}  // namespace nattle
