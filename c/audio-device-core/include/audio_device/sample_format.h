/*
 * Maps a run-time format to its size and, through one FormatTraits specialisation per format, to a
 * storage type, a silence value and a conversion. Callers pass a sample through sanitize_sample
 * before convert, which expects a finite value in [-1, 1]. The signed integer conversions scale
 * and saturate; the unsigned ones reuse the signed result of the same width and move its zero to
 * mid-range. In every format silence equals convert(0).
 */
#pragma once
// The ten device sample formats and the conversion of one clamped float
// sample into each. Scaling is done in single precision, so the 32- and
// 64-bit integer formats carry 24 significant bits; truncation is towards
// zero.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/saturate.h"

namespace audio_device {

enum class SampleFormat : std::uint8_t { F32, F64, I8, U8, I16, U16, I32, U32, I64, U64 };

inline constexpr SampleFormat kAllSampleFormats[] = {
    SampleFormat::F32, SampleFormat::F64, SampleFormat::I8,  SampleFormat::U8,  SampleFormat::I16,
    SampleFormat::U16, SampleFormat::I32, SampleFormat::U32, SampleFormat::I64, SampleFormat::U64};

// Bytes per sample.
constexpr std::size_t sample_bytes(SampleFormat f) noexcept {
  switch (f) {
    case SampleFormat::I8:
    case SampleFormat::U8:
      return 1;
    case SampleFormat::I16:
    case SampleFormat::U16:
      return 2;
    case SampleFormat::F32:
    case SampleFormat::I32:
    case SampleFormat::U32:
      return 4;
    case SampleFormat::F64:
    case SampleFormat::I64:
    case SampleFormat::U64:
      return 8;
  }
  // Reached only by a value that is none of the enumerators.
  return 4;
}

std::string_view sample_format_name(SampleFormat f) noexcept;

// Non-finite samples become 0, then everything is clamped to [-1, 1]. [audio thread]
constexpr float sanitize_sample(float v) noexcept {
  // Only NaN differs from itself. It has to be caught before the clamp, because both clamp
  // comparisons are false for NaN and would let it through; an infinity would otherwise become a
  // full-scale sample.
  if (!(v == v) || v == std::numeric_limits<float>::infinity() ||
      v == -std::numeric_limits<float>::infinity())
    return 0.0f;
  return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// The storage type of each format and the conversion of a sanitised sample.
template <SampleFormat F>
struct FormatTraits;

template <>
struct FormatTraits<SampleFormat::F32> {
  using Type = float;
  static constexpr Type silence = 0.0f;
  static constexpr Type convert(float v) noexcept { return v; }
};
template <>
struct FormatTraits<SampleFormat::F64> {
  using Type = double;
  static constexpr Type silence = 0.0;
  static constexpr Type convert(float v) noexcept { return static_cast<double>(v); }
};
template <>
struct FormatTraits<SampleFormat::I8> {
  using Type = std::int8_t;
  static constexpr Type silence = 0;
  static constexpr Type convert(float v) noexcept {
    float s = v * 128.0f;
    // Full scale is asymmetric: 1.0 scales to 128, which int8 cannot hold, so it is cut to 127,
    // while -1.0 gives exactly -128.
    s = s < -128.0f ? -128.0f : (s > 127.0f ? 127.0f : s);
    return static_cast<Type>(s);
  }
};
template <>
struct FormatTraits<SampleFormat::U8> {
  using Type = std::uint8_t;
  static constexpr Type silence = 128;
  static constexpr Type convert(float v) noexcept {
    // The sum wraps modulo 256 in the final cast: -1.0 gives -128, stored as 128, and 128 + 128
    // becomes 0; 0.0 gives 128 and 1.0 gives 255.
    return static_cast<Type>(static_cast<std::uint8_t>(FormatTraits<SampleFormat::I8>::convert(v)) +
                             128u);
  }
};
template <>
struct FormatTraits<SampleFormat::I16> {
  using Type = std::int16_t;
  static constexpr Type silence = 0;
  static constexpr Type convert(float v) noexcept {
    float s = v * 32768.0f;
    s = s < -32768.0f ? -32768.0f : (s > 32767.0f ? 32767.0f : s);
    return static_cast<Type>(s);
  }
};
template <>
struct FormatTraits<SampleFormat::U16> {
  using Type = std::uint16_t;
  static constexpr Type silence = 32768;
  static constexpr Type convert(float v) noexcept {
    // Flipping the top bit adds 32768 modulo 65536: -32768 becomes 0, 0 becomes 32768 and 32767
    // becomes 65535.
    return static_cast<Type>(
        static_cast<std::uint16_t>(FormatTraits<SampleFormat::I16>::convert(v)) ^ 0x8000u);
  }
};
template <>
struct FormatTraits<SampleFormat::I32> {
  using Type = std::int32_t;
  static constexpr Type silence = 0;
  static constexpr Type convert(float v) noexcept {
    // At 1.0 the product is 2^31, one more than int32 holds, so a plain cast would be undefined. A
    // float clamp as in I16 would not help, since 2147483647 itself rounds to 2^31 in single
    // precision.
    return base::saturating_cast<std::int32_t>(v * 2147483648.0f);
  }
};
template <>
struct FormatTraits<SampleFormat::U32> {
  using Type = std::uint32_t;
  static constexpr Type silence = 2147483648u;
  static constexpr Type convert(float v) noexcept {
    return static_cast<std::uint32_t>(FormatTraits<SampleFormat::I32>::convert(v)) ^ 0x80000000u;
  }
};
template <>
struct FormatTraits<SampleFormat::I64> {
  using Type = std::int64_t;
  static constexpr Type silence = 0;
  static constexpr Type convert(float v) noexcept {
    return base::saturating_cast<std::int64_t>(v * 9223372036854775808.0f);
  }
};
template <>
struct FormatTraits<SampleFormat::U64> {
  using Type = std::uint64_t;
  static constexpr Type silence = std::uint64_t{1} << 63;
  static constexpr Type convert(float v) noexcept {
    return static_cast<std::uint64_t>(FormatTraits<SampleFormat::I64>::convert(v)) ^
           (std::uint64_t{1} << 63);
  }
};

}  // namespace audio_device
