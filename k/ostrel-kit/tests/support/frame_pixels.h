#pragma once
// A frame of the toolkit rendered through the software rasterizer into premultiplied
// RGBA pixels, and written as a PNG file, so that tests can look at what kit code draws.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "ui/frame_output.h"
#include "ui/platform_output.h"

namespace ostrel::testing {

struct FramePixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::array<std::uint8_t, 4>> pixels;  // premultiplied R, G, B, A

  std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// Renders `output` (its textures included) onto a surface of width x height physical
// pixels, over an opaque `background` or over transparency.
FramePixels render_frame_pixels(const ui::FrameOutput& output, std::uint32_t width,
                                std::uint32_t height, std::optional<ui::Color32> background);

// Writes the pixels as an RGBA PNG file (atomically); false on failure. A relative
// path names a file in the build tree's picture folder (testing/pictures.h).
bool write_frame_png(const FramePixels& frame, const std::filesystem::path& path);

}  // namespace ostrel::testing
