/*
 * Checks that the overlay adds modulation sums to targeted parameter slots, clamps the results and
 * later puts the saved bases back. A binding holds expressions over signals and either sparse
 * slot-expression pairs or dense runs of consecutive slots. plan_for derives storage counts from
 * that binding, create checks the two against each other, and apply and restore then receive the
 * same binding on each call. The overlay remembers the bases and whether it is applied, so the
 * order of apply and restore matters. Float and double values go through separate calls, and the
 * dense float kernels must agree with the scalar one to the bit.
 */
#include "synth/modulation_overlay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "synth/numeric.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The unit defaults to Linear, so a row escapes the sample-rate cap unless a test asks for Hertz.
ParameterSpec row(float lo, float hi, ParameterUnit unit = ParameterUnit::Linear) {
  ParameterSpec s;
  s.minimum = lo;
  s.maximum = hi;
  s.unit = unit;
  return s;
}

// The source is an index into the signals passed to apply. Scale and offset may be given as float
// or double, and the width matters to the binary64 tests below.
ModulationTerm term(MappingValue scale, std::uint64_t source, MappingValue offset = {0.0f}) {
  ModulationTerm t;
  t.scale = scale;
  t.offset = offset;
  t.source_slot = source;
  return t;
}

// One expression per signal: 1 x signal[k].
PlannedModulation identity_expressions(std::size_t count) {
  PlannedModulation b;
  for (std::size_t k = 0; k < count; ++k) b.expressions.push_back({{term({1.0f}, k)}});
  return b;
}

// Puts the whole target count in the field of the chosen domain and zero in the other, while the
// bound count is the same in both. Three targets in Binary32 give 3, 0 and 3. Cache length also
// comes from the binding, so a plan made here agrees with it by construction; the death tests
// spoil single fields to break that.
OverlayStoragePlan plan_for(const PlannedModulation& b, ModulationDomain domain,
                               OffsetLaw law = OffsetLaw::Legacy) {
  OverlayStoragePlan p;
  p.domain = domain;
  p.law = law;
  p.cache_length = modulation_cache_length(b);
  const std::uint64_t t = modulation_target_count(b);
  p.binary32_count = domain == ModulationDomain::Binary32 ? t : 0;
  p.binary64_count = domain == ModulationDomain::Binary64 ? t : 0;
  p.bound_count = t;
  return p;
}

// Compares representations instead of numbers: -0.0 and 0.0 differ here, and a NaN equals a NaN
// with the same payload. Ordinary == gives the opposite answer in both cases.
bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The cap is 0.45 of the sample rate: 44100 gives 19845. The rate is first held between 8000 and
// 384000, so 100 gives 3600 and 1.0e6 gives 172800. A rate that is not finite counts as 48000,
// giving 21600, and a NaN row maximum yields the cap itself.
TEST(ModulationOverlay, HertzMaximaAreCappedByTheSampleRate) {
  struct Case {
    float rate;
    float row_maximum;
    float expected;
  } cases[] = {
      {44100.0f, 20000.0f, 19845.0f},
      {std::numeric_limits<float>::infinity(), 20000.0f, 20000.0f},  // cap 21600 is larger
      {std::numeric_limits<float>::quiet_NaN(), 30000.0f, 21600.0f},
      {1.0e6f, 20000.0f, 20000.0f},  // cap 172800 is larger
      {1.0e6f, 200000.0f, 172800.0f},
      {100.0f, 20000.0f, 3600.0f},  // rate raised to 8000
      {48000.0f, std::numeric_limits<float>::quiet_NaN(), 21600.0f},
  };
  PlannedModulation b;
  b.expressions = {{{term({1.0f}, 0)}}};
  // Slot 0 is the hertz row and slot 1 a linear row with the same maximum, so any difference
  // between their bounds comes from the unit.
  b.sparse = {{0, 0}, {1, 0}};
  for (const Case& c : cases) {
    const std::vector<ParameterSpec> catalog = {row(20.0f, c.row_maximum, ParameterUnit::Hertz),
                                                row(0.0f, c.row_maximum)};
    const auto o =
        ModulationOverlay::create(b, catalog, c.rate, plan_for(b, ModulationDomain::Binary32));
    ASSERT_TRUE(o);
    // Plain equality works because no expected value is NaN. The linear row needs the bit
    // comparison below, since the last case gives it a NaN maximum that must pass through
    // unchanged.
    EXPECT_EQ(o->bounds()[0].maximum, c.expected) << c.rate << " " << c.row_maximum;
    // Only hertz rows are capped.
    EXPECT_TRUE(same_bits(o->bounds()[1].maximum, c.row_maximum));
  }
}

