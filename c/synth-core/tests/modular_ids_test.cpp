/*
 * Pins the exact diagnostic text of ids, parameter values, semantics and keys, and checks that
 * node ids work in a hash set. The strings are made while the table is built, then compared in one
 * loop.
 */
#include "synth/modular_ids.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace synth {
namespace {

TEST(ModularIds, DiagnosticForms) {
  struct Case {
    std::string text;
    const char* expected;
  };
  // The flag on NodeId 255 switches to hexadecimal, ff. Floats print the shortest digits for their
  // own width, so 0.1f gives 0.1 rather than its widened double; whole values keep a ".0", and
  // very large or small ones use an exponent. An enum value without a name prints its number.
  const Case cases[] = {
      {to_string(NodeId{0}), "NodeId(0)"},
      {to_string(NodeId{4294967295u}), "NodeId(4294967295)"},
      {to_string(NodeId{255}, true), "NodeId(ff)"},
      {to_string(SampleId{12}), "SampleId(12)"},
      {to_string(SpectrumId{0}), "SpectrumId(0)"},
      {to_string(WavetableId{7}), "WavetableId(7)"},
      {to_string(ParameterValue{0.5f}), "Binary32(0.5)"},
      {to_string(ParameterValue{0.5}), "Binary64(0.5)"},
      {to_string(ParameterValue{std::numeric_limits<double>::quiet_NaN()}), "Binary64(NaN)"},
      {to_string(ParameterValue{1.0f}), "Binary32(1.0)"},
      {to_string(ParameterValue{0.1f}), "Binary32(0.1)"},
      {to_string(ParameterValue{1e20}), "Binary64(1e20)"},
      {to_string(ParameterValue{-1e-7f}), "Binary32(-1e-7)"},
      {to_string(ParameterValue{-std::numeric_limits<double>::infinity()}), "Binary64(-inf)"},
      {to_string(NumericSemantics::LegacyF32), "LegacyF32"},
      {to_string(NumericSemantics::Binary64), "Binary64"},
      {to_string(static_cast<NumericSemantics>(4)), "Invalid(4)"},
      {to_string(ParameterKey{ParameterKeyCode::PartialRatio, 3}), "PartialRatio(3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
  // The repeated id must collapse into one entry, which needs equal ids to hash and compare alike.
  const std::unordered_set<NodeId> ids = {NodeId{1}, NodeId{1}, NodeId{2}};
  EXPECT_EQ(ids.size(), 2u);
}

}  // namespace
}  // namespace synth
