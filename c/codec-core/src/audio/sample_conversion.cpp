#include "audio/sample_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace codec {

namespace {

// Integer full scale: 8-bit ÷ 128, 16-bit ÷ 32768, 32-bit ÷ 2^31, 64-bit ÷ 2^63.
// The scales are powers of two, so multiplying by their inverse gives the
// quotient's bits. A 32-bit integer rounded to float and then scaled is the
// quotient in double rounded to float; a 64-bit one keeps the way through double
// (rounded to 53 bits, then to 24), which rounding it to float at once would not.
struct U8ToFloat {
  float operator()(std::uint8_t v) const noexcept {
    return (static_cast<float>(v) - 128.0f) * 0x1p-7f;
  }
};
struct S16ToFloat {
  float operator()(std::int16_t v) const noexcept { return static_cast<float>(v) * 0x1p-15f; }
};
struct S32ToFloat {
  float operator()(std::int32_t v) const noexcept { return static_cast<float>(v) * 0x1p-31f; }
};
struct S64ToFloat {
  float operator()(std::int64_t v) const noexcept {
    return static_cast<float>(static_cast<double>(v) * 0x1p-63);
  }
};

// Float files can hold NaN or infinite samples (a double beyond the float range
// becomes infinite when narrowed), which would poison every mix they reach: they
// are stored as 0 and counted.
template <class In>
struct FiniteOrZero {
  std::uint64_t non_finite = 0;
  float operator()(In v) noexcept {
    const float f = static_cast<float>(v);
    const bool finite = std::fabs(f) <= std::numeric_limits<float>::max();  // false for NaN
    non_finite += finite ? 0 : 1;
    return finite ? f : 0.0f;
  }
};

template <class In, class Convert>
void convert_run(const std::uint8_t* data, std::size_t count, float* out, Convert& convert) {
  const auto* in = reinterpret_cast<const In*>(data);
  for (std::size_t i = 0; i < count; ++i) out[i] = convert(in[i]);
}

template <class In, class Convert>
void convert_planes(const std::uint8_t* const* planes, std::size_t frames, std::size_t channels,
                    float* out, Convert& convert) {
  if (channels == 1) return convert_run<In>(planes[0], frames, out, convert);
  if (channels == 2) {
    const auto* left = reinterpret_cast<const In*>(planes[0]);
    const auto* right = reinterpret_cast<const In*>(planes[1]);
    for (std::size_t f = 0; f < frames; ++f) {
      out[2 * f] = convert(left[f]);
      out[2 * f + 1] = convert(right[f]);
    }
    return;
  }
  for (std::size_t c = 0; c < channels; ++c) {
    const auto* in = reinterpret_cast<const In*>(planes[c]);
    for (std::size_t f = 0; f < frames; ++f) out[f * channels + c] = convert(in[f]);
  }
}

template <class In, class Convert>
std::uint64_t convert_all(bool planar, const std::uint8_t* const* planes, std::size_t frames,
                          std::size_t channels, float* out, Convert convert) {
  if (planar)
    convert_planes<In>(planes, frames, channels, out, convert);
  else
    convert_run<In>(planes[0], frames * channels, out, convert);
  if constexpr (requires { convert.non_finite; })
    return convert.non_finite;
  else
    return 0;
}

}  // namespace

std::uint64_t convert_to_interleaved_float(SampleKind kind, bool planar,
                                           const std::uint8_t* const* planes, std::size_t frames,
                                           std::size_t channels, float* out) noexcept {
  switch (kind) {
    case SampleKind::U8:
      return convert_all<std::uint8_t>(planar, planes, frames, channels, out, U8ToFloat{});
    case SampleKind::S16:
      return convert_all<std::int16_t>(planar, planes, frames, channels, out, S16ToFloat{});
    case SampleKind::S32:
      return convert_all<std::int32_t>(planar, planes, frames, channels, out, S32ToFloat{});
    case SampleKind::S64:
      return convert_all<std::int64_t>(planar, planes, frames, channels, out, S64ToFloat{});
    case SampleKind::F32:
      return convert_all<float>(planar, planes, frames, channels, out, FiniteOrZero<float>{});
    case SampleKind::F64:
      return convert_all<double>(planar, planes, frames, channels, out, FiniteOrZero<double>{});
    case SampleKind::Unknown:
      break;
  }
  std::fill(out, out + frames * channels, 0.0f);
  return 0;
}

}  // namespace codec
