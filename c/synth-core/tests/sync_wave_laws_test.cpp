/*
 * Checks three layers of waveform generation: the compensated oscillator on its own, the
 * closed-form integrals of a waveform over one or two phase segments, and the filter laws that
 * turn such integrals into output samples. The integrals are compared with a brute-force midpoint
 * sum built on wave_at, while the filter laws are checked by hand-computed first frames and by
 * running two states side by side. A law step changes the state it receives, so each comparison
 * gives every run its own state and feeds both the same frequencies in the same order.
 */
#include "synth/sync_wave_laws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

#include "synth/compensated_oscillator.h"
#include "synth/sync_filter_law.h"

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CompensatedOscillator oscillator(Waveform w, double hz, double cycles, double blep) {
  CompensatedOscillator o;
  o.phase = CompensatedPhase::at_sample_rate(48000.0);
  o.phase.reset_to(cycles);
  o.rate = hz;
  o.blep_width = blep;
  // The leak grows with frequency but has a floor of 1 / 7200. The two meet near 26.7 Hz; at 440
  // Hz the first term wins with about 0.0023, and at 0 Hz the floor applies.
  o.leak = std::max(0.25 * hz / 48000.0, 1.0 / (0.15 * 48000.0));
  o.waveform = w;
  return o;
}

TEST(CompensatedOscillator, SamplesAtItsEdgesAndQuarters) {
  struct Case {
    const char* name;
    Waveform waveform;
    double cycles;
    double blep;
    double expected;
    double tolerance;
  };
  // All cases run at 0 Hz, so the phase stays where it was set and the sample depends on the shape
  // and edge correction alone. At phase 0 the plain saw is -1 and the correction adds 1, which
  // lands on the middle of the step. Just below the correction width that addition has faded to
  // almost nothing.
  const Case cases[] = {
      {"saw at 0 is the step's middle", Waveform::Saw, 0.0, 0.01, 0.0, 0.0},
      {"saw just below the width is uncorrected", Waveform::Saw, 0.00999999, 0.01,
       2 * 0.00999999 - 1.0, 1e-6},
      {"saw mid-cycle", Waveform::Saw, 0.75, 0.01, 0.5, 1e-15},
      {"sine at a quarter", Waveform::Sine, 0.25, 0.0, 1.0, 1e-16},
      {"sine at 0", Waveform::Sine, 0.0, 0.0, 0.0, 0.0},
      {"sine at 0.9", Waveform::Sine, 0.9, 0.0, std::sin(2.0 * std::numbers::pi * 0.9), 1e-15},
      {"pulse edge at 0 with correction", Waveform::Pulse, 0.0, 0.01, 0.0, 1e-15},
      {"pulse edge at width with correction", Waveform::Pulse, 0.5, 0.01, 0.0, 1e-15},
  };
  for (const Case& c : cases) {
    CompensatedOscillator o = oscillator(c.waveform, 0.0, c.cycles, c.blep);
    EXPECT_NEAR(o.next_sample(), c.expected, c.tolerance) << c.name;
  }
}

TEST(CompensatedOscillator, UncorrectedPulseIsExactlyPlusOneThenMinusOne) {
  CompensatedOscillator o = oscillator(Waveform::Pulse, 480.0, 0.0, 0.0);
  o.pulse_width = 0.25;
  for (int i = 0; i < 300; ++i) {
    // Frame 25 sits exactly at the width and must already be -1, so a phase that falls short by a
    // single rounding step fails there.
    const double position = static_cast<double>(i % 100) / 100.0;  // 100 frames a cycle
    EXPECT_EQ(o.next_sample(), position < 0.25 ? 1.0 : -1.0) << i;
  }
}

TEST(CompensatedOscillator, LongSineRunStaysOnTheExactPhase) {
  // 440 Hz over 10 s: the double-double phase keeps the sine within a few ulps of the
  // exactly reduced argument.
  CompensatedOscillator o = oscillator(Waveform::Sine, 440.0, 0.0, 0.0);
  double worst = 0.0;
  for (long n = 0; n < 480000; ++n) {
    // The phase is reduced in integers, where n * 440 modulo 48000 has no rounding, so the
    // reference does not drift as n grows.
    const double expected =
        std::sin(2.0 * std::numbers::pi * static_cast<double>((n * 440) % 48000) / 48000.0);
    worst = std::max(worst, std::abs(o.next_sample() - expected));
  }
  EXPECT_LT(worst, 1e-13);
}

