/*
 * Checks how a parameter's value is formed from a base value plus macro depths times macro values,
 * and how smoothers are built from such values. Small helpers assemble a Program by hand, and the
 * tests then ask ControlLaw for one node and slot and mostly compare the result exactly. A flag in
 * the program's document selects a binary32 or a binary64 law, so the same routes can be run under
 * both to show how they round. The second half checks the coefficients and start values that
 * SmootherStorage gives kinds 0, 1 and 2.
 */
#include "synth/control_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/smoother_storage.h"

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Node 0 an oscillator (slot 0: ratio 0..64), node 1 a filter (slot 0: cutoff in Hz up to
// 20 kHz), node 2 a sync oscillator (slot 11: stepped sync mode 0..3, default 1).
Program program_with(bool binary64_mappings, std::vector<ExecutableMacro> macros) {
  Program program;
  program.document.binary64_mappings = binary64_mappings;
  // The order of this list fixes the node indices 0, 1 and 2 that the tests pass to
  // effective_value, so a new kind must go at the end.
  for (NodeKindCode code :
       {NodeKindCode::Oscillator, NodeKindCode::Filter, NodeKindCode::SyncOscillator}) {
    ExecutableNode node;
    node.kind.code = code;
    program.layout.nodes.push_back(node);
  }
  program.layout.macros = std::move(macros);
  return program;
}

// The slot picks the entry of MacroValues that scales the routes, not the macro's place in the
// list: a lone macro with slot 3 reads entry 3.
ExecutableMacro macro(std::uint64_t slot, std::vector<PlannedMacroRoute> routes) {
  ExecutableMacro m;
  m.slot = slot;
  m.routes = std::move(routes);
  return m;
}

PlannedMacroRoute row(double depth, std::uint64_t node, std::uint64_t slot) {
  return {MappingValue{depth}, node, slot};
}

MacroValues wide_values(std::array<double, kMacroSlots> values) {
  return MacroValues{values};
}

// std::get throws when the variant holds the other width, so reading through this helper also
// checks that a binary64 base gives a binary64 result.
double as_f64(const ParameterValue& v) {
  return std::get<double>(v.value);
}
float as_f32(const ParameterValue& v) {
  return std::get<float>(v.value);
}

// Doubles just above 1.0 are about 2.2e-16 apart, so a lone depth of 1e-17 vanishes in the result.
// With a third depth of -1.0 the large parts cancel, and 1.0 + 1e-17 + 1e-17 - 1.0 must come out
// as 2e-17, where a plain running sum gives 0.0.
TEST(ControlLaw, Binary64MappingsKeepTheLowPartThroughACancellation) {
  const MacroValues ones = wide_values({1.0, 1.0, 1.0, 0, 0, 0, 0, 0});
  const Program one = program_with(true, {macro(0, {row(1e-17, 0, 0)})});
  EXPECT_EQ(as_f64(ControlLaw::effective_value(one, {1.0}, ones, 48000.0f, 0, 0)), 1.0);
  const Program three = program_with(
      true,
      {macro(0, {row(1e-17, 0, 0)}), macro(1, {row(1e-17, 0, 0)}), macro(2, {row(-1.0, 0, 0)})});
  EXPECT_EQ(as_f64(ControlLaw::effective_value(three, {1.0}, ones, 48000.0f, 0, 0)), 2e-17);
  // The binary32 law loses the tiny depths (each product is added to the running sum).
  const Program plain = program_with(false, three.layout.macros);
  EXPECT_EQ(as_f64(ControlLaw::effective_value(plain, {1.0}, ones, 48000.0f, 0, 0)), 0.0);
}

TEST(ControlLaw, RowsOfOtherTargetsAreIgnoredInBothLaws) {
  // One macro with rows before, at and after the target (node 1 slot 0), sorted.
  const std::vector<ExecutableMacro> macros{macro(
      3, {row(5.0, 0, 0), row(100.0, 1, 0), row(250.0, 1, 0), row(7.0, 1, 1), row(9.0, 2, 0)})};
  const MacroValues values = wide_values({0, 0, 0, 2.0, 0, 0, 0, 0});
  for (bool binary64 : {false, true}) {
    const Program program = program_with(binary64, macros);
    // Only the two rows for node 1 slot 0 may count, each scaled by the value 2.0 of macro slot 3:
    // 1000 + 2 * (100 + 250) = 1700.
    EXPECT_EQ(as_f64(ControlLaw::effective_value(program, {1000.0}, values, 48000.0f, 1, 0)),
              1700.0);
    // Untargeted: the base value, resolved again.
    EXPECT_EQ(as_f64(ControlLaw::effective_value(program, {0.25}, values, 48000.0f, 1, 2)), 0.25);
    // The row for node 0 slot 0 adds 5 * 2 to 99, and the sum of 109 is held to the ratio's
    // maximum of 64.
    EXPECT_EQ(as_f32(ControlLaw::effective_value(program, {99.0f}, values, 48000.0f, 0, 0)), 64.0f);
  }
}

TEST(ControlLaw, Binary32LawRoundsDepthAndMacroValueFirst) {
  const Program program = program_with(false, {macro(0, {row(0.1, 0, 0)})});
  const MacroValues values = wide_values({0.3, 0, 0, 0, 0, 0, 0, 0});
  // Each factor is rounded to float on its own, but the product and the sum are formed in double.
  const double expected =
      0.5 + static_cast<double>(0.1f) * static_cast<double>(static_cast<float>(0.3));
  EXPECT_EQ(as_f64(ControlLaw::effective_value(program, {0.5}, values, 48000.0f, 0, 0)), expected);
  // Guards the test itself: if both ways of rounding gave the same number, the check above could
  // not tell them apart.
  EXPECT_NE(expected, 0.5 + 0.1 * 0.3);
  // A binary32 base is rounded to binary32 once, after the sum.
  EXPECT_EQ(as_f32(ControlLaw::effective_value(program, {0.5f}, values, 48000.0f, 0, 0)),
            static_cast<float>(expected));
}

TEST(ControlLaw, ResolvesAgainstTheCatalogRow) {
  const Program program = program_with(false, {});
  const MacroValues none;
  struct Case {
    std::uint64_t node, slot;
    ParameterValue base;
    float rate;
    double expected;
  };
  // With no macros the sum is just the base, which isolates the last step: limiting, stepping and
  // replacing values that are not finite. The infinite oscillator ratio gives 1.0, not the maximum
  // of 64.
  const Case cases[] = {
      {1, 0, {20000.0}, 32000.0f, 14400.0},  // the ceiling 0.45 x 32 kHz
      {1, 0, {20000.0}, NAN, 20000.0},       // ceiling 21,600 at a non-finite rate
      {1, 0, {5.0}, 48000.0f, 20.0},         // the minimum
      {2, 11, {2.5}, 48000.0f, 3.0},         // stepped: halves away from zero
      {2, 11, {kNaN}, 48000.0f, 1.0},        // NaN: the default
      {0, 0, {std::numeric_limits<double>::infinity()}, 48000.0f, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(as_f64(ControlLaw::effective_value(program, c.base, none, c.rate, c.node, c.slot)),
              c.expected);
  }
  EXPECT_EQ(as_f32(ControlLaw::effective_value(program, {20000.0f}, none, 32000.0f, 1, 0)),
            14400.0f);
}

TEST(ControlLawDeathTest, IndicesOutsideTheProgramAbort) {
  // Macro slot 8 is one past the last, and node 3 is one past the three nodes. The first call
  // expects the node message although the macro is bad as well, so the node index has to be
  // checked before the macros.
  const Program program = program_with(true, {macro(8, {row(1.0, 0, 0)})});
  const MacroValues none;
  EXPECT_DEATH(ControlLaw::effective_value(program, {1.0}, none, 48000.0f, 3, 0), "node index");
  EXPECT_DEATH(ControlLaw::effective_value(program, {1.0}, none, 48000.0f, 0, 7), "slot");
  EXPECT_DEATH(ControlLaw::effective_value(program, {1.0}, none, 48000.0f, 0, 0), "above 7");
}

// --- smoother storage -------------------------------------------------------------------

std::vector<ParameterSpec> rows_with_times(std::vector<float> times) {
  std::vector<ParameterSpec> rows;
  for (float t : times) {
    ParameterSpec spec;
    spec.smoothing = t;
    rows.push_back(spec);
  }
  return rows;
}

TEST(SmootherStorage, CoefficientsOfEachKind) {
  constexpr float kFNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kFInf = std::numeric_limits<float>::infinity();
  // 10 ms at 48 kHz: tau 480 samples.
  EXPECT_EQ(SmootherStorage::coefficient32(10.0f, 48000.0f),
            1.0f - std::exp(-1.0f / (48000.0f * (10.0f / 1000.0f))));
  // expm1 keeps the digits that 1 - exp(x) loses when x is close to zero; here x is -1/480, about
  // -0.00208.
  EXPECT_EQ(SmootherStorage::coefficient64(10.0f, 48000.0f), -std::expm1(-1.0 / 480.0));
  EXPECT_NEAR(SmootherStorage::coefficient64(10.0f, 48000.0f), 0.0020811, 1e-7);
  struct Case {
    float ms, rate, kind0;
    double kind1;
  };
  // A coefficient of 1 reaches the target in one sample and 0 stays put. The kinds part ways on an
  // infinite time: kind 0 gives 0, as 1 - exp(0) does, while kind 1 jumps. With the rate taken as
  // 1, 10 ms is 0.01 samples and 1 - exp(-100) rounds to 1.
  const Case cases[] = {
      {0.0f, 48000.0f, 1.0f, 1.0},
      {-5.0f, 48000.0f, 1.0f, 1.0},
      {10.0f, kFNaN, SmootherStorage::coefficient32(10.0f, 1.0f), 1.0},  // rate NaN counts as 1
      {kFNaN, 48000.0f, 1.0f, 1.0},                                      // time NaN counts as 0
      {kFInf, 48000.0f, 0.0f, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(SmootherStorage::coefficient32(c.ms, c.rate), c.kind0);
    EXPECT_EQ(SmootherStorage::coefficient64(c.ms, c.rate), c.kind1);
  }
}

TEST(SmootherStorage, EachKindStartsAtRestOnItsValues) {
  const std::vector<ParameterSpec> rows = rows_with_times({0.0f, 10.0f, 5.0f});
  // 1e300 is too large for a float and NaN is no resting value, so these entries show what each
  // kind does with awkward input: kind 1 keeps 1e300, kind 2 replaces it by 0, and kind 1 starts
  // the NaN row at 0.
  const ParameterValueList values{std::vector<double>{1e300, 0.25, kNaN}};
  const SmootherStorage k0 = SmootherStorage::create(0, 3, values, rows, 48000.0f);
  const auto& s0 = std::get<std::vector<Smoother32>>(k0.smoothers);
  ASSERT_EQ(s0.size(), 3u);
  EXPECT_EQ(s0[0].coefficient, 1.0f);
  EXPECT_EQ(s0[1], (Smoother32{0.25f, 0.25f, SmootherStorage::coefficient32(10.0f, 48000.0f)}));

  const SmootherStorage k1 = SmootherStorage::create(1, 3, values, rows, 48000.0f);
  const auto& s1 = std::get<std::vector<Smoother64>>(k1.smoothers);
  EXPECT_EQ(s1[0], (Smoother64{1e300, 1e300, 1.0}));
  EXPECT_EQ(s1[2], (Smoother64{0.0, 0.0, SmootherStorage::coefficient64(5.0f, 48000.0f)}));

  // The count decides the size: three values and rows with a count of 2 build two smoothers.
  const SmootherStorage k2 = SmootherStorage::create(2, 2, values, rows, 48000.0f);
  const auto& s2 = std::get<std::vector<ScaledSmoother>>(k2.smoothers);
  ASSERT_EQ(s2.size(), 2u);
  EXPECT_EQ(s2[0], (ScaledSmoother{0.0, 0.0, 0.0, 1.0}));  // beyond binary32: 0
  // Kind 2 also stores the value times 2^512, so 0.25 becomes 2^510. Scaling by a power of two is
  // exact here, which allows an exact comparison.
  EXPECT_EQ(s2[1].scaled, 0.25 * 0x1p512);
  EXPECT_EQ(s2[1].value, 0.25);
  EXPECT_NEAR(s2[1].coefficient, 0.0020811, 1e-7);
  // Non-finite rate: kinds 1 and 2 jump.
  const auto s2nan = std::get<std::vector<ScaledSmoother>>(
      SmootherStorage::create(2, 2, values, rows, NAN).smoothers);
  EXPECT_EQ(s2nan[1].coefficient, 1.0);
}

TEST(SmootherStorageDeathTest, CatalogOfTheWrongLengthAborts) {
  const ParameterValueList values{std::vector<float>{1.0f, 2.0f, 3.0f}};
  // The rows must cover the count: two rows for three smoothers abort in kind 0 with the catalog
  // message. Asking kind 1 for four with three values and three rows aborts on an index.
  EXPECT_DEATH(SmootherStorage::create(0, 3, values, rows_with_times({0.0f, 0.0f}), 48000.0f),
               "complete smoother catalog");
  EXPECT_DEATH(SmootherStorage::create(1, 4, values, rows_with_times({0.0f, 0.0f, 0.0f}), 48000.0f),
               "index");
}

}  // namespace
}  // namespace synth
