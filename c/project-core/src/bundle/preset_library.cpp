/*
 * Keeps presets as bundle files in one folder, where the file name is the entry ID plus the
 * extension of the library's spec. Writing and listing apply the same ID rule and the same
 * extension handling, so a listed ID leads back to its file through library_entry_path().
 */
#include "project/bundle/preset_library.h"

#include <sys/stat.h>

#include <system_error>

namespace project::bundle {

namespace {

// Dots and slashes are excluded, so an ID cannot name another folder or bring its own extension:
// "warm_pad-2" passes, "a.b" and "../a" do not.
bool is_entry_id(std::string_view id) {
  if (id.empty() || id.size() > 96) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// Lets a spec give "x" or ".x" and get the same file name.
std::string_view extension_without_dots(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return extension;
}

}  // namespace

std::expected<std::filesystem::path, BundleError> library_entry_path(const PresetLibrary& library,
                                                                     std::string_view id) {
  if (!is_entry_id(id)) {
    return std::unexpected(BundleError{errors::InvalidDocument{"invalid library entry ID"}});
  }
  std::string name(id);
  name += '.';
  name += extension_without_dots(library.spec.extension);
  return library.folder / name;
}

std::expected<std::filesystem::path, BundleError> write_library_entry(
    const PresetLibrary& library, std::string_view id, const DocumentEncoder& document) {
  auto path = library_entry_path(library, id);
  if (!path) return std::unexpected(std::move(path.error()));
  std::error_code code;
  std::filesystem::create_directories(library.folder, code);
  // A folder that already exists is not an error here.
  if (code) return std::unexpected(BundleError::io("creating library", library.folder, code));
  // The library lists no linked item, so it writes none through a link either.
  BundleSpec spec = library.spec;
  spec.write_through_links = false;
  return write_bundle(spec, *path, document, {});
}

std::expected<std::vector<LibraryCandidate>, BundleError> library_candidates(
    const PresetLibrary& library) {
  std::vector<LibraryCandidate> candidates;
  std::error_code code;
  std::filesystem::directory_iterator it(library.folder, code);
  if (code) {
    // A library that has not been written to yet may have no folder, and counts as empty.
    if (code == std::errc::no_such_file_or_directory) return candidates;
    return std::unexpected(BundleError::io("reading library", library.folder, code));
  }
  // path.extension() includes the dot, so the wanted text needs one too.
  const std::string wanted = "." + std::string(extension_without_dots(library.spec.extension));
  for (; it != std::filesystem::directory_iterator(); it.increment(code)) {
    if (code) break;
    const std::filesystem::path& path = it->path();
    if (path.extension().string() != wanted) continue;
    // Regular files only, links not followed: a FIFO or a link cannot stall a scan.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::string id = path.stem().string();
    // Skips files the library could not have named, such as "a.b" plus the extension, whose stem
    // holds a dot.
    if (!is_entry_id(id)) continue;
    candidates.push_back({std::move(id), path});
  }
  // A failed increment() ends the loop, so the error is picked up here and no partial list is
  // returned.
  if (code) return std::unexpected(BundleError::io("reading library entry", library.folder, code));
  return candidates;
}

}  // namespace project::bundle
