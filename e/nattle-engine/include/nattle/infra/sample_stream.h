#pragma once
// The engine's audio in and out of a bundle as raw bytes (interleaved stereo
// 32-bit little-endian floats) without a byte copy of the audio: a reader that
// serves the bytes of shared samples as a seekable stream for the bundle writer,
// and a sink that rebuilds samples from the bytes of a declared asset. Both report
// progress and stop the bundle operation when the callback asks to cancel.
// [worker: the engine's file worker, one thread at a time]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "nattle/api/engine_error.h"
#include "nattle/service/tracks/track_audio.h"
#include "project/bundle/asset_source.h"

namespace nattle {

// Takes a fraction 0..1; false asks to stop.
using ProgressCallback = std::function<bool(float)>;

// Passes offset + scale x fraction on to the wrapped callback.
struct Progress {
  ProgressCallback callback;
  float offset = 0.0f;
  float scale = 1.0f;
  bool operator()(float fraction) const { return callback(offset + scale * fraction); }
};

// Nothing, or the I/O error "cancelled" when the callback answers false.
std::expected<void, std::error_code> report(const ProgressCallback& callback, float fraction);
// The "cancelled" error of a stopped read or write.
std::error_code cancelled_error();

// The byte image of shared samples, 4 bytes per sample. Pass `pass` of `passes`:
// the reader that finds the end moves on by passes / 2, so a hashing pass and a
// copying pass report in their own stretches of 0..1.
class SampleReader final : public project::bundle::AssetStream {
 public:
  SampleReader(std::shared_ptr<const std::vector<float>> samples, ProgressCallback progress,
               std::uint64_t pass, std::uint64_t passes);

  std::expected<std::size_t, std::error_code> read(std::span<std::byte> buffer) override;
  // Within 0..total; another target is an invalid-argument error.
  std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset, Whence whence) override;

  std::uint64_t position() const noexcept { return position_; }

 private:
  std::shared_ptr<const std::vector<float>> samples_;
  ProgressCallback progress_;
  std::uint64_t position_ = 0;
  std::uint64_t pass_;
  std::uint64_t passes_;
};

// Stereo audio rebuilt from an asset: interleaved samples at a rate.
struct StereoAudio {
  std::shared_ptr<const std::vector<float>> samples;
  std::uint32_t rate = 0;
};

// The engine's check of audio it takes in: at most 144,000,000 samples (TooLarge),
// a rate of 8000..384000 Hz and a non-empty, even count of finite samples (Invalid).
std::expected<StereoAudio, FailureKind> build_stereo_audio(std::vector<float> samples,
                                                           std::uint32_t rate);

// Takes the bytes of `expected` samples, in pieces of any size.
class SampleSink {
 public:
  // Room for every expected sample is reserved at once.
  SampleSink(std::uint64_t expected, ProgressCallback progress);

  // All of `bytes`, or an invalid-data error when they run beyond the expected
  // samples (nothing is taken then), or "cancelled".
  std::expected<void, std::error_code> write(std::span<const std::byte> bytes);
  // Project when bytes are pending or samples missing; else the audio at `rate`.
  std::expected<StereoAudio, FailureKind> finish(std::uint32_t rate) &&;
  // Project when incomplete as above; else the samples as a track at `rate`
  // (TrackAudio::create's failures).
  std::expected<SharedTrack, FailureKind> finish_track(std::uint32_t rate) &&;

  std::size_t collected() const noexcept { return samples_.size(); }

 private:
  std::vector<float> samples_;
  std::uint64_t expected_;
  unsigned char pending_[4] = {};
  std::size_t pending_count_ = 0;
  ProgressCallback progress_;
};

}  // namespace nattle