TEST(ModulationOverlay, ZeroKeepsTheBaseNaNIsAppliedAndValuesAreClamped) {
  struct Case {
    float signal;
    float base;
    float expected;
  } cases[] = {
      {-0.0f, 0.3f, 0.3f},
      {0.0f, -0.0f, -0.0f},
      {0.25f, 0.5f, 0.75f},
      {5.0f, 0.5f, 1.0f},
      {-5.0f, 0.5f, -1.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.5f, std::numeric_limits<float>::quiet_NaN()},
  };
  PlannedModulation b = identity_expressions(1);
  b.sparse = {{1, 0}};
  const std::vector<ParameterSpec> catalog = {row(0, 1), row(-1.0f, 1.0f)};
  for (const Case& c : cases) {
    auto o =
        ModulationOverlay::create(b, catalog, 48000.0f, plan_for(b, ModulationDomain::Binary32));
    std::vector<float> values = {9.0f, c.base};
    const std::vector<float> signals = {c.signal};
    o->apply(values, b, signals);
    EXPECT_TRUE(o->applied());
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(values[1]));
    } else {
      EXPECT_TRUE(same_bits(values[1], c.expected)) << c.signal << " -> " << values[1];
    }
    // Slot 0 has no modulation. Its 9 lies outside its own row of 0 to 1, so it would change if
    // apply clamped slots that are not targets.
    EXPECT_EQ(values[0], 9.0f);
    o->restore(values, b);
    EXPECT_TRUE(same_bits(values[1], c.base));
    EXPECT_FALSE(o->applied());
  }
}

TEST(ModulationOverlay, EmptySumIsMinusZeroAndLeavesTheBase) {
  PlannedModulation b;
  b.expressions = {{}};
  b.sparse = {{0, 0}};
  const std::vector<float> none;
  // Minus zero is the neutral start for a sum, because adding it keeps the sign of a zero. The
  // explicit span selects float signals; the same function is also called with double ones further
  // down.
  EXPECT_TRUE(std::signbit(evaluate_expression(b.expressions[0], std::span<const float>(none))));
  const std::vector<ParameterSpec> catalog = {row(0, 1)};
  auto o = ModulationOverlay::create(b, catalog, 48000.0f, plan_for(b, ModulationDomain::Binary32));
  std::vector<float> values = {0.4f};
  o->apply(values, b, none);
  EXPECT_EQ(values[0], 0.4f);
}

TEST(ModulationOverlay, SecondApplySavesModulatedValuesAndRestoreWithoutApplyIsANoOp) {
  PlannedModulation b = identity_expressions(1);
  b.sparse = {{0, 0}};
  const std::vector<ParameterSpec> catalog = {row(0, 10)};
  auto o = ModulationOverlay::create(b, catalog, 48000.0f, plan_for(b, ModulationDomain::Binary32));
  std::vector<float> values = {1.0f};
  o->restore(values, b);
  EXPECT_EQ(values[0], 1.0f);
  const std::vector<float> signals = {1.0f};
  o->apply(values, b, signals);
  // The second apply saves what it finds, which is already 2, and raises it to 3. Restore
  // therefore returns 2 and the authored 1 is lost, so a caller must restore between two applies.
  o->apply(values, b, signals);
  EXPECT_EQ(values[0], 3.0f);
  o->restore(values, b);
  EXPECT_EQ(values[0], 2.0f);  // the first-applied value, not the authored 1
}

// Sharing is judged by comparing uses with expressions. Two expressions feeding three targets need
// a cache of length 2, one entry for each expression and not just for the shared one. Three
// expressions used once each need none.
TEST(ModulationOverlay, CacheExistsOnlyWhenExpressionsAreShared) {
  const std::vector<ParameterSpec> catalog = {row(0, 10), row(0, 10), row(0, 10)};
  struct Case {
    std::size_t expressions;
    std::vector<SlotExpression> pairs;
    std::size_t cache;
  } cases[] = {
      {2, {{0, 0}, {1, 1}, {2, 0}}, 2},
      {3, {{0, 0}, {1, 1}, {2, 2}}, 0},
  };
  for (const Case& c : cases) {
    PlannedModulation b = identity_expressions(c.expressions);
    b.sparse = c.pairs;
    auto o =
        ModulationOverlay::create(b, catalog, 48000.0f, plan_for(b, ModulationDomain::Binary32));
    EXPECT_EQ(o->has_cache(), c.cache > 0);
    EXPECT_EQ(o->cache_length(), c.cache);
    std::vector<float> values = {1.0f, 1.0f, 1.0f};
    const std::vector<float> signals = {0.5f, 2.0f, 3.0f};
    o->apply(values, b, signals);
    // The expected sums are exact in float and lie inside the rows, so equality is fair. The first
    // case gives 1.5, 3 and 1.5, with slots 0 and 2 reading the same expression.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(values[i], 1.0f + signals[c.pairs[i].expression]);
  }
}