TEST(CompensatedOscillator, TriangleWithoutLeakStaysBounded) {
  CompensatedOscillator o = oscillator(Waveform::Triangle, 997.0, 0.1, 997.0 / 48000.0);
  // With no leak, nothing makes an accumulated offset decay, so the bounds have to hold by
  // themselves over about 4150 cycles. They are 1 for the output and 2 for the integrator.
  o.leak = 0.0;
  for (int i = 0; i < 200000; ++i) {
    const double y = o.next_sample();
    ASSERT_GE(y, -1.0);
    ASSERT_LE(y, 1.0);
    ASSERT_GE(o.integrator, -2.0);
    ASSERT_LE(o.integrator, 2.0);
  }
}

SyncSegments one_segment(double t0, double t1, double offset, double rate) {
  SyncSegments s;
  s.segments[0] = {t0, t1, offset, rate};
  s.count = 1;
  return s;
}

// The frame from 0 to 1 is cut at u, where a sync would fall. The two parts share that time, so
// they leave no gap and no overlap, while phase and rate may both jump.
SyncSegments two_segments(double u, double offset0, double rate0, double offset1, double rate1) {
  SyncSegments s;
  s.segments[0] = {0.0, u, offset0, rate0};
  s.segments[1] = {u, 1.0, offset1, rate1};
  s.count = 2;
  return s;
}

// The naive waveform at a phase, for the numeric reference.
double wave_at(Waveform w, double phase, double width) {
  const double x = sync_wrap(phase);
  switch (w) {
    case Waveform::Sine:
      return std::sin(2.0 * std::numbers::pi * x);
    case Waveform::Saw:
      return 2.0 * x - 1.0;
    case Waveform::Pulse:
      return x < width ? 1.0 : -1.0;
    case Waveform::Triangle:
      // The triangle is -1 at phase 0, 0 at 0.25 and 1 at 0.5.
      return 1.0 - 4.0 * std::abs(x - 0.5);
  }
  return 0.0;
}

// Midpoint rule with 400000 points per segment in long double: within a few 1e-6 of the
// integral even across the waveform's jumps.
double numeric_integral(Waveform w, double width, double base, const SyncSegments& s,
                        const std::function<double(double)>& weight) {
  long double total = 0.0L;
  for (std::size_t n = 0; n < s.count; ++n) {
    const SyncSegmentSpan& seg = s.segments[n];
    if (!(seg.begin < seg.end)) continue;
    const long steps = 400000;
    const long double h = (static_cast<long double>(seg.end) - seg.begin) / steps;
    // The phase advances from the start of its segment, but the weight below is evaluated at the
    // frame time t. In a second segment that begins at 0.4 the first point has almost no phase
    // advance yet a weight taken near t = 0.4.
    const double phi0 = sync_wrap(seg.phase_offset + base);
    for (long i = 0; i < steps; ++i) {
      const long double t = seg.begin + (i + 0.5L) * h;
      const double phase = static_cast<double>(phi0 + seg.rate * (t - seg.begin));
      total += wave_at(w, phase, width) * weight(static_cast<double>(t)) * h;
    }
  }
  return static_cast<double>(total);
}

