/*
 * Follows a set of controls from cleaning to sound. ControlHistory replaces or clamps bad controls
 * and keeps the last 20 records with a running phase, TrajectoryWindow lays those records out as
 * nodes in time, and SourceRuntime renders one sample for each new record with the help of a
 * shared plan. A change of frequency therefore takes many samples to pass through the window,
 * which is why the sine tests render for a while before they measure. The rest checks the sine
 * table, plan ownership and that rendering does not allocate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/cpu_features.h"
#include "dsp/memory/shared.h"
#include "synth/phase_reconstruction/source/history.h"
#include "synth/phase_reconstruction/source/runtime.h"
#include "testing/allocation_counter.h"

namespace dsp {
// Writes the count directly, so a test can stand one share short of overflow without making 2^63
// handles.
struct SharedBackingTestAccess {
  template <class T>
  static void set_count(SharedBacking<T>& s, std::uint64_t count) {
    s.block_->count.store(count);
  }
};
}  // namespace dsp

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Takes the frequency first, while ControlRecord stores control_a first, so the order changes in
// the return.
ControlRecord record(float hz, double control_a = 0.0, float control_b = 1.0f,
                     float control_c = 0.0f) {
  return {control_a, hz, control_b, control_c};
}

TEST(ControlHistory, CleansEachControlAndFrequency) {
  struct Case {
    const char* name;
    ControlRecord in;
    HistoryRecord expected;  // phase and step not compared
  };
  const float limit = 0.45f * 48000.0f;
  // Finite values are clamped: 1e9 to 64000000 for control_a, 9 to 4 for control_b, 2 to 1 for
  // control_c. The non-finite ones here are replaced instead, by 440 for the frequency, 1 for
  // control_b and 0 for the other two.
  const Case cases[] = {
      {"NaN frequency is 440", {0.0, kNaNf, 1.0f, 0.0f}, {0.0, 1.0, 0.0, 440.0}},
      {"above 0.45 rate", {0.0, 30000.0f, 1.0f, 0.0f}, {0.0, 1.0, 0.0, limit}},
      {"below -0.45 rate", {0.0, -1e9f, 1.0f, 0.0f}, {0.0, 1.0, 0.0, -limit}},
      {"control_a 1e9", {1e9, 100.0f, 1.0f, 0.0f}, {64000000.0, 1.0, 0.0, 100.0}},
      {"control_a -inf", {-HUGE_VAL, 100.0f, 1.0f, 0.0f}, {0.0, 1.0, 0.0, 100.0}},
      {"NaN control_b is 1", {0.0, 100.0f, kNaNf, 0.0f}, {0.0, 1.0, 0.0, 100.0}},
      {"control_b 9", {0.0, 100.0f, 9.0f, 0.0f}, {0.0, 4.0, 0.0, 100.0}},
      {"control_b -1", {0.0, 100.0f, -1.0f, 0.0f}, {0.0, 0.0, 0.0, 100.0}},
      {"control_c 2, inf", {0.0, 100.0f, 1.0f, 2.0f}, {0.0, 1.0, 1.0, 100.0}},
      {"control_c inf", {0.0, 100.0f, 1.0f, kInff}, {0.0, 1.0, 0.0, 100.0}},
  };
  for (const Case& c : cases) {
    ControlHistory h;
    const double step = ControlHistory::advance(h, 48000.0f, c.in);
    const HistoryRecord& r = h.records[19];
    EXPECT_EQ(r.control_a, c.expected.control_a) << c.name;
    EXPECT_EQ(r.control_b, c.expected.control_b) << c.name;
    EXPECT_EQ(r.control_c, c.expected.control_c) << c.name;
    EXPECT_EQ(r.frequency, c.expected.frequency) << c.name;
    EXPECT_EQ(step, c.expected.frequency / 48000.0) << c.name;
  }
}

TEST(ControlHistory, FirstSampleFillsAConstantPastAndWindowIsUniform) {
  ControlHistory h;
  h.phase = 0.25;
  const TrajectoryWindow w = TrajectoryWindow::build(h, 48000.0f, record(1000.0f));
  const double s = 1000.0 / 48000.0;
  EXPECT_EQ(w.uniform, 1u);
  EXPECT_EQ(w.step, s);
  for (std::size_t i = 0; i < 20; ++i) {
    // fmod keeps the sign of its argument, so the earlier records need the + 1 below: record 0 is
    // 0.25 - 19/48, about -0.146, and is stored as 0.854.
    const double expected = std::fmod(0.25 + (static_cast<double>(i) - 19.0) * s, 1.0);
    EXPECT_EQ(h.records[i].phase, expected < 0.0 ? expected + 1.0 : expected) << i;
  }
  EXPECT_EQ(h.records[19].phase, 0.25);
  EXPECT_EQ(h.phase, 0.25 + s);
  // The window's times run on through 1 without wrapping, centred on record 9.
  EXPECT_EQ(w.nodes[9].time, h.records[9].phase);
  for (std::size_t i = 1; i < 20; ++i) EXPECT_NEAR(w.nodes[i].time - w.nodes[i - 1].time, s, 1e-15);
}

TEST(ControlHistory, FrequencyChangeIsNonUniformForNineteenSamples) {
  ControlHistory h;
  // More than the 20 records a window holds, so it contains one frequency alone before the change.
  for (int i = 0; i < 30; ++i) TrajectoryWindow::build(h, 48000.0f, record(440.0f));
  int non_uniform = 0;
  int first_uniform_again = -1;
  for (int i = 0; i < 40; ++i) {
    const TrajectoryWindow w = TrajectoryWindow::build(h, 48000.0f, record(660.0f));
    if (w.uniform == 0) {
      ++non_uniform;
    } else if (first_uniform_again < 0) {
      first_uniform_again = i;
    }
  }
  // The first 660 Hz record joins 19 old ones and each sample pushes one out, so windows 0 to 18
  // are mixed and window 19 is the first with a single frequency.
  EXPECT_EQ(non_uniform, 19);
  EXPECT_EQ(first_uniform_again, 19);
}

TEST(ControlHistory, PhaseWrapsIntoUnitInterval) {
  struct Case {
    double start;
    float hz;
    double expected;
  };
  // The expected values repeat the order of add, then wrap, so they can be compared exactly; 9600
  // Hz is a step of 0.2.
  const Case cases[] = {
      {0.9, 9600.0f, 0.9 + 0.2 - 1.0},
      {0.1, -9600.0f, 0.1 - 0.2 + 1.0},
      {0.5, 0.0f, 0.5},
  };
  for (const Case& c : cases) {
    ControlHistory h;
    h.phase = c.start;
    ControlHistory::advance(h, 48000.0f, record(c.hz));
    EXPECT_EQ(h.phase, c.expected) << c.start << " " << c.hz;
  }
}

TEST(ControlHistoryDeathTest, NegativeRateAborts) {
  ControlHistory h;
  // The frequency limits are -0.45 and 0.45 times the rate, so a negative rate puts the lower one
  // on top.
  EXPECT_DEATH(ControlHistory::advance(h, -1.0f, record(440.0f)), "min > max");
}

dsp::SharedBacking<SourcePlan> plan() {
  return dsp::SharedBacking<SourcePlan>(std::nullopt, SourcePlan::assemble(base::cpu_features()));
}

TEST(SineTable, EntriesInterpolateTheSine) {
  const SineTable t = SineTable::build();
  EXPECT_EQ(t.entries[0][0], 0.0);
  EXPECT_NEAR(t.entries[0][1], 0.0061359, 1e-7);
  std::array<double, 32> x{};
  for (std::size_t j = 0; j < 32; ++j) x[j] = -3.0 + 0.2137 * static_cast<double>(j);
  // Non-finite inputs give 0 and must not disturb the other entries of the same call.
  x[5] = kNaN;
  x[6] = HUGE_VAL;
  std::array<double, 32> y{};
  packed_sine(x, t, y);
  for (std::size_t j = 0; j < 32; ++j) {
    const double expected = j == 5 || j == 6 ? 0.0 : std::sin(6.283185307179586 * x[j]);
    EXPECT_NEAR(y[j], expected, 2e-9) << j;
  }
}

TEST(SourceRuntime, CleansRateAndStartPhase) {
  struct Case {
    float rate;
    double phase;
    float expected_rate;
    double expected_phase;
  };
  // Non-finite rates fall back to 48000, while finite ones are clamped to 8000 through 1536000.
  const Case cases[] = {
      {kNaNf, 0.0, 48000.0f, 0.0},        {kInff, 0.0, 48000.0f, 0.0},
      {-kInff, 0.0, 48000.0f, 0.0},       {4000.0f, 0.0, 8000.0f, 0.0},
      {2000000.0f, 0.0, 1536000.0f, 0.0}, {44100.0f, -0.25, 44100.0f, 0.75},
      {44100.0f, 3.5, 44100.0f, 0.5},     {44100.0f, kNaN, 44100.0f, 0.0},
  };
  const auto p = plan();
  for (const Case& c : cases) {
    const SourceRuntime r(c.rate, c.phase, p);
    EXPECT_EQ(r.sample_rate(), c.expected_rate) << c.rate;
    EXPECT_EQ(r.history().phase, c.expected_phase) << c.phase;
    EXPECT_FALSE(r.history().filled);
  }
  EXPECT_EQ(p.strong_count(), 1u);
}

TEST(SourceRuntimeDeathTest, PlanCountOverflowAborts) {
  auto p = plan();
  dsp::SharedBackingTestAccess::set_count(p, (std::uint64_t{1} << 63) - 1);
  EXPECT_DEATH(SourceRuntime(48000.0f, 0.0, p), "shared strong-reference count overflow");
  // The death test runs in a child process, so the count here is still at the limit. Without the
  // reset p would not see itself as the last owner and the plan would not be freed.
  dsp::SharedBackingTestAccess::set_count(p, 1);
}

struct SineFit {
  double amplitude = 0.0;
  double residual = 0.0;  // largest distance from the fitted sine
};

// Renders `settle` samples, then fits a sine and a cosine at `hz` by least squares over
// whole cycles: a phase or sub-step error would leave a residual or a wrong amplitude.
SineFit fit_render(SourceRuntime& r, const ControlRecord& c, int settle) {
  for (int i = 0; i < settle; ++i) r.render_sample(c);
  const double w = 6.283185307179586 * static_cast<double>(c.frequency) / 48000.0;
  // For 750 Hz this is 75 cycles. A partial cycle would leave the sine and cosine sums mixed and
  // spoil the fit.
  const int n = 4800;  // whole cycles for every frequency used here
  std::vector<double> out;
  double a = 0.0;
  double b = 0.0;
  for (int i = 0; i < n; ++i) {
    out.push_back(r.render_sample(c));
    // Over whole cycles sin^2 sums to n / 2, so the factor 2 / n gives the amplitude directly.
    a += out.back() * std::sin(w * i) * 2.0 / n;
    b += out.back() * std::cos(w * i) * 2.0 / n;
  }
  // hypot drops the phase, so where in its cycle the tone starts does not matter.
  SineFit fit{std::hypot(a, b), 0.0};
  for (int i = 0; i < n; ++i) {
    fit.residual = std::max(fit.residual, std::abs(out[static_cast<std::size_t>(i)] -
                                                   a * std::sin(w * i) - b * std::cos(w * i)));
  }
  return fit;
}

TEST(SourceRuntime, SteadyRenderIsAPureSineAtItsLevel) {
  const auto p = plan();
  struct Case {
    const char* name;
    double start_phase;
    float first_hz;  // rendered for 200 samples before the measured frequency
    float hz;
    float level;
    double amplitude;
  };
  const Case cases[] = {
      {"1 kHz", 0.0, 1000.0f, 1000.0f, 1.0f, 1.0},
      {"750 Hz from phase 0.3", 0.3, 750.0f, 750.0f, 1.0f, 1.0},
      {"5 kHz half level", 0.0, 5000.0f, 5000.0f, 0.5f, 0.5},
      {"after a change from 1 kHz to 2 kHz", 0.0, 1000.0f, 2000.0f, 1.0f, 1.0},
      {"silent", 0.0, 1000.0f, 1000.0f, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    SourceRuntime r(48000.0f, c.start_phase, p);
    for (int i = 0; i < 200; ++i) r.render_sample(record(c.first_hz, 0.0, c.level));
    const SineFit fit = fit_render(r, record(c.hz, 0.0, c.level), 400);
    EXPECT_NEAR(fit.amplitude, c.amplitude, 1e-4) << c.name;
    EXPECT_LT(fit.residual, 1e-4) << c.name;
  }
}

TEST(SourceRuntime, PhaseModulationLeadsTheSine) {
  // pi/2 radians of constant phase modulation at 48 samples a cycle is a lead of exactly
  // 12 samples.
  const auto p = plan();
  SourceRuntime plain(48000.0f, 0.0, p);
  SourceRuntime shifted(48000.0f, 0.0, p);
  std::vector<double> a;
  std::vector<double> b;
  for (int i = 0; i < 700; ++i) {
    a.push_back(plain.render_sample(record(1000.0f)));
    b.push_back(shifted.render_sample(record(1000.0f, 1.5707963267948966)));
  }
  // Starts at 500 to leave out the settling samples and stops at 680 so that i + 12 stays below
  // 700.
  for (std::size_t i = 500; i < 680; ++i) EXPECT_NEAR(b[i], a[i + 12], 1e-9) << i;
}

TEST(SourceRuntime, RenderAllocatesNothing) {
  const auto p = plan();
  SourceRuntime r(48000.0f, 0.0, p);
  testing_support::AllocationCounter counter;
  // A new frequency on each sample keeps the windows mixed, so that case is held to no allocation
  // as well.
  for (int i = 0; i < 64; ++i) r.render_sample(record(440.0f + static_cast<float>(i)));
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
