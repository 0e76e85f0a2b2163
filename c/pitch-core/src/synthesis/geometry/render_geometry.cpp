/*
 * Maps a source selection to output frames at another sample rate and finds which source frames
 * the render must read. Both edges go through the same rounding, so adjoining selections also
 * adjoin in the output. The context equals the selection unless the rate changes, in which case it
 * grows by the reach of the interpolation.
 */
#include <algorithm>

#include "base/saturate.h"
#include "pitch/synthesis/geometry.h"

namespace pitch {

namespace {

using u128 = unsigned __int128;

// (p * out + in / 2) / in, or nothing beyond 64 bits.
std::optional<std::uint64_t> carry(std::uint64_t p, std::uint32_t in, std::uint32_t out) {
  // Adding in / 2 rounds to the nearest frame: 100 at 44100 Hz is 108.84 at 48000 Hz and becomes
  // 109. The product needs more than 64 bits.
  const u128 q = (static_cast<u128>(p) * out + in / 2) / in;
  if (q > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(q);
}

}  // namespace

std::expected<RenderGeometry, SynthesisError> render_geometry(std::uint32_t in,
                                                              std::uint64_t frames,
                                                              std::optional<FrameSpan> selection,
                                                              std::uint32_t output_rate) {
  if (in < 8000 || in > 192000) {
    return std::unexpected(SynthesisError::invalid_input("sample rate must be 8000 to 192000 Hz"));
  }
  const std::uint32_t out = output_rate == 0 ? in : output_rate;
  if (out < 8000 || out > 192000) {
    return std::unexpected(
        SynthesisError::invalid_input("output sample rate must be 8000 to 192000 Hz"));
  }
  const FrameSpan s = selection.value_or(FrameSpan{0, frames});
  if (s.second > frames) {
    return std::unexpected(SynthesisError::invalid_input("render selection is outside the source"));
  }
  const auto output_start = carry(s.first, in, out);
  const auto output_end = carry(s.second, in, out);
  if (!output_start || !output_end || *output_start > *output_end) {
    return std::unexpected(SynthesisError::too_large());
  }
  RenderGeometry g{s.first, s.second, s.first, s.second, *output_start, *output_end, out};
  if (out != in && *output_start != *output_end) {
    // Every output frame reads the interpolation taps -15 .. +16 around its source position.
    const u128 lo = static_cast<u128>(*output_start) * in / out;
    const u128 hi = static_cast<u128>(*output_end - 1) * in / out;
    if (lo > UINT64_MAX || hi > UINT64_MAX) return std::unexpected(SynthesisError::too_large());
    g.context_start =
        std::min(frames, base::saturating_sub(static_cast<std::uint64_t>(lo), std::uint64_t{15}));
    // 17 rather than 16 because the end is exclusive: for output end 109 the last frame sits at
    // source 99, its last tap is 115, and the context ends at 116.
    g.context_end =
        std::min(frames, base::saturating_add(static_cast<std::uint64_t>(hi), std::uint64_t{17}));
  }
  return g;
}

}  // namespace pitch
