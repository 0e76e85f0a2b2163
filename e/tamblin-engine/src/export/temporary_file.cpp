/*
 * Small helpers for temporary files: they find the folder beside a target, create a uniquely named
 * file there with errors as text, and remove it afterwards.
 */
#include "export/temporary_file.h"

#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"

namespace tamblin {

// A bare "song.mp3" has no parent path, so "." stands in for the empty folder.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

std::expected<std::filesystem::path, std::string> create_temporary_file(
    const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  auto created = base::create_unique_file(folder, prefix, suffix);
  if (created) return *created;
  if (created.error() == EEXIST)
    return std::unexpected(std::string("too many temporary files exist"));
  return std::unexpected(std::string(std::strerror(created.error())));
}

void remove_quietly(const std::filesystem::path& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace tamblin
