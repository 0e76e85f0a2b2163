#include "synth/compensated_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include "synth/compensated_oscillator.h"
#include "synth/numeric.h"

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CompensatedPhase phase_at(double hi, double lo = 0.0) {
  CompensatedPhase p = CompensatedPhase::at_sample_rate(48000.0);
  p.phase_hi = hi;
  p.phase_lo = lo;
  return p;
}

TEST(CompensatedPhaseAdvance, WrapsAndReportsTheCrossing) {
  struct Case {
    double start, rate, time;
    bool wrapped;
    double crossing;
    int direction;
    double end;
  };
  const Case cases[] = {
      {47999.0, 2.0, 1.0, true, 0.5, 1, 1.0},
      {50.0, -100.0, 1.0, true, 0.5, -1, 47950.0},
      {0.0, -100.0, 1.0, false, 1.0, 0, 47900.0},  // the wrap at 0 was already reported
      {100.0, 0.0, 1.0, false, 1.0, 0, 100.0},
      {47000.0, 1000.0, 1.0, true, 1.0, 1, 0.0},  // lands exactly on the period
      {100.0, -100.0, 1.0, true, 1.0, -1, 0.0},   // lands exactly on 0: stays 0
      {10.0, 440.0, 1.0, false, 1.0, 0, 450.0},
  };
  for (const Case& c : cases) {
    CompensatedPhase p = phase_at(c.start);
    const PhaseAdvance a = p.advance(c.rate, c.time);
    SCOPED_TRACE(c.start);
    EXPECT_EQ(a.wrapped, c.wrapped);
    EXPECT_EQ(a.time, c.crossing);
    if (c.wrapped) {
      EXPECT_EQ(a.direction, c.direction);
    }
    EXPECT_EQ(p.phase_hi + p.phase_lo, c.end);
    EXPECT_EQ(a.start_fraction, c.start / 48000.0);
    // The step without fractions moves the phase and reports the wrap alike.
    CompensatedPhase q = phase_at(c.start);
    const PhaseAdvance b = q.step(c.rate, c.time);
    EXPECT_EQ(b.wrapped, a.wrapped);
    EXPECT_EQ(b.time, a.time);
    EXPECT_EQ(b.direction, a.direction);
    EXPECT_EQ(q.phase_hi, p.phase_hi);
    EXPECT_EQ(q.phase_lo, p.phase_lo);
  }
  CompensatedPhase p = phase_at(47999.0);
  EXPECT_EQ(p.advance(2.0, 1.0).end_fraction, 1.0 / 48000.0);
}

TEST(CompensatedPhaseAdvance, FractionsAreClampedAndNaNReadsAsZero) {
  CompensatedPhase p = phase_at(kNaN);
  EXPECT_EQ(p.advance(0.0, 1.0).start_fraction, 0.0);
  // Just below the period: the plain quotient rounds to 1.0.
  CompensatedPhase q = phase_at(std::nextafter(48000.0, 0.0), -1e-13);
  EXPECT_EQ(q.advance(0.0, 1.0).start_fraction, 0.9999999999999999);
}

TEST(CompensatedPhaseAdvance, LongRunStaysExactInHertzFrames) {
  // 1e6 frames at a rate with a long binary expansion: the double-double phase
  // keeps the exact count that a plain binary64 sum loses.
  CompensatedPhase p = phase_at(0.0);
  const double rate = 440.1;
  double plain = 0.0;
  long double wide = 0.0L;
  for (int i = 0; i < 1000000; ++i) {
    p.advance(rate, 1.0);
    plain = std::fmod(plain + rate, 48000.0);
    wide = std::fmod(wide + static_cast<long double>(rate), 48000.0L);
  }
  const long double got = static_cast<long double>(p.phase_hi) + p.phase_lo;
  EXPECT_LT(std::fabs(static_cast<double>(got - wide)), 1e-9);
  EXPECT_GT(std::fabs(static_cast<double>(plain - wide)), 1e-9);
}

