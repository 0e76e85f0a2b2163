#pragma once
// A stream asset for the tests: bytes in memory that may report another size
// than they hold, fail every read, or change once they have been read to the end
// (a source that differs between the writer's two passes). It counts its reads.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "project/bundle/asset_source.h"

namespace project::bundle::test {

class ScriptedStream final : public AssetStream {
 public:
  explicit ScriptedStream(std::string bytes, std::string later = {})
      : bytes_(std::move(bytes)), later_(std::move(later)) {}
  std::uint64_t claimed = UINT64_MAX;  // the size seeking to the end reports (max: the real one)
  bool fail_reads = false;
  int reads = 0;
  int* read_count = nullptr;  // also counted here when set

  std::expected<std::size_t, std::error_code> read(std::span<std::byte> buffer) override {
    ++reads;
    if (read_count != nullptr) ++*read_count;
    if (fail_reads) return std::unexpected(std::make_error_code(std::errc::io_error));
    const std::size_t n = std::min(buffer.size(), bytes_.size() - position_);
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    if (n == 0 && !later_.empty()) bytes_ = std::exchange(later_, {});
    return n;
  }
  std::expected<std::uint64_t, std::error_code> seek(std::int64_t offset, Whence whence) override {
    if (whence == Whence::End) return claimed != UINT64_MAX ? claimed : bytes_.size();
    position_ = static_cast<std::size_t>(offset);
    return position_;
  }

 private:
  std::string bytes_;
  std::string later_;
  std::size_t position_ = 0;
};

}  // namespace project::bundle::test
