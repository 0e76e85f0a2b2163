/*
 * Writes RGBA pixels as a binary PPM without their alpha; a file that cannot be opened is skipped
 * silently.
 */
#include "testing/plugin/pictures.h"

#include <cstdio>

#include "testing/pictures.h"

namespace plugin_testing {

void keep_rgba_picture(const std::string& name, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba) {
  const auto path = testing_support::picture_path(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%u %u\n255\n", width, height);
  // The bound leaves out an incomplete last pixel: 10 bytes give two pixels.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
  std::fclose(f);
}

}  // namespace plugin_testing
