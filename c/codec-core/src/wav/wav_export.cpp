/*
 * Writes a mono or stereo float buffer to a 16-bit PCM WAV file through WavWriter. The input is
 * checked before the file is created, because creating it truncates an existing one. Samples are
 * brought into interleaved order where needed, converted block by block and handed to the writer,
 * whose finalize puts the sizes into the header.
 */
#include "codec/wav_export.h"

#include <algorithm>
#include <cstdint>

#include "codec/wav_writer.h"

namespace codec {

namespace {
AudioDecodeError mapped(const WavWriteError& e) {
  return e.is_io ? AudioDecodeError::io(e.text) : AudioDecodeError::encode(e.text);
}
// The count must stay below this: 2147483583 samples take 4294967166 bytes, and with the 36 header
// bytes that the RIFF size includes, 4294967202 still fits in 32 bits.
constexpr std::uint64_t kMaxSamples = 2147483584;  // keeps the data chunk RIFF-bounded
}  // namespace

std::expected<void, AudioDecodeError> write_wav_export(const std::filesystem::path& path,
                                                       const pcm::AudioBuffer& buffer) {
  const std::uint64_t channels = buffer.channels();
  if (channels != 1 && channels != 2)
    return std::unexpected(AudioDecodeError::unsupported_channel_layout(
        "Only mono and stereo are supported for WAV export"));
  const std::uint64_t byte_rate = std::uint64_t{buffer.sample_rate} * channels * 2;
  if (buffer.sample_rate == 0 || byte_rate > 0xFFFFFFFFull ||
      buffer.samples.size() % channels != 0 || buffer.samples.size() >= kMaxSamples)
    return std::unexpected(AudioDecodeError::invalid_input(
        "WAV export needs a valid sample rate, complete channel frames, and RIFF-bounded length"));

  auto writer = WavWriter::create(
      path, WavSpec{static_cast<std::uint16_t>(channels), buffer.sample_rate, 16, false}, 65536);
  if (!writer) return std::unexpected(mapped(writer.error()));
  // Planar stereo needs a reordered copy; mono has the same order either way, so its samples are
  // read in place.
  const pcm::AudioBuffer interleaved_copy =
      buffer.planar && channels == 2 ? buffer.to_interleaved() : pcm::AudioBuffer{};
  const auto& samples = buffer.planar && channels == 2 ? interleaved_copy.samples : buffer.samples;
  // Converted a block at a time and handed over whole: a call per sample cost
  // more than the conversion and the write together.
  constexpr std::size_t kBlock = 32768;
  // A full block is 65536 bytes, the same as the writer's buffer, so it fills that buffer exactly
  // and causes one flush.
  std::uint8_t bytes[2 * kBlock];
  for (std::size_t at = 0; at < samples.size(); at += kBlock) {
    const std::size_t count = std::min(kBlock, samples.size() - at);
    for (std::size_t i = 0; i < count; ++i) {
      const auto v = static_cast<std::uint16_t>(float_to_pcm16(samples[at + i]));
      bytes[2 * i] = static_cast<std::uint8_t>(v);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    if (auto r = writer->write_bytes(bytes, 2 * count); !r) {
      (void)writer->finalize();
      return std::unexpected(mapped(r.error()));
    }
  }
  // Buffered samples and the sizes reach the file here, so the export has not succeeded until this
  // returns without error.
  if (auto r = writer->finalize(); !r) return std::unexpected(mapped(r.error()));
  return {};
}

}  // namespace codec
