// Four compensated oscillators of four voices step side by side (next_samples): every lane
// must give what the oscillator's own next_sample gives, bit for bit, on both builds of the
// saw kernel, whether the four lanes take the vector step or each steps alone.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synth/compensated_oscillator.h"
#include "synth/oscillator/lanes.h"
#include "vector_math_roads.h"

namespace synth {
namespace {

class CompensatedLaneRoads : public testing_roads::VectorMathRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, CompensatedLaneRoads, testing::Values(true, false),
                         testing_roads::road_name);

std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Lane {
  double sample_rate;
  double start;      // cycles
  double frequency;  // Hz, first half
  double later;      // Hz, from the frequency change on
  double pulse_width;
};

CompensatedOscillator made(const Lane& l, Waveform w) {
  CompensatedOscillator o;
  o.sample_rate = l.sample_rate;
  o.phase = CompensatedPhase::at_sample_rate(l.sample_rate);
  o.waveform = w;
  o.phase.set_waveform(w);
  o.pulse_width = l.pulse_width;
  o.set_frequency(l.frequency);
  o.phase.reset_to(l.start);
  return o;
}

void expect_same(const CompensatedOscillator& a, const CompensatedOscillator& b) {
  EXPECT_EQ(bits(a.phase.phase_hi), bits(b.phase.phase_hi));
  EXPECT_EQ(bits(a.phase.phase_lo), bits(b.phase.phase_lo));
  EXPECT_EQ(bits(a.integrator), bits(b.integrator));
  EXPECT_EQ(bits(a.compensation), bits(b.compensation));
  EXPECT_EQ(bits(a.rate), bits(b.rate));
  EXPECT_EQ(bits(a.blep_width), bits(b.blep_width));
}

// Whether the saw kernel takes the four lanes' vector step at their present state (the
// probe has no effect on them).
bool vector_step(CompensatedOscillator* const o[4]) {
  oscillator_lanes::SawLanes in;
  for (int j = 0; j < 4; ++j) {
    in.phase_hi[j] = &o[j]->phase.phase_hi;
    in.phase_lo[j] = &o[j]->phase.phase_lo;
    in.period[j] = &o[j]->phase.period;
    in.width[j] = &o[j]->blep_width;
    in.rate[j] = &o[j]->rate;
  }
  oscillator_lanes::SawSteps out;
  return oscillator_lanes::saw_baseline(in, out);
}

TEST_P(CompensatedLaneRoads, EveryLaneStepsAsTheOscillatorAlone) {
  // Four lanes of their own rates and phases: lane 0 a bass note that starts just below its
  // wrap, lane 1 wraps every few dozen samples and starts just past its edge, lane 2 at
  // twice the sample rate starts at half a period (the ramp's own edge-free middle), lane 3
  // not finite (440 Hz) and then fast.
  const std::vector<Lane> lanes = {
      {48000.0, 1.0 - 1e-12, 55.0, 61.7, 0.5},
      {48000.0, 3e-4, 1234.5, 2049.0, 0.3},
      {96000.0, 0.5, 220.0, 110.0, 0.8},
      {48000.0, 0.37, kNaN, 3000.0, 0.05},
  };
  struct Case {
    Waveform waveforms[4];
    bool extreme;  // at the change lane 1 stops (rate 0: no step), lane 3 goes past the limit
    bool nan;      // lane 2's phase is made NaN at frame 300
    // States no node makes, which the vector step must still tell apart: lane 1's period is
    // half its oscillator's rate (clear of its edge yet wrapping), and lane 2's phase is set
    // below 0 at frame 100 (the step's wrap up from below).
    bool odd = false;
  };
  constexpr Waveform S = Waveform::Saw;
  const std::vector<Case> cases = {
      {{S, S, S, S}, false, false},
      {{S, S, S, S}, true, false},
      {{S, S, S, S}, false, true},
      {{S, S, S, S}, false, false, true},
      {{S, Waveform::Pulse, S, S}, false, false},
      {{Waveform::Triangle, S, S, Waveform::Sine}, false, false},
      {{Waveform::Pulse, Waveform::Pulse, Waveform::Triangle, Waveform::Triangle}, false, false},
  };
  constexpr int kFrames = 1200;
  constexpr int kChange = 500;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "waveforms " << static_cast<int>(k.waveforms[0])
                 << static_cast<int>(k.waveforms[1]) << static_cast<int>(k.waveforms[2])
                 << static_cast<int>(k.waveforms[3]) << " extreme " << k.extreme << " nan " << k.nan
                 << " odd " << k.odd);
    CompensatedOscillator together[4];
    CompensatedOscillator alone[4];
    for (int j = 0; j < 4; ++j) together[j] = alone[j] = made(lanes[j], k.waveforms[j]);
    if (k.odd) {
      CompensatedPhase half = CompensatedPhase::at_sample_rate(lanes[1].sample_rate / 2.0);
      half.waveform = Waveform::Saw;
      together[1].phase = alone[1].phase = half;
    }
    CompensatedOscillator* const o[4] = {&together[0], &together[1], &together[2], &together[3]};
    int vector_frames = 0;
    for (int f = 0; f < kFrames; ++f) {
      SCOPED_TRACE(testing::Message() << "frame " << f);
      if (f == kChange) {
        for (int j = 0; j < 4; ++j) {
          double hz = lanes[j].later;
          if (k.extreme && j == 1) hz = 0.0;
          if (k.extreme && j == 3) hz = 1e9;
          together[j].set_frequency(hz);
          alone[j].set_frequency(hz);
        }
      }
      if (k.nan && f == 300) together[2].phase.phase_hi = alone[2].phase.phase_hi = kNaN;
      if (k.odd && f == 100) {
        together[2].phase.phase_hi = alone[2].phase.phase_hi = -0.3 * together[2].phase.period;
      }
      if (vector_step(o)) ++vector_frames;
      double samples[4];
      CompensatedOscillator::next_samples(o, samples);
      for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(testing::Message() << "lane " << j);
        const double expected = alone[j].next_sample();
        ASSERT_EQ(bits(samples[j]), bits(expected));
        expect_same(together[j], alone[j]);
        if (testing::Test::HasFailure()) return;
      }
    }
    // The fixture reaches both ways: four saws mostly step together, and their wraps and
    // edges (and the stopped, limited or NaN lane) send them one by one.
    const bool saws =
        k.waveforms[0] == S && k.waveforms[1] == S && k.waveforms[2] == S && k.waveforms[3] == S;
    if (saws) {
      EXPECT_GT(vector_frames, kFrames / 8);
      EXPECT_LT(vector_frames, kFrames - 50);
    }
  }
}

}  // namespace
}  // namespace synth
