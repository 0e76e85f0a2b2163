/*
 * Loads a whole file into memory and decodes it at fixed offsets, which fits only files with a
 * plain 44-byte header.
 */
#pragma once
// Reading back the 16-bit stereo stem files the tests produce.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace demix_test {

struct Wav16 {
  std::uint64_t file_bytes = 0;
  std::uint32_t data_bytes = 0;  // from the header
  std::vector<std::int16_t> samples;
};

inline Wav16 read_wav16(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  Wav16 wav;
  wav.file_bytes = f.size();
  // A file too short for a header keeps its size but reports no data and no samples.
  if (f.size() < 44) return wav;
  wav.data_bytes = f[40] | (f[41] << 8) | (f[42] << 16) | (std::uint32_t{f[43]} << 24);
  // Reads to the end of the file whatever data_bytes says, and drops a lone last byte.
  for (std::size_t i = 44; i + 1 < f.size(); i += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(f[i] | (f[i + 1] << 8)));
  }
  return wav;
}

}  // namespace demix_test
