/*
 * Works out base folders from environment variables and colon-separated lists, with a fallback for
 * values that are missing or empty.
 */
#include "base/user_dirs.h"

#include <algorithm>
#include <cstdlib>

namespace base {

std::optional<std::filesystem::path> xdg_base_dir(const char* variable,
                                                  std::string_view home_relative) {
  // A relative value counts as unset and falls through to HOME.
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') {
    return std::filesystem::path(v);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / home_relative;
  }
  return std::nullopt;
}

std::vector<std::string_view> split_path_list(std::string_view list) {
  std::vector<std::string_view> entries;
  for (std::size_t start = 0; start <= list.size();) {
    // Without a further colon, find gives npos and min turns it into the list's end. "/a::/b"
    // yields "/a" and "/b", as the empty middle entry is skipped.
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::vector<std::filesystem::path> xdg_data_dirs(std::optional<std::string_view> value) {
  std::vector<std::filesystem::path> dirs;
  for (std::string_view entry : split_path_list(value.value_or(std::string_view{})))
    dirs.emplace_back(entry);
  // Reached for an unset value, an empty one and one of colons alone.
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  return dirs;
}

}  // namespace base
