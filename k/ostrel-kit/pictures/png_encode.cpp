/*
 * Encodes a picture description into PNG bytes held in memory, and builds such a description from
 * premultiplied pixels. The encoder checks the row data's size before it starts libpng, then
 * writes the header, optional chunks, rows and trailer in that order. Output reaches the result
 * through a write callback that appends to a vector.
 */
#include "png_encode.h"

#include <png.h>

#include <algorithm>

namespace ostrel::pictures {
namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), bytes, bytes + length);
}

void no_flush(png_structp) {}

// Samples per pixel. Palette images fall under the default, since a pixel there is a single index.
std::size_t channels(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

std::optional<std::vector<std::byte>> encode_png(const PngImage& image) {
  // Rounds each row up to whole bytes: 10 grey pixels at 1 bit give (10 + 7) / 8 = 2 bytes. The
  // size check below keeps the row pointers inside the buffer.
  const std::size_t row_bytes =
      (static_cast<std::size_t>(image.width) * channels(image.color_type) * image.bit_depth + 7) /
      8;
  if (image.rows.size() != row_bytes * image.height) return std::nullopt;
  std::vector<std::byte> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(image.height);
  // libpng reports failures by jumping back here; nothing above owns a resource that the
  // jump would skip.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type,
               image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, image.compression);
  std::vector<png_color> palette;
  for (const auto& entry : image.palette) palette.push_back({entry[0], entry[1], entry[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!image.transparency.empty()) {
    png_set_tRNS(png, info, image.transparency.data(), static_cast<int>(image.transparency.size()),
                 nullptr);
  }
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.rows.data() + y * row_bytes);
  // Adam7 goes over the image in several passes, so libpng gets pointers to all rows at once.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

PngImage rgba_png(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::array<std::uint8_t, 4>>& premultiplied) {
  PngImage image;
  image.width = width;
  image.height = height;
  image.rows.reserve(premultiplied.size() * 4);
  for (const auto& p : premultiplied) {
    const unsigned a = p[3];
    // Divides by alpha, rounded to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
    // colour above its alpha is capped at 255, and zero alpha gives black instead of a division by
    // zero.
    for (int i = 0; i < 3; ++i)
      image.rows.push_back(
          a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[i] * 255u + a / 2) / a)));
    image.rows.push_back(p[3]);
  }
  return image;
}

}  // namespace ostrel::pictures