// Runs of many lengths, values that clamp either way, zeros that keep the base, a NaN.
TEST(ModulationOverlay, DenseKernelsMatchTheScalarBitForBit) {
  const std::uint32_t features = base::cpu_features();
  struct Kernel {
    std::uint32_t word;
    DenseKernel long_run;
    bool runnable;
  } kernels[] = {
      {0, DenseKernel::Scalar, true},
      {base::kCpuAvx2, DenseKernel::Avx2, (features & base::kCpuAvx2) != 0},
      {base::kCpuAvx2 | base::kCpuAvx512f, DenseKernel::Avx512,
       (features & base::kCpuAvx512f) != 0},
  };
  // The lengths sit around the kernel limits of 4 and 8 targets: one below the first, one on each,
  // one just under the second, and 13, which leaves a remainder after full vectors of either
  // width.
  for (std::size_t length : {3u, 4u, 7u, 8u, 13u}) {
    PlannedModulation b = identity_expressions(5);
    b.is_dense = true;
    DenseRun run{2, {}};
    // The stride of 3 over five expressions gives 0, 3, 1, 4, 2 and repeats, so neighbouring
    // targets read different signals and a vector kernel has to gather them.
    for (std::size_t i = 0; i < length; ++i) run.expressions.push_back((i * 3) % 5);
    // The second run starts one slot after the first ends, leaving a gap that must stay untouched.
    // Its three targets take the NaN, 0.1 and -0.0.
    b.dense = {run, DenseRun{2 + length + 1, {4, 0, 1}}};
    std::vector<ParameterSpec> catalog(length + 8, row(-2.0f, 2.0f));
    // Slot 3 is the second target of the first run, so it reads -7.25 at each length. Its base is
    // about 0.01, and the result is clamped up to 20, which shows that bounds are taken per target
    // inside a vector.
    catalog[3] = row(20.0f, 20000.0f, ParameterUnit::Hertz);
    const std::vector<float> signals = {0.1f, -0.0f, 3.5f, -7.25f,
                                        std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> initial(length + 8);
    for (std::size_t i = 0; i < initial.size(); ++i)
      initial[i] = 0.37f * static_cast<float>(i) - 1.1f;
    std::vector<float> reference;
    for (const Kernel& k : kernels) {
      // The feature word is passed in, so the choice of kernel can be checked even on a processor
      // that lacks the instructions. Calling apply is what needs them, hence the skip after the
      // choice is checked.
      auto o = ModulationOverlay::create(b, catalog, 44100.0f,
                                         plan_for(b, ModulationDomain::Binary32), k.word);
      // The longest run decides: the second run has three targets but does not pull the choice
      // down to Scalar. AVX-512 needs a run of 8 and falls back to AVX2 from 4 to 7.
      const DenseKernel expected = length < 4 ? DenseKernel::Scalar
                                   : length < 8 && k.long_run == DenseKernel::Avx512
                                       ? DenseKernel::Avx2
                                       : k.long_run;
      EXPECT_EQ(o->dense_kernel(), expected) << length;
      if (!k.runnable) {
        std::printf("skipped: the processor cannot run the %s kernel\n",
                    k.long_run == DenseKernel::Avx512 ? "AVX-512" : "AVX2");
        continue;
      }
      std::vector<float> values = initial;
      o->apply(values, b, signals);
      // The scalar kernel comes first and can run anywhere, so it fills the reference that the
      // vector kernels are compared with.
      if (reference.empty()) {
        reference = values;
      } else {
        for (std::size_t i = 0; i < values.size(); ++i) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(values[i]),
                    std::bit_cast<std::uint32_t>(reference[i]))
              << "length " << length << " slot " << i;
        }
      }
      o->restore(values, b);
      for (std::size_t i = 0; i < values.size(); ++i) EXPECT_TRUE(same_bits(values[i], initial[i]));
    }
    // The reference is the per-target rule itself.
    const double v0 =
        evaluate_expression(b.expressions[run.expressions[0]], std::span<const float>(signals));
    // Slot 2 takes expression 0 at each length, so the sum is 0.1 on a base of about -0.36. Adding
    // and clamping happen in double with one rounding to float at the end; adding in float could
    // differ in the last bit.
    const float want = v0 == 0.0
                           ? initial[2]
                           : static_cast<float>(clamp_keep_nan(double(initial[2]) + v0, -2.0, 2.0));
    EXPECT_TRUE(same_bits(reference[2], want));
  }
}

