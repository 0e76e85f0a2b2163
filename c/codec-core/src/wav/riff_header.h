#pragma once
// The one RIFF/WAVE header builder behind both WAV writers: the streaming writer's
// plain integer form (44 bytes) and float form with a fact chunk (58 bytes), and
// the export writer's extensible form (68 bytes). Headers are written with zero
// sizes and patched when the data length is known.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace codec::wav {

enum class HeaderForm {
  Pcm,            // format tag 1, 16-byte format chunk
  FloatWithFact,  // format tag 3, 18-byte format chunk, fact chunk with the frame count
  Extensible,     // format tag 0xFFFE, 40-byte format chunk with channel mask and sub-format
};

struct HeaderSpec {
  HeaderForm form = HeaderForm::Pcm;
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 44100;
  std::uint16_t bytes_per_sample = 2;
  bool float_samples = false;  // the extensible form's sub-format: IEEE float, else PCM
};

struct Header {
  std::array<std::uint8_t, 68> bytes{};
  std::size_t length = 0;
  std::size_t data_size_offset = 0;               // where the data chunk's size stands
  std::optional<std::size_t> fact_frames_offset;  // the fact chunk's frame count, if any
};

// The header with both size fields (and the fact frame count) zero. The caller has
// checked that the block align and byte rate fit their fields.
Header build_header(const HeaderSpec& spec);

// The RIFF chunk size of a file whose header has `header_length` bytes, followed by
// `data_bytes` of samples.
std::uint32_t riff_size(std::size_t header_length, std::uint64_t data_bytes);

void put_u16(std::uint8_t* at, std::uint16_t value);
void put_u32(std::uint8_t* at, std::uint32_t value);

}  // namespace codec::wav
