#pragma once
// The fixture of tests that run once on each road of the vector math: the wide one where the
// processor has it (skipped elsewhere) and the baseline. The widest road is chosen again
// after each test, as a process starts with it.

#include <gtest/gtest.h>

#include <string>

#include "filter/vector_math.h"

namespace synth::testing_roads {

class VectorMathRoads : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!filter::choose_vector_math_road(GetParam())) GTEST_SKIP() << "no wide road here";
  }
  void TearDown() override { filter::choose_vector_math_road(true); }
};

// The case's name suffix: "Wide" or "Baseline".
inline std::string road_name(const testing::TestParamInfo<bool>& p) {
  return p.param ? "Wide" : "Baseline";
}

}  // namespace synth::testing_roads
