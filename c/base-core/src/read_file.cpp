#include "base/read_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace base {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kChunk = 65536;

ReadFileError system_error(int err, const std::filesystem::path& path) {
  return ReadFileError{ReadFileError::Kind::System, err, 0, path};
}

ReadFileError too_large(std::uint64_t limit, const std::filesystem::path& path) {
  return ReadFileError{ReadFileError::Kind::TooLarge, 0, limit, path};
}

// Reads to the end into `out` (a std::string or byte vector), never keeping more
// than max_bytes + 1 bytes, so a file that grows while it is read is caught too.
template <class Buffer>
std::expected<Buffer, ReadFileError> read_all(const std::filesystem::path& path,
                                              std::uint64_t max_bytes) {
  auto opened = open_regular_file(path, max_bytes);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Buffer out;
  try {
    // Room for the whole file and the read that finds its end, so a file whose
    // size fstat told right is read without growing the buffer.
    out.reserve(static_cast<std::size_t>(opened->size) + kChunk);
    std::size_t used = 0;
    for (;;) {
      if (out.size() - used < kChunk) out.resize(used + kChunk);
      const ssize_t n = ::read(opened->fd.get(), out.data() + used, out.size() - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(system_error(errno, path));
      }
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
      if (used > max_bytes) return std::unexpected(too_large(max_bytes, path));
    }
    out.resize(used);
  } catch (const std::bad_alloc&) {
    return std::unexpected(system_error(ENOMEM, path));
  } catch (const std::length_error&) {
    return std::unexpected(system_error(ENOMEM, path));
  }
  return out;
}

}  // namespace

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string ReadFileError::message() const {
  switch (kind) {
    case Kind::NotRegular:
      return fmt::format("not a regular file: {}", path.string());
    case Kind::TooLarge:
      return fmt::format("file is larger than {} bytes: {}", limit, path.string());
    case Kind::System:
      break;
  }
  return std::strerror(os_error);
}

std::expected<OpenedFile, ReadFileError> open_regular_file(const std::filesystem::path& path,
                                                           std::uint64_t max_bytes) {
  // The open would take the path only up to a NUL and read another file.
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected(system_error(EINVAL, path));
  // Without O_NONBLOCK the open itself waits for a FIFO's writer, before any
  // check could run.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(system_error(errno, path));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_error(errno, path));
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(ReadFileError{ReadFileError::Kind::NotRegular, 0, 0, path});
  }
  const std::uint64_t size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (size > max_bytes) return std::unexpected(too_large(max_bytes, path));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(system_error(errno, path));
  }
  return OpenedFile{std::move(fd), size};
}

std::expected<std::string, ReadFileError> read_regular_file(const std::filesystem::path& path,
                                                            const ReadFileOptions& options) {
  auto text = read_all<std::string>(path, options.max_bytes);
  if (text && options.skip_utf8_bom && text->starts_with(kUtf8Bom)) {
    text->erase(0, kUtf8Bom.size());
  }
  return text;
}

std::expected<std::vector<std::byte>, ReadFileError> read_regular_file_bytes(
    const std::filesystem::path& path, std::uint64_t max_bytes) {
  return read_all<std::vector<std::byte>>(path, max_bytes);
}

}  // namespace base
