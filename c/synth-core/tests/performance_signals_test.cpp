// Performance signals (layered smoothers summed with compensation, the unit range of
// signals 1..3) and the construction-time value of a node parameter.

#include "synth/performance_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "node_builders.h"

namespace synth {
namespace {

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
  EXPECT_EQ(s.next(2), 1.0);
  EXPECT_EQ(s.next(0), 1.2);  // the plain left-to-right sum is 1.2000000000000002
  s.third_layer = false;
  EXPECT_EQ(s.next(1), 0.9);
  // A sum whose rounding a plain addition would lose.
  PerformanceSignals tiny = at_rest(1.0, 1e-17, -1.0);
  EXPECT_EQ(tiny.next(0), 1e-17);
  s.layers[0][3].current = s.layers[0][3].target = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(s.next(3)));
}

TEST(PerformanceSignals, SmootherStepsAndUnlayeredLayersStayPut) {
  PerformanceSignals s;
  s.layers[0][0] = {0.0, 1.0, 0.25};
  s.layers[1][0] = {0.0, 5.0, 1.0};
  EXPECT_EQ(s.next(0), 0.25);
  EXPECT_EQ(s.layers[1][0].current, 0.0);
  s.layers[0][1] = {0.5, 1.0, 0.0};
  EXPECT_EQ(s.next(1), 0.5);
}

TEST(ParameterConstruction, StoredValuesResolveAgainstTheirRowAndRate) {
  ExecutableNode filter = testing_node::node_of(NodeKind{NodeKindCode::Filter});
  std::get<std::vector<float>>(filter.parameters.values)[0] = 20000.0f;
  std::get<std::vector<float>>(filter.parameters.values)[1] =
      std::numeric_limits<float>::quiet_NaN();
  Program program;
  program.layout.nodes = {filter};
  const MacroValues macros;
  EXPECT_EQ(ParameterConstruction::initial_value(program, 0, 0, 8000.0f, macros), 3600.0f);
  EXPECT_EQ(ParameterConstruction::initial_value(program, 0, 0, 48000.0f, macros), 20000.0f);
  EXPECT_EQ(ParameterConstruction::initial_value(program, 0, 1, 48000.0f, macros),
            NodeKind{NodeKindCode::Filter}.parameter_specs()[1].default_value);
}

TEST(PerformanceSignalsDeathTest, IndexesOutsideStop) {
  PerformanceSignals s;
  EXPECT_DEATH(s.next(4), "performance signal");
  Program program;
  EXPECT_DEATH(ParameterConstruction::initial_value(program, 0, 0, 48000.0f, MacroValues{}),
               "node index");
}

}  // namespace
}  // namespace synth
