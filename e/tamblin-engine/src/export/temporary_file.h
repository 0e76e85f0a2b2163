#pragma once
// Exclusively created scratch files "<prefix><6 letters or digits><suffix>" in a
// folder (the encoder's intermediate), which the engine reads and removes. Files the
// user keeps are written through base::write_file_atomically_at instead.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin {

// "." for a path without a folder part.
std::filesystem::path folder_of(const std::filesystem::path& path);

// Creates a new empty file (never reuses an existing name) and returns its path;
// "too many temporary files exist" when no free name is found, else the system's
// error text. [any thread]
std::expected<std::filesystem::path, std::string> create_temporary_file(
    const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);

// Removes the file at the path, ignoring every failure. [any thread]
void remove_quietly(const std::filesystem::path& path) noexcept;

}  // namespace tamblin
