#include "codec/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace codec {

namespace {

WavWriteError os_error(int err) { return WavWriteError{true, err, std::strerror(err)}; }

void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool write_all_at(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// The data chunk must stay inside the 32-bit RIFF size (36 + data bytes).
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

std::int16_t float_to_pcm16(float sample) noexcept {
  if (std::isnan(sample)) return 0;
  float x = sample < -1.0f ? -1.0f : sample > 1.0f ? 1.0f : sample;
  x *= 32767.0f;
  x = x < -32768.0f ? -32768.0f : x > 32767.0f ? 32767.0f : x;
  return static_cast<std::int16_t>(x);
}

WavWriter::WavWriter(int fd, WavSpec spec, std::size_t buffer_bytes)
    : fd_(fd), spec_(spec), capacity_(buffer_bytes == 0 ? 1 : buffer_bytes) {
  buffer_.reserve(capacity_);
}

WavWriter::WavWriter(WavWriter&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      spec_(o.spec_),
      buffer_(std::move(o.buffer_)),
      capacity_(o.capacity_),
      data_bytes_(o.data_bytes_) {}

WavWriter& WavWriter::operator=(WavWriter&& o) noexcept {
  if (this != &o) {
    (void)finalize();
    fd_ = std::exchange(o.fd_, -1);
    spec_ = o.spec_;
    buffer_ = std::move(o.buffer_);
    capacity_ = o.capacity_;
    data_bytes_ = o.data_bytes_;
  }
  return *this;
}

WavWriter::~WavWriter() { (void)finalize(); }

std::expected<WavWriter, WavWriteError> WavWriter::create(const std::filesystem::path& path,
                                                          const WavSpec& spec,
                                                          std::size_t buffer_bytes) {
  if (spec.channels == 0 || spec.sample_rate == 0 || spec.bits_per_sample % 8 != 0 ||
      spec.bits_per_sample == 0)
    return std::unexpected(WavWriteError{false, 0, "The wave format of the file is not supported."});
  const std::uint64_t block = std::uint64_t{spec.channels} * (spec.bits_per_sample / 8);
  const std::uint64_t byte_rate = block * spec.sample_rate;
  if (block > 0xFFFF || byte_rate > 0xFFFFFFFFull)
    return std::unexpected(WavWriteError{false, 0, "The wave format of the file is not supported."});

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error(errno));
  std::uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  put_u32(header + 4, 0);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put_u32(header + 16, 16);
  put_u16(header + 20, spec.float_samples ? 3 : 1);
  put_u16(header + 22, spec.channels);
  put_u32(header + 24, spec.sample_rate);
  put_u32(header + 28, static_cast<std::uint32_t>(byte_rate));
  put_u16(header + 32, static_cast<std::uint16_t>(block));
  put_u16(header + 34, spec.bits_per_sample);
  std::memcpy(header + 36, "data", 4);
  put_u32(header + 40, 0);
  if (!write_all_at(fd, header, sizeof header, 0)) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(os_error(err));
  }
  return WavWriter(fd, spec, buffer_bytes);
}

std::expected<void, WavWriteError> WavWriter::flush() {
  if (buffer_.empty()) return {};
  const off_t offset = static_cast<off_t>(44 + data_bytes_ - buffer_.size());
  if (!write_all_at(fd_, buffer_.data(), buffer_.size(), offset))
    return std::unexpected(os_error(errno));
  buffer_.clear();
  return {};
}

std::expected<void, WavWriteError> WavWriter::write_bytes(const std::uint8_t* data,
                                                          std::size_t size) {
  if (fd_ < 0) return std::unexpected(WavWriteError{true, EBADF, std::strerror(EBADF)});
  if (data_bytes_ + size > kMaxDataBytes)
    return std::unexpected(
        WavWriteError{false, 0, "Ill-formed WAVE file: data chunk exceeds the RIFF size limit"});
  while (size > 0) {
    const std::size_t room = capacity_ - buffer_.size();
    const std::size_t take = size < room ? size : room;
    buffer_.insert(buffer_.end(), data, data + take);
    data += take;
    size -= take;
    data_bytes_ += take;
    if (buffer_.size() == capacity_)
      if (auto r = flush(); !r) return r;
  }
  return {};
}

std::expected<void, WavWriteError> WavWriter::write_i16(std::int16_t sample) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(sample),
                                 static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8)};
  return write_bytes(bytes, 2);
}

std::expected<void, WavWriteError> WavWriter::finalize() {
  if (fd_ < 0) return {};
  auto flushed = flush();
  std::uint8_t riff[4], data[4];
  put_u32(riff, static_cast<std::uint32_t>(36 + data_bytes_));
  put_u32(data, static_cast<std::uint32_t>(data_bytes_));
  int err = 0;
  if (!write_all_at(fd_, riff, 4, 4) || !write_all_at(fd_, data, 4, 40)) err = errno;
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (!flushed) return flushed;
  if (err != 0) return std::unexpected(os_error(err));
  return {};
}

}  // namespace codec
