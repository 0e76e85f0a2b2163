#pragma once
// Decoded samples of every format to interleaved 32-bit float, one loop per
// format and channel arrangement, without a branch per sample.

#include <cstddef>
#include <cstdint>

namespace codec {

enum class SampleKind { U8, S16, S32, S64, F32, F64, Unknown };

// Converts `frames` frames of `channels` channels into `out` (frames × channels
// floats, interleaved in channel order) and returns how many non-finite samples
// were stored as 0. `planes` holds one pointer per channel when `planar`, else
// one pointer to the interleaved samples. Integer full scale maps to [-1, 1)
// (unsigned 8-bit re-centred), doubles are narrowed, an unknown format gives
// silence. [any thread]
std::uint64_t convert_to_interleaved_float(SampleKind kind, bool planar,
                                           const std::uint8_t* const* planes, std::size_t frames,
                                           std::size_t channels, float* out) noexcept;

}  // namespace codec
