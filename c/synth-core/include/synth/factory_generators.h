#pragma once
// The generators whose formulas define the factory presets' sound: a band-limited
// sawtooth frame, the additive partial tables, the built-in stereo test sample, the
// macro routes over segment curvatures, and the seed each voice of a model draws.
// Every operation runs in the order and width written, so a preset has the same bits
// everywhere. [preset and instrument building; never the audio thread]

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "synth/modular_patch.h"

namespace synth {

// The macro depth of the segment-curve routes. The curvature is clamped to -8..8, so a
// depth of 3 lets the whole macro travel bend the segment without running into the clamp.
inline constexpr float kSegmentCurveRouteDepth = 3.0f;

// One value per index j in [first, last): the sum of sin(k theta) / k for k = 1..h with
// theta = j 2 pi / 2048 in binary64, rounded to binary32 and halved; -0.0 when h is 0.
std::vector<float> saw_frame(std::int32_t first, std::int32_t last, std::uint64_t harmonics);

// Frequency ratio, signed level, phase offset of one additive partial.
using PartialTriple = std::array<float, 3>;

// One triple per partial index in [first, last) of variant m, in binary32.
std::vector<PartialTriple> partial_series(std::int32_t first, std::int32_t last,
                                          std::int32_t variant);
// partial_series(0, 32, m) for every m in [first, last).
std::vector<std::vector<PartialTriple>> partial_series_bank(std::int32_t first, std::int32_t last);

// Interleaved stereo frames [first, last) of a half-second 220 Hz test tone at 48 kHz
// with a 2 Hz swell, between the optional leading and trailing runs.
std::vector<float> builtin_sample_frames(std::int64_t first, std::int64_t last,
                                         std::span<const float> leading = {},
                                         std::span<const float> trailing = {});

// One route per slot in first..=last (none when exhausted or first > last): depth
// kSegmentCurveRouteDepth onto node 5's SegmentCurve(slot).
std::vector<MacroRoute> segment_curve_routes(std::uint8_t first, std::uint8_t last,
                                             bool exhausted = false);

// ((v + 1) x 0x9E3779B9 mod 2^32) | 1: consecutive voices step by 0x9E3779B9, always odd.
constexpr std::uint32_t voice_seed(std::uint32_t v) noexcept {
  return ((v + 1u) * 0x9E3779B9u) | 1u;
}

// One voice per index in [first, last), each made by make(index, seed).
template <class Make>
auto seeded_voices(std::uint32_t first, std::uint32_t last, Make&& make) {
  using Voice = decltype(make(std::uint32_t{}, std::uint32_t{}));
  std::vector<Voice> voices;
  if (first >= last) return voices;
  voices.reserve(last - first);
  for (std::uint32_t v = first; v < last; ++v) voices.push_back(make(v, voice_seed(v)));
  return voices;
}

}  // namespace synth
