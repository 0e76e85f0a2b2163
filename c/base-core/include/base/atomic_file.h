#pragma once
// Atomic file replacement: bytes go to a temporary file in the target's folder,
// are flushed to disk, and the temporary is renamed over the target. Readers see
// either the old file or the complete new one; on failure the temporary is removed
// and the target is untouched. A target that is a symbolic link is written
// through: the file it leads to is replaced and the link stays. A replaced file
// keeps its permission bits. Only a regular file is ever replaced: a FIFO, socket
// or device in the target's place (or at the end of its links), which a rename
// would swap for a file while reporting success, is refused before the temporary
// is made and again before the rename (replacement_refusal); over a folder the
// rename fails.
//
// A process that writes files should ignore SIGXFSZ (the tamblin program does at
// start): a file-size limit then fails the write with "File too large" and the
// temporary is removed, instead of the signal ending the process mid-write.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace base {

struct AtomicWriteError {
  // CreateFolder only with AtomicWriteOptions::create_folders.
  enum class Stage { CreateTemporary, Write, Sync, Rename, Producer, CreateFolder };
  Stage stage;
  int os_error;                // errno at the failing step (0 for Producer)
  std::string message;         // "<system text>: <path>", e.g. "Permission denied: /a/b.json";
                               // the producer's own text for Producer
  std::filesystem::path path;  // the folder for CreateFolder and CreateTemporary, else the
                               // file written (a link's destination); empty for Producer
  std::filesystem::path temporary = {};  // the temporary that was removed; empty before it existed
};

// How the temporary file is named and whether the folder is made first. With an
// empty prefix the temporary is temporary_sibling(target); otherwise it is
// "<prefix><6 random letters or digits><suffix>" in the target's folder, created
// exclusively (an existing name is never reused: another one is drawn).
struct AtomicWriteOptions {
  std::string_view temporary_prefix;
  std::string_view temporary_suffix = ".tmp";
  bool create_folders = false;  // create the target's folder and missing ancestors
  // A link in the target's place: true writes the file it leads to (a user's
  // linked settings stay linked); false replaces the link itself, for files the
  // program owns alone, where a planted link must not redirect the write.
  bool write_through_links = true;
  // false: an existing target is never replaced, not even one that appears
  // while the temporary is written; the commit then fails at Stage::Rename with
  // EEXIST and the temporary is removed. Implies write_through_links = false.
  bool replace_existing = true;
};

// Writes `bytes` to `target` atomically. A target holding a NUL character fails at
// Stage::CreateTemporary with EINVAL ("Invalid argument: a\0b.mid"), before any file
// is touched. [any thread, blocking I/O]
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

// For writers that open the file themselves (a streaming encoder, an external
// program): `produce` receives the temporary's path, the file already created
// empty with the replaced file's permission bits, and may open, truncate and write
// it, but never rename or remove it. An error text from `produce` (Stage::Producer)
// removes the temporary; otherwise the file is flushed and renamed as above.
using PathProducer =
    std::function<std::expected<void, std::string>(const std::filesystem::path& temporary)>;
std::expected<void, AtomicWriteError> write_file_atomically_at(
    const std::filesystem::path& target, const PathProducer& produce,
    const AtomicWriteOptions& options = {});

// Creates a new empty file "<prefix><6 random letters or digits><suffix>" in
// `folder`, exclusively (a taken name is drawn again), for scratch files that are
// read and removed rather than renamed into place; the same names the atomic writer
// draws for its temporaries. The error is the errno of the failed creation, EEXIST
// when every drawn name was taken. [any thread]
std::expected<std::filesystem::path, int> create_unique_file(const std::filesystem::path& folder,
                                                             std::string_view prefix,
                                                             std::string_view suffix);

// What keeps the name `file` (links not followed) from being replaced: a FIFO,
// socket or device, which a rename would silently swap for the new file, gives
// EINVAL with "not a regular file: <file>" at Stage::CreateTemporary (the writer
// reports its second look, just before the rename, at Stage::Rename). Nothing for
// a missing name, a regular file, a link, or a folder (over which the rename itself
// fails), nor for a name that cannot be looked at: the steps that use it report
// those. [any thread]
std::optional<AtomicWriteError> replacement_refusal(const std::filesystem::path& file);

// The temporary name used for `target`: same folder, hidden, unique per call.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

}  // namespace base
