#pragma once
// Test signals: deterministic mono sample sequences.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testing_support {

// amplitude * sin(2π f n / rate + phase), computed in double.
std::vector<float> sine(double frequency_hz, double sample_rate, std::size_t frames,
                        double amplitude = 0.5, double phase = 0.0);

// Uniform white noise in [-amplitude, amplitude) from a fixed-seed generator.
std::vector<float> noise(std::size_t frames, std::uint64_t seed = 1, double amplitude = 0.5);

// Pink noise (-3 dB per octave, Kellet's filter over white noise from a fixed
// seed) scaled to exactly `rms`.
std::vector<float> pink_noise(std::size_t frames, std::uint64_t seed = 1, double rms = 0.1);

// Single-sample clicks of `amplitude` every `interval` frames, starting at `first`.
std::vector<float> clicks(std::size_t frames, std::size_t interval, std::size_t first = 0,
                          float amplitude = 1.0f);

// A sustained synthetic vowel: pulses at f0_hz (a fractional pulse position split
// between its two neighbouring samples) through two cascaded two-pole resonators at
// the formant frequencies f1_hz and f2_hz (bandwidths 80 and 100 Hz), scaled to a
// peak of `amplitude`. Computed in double.
std::vector<float> vowel(double sample_rate, std::size_t frames, double f0_hz = 150.0,
                         double f1_hz = 800.0, double f2_hz = 1400.0, double amplitude = 0.5);

// Interleaves equally long channels frame by frame.
std::vector<float> interleave(const std::vector<std::vector<float>>& channels);

// Equally long channels as one sample block: channel after channel when planar,
// interleaved otherwise.
std::vector<float> channel_block(const std::vector<std::vector<float>>& channels, bool planar);

// Frequency (Hz) of a clean tone from its rising zero crossings, each placed by linear
// interpolation between its two samples; 0 with fewer than two crossings.
double crossing_frequency(std::span<const float> x, double sample_rate);

// The mean level of a signal's short-time RMS in dB, and its wobble: the standard
// deviation of that RMS over its mean, in percent. Windows of `window` frames from frame
// `from` on; nothing (0, 0) without a whole window.
struct LevelAndWobble {
  double mean_db = 0.0;
  double percent = 0.0;
};
LevelAndWobble level_and_wobble(std::span<const float> x, std::size_t from, std::size_t window);

}  // namespace testing_support