TEST(CompensatedPhaseReset, PhaseAndTriangle) {
  struct Case {
    double cycles;
    double phase;
    double triangle;
  };
  const Case cases[] = {
      {-0.25, 0.75 * 48000.0, 0.0}, {2.5, 0.5 * 48000.0, 1.0},      {kNaN, 0.0, -1.0},
      {INFINITY, 0.0, -1.0},        {0.125, 0.125 * 48000.0, -0.5}, {0.875, 0.875 * 48000.0, -0.5},
  };
  for (const Case& c : cases) {
    CompensatedPhase p = CompensatedPhase::at_sample_rate(48000.0);
    p.triangle_auxiliary = 3.0;
    p.reset_to(c.cycles);
    SCOPED_TRACE(c.cycles);
    EXPECT_EQ(p.phase_hi + p.phase_lo, c.phase);
    EXPECT_EQ(p.triangle_state, c.triangle);
    EXPECT_EQ(p.triangle_auxiliary, 0.0);
  }
  CompensatedPhase p = CompensatedPhase::at_sample_rate(48000.0);
  p.reset_to_binary32(-0.25f);
  EXPECT_EQ(p.phase_hi, 36000.0);
}

TEST(CompensatedPhaseReset, PhaseKeepsTheProductError) {
  // 0.1 x 48000 is not exact in binary64: lo carries the rounding error.
  CompensatedPhase p = CompensatedPhase::at_sample_rate(48000.0);
  p.reset_to(0.1);
  EXPECT_EQ(p.phase_lo, std::fma(0.1, 48000.0, -p.phase_hi));
}

TEST(CompensatedPhaseWaveform, TriangleIsInitialisedOnlyOnEntry) {
  CompensatedPhase p = CompensatedPhase::at_sample_rate(48000.0);
  p.reset_to(0.5);
  p.set_waveform(Waveform::Triangle);
  EXPECT_EQ(p.triangle_state, 1.0);
  p.triangle_state = 0.25;
  p.set_waveform(Waveform::Triangle);
  EXPECT_EQ(p.triangle_state, 0.25);
  p.set_waveform(Waveform::Saw);
  EXPECT_EQ(p.triangle_state, 0.25);
  EXPECT_EQ(p.waveform, Waveform::Saw);
}

TEST(CompensatedPhaseFrequency, LimitsToTheAudioBand) {
  struct Case {
    double hz;
    double stored;
  };
  const Case cases[] = {
      {30000.0, 21600.0}, {-5.0, 0.0}, {kNaN, 440.0}, {INFINITY, 440.0}, {1000.0, 1000.0}};
  for (const Case& c : cases) {
    CompensatedPhase p = CompensatedPhase::at_sample_rate(48000.0);
    p.set_frequency(c.hz);
    EXPECT_EQ(p.frequency, c.stored) << c.hz;
    CompensatedPhase q = CompensatedPhase::at_sample_rate(48000.0);
    q.set_frequency_binary32(static_cast<float>(c.hz));
    EXPECT_EQ(q.frequency, c.stored) << c.hz;
  }
  CompensatedPhase p = CompensatedPhase::at_sample_rate(48000.0);
  p.set_frequency(440.0);
  EXPECT_EQ(p.increment, 440.0 / 48000.0);
  EXPECT_EQ(p.quarter_rate, 0.25 * (440.0 / 48000.0));
  p.set_frequency(10.0);
  EXPECT_EQ(p.quarter_rate, 1.0 / (0.15 * 48000.0));
  EXPECT_NEAR(p.quarter_rate, 1.0 / 7200.0, 1e-18);
  // The binary32 form limits in binary32: 21600.5 is not representable there.
  CompensatedPhase q = CompensatedPhase::at_sample_rate(44100.0);
  q.set_frequency_binary32(30000.0f);
  EXPECT_EQ(q.frequency, static_cast<double>(44100.0f * 0.45f));
}

