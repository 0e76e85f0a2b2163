/*
 * Opens files as owned descriptors and hashes whatever an open descriptor refers to, reporting
 * failures as generic-category errno codes.
 */
#include "file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/sha256.h"

namespace onnx::detail {

std::error_code last_error() noexcept {
  return {errno, std::generic_category()};
}

std::expected<UniqueFd, std::error_code> open_read(const std::filesystem::path& path) {
  auto opened = base::open_regular_file(path);
  if (!opened) {
    // Only a System failure carries an errno; every other kind of refusal becomes EINVAL.
    const int error =
        opened.error().kind == base::ReadFileError::Kind::System ? opened.error().os_error : EINVAL;
    return std::unexpected(std::error_code(error, std::generic_category()));
  }
  return std::move(opened->fd);
}

std::expected<std::string, std::error_code> hash_fd_sha256(int fd) {
  base::Sha256 hasher;
  std::vector<unsigned char> chunk(65536);
  off_t offset = 0;
  for (;;) {
    // The offset advances only after a successful read, so an interrupted call retries the same
    // bytes. A short read just leads to another round, since only 0 ends the loop.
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
