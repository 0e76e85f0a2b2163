#pragma once
// Paths as the host's messages and registry keys use them.

#include <filesystem>
#include <string>
#include <string_view>

namespace vst3host {

// Text of unknown encoding (a path, a loader message) as UTF-8, every invalid
// sequence shown as U+FFFD, so that it can travel in messages and replies.
std::string valid_text(std::string_view text);
std::string display_path(const std::filesystem::path& path);

// The file system's canonical form (links and relative parts resolved), or the path
// as given when that fails.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

}  // namespace vst3host
