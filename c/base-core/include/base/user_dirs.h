#pragma once
// The user's base folders after the XDG rules: the Linux places of the per-user
// configuration and cache folders. Only computes paths; creates nothing. Reads the
// environment on every call. [any thread]

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace base {

// $`variable` when it names an absolute folder, else $HOME/`home_relative`
// (e.g. "XDG_CACHE_HOME", ".cache"); nothing when neither names one. A relative
// or empty value is invalid by the XDG rules and ignored.
std::optional<std::filesystem::path> xdg_base_dir(const char* variable,
                                                  std::string_view home_relative);

// The entries of a colon-separated list ($PATH, $XDG_DATA_DIRS, $LANGUAGE), in order,
// empty entries left out. The views point into `list`.
std::vector<std::string_view> split_path_list(std::string_view list);

// The shared data folders: the entries of the $XDG_DATA_DIRS value given, or
// "/usr/local/share" and "/usr/share" when it is absent or has no entry.
std::vector<std::filesystem::path> xdg_data_dirs(std::optional<std::string_view> value);

}  // namespace base