// A held frequency stores what it stored last; each step changes one thing the rate, step
// width and leak follow (or plants other values in them) and must leave what a fresh
// oscillator set to the same frequency holds.
TEST(CompensatedOscillatorFrequency, AHeldFrequencyFollowsEachChangeAsAFreshOneDoes) {
  struct Step {
    const char* what;
    double hz;
    double sample_rate;
    bool planted;  // the three fields are overwritten before the call
  } steps[] = {
      {"first", 220.0, 48000.0, false},
      {"held", 220.0, 48000.0, false},
      {"held, fields overwritten", 220.0, 48000.0, true},
      {"the frequency", 330.0, 48000.0, false},
      {"the sample rate", 330.0, 96000.0, false},
      {"back to the first rate", 330.0, 48000.0, false},
      {"beyond the limit", 30000.0, 48000.0, false},
      {"another value beyond it", 40000.0, 48000.0, false},
      {"NaN", kNaN, 48000.0, false},
      {"NaN again, fields overwritten", kNaN, 48000.0, true},
      {"negative", -5.0, 48000.0, false},
      {"a low one, the leak at its floor", 10.0, 48000.0, false},
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  CompensatedOscillator held;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    held.sample_rate = s.sample_rate;
    if (s.planted) held.rate = held.blep_width = held.leak = -3.0;
    held.set_frequency(s.hz);
    CompensatedOscillator fresh;
    fresh.sample_rate = s.sample_rate;
    fresh.set_frequency(s.hz);
    EXPECT_EQ(bits(held.rate), bits(fresh.rate));
    EXPECT_EQ(bits(held.blep_width), bits(fresh.blep_width));
    EXPECT_EQ(bits(held.leak), bits(fresh.leak));
  }
}

// The same bits, or both NaN (which NaN an operation passes on is the compiler's choice).
bool same_value_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

// A whole-frame step takes the product's error as +0 without computing it; a step of half
// the rate over two frames has the same product and computes its error, so both must
// leave the same phase bits and report the same wrap.
TEST(CompensatedPhaseStep, AWholeFrameStepsAsTheSameProductOverTwoHalves) {
  const double rates[] = {0.0,    -0.0,  440.0,  21600.0, -440.0,   47999.75,
                          1e-300, 1e300, -1e300, kNaN,    INFINITY, -INFINITY};
  const double starts[][2] = {{0.0, 0.0}, {24000.0, 1e-12}, {47999.9, -3e-12}, {1e-9, 0.0}};
  for (double rate : rates) {
    for (const auto& start : starts) {
      CompensatedPhase whole = phase_at(start[0], start[1]);
      CompensatedPhase halves = whole;
      const PhaseAdvance a = whole.step(rate, 1.0);
      const PhaseAdvance b = halves.step(rate * 0.5, 2.0);
      EXPECT_TRUE(same_value_bits(whole.phase_hi, halves.phase_hi)) << rate << " from " << start[0];
      EXPECT_TRUE(same_value_bits(whole.phase_lo, halves.phase_lo)) << rate << " from " << start[0];
      EXPECT_EQ(a.wrapped, b.wrapped) << rate;
      EXPECT_EQ(a.direction, b.direction) << rate;
    }
  }
}

// The position in the period as the double-double reduction computes it with the
// product's error always taken; the oscillator leaves that error out only where it is +0.
double reference_position(const CompensatedPhase& phase, double k) {
  const double P = phase.period;
  const double p = k * P;
  const double pe = std::fma(k, P, -p);
  const TwoSum a = two_sum(phase.phase_hi, -p);
  const TwoSum b = two_sum(a.sum, (a.error + phase.phase_lo) - pe);
  const double q = b.sum / P;
  return q + (std::fma(-q, P, b.sum) + b.error) / P;
}

