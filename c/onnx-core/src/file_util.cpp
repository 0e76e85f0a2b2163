#include "file_util.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "base/sha256.h"

namespace onnx::detail {

std::error_code last_error() noexcept {
  return {errno, std::generic_category()};
}

std::expected<UniqueFd, std::error_code> open_read(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(last_error());
  return fd;
}

std::expected<std::vector<std::byte>, std::error_code> read_whole_file(
    const std::filesystem::path& path) {
  auto fd = open_read(path);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  std::vector<std::byte> bytes;
  try {
    // The size is only a first guess (the file may change while it is read).
    bytes.reserve(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
    std::byte chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(last_error());
      if (n == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  return bytes;
}

std::expected<std::string, std::error_code> hash_fd_sha256(int fd) {
  base::Sha256 hasher;
  std::vector<unsigned char> chunk(65536);
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) break;
    hasher.update(std::span(chunk.data(), static_cast<std::size_t>(n)));
    offset += n;
  }
  return base::lower_hex(hasher.finish());
}

}  // namespace onnx::detail