TEST(ModulationOverlay, ApplyAndRestoreDoNotAllocate) {
  PlannedModulation b = identity_expressions(2);
  b.is_dense = true;
  b.dense = {DenseRun{0, {0, 1, 0, 1, 0, 1, 0, 1, 0}}};
  std::vector<ParameterSpec> catalog(9, row(-1, 1));
  auto o = ModulationOverlay::create(b, catalog, 48000.0f, plan_for(b, ModulationDomain::Binary32));
  std::vector<float> values(9, 0.1f);
  const std::vector<float> signals = {0.2f, 0.3f};
  // Counting starts after the overlay and the vectors exist. Nine targets share two expressions,
  // so the cached dense path is covered, including a target left over after eight.
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 10; ++i) {
    o->apply(values, b, signals);
    o->restore(values, b);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

// An absent overlay matches a binding without modulation and nothing else here. Otherwise the
// cache length and the mapping width must agree too: all three non-empty bindings have the same
// three targets.
TEST(ModulationOverlay, MatchesOnlyAnEqualShape) {
  const std::vector<ParameterSpec> catalog = {row(0, 1), row(0, 1), row(0, 1)};
  PlannedModulation empty;
  PlannedModulation shared = identity_expressions(2);
  shared.sparse = {{0, 0}, {1, 1}, {2, 0}};
  PlannedModulation distinct = identity_expressions(3);
  distinct.sparse = {{0, 0}, {1, 1}, {2, 2}};
  PlannedModulation native = shared;
  native.binary64_mappings = true;
  const auto o = ModulationOverlay::create(shared, catalog, 48000.0f,
                                           plan_for(shared, ModulationDomain::Binary32));
  EXPECT_TRUE(ModulationOverlay::matches(std::nullopt, empty));
  EXPECT_FALSE(ModulationOverlay::matches(std::nullopt, shared));
  EXPECT_FALSE(ModulationOverlay::matches(o, empty));
  EXPECT_TRUE(ModulationOverlay::matches(o, shared));
  EXPECT_FALSE(ModulationOverlay::matches(o, distinct));  // needs no cache
  EXPECT_FALSE(ModulationOverlay::matches(o, native));
  // No modulation means no overlay object at all, which is the state that matches an empty binding
  // above.
  EXPECT_FALSE(
      ModulationOverlay::create(empty, catalog, 48000.0f, OverlayStoragePlan{}).has_value());
}

TEST(ModulationOverlay, CheckpointCopyCarriesBasesAndTheAppliedFlag) {
  PlannedModulation b = identity_expressions(1);
  b.sparse = {{0, 0}};
  const std::vector<ParameterSpec> catalog = {row(0, 10)};
  const auto plan = plan_for(b, ModulationDomain::Binary32);
  auto a = ModulationOverlay::create(b, catalog, 48000.0f, plan);
  auto twin = ModulationOverlay::create(b, catalog, 48000.0f, plan);
  std::vector<float> values = {2.0f};
  const std::vector<float> signals = {1.0f};
  a->apply(values, b, signals);
  // The twin has never applied anything, so it needs both the saved 2 and the flag. With the flag
  // clear, its restore would do nothing and leave 3.
  twin->copy_from_checkpoint(*a);
  EXPECT_TRUE(twin->applied());
  twin->restore(values, b);
  EXPECT_EQ(values[0], 2.0f);
}

// Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 and the plain sum ends at 0. The
// compensated sum keeps the lost 1. Its empty sum is +0.0, unlike the -0.0 of evaluate_expression.
TEST(ModulationOverlayBinary64, LegacyLawSumsWithoutCancellation) {
  ModulationExpression e{{term({1.0e16}, 0), term({1.0}, 1), term({-1.0e16}, 2)}};
  const std::vector<double> signals = {1.0, 1.0, 1.0};
  EXPECT_EQ(evaluate_compensated(e, signals), 1.0);
  EXPECT_EQ(evaluate_expression(e, std::span<const double>(signals)), 0.0);  // plain sum loses it
  EXPECT_FALSE(std::signbit(evaluate_compensated(ModulationExpression{}, signals)));

  PlannedModulation b;
  b.expressions = {e, {}};
  b.sparse = {{0, 0}, {1, 1}};
  const std::vector<ParameterSpec> catalog = {row(-10, 10), row(-10, 10)};
  auto o = ModulationOverlay::create(b, catalog, 48000.0f, plan_for(b, ModulationDomain::Binary64));
  ASSERT_TRUE(o->has_wide_bases());
  std::vector<double> values = {0.5, 0.1};
  o->apply_binary64(values, b, signals);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], 0.1);
  o->restore_binary64(values, b);
  // The bases are saved as doubles, so 0.1 returns exactly; a trip through float would change it.
  EXPECT_EQ(values, (std::vector<double>{0.5, 0.1}));
}

