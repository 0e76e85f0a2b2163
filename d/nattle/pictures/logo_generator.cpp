// Draws the Nattle logo: two overlapping discs (the two versions of a mix and their
// blend) on a dark rounded tile, 128 x 128 RGBA. Every value is a function of the
// pixel position, so every build writes the same bytes.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "base/atomic_file.h"
#include "png_encode.h"

namespace {

constexpr std::uint32_t kSide = 128;
constexpr float kCorner = 28.0f;  // tile corner radius, pixels
constexpr float kDiscRadius = 34.0f;
constexpr float kDiscOffset = 18.0f;  // each disc's centre from the tile centre
// Sub-pixel samples per axis, for smooth edges.
constexpr int kSamples = 4;

struct Colour {
  float r, g, b;
};
constexpr Colour kTile{0.043f, 0.055f, 0.078f};  // #0B0E14
constexpr Colour kAmber{1.0f, 0.788f, 0.475f};   // #FFC979
constexpr Colour kTeal{0.373f, 0.702f, 0.655f};  // #5FB3A7
constexpr Colour kBlend{0.98f, 0.97f, 0.94f};    // where both sound

bool inside_tile(float x, float y) {
  const float half = kSide / 2.0f;
  const float dx = std::max(std::abs(x - half) - (half - kCorner), 0.0f);
  const float dy = std::max(std::abs(y - half) - (half - kCorner), 0.0f);
  return dx * dx + dy * dy <= kCorner * kCorner;
}

bool inside_disc(float x, float y, float cx) {
  const float dx = x - cx;
  const float dy = y - kSide / 2.0f;
  return dx * dx + dy * dy <= kDiscRadius * kDiscRadius;
}

// Premultiplied RGBA of one sample.
std::array<float, 4> sample(float x, float y) {
  if (!inside_tile(x, y)) return {0.0f, 0.0f, 0.0f, 0.0f};
  const bool a = inside_disc(x, y, kSide / 2.0f - kDiscOffset);
  const bool b = inside_disc(x, y, kSide / 2.0f + kDiscOffset);
  const Colour c = a && b ? kBlend : a ? kAmber : b ? kTeal : kTile;
  return {c.r, c.g, c.b, 1.0f};
}

std::vector<std::array<std::uint8_t, 4>> logo_pixels() {
  std::vector<std::array<std::uint8_t, 4>> pixels;
  pixels.reserve(kSide * kSide);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      std::array<float, 4> sum{};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const auto s = sample(static_cast<float>(x) + (sx + 0.5f) / kSamples,
                                static_cast<float>(y) + (sy + 0.5f) / kSamples);
          for (int i = 0; i < 4; ++i) sum[i] += s[i];
        }
      std::array<std::uint8_t, 4> pixel{};
      for (int i = 0; i < 4; ++i)
        pixel[i] = static_cast<std::uint8_t>(std::lround(255.0f * sum[i] / (kSamples * kSamples)));
      pixels.push_back(pixel);
    }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: nattle_logo_generator <png file>\n", stderr);
    return 2;
  }
  const std::filesystem::path path = argv[1];
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  const auto bytes =
      ostrel::pictures::encode_png(ostrel::pictures::rgba_png(kSide, kSide, logo_pixels()));
  if (!bytes) return 1;
  return base::write_file_atomically(path, std::span<const std::byte>(*bytes)) ? 0 : 1;
}
