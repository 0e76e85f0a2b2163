#pragma once
// The title an imported file gives a session.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace grumbolt {

// The file name up to its last dot (so ".wav" has none), or `fallback` when
// that is empty or not UTF-8.
inline std::string file_title(const std::filesystem::path& path, std::string_view fallback) {
  const std::string name = path.filename().string();
  std::string stem = name.substr(0, name.rfind('.'));
  if (stem.empty() || !base::is_valid_utf8(stem)) return std::string(fallback);
  return stem;
}

}  // namespace grumbolt
