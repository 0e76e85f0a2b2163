#include "codec/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace codec {

namespace {

WavWriteError os_error(int err) {
  return WavWriteError{true, err, std::strerror(err)};
}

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

// Integer PCM: the 16-byte format chunk, then data (44 header bytes). Float data
// takes the standard non-PCM form that other programs read without complaint:
// an 18-byte format chunk ending in a zero extension size, then a fact chunk
// holding the frame count, then data (58 header bytes).
constexpr std::size_t kPcmHeader = 44;
constexpr std::size_t kFloatHeader = 58;
constexpr std::size_t kFactFrames = 46;  // offset of the fact chunk's frame count

}  // namespace

std::int16_t float_to_pcm16(float sample) noexcept {
  if (std::isnan(sample)) return 0;
  float x = sample < -1.0f ? -1.0f : sample > 1.0f ? 1.0f : sample;
  x *= 32767.0f;
  x = x < -32768.0f ? -32768.0f : x > 32767.0f ? 32767.0f : x;
  return static_cast<std::int16_t>(x);
}

WavWriter::WavWriter(int fd, WavSpec spec, std::size_t buffer_bytes)
    : fd_(fd),
      spec_(spec),
      capacity_(buffer_bytes == 0 ? 1 : buffer_bytes),
      header_bytes_(spec.float_samples ? kFloatHeader : kPcmHeader) {
  buffer_.reserve(capacity_);
}

WavWriter::WavWriter(WavWriter&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      spec_(o.spec_),
      buffer_(std::move(o.buffer_)),
      capacity_(o.capacity_),
      data_bytes_(o.data_bytes_),
      header_bytes_(o.header_bytes_) {}

WavWriter& WavWriter::operator=(WavWriter&& o) noexcept {
  if (this != &o) {
    (void)finalize();
    fd_ = std::exchange(o.fd_, -1);
    spec_ = o.spec_;
    buffer_ = std::move(o.buffer_);
    capacity_ = o.capacity_;
    data_bytes_ = o.data_bytes_;
    header_bytes_ = o.header_bytes_;
  }
  return *this;
}

WavWriter::~WavWriter() {
  (void)finalize();
}

std::expected<WavWriter, WavWriteError> WavWriter::create(const std::filesystem::path& path,
                                                          const WavSpec& spec,
                                                          std::size_t buffer_bytes) {
  if (spec.channels == 0 || spec.sample_rate == 0 || spec.bits_per_sample % 8 != 0 ||
      spec.bits_per_sample == 0)
    return std::unexpected(
        WavWriteError{false, 0, "The wave format of the file is not supported."});
  const std::uint64_t block = std::uint64_t{spec.channels} * (spec.bits_per_sample / 8);
  const std::uint64_t byte_rate = block * spec.sample_rate;
  if (block > 0xFFFF || byte_rate > 0xFFFFFFFFull)
    return std::unexpected(
        WavWriteError{false, 0, "The wave format of the file is not supported."});

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error(errno));
  std::uint8_t header[kFloatHeader] = {};
  const std::size_t length = spec.float_samples ? kFloatHeader : kPcmHeader;
  std::memcpy(header, "RIFF", 4);
  put_u32(header + 4, 0);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put_u32(header + 16, spec.float_samples ? 18 : 16);
  put_u16(header + 20, spec.float_samples ? 3 : 1);
  put_u16(header + 22, spec.channels);
  put_u32(header + 24, spec.sample_rate);
  put_u32(header + 28, static_cast<std::uint32_t>(byte_rate));
  put_u16(header + 32, static_cast<std::uint16_t>(block));
  put_u16(header + 34, spec.bits_per_sample);
  std::uint8_t* rest = header + 36;
  if (spec.float_samples) {
    put_u16(header + 36, 0);  // no extension
    std::memcpy(header + 38, "fact", 4);
    put_u32(header + 42, 4);
    put_u32(header + kFactFrames, 0);
    rest = header + 50;
  }
  std::memcpy(rest, "data", 4);
  put_u32(rest + 4, 0);
  if (!write_all_at(fd, header, length, 0)) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(os_error(err));
  }
  return WavWriter(fd, spec, buffer_bytes);
}

std::expected<void, WavWriteError> WavWriter::flush() {
  if (buffer_.empty()) return {};
  const off_t offset = static_cast<off_t>(header_bytes_ + data_bytes_ - buffer_.size());
  if (!write_all_at(fd_, buffer_.data(), buffer_.size(), offset))
    return std::unexpected(os_error(errno));
  buffer_.clear();
  return {};
}

std::expected<void, WavWriteError> WavWriter::write_bytes(const std::uint8_t* data,
                                                          std::size_t size) {
  if (fd_ < 0) return std::unexpected(WavWriteError{true, EBADF, std::strerror(EBADF)});
  // The data chunk must stay inside the 32-bit RIFF size (header - 8 + data bytes).
  if (data_bytes_ + size > 0xFFFFFFFFull - (header_bytes_ - 8))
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
  const std::uint8_t bytes[2] = {
      static_cast<std::uint8_t>(sample),
      static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8)};
  return write_bytes(bytes, 2);
}

std::expected<void, WavWriteError> WavWriter::finalize() {
  if (fd_ < 0) return {};
  auto flushed = flush();
  std::uint8_t riff[4], data[4], frames[4];
  put_u32(riff, static_cast<std::uint32_t>(header_bytes_ - 8 + data_bytes_));
  put_u32(data, static_cast<std::uint32_t>(data_bytes_));
  const std::uint64_t block = std::uint64_t{spec_.channels} * (spec_.bits_per_sample / 8);
  put_u32(frames, static_cast<std::uint32_t>(data_bytes_ / block));
  int err = 0;
  if (!write_all_at(fd_, riff, 4, 4) || !write_all_at(fd_, data, 4, header_bytes_ - 4) ||
      (spec_.float_samples && !write_all_at(fd_, frames, 4, kFactFrames)))
    err = errno;
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (!flushed) return flushed;
  if (err != 0) return std::unexpected(os_error(err));
  return {};
}

}  // namespace codec
