#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "mixbus/peak/kernels.h"
#include "testing/signals.h"

namespace fx::mixbus::peak {
namespace {

// One window's contents: the four signal rows, the variation row and the tables.
struct Window {
  std::vector<float> left, late_left, right, late_right, variation;
  std::vector<float> taps, bound;

  WindowView view() const {
    return {left.data(), late_left.data(), right.data(), late_right.data(), variation.data()};
  }
  const Taps* tap_rows() const { return reinterpret_cast<const Taps*>(taps.data()); }
};

std::vector<float> scaled(std::vector<float> v, float factor) {
  for (float& x : v) x *= factor;
  return v;
}

// Rows of noise with the given amplitude; the late shares a ramp of them, as the
// limiter makes them.
Window noise_window(std::uint64_t seed, double amplitude) {
  Window w;
  w.left = testing_support::noise(kWindow, seed, amplitude);
  w.right = testing_support::noise(kWindow, seed + 1, amplitude);
  w.late_left = w.left;
  w.late_right = w.right;
  for (unsigned j = 0; j < kWindow; ++j) {
    const float r = float(j % 128) / 128.0f;
    w.late_left[j] *= r;
    w.late_right[j] *= r;
  }
  w.variation = scaled(testing_support::noise(kWindow, seed + 2, 1.0), 0.5f);
  w.taps = testing_support::noise(kWindow * kPhases, seed + 3, 0.3);
  w.bound = testing_support::noise(kWindow - 1, seed + 4, 0.2);
  return w;
}

// Silence with one full-scale click at `frame`: shares must stay 0 elsewhere.
Window click_window(unsigned frame) {
  Window w = noise_window(7, 0.0);
  w.left[frame] = w.right[frame] = 1e6f;  // the limiter's clamp
  w.late_left[frame] = 0.25e6f;
  return w;
}

// Values near the bottom of the float range, where a flushed subnormal would
// show as a changed bit.
Window subnormal_window() {
  Window w = noise_window(11, 1.0);
  for (auto* row : {&w.left, &w.late_left, &w.right, &w.late_right}) *row = scaled(*row, 1e-38f);
  return w;
}

// The sums written out one phase and one frame at a time, in the kernels' order.
BoundaryShares reference_shares(const Window& w, unsigned f) {
  BoundaryShares s{};
  for (unsigned i = 0; i < kPhases; ++i) {
    for (unsigned j = 0; j < kWindow; ++j) {
      const float c = w.taps[j * kPhases + i];
      const float early_left = w.left[j] - w.late_left[j];
      const float early_right = w.right[j] - w.late_right[j];
      if (j < f) {
        s.previous_left[i] += c * early_left;
        s.current_left[i] += c * w.late_left[j];
        s.previous_right[i] += c * early_right;
        s.current_right[i] += c * w.late_right[j];
      } else {
        s.current_left[i] += c * early_left;
        s.next_left[i] += c * w.late_left[j];
        s.current_right[i] += c * early_right;
        s.next_right[i] += c * w.late_right[j];
      }
    }
  }
  return s;
}

std::vector<std::uint32_t> bits_of(const float* p, std::size_t n) {
  std::vector<std::uint32_t> out;
  for (std::size_t k = 0; k < n; ++k) out.push_back(std::bit_cast<std::uint32_t>(p[k]));
  return out;
}

std::vector<std::uint32_t> bits_of(const BoundaryShares& s) {
  return bits_of(&s.previous_left[0], sizeof s / sizeof(float));
}

struct WindowCase {
  std::string name;
  Window window;
};

std::vector<WindowCase> window_cases() {
  return {{"quiet noise", noise_window(1, 0.01)},
          {"loud noise", noise_window(2, 0.9)},
          {"clamped click at the start", click_window(0)},
          {"clamped click at the centre", click_window(64)},
          {"clamped click at the end", click_window(kWindow - 1)},
          {"subnormal values", subnormal_window()}};
}

// Boundary positions: the first frame of a block, either side of the centre,
// the last one.
constexpr unsigned kSplits[] = {1, 2, 63, 64, 65, 127, 128};

std::vector<Kernels> levels() {
  std::vector<Kernels> out{baseline_kernels()};
  if (__builtin_cpu_supports("avx")) out.push_back(avx_kernels());
  return out;
}

TEST(PeakKernels, EveryLevelGivesTheOneByOneSumsToTheBit) {
  for (const Kernels& k : levels()) {
    for (const WindowCase& c : window_cases()) {
      for (unsigned f : kSplits) {
        SCOPED_TRACE(std::string(k.name) + ", " + c.name + ", f = " + std::to_string(f));
        BoundaryShares got;
        k.boundary_shares(c.window.tap_rows(), c.window.view(), f, got);
        EXPECT_EQ(bits_of(got), bits_of(reference_shares(c.window, f)));
      }
    }
  }
}

TEST(PeakKernels, EveryLevelGivesTheOneByOneVariationTermsToTheBit) {
  for (const Kernels& k : levels()) {
    for (const WindowCase& c : window_cases()) {
      SCOPED_TRACE(std::string(k.name) + ", " + c.name);
      float want[kPhases] = {};
      for (unsigned i = 0; i < kPhases; ++i)
        for (unsigned j = i; j + 1 < kWindow; j += kPhases)
          want[i] += c.window.bound[j] * c.window.variation[j + 1];
      float got[kPhases];
      k.variation_terms(c.window.bound.data(), c.window.variation.data(), got);
      EXPECT_EQ(bits_of(got, kPhases), bits_of(want, kPhases));
    }
  }
}

}  // namespace
}  // namespace fx::mixbus::peak
