/*
 * Writes a 16-bit PCM WAV file of silence by storing the header and extending the file to its full
 * length. The extended part reads as zeros and takes hardly any disk space where the file system
 * supports holes, so very long files are cheap.
 */
#include "testing/sparse_wav.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace testing_support {
namespace {

constexpr std::uint16_t kBytesPerSample = 2;
constexpr std::uint64_t kLargestChunk = 0xFFFF'FFFFu;
constexpr std::size_t kHeaderBytes = 44;

// Stores the low byte first whatever the host's order: 44100 (0xAC44) becomes 44 AC.
void put_le(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void write_sparse_wav(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate,
                      std::uint64_t frames) {
  const std::uint64_t data_bytes = frames * channels * kBytesPerSample;
  // The header's size fields have 32 bits, so larger data is declared as the maximum while the
  // file keeps its real length.
  const std::uint64_t chunk = std::min(data_bytes, kLargestChunk);
  std::array<std::uint8_t, kHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // Counts what follows the first 8 bytes, so 36 plus the data. That sum can pass 32 bits again,
  // hence the second limit.
  put_le(h.data() + 4, std::min(chunk + kHeaderBytes - 8, kLargestChunk), 4);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put_le(h.data() + 16, 16, 4);  // format chunk size
  put_le(h.data() + 20, 1, 2);   // integer PCM
  put_le(h.data() + 22, channels, 2);
  put_le(h.data() + 24, rate, 4);
  put_le(h.data() + 28, std::uint64_t{rate} * channels * kBytesPerSample, 4);
  put_le(h.data() + 32, std::uint64_t{channels} * kBytesPerSample, 2);
  put_le(h.data() + 34, 8 * kBytesPerSample, 2);
  std::memcpy(h.data() + 36, "data", 4);
  put_le(h.data() + 40, chunk, 4);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  // The result is kept until after close, because a failed ASSERT_TRUE returns at once and would
  // leave the descriptor open.
  const bool written = ::write(fd, h.data(), h.size()) == static_cast<ssize_t>(h.size()) &&
                       ::ftruncate(fd, static_cast<off_t>(kHeaderBytes + data_bytes)) == 0;
  ::close(fd);
  ASSERT_TRUE(written) << path;
}

}  // namespace testing_support
