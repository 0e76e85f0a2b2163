/*
 * Checks the evaluators that turn a stretch of one of 32 cells into enclosures, intervals that
 * must hold the exact value. The trajectory tests fill a 20-node window with channels whose value
 * and slope are known in closed form, then ask for values and rates over a time range. The control
 * view tests read four polynomials in U = t - 1/2 through readers that first check the span they
 * are given. Containment alone would pass for a huge interval, so several tests also bound the
 * width or demand exact equality.
 */
#include "synth/phase_reconstruction/integration/panel_evaluators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

using dsp::Enclosure;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Cell 31 is the last of 32, so its end is (31 + 1) / 32 = 1. The upper bound must be exactly 1
// and not a rounded-up neighbour, while the lower bound must still lie strictly below 31/32, that
// is, rounded outward.
TEST(PanelTime, LastCellEndsExactlyAtOne) {
  const Enclosure t = panel_time(31, 0.0, 1.0);
  EXPECT_EQ(t.upper, 1.0);
  EXPECT_LT(t.lower, 31.0 / 32.0);
}

// A window whose channels are polynomials of the node position x = i - 9: the cardinal
// basis reproduces them (degree <= 19), so the panel holds their values and slopes.
TrajectoryWindow polynomial_window(bool uniform) {
  // Node 9 sits at x = 0 and node 10 at x = 1, so times in [0, 1] fall between the two middle
  // nodes of the window.
  TrajectoryWindow w;
  w.uniform = uniform ? 1 : 0;
  w.step = 0.0625;
  for (std::size_t i = 0; i < 20; ++i) {
    const double x = static_cast<double>(i) - 9.0;
    // In the uniform case the quadratic term is dropped, which leaves the first channel a straight
    // line of slope 0.0625, equal to `step`. Changing one of these two numbers without the other
    // would break the expected phase.
    w.nodes[i] = {0.2 + 0.0625 * x + (uniform ? 0.0 : 0.001 * x * x), 0.5 * x,
                  1.0 + 0.01 * x * x * x, 0.25, 440.0 - x};
  }
  return w;
}

TEST(TrajectoryPanel, HoldsPolynomialChannelsAndTheirRates) {
  for (const bool uniform : {false, true}) {
    const TrajectoryWindow w = polynomial_window(uniform);
    for (const double t : {0.0, 0.3, 0.71875, 1.0}) {
      // A range that begins and ends at t asks for a single point, so the enclosure has one exact
      // value to hold and can be required to be narrow.
      const TrajectoryPanel p = trajectory_panel(w, {t, t});
      const long double x = t;
      const long double two_pi = 6.283185307179586L;
      struct Check {
        const char* name;
        Enclosure e;
        long double expected;
      };
      // The phase is the first channel plus the second divided by two pi. For the non-uniform
      // window at t = 1 that is 0.2 + 0.0625 + 0.001 + 0.5 / 6.2832, about 0.3431.
      const long double phase0 = 0.2L + 0.0625L * x + (uniform ? 0.0L : 0.001L * x * x);
      const long double rate0 = 0.0625L + (uniform ? 0.0L : 0.002L * x);
      const Check checks[] = {
          {"phase", p.phase, phase0 + 0.5L * x / two_pi},
          {"phase rate", p.phase_rate, rate0 + 0.5L / two_pi},
          {"control_b", p.control_b, 1.0L + 0.01L * x * x * x},
          {"control_b rate", p.control_b_rate, 0.03L * x * x},
          {"frequency", p.frequency, 440.0L - x},
          {"frequency rate", p.frequency_rate, -1.0L},
      };
      for (const Check& c : checks) {
        // The slack of 1e-15 is for rounding in the expected value and the sampled nodes; the
        // width check below keeps the two containment checks from passing on an interval that is
        // merely very wide.
        EXPECT_LE(c.e.lower, c.expected + 1e-15L) << c.name << " t " << t << " uniform " << uniform;
        EXPECT_GE(c.e.upper, c.expected - 1e-15L) << c.name << " t " << t << " uniform " << uniform;
        EXPECT_LT(c.e.upper - c.e.lower, 1e-9) << c.name << " t " << t;
      }
      // A channel with equal nodes must come back as its exact value with a zero rate, with no
      // outward rounding added.
      EXPECT_EQ(p.control_c, (Enclosure{0.25, 0.25}));
      EXPECT_EQ(p.control_c_rate, (Enclosure{0.0, 0.0}));
    }
  }
}

