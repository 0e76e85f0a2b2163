/*
 * Hands out the compiled-in PNG and turns PNG bytes into window icon pixels through libpng's
 * simplified read: header first, then the size check, then the pixels. Every failure gives an
 * empty result.
 */
#include "main/app_icon.h"

#include <png.h>

#include <cstring>

namespace tamblin::app {

std::span<const std::uint8_t> embedded_icon_bytes();  // generated from the PNG file

std::span<const std::uint8_t> embedded_icon_png() { return embedded_icon_bytes(); }

std::optional<ui::gl::WindowIcon> decode_icon(std::span<const std::uint8_t> png) {
  if (png.empty()) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // Set before the buffer is sized: libpng converts to four bytes a pixel, so 256 x 256 needs
  // 262144 bytes.
  image.format = PNG_FORMAT_RGBA;
  // A header that claims a giant picture is refused before anything is allocated.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    // The begun read holds libpng memory until it is freed.
    png_image_free(&image);
    return std::nullopt;
  }
  ui::gl::WindowIcon icon;
  icon.width = static_cast<int>(image.width);
  icon.height = static_cast<int>(image.height);
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return icon;
}

}  // namespace tamblin::app