TEST(CompensatedPositions, GiveTheBitsOfTheFullReduction) {
  const double multiples[] = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5, 0.3, 0.95, -0.05, 2.0};
  const double periods[] = {48000.0,  44100.0,  1536000.0, 0x1p-1000, 0x1p-1010,
                            0x1p1000, 0x1p1010, INFINITY,  kNaN,      -48000.0};
  const double phases[][2] = {{0.0, 0.0},          {0.0, -0.0}, {12345.678, 1e-13},
                              {47999.999, -2e-12}, {-0.0, 0.0}, {0x1p-1074, 0.0},
                              {1e305, 1e288}};
  for (double period : periods) {
    for (const auto& at : phases) {
      CompensatedPhase phase = CompensatedPhase::at_sample_rate(period);
      phase.phase_hi = at[0];
      phase.phase_lo = at[1];
      for (double k : multiples) {
        EXPECT_TRUE(same_value_bits(CompensatedOscillator::position(phase, k),
                                    reference_position(phase, k)))
            << "k " << k << " period " << period << " phase " << at[0];
      }
    }
  }
}

// The saw as the oscillator defines it: the reduced position decides whether a step
// correction applies, else twice the position past the half period; clamped to [-1, 1].
double reference_saw(const CompensatedPhase& phase, double b) {
  const double u = CompensatedOscillator::reduced_position(phase, 0.0);
  double sample = 0.0;
  if (b > 0.0 && u >= 0.0 && u < b) {
    const double t = u / b;
    sample = std::fma(t, t, 2.0 * (u - t));
  } else if (b > 0.0 && u > -b && u < 0.0) {
    const double t = u / b;
    sample = std::fma(-t, t, 2.0 * (u - t));
  } else {
    sample = 2.0 * CompensatedOscillator::position(phase, 0.5);
  }
  return std::min(std::max(sample, -1.0), 1.0);
}

// The saw skips the reduced position where the phase is surely clear of both edges; at
// and around the edges' borders, the half period, the period's ends and outside the
// range, with every kind of width, it must give the bits of the full decision.
TEST(CompensatedSaw, GivesTheBitsOfTheFullEdgeDecision) {
  const double periods[] = {48000.0, 44100.0, 8000.0, 1.0, -48000.0, INFINITY, kNaN};
  const double widths[] = {0.0092, 1e-6, 0.45, 0.25, 0.5, 0.6, 0.0, -0.01, kNaN};
  for (double P : periods) {
    for (double b : widths) {
      const double edge = P * b;
      const double margin = P * b * (1.0 + 1e-6) + P * 1e-9;
      const double his[] = {0.0,
                            -0.0,
                            0x1p-1074,
                            edge,
                            std::nextafter(edge, 0.0),
                            std::nextafter(edge, INFINITY),
                            margin,
                            std::nextafter(margin, 0.0),
                            std::nextafter(margin, INFINITY),
                            2.0 * edge,
                            0.5 * P,
                            std::nextafter(0.5 * P, 0.0),
                            P - margin,
                            std::nextafter(P - margin, P),
                            P - edge,
                            std::nextafter(P - edge, 0.0),
                            std::nextafter(P, 0.0),
                            P,
                            1.2 * P,
                            -0.25 * P,
                            kNaN};
      const double los[] = {0.0, 1e-12, -1e-12, -0.0};
      for (double hi : his) {
        for (double lo : los) {
          CompensatedOscillator o;
          o.waveform = Waveform::Saw;
          o.phase = CompensatedPhase::at_sample_rate(P);
          o.phase.phase_hi = hi;
          o.phase.phase_lo = lo;
          o.blep_width = b;
          o.rate = 0.0;  // the phase stays where it is
          const double expected = reference_saw(o.phase, b);
          EXPECT_TRUE(same_value_bits(o.next_sample(), expected))
              << "period " << P << " width " << b << " phase " << hi << " + " << lo;
        }
      }
    }
  }
}

