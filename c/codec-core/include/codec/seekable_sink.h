#pragma once
// The byte sink the export writers write to: sequential writes at a movable
// position, so that a header can be rewritten in place once the sizes are known.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace codec {

struct SinkError {
  int os_error = 0;  // errno of the failed call
  std::string text;  // the system's text
};

class SeekableSink {
 public:
  virtual ~SeekableSink() = default;
  // Writes all of `bytes` at the position and moves the position past them.
  virtual std::expected<void, SinkError> write(std::span<const std::uint8_t> bytes) = 0;
  // Moves the position to `offset` bytes from the start (at most the current end).
  virtual std::expected<void, SinkError> seek(std::uint64_t offset) = 0;
  virtual std::uint64_t position() const noexcept = 0;
  // Hands every buffered byte to the storage below.
  virtual std::expected<void, SinkError> flush() = 0;
};

// A file behind a write buffer (8192 bytes by default). The writers of exports
// open the atomic writer's temporary with it. [worker]
class FileSink final : public SeekableSink {
 public:
  // Opens `path` for writing, creating it or emptying an existing file.
  static std::expected<FileSink, SinkError> open(const std::filesystem::path& path,
                                                 std::size_t buffer_bytes = 8192);
  FileSink(FileSink&& other) noexcept;
  FileSink& operator=(FileSink&& other) noexcept;
  ~FileSink() override;  // closes without reporting; call close() to see failures

  std::expected<void, SinkError> write(std::span<const std::uint8_t> bytes) override;
  std::expected<void, SinkError> seek(std::uint64_t offset) override;
  std::uint64_t position() const noexcept override { return position_; }
  std::expected<void, SinkError> flush() override;
  // Flushes and closes; a second call does nothing.
  std::expected<void, SinkError> close();

 private:
  FileSink(int fd, std::size_t buffer_bytes);

  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;  // bytes from buffer_start_, not yet written
  std::size_t capacity_ = 8192;
  std::uint64_t buffer_start_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;  // furthest byte written or buffered
};

}  // namespace codec
