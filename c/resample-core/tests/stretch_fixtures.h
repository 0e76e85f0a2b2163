#pragma once
// Small signal and buffer helpers shared by the stretch tests.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pcm/audio_buffer.h"

namespace resample::test {

inline pcm::AudioBuffer mono(std::vector<float> s, std::uint32_t rate) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), rate);
}

// Stereo from two equally long channels, interleaved or planar.
inline pcm::AudioBuffer stereo(const std::vector<float>& l, const std::vector<float>& r,
                               std::uint32_t rate, bool planar) {
  std::vector<float> s;
  s.reserve(l.size() * 2);
  if (planar) {
    s.insert(s.end(), l.begin(), l.end());
    s.insert(s.end(), r.begin(), r.end());
  } else {
    for (std::size_t i = 0; i < l.size(); ++i) {
      s.push_back(l[i]);
      s.push_back(r[i]);
    }
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(s), rate, planar);
}

// A sung-like test voice: a few harmonics with slow vibrato, notes that start
// after a short rest with a decaying noise burst every `note_frames` (so there are
// attacks).
inline std::vector<float> voice(std::size_t frames, double rate, std::size_t note_frames,
                                std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> out(frames);
  double phase = 0.0;
  double f0 = 180.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t in_note = i % note_frames;
    if (in_note == 0) f0 = 150.0 + 150.0 * (0.5 + 0.5 * u(gen));
    const double vib =
        1.0 + 0.01 * std::sin(2.0 * 3.14159265358979 * 5.0 * static_cast<double>(i) / rate);
    phase += 2.0 * 3.14159265358979 * f0 * vib / rate;
    // A rest of an eighth of the note lets the attack detector's level settle.
    const std::size_t rest = note_frames / 8;
    const double env = in_note < rest ? 0.0 : 0.3;
    const double burst = in_note >= rest && in_note < rest + 400
                             ? 0.6 * (1.0 - static_cast<double>(in_note - rest) / 400.0)
                             : 0.0;
    out[i] = static_cast<float>(
        env * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)) +
        burst * u(gen));
  }
  return out;
}

// Slices frames [a, b) of a mono or stereo buffer (same layout and order).
inline pcm::AudioBuffer frames_of(const pcm::AudioBuffer& b, std::uint64_t start,
                                  std::uint64_t end) {
  auto s = b.slice_frames(start, end);
  return s ? *s : pcm::AudioBuffer{};
}

}  // namespace resample::test
