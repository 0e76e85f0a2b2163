#pragma once
// Decoding an audio file (MP3, AAC/M4A, ALAC, FLAC, Vorbis/Ogg, PCM and ADPCM in
// WAV, AIFF/AIFC, CAF, MP4, Matroska/WebM) into one interleaved float buffer,
// under hard limits checked before every growth.

#include <cstdint>
#include <expected>
#include <filesystem>

#include "codec/audio_decode_error.h"
#include "pcm/audio_buffer.h"

namespace codec {

struct AudioDecodeLimits {
  std::uint64_t max_encoded_bytes = UINT64_MAX;  // file size in bytes
  std::uint64_t max_channels = UINT64_MAX;
  std::uint64_t max_duration_seconds = UINT64_MAX;  // frame limit = rate * this
  std::uint64_t max_frames = UINT64_MAX;
  std::uint64_t max_samples = UINT64_MAX;      // over all channels
  std::uint32_t min_sample_rate = 1;           // Hz, inclusive
  std::uint32_t max_sample_rate = UINT32_MAX;  // Hz, inclusive

  bool valid() const noexcept;
};

// What a decode met besides the samples it returns.
struct DecodeReport {
  // NaN or infinite samples of a float file, stored as 0 so they cannot poison a mix.
  std::uint64_t non_finite_samples = 0;
};

// Decodes with the default (practically unbounded) limits. [worker]
std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_file(
    const std::filesystem::path& path);

// Decodes under `limits`; the result is interleaved, Mono/Stereo/Multi by channel count.
// A file without a single decoded frame (empty, corrupt, or with an empty data
// chunk) fails: "invalid input: audio source '<path>' is empty" for a file of 0
// bytes, else "decode failed: decoded audio contains no frames". A FIFO or device
// is refused as not a regular file without waiting on it. [worker]
std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_file_with_limits(
    const std::filesystem::path& path, const AudioDecodeLimits& limits);
// The same, also filling `report`. [worker]
std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_file_with_limits(
    const std::filesystem::path& path, const AudioDecodeLimits& limits, DecodeReport& report);

}  // namespace codec