// The pulse's edge corrections and the sine's choice of position as the oscillator
// defines them, each edge's reduced position always computed.
struct Correction {
  double constant = 0.0;
  double polynomial = 0.0;
};
Correction reference_correction(double u, double b) {
  if (!(b > 0.0)) return {};
  const double t = u / b;
  if (u >= 0.0 && u < b) return {-1.0, (2.0 - t) * t};
  if (u > -b && u < 0.0) return {1.0, (2.0 + t) * t};
  return {};
}
double reference_pulse(const CompensatedPhase& phase, double width, double b) {
  const double raw = CompensatedOscillator::position(phase, width);
  double uw = raw;
  if (raw > 0.5) {
    uw = CompensatedOscillator::position(phase, width + 1.0);
  } else if (raw < -0.5) {
    uw = CompensatedOscillator::position(phase, width - 1.0);
  }
  const double u0 = CompensatedOscillator::reduced_position(phase, 0.0);
  const double naive = raw < 0.0 ? 1.0 : -1.0;
  const Correction e0 = reference_correction(u0, b);
  const Correction ew = reference_correction(uw, b);
  return ((e0.constant + naive) - ew.constant) + (e0.polynomial - ew.polynomial);
}
double reference_sine(const CompensatedPhase& phase) {
  const double u = CompensatedOscillator::position(phase, 0.5);
  const double sample =
      std::abs(u) <= 0.25 ? std::sin(u * -(2.0 * std::numbers::pi))
                          : std::sin(CompensatedOscillator::position(phase, u >= 0.0 ? 1.0 : 0.0) *
                                     (2.0 * std::numbers::pi));
  return std::min(std::max(sample, -1.0), 1.0);
}

// Phases at and one ulp either side of each anchor (a fraction of the period) moved by
// each offset (fractions of the period, scaled by the step width where marked), and a
// sweep over two periods from half a period below 0.
std::vector<double> phases_around(double P, double b, std::initializer_list<double> anchors) {
  const double margin = b * (1.0 + 1e-6) + 1e-9;
  const double offsets[] = {0.0, b, -b, margin, -margin, 2.0 * margin, -2.0 * margin, 1e-9, -1e-9};
  std::vector<double> out = {kNaN, INFINITY, -INFINITY};
  constexpr int kSweep = 97;
  for (int j = 0; j < kSweep; ++j) out.push_back((-0.5 + 2.0 * j / kSweep) * P);
  for (double a : anchors) {
    for (double d : offsets) {
      const double x = (a + d) * P;
      out.insert(out.end(), {x, std::nextafter(x, -INFINITY), std::nextafter(x, INFINITY)});
    }
  }
  return out;
}

// The pulse skips an edge's reduced position where the phase is surely clear of that edge,
// and the sine its half-period position in the outer quarters; both must give the bits of
// the full decisions around every border, outside the period and for odd periods and
// widths.
TEST(CompensatedPulseAndSine, GiveTheBitsOfTheFullDecisions) {
  const double periods[] = {48000.0, 44100.0, 1.0, -48000.0, INFINITY, kNaN};
  const double step_widths[] = {0.0092, 0.45, 0.0, 0.6, kNaN};
  const double pulse_widths[] = {0.5, 0.05, 0.95, 0.3, 1.2, kNaN};
  for (double P : periods) {
    for (double b : step_widths) {
      for (double w : pulse_widths) {
        for (double hi : phases_around(P, b, {0.0, w, w - 1.0, w + 1.0, 1.0, -1.0, 0.5})) {
          for (double lo : {0.0, 1e-12, -1e-12}) {
            CompensatedPhase phase = CompensatedPhase::at_sample_rate(P);
            phase.phase_hi = hi;
            phase.phase_lo = lo;
            EXPECT_TRUE(same_value_bits(CompensatedOscillator::pulse_value(phase, w, b),
                                        reference_pulse(phase, w, b)))
                << "period " << P << " step " << b << " width " << w << " phase " << hi;
          }
        }
      }
    }
    for (double hi : phases_around(P, 0.0, {0.25, 0.75, -1.0, 2.0, 0.0, 1.0, 0.5})) {
      CompensatedOscillator o;
      o.waveform = Waveform::Sine;
      o.phase = CompensatedPhase::at_sample_rate(P);
      o.phase.phase_hi = hi;
      o.rate = 0.0;
      const double expected = reference_sine(o.phase);
      EXPECT_TRUE(same_value_bits(o.next_sample(), expected)) << "period " << P << " " << hi;
    }
  }
}

}  // namespace
}  // namespace synth