TEST(TrajectoryPanel, ConstantWindowGivesTheNodeValues) {
  TrajectoryWindow w;
  for (auto& n : w.nodes) n = {0.4, 0.0, 0.7, 0.1, 880.0};
  const TrajectoryPanel p = trajectory_panel(w, panel_time(12, 0.25, 0.75));
  EXPECT_EQ(p.control_b, (Enclosure{0.7, 0.7}));
  EXPECT_EQ(p.control_c, (Enclosure{0.1, 0.1}));
  EXPECT_EQ(p.frequency, (Enclosure{880.0, 880.0}));
  for (const Enclosure& r : {p.control_b_rate, p.control_c_rate, p.frequency_rate})
    EXPECT_TRUE(r.is_exact_zero());
  // Unlike the other rates, the phase rate need not be an exact zero here: it has to contain 0 and
  // may exceed it only by a vanishing amount.
  EXPECT_LE(p.phase_rate.lower, 0.0);
  EXPECT_GE(p.phase_rate.upper, 0.0);
  EXPECT_LT(p.phase_rate.upper, 1e-300);
  EXPECT_LE(p.phase.lower, 0.4);
  EXPECT_GE(p.phase.upper, 0.4);
  // Uniform with a constant modulation: the phase rate is the step, a few ulps wide.
  w.uniform = 1;
  w.step = 0.03;
  // Read as a non-uniform window these times would give a slope of 100 per node. The rate checks
  // around 0.03 therefore show that `step` is used in their place.
  for (std::size_t i = 0; i < 20; ++i)
    w.nodes[i].time = 100.0 * static_cast<double>(i);  // ignored but node 9
  const TrajectoryPanel u = trajectory_panel(w, panel_time(3, 0.0, 1.0));
  EXPECT_LE(u.phase_rate.lower, 0.03);
  EXPECT_GE(u.phase_rate.upper, 0.03);
  EXPECT_LT(u.phase_rate.upper - u.phase_rate.lower, 1e-15);
}

// Four control polynomials of degree 2, 1, 0 and 3 together with a view of them. The channel views
// are taken last, once coefficients and degrees are in place.
struct Channels {
  std::array<OwnedChannel, 4> owned;
  ControlView view;
  Channels() {
    // p0 = 1 + 2U + 3U^2, p1 = U, p2 constant 0.5, p3 = 0.25 - U^3.
    owned[0].coefficients[0] = {1.0, 1.0};
    owned[0].coefficients[1] = {2.0, 2.0};
    owned[0].coefficients[2] = {3.0, 3.0};
    owned[0].degree = 2;
    owned[1].coefficients[1] = {1.0, 1.0};
    owned[1].degree = 1;
    owned[2].coefficients[0] = {0.5, 0.5};
    owned[3].coefficients[0] = {0.25, 0.25};
    owned[3].coefficients[3] = {-1.0, -1.0};
    owned[3].degree = 3;
    for (std::size_t c = 0; c < 4; ++c) view.channels[c] = owned[c].view();
  }
};

