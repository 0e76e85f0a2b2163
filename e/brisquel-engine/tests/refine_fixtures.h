#pragma once
// Audio and notes the refinement tests build: takes in 16 kHz mono made of
// segments, and a simple zero-crossing pitch detector standing in for the real one.

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "brisquel/service/refinement.h"
#include "testing/signals.h"

namespace brisquel {
inline void PrintTo(const DetectedNote& n, std::ostream* os) {
  *os << "[" << n.start_ms << ", " << n.end_ms << "] pitch " << int(n.pitch) << " velocity "
      << int(n.velocity);
}
}  // namespace brisquel

namespace refine_test {

inline constexpr std::uint32_t kRate = 16000;

inline double hz(double pitch) {
  return 440.0 * std::exp2((pitch - 69.0) / 12.0);
}

inline std::size_t at_ms(double ms, std::uint32_t rate = kRate) {
  return static_cast<std::size_t>(ms * rate / 1000.0);
}

// A take of `total_ms` of silence to write segments into.
struct Take {
  std::vector<float> samples;
  explicit Take(double total_ms, std::uint32_t rate = kRate) : samples(at_ms(total_ms, rate)) {}

  // A sine of `pitch` over [a, b) ms; the phase runs on from time 0.
  Take& sine(double a_ms, double b_ms, double pitch, double amplitude) {
    const double f = hz(pitch);
    for (std::size_t i = at_ms(a_ms); i < at_ms(b_ms) && i < samples.size(); ++i)
      samples[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * f * i / kRate));
    return *this;
  }
  // Uniform noise over [a, b) ms.
  Take& noise(double a_ms, double b_ms, double amplitude, std::uint64_t seed = 7) {
    const auto n = testing_support::noise(at_ms(b_ms) - at_ms(a_ms), seed, amplitude);
    for (std::size_t k = 0; k < n.size() && at_ms(a_ms) + k < samples.size(); ++k)
      samples[at_ms(a_ms) + k] = n[k];
    return *this;
  }
  Take& scale(double a_ms, double b_ms, double gain) {
    for (std::size_t i = at_ms(a_ms); i < at_ms(b_ms) && i < samples.size(); ++i)
      samples[i] = static_cast<float>(samples[i] * gain);
    return *this;
  }
  pcm::AudioBuffer mono() const {
    return pcm::AudioBuffer(pcm::ChannelLayout::mono(), samples, kRate);
  }
};

inline brisquel::DetectedNote note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                                   std::uint8_t velocity = 100) {
  brisquel::DetectedNote n;
  n.start_ms = start;
  n.end_ms = end;
  n.pitch = pitch;
  n.velocity = velocity;
  return n;
}

// Frequency from the upward zero crossings of the mean-removed window, with
// linear interpolation between samples; none when too quiet or out of range.
inline std::optional<double> crossing_detector(std::span<const float> w, std::uint32_t rate,
                                               const brisquel::DetectorSettings& s) {
  if (w.size() < 2) return std::nullopt;
  double mean = 0.0;
  for (float x : w) mean += x;
  mean /= static_cast<double>(w.size());
  double power = 0.0;
  for (float x : w) power += (x - mean) * (x - mean);
  power /= static_cast<double>(w.size());
  if (power < std::max(s.min_mean_power, 1e-8)) return std::nullopt;
  std::optional<double> first;
  double last = 0.0;
  int crossings = 0;
  for (std::size_t i = 1; i < w.size(); ++i) {
    const double a = w[i - 1] - mean;
    const double b = w[i] - mean;
    if (a < 0.0 && b >= 0.0) {
      const double pos = static_cast<double>(i - 1) + a / (a - b);
      if (!first) first = pos;
      last = pos;
      ++crossings;
    }
  }
  if (crossings < 2) return std::nullopt;
  const double f = (crossings - 1) * static_cast<double>(rate) / (last - *first);
  if (f < s.lowest_hz || f > s.highest_hz) return std::nullopt;
  return f;
}

}  // namespace refine_test
