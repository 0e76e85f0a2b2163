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
  enum class Stage { CreateTemporary, Write, Sync, Rename, Producer };
  Stage stage;
  int os_error;         // errno at the failing step (0 for Producer)
  std::string message;  // e.g. "could not write /a/b.tmp-…: No space left on device"
};

// Writes `bytes` to `target` atomically. [any thread, blocking I/O]
std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::span<const std::byte> bytes);
std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                            std::string_view text);

// Streams content into the temporary file through `produce`, which receives a sink
// that appends bytes and returns false on a write failure. When `produce` returns
// an error text the temporary is removed and the error (Stage::Producer) returned.
using ByteSink = std::function<bool(std::span<const std::byte>)>;
std::expected<void, AtomicWriteError> write_file_atomically_streamed(
    const std::filesystem::path& target,
    const std::function<std::expected<void, std::string>(const ByteSink&)>& produce);

// The temporary name used for `target`: same folder, hidden, unique per call.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

}  // namespace base
