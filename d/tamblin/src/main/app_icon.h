#pragma once
// The program's icon: our own 256 x 256 RGBA PNG, compiled in as a byte array and
// decoded with libpng when the window starts.

#include <cstdint>
#include <optional>
#include <span>

#include "ui_gl/sdl_window.h"

namespace tamblin::app {

// The embedded PNG's bytes.
std::span<const std::uint8_t> embedded_icon_png();

// Straight RGBA pixels of a PNG, or nothing when it does not decode (any size).
std::optional<ui::gl::WindowIcon> decode_icon(std::span<const std::uint8_t> png);

}  // namespace tamblin::app
