// Performance signals (layered smoothers summed with compensation, the unit range of
// signals 1..3) and the construction-time value of a node parameter.

#include "synth/performance_signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "node_builders.h"

namespace synth {
namespace {

// Each smoother is given as current, target and coefficient. With current equal to target a step
// changes nothing, so next returns just the sum of a, b and c. The first index is the layer, the
// second the signal.
PerformanceSignals at_rest(double a, double b, double c) {
  PerformanceSignals s;
  for (std::size_t i = 0; i < 4; ++i) {
    s.layers[0][i] = {a, a, 1.0};
    s.layers[1][i] = {b, b, 1.0};
    s.layers[2][i] = {c, c, 1.0};
  }
  s.layered = s.third_layer = true;
  return s;
}

TEST(PerformanceSignals, LayersSumAndUnitSignalsClamp) {
  PerformanceSignals s = at_rest(0.5, 0.4, 0.3);
  // All signals sum to 1.2 here. Signal 2 is clamped to the unit range, while signal 0 passes the
  // sum through.
  EXPECT_EQ(s.next(2), 1.0);
  EXPECT_EQ(s.next(0), 1.2);  // the plain left-to-right sum is 1.2000000000000002
  s.third_layer = false;
  EXPECT_EQ(s.next(1), 0.9);
  // A sum whose rounding a plain addition would lose.
  PerformanceSignals tiny = at_rest(1.0, 1e-17, -1.0);
  // In plain addition 1.0 + 1e-17 rounds to 1.0 and the result would be 0. The compensated sum
  // keeps the lost part.
  EXPECT_EQ(tiny.next(0), 1e-17);
  // Clamping must not turn NaN into a number.
  s.layers[0][3].current = s.layers[0][3].target = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(s.next(3)));
}

TEST(PerformanceSignals, SmootherStepsAndUnlayeredLayersStayPut) {
  PerformanceSignals s;
  // One step moves current by the coefficient times the distance to the target: 0 + 0.25 * (1 - 0)
  // = 0.25. Layering is off, so the second layer is neither added nor stepped, even with a
  // coefficient of 1.
  s.layers[0][0] = {0.0, 1.0, 0.25};
  s.layers[1][0] = {0.0, 5.0, 1.0};
  EXPECT_EQ(s.next(0), 0.25);
  EXPECT_EQ(s.layers[1][0].current, 0.0);
  // A coefficient of 0 holds the value at 0.5 and never reaches the target.
  s.layers[0][1] = {0.5, 1.0, 0.0};
  EXPECT_EQ(s.next(1), 0.5);
}

// next_four gives a settled state's values again without stepping; whatever is written
// between frames (a target, a current, a coefficient, a flag), its values must stay those
// of four plain calls of next on a twin, bit for bit.
TEST(PerformanceSignals, SettledFramesGiveTheValuesOfSteppingEveryFrame) {
  using Write = void (*)(PerformanceSignals&);
  // The writes are applied one after another to the same state, so later ones also meet the
  // effects of earlier ones. NaN comes last because it would hide other differences in its signal.
  const Write writes[] = {
      [](PerformanceSignals&) {},
      [](PerformanceSignals& p) { p.layers[1][2].target = 0.75; },
      [](PerformanceSignals& p) { p.layers[0][0].current = -3.0; },
      [](PerformanceSignals& p) { p.layers[2][3].coefficient = 1.0; },
      [](PerformanceSignals& p) { p.third_layer = !p.third_layer; },
      [](PerformanceSignals& p) { p.layered = !p.layered; },
      [](PerformanceSignals& p) {
        p.layers[2][1] = {0.5, 0.5, 0.5};
      },
      [](PerformanceSignals& p) { p.layers[0][2].current = p.layers[0][2].target = -0.0; },
      [](PerformanceSignals& p) {
        p.layers[1][0].target = std::numeric_limits<double>::infinity();
      },
      [](PerformanceSignals& p) {
        p.layers[0][3].current = std::numeric_limits<double>::quiet_NaN();
      },
  };
  PerformanceSignals fast = at_rest(0.25, -0.125, 0.0625);
  for (auto& layer : fast.layers)
    for (SignalSmoother& s : layer) s.coefficient = 0.5;
  // The twin must be copied before the first next_four call, so that both start from the same
  // smoothers.
  PerformanceSignals twin = fast;
  bool reused = false;
  for (const Write write : writes) {
    write(fast);
    write(twin);
    // With a coefficient of 0.5 the distance halves on each step, so 200 frames leave room to
    // settle and then to reuse the settled values.
    for (int frame = 0; frame < 200; ++frame) {
      const std::array<double, 4> got = fast.next_four();
      for (std::size_t k = 0; k < 4; ++k) {
        const double want = twin.next(k);
        // Bits are compared because NaN is not equal to itself, and because 0.0 and -0.0 would
        // pass as equal.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(want))
            << "frame " << frame << ", signal " << k;
      }
      // Without this check the test would also pass if next_four never settled and stepped on each
      // call.
      reused = reused || fast.settled;
    }
  }
  EXPECT_TRUE(reused);
}

TEST(ParameterConstruction, StoredValuesResolveAgainstTheirRowAndRate) {
  ExecutableNode filter = testing_node::node_of(NodeKind{NodeKindCode::Filter});
  std::get<std::vector<float>>(filter.parameters.values)[0] = 20000.0f;
  std::get<std::vector<float>>(filter.parameters.values)[1] =
      std::numeric_limits<float>::quiet_NaN();
  Program program;
  program.layout.nodes = {filter};
  const MacroValues macros;
  // The limit follows the sample rate: at 8000 the stored 20000 is cut to 3600, which is 0.45 of
  // the rate. At 48000 the same share is 21600, so 20000 stands.
  EXPECT_EQ(ParameterConstruction::initial_value(program, 0, 0, 8000.0f, macros), 3600.0f);
  EXPECT_EQ(ParameterConstruction::initial_value(program, 0, 0, 48000.0f, macros), 20000.0f);
  // A stored NaN gives way to the default of its own row.
  EXPECT_EQ(ParameterConstruction::initial_value(program, 0, 1, 48000.0f, macros),
            NodeKind{NodeKindCode::Filter}.parameter_specs()[1].default_value);
}

TEST(PerformanceSignalsDeathTest, IndexesOutsideStop) {
  PerformanceSignals s;
  // Signals run from 0 to 3, so 4 is the first index outside.
  EXPECT_DEATH(s.next(4), "performance signal");
  // A program without nodes makes even node 0 out of range.
  Program program;
  EXPECT_DEATH(ParameterConstruction::initial_value(program, 0, 0, 48000.0f, MacroValues{}),
               "node index");
}

}  // namespace
}  // namespace synth
