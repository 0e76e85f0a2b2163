#pragma once
// Small songs written by the engine's job tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "codec/wav_export.h"
#include "pcm/audio_buffer.h"
#include "tamblin/resources.h"
#include "testing/signals.h"

namespace engine_test {

// A stereo sine of `frames` frames at `rate`.
inline pcm::AudioBuffer stereo_sine(std::uint64_t frames, std::uint32_t rate = 44100,
                                    double amplitude = 0.5) {
  const auto mono = testing_support::sine(220, rate, frames, amplitude);
  std::vector<float> samples;
  samples.reserve(2 * frames);
  for (float s : mono) {
    samples.push_back(s);
    samples.push_back(s * 0.5f);
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), rate);
}

inline void write_song(const std::filesystem::path& path, std::uint64_t frames,
                       std::uint32_t rate = 44100) {
  auto written = codec::write_wav_export(path, stereo_sine(frames, rate));
  ASSERT_TRUE(written.has_value()) << written.error();
}

// Four seconds of a C major triad over its root an octave down (22.05 kHz,
// both channels alike), which any chord analysis reads as C.
inline void write_c_major_song(const std::filesystem::path& path) {
  const std::uint32_t rate = 22050;
  const std::size_t frames = 4 * rate;
  std::vector<float> triad(frames, 0.0f);
  for (double hz : {130.81, 261.63, 329.63, 392.0}) {
    const auto tone = testing_support::sine(hz, rate, frames, 0.15);
    for (std::size_t i = 0; i < frames; ++i) triad[i] += tone[i];
  }
  auto written = codec::write_wav_export(
      path, pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                             testing_support::interleave({triad, triad}), rate));
  ASSERT_TRUE(written.has_value()) << written.error();
}

// A resource environment that knows only the given variables.
inline tamblin::ResourceEnvironment environment(std::map<std::string, std::string> vars) {
  tamblin::ResourceEnvironment env;
  env.variable = [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  return env;
}

}  // namespace engine_test
