#pragma once
// Opening and reading files that a user names (songs, projects, settings, models).
// The open never waits: a FIFO or a device is refused instead of blocking the
// reader, only what fstat calls a regular file is read, and every reader states
// the largest file it accepts, so a path naming /dev/zero or a fake giant cannot
// eat memory. [any thread, blocking I/O]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// Owns one file descriptor; closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset() noexcept;

 private:
  int fd_ = -1;
};

struct ReadFileError {
  enum class Kind {
    System,      // open, fstat or read failed: `os_error`
    NotRegular,  // a folder, FIFO, socket or device
    TooLarge,    // more than `limit` bytes
  };
  Kind kind = Kind::System;
  int os_error = 0;
  std::uint64_t limit = 0;
  std::filesystem::path path;

  // System: the system's text ("Permission denied"); NotRegular: "not a regular
  // file: <path>"; TooLarge: "file is larger than <limit> bytes: <path>".
  std::string message() const;
};

struct OpenedFile {
  UniqueFd fd;             // read-only, close-on-exec, blocking again
  std::uint64_t size = 0;  // bytes, as fstat saw them at the open
};

// Opens `path` without waiting on a FIFO or device, refuses anything that is not a
// regular file and a size above `max_bytes`; a path holding a NUL is EINVAL.
std::expected<OpenedFile, ReadFileError> open_regular_file(const std::filesystem::path& path,
                                                           std::uint64_t max_bytes = UINT64_MAX);

struct ReadFileOptions {
  std::uint64_t max_bytes = UINT64_MAX;  // a file growing past this while read fails too
  bool skip_utf8_bom = false;            // drop one leading EF BB BF (JSON readers may)
};

// The whole file, through open_regular_file.
std::expected<std::string, ReadFileError> read_regular_file(const std::filesystem::path& path,
                                                            const ReadFileOptions& options = {});
std::expected<std::vector<std::byte>, ReadFileError> read_regular_file_bytes(
    const std::filesystem::path& path, std::uint64_t max_bytes = UINT64_MAX);

}  // namespace base
