#include "base/user_dirs.h"

#include <cstdlib>

namespace base {

std::optional<std::filesystem::path> xdg_base_dir(const char* variable,
                                                  std::string_view home_relative) {
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') {
    return std::filesystem::path(v);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / home_relative;
  }
  return std::nullopt;
}

}  // namespace base
