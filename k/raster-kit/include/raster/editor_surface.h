#pragma once
// What an editor settles before it paints a frame with the rasterizer: the host's scale
// factor and the painted size, both made safe before any pixel buffer is allocated.

#include <cstdint>

namespace raster {

inline constexpr float kMinHostScale = 0.5f;
inline constexpr float kMaxHostScale = 4.0f;
inline constexpr std::uint64_t kMaxPaintSide = 8192;
inline constexpr std::uint64_t kMaxPaintPixels = 16'777'216;

// The host's scale factor for the toolkit: NaN or infinite becomes 1, then the value is
// clamped to 0.5..4. [ui thread]
float clamp_host_scale(float scale);

struct PaintSize {
  std::uint64_t width = 1;
  std::uint64_t height = 1;
  constexpr bool operator==(const PaintSize&) const = default;
};

// The size the editor paints and presents: each side raised to at least 1 and capped at
// 8192, then the height lowered until width x height is at most 16,777,216 pixels (the
// largest frame the window can present). [ui thread]
PaintSize clamp_paint_size(std::uint64_t width, std::uint64_t height);

}  // namespace raster
