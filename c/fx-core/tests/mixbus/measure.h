#pragma once
// Steady-state sine measurements for the mix-bus stage tests.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>

namespace fx::mixbus::test {

// The amplitude of the frequency_hz component of `samples` (a whole number of
// its cycles long for a leak-free reading).
inline double sine_amplitude(std::span<const float> samples, double frequency_hz, double rate) {
  std::complex<double> sum = 0.0;
  for (std::size_t n = 0; n < samples.size(); ++n)
    sum += double(samples[n]) *
           std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz * double(n) / rate);
  return 2.0 * std::abs(sum) / double(samples.size());
}

inline double db(double ratio) {
  return 20.0 * std::log10(ratio);
}

}  // namespace fx::mixbus::test
