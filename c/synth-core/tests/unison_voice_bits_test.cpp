// The unison voice's arithmetic is pinned: faster forms of its per-sample step must give
// the same bits. Each case renders a few thousand samples with steady or moving pitch
// and controls and hashes every frame and the oscillators' final state; the hashes were
// recorded from the plain step that recomputed everything every sample.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "synth/unison_voice.h"
#include "testing/bits_hash.h"

namespace synth {
namespace {

enum class Motion {
  Steady,   // every control held
  Glide,    // the frequency moves every sample
  Vibrato,  // frequency offset, pulse width modulation and level move every sample
  Sweep,    // detune, stereo spread, exponent and per-oscillator controls step now and then
  Wild,     // non-finite and out-of-range inputs among ordinary ones
  // Every input held for runs of 61 samples, then one of them alone steps: the frequency
  // (also to NaN), the offset, the pulse width modulation, a voice control or one
  // oscillator's control. Every oscillator's controls are given, so nothing else changes.
  HeldRuns,
};

struct BitsCase {
  const char* name;
  Waveform waveform;
  std::size_t count;
  float rate;
  Motion motion;
  bool restart;
  std::uint64_t expected;
};

std::uint64_t render_hash(const BitsCase& k, int samples) {
  UnisonVoice v(k.rate, k.waveform, k.count);
  UnisonControls c;
  c.detune = 12.0f;
  c.stereo_spread = 0.5f;
  c.phase_span = 0.8f;
  std::vector<UnisonOscillatorControls> o(k.count);
  for (std::size_t i = 0; i < k.count; ++i) {
    o[i].fine_tune = static_cast<float>(static_cast<int>(i % 3) - 1);
    o[i].level = 0.7f + 0.1f * static_cast<float>(i % 4);
  }
  if (k.restart) v.restart_phases(c, o);
  struct {
    float frequency = 220.0f, offset = 0.0f, pwm = 0.0f;
  } held;
  testing_support::BitsHash hash;
  for (int n = 0; n < samples; ++n) {
    const float t = static_cast<float>(n);
    float f = 220.0f;
    float offset = 0.0f;
    float pwm = 0.0f;
    switch (k.motion) {
      case Motion::Steady:
        break;
      case Motion::Glide:
        f = 110.0f + 0.37f * t;
        break;
      case Motion::Vibrato:
        offset = 3.0f * std::sin(0.01f * t);
        pwm = 0.3f * std::sin(0.003f * t);
        c.level = 1.0f + 0.5f * std::sin(0.002f * t);
        break;
      case Motion::Sweep:
        if (n % 97 == 0) {
          c.detune = static_cast<float>(n % 2400) * 0.5f;
          c.stereo_spread = static_cast<float>(n % 10) * 0.1f;
          c.normalization_exponent = static_cast<float>(n % 7) / 6.0f;
          for (std::size_t i = 0; i < k.count; ++i) {
            o[i].pan = static_cast<float>((n / 97 + static_cast<int>(i)) % 5) * 0.4f - 0.8f;
            o[i].ratio = 1.0f + static_cast<float>((n / 97) % 3);
            o[i].pulse_width_offset = static_cast<float>(i % 3) * 0.1f;
          }
        }
        break;
      case Motion::Wild:
        f = n % 53 == 0 ? NAN : n % 61 == 0 ? 1e9f : n % 67 == 0 ? -50.0f : 330.0f + t;
        offset = n % 71 == 0 ? INFINITY : 0.0f;
        pwm = n % 73 == 0 ? NAN : 2.0f * std::sin(0.001f * t);
        c.normalization_exponent = n % 79 == 0 ? NAN : 0.5f;
        c.detune = n % 83 == 0 ? -INFINITY : 3000.0f;
        if (!o.empty()) o[0].ratio = n % 89 == 0 ? NAN : 100.0f;
        break;
      case Motion::HeldRuns:
        if (n % 61 == 0) {
          const float step = static_cast<float>(n / 366 + 1);
          switch (n / 61 % 6) {
            case 0:
              held.frequency = 220.0f + 3.0f * step;
              break;
            case 1:
              held.offset = 0.5f * step;
              break;
            case 2:
              held.pwm = 0.02f * step;
              break;
            case 3:
              c.detune = 12.0f + step;
              break;
            case 4:
              o[k.count / 2].fine_tune = -2.0f * step;
              break;
            default:
              held.frequency = NAN;
              break;
          }
        }
        f = held.frequency;
        offset = held.offset;
        pwm = held.pwm;
        break;
    }
    // Missing per-oscillator controls count as defaults: every other case passes one fewer.
    const bool drop_last = k.motion != Motion::HeldRuns && n % 2 == 1;
    const std::span<const UnisonOscillatorControls> per(o.data(), o.size() - (drop_last ? 1 : 0));
    const UnisonFrame fr = v.render_sample(f, offset, pwm, c, per);
    for (float x : fr.outputs) hash.add(x);
    hash.add(fr.left);
    hash.add(fr.right);
    if (k.restart && n == samples / 2) v.restart_phases(c, o);
  }
  for (const UnisonOscillator& u : v.oscillators()) {
    const BandLimitedOscillator& b = u.oscillator;
    for (float x : {b.phase, b.increment, b.leak, b.triangle_state, b.pulse_width}) hash.add(x);
  }
  return hash.h;
}

TEST(UnisonVoiceBits, FramesAndStateKeepTheirBits) {
  const BitsCase cases[] = {
      {"saw 8 steady", Waveform::Saw, 8, 48000.0f, Motion::Steady, true, 0x11715c3d5a50b8d9},
      {"saw 8 gliding", Waveform::Saw, 8, 48000.0f, Motion::Glide, true, 0x47eec0ea0680e800},
      {"pulse 16 vibrato", Waveform::Pulse, 16, 44100.0f, Motion::Vibrato, false,
       0x84a9b0c8d49c55c6},
      {"triangle 7 gliding", Waveform::Triangle, 7, 48000.0f, Motion::Glide, true,
       0x9537e57a635a5747},
      {"triangle 5 sweeping", Waveform::Triangle, 5, 96000.0f, Motion::Sweep, false,
       0xf93d9a508a8ab4e9},
      {"sine 3 sweeping", Waveform::Sine, 3, 48000.0f, Motion::Sweep, true, 0x515e1e83399041a7},
      {"saw 1 vibrato", Waveform::Saw, 1, 8000.0f, Motion::Vibrato, false, 0xbcfe39bc32babca9},
      {"pulse 4 wild", Waveform::Pulse, 4, 48000.0f, Motion::Wild, true, 0xdb0b9d5bf39ae320},
      {"triangle 2 wild", Waveform::Triangle, 2, 22050.0f, Motion::Wild, false, 0x790b1d56275a27ed},
      {"saw 8 held runs", Waveform::Saw, 8, 48000.0f, Motion::HeldRuns, true, 0x490281113ae8dfe2},
      {"pulse 16 held runs", Waveform::Pulse, 16, 44100.0f, Motion::HeldRuns, false,
       0x90241afae0b5b029},
      {"triangle 3 held runs", Waveform::Triangle, 3, 96000.0f, Motion::HeldRuns, true,
       0xaf103edb97f41273},
      {"sine 5 held runs", Waveform::Sine, 5, 48000.0f, Motion::HeldRuns, true, 0xe45eb7fe63173841},
      {"saw 16 wild", Waveform::Saw, 16, 48000.0f, Motion::Wild, true, 0x9d2c6de915064171},
      {"saw 5 sweeping", Waveform::Saw, 5, 96000.0f, Motion::Sweep, false, 0xf929e30b0211db2b},
      {"saw 7 vibrato", Waveform::Saw, 7, 22050.0f, Motion::Vibrato, true, 0x74f00692783ee3f7},
      {"saw 1 held runs", Waveform::Saw, 1, 8000.0f, Motion::HeldRuns, false, 0x3ee43f55301aa183},
  };
  for (const BitsCase& k : cases) {
    const std::uint64_t h = render_hash(k, 4096);
    EXPECT_EQ(h, k.expected) << k.name;
    if (h != k.expected) std::printf("%s: 0x%016llx\n", k.name, static_cast<unsigned long long>(h));
  }
}

}  // namespace
}  // namespace synth
