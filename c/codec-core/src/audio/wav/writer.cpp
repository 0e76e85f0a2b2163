// The whole-buffer WAV writer of the export road.

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "audio/export_frames.h"
#include "codec/export_writers.h"
#include "wav/riff_header.h"

namespace codec {

namespace {

using exporting::kChunkFrames;

// At most 2^32 - 1 - 128 bytes of samples: the RIFF size field must hold them and
// the header, with room to spare for readers that add chunks.
constexpr std::uint64_t kMaxDataBytes = 4294967167ull;

struct Layout {
  unsigned bytes_per_sample;
  wav::HeaderForm form;
};

// 16-bit samples get the plain 44-byte header, the wider formats the 68-byte extensible one.
// Float32 leaves the switch for the shared return at the end.
Layout layout_of(WavSampleFormat format) {
  switch (format) {
    case WavSampleFormat::Int16:
      return {2, wav::HeaderForm::Pcm};
    case WavSampleFormat::Int24:
      return {3, wav::HeaderForm::Extensible};
    case WavSampleFormat::Float32:
      break;
  }
  return {4, wav::HeaderForm::Extensible};
}

// Writes the RIFF and data sizes for `data_bytes` of samples and flushes.
std::expected<void, SinkError> patch_sizes(SeekableSink& sink, const wav::Header& header,
                                           std::uint64_t data_bytes) {
  // Both fields are written at absolute offsets, and the sink is left just behind the data size
  // field. This must therefore come last: samples written afterwards would land at the start of
  // the data chunk.
  std::uint8_t field[4];
  wav::put_u32(field, wav::riff_size(header.length, data_bytes));
  if (auto r = sink.seek(4); !r) return r;
  if (auto r = sink.write(field); !r) return r;
  wav::put_u32(field, static_cast<std::uint32_t>(data_bytes));
  if (auto r = sink.seek(header.data_size_offset); !r) return r;
  if (auto r = sink.write(field); !r) return r;
  return sink.flush();
}

}  // namespace

// Checks format and limits before touching the sink, writes a header with zero sizes, then
// converts and writes a chunk at a time and finally goes back to fill in the sizes. The sink has
// to stand at offset 0 on entry, because the sizes are patched at absolute positions.
std::expected<void, AudioDecodeError> write_wav(SeekableSink& sink, const pcm::AudioBuffer& buffer,
                                                WavSampleFormat format, const Dither& dither,
                                                const pcm::CancelToken& cancel,
                                                const WavProgress& progress) {
  if (auto valid = exporting::check_buffer(buffer); !valid) return valid;
  if (format == WavSampleFormat::Float32 && dither.kind == Dither::Kind::Tpdf)
    return std::unexpected(
        AudioDecodeError::invalid_input("dither is only defined for integer PCM"));
  const Layout layout = layout_of(format);
  const std::uint64_t channels = buffer.channels();
  const std::uint64_t byte_rate =
      std::uint64_t{buffer.sample_rate} * channels * layout.bytes_per_sample;
  // The product is formed in 128 bits so that a huge sample count cannot wrap around and pass the
  // limit check below.
  const unsigned __int128 data_bytes =
      static_cast<unsigned __int128>(buffer.samples.size()) * layout.bytes_per_sample;
  if (byte_rate > 0xFFFFFFFFull || data_bytes > kMaxDataBytes)
    return std::unexpected(
        AudioDecodeError::invalid_input("PCM payload or rate exceeds RIFF limits"));

  const wav::Header header = wav::build_header(
      {layout.form, static_cast<std::uint16_t>(channels), buffer.sample_rate,
       static_cast<std::uint16_t>(layout.bytes_per_sample), format == WavSampleFormat::Float32});
  if (auto r = sink.write(std::span(header.bytes.data(), header.length)); !r)
    return std::unexpected(exporting::sink_failed(r.error()));

  // Counts bytes of chunks the sink accepted. A chunk whose write fails is left out, even if part
  // of it reached the sink.
  std::uint64_t written = 0;
  // A writer that stops early still leaves the sizes of what it wrote.
  auto stop = [&](AudioDecodeError error) -> std::expected<void, AudioDecodeError> {
    (void)patch_sizes(sink, header, written);
    // The result of patching is dropped so that the caller sees the error that stopped the export.
    return std::unexpected(std::move(error));
  };

  // One state serves the whole export, so chunk boundaries do not restart it.
  DitherState state(dither);
  const unsigned bits = 8 * layout.bytes_per_sample;
  // Sized for a full chunk and reused: 24-bit stereo needs 4096 * 2 * 3 = 24576 bytes. A shorter
  // last chunk fills just the front.
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(kChunkFrames * channels * layout.bytes_per_sample));
  const std::uint64_t frames = buffer.frames();
  for (std::uint64_t first = 0; first < frames; first += kChunkFrames) {
    // Progress is reported before the cancellation check, so a callback that cancels takes effect
    // before this chunk is converted.
    if (progress) progress(first);
    if (cancel.is_cancelled()) return stop(exporting::interrupted());
    // 10000 frames are split into chunks of 4096, 4096 and 1808.
    const std::uint64_t count = std::min(kChunkFrames, frames - first);
    std::uint8_t* out = bytes.data();
    switch (format) {
      case WavSampleFormat::Int16:
        exporting::for_each_sample(buffer, first, count, [&](float x) {
          // Going through an unsigned type makes the shifts work on the two's complement bits: -2
          // becomes 0xFFFFFFFE and is stored as FE FF.
          const auto v = static_cast<std::uint32_t>(quantize_sample(x, bits, state));
          out[0] = static_cast<std::uint8_t>(v);
          out[1] = static_cast<std::uint8_t>(v >> 8);
          out += 2;
        });
        break;
      case WavSampleFormat::Int24:
        exporting::for_each_sample(buffer, first, count, [&](float x) {
          // The low three bytes carry the 24-bit value and its sign: -2 is stored as FE FF FF.
          const auto v = static_cast<std::uint32_t>(quantize_sample(x, bits, state));
          out[0] = static_cast<std::uint8_t>(v);
          out[1] = static_cast<std::uint8_t>(v >> 8);
          out[2] = static_cast<std::uint8_t>(v >> 16);
          out += 3;
        });
        break;
      case WavSampleFormat::Float32:
        exporting::for_each_sample(buffer, first, count, [&](float x) {
          // The bit pattern is stored as it is, low byte first, with no scaling or clamping: 1.0f
          // is 0x3F800000 and becomes 00 00 80 3F.
          const auto v = std::bit_cast<std::uint32_t>(x);
          for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
          out += 4;
        });
        break;
    }
    const auto length = static_cast<std::size_t>(out - bytes.data());
    if (auto r = sink.write(std::span(bytes.data(), length)); !r)
      return stop(exporting::sink_failed(r.error()));
    written += length;
  }
  if (progress) progress(frames);
  // Cancelling during the last progress call still returns an error, although all samples are
  // written and stop fills in their sizes.
  if (cancel.is_cancelled()) return stop(exporting::interrupted());
  if (auto r = patch_sizes(sink, header, written); !r)
    return std::unexpected(exporting::sink_failed(r.error()));
  return {};
}

}  // namespace codec