TEST(SyncWaveLaws, IntegralsMatchANumericReference) {
  struct Case {
    const char* name;
    Waveform waveform;
    double width;
    double base;
    SyncSegments segments;
  };
  // The cases place jumps and corners inside the segments. The narrow pulse runs from 0.1 to 1.4
  // and so crosses 0.2, 1.0 and 1.2; the reversed pulse rises from 0.6 to 0.84 and falls back to
  // 0.28, crossing its width of 0.7 both ways. The slow sine has a rate below 0.0398, the switch
  // point tested further down, so it covers the series branch.
  const Case cases[] = {
      {"saw wrapping once", Waveform::Saw, 0.5, 0.0, one_segment(0.0, 1.0, 0.7, 0.6)},
      {"hard-synced saw", Waveform::Saw, 0.5, 0.1, two_segments(0.4, 0.55, 0.9, 0.0, 0.9)},
      {"narrow pulse, both edges", Waveform::Pulse, 0.2, 0.0, one_segment(0.0, 1.0, 0.1, 1.3)},
      {"reversed pulse", Waveform::Pulse, 0.7, 0.0, two_segments(0.3, 0.6, 0.8, 0.84, -0.8)},
      {"triangle over its peak", Waveform::Triangle, 0.5, 0.25, one_segment(0.0, 1.0, 0.1, 0.7)},
      {"synced triangle", Waveform::Triangle, 0.5, 0.0, two_segments(0.5, 0.8, 1.1, 0.0, 1.1)},
      {"sine", Waveform::Sine, 0.5, 0.0, two_segments(0.35, 0.2, 0.9, 0.0, 0.9)},
      {"slow sine", Waveform::Sine, 0.5, 0.0, one_segment(0.0, 1.0, 0.3, 0.01)},
  };
  for (const Case& c : cases) {
    const std::array<double, 4> m =
        wave_kernel_moments(c.width, c.base, c.waveform, c.segments, cubic_spline_pieces);
    for (std::size_t j = 0; j < 4; ++j) {
      // Each kernel is a cubic in t, stored as four coefficients from the constant term upwards,
      // so kernel j starts at index 4 * j.
      const auto* k = &cubic_spline_pieces[4 * j];
      const double reference =
          numeric_integral(c.waveform, c.width, c.base, c.segments,
                           [k](double t) { return k[0] + t * (k[1] + t * (k[2] + t * k[3])); });
      EXPECT_NEAR(m[j], reference, 1e-5) << c.name << " kernel " << j;
    }
    struct Weight {
      double c, d;
    };
    // The first two weights are 1 - t and t, the falling and rising halves of a triangle kernel.
    // The third has no special symmetry, so swapped or dropped coefficients would show.
    for (const Weight w : {Weight{1.0, -1.0}, Weight{0.0, 1.0}, Weight{0.3, 2.0}}) {
      const double reference = numeric_integral(c.waveform, c.width, c.base, c.segments,
                                                [w](double t) { return w.c + w.d * t; });
      EXPECT_NEAR(wave_linear_integral(c.width, c.base, c.waveform, c.segments, w.c, w.d),
                  reference, 1e-5)
          << c.name << " weight " << w.c << " + " << w.d << " t";
    }
  }
}

TEST(SyncWaveLaws, ConstantWaveformGivesTheSplineWeights) {
  // Rate 0: a saw frozen at phase 0.25 is -0.5 over the frame.
  const std::array<double, 4> m = wave_kernel_moments(
      0.5, 0.0, Waveform::Saw, one_segment(0.0, 1.0, 0.25, 0.0), cubic_spline_pieces);
  // The four weights add up to 1, so a constant waveform keeps its level once all four shares are
  // summed.
  const double expected[4] = {1.0 / 24.0, 11.0 / 24.0, 11.0 / 24.0, 1.0 / 24.0};
  for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(m[j], -0.5 * expected[j], 1e-16) << j;
}

