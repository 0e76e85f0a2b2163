/*
 * Weights each spectral bin by how far it lasts over neighbouring frames against how far it
 * spreads over neighbouring bins, using a soft mask made from two running medians. The
 * whole-sequence call cuts a window around each frame, clipped at both ends, and passes it to the
 * routine that also serves the single-frame call. Bins outside lo to hi, or past the shortest
 * frame, stay zero.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "spectrum/total_order.h"
#include "tonality/harmonic_persistence.h"

namespace tonality {

namespace {

// The harmonic spectrum of neighbours[at], reading every frame up to n bins.
std::vector<float> persistence_of(std::span<const fft::SpectrumFrame> neighbours, std::size_t at,
                                  std::size_t lo, std::size_t hi, std::size_t n) {
  constexpr float kSmallestNormal = 1.1754944e-38f;  // 2^-126
  const auto& x = neighbours[at].magnitudes;
  std::vector<float> result(x.size(), 0.0f);
  if (n == 0) return result;
  // One slot per neighbour, so the span must hold at most 2 * kPersistenceReach + 1 frames.
  std::array<float, 2 * kPersistenceReach + 1> in_time{};
  std::array<float, 17> in_frequency{};
  // n is at least 1 here, so n - 1 cannot wrap; lo above last leaves the result all zero.
  const std::size_t last = std::min(hi, n - 1);
  for (std::size_t k = lo; k <= last; ++k) {
    std::size_t m = 0;
    for (const fft::SpectrumFrame& frame : neighbours) in_time[m++] = frame.magnitudes[k];
    const float h = spectrum::total_order_median(std::span(in_time.data(), m));
    m = 0;
    // With enough bins, k = 3 reads 0 to 11 and k = 20 reads 12 to 28, the 17 values the array
    // holds.
    const std::size_t k0 = k >= 8 ? k - 8 : 0;
    const std::size_t k1 = std::min(k + 8, n - 1);
    for (std::size_t j = k0; j <= k1; ++j) in_frequency[m++] = x[j];
    const float p = spectrum::total_order_median(std::span(in_frequency.data(), m));
    const float h2 = h * h;
    // h = 3 and p = 1 keep 0.9 of the bin, h = p keeps half. The floor stops a bin with both
    // medians zero from dividing 0 by 0.
    result[k] = x[k] * h2 / std::fmax(h2 + p * p, kSmallestNormal);
  }
  return result;
}

std::size_t shortest(std::span<const fft::SpectrumFrame> frames) {
  std::size_t n = frames.empty() ? 0 : frames.front().magnitudes.size();
  for (const auto& f : frames) n = std::min(n, f.magnitudes.size());
  return n;
}

}  // namespace

std::vector<std::vector<float>> harmonic_persistence(std::span<const fft::SpectrumFrame> frames,
                                                     std::size_t lo, std::size_t hi) {
  std::vector<std::vector<float>> out;
  out.reserve(frames.size());
  const std::size_t n = shortest(frames);
  const std::size_t count = frames.size();
  for (std::size_t t = 0; t < count; ++t) {
    // t is unsigned, hence the comparison before subtracting. Near the start the window is shorter
    // and the frame's own place in it is t - t0.
    const std::size_t t0 = t >= kPersistenceReach ? t - kPersistenceReach : 0;
    const std::size_t t1 = std::min(t + kPersistenceReach, count - 1);
    out.push_back(persistence_of(frames.subspan(t0, t1 - t0 + 1), t - t0, lo, hi, n));
  }
  return out;
}

std::vector<float> harmonic_persistence_frame(std::span<const fft::SpectrumFrame> neighbours,
                                              std::size_t at, std::size_t lo, std::size_t hi) {
  if (at >= neighbours.size()) return {};
  return persistence_of(neighbours, at, lo, hi, shortest(neighbours));
}

}  // namespace tonality
