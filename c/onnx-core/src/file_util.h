#pragma once
// Small POSIX file helpers shared by the model loader and the runtime identity.

#include <unistd.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace onnx::detail {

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
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::error_code last_error() noexcept;

// Opens for reading (close-on-exec).
std::expected<UniqueFd, std::error_code> open_read(const std::filesystem::path& path);

// The whole file, read until end of file.
std::expected<std::vector<std::byte>, std::error_code> read_whole_file(
    const std::filesystem::path& path);

// Lowercase hexadecimal SHA-256 of everything from offset 0 to end of file,
// read in 64 KiB chunks with pread (the descriptor's offset is untouched).
std::expected<std::string, std::error_code> hash_fd_sha256(int fd);

}  // namespace onnx::detail