TEST(SyncWaveLaws, EmptyAndDegenerateSegments) {
  // An empty sum is negative zero. The sign needs its own check because -0.0 and 0.0 compare equal
  // in the next expectation.
  EXPECT_TRUE(
      std::signbit(wave_linear_integral(0.5, 0.0, Waveform::Saw, SyncSegments{}, 1.0, 0.0)));
  EXPECT_EQ(wave_linear_integral(0.5, 0.0, Waveform::Saw, SyncSegments{}, 1.0, 0.0), 0.0);
  EXPECT_TRUE(
      std::signbit(wave_linear_integral(0.5, 0.0, Waveform::Sine, SyncSegments{}, 1.0, 0.0)));
  const std::array<double, 4> zero = wave_kernel_moments(
      0.5, 0.0, Waveform::Pulse, one_segment(0.5, 0.5, 0.2, 3.0), cubic_spline_pieces);
  for (double v : zero) EXPECT_EQ(v, 0.0);
  // Rate 0 keeps only the ends; a level met exactly at t0 is not added.
  EXPECT_EQ(sync_breakpoints(0.5, Waveform::Pulse, {0.0, 1.0, 0.3, 0.0}, 0.3).count, 2u);
  const SyncBreakpoints at_start = sync_breakpoints(0.5, Waveform::Saw, {0.0, 1.0, 0.0, 0.5}, 0.0);
  EXPECT_EQ(at_start.count, 2u);
  // The phase starts at 0.9 and falls by 2 a frame, reaching 0.3 after 0.6 / 2 = 0.3 of the frame.
  // The times must rise strictly even when the phase runs backwards, since neighbouring pairs
  // bound the smooth pieces.
  const SyncBreakpoints p = sync_breakpoints(0.3, Waveform::Pulse, {0.0, 1.0, 0.0, -2.0}, 0.9);
  ASSERT_EQ(p.count, 5u);  // t0, phase 0.3 at 0.3, 0 at 0.45, -0.7 at 0.8, t1
  for (std::size_t i = 1; i < p.count; ++i) EXPECT_LT(p.times[i - 1], p.times[i]);
  EXPECT_NEAR(p.times[1], 0.3, 1e-15);
  EXPECT_NEAR(p.times[2], 0.45, 1e-15);
  EXPECT_NEAR(p.times[3], 0.8, 1e-15);
}

TEST(SyncWaveLaws, SineSeriesAndClosedFormAgreeAtTheirSwitch) {
  // A = rate x 2 pi x h with h = 1/2: rates just below and above 0.125 / pi.
  const double switch_rate = 0.125 / (2.0 * std::numbers::pi * 0.5);
  // The two weights are the constant 1 and t. The rates differ by one rounding step, so any larger
  // difference in the results is a gap between the two formulas.
  for (const double c_weight : {1.0, 0.0}) {
    const double below = wave_linear_integral(
        0.5, 0.0, Waveform::Sine, one_segment(0.0, 1.0, 0.3, std::nextafter(switch_rate, 0.0)),
        c_weight, 1.0 - c_weight);
    const double at =
        wave_linear_integral(0.5, 0.0, Waveform::Sine, one_segment(0.0, 1.0, 0.3, switch_rate),
                             c_weight, 1.0 - c_weight);
    EXPECT_NEAR(below, at, 1e-15 * std::abs(at) + 1e-16) << c_weight;
  }
}

TEST(SyncWaveLawsDeathTest, MoreThanTwoSegmentsAborts) {
  SyncSegments s = two_segments(0.5, 0.0, 1.0, 0.0, 1.0);
  // The segments are valid apart from the count, so the abort comes from the count check, which
  // both integral functions must make.
  s.count = 3;
  EXPECT_DEATH(wave_linear_integral(0.5, 0.0, Waveform::Saw, s, 1.0, 0.0), "two phase segments");
  EXPECT_DEATH(wave_kernel_moments(0.5, 0.0, Waveform::Saw, s, cubic_spline_pieces),
               "two phase segments");
}

SyncPhaseState phase_state(double following_cycles) {
  SyncPhaseState s;
  s.following.reset_to(following_cycles);
  return s;
}

SyncStepInput frequencies(double leading_hz, double following_hz) {
  SyncStepInput in;
  in.trigger = SyncTrigger::LeadingWrap;
  in.leading_hz = leading_hz;
  in.following_hz = following_hz;
  return in;
}

