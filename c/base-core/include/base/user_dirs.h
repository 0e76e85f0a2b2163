#pragma once
// The user's base folders after the XDG rules: the Linux places of the per-user
// configuration and cache folders. Only computes paths; creates nothing. Reads the
// environment on every call. [any thread]

#include <filesystem>
#include <optional>
#include <string_view>

namespace base {

// $`variable` when it names an absolute folder, else $HOME/`home_relative`
// (e.g. "XDG_CACHE_HOME", ".cache"); nothing when neither names one. A relative
// or empty value is invalid by the XDG rules and ignored.
std::optional<std::filesystem::path> xdg_base_dir(const char* variable,
                                                  std::string_view home_relative);

}  // namespace base
