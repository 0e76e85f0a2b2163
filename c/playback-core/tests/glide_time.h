#pragma once
// Measures a one-pole glide by its step response rather than its coefficient.

#include <cmath>
#include <cstdint>

namespace glide_test {

// Samples until a glide from `from` toward `to` has covered 1 - 1/e of the way:
// its time constant. `step` advances the glide one sample and returns its value.
template <class Step>
std::uint32_t time_constant_samples(float from, float to, Step step) {
  const double goal = (1.0 - std::exp(-1.0)) * std::fabs(double{to} - from);
  for (std::uint32_t n = 1; n <= 10'000'000; ++n) {
    if (std::fabs(double{step()} - from) >= goal) return n;
  }
  return 0;
}

}  // namespace glide_test
