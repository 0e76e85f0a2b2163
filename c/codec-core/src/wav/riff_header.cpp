/*
 * Builds RIFF/WAVE headers in one of three forms, as little-endian bytes, and computes the
 * matching RIFF size. The first 36 bytes follow one layout; after them the form decides what
 * stands before the data chunk. The offsets of fields to be patched later are returned with the
 * bytes, so callers need not know the layout.
 */
#include "riff_header.h"

#include <cstring>

namespace codec::wav {

namespace {
// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT differ only in their first byte:
// 0000000X-0000-0010-8000-00AA00389B71 in GUID byte order.
constexpr std::uint8_t kSubFormatTail[15] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
}  // namespace

void put_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Header build_header(const HeaderSpec& spec) {
  Header h;
  std::uint8_t* b = h.bytes.data();
  const std::uint16_t block = static_cast<std::uint16_t>(spec.channels * spec.bytes_per_sample);
  const std::uint16_t bits = static_cast<std::uint16_t>(8 * spec.bytes_per_sample);
  std::memcpy(b, "RIFF", 4);
  std::memcpy(b + 8, "WAVEfmt ", 8);
  put_u16(b + 22, spec.channels);
  put_u32(b + 24, spec.sample_rate);
  put_u32(b + 28, spec.sample_rate * block);
  put_u16(b + 32, block);
  put_u16(b + 34, bits);
  std::uint8_t* data = b + 36;
  switch (spec.form) {
    case HeaderForm::Pcm:
      put_u32(b + 16, 16);
      put_u16(b + 20, 1);
      break;
    case HeaderForm::FloatWithFact:
      put_u32(b + 16, 18);
      put_u16(b + 20, 3);
      put_u16(b + 36, 0);  // no extension
      std::memcpy(b + 38, "fact", 4);
      put_u32(b + 42, 4);
      h.fact_frames_offset = 46;
      data = b + 50;
      break;
    case HeaderForm::Extensible:
      put_u32(b + 16, 40);
      put_u16(b + 20, 0xFFFE);
      // The extension's 22 bytes are the valid bits (2), the channel mask (4) and the sub-format
      // (16).
      put_u16(b + 36, 22);
      put_u16(b + 38, bits);  // every container bit is valid
      // Sets one low mask bit per channel: two channels give 3.
      put_u32(b + 40, (std::uint32_t{1} << spec.channels) - 1);
      b[44] = spec.float_samples ? 0x03 : 0x01;
      std::memcpy(b + 45, kSubFormatTail, sizeof kSubFormatTail);
      data = b + 60;
      break;
  }
  std::memcpy(data, "data", 4);
  // The size follows the four-byte tag: in the plain form the tag is at 36, the size at 40, and
  // the length is 44.
  h.data_size_offset = static_cast<std::size_t>(data - b) + 4;
  h.length = h.data_size_offset + 4;
  return h;
}

std::uint32_t riff_size(std::size_t header_length, std::uint64_t data_bytes) {
  // The RIFF size excludes its own tag and size field, 8 bytes: a 44-byte header with 1000 data
  // bytes gives 1036. The cast drops higher bits, so callers must bound data_bytes first.
  return static_cast<std::uint32_t>(header_length - 8 + data_bytes);
}

}  // namespace codec::wav