// Scale times signal plus offset is kept as a high and low pair until it meets the base, and the
// result is rounded then. Clamping and the NaN rule are as for floats: 5 becomes 2 in a row of -2
// to 2.
TEST(ModulationOverlayBinary64, NativeLawAddsDoubleDoublePairs) {
  struct Case {
    ModulationExpression expression;
    double base;
    double expected;
  } cases[] = {
      // (1e-300, -1e-300) cancels to (0, 0): the base stays, even -0.0.
      {{{term({1.0e-300}, 0, {-1.0e-300})}}, -0.0, -0.0},
      {{{term({0.0}, 0)}}, 0.25, 0.25},
      // 1 + 2^-60 rounds once, to 1.
      {{{term({std::ldexp(1.0, -60)}, 0)}}, 1.0, 1.0},
      // Kept unrounded: a binary64 scale is not narrowed on this law.
      {{{term({0.1}, 0)}}, 0.0, 0.1},
      {{{term({5.0}, 0)}}, 0.0, 2.0},
      {{{term({kNaN}, 0)}}, 0.0, kNaN},
  };
  const std::vector<ParameterSpec> catalog = {row(-2, 2)};
  for (const Case& c : cases) {
    PlannedModulation b;
    b.expressions = {c.expression};
    b.sparse = {{0, 0}};
    b.binary64_mappings = true;
    auto o = ModulationOverlay::create(b, catalog, 48000.0f,
                                       plan_for(b, ModulationDomain::Binary64, OffsetLaw::Native));
    std::vector<double> values = {c.base};
    const std::vector<double> signals = {1.0};
    o->apply_binary64(values, b, signals);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(values[0]));
    } else {
      // Bits are compared because the first case must keep -0.0, which == would accept as 0.0.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(values[0]), std::bit_cast<std::uint64_t>(c.expected))
          << values[0];
    }
    o->restore_binary64(values, b);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(values[0]), std::bit_cast<std::uint64_t>(c.base));
  }
}

// Disagreement between plan and binding aborts instead of returning an error, so a plan must be
// rebuilt when its binding changes shape.
TEST(ModulationOverlayDeath, PlansThatDisagreeWithTheBindingAbort) {
  PlannedModulation b = identity_expressions(1);
  b.sparse = {{0, 0}};
  const std::vector<ParameterSpec> catalog = {row(0, 1)};
  OverlayStoragePlan wrong = plan_for(b, ModulationDomain::Binary32);
  wrong.binary32_count = 2;
  EXPECT_DEATH(ModulationOverlay::create(b, catalog, 48000.0f, wrong), "modulation target count");
  EXPECT_DEATH(ModulationOverlay::create(b, catalog, 48000.0f, OverlayStoragePlan{}),
               "modulation storage topology");
  OverlayStoragePlan cached = plan_for(b, ModulationDomain::Binary32);
  // The single expression has a single user, so the right cache length is 0.
  cached.cache_length = 1;
  EXPECT_DEATH(ModulationOverlay::create(b, catalog, 48000.0f, cached),
               "modulation expression count");
  // Creation accepts this pairing of a float domain with the native law; the float apply is what
  // rejects it, even though a zero signal would leave the base alone.
  auto o = ModulationOverlay::create(b, catalog, 48000.0f,
                                     plan_for(b, ModulationDomain::Binary32, OffsetLaw::Native));
  std::vector<float> values = {0.0f};
  const std::vector<float> signals = {0.0f};
  EXPECT_DEATH(o->apply(values, b, signals), "compiled legacy offset owner");
}

}  // namespace
}  // namespace synth
