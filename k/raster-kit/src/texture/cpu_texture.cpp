/*
 * Turns toolkit images into packed texels and samples them at normalised coordinates. Sampling
 * wraps u and v, scales them to texel units, then reads the nearest texel or blends four
 * neighbours. The channel order is settled when texels are stored, so sampling needs no bgra flag.
 * The first texel is also kept as a copy, which has to be refreshed after any write to the texels.
 */
#include "raster/cpu_texture.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "raster/pixel.h"

namespace raster {
namespace {

constexpr std::uint64_t kMaxSide = std::uint64_t{1} << 31;  // width - 1 must fit i32

using ui::TextureFilter;
using ui::TextureWrap;

// Normalised coordinate into [0, 1] by the wrap mode. NaN stays NaN and later becomes
// texel index 0 through the saturating conversions.
float wrap_coordinate(float c, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::repeat: {
      // fmod keeps the sign of c: -0.25 stays -0.25 and the next line makes it 0.75.
      float s = std::fmod(c, 1.0f);
      return s < 0.0f ? s + 1.0f : s;
    }
    case TextureWrap::mirrored_repeat: {
      // The pattern repeats every 2 units, with the second unit running backwards: 1.25 gives
      // 0.75, and -0.25 becomes 1.75 and then 0.25.
      float g = std::fmod(c, 2.0f);
      if (g < 0.0f) g += 2.0f;
      return g > 1.0f ? 2.0f - g : g;
    }
    case TextureWrap::clamp_to_edge:
    default:
      if (c < 0.0f) return 0.0f;
      if (c > 1.0f) return 1.0f;
      return c;
  }
}

// A texel index (possibly outside) brought into [0, size) by the wrap mode.
std::int64_t wrap_index(std::int64_t i, std::int64_t size, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::repeat: {
      // The remainder takes the sign of i, so -1 with size 4 gives -1 and is moved to 3.
      std::int64_t m = i % size;
      return m < 0 ? m + size : m;
    }
    case TextureWrap::mirrored_repeat: {
      const std::int64_t period = 2 * size;
      std::int64_t m = i % period;
      if (m < 0) m += period;
      // With size 4 the period is 8: index 4 gives min(4, 3) = 3, and -1 becomes 7 and gives 0.
      // The edge texel is thus read twice in a row.
      return std::min(m, period - 1 - m);
    }
    case TextureWrap::clamp_to_edge:
    default:
      return std::clamp<std::int64_t>(i, 0, size - 1);
  }
}

std::uint32_t texel_at(const CpuTexture& t, std::int64_t x, std::int64_t y) {
  return t.texels[static_cast<std::size_t>(y) * t.width + static_cast<std::size_t>(x)];
}

std::uint32_t sample_nearest(const CpuTexture& t, float tx, float ty) {
  // A wrapped coordinate of 1.0 scales to the full width, one past the last texel, so the upper
  // clamp is needed.
  const std::int64_t x =
      std::clamp<std::int32_t>(base::saturating_cast<std::int32_t>(tx), 0, t.max_x);
  const std::int64_t y =
      std::clamp<std::int32_t>(base::saturating_cast<std::int32_t>(ty), 0, t.max_y);
  return texel_at(t, x, y);
}

std::uint32_t sample_linear(const CpuTexture& t, float tx, float ty) {
  const TextureWrap wrap = t.options.wrap;
  // Texel centres lie at halves. A tx of 2.75 becomes 2.25: texel 2 weighs 0.75 and texel 3 weighs
  // 0.25.
  const float xf = tx - 0.5f;
  const float yf = ty - 0.5f;
  // Held in 64 bits so that x0 + 1 cannot overflow when the floor saturates at the largest 32-bit
  // value.
  const std::int64_t x0 = base::saturating_floor<std::int32_t>(xf);
  const std::int64_t y0 = base::saturating_floor<std::int32_t>(yf);
  // Weights from the unwrapped floors.
  const float fx = xf - static_cast<float>(x0);
  const float fy = yf - static_cast<float>(y0);
  const std::int64_t w = static_cast<std::int64_t>(t.width);
  const std::int64_t h = static_cast<std::int64_t>(t.height);
  const std::int64_t xa = wrap_index(x0, w, wrap);
  const std::int64_t xb = wrap_index(x0 + 1, w, wrap);
  const std::int64_t ya = wrap_index(y0, h, wrap);
  const std::int64_t yb = wrap_index(y0 + 1, h, wrap);
  // Exactly on a texel centre the other three weights are zero, so the stored texel is returned
  // without a round trip through floats.
  if (fx == 0.0f && fy == 0.0f) return texel_at(t, xa, ya);

  const Pixel t00 = unpack_pixel(texel_at(t, xa, ya));
  const Pixel t10 = unpack_pixel(texel_at(t, xb, ya));
  const Pixel t01 = unpack_pixel(texel_at(t, xa, yb));
  const Pixel t11 = unpack_pixel(texel_at(t, xb, yb));
  Pixel out{};
  for (int i = 0; i < 4; ++i) {
    auto f = [](std::uint8_t b) { return static_cast<float>(b) / 255.0f; };
    float c = f(t00[i]) * (1.0f - fx) * (1.0f - fy) + f(t10[i]) * fx * (1.0f - fy) +
              f(t01[i]) * (1.0f - fx) * fy + f(t11[i]) * fx * fy;
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);  // NaN passes and becomes 0 below
    out[i] = base::saturating_cast<std::uint8_t>(c * 255.0f + 0.5f);
  }
  return pack_pixel(out);
}

}  // namespace

bool is_storable_image(const ui::ColorImage& image) {
  const std::uint64_t w = image.width;
  const std::uint64_t h = image.height;
  // The side limits are tested before the product is formed: at most 2^31 x 2^31 = 2^62, which
  // fits 64 bits.
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && image.pixels.size() == w * h;
}

std::optional<CpuTexture> make_cpu_texture(const ui::ColorImage& image,
                                           const ui::SampleOptions& options, bool bgra) {
  // Everything below relies on this check: there is a first texel to copy, and both sides less one
  // fit a signed 32-bit integer.
  if (!is_storable_image(image)) return std::nullopt;
  CpuTexture t;
  t.texels.reserve(image.pixels.size());
  for (const ui::Color32& c : image.pixels) t.texels.push_back(surface_color(c, bgra));
  t.width = image.width;
  t.height = image.height;
  t.texel_count = t.width * t.height;
  t.width_f = static_cast<float>(t.width);
  t.height_f = static_cast<float>(t.height);
  t.options = options;
  t.max_x = static_cast<std::int32_t>(t.width - 1);
  t.max_y = static_cast<std::int32_t>(t.height - 1);
  refresh_first_texel(t);
  return t;
}

void refresh_first_texel(CpuTexture& texture) {
  texture.first_texel = texture.texels.front();
}

std::uint32_t sample_texel(const CpuTexture& t, float u, float v) {
  const bool linear = t.options.magnification == TextureFilter::linear;
  // Untextured shapes sample (0, 0); the full computation would give texel 0 too, except
  // for linear repeat, which blends the four corners there.
  if (u == 0.0f && v == 0.0f && !(linear && t.options.wrap == TextureWrap::repeat)) {
    // With the clamped and mirrored modes, linear sampling at 0 reads indices -1 and 0, and both
    // wrap to 0.
    return t.first_texel;
  }
  const float x = wrap_coordinate(u, t.options.wrap) * t.width_f;
  const float y = wrap_coordinate(v, t.options.wrap) * t.height_f;
  return linear ? sample_linear(t, x, y) : sample_nearest(t, x, y);
}

}  // namespace raster
