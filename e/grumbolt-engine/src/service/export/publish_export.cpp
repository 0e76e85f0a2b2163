/*
 * Writes finished export bytes to a path chosen by the caller, after checking the folder and the
 * target, and turns each failing stage of the atomic write into a readable message.
 */
#include "grumbolt/service/export/publish_export.h"

#include <cstring>
#include <system_error>

#include "base/atomic_file.h"

namespace grumbolt {

std::expected<void, std::string> publish_export(const std::filesystem::path& destination,
                                                std::span<const std::byte> bytes) {
  std::filesystem::path folder = destination.parent_path();
  // A bare file name has no parent path, and an empty path would fail the directory check.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    return std::unexpected("Export folder '" + folder.string() + "' does not exist.");
  // A destination that does not exist yet is fine; an existing directory or device is refused. The
  // error_code overloads report trouble through ec instead of throwing.
  if (std::filesystem::exists(destination, ec) &&
      !std::filesystem::is_regular_file(destination, ec))
    return std::unexpected(std::string("Export path must name a regular file."));
  base::AtomicWriteOptions options;
  options.temporary_prefix = ".grumbolt-export-";
  auto written = base::write_file_atomically(destination, bytes, options);
  if (!written) {
    const base::AtomicWriteError& e = written.error();
    using Stage = base::AtomicWriteError::Stage;
    if (e.stage == Stage::Rename) return std::unexpected("Cannot publish export: " + e.message);
    // Writing and flushing name the temporary the bytes were going to.
    if ((e.stage == Stage::Write || e.stage == Stage::Sync) && !e.temporary.empty())
      return std::unexpected(std::string(std::strerror(e.os_error)) + ": " + e.temporary.string());
    return std::unexpected(e.message);
  }
  return {};
}

std::expected<void, std::string> publish_export(const std::filesystem::path& destination,
                                                std::string_view text) {
  // Text is written byte for byte, with no terminator or newline conversion.
  return publish_export(destination, std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace grumbolt
