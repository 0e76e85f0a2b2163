#pragma once
// Chord songs synthesised in the test, written as 16-bit WAV files and decoded by
// the engine's own loader: plucked or sine triads over a sustained root bass, as a
// spread stereo mix, the same mix as one channel, or as two equal channels.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "codec/wav_writer.h"

namespace harmony_test {

struct SynthChord {
  std::array<int, 3> tones;  // MIDI notes of the triad
  int bass;                  // MIDI note of the root bass; 0 for none
};

enum class Voice {
  Pluck,  // harmonics 1..8 falling as 1/k, each decaying, the upper ones faster
  Sine,   // one sustained sine per tone
};

enum class Channels {
  SpreadStereo,  // the triad's tones panned apart, the bass in the middle
  Mono,          // the same mix as one channel
  DualMono,      // the same mix on both channels
};

inline double midi_hz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Left and right gains of the triad's three tones in the spread mix.
inline constexpr std::array<std::array<float, 2>, 3> kPan = {
    {{0.7f, 0.3f}, {0.35f, 0.65f}, {0.6f, 0.4f}}};

// A sine of `hz` whose amplitude starts at `level` and falls by exp(-rate t),
// advanced sample by sample by one complex rotation (fast enough to write many
// seconds of song in a test).
class Partial {
 public:
  Partial(double hz, double level, double decay_per_second, std::uint32_t rate)
      : value_(0.0, level),
        step_(std::polar(std::exp(-decay_per_second / rate), 2.0 * std::numbers::pi * hz / rate)) {}
  double next() {
    const double out = value_.imag();
    value_ *= step_;
    return out;
  }

 private:
  std::complex<double> value_;
  std::complex<double> step_;
};

// Left and right channels, `seconds` per chord, every chord struck at its start.
inline std::array<std::vector<float>, 2> synth_chords(const std::vector<SynthChord>& chords,
                                                      double seconds, std::uint32_t rate,
                                                      Voice voice) {
  const auto per_chord = static_cast<std::size_t>(std::lround(seconds * rate));
  std::array<std::vector<float>, 2> out;
  for (auto& c : out) c.assign(per_chord * chords.size(), 0.0f);
  for (std::size_t c = 0; c < chords.size(); ++c) {
    std::array<std::vector<Partial>, 3> tones;
    for (std::size_t n = 0; n < 3; ++n) {
      const double f = midi_hz(chords[c].tones[n]);
      if (voice == Voice::Sine) {
        tones[n].emplace_back(f, 0.12, 0.0, rate);
      } else {
        for (int k = 1; k <= 8 && k * f < 0.45 * rate; ++k)
          tones[n].emplace_back(k * f, 0.2 / k, 1.2 + 0.4 * k, rate);
      }
    }
    std::vector<Partial> bass;
    if (chords[c].bass > 0) bass.emplace_back(midi_hz(chords[c].bass), 0.15, 0.0, rate);
    const std::size_t first = c * per_chord;
    for (std::size_t i = 0; i < per_chord; ++i) {
      const double t = static_cast<double>(i) / rate;
      double left = 0.0, right = 0.0;
      for (std::size_t n = 0; n < 3; ++n) {
        double tone = 0.0;
        for (Partial& p : tones[n]) tone += p.next();
        left += 2.0 * kPan[n][0] * tone;
        right += 2.0 * kPan[n][1] * tone;
      }
      for (Partial& p : bass) {
        const double b = p.next();
        left += b;
        right += b;
      }
      // A 5 ms fade at both ends of a chord keeps the changes free of clicks.
      const double edge = std::min({1.0, t / 0.005, (seconds - t) / 0.005});
      out[0][first + i] = static_cast<float>(left * edge);
      out[1][first + i] = static_cast<float>(right * edge);
    }
  }
  return out;
}

// The song as a 16-bit WAV file in the given channel arrangement.
inline std::filesystem::path write_synth_song(const std::filesystem::path& path,
                                              const std::vector<SynthChord>& chords, double seconds,
                                              std::uint32_t rate, Voice voice, Channels channels) {
  const auto lr = synth_chords(chords, seconds, rate, voice);
  const bool mono = channels == Channels::Mono;
  auto writer = codec::WavWriter::create(
      path, codec::WavSpec{static_cast<std::uint16_t>(mono ? 1 : 2), rate, 16, false});
  EXPECT_TRUE(writer) << path;
  if (!writer) return path;
  for (std::size_t i = 0; i < lr[0].size(); ++i) {
    const float mid = 0.5f * (lr[0][i] + lr[1][i]);
    if (channels == Channels::SpreadStereo) {
      (void)writer->write_i16(codec::float_to_pcm16(lr[0][i]));
      (void)writer->write_i16(codec::float_to_pcm16(lr[1][i]));
    } else {
      (void)writer->write_i16(codec::float_to_pcm16(mid));
      if (!mono) (void)writer->write_i16(codec::float_to_pcm16(mid));
    }
  }
  EXPECT_TRUE(writer->finalize());
  return path;
}

}  // namespace harmony_test
