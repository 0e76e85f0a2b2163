/*
 * Gathers sequential writes in a buffer and sends them to a file at explicit offsets, so the
 * descriptor's own offset plays no part. The buffer holds one contiguous run starting at
 * buffer_start_, which is why seek must flush before it moves position_. The object owns the
 * descriptor, and an fd_ of -1 marks it as closed or moved from. Callers who need to know about
 * late write errors must call close themselves, since the destructor discards its result.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "audio/sink/write_at.h"
#include "codec/seekable_sink.h"

namespace codec {

namespace {

SinkError os_error(int err) {
  return SinkError{err, std::strerror(err)};
}

}  // namespace

namespace io {

bool write_all_at(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      // An interrupted call wrote nothing, so the same range is tried again; a partial write
      // instead advances pointer, size and offset together.
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace io

using io::write_all_at;

// A capacity of zero is raised to one, because write would otherwise take no bytes per pass and
// loop forever.
FileSink::FileSink(int fd, std::size_t buffer_bytes)
    : fd_(fd), capacity_(buffer_bytes == 0 ? 1 : buffer_bytes) {
  buffer_.reserve(capacity_);
}

FileSink::FileSink(FileSink&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      capacity_(other.capacity_),
      buffer_start_(other.buffer_start_),
      position_(other.position_),
      end_(other.end_) {}

FileSink& FileSink::operator=(FileSink&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    capacity_ = other.capacity_;
    buffer_start_ = other.buffer_start_;
    position_ = other.position_;
    end_ = other.end_;
  }
  return *this;
}

FileSink::~FileSink() {
  (void)close();
}

std::expected<FileSink, SinkError> FileSink::open(const std::filesystem::path& path,
                                                  std::size_t buffer_bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error(errno));
  return FileSink(fd, buffer_bytes);
}

std::expected<void, SinkError> FileSink::flush() {
  if (fd_ < 0) return std::unexpected(os_error(EBADF));
  if (buffer_.empty()) return {};
  // On failure the buffer is kept, so a later flush writes the same run again at the same offset.
  if (!write_all_at(fd_, buffer_.data(), buffer_.size(), buffer_start_))
    return std::unexpected(os_error(errno));
  buffer_.clear();
  return {};
}

std::expected<void, SinkError> FileSink::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(os_error(EBADF));
  while (!bytes.empty()) {
    if (buffer_.empty()) buffer_start_ = position_;
    const std::size_t take = std::min(bytes.size(), capacity_ - buffer_.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    position_ += take;
    // end_ is a high-water mark: after 100 bytes, seeking back to 4 and writing 4 more gives
    // position_ 8 while end_ stays 100.
    end_ = std::max(end_, position_);
    if (buffer_.size() == capacity_)
      if (auto flushed = flush(); !flushed) return flushed;
  }
  return {};
}

std::expected<void, SinkError> FileSink::seek(std::uint64_t offset) {
  if (offset > end_) return std::unexpected(os_error(EINVAL));
  if (auto flushed = flush(); !flushed) return flushed;
  position_ = offset;
  return {};
}

std::expected<void, SinkError> FileSink::close() {
  if (fd_ < 0) return {};
  // The descriptor is closed even if this flush fails, and the flush error then takes precedence
  // over one from closing.
  auto flushed = flush();
  const int closed = ::close(fd_);
  const int err = errno;
  fd_ = -1;
  if (!flushed) return flushed;
  if (closed != 0) return std::unexpected(os_error(err));
  return {};
}

}  // namespace codec
