#pragma once
// Paths as the host's messages and registry keys use them.

#include <filesystem>
#include <string>

namespace vst3host {

// The path's bytes as UTF-8 text, every invalid sequence shown as U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The file system's canonical form (links and relative parts resolved), or the path
// as given when that fails.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

}  // namespace vst3host
