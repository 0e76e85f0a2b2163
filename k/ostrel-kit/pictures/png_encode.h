#pragma once
// PNG files made in memory with libpng, for the picture generator and the tests: any
// colour type and bit depth libpng writes, with an optional palette and transparency
// chunk. Rows are given packed, as PNG stores them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::pictures {

struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = 6;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<std::uint8_t> rows;  // height rows of packed samples, no padding
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::uint8_t> transparency;  // alpha of the first palette entries
  int compression = 9;  // zlib level: 9 for the smallest files, 1 for the fastest
};

// The file's bytes; nothing when libpng refuses the image.
std::optional<std::vector<std::byte>> encode_png(const PngImage& image);

// An 8-bit RGBA image from premultiplied pixels (R, G, B, A bytes), unmultiplied.
PngImage rgba_png(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::array<std::uint8_t, 4>>& premultiplied);

}  // namespace ostrel::pictures
