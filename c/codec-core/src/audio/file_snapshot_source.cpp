/*
 * Serves reads and seeks over a fixed length of bytes held either in memory or behind a file
 * descriptor. A cursor in the object drives everything: read copies from it and advances it, seek
 * moves it, and read_exact loops over read. File reads are positioned, so the descriptor's own
 * offset is neither used nor moved. An optional four-byte patch is laid over the data on its way
 * out, leaving the source unchanged.
 */
#include "codec/file_snapshot_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace codec {

namespace {
SourceIoError os_error(int err) { return SourceIoError{err, std::strerror(err)}; }
SourceIoError outside_snapshot() { return SourceIoError{EINVAL, std::string(kSeekOutsideSnapshot)}; }
}  // namespace

FileSnapshotSource::~FileSnapshotSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, SourceIoError> FileSnapshotSource::read(std::span<std::uint8_t> buffer) {
  if (buffer.empty() || pos_ >= length_) return 0;
  // Clamping to the snapshot length hides whatever lies beyond it: with length 100 and position
  // 90, a 64-byte request asks for 10.
  const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), length_ - pos_);
  ssize_t n;
  if (memory_ != nullptr) {
    std::memcpy(buffer.data(), memory_ + pos_, static_cast<std::size_t>(want));
    n = static_cast<ssize_t>(want);
  } else {
    do {
      n = ::pread(fd_, buffer.data(), static_cast<std::size_t>(want), static_cast<off_t>(pos_));
    } while (n < 0 && errno == EINTR);
  }
  if (n < 0) return std::unexpected(os_error(errno));
  const std::uint64_t start = pos_;
  const std::uint64_t end = pos_ + static_cast<std::uint64_t>(n);
  if (patch_) {
    // A read may cut through the patch, so overlap is tested per byte: with the patch at 10 and a
    // read covering 12 up to 20, patch bytes 2 and 3 land in buffer[0] and buffer[1].
    for (std::uint64_t i = 0; i < 4; ++i) {
      const std::uint64_t at = patch_->offset + i;
      if (at >= start && at < end) buffer[static_cast<std::size_t>(at - start)] = patch_->bytes[i];
    }
  }
  pos_ = end;
  return static_cast<std::size_t>(n);
}

std::expected<void, SourceIoError> FileSnapshotSource::read_exact(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    auto n = read(buffer.subspan(done));
    if (!n) return std::unexpected(n.error());
    // Zero here means the data ended early; without this exit the loop would never finish.
    if (*n == 0) return std::unexpected(SourceIoError{EIO, "failed to fill whole buffer"});
    done += *n;
  }
  return {};
}

std::expected<std::uint64_t, SourceIoError> FileSnapshotSource::seek(SeekFrom from,
                                                                     std::int64_t offset) {
  std::int64_t base = 0;
  if (from == SeekFrom::Start) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > length_)
      return std::unexpected(outside_snapshot());
    pos_ = static_cast<std::uint64_t>(offset);
    return pos_;
  }
  const std::uint64_t origin = from == SeekFrom::End ? length_ : pos_;
  if (origin > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::unexpected(outside_snapshot());
  base = static_cast<std::int64_t>(origin);
  std::int64_t target;
  // The target is checked before pos_ changes, so a rejected seek leaves the cursor alone. Landing
  // exactly on length_ is allowed, and the next read then returns 0.
  if (__builtin_add_overflow(base, offset, &target) || target < 0 ||
      static_cast<std::uint64_t>(target) > length_)
    return std::unexpected(outside_snapshot());
  pos_ = static_cast<std::uint64_t>(target);
  return pos_;
}

std::expected<std::uint64_t, SourceIoError> FileSnapshotSource::position() const {
  if (pos_ > length_) return std::unexpected(outside_snapshot());
  return pos_;
}

}  // namespace codec
