#pragma once
// Measurements on rendered audio for the string and operator tests: pitch by
// autocorrelation, level at one frequency, RMS envelopes and the time of a 60 dB decay.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace synth::testing_signal {

// Fundamental in Hz: the autocorrelation peak between rate / max_hz and rate / min_hz
// lags, refined by a parabola through its neighbours.
inline double pitch_hz(std::span<const float> x, double rate, double min_hz, double max_hz) {
  const std::size_t lo = static_cast<std::size_t>(std::floor(rate / max_hz));
  const std::size_t hi = static_cast<std::size_t>(std::ceil(rate / min_hz));
  std::vector<double> r(hi + 2, 0.0);
  for (std::size_t lag = lo > 1 ? lo - 1 : 1; lag <= hi + 1; ++lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < x.size(); ++i) sum += double(x[i]) * x[i + lag];
    r[lag] = sum / double(x.size() - lag);
  }
  std::size_t best = std::max<std::size_t>(lo, 1);
  for (std::size_t lag = best; lag <= hi; ++lag) {
    if (r[lag] > r[best]) best = lag;
  }
  const double a = r[best - 1], b = r[best], c = r[best + 1];
  const double den = a - 2.0 * b + c;
  const double shift = den < 0.0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
  return rate / (double(best) + shift);
}

// Amplitude of the component at `hz` (Goertzel over the whole span).
inline double amplitude_at(std::span<const float> x, double rate, double hz) {
  const double w = 2.0 * M_PI * hz / rate;
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(w * double(i));
    im -= x[i] * std::sin(w * double(i));
  }
  return 2.0 * std::hypot(re, im) / double(x.size());
}

inline double rms(std::span<const float> x) {
  double sum = 0.0;
  for (float v : x) sum += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
}

inline double peak(std::span<const float> x) {
  double m = 0.0;
  for (float v : x) m = std::max(m, double(std::fabs(v)));
  return m;
}

// Seconds for a 60 dB fall: a least-squares line through the RMS levels (dB) of
// `window`-frame pieces from `from` on, until the level is `span_db` below the first.
inline double decay_seconds_60(std::span<const float> x, double rate, std::size_t from,
                               std::size_t window, double span_db = 40.0) {
  std::vector<double> t, db;
  double first = 0.0;
  for (std::size_t at = from; at + window <= x.size(); at += window) {
    const double level = 20.0 * std::log10(rms(x.subspan(at, window)) + 1e-30);
    if (t.empty()) first = level;
    if (level < first - span_db) break;
    t.push_back(double(at - from) / rate);
    db.push_back(level);
  }
  const double n = double(t.size());
  double st = 0, sd = 0, stt = 0, std_ = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sd += db[i];
    stt += t[i] * t[i];
    std_ += t[i] * db[i];
  }
  const double slope = (n * std_ - st * sd) / (n * stt - st * st);
  return -60.0 / slope;
}

}  // namespace synth::testing_signal
