#pragma once
// Pictures of what an editor showed, kept as PPM files in the build tree's picture
// folder (testing/pictures.h) for a person to look at; a file that cannot be written
// is skipped.

#include <cstdint>
#include <span>
#include <string>

namespace plugin_testing {

// `rgba` holds width * height pixels of four bytes, R first; alpha is dropped.
void keep_rgba_picture(const std::string& name, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba);

}  // namespace plugin_testing
