#pragma once
// Publishing an export built in memory: the destination keeps its old content
// or receives the whole new file, never part of it.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace grumbolt {

// Writes `bytes` through a ".grumbolt-export-*.tmp" file in the destination's
// folder, flushed and renamed over the destination. Errors: "Export folder
// '{folder}' does not exist.", "Export path must name a regular file.", the
// system's text (with the temporary's path when writing or flushing failed),
// "Cannot publish export: {error}". Nothing is left behind on failure.
// [ui thread or worker, blocking]
std::expected<void, std::string> publish_export(const std::filesystem::path& destination,
                                                std::span<const std::byte> bytes);
std::expected<void, std::string> publish_export(const std::filesystem::path& destination,
                                                std::string_view text);

}  // namespace grumbolt
