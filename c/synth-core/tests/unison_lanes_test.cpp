// The unison voice steps its oscillators side by side. Every lane must give what the
// band-limited oscillator's own scalar step gives, bit for bit, on both builds of the step
// (eight lanes a vector where the processor has the wide road, four on the baseline), for
// counts that fill the vectors and counts that leave them part-filled.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/generation.h"
#include "synth/unison_voice.h"
#include "vector_math_roads.h"

namespace synth {
namespace {

class UnisonLaneRoads : public testing_roads::VectorMathRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, UnisonLaneRoads, testing::Values(true, false),
                         testing_roads::road_name);

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// Per-oscillator controls that give every oscillator its own frequency (so phases wrap at
// different samples, some every few samples), level sign, pan and pulse width. Oscillator 2
// stands still (ratio 0: every division of its step is 0/0 or x/0) and oscillator 5 runs at
// the frequency limit.
std::vector<UnisonOscillatorControls> spread_controls(std::size_t count) {
  std::vector<UnisonOscillatorControls> o(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float k = static_cast<float>(i);
    o[i].ratio = i == 2 ? 0.0f : i == 5 ? 64.0f : 1.0f + 0.37f * k;
    o[i].fine_tune = 3.0f * k - 7.0f;
    o[i].level = (i % 2 == 0 ? 1.0f : -1.0f) * (0.4f + 0.21f * k);
    o[i].pan = 0.13f * k - 0.9f;
    o[i].restart_phase = 0.071f * k;
    o[i].pulse_width_offset = 0.06f * k - 0.4f;
  }
  return o;
}

TEST_P(UnisonLaneRoads, EveryLaneStepsAsTheScalarOscillator) {
  struct Case {
    Waveform waveform;
    std::size_t count;
  };
  std::vector<Case> cases;
  for (Waveform w : {Waveform::Saw, Waveform::Pulse, Waveform::Triangle, Waveform::Sine}) {
    for (std::size_t count : {1, 3, 4, 5, 8, 9, 12, 16}) cases.push_back({w, count});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "waveform " << static_cast<int>(k.waveform) << " count " << k.count);
    UnisonVoice v(48000.0f, k.waveform, k.count);
    UnisonControls c;
    c.detune = 37.0f;
    c.stereo_spread = 0.9f;
    c.normalization_exponent = 0.5f;
    c.level = 1.5f;
    c.pulse_width = 0.45f;
    c.note_start_phase = 0.2f;
    c.phase_span = 0.7f;
    const std::vector<UnisonOscillatorControls> o = spread_controls(k.count);
    v.restart_phases(c, o);

    std::vector<BandLimitedOscillator> scalar(k.count);
    const auto take_phases = [&] {
      const UnisonOscillators now = v.oscillators();
      for (std::size_t i = 0; i < k.count; ++i) {
        scalar[i].waveform = k.waveform;
        scalar[i].phase = now[i].oscillator.phase;
        scalar[i].triangle_state = now[i].oscillator.triangle_state;
      }
    };
    take_phases();
    for (int n = 0; n < 600; ++n) {
      SCOPED_TRACE(testing::Message() << "sample " << n);
      // A high pitch first (wraps every few samples at the top), then a low one; a restart
      // from another start phase in the middle of the low one.
      const float frequency = n < 250 ? 1500.0f : 97.0f;
      if (n == 400) {
        c.note_start_phase = 0.65f;
        v.restart_phases(c, o);
        take_phases();
      }
      const UnisonFrame f = v.render_sample(frequency, 0.0f, 0.0f, c, o);
      // The tuning the voice gave each oscillator this sample, stepped by the scalar form.
      const UnisonOscillators now = v.oscillators();
      const double gain = static_cast<double>(c.level) * v.normalization();
      double left = 0.0;
      double right = 0.0;
      for (std::size_t i = 0; i < k.count; ++i) {
        BandLimitedOscillator& s = scalar[i];
        s.increment = now[i].oscillator.increment;
        s.pulse_width = now[i].oscillator.pulse_width;
        s.leak = now[i].oscillator.leak;
        const float sample = s.sample();
        const double out = static_cast<double>(o[i].level) * static_cast<double>(sample) * gain;
        left += out * now[i].pan_gains[0];
        right += out * now[i].pan_gains[1];
        ASSERT_EQ(bits(f.outputs[i]), bits(static_cast<float>(out))) << "oscillator " << i;
        ASSERT_EQ(bits(now[i].oscillator.phase), bits(s.phase)) << "oscillator " << i;
        ASSERT_EQ(bits(now[i].oscillator.triangle_state), bits(s.triangle_state))
            << "oscillator " << i;
      }
      for (std::size_t i = k.count; i < kMaxUnisonOscillators; ++i) {
        ASSERT_EQ(bits(f.outputs[i]), 0u) << "past the count, output " << i;
      }
      ASSERT_EQ(bits(f.left), bits(static_cast<float>(left)));
      ASSERT_EQ(bits(f.right), bits(static_cast<float>(right)));
    }
  }
}

// The pan sums add the oscillators' terms in oscillator order. Oscillator 0 plays +0.5, j
// plays -0.5 and j + 1 a term smaller than half an ulp of 0.5: in order the large ones
// cancel first and the small one stays; with j and j + 1 swapped it is lost.
TEST_P(UnisonLaneRoads, PanSumsAddInOscillatorOrder) {
  const float tiny = std::ldexp(1.0f, -60);
  for (std::size_t count : {3, 4, 8, 9, 16}) {
    for (std::size_t j = 1; j + 1 < count; ++j) {
      SCOPED_TRACE(testing::Message() << "count " << count << " j " << j);
      UnisonVoice v(48000.0f, Waveform::Saw, count);
      UnisonControls c;
      c.detune = 0.0f;
      c.stereo_spread = 0.0f;
      c.normalization_exponent = 0.0f;
      c.note_start_phase = 0.75f;
      // At 0 Hz every saw stands at phase 0.75 and plays 0.5, panned to the centre.
      std::vector<UnisonOscillatorControls> o(count);
      for (UnisonOscillatorControls& x : o) {
        x.ratio = 0.0f;
        x.level = 0.0f;
      }
      o[0].level = 1.0f;
      o[j].level = -1.0f;
      o[j + 1].level = tiny;
      v.restart_phases(c, o);
      const UnisonFrame f = v.render_sample(440.0f, 0.0f, 0.0f, c, o);
      const float expected = tiny * 0.5f;
      EXPECT_EQ(bits(f.left), bits(expected));
      EXPECT_EQ(bits(f.right), bits(expected));
    }
  }
}

}  // namespace
}  // namespace synth
