/*
 * Stands in for a file in the writer tests: a write lands at a movable position, replaces what is
 * there and extends the vector where needed, so headers can be patched after the samples. Tests
 * read the public bytes directly or through the little-endian helpers.
 */
#pragma once
// A seekable sink over a byte vector, optionally failing once it holds a given
// number of bytes (a full disk).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/seekable_sink.h"

namespace codec_test {

class MemorySink final : public codec::SeekableSink {
 public:
  std::vector<std::uint8_t> bytes;
  std::optional<std::size_t> capacity;  // writes reaching past it fail with ENOSPC
  int flushes = 0;

  std::expected<void, codec::SinkError> write(std::span<const std::uint8_t> data) override {
    // A write that does not fit is refused whole: with capacity 100 and position 90, 20 bytes
    // store nothing and the position stays 90.
    if (capacity && position_ + data.size() > *capacity)
      return std::unexpected(codec::SinkError{ENOSPC, std::strerror(ENOSPC)});
    if (position_ + data.size() > bytes.size()) bytes.resize(position_ + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += data.size();
    return {};
  }
  std::expected<void, codec::SinkError> seek(std::uint64_t offset) override {
    // Seeking to the very end is allowed, but not past it, so no gap can arise.
    if (offset > bytes.size())
      return std::unexpected(codec::SinkError{EINVAL, std::strerror(EINVAL)});
    position_ = static_cast<std::size_t>(offset);
    return {};
  }
  std::uint64_t position() const noexcept override { return position_; }
  std::expected<void, codec::SinkError> flush() override {
    ++flushes;
    return {};
  }

 private:
  std::size_t position_ = 0;
};

inline std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Callers must ensure that four bytes exist at this offset.
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
inline std::uint16_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace codec_test
