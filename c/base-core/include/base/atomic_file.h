#pragma once
// Atomic file replacement: bytes go to a temporary file in the target's folder,
// are flushed to disk, and the temporary is renamed over the target. Readers see
// either the old file or the complete new one; on failure the temporary is removed
// and the target is untouched.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace base {

struct AtomicWriteError {
  // CreateFolder only with AtomicWriteOptions::create_folders.
  enum class Stage { CreateTemporary, Write, Sync, Rename, Producer, CreateFolder };
  Stage stage;
  int os_error;         // errno at the failing step (0 for Producer)
  std::string message;  // e.g. "could not write /a/b.tmp-…: No space left on device"
};

// How the temporary file is named and whether the folder is made first. With an
// empty prefix the temporary is temporary_sibling(target); otherwise it is
// "<prefix><6 random letters or digits><suffix>" in the target's folder, created
// exclusively (an existing name is never reused: another one is drawn).
struct AtomicWriteOptions {
  std::string_view temporary_prefix;
  std::string_view temporary_suffix = ".tmp";
  bool create_folders = false;  // create the target's folder and missing ancestors
};

// Writes `bytes` to `target` atomically. [any thread, blocking I/O]
std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::byte> bytes);
std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view text);
std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::byte> bytes,
                                                            const AtomicWriteOptions& options);
std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view text,
                                                            const AtomicWriteOptions& options);

// Streams content into the temporary file through `produce`, which receives a sink
// that appends bytes and returns false on a write failure. When `produce` returns
// an error text the temporary is removed and the error (Stage::Producer) returned.
using ByteSink = std::function<bool(std::span<const std::byte>)>;
std::expected<void, AtomicWriteError> write_file_atomically_streamed(
    const std::filesystem::path& target,
    const std::function<std::expected<void, std::string>(const ByteSink&)>& produce,
    const AtomicWriteOptions& options = {});

// The temporary name used for `target`: same folder, hidden, unique per call.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

}  // namespace base
