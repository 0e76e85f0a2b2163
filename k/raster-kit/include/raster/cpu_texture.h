#pragma once
// The rasterizer's own copy of one toolkit texture, in the surface's channel order, and
// its texel lookup (clamp, repeat, mirrored repeat; nearest or bilinear).

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/texture.h"

namespace raster {

struct CpuTexture {
  std::vector<std::uint32_t> texels;  // width x height packed texels, rows without gaps
  std::uint64_t texel_count = 0;      // width x height, at least 1
  std::uint64_t width = 0;            // also the row stride in texels
  std::uint64_t height = 0;
  float width_f = 0.0f;  // scale from normalised coordinates to texels
  float height_f = 0.0f;
  ui::SampleOptions options;      // only magnification and wrap are read
  std::uint32_t first_texel = 0;  // copy of texel 0: the answer for uv (0, 0)
  std::int32_t max_x = 0;         // width - 1, the sampler's clamp bound
  std::int32_t max_y = 0;         // height - 1
};

// True when an image can define a texture: at least one texel, a colour count of exactly
// width x height, and sides the sampler's 32-bit texel indices can address. [any thread]
bool is_storable_image(const ui::ColorImage& image);

// A texture holding the image's colours in the surface's channel order (`bgra`: red and
// blue trade places); nothing when the image is not storable. [any thread]
std::optional<CpuTexture> make_cpu_texture(const ui::ColorImage& image,
                                           const ui::SampleOptions& options, bool bgra);

// Refreshes the fields derived from texel 0 after the texels were rewritten in place.
// [any thread]
void refresh_first_texel(CpuTexture& texture);

// The packed colour at normalised (u, v), in the surface's channel order. Non-finite
// coordinates give a defined texel, never a fault. [any thread; the texture is only read]
std::uint32_t sample_texel(const CpuTexture& texture, float u, float v);

}  // namespace raster