TEST(SyncFilterLaw, CleansWidthAndOffsetBeforeUse) {
  struct Case {
    const char* name;
    double width, offset;
    double same_width, same_offset;
  };
  // Widths are limited to 0.05 to 0.95 and NaN becomes 0.5; offsets wrap into one turn and NaN
  // becomes 0. Each raw value must behave exactly like its cleaned partner.
  const Case cases[] = {
      {"width 0.01", 0.01, 0.0, 0.05, 0.0}, {"width 0.99", 0.99, 0.0, 0.95, 0.0},
      {"width NaN", kNaN, 0.0, 0.5, 0.0},   {"offset -0.25", 0.3, -0.25, 0.3, 0.75},
      {"offset 3.0", 0.3, 3.0, 0.3, 0.0},   {"offset NaN", 0.3, kNaN, 0.3, 0.0},
  };
  for (const Case& c : cases) {
    for (const SyncLawState& law :
         {SyncLawState{LinearLawState{}}, SyncLawState{CubicLawState{}}}) {
      MultiWaveLawState a{law, phase_state(0.1)};
      MultiWaveLawState b{law, phase_state(0.1)};
      SyncFrameInput in_a;
      in_a.pulse_width = c.width;
      in_a.phase_offset = c.offset;
      in_a.settings.mode = SyncMode::Hard;
      SyncFrameInput in_b = in_a;
      in_b.pulse_width = c.same_width;
      in_b.phase_offset = c.same_offset;
      // At 1500 Hz the leading period is 32 frames, so 40 frames include a hard sync as well as
      // plain advance.
      for (int i = 0; i < 40; ++i) {
        const MultiWaveFrameResult ra = multi_wave_law_step(a, in_a, frequencies(1500.0, 4100.0));
        const MultiWaveFrameResult rb = multi_wave_law_step(b, in_b, frequencies(1500.0, 4100.0));
        ASSERT_EQ(ra.values, rb.values) << c.name << " frame " << i;
        ASSERT_EQ(ra.naive, rb.naive) << c.name << " frame " << i;
      }
    }
  }
}

TEST(SyncFilterLaw, CubicSawStartsFromAConstantPast) {
  // The follower stands at phase 0.25: the saw is -0.5, the taps start at
  // -0.5 x (23/24, 1/2, 1/24) and a constant frame leaves them there and outputs -0.5.
  SyncOscillatorState s{CubicLawState{}, phase_state(0.25), Waveform::Saw};
  SyncFrameInput in;
  in.settings.mode = SyncMode::Free;
  const SyncFrameResult r = sync_law_step(s, in, frequencies(440.0, 0.0));
  EXPECT_EQ(r.step.following_after, 0.25);
  EXPECT_NEAR(r.value, -0.5, 1e-16);
  EXPECT_EQ(r.naive, -0.5);
  const auto& taps = std::get<CubicLawState>(s.law).taps;
  // The fractions are tail sums of the spline weights 1/24, 11/24, 11/24 and 1/24: the last three
  // give 23/24, the last two 1/2 and the last one 1/24. The 1/24 missing from the first is the
  // share the current frame adds, which is why the output is the full -0.5.
  EXPECT_NEAR(taps[0], -0.5 * 23.0 / 24.0, 1e-16);
  EXPECT_NEAR(taps[4], -0.25, 1e-16);
  EXPECT_NEAR(taps[8], -0.5 / 24.0, 1e-16);
  EXPECT_TRUE(std::get<CubicLawState>(s.law).started);
}

TEST(SyncFilterLaw, LinearFirstFrameUsesHalfTheShapeValue) {
  SyncOscillatorState s{LinearLawState{}, phase_state(0.25), Waveform::Triangle};
  SyncFrameInput in;
  const SyncFrameResult r = sync_law_step(s, in, frequencies(440.0, 0.0));
  // The triangle at 0.25 is 0: half of it plus this frame's falling-half integral of 0.
  EXPECT_EQ(r.value, 0.0);
  ASSERT_TRUE(std::get<LinearLawState>(s.law).previous.has_value());
  // A saw frozen at 0.75 is 0.5: half of it first, then both halves of the triangle.
  SyncOscillatorState saw{LinearLawState{}, phase_state(0.75), Waveform::Saw};
  // The saw's half value is 0.25 and the falling-half integral adds 0.5 x 1/2 = 0.25. In the
  // second frame the stored rising half takes the place of the half value, so the level stays at
  // 0.5 without a start-up step.
  EXPECT_NEAR(sync_law_step(saw, in, frequencies(440.0, 0.0)).value, 0.5, 1e-16);
  EXPECT_NEAR(sync_law_step(saw, in, frequencies(440.0, 0.0)).value, 0.5, 1e-16);
}

