#pragma once
// A streaming RIFF/WAVE writer: the header is written at creation with zero
// sizes, samples go through a write buffer, and finalising patches the RIFF and
// data sizes (and, for float data, the frame count of its fact chunk). A writer
// dropped unfinalised finalises itself, so every file left on disk is a valid
// WAV file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace codec {

struct WavSpec {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 44100;
  std::uint16_t bits_per_sample = 16;
  bool float_samples = false;  // IEEE float data (format tag 3) instead of integer PCM
};

struct WavWriteError {
  bool is_io = true;  // an operating-system error, else a format error of the writer
  int os_error = 0;
  std::string text;
};

class WavWriter {
 public:
  // Creates (or replaces) the file at `path` and writes the header: 44 bytes for
  // integer PCM, 58 for float data (18-byte format chunk and a fact chunk).
  static std::expected<WavWriter, WavWriteError> create(const std::filesystem::path& path,
                                                        const WavSpec& spec,
                                                        std::size_t buffer_bytes = 8192);
  WavWriter(WavWriter&&) noexcept;
  WavWriter& operator=(WavWriter&&) noexcept;
  ~WavWriter();

  std::expected<void, WavWriteError> write_i16(std::int16_t sample);
  std::expected<void, WavWriteError> write_bytes(const std::uint8_t* data, std::size_t size);
  // Flushes, patches the two size fields and closes. A second call does nothing.
  std::expected<void, WavWriteError> finalize();

  std::uint64_t data_bytes() const noexcept { return data_bytes_; }
  const WavSpec& spec() const noexcept { return spec_; }

 private:
  WavWriter(int fd, WavSpec spec, std::size_t buffer_bytes, std::size_t header_bytes,
            std::size_t data_size_offset, std::size_t fact_frames_offset);
  std::expected<void, WavWriteError> flush();

  int fd_ = -1;
  WavSpec spec_;
  std::vector<std::uint8_t> buffer_;
  std::size_t capacity_ = 8192;
  std::uint64_t data_bytes_ = 0;
  std::size_t header_bytes_ = 44;
  std::size_t data_size_offset_ = 40;
  std::size_t fact_frames_offset_ = 0;  // 0: no fact chunk
};

// 16-bit conversion of a float sample: clamp to [-1, 1], scale by 32767 (so -1 gives
// -32767, never -32768), truncate toward zero; NaN becomes 0.
std::int16_t float_to_pcm16(float sample) noexcept;

}  // namespace codec