// The readers that take a cell and two ends can only refuse a bad span, while those that take a
// whole PanelSpan also refuse a scale that is not finite and positive. Hence `scale_ok` is false
// wherever `span_ok` is, and the four scale rows differ in the two columns. Cells run from 0 to
// 31, and equal ends are accepted.
TEST(ControlView, ReadersCheckSpansAndScales) {
  struct Case {
    const char* name;
    PanelSpan span;
    bool span_ok;
    bool scale_ok;
  };
  const Case cases[] = {
      {"whole cell", {5, 0.0, 1.0, 1.0}, true, true},
      {"degenerate", {5, 0.5, 0.5, 1.0}, true, true},
      {"begin after end", {5, 0.6, 0.5, 1.0}, false, false},
      {"end past 1", {5, 0.0, 1.5, 1.0}, false, false},
      {"begin below 0", {5, -0.1, 0.5, 1.0}, false, false},
      {"cell 32", {32, 0.0, 1.0, 1.0}, false, false},
      {"NaN", {5, kNaN, 0.5, 1.0}, false, false},
      {"scale 0", {5, 0.0, 1.0, 0.0}, true, false},
      {"scale negative", {5, 0.0, 1.0, -1.0}, true, false},
      {"scale infinite", {5, 0.0, 1.0, HUGE_VAL}, true, false},
      {"scale NaN", {5, 0.0, 1.0, kNaN}, true, false},
  };
  Channels ch;
  for (const Case& c : cases) {
    EXPECT_EQ(ch.view.read_channel1(c.span.cell, c.span.begin, c.span.end).has_value(), c.span_ok)
        << c.name;
    EXPECT_EQ(ch.view.read_channels_2_3(c.span.cell, c.span.begin, c.span.end).has_value(),
              c.span_ok)
        << c.name;
    EXPECT_EQ(ch.view.read_channels_0_1(c.span).has_value(), c.scale_ok) << c.name;
    EXPECT_EQ(ch.view.read_all(c.span).has_value(), c.scale_ok) << c.name;
    EXPECT_EQ(ch.view.taylor_0_1(c.span).has_value(), c.scale_ok) << c.name;
    EXPECT_EQ(ch.view.taylor_model(c.span, true).has_value(), c.scale_ok) << c.name;
    EXPECT_EQ(ch.view.taylor_model(c.span, false).has_value(), c.scale_ok) << c.name;
  }
  // A constant channel read as channel 2 keeps its constant; channel 1 is widened.
  const auto two_three = ch.view.read_channels_2_3(16, 0.0, 0.0);
  ASSERT_TRUE(two_three.has_value());
  EXPECT_EQ(two_three->first, (Enclosure{0.5, 0.5}));
  // Cell 16 at its beginning is t = 16 / 32, which makes U zero and channel 1, which equals U,
  // zero as well.
  const auto one = ch.view.read_channel1(16, 0.0, 0.0);  // U = 0 exactly at the middle
  ASSERT_TRUE(one.has_value());
  EXPECT_LE(one->lower, 0.0);
  EXPECT_GE(one->upper, 0.0);
}

TEST(ControlView, TaylorModelsHoldTheScaledCoefficients) {
  Channels ch;
  const PanelSpan span{20, 0.5, 0.5, 2.0};  // t = 20.5 / 32, U = 0.140625, H = 1/16
  const double u = 20.5 / 32.0 - 0.5;
  const double h = 2.0 / 32.0;
  // Entry k is the k-th derivative at U divided by k factorial, times H to the power k, with H =
  // scale / 32. For channel 0 the linear entry is (2 + 6 * 0.140625) * 0.0625 = 0.177734375 and
  // the quadratic one is 3 / 256.
  const long double expected[4][4] = {
      {1.0L + 2.0L * u + 3.0L * u * u, (2.0L + 6.0L * u) * h, 3.0L * h * h, 0.0L},
      {u, h, 0.0L, 0.0L},
      {0.5L, 0.0L, 0.0L, 0.0L},
      {0.25L - 1.0L * u * u * u, -3.0L * u * u * h, -3.0L * u * h * h, -1.0L * h * h * h},
  };
  // The batched and unbatched paths are held to the same expected values, so a change to one
  // cannot drift from the other beyond the enclosures.
  for (const bool batched : {false, true}) {
    const auto m = ch.view.taylor_model(span, batched);
    ASSERT_TRUE(m.has_value());
    for (std::size_t c = 0; c < 4; ++c) {
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_LE((*m)[c][k].lower, expected[c][k] + 1e-17L)
            << c << " " << k << " batched " << batched;
        EXPECT_GE((*m)[c][k].upper, expected[c][k] - 1e-17L)
            << c << " " << k << " batched " << batched;
      }
      // No channel is above degree 3, so the remaining coefficients of the 20 must be exact zeros
      // and not small intervals around zero.
      for (std::size_t k = 4; k < 20; ++k) EXPECT_TRUE((*m)[c][k].is_exact_zero()) << c << " " << k;
    }
    EXPECT_EQ((*m)[2][0], (Enclosure{0.5, 0.5}));
  }
}

}  // namespace
}  // namespace synth