TEST(SyncFilterLaw, ValuesStayInUnitRangeUnderEverySyncMode) {
  // The fixed seed makes the frequency sequence, and so a failure, repeatable.
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> hz(20.0, 20000.0);
  for (const SyncMode mode : {SyncMode::Free, SyncMode::Hard, SyncMode::Reverse, SyncMode::Soft}) {
    for (const SyncLawState& law :
         {SyncLawState{LinearLawState{}}, SyncLawState{CubicLawState{}}}) {
      MultiWaveLawState state{law, phase_state(0.0)};
      SyncFrameInput in;
      in.settings.mode = mode;
      in.settings.soft_amount = 0.6;
      in.pulse_width = 0.3;
      double lead = hz(rng);
      double follow = hz(rng);
      for (int i = 0; i < 4000; ++i) {
        // Both frequencies jump every 500 frames while the filter state is kept, so the range must
        // also hold across sudden pitch changes.
        if (i % 500 == 0) {
          lead = hz(rng);
          follow = hz(rng);
        }
        const MultiWaveFrameResult r = multi_wave_law_step(state, in, frequencies(lead, follow));
        for (double v : r.values) {
          ASSERT_GE(v, -1.0);
          ASSERT_LE(v, 1.0);
        }
      }
    }
  }
}

TEST(SyncFilterLaw, SingleAndMultiWaveAgreePerWaveform) {
  for (const Waveform w : {Waveform::Sine, Waveform::Saw, Waveform::Pulse, Waveform::Triangle}) {
    for (const SyncLawState& law :
         {SyncLawState{LinearLawState{}}, SyncLawState{CubicLawState{}}}) {
      SyncOscillatorState single{law, phase_state(0.3), w};
      MultiWaveLawState multi{law, phase_state(0.3)};
      SyncFrameInput in;
      in.settings.mode = SyncMode::Hard;
      in.pulse_width = 0.4;
      for (int i = 0; i < 300; ++i) {
        const SyncFrameResult a = sync_law_step(single, in, frequencies(700.0, 2300.0));
        const MultiWaveFrameResult b = multi_wave_law_step(multi, in, frequencies(700.0, 2300.0));
        // The multi-wave arrays are indexed by the numeric value of Waveform, so the order of the
        // enumerators and the order of the values must change together. The comparison is exact,
        // with no tolerance between the two paths.
        ASSERT_EQ(a.value, b.values[static_cast<std::size_t>(w)]) << i;
        ASSERT_EQ(a.naive, b.naive[static_cast<std::size_t>(w)]) << i;
      }
    }
  }
}

TEST(SyncFilterLaw, CheckpointCopyRestoresTheSameFrames) {
  for (const SyncLawState& law : {SyncLawState{LinearLawState{}}, SyncLawState{CubicLawState{}}}) {
    MultiWaveLawState live{law, phase_state(0.1)};
    SyncFrameInput in;
    in.settings.mode = SyncMode::Hard;
    for (int i = 0; i < 50; ++i) multi_wave_law_step(live, in, frequencies(900.0, 3100.0));
    // The copy is taken before the expected frame is computed. live then runs on for seven more
    // frames, and copying twin back, destination first, must make it repeat that same frame.
    MultiWaveLawState twin = live;
    const MultiWaveFrameResult expected = multi_wave_law_step(live, in, frequencies(900.0, 3100.0));
    for (int i = 0; i < 7; ++i) multi_wave_law_step(live, in, frequencies(900.0, 3100.0));
    MultiWaveLawState::copy_from(live, twin);
    EXPECT_EQ(multi_wave_law_step(live, in, frequencies(900.0, 3100.0)).values, expected.values);
  }
}

TEST(SyncFilterLawDeathTest, CheckpointOfTheOtherConstructionAborts) {
  MultiWaveLawState live{LinearLawState{}, phase_state(0.0)};
  const MultiWaveLawState twin{CubicLawState{}, phase_state(0.0)};
  EXPECT_DEATH(MultiWaveLawState::copy_from(live, twin),
               "broken invariant: checkpoint construction law");
}

}  // namespace
}  // namespace synth
