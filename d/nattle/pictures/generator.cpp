// Draws the editor's two decorative pictures at build time, as 8-bit RGB PNG files of
// 1254 x 1254 pixels: eight horizontal bands of brushed ink (one per stage plate) and an
// orbit picture (tilted rings of light around a glowing centre). Both are pure functions
// of the pixel position, so every build writes the same bytes.
//
//   nattle_picture_generator <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "png_encode.h"

namespace {

constexpr std::uint32_t kSide = 1254;
constexpr int kInkBands = 8;
constexpr float kBandHeight = static_cast<float>(kSide) / kInkBands;  // 156.75
constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// A repeatable value in 0..1 per lattice point, smoothly interpolated between them.
float lattice(int x, int y, int seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

float smooth_noise(float x, float y, int seed) {
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(ix);
  const float fy = y - static_cast<float>(iy);
  const float sx = fx * fx * (3.0f - 2.0f * fx);
  const float sy = fy * fy * (3.0f - 2.0f * fy);
  const float top =
      lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * sx;
  const float bottom =
      lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * sx;
  return top + (bottom - top) * sy;
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// One band's brightness at (u, v) in 0..1 across and down the band: a wavering stroke
// whose edges fray with the noise and whose body carries fine bristle streaks.
float ink(int band, float u, float v) {
  const float phase = static_cast<float>(band) * 0.9f;
  const float centre = 0.5f + 0.2f * std::sin(kTau * u * (0.8f + 0.15f * band) + phase);
  const float width = 0.16f + 0.07f * std::sin(kTau * u * 1.7f + 2.0f * phase);
  const float fray = 0.08f * (smooth_noise(u * 40.0f, v * 6.0f, band) - 0.5f);
  const float d = (v - centre + fray) / width;
  const float body = std::exp(-d * d * d * d);
  const float streaks = 0.75f + 0.25f * smooth_noise(u * 6.0f, v * 90.0f, band + 16);
  const float fade =
      std::sin(std::numbers::pi_v<float> * std::clamp(u * 1.04f - 0.02f, 0.0f, 1.0f));
  return body * streaks * (0.35f + 0.65f * fade);
}

std::vector<std::uint8_t> ink_rows() {
  std::vector<std::uint8_t> rows(std::size_t{kSide} * kSide * 3);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    const float band_y = (static_cast<float>(y) + 0.5f) / kBandHeight;
    const int band = std::min(static_cast<int>(band_y), kInkBands - 1);
    const float v = band_y - static_cast<float>(band);
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kSide;
      const std::uint8_t level = to_byte(ink(band, u, v));
      std::uint8_t* px = &rows[(std::size_t{y} * kSide + x) * 3];
      px[0] = px[1] = px[2] = level;
    }
  }
  return rows;
}

// Tilted rings of light and a glowing centre, bluish to warm from the inside out.
std::vector<std::uint8_t> orbit_rows() {
  struct Ring {
    float radius, squash, tilt, width;
  };
  constexpr Ring kRings[] = {{0.18f, 0.42f, 0.35f, 0.006f},
                             {0.29f, 0.36f, 0.30f, 0.004f},
                             {0.38f, 0.33f, 0.26f, 0.005f},
                             {0.46f, 0.30f, 0.22f, 0.003f}};
  std::vector<std::uint8_t> rows(std::size_t{kSide} * kSide * 3);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const float px = (static_cast<float>(x) + 0.5f) / kSide - 0.5f;
      const float py = (static_cast<float>(y) + 0.5f) / kSide - 0.5f;
      float light = 0.22f * std::exp(-(px * px + py * py) / 0.004f);
      float warmth = 0.0f;
      for (const Ring& ring : kRings) {
        const float c = std::cos(ring.tilt), s = std::sin(ring.tilt);
        const float rx = c * px + s * py;
        const float ry = (-s * px + c * py) / ring.squash;
        const float d = (std::sqrt(rx * rx + ry * ry) - ring.radius) / ring.width;
        const float glow = std::exp(-d * d) + 0.12f * std::exp(-d * d / 40.0f);
        light += glow;
        warmth += glow * ring.radius * 2.0f;
      }
      const float grain =
          0.03f * smooth_noise(static_cast<float>(x) * 0.7f, static_cast<float>(y) * 0.7f, 99);
      const float t = std::clamp(warmth / std::max(light, 1e-3f), 0.0f, 1.0f);
      std::uint8_t* out = &rows[(std::size_t{y} * kSide + x) * 3];
      out[0] = to_byte(light * (0.55f + 0.45f * t) + grain);
      out[1] = to_byte(light * 0.78f + grain);
      out[2] = to_byte(light * (1.0f - 0.4f * t) + grain);
    }
  return rows;
}

bool write_png(const std::filesystem::path& path, std::vector<std::uint8_t> rows) {
  ostrel::pictures::PngImage image;
  image.width = kSide;
  image.height = kSide;
  image.color_type = 2;  // RGB
  image.rows = std::move(rows);
  const auto bytes = ostrel::pictures::encode_png(image);
  if (!bytes) return false;
  // Written beside the target and renamed, so a build never sees half a file.
  const std::filesystem::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: nattle_picture_generator <output folder>\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!write_png(folder / "nattle-ink.png", ink_rows()) ||
      !write_png(folder / "nattle-orbit.png", orbit_rows())) {
    std::fputs("nattle_picture_generator: could not write the pictures\n", stderr);
    return 1;
  }
  return 0;
}
