#pragma once
// Decoding an audio file (MP3, AAC/M4A, ALAC, FLAC, Vorbis/Ogg, PCM and ADPCM in
// WAV, AIFF/AIFC, CAF, MP4, Matroska/WebM) into one interleaved float buffer,
// under hard limits checked before every growth.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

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

// Checks the chunk list of AIFF and AIFF-C bytes before they are decoded: the form
// must fit in the bytes, every chunk must end inside the form, and a header chunk
// (COMM) of at least 18 bytes must come before a sound chunk (SSND) of at least 8.
// Anything else fails "decode failed: invalid or truncated AIFF chunk". Bytes of
// any other kind pass. The bytes are not changed.
std::expected<void, AudioDecodeError> check_aiff_chunks(std::span<const std::uint8_t> bytes);

// Decodes a whole file held in memory under `limits`, as the file decoder does,
// after `check_aiff_chunks`. Empty bytes fail "invalid input: audio bytes are
// empty". [worker]
std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_bytes(
    std::span<const std::uint8_t> bytes, const AudioDecodeLimits& limits);
std::expected<pcm::AudioBuffer, AudioDecodeError> decode_audio_bytes(
    std::span<const std::uint8_t> bytes, const AudioDecodeLimits& limits, DecodeReport& report);

// The container a streamed file was found to be.
enum class ContainerKind : std::uint8_t { Wav, Flac, Mp3, Aiff, Ogg, Other };

// One packet of a stream: interleaved samples, valid until the next call, and how
// many of them were NaN or infinite in the file (stored as 0).
struct DecodedPacket {
  std::span<const float> samples;
  std::uint64_t non_finite_samples = 0;
};

// Decodes a file packet by packet under the same limits as the whole-file decoder,
// so a caller can look at every sample without holding the audio. Packets hold at
// most `packet_frames` frames. [any thread] one at a time
class StreamingDecoder {
 public:
  // Checks the limits ("audio decode limits must be non-zero and have an ordered
  // sample-rate range", "packet frame limit must be positive"), opens the file
  // (never waiting on a FIFO) and checks what its container states. [worker]
  static std::expected<StreamingDecoder, AudioDecodeError> open(const std::filesystem::path& path,
                                                                const AudioDecodeLimits& limits,
                                                                std::uint64_t packet_frames);
  StreamingDecoder(StreamingDecoder&&) noexcept;
  StreamingDecoder& operator=(StreamingDecoder&&) noexcept;
  ~StreamingDecoder();

  ContainerKind container() const noexcept;
  std::uint32_t sample_rate() const noexcept;  // as the container states it; 0 when it does not
  std::uint64_t channels() const noexcept;

  // The next packet, or none at the end; a stream without a frame fails "decode
  // failed: decoded audio contains no frames". [worker]
  std::expected<std::optional<DecodedPacket>, AudioDecodeError> next_packet();

 private:
  struct State;
  explicit StreamingDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace codec
