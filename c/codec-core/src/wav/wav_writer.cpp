/*
 * Streams PCM or float sample bytes into a WAV file whose length is not known in advance. create
 * validates the format and writes a header with zero sizes, write_bytes buffers and counts the
 * data, and finalize flushes, patches the sizes and closes. Writes go to explicit offsets derived
 * from data_bytes_, so patching the header does not disturb a file position. The object owns the
 * descriptor; an fd_ of -1 means finalized or moved from.
 */
#include "codec/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/sink/write_at.h"
#include "riff_header.h"

namespace codec {

namespace {

using io::write_all_at;

WavWriteError os_error(int err) {
  return WavWriteError{true, err, std::strerror(err)};
}

// Integer PCM takes the plain form; float data the standard non-PCM form that other
// programs read without complaint (an 18-byte format chunk and a fact chunk).
wav::HeaderSpec header_spec(const WavSpec& spec) {
  return wav::HeaderSpec{spec.float_samples ? wav::HeaderForm::FloatWithFact : wav::HeaderForm::Pcm,
                         spec.channels, spec.sample_rate,
                         static_cast<std::uint16_t>(spec.bits_per_sample / 8), spec.float_samples};
}

}  // namespace

// NaN becomes 0, since casting it to an integer would be undefined, and values outside [-1, 1] are
// clamped. The cast truncates toward zero: 0.5 scales to 16383.5 and gives 16383. Because the
// scale is 32767, -1.0 gives -32767.
std::int16_t float_to_pcm16(float sample) noexcept {
  if (std::isnan(sample)) return 0;
  float x = sample < -1.0f ? -1.0f : sample > 1.0f ? 1.0f : sample;
  x *= 32767.0f;
  x = x < -32768.0f ? -32768.0f : x > 32767.0f ? 32767.0f : x;
  return static_cast<std::int16_t>(x);
}

// The header must already be in the file, as the constructor writes nothing. A capacity of zero
// becomes one so that write_bytes makes progress on each pass.
WavWriter::WavWriter(int fd, WavSpec spec, std::size_t buffer_bytes, std::size_t header_bytes,
                     std::size_t data_size_offset, std::size_t fact_frames_offset)
    : fd_(fd),
      spec_(spec),
      capacity_(buffer_bytes == 0 ? 1 : buffer_bytes),
      header_bytes_(header_bytes),
      data_size_offset_(data_size_offset),
      fact_frames_offset_(fact_frames_offset) {
  buffer_.reserve(capacity_);
}

WavWriter::WavWriter(WavWriter&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      spec_(o.spec_),
      buffer_(std::move(o.buffer_)),
      capacity_(o.capacity_),
      data_bytes_(o.data_bytes_),
      header_bytes_(o.header_bytes_),
      data_size_offset_(o.data_size_offset_),
      fact_frames_offset_(o.fact_frames_offset_) {}

WavWriter& WavWriter::operator=(WavWriter&& o) noexcept {
  if (this != &o) {
    (void)finalize();
    // The writer's previous file was finalized just before this, so its descriptor is not leaked;
    // errors from that are dropped.
    fd_ = std::exchange(o.fd_, -1);
    spec_ = o.spec_;
    buffer_ = std::move(o.buffer_);
    capacity_ = o.capacity_;
    data_bytes_ = o.data_bytes_;
    header_bytes_ = o.header_bytes_;
    data_size_offset_ = o.data_size_offset_;
    fact_frames_offset_ = o.fact_frames_offset_;
  }
  return *this;
}

WavWriter::~WavWriter() {
  (void)finalize();
}

std::expected<WavWriter, WavWriteError> WavWriter::create(const std::filesystem::path& path,
                                                          const WavSpec& spec,
                                                          std::size_t buffer_bytes) {
  // Rejecting zero channels and zero bits also keeps the block size above zero, which finalize
  // divides by.
  if (spec.channels == 0 || spec.sample_rate == 0 || spec.bits_per_sample % 8 != 0 ||
      spec.bits_per_sample == 0)
    return std::unexpected(
        WavWriteError{false, 0, "The wave format of the file is not supported."});
  const std::uint64_t block = std::uint64_t{spec.channels} * (spec.bits_per_sample / 8);
  const std::uint64_t byte_rate = block * spec.sample_rate;
  // These bounds match the header's 16-bit block field and 32-bit rate field. They are checked
  // before opening, so a rejected format does not truncate an existing file.
  if (block > 0xFFFF || byte_rate > 0xFFFFFFFFull)
    return std::unexpected(
        WavWriteError{false, 0, "The wave format of the file is not supported."});

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error(errno));
  const wav::Header header = wav::build_header(header_spec(spec));
  if (!write_all_at(fd, header.bytes.data(), header.length, 0)) {
    // errno is saved first because close may overwrite it.
    const int err = errno;
    ::close(fd);
    return std::unexpected(os_error(err));
  }
  // An offset of 0 stands for a header without a fact chunk; a real one lies at 46.
  return WavWriter(fd, spec, buffer_bytes, header.length, header.data_size_offset,
                   header.fact_frames_offset.value_or(0));
}

std::expected<void, WavWriteError> WavWriter::flush() {
  if (buffer_.empty()) return {};
  // data_bytes_ already includes the buffered bytes, so they are subtracted: a 44-byte header,
  // 1000 bytes accepted and 200 still buffered give offset 844.
  const off_t offset = static_cast<off_t>(header_bytes_ + data_bytes_ - buffer_.size());
  if (!write_all_at(fd_, buffer_.data(), buffer_.size(), offset))
    return std::unexpected(os_error(errno));
  buffer_.clear();
  return {};
}

// The size limit is tested before anything is copied, so a refused call leaves buffer and count
// unchanged. With a 44-byte header the data may reach 4294967259 bytes.
std::expected<void, WavWriteError> WavWriter::write_bytes(const std::uint8_t* data,
                                                          std::size_t size) {
  if (fd_ < 0) return std::unexpected(WavWriteError{true, EBADF, std::strerror(EBADF)});
  // The data chunk must stay inside the 32-bit RIFF size (header - 8 + data bytes).
  if (data_bytes_ + size > 0xFFFFFFFFull - (header_bytes_ - 8))
    return std::unexpected(
        WavWriteError{false, 0, "Ill-formed WAVE file: data chunk exceeds the RIFF size limit"});
  while (size > 0) {
    const std::size_t room = capacity_ - buffer_.size();
    // Input larger than the free room is split: with capacity 8 and 6 bytes buffered, 5 new bytes
    // go in as 2, a flush, then 3.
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

// Safe to repeat, since later calls find fd_ at -1 and return success; the destructor relies on
// this. The descriptor is closed whatever fails, and a flush error is reported ahead of a patch or
// close error.
std::expected<void, WavWriteError> WavWriter::finalize() {
  if (fd_ < 0) return {};
  auto flushed = flush();
  std::uint8_t riff[4], data[4], frames[4];
  wav::put_u32(riff, wav::riff_size(header_bytes_, data_bytes_));
  wav::put_u32(data, static_cast<std::uint32_t>(data_bytes_));
  const std::uint64_t block = std::uint64_t{spec_.channels} * (spec_.bits_per_sample / 8);
  // The fact chunk counts frames, not samples: 800 bytes of 32-bit float stereo are 800 / 8 = 100.
  wav::put_u32(frames, static_cast<std::uint32_t>(data_bytes_ / block));
  int err = 0;
  if (!write_all_at(fd_, riff, 4, 4) ||
      !write_all_at(fd_, data, 4, static_cast<off_t>(data_size_offset_)) ||
      (fact_frames_offset_ != 0 &&
       !write_all_at(fd_, frames, 4, static_cast<off_t>(fact_frames_offset_))))
    err = errno;
  // A close error is kept only if patching succeeded, so the earlier cause is not hidden.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (!flushed) return flushed;
  if (err != 0) return std::unexpected(os_error(err));
  return {};
}

}  // namespace codec
