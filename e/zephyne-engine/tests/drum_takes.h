#pragma once
// Generated drum takes for the conversion tests: 120 BPM, a decaying 60 Hz burst on
// the odd beats and a noise burst on the even ones, starting 250 ms in.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace zephyne::testing {

struct DrumTake {
  std::vector<float> mono;
  std::vector<double> onsets_ms;
  std::uint32_t rate = 44100;
};

inline DrumTake make_drum_take(int beats, std::uint32_t rate = 44100, float level = 1.0f) {
  DrumTake take;
  take.rate = rate;
  take.mono.assign(static_cast<std::size_t>((0.5 * beats + 0.5) * rate), 0.0f);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const std::size_t burst = rate / 5;
  for (int beat = 0; beat < beats; ++beat) {
    const double ms = 250.0 + 500.0 * beat;
    take.onsets_ms.push_back(ms);
    const auto start = static_cast<std::size_t>(ms * rate / 1000.0);
    for (std::size_t i = 0; i < burst; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(rate);
      take.mono[start + i] +=
          level * (beat % 2 == 0
                       ? 0.9f * std::exp(-t * 18.0f) *
                             static_cast<float>(std::sin(2.0 * std::numbers::pi * 60.0 * t))
                       : 0.5f * std::exp(-t * 40.0f) * noise(rng));
    }
  }
  return take;
}

}  // namespace zephyne::testing
