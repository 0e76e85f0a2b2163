#pragma once
// The byte source handed to the decoding library: it never reads or seeks beyond
// the size the file had when it was opened, and can present four patched bytes
// in place of the bytes on disk. It can also read bytes held in memory.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace codec {

struct HeaderPatch {
  std::uint64_t offset = 0;
  std::array<std::uint8_t, 4> bytes{};
};

struct SourceIoError {
  int os_error = 0;   // errno, or EINVAL for a refused seek
  std::string text;   // display text
};

enum class SeekFrom { Start, End, Current };

class FileSnapshotSource {
 public:
  // Takes ownership of `fd` (closed on destruction); `length` is the inspected size.
  FileSnapshotSource(int fd, std::uint64_t length) noexcept : fd_(fd), length_(length) {}
  // Reads `bytes`, which must outlive the source.
  explicit FileSnapshotSource(std::span<const std::uint8_t> bytes) noexcept
      : fd_(-1), length_(bytes.size()), memory_(bytes.data()) {}
  ~FileSnapshotSource();
  FileSnapshotSource(const FileSnapshotSource&) = delete;
  FileSnapshotSource& operator=(const FileSnapshotSource&) = delete;

  // Bytes read (0 at the end of the snapshot or for an empty buffer).
  std::expected<std::size_t, SourceIoError> read(std::span<std::uint8_t> buffer);
  // Reads exactly buffer.size() bytes or fails with an unexpected-end error.
  std::expected<void, SourceIoError> read_exact(std::span<std::uint8_t> buffer);
  std::expected<std::uint64_t, SourceIoError> seek(SeekFrom from, std::int64_t offset);
  std::expected<std::uint64_t, SourceIoError> position() const;
  std::uint64_t byte_length() const noexcept { return length_; }

  void set_patch(HeaderPatch patch) noexcept { patch_ = patch; }
  const std::optional<HeaderPatch>& patch() const noexcept { return patch_; }

 private:
  int fd_;
  std::uint64_t length_;
  std::uint64_t pos_ = 0;
  const std::uint8_t* memory_ = nullptr;  // set: the bytes are read from here, not `fd_`
  std::optional<HeaderPatch> patch_;
};

inline constexpr std::string_view kSeekOutsideSnapshot =
    "audio decoder attempted to seek outside the inspected file snapshot";

}  // namespace codec
