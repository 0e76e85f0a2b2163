#pragma once
// TrackAudio: the mix bus's offline audio (the source or a reference), an
// immutable shared buffer of interleaved stereo 32-bit float samples with its
// rate. Built once from samples or a decoded buffer, then only read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "nattle/api/engine_error.h"

namespace pcm {
struct AudioBuffer;
}
namespace codec {
struct AudioDecodeError;
struct AudioDecodeLimits;
}  // namespace codec

namespace nattle {

inline constexpr std::uint64_t kTrackMaxSamples = 144'000'000;
inline constexpr std::uint64_t kTrackMaxFrames = 72'000'000;
inline constexpr std::uint32_t kTrackMinRate = 8000;     // Hz
inline constexpr std::uint32_t kTrackMaxRate = 384'000;  // Hz

class TrackAudio {
 public:
  // Checks, in this order: more than 144,000,000 samples is TooLarge; a rate
  // outside 8000..384000 Hz, no samples, an odd count or a non-finite sample is
  // Invalid. Takes the samples without copying. [any thread]
  static std::expected<std::shared_ptr<const TrackAudio>, FailureKind> create(
      std::uint32_t rate, std::vector<float> samples);
  // A decoded buffer: mono is doubled to both channels, planar stereo is
  // interleaved, more than two channels (or none) is Invalid, more than
  // 72,000,000 frames TooLarge; then `create`. [worker]
  static std::expected<std::shared_ptr<const TrackAudio>, FailureKind> from_decoded(
      pcm::AudioBuffer decoded);

  std::span<const float> samples() const noexcept { return samples_; }
  std::uint64_t sample_count() const noexcept { return samples_.size(); }
  std::uint64_t frames() const noexcept { return samples_.size() / 2; }
  std::uint32_t rate() const noexcept { return rate_; }
  float left(std::uint64_t frame) const noexcept { return samples_[2 * frame]; }
  float right(std::uint64_t frame) const noexcept { return samples_[2 * frame + 1]; }
  // The samples as a shared vector that keeps `track` alive, for readers that
  // stream shared samples without copying them. [any thread]
  static std::shared_ptr<const std::vector<float>> shared_samples(
      const std::shared_ptr<const TrackAudio>& track) noexcept {
    return {track, &track->samples_};
  }

 private:
  TrackAudio(std::uint32_t rate, std::vector<float> samples) noexcept
      : samples_(std::move(samples)), rate_(rate) {}

  std::vector<float> samples_;
  std::uint32_t rate_;
};

using SharedTrack = std::shared_ptr<const TrackAudio>;

// The decoder limits of both file-opening jobs: 1 GiB, two channels,
// 8000..384000 Hz, an hour, 72,000,000 frames, 144,000,000 samples.
codec::AudioDecodeLimits track_decode_limits() noexcept;
// A limit the decoder met (a bound or a refused allocation) is TooLarge; any
// other decoder failure is Decode. [any thread]
FailureKind failure_of_decode(const codec::AudioDecodeError& error) noexcept;
// Decodes a file under the track limits and makes it a track. [worker]
std::expected<SharedTrack, FailureKind> decode_track_file(const std::filesystem::path& path);

}  // namespace nattle
