#pragma once
// Small WAV files and sessions for the export tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/wav_export.h"
#include "tamblin/practice_session.h"
#include "tamblin/song_loading.h"
#include "testing/temp_dir.h"

namespace tamblin::export_test {

namespace fs = std::filesystem;

// A file of `frames` frames holding `value` in every sample.
inline fs::path write_constant_wav(const fs::path& path, pcm::ChannelLayout layout,
                                   std::uint32_t rate, std::uint64_t frames, float value) {
  pcm::AudioBuffer audio(layout, std::vector<float>(frames * layout.channels(), value), rate);
  auto written = codec::write_wav_export(path, audio);
  EXPECT_TRUE(written) << written.error().message();
  return path;
}

// The samples of a written export as the 16-bit values stored.
inline std::vector<std::int16_t> pcm16_of(const fs::path& path,
                                          pcm::ChannelLayout* layout = nullptr) {
  auto decoded = decode_song_file(path.string());
  EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error());
  if (!decoded) return {};
  if (layout != nullptr) *layout = decoded->layout;
  std::vector<std::int16_t> out;
  for (float s : decoded->samples)
    out.push_back(static_cast<std::int16_t>(std::lround(s * 32768.0f)));
  return out;
}

inline std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tamblin::export_test
