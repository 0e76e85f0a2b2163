/*
 * Makes test signals and measures signals. The generators return one channel of a given length,
 * and the noise depends on nothing but its arguments; interleave and channel_block join channels
 * into one buffer. The measuring functions at the end estimate a frequency from zero crossings,
 * and a level with its fluctuation from windowed RMS values. The functions share no state.
 */
#include "testing/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace testing_support {

std::vector<float> sine(double frequency_hz, double sample_rate, std::size_t frames,
                        double amplitude, double phase) {
  std::vector<float> out(frames);
  const double w = 2.0 * std::numbers::pi * frequency_hz / sample_rate;
  for (std::size_t n = 0; n < frames; ++n)
    out[n] = static_cast<float>(amplitude * std::sin(w * static_cast<double>(n) + phase));
  return out;
}

std::vector<float> noise(std::size_t frames, std::uint64_t seed, double amplitude) {
  std::mt19937_64 rng(seed);
  std::vector<float> out(frames);
  for (auto& s : out) {
    // The top 53 bits fill a double's mantissa exactly. The standard fixes this generator's output
    // but not that of its distributions, so scaling by hand keeps a seed's samples the same across
    // libraries. With u = 0.25 and amplitude 0.5 the sample is -0.25.
    double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;  // [0, 1)
    s = static_cast<float>((2.0 * u - 1.0) * amplitude);
  }
  return out;
}

std::vector<float> pink_noise(std::size_t frames, std::uint64_t seed, double rms) {
  const std::vector<float> white = noise(frames, seed, 1.0);
  std::vector<double> pink(frames);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sum = 0;
  for (std::size_t n = 0; n < frames; ++n) {
    const double w = white[n];
    // Each line is a one-pole filter with its own corner; their sum approximates the fall of 3 dB
    // per octave of pink noise.
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    pink[n] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Set after the sum, so it adds the previous sample's noise to the next one. Moving it up
    // would change the spectrum.
    b6 = w * 0.115926;
    sum += pink[n] * pink[n];
  }
  // Sets the RMS and not the peak, so single samples may lie well above rms. Empty or silent input
  // gets scale 0 instead of a division by zero.
  const double scale = frames > 0 && sum > 0.0 ? rms / std::sqrt(sum / frames) : 0.0;
  std::vector<float> out(frames);
  for (std::size_t n = 0; n < frames; ++n) out[n] = static_cast<float>(pink[n] * scale);
  return out;
}

std::vector<float> clicks(std::size_t frames, std::size_t interval, std::size_t first,
                          float amplitude) {
  std::vector<float> out(frames, 0.0f);
  // An interval of 0 would keep the loop below from advancing.
  if (interval == 0) return out;
  for (std::size_t n = first; n < frames; n += interval) out[n] = amplitude;
  return out;
}

std::vector<float> vowel(double sample_rate, std::size_t frames, double f0_hz, double f1_hz,
                         double f2_hz, double amplitude) {
  std::vector<double> x(frames, 0.0);
  const double period = sample_rate / f0_hz;
  // Pulses fall between samples, so each is split over two neighbours by distance: at 100.25,
  // sample 100 gets 0.75 and sample 101 gets 0.25. Rounding to whole samples would shift the
  // pitch.
  for (double at = 0.0; at < static_cast<double>(frames); at += period) {
    const auto i = static_cast<std::size_t>(at);
    const double frac = at - static_cast<double>(i);
    x[i] += 1.0 - frac;
    if (i + 1 < frames) x[i + 1] += frac;
  }
  // A two-pole resonator that works in place, so the second call filters the output of the first.
  // A positive bandwidth keeps r below 1, and with it the filter stable.
  const auto resonate = [&](double hz, double bandwidth_hz) {
    const double r = std::exp(-std::numbers::pi * bandwidth_hz / sample_rate);
    const double a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * hz / sample_rate);
    const double a2 = -r * r;
    double y1 = 0.0, y2 = 0.0;
    for (double& v : x) {
      const double y = v + a1 * y1 + a2 * y2;
      y2 = y1;
      y1 = y;
      v = y;
    }
  };
  resonate(f1_hz, 80.0);
  resonate(f2_hz, 100.0);
  // The resonators' gain varies with their frequencies, so the result is scaled to make its
  // largest magnitude equal amplitude.
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  std::vector<float> out(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    out[n] = static_cast<float>(peak > 0.0 ? x[n] * amplitude / peak : 0.0);
  }
  return out;
}

std::vector<float> interleave(const std::vector<std::vector<float>>& channels) {
  if (channels.empty()) return {};
  // The first channel sets the length; the others must be at least as long. Channels {1, 2} and
  // {3, 4} give 1, 3, 2, 4, whereas the planar form of channel_block gives 1, 2, 3, 4.
  const std::size_t frames = channels.front().size();
  std::vector<float> out(frames * channels.size());
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t c = 0; c < channels.size(); ++c) out[f * channels.size() + c] = channels[c][f];
  return out;
}

std::vector<float> channel_block(const std::vector<std::vector<float>>& channels, bool planar) {
  if (!planar) return interleave(channels);
  std::vector<float> out;
  for (const auto& channel : channels) out.insert(out.end(), channel.begin(), channel.end());
  return out;
}

double crossing_frequency(std::span<const float> x, double sample_rate) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (std::size_t n = 1; n < x.size(); ++n) {
    if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
      // Places the crossing on the straight line between the two samples: -0.25 and 0.75 cross a
      // quarter of a sample after n - 1.
      const double t = static_cast<double>(n - 1) + x[n - 1] / static_cast<double>(x[n - 1] - x[n]);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  // Crossings bound one period fewer than their number: 11 over 1000 samples at 48000 Hz give 10 *
  // 48000 / 1000 = 480 Hz.
  return count > 1 ? (count - 1) * sample_rate / (last - first) : 0.0;
}

LevelAndWobble level_and_wobble(std::span<const float> x, std::size_t from, std::size_t window) {
  std::vector<double> rms;
  // Takes whole windows and drops the rest: 250 samples with a window of 100 give two.
  for (std::size_t a = from; window > 0 && a + window <= x.size(); a += window) {
    double sum = 0.0;
    for (std::size_t n = a; n < a + window; ++n) sum += double{x[n]} * x[n];
    rms.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  if (rms.empty()) return {};
  double mean = 0.0, square = 0.0;
  for (const double r : rms) mean += r;
  mean /= static_cast<double>(rms.size());
  for (const double r : rms) square += (r - mean) * (r - mean);
  // The level is the mean window RMS in dB, the wobble the standard deviation in percent of that
  // mean. Windows of 0.4 and 0.6 give about -6 dB and 20 percent.
  return {20.0 * std::log10(mean),
          100.0 * std::sqrt(square / static_cast<double>(rms.size())) / mean};
}

}  // namespace testing_support
