/*
 * Checks interval arithmetic on doubles in which results are widened outward so that they hold the
 * exact value. Tables fix the bits for zeros, infinities, NaN and one-step widening, and a loop
 * over edge values and random operands compares the four operations with bounds from an exact
 * oracle. Clamping, adding to several lanes and text output have their own cases. The last test
 * changes the processor's floating-point control register, shows that containment is then lost,
 * and restores the register.
 */
#include "dsp/enclosure.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/splitmix64.h"
#include "mpfr_oracle.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTiny = 0x1p-1074;
constexpr double kMax = std::numeric_limits<double>::max();

// Bit-for-bit comparison: -0 and +0 differ, as do the neighbouring values.
void expect_bits(Enclosure got, Enclosure want, const char* what) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got.lower), std::bit_cast<std::uint64_t>(want.lower))
      << what << ": got " << got << ", want " << want;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got.upper), std::bit_cast<std::uint64_t>(want.upper))
      << what << ": got " << got << ", want " << want;
}

TEST(NextUpDown, StepOnTheBitPattern) {
  struct Case {
    double x, up, down;
  };
  // Below 1 the spacing is 2^-53 and above it 2^-52, hence the uneven neighbours. Both zeros step
  // to the smallest subnormals, and -kTiny steps up to -0.0, not +0.0. An infinity stays put when
  // stepped outward and returns to the largest finite value when stepped inward.
  const Case cases[] = {
      {1.0, 1.0000000000000002, 0.9999999999999999},
      {0.0, kTiny, -kTiny},
      {-0.0, kTiny, -kTiny},
      {kTiny, 0x1p-1073, 0.0},
      {-kTiny, -0.0, -0x1p-1073},
      {kInf, kInf, kMax},
      {-kInf, -kMax, -kInf},
      {kMax, kInf, std::nextafter(kMax, 0.0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(next_up(c.x)), std::bit_cast<std::uint64_t>(c.up))
        << c.x;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(next_down(c.x)), std::bit_cast<std::uint64_t>(c.down))
        << c.x;
  }
}

TEST(Enclosure, PointAndWhole) {
  expect_bits(Enclosure::point(2.5), {2.5, 2.5}, "point");
  // A NaN says nothing about the value, so the whole line is the only enclosure that cannot be
  // false.
  expect_bits(Enclosure::point(kNaN), Enclosure::whole(), "point of NaN");
  EXPECT_EQ(Enclosure::whole(), (Enclosure{-kInf, kInf}));
}

TEST(Enclosure, ArithmeticEdgeCases) {
  enum Kind { Add, Sub, Mul, Div };
  struct Case {
    const char* what;
    Kind kind;
    Enclosure a, b, want;
  };
  const Enclosure whole = Enclosure::whole();
  // Bounds are computed and then moved one step outward, even when the arithmetic was exact. For
  // [-1, 2] times [3, 4] the corner products are -3, -4, 6 and 8, so the result is [-4, 8] plus a
  // step on each side. Dividing [1, 2] by [-inf, -1] gives -2 and a zero, and the zero steps up to
  // kTiny. A NaN operand, an undefined corner such as 0 times infinity, or a divisor bound equal
  // to zero of either sign gives the whole line.
  const Case cases[] = {
      {"exact sum still widens", Add, {1, 1}, {1, 1}, {1.9999999999999998, 2.0000000000000004}},
      {"zero sum", Add, {0, 0}, {0, 0}, {-kTiny, kTiny}},
      {"zero difference", Sub, {1, 2}, {0.5, 1}, {-kTiny, 1.5000000000000002}},
      {"infinite lower bound stays", Add, {-kInf, 0}, {0, 1}, {-kInf, 1.0000000000000002}},
      {"+inf lower bound steps down", Add, {kInf, kInf}, {1, 1}, {kMax, kInf}},
      {"-inf upper bound steps up", Add, {-kInf, -kInf}, {-1, -1}, {-kInf, -kMax}},
      {"inf minus inf", Add, {kInf, kInf}, {-kInf, -kInf}, whole},
      {"sub of equal infinities", Sub, {kInf, kInf}, {kInf, kInf}, whole},
      {"product", Mul, {-1, 2}, {3, 4}, {-4.000000000000001, 8.000000000000002}},
      {"zero times infinity", Mul, {0, 1}, {1, kInf}, whole},
      {"quotient", Div, {1, 2}, {2, 4}, {0.24999999999999997, 1.0000000000000002}},
      {"divisor with a zero bound", Div, {1, 2}, {0, 1}, whole},
      {"divisor with a negative zero bound", Div, {1, 2}, {-1, -0.0}, whole},
      {"divisor reaching -inf", Div, {1, 2}, {-kInf, -1}, {-2.0000000000000004, kTiny}},
      {"inf over inf", Div, {kInf, kInf}, {kInf, kInf}, whole},
      {"NaN lower bound, add", Add, {kNaN, 1}, {1, 1}, whole},
      {"NaN upper bound, sub", Sub, {1, 1}, {0, kNaN}, whole},
      {"NaN bound, mul", Mul, {1, 2}, {kNaN, 1}, whole},
      {"NaN bound, mul (upper)", Mul, {1, kNaN}, {1, 2}, whole},
      {"NaN bound, div", Div, {kNaN, 1}, {1, 2}, whole},
      {"NaN divisor bound, div", Div, {1, 2}, {kNaN, 2}, whole},
  };
  for (const Case& c : cases) {
    Enclosure got{};
    switch (c.kind) {
      case Add:
        got = Enclosure::add(c.a, c.b);
        break;
      case Sub:
        got = Enclosure::sub(c.a, c.b);
        break;
      case Mul:
        got = Enclosure::mul(c.a, c.b);
        break;
      case Div:
        got = Enclosure::div(c.a, c.b);
        break;
    }
    expect_bits(got, c.want, c.what);
  }
}

TEST(Enclosure, ClampNeverWidens) {
  struct Case {
    Enclosure a, limits, want;
  };
  // Each bound is clamped by itself, so [5, 6], which misses [0, 1] altogether, collapses to the
  // point [1, 1]. Reversed or NaN limits describe no range and give the whole line. There is no
  // outward step here: values already within the limits keep their bits.
  const Case cases[] = {
      {{5, 6}, {0, 1}, {1, 1}},
      {{-3, 0.5}, {0, 1}, {0, 0.5}},
      {{0.25, 0.75}, {0, 1}, {0.25, 0.75}},
      {{0.25, 0.75}, {1, 0}, Enclosure::whole()},
      {{0.25, 0.75}, {kNaN, 1}, Enclosure::whole()},
  };
  for (const Case& c : cases) expect_bits(Enclosure::clamp_to(c.a, c.limits), c.want, "clamp");
  // A NaN bound is left where it is.
  const Enclosure nan_kept = Enclosure::clamp_to({kNaN, 0.5}, {0, 1});
  EXPECT_TRUE(std::isnan(nan_kept.lower));
  EXPECT_EQ(nan_kept.upper, 0.5);

  base::SplitMix64 rng(7);
  for (int i = 0; i < 1000; ++i) {
    // For draws in [0, 1), x lies in [-2, 2) and y at most one above it, so the intervals fall
    // below, across, inside and above the limits.
    const double x = base::unit_interval_from_bits(rng.next()) * 4 - 2;
    const double y = x + base::unit_interval_from_bits(rng.next());
    const Enclosure got = Enclosure::clamp_to({x, y}, {-1, 1});
    EXPECT_GE(got.lower, -1.0);
    EXPECT_LE(got.upper, 1.0);
    EXPECT_LE(got.upper - got.lower, y - x);
  }
}

TEST(Enclosure, AddToEachKeepsExactZeros) {
  std::array<Enclosure, 8> lanes{};
  for (int i = 0; i < 8; ++i) lanes[i] = {i * 0.5 - 1.0, i * 0.5 + 0.1};
  // An exactly zero lane, to be told apart from the others when a nonzero addend arrives.
  lanes[3] = {0.0, 0.0};
  const std::array<Enclosure, 8> before = lanes;

  // An exact zero addend must leave the lanes untouched. Plain add would widen them: [0, 0] plus
  // [0, 0] is [-kTiny, kTiny].
  Enclosure::add_to_each(lanes, {0.0, 0.0});
  for (int i = 0; i < 8; ++i) expect_bits(lanes[i], before[i], "zero addend");

  const Enclosure e{-0.125, 0.125};
  Enclosure::add_to_each(lanes, e);
  for (int i = 0; i < 8; ++i) {
    // Lane 3 was exactly zero and takes the addend's own bits; the other lanes match an ordinary
    // add, outward step included.
    expect_bits(lanes[i], i == 3 ? e : Enclosure::add(before[i], e), "addend");
  }
}

TEST(Enclosure, DebugText) {
  // Numbers print as the shortest decimal that reads back to the same double, and a whole number
  // keeps its ".0". The smallest subnormal therefore appears as 5e-324.
  EXPECT_EQ(debug_text({1, 2.0000000000000004}),
            "Enclosure { lower: 1.0, upper: 2.0000000000000004 }");
  EXPECT_EQ(debug_text(Enclosure::whole()), "Enclosure { lower: -inf, upper: inf }");
  EXPECT_EQ(debug_text({-kTiny, 0.1}), "Enclosure { lower: -5e-324, upper: 0.1 }");
}

// The operands of the oracle test: random magnitudes over the whole binary64 range and
// near one, plus the values where rounding and the special rules meet.
std::vector<double> edge_values() {
  return {0.0,
          -0.0,
          kTiny,
          -kTiny,
          0x1p-1022,
          -0x1p-1022,
          1.0,
          -1.0,
          0.1,
          -3.0,
          1e300,
          -1e300,
          kMax,
          -kMax,
          kInf,
          -kInf,
          0x1p-1000,
          1.0000000000000002,
          0.9999999999999999};
}

double random_double(base::SplitMix64& rng) {
  const std::uint64_t bits = rng.next();
  // The low two bits choose the kind of value and the high bits of the same draw supply the
  // exponent, so the two choices do not use the same bits.
  switch (bits % 4) {
    case 0: {  // any finite value
      const double v = std::bit_cast<double>(rng.next());
      // A random bit pattern may be an infinity or a NaN. Those are replaced by 1.5, since
      // infinities are covered by the edge values.
      return std::isfinite(v) ? v : 1.5;
    }
    case 1:
      return (base::unit_interval_from_bits(rng.next()) - 0.5) * 8.0;  // near one
    case 2:
      // The exponent runs from -40 to 39, wide enough for sums in which one operand nearly
      // vanishes beside the other.
      return std::ldexp(base::unit_interval_from_bits(rng.next()), int(bits >> 54) % 80 - 40);
    default:
      // bits >> 60 is 0 to 15, giving exponents from -1030 down to -1045. These values are
      // subnormal, as the smallest normal double is 2^-1022.
      return -std::ldexp(base::unit_interval_from_bits(rng.next()), -1030 - int(bits >> 60));
  }
}

Enclosure apply(dsp_test::Op op, Enclosure a, Enclosure b) {
  switch (op) {
    case dsp_test::Op::Add:
      return Enclosure::add(a, b);
    case dsp_test::Op::Sub:
      return Enclosure::sub(a, b);
    case dsp_test::Op::Mul:
      return Enclosure::mul(a, b);
    case dsp_test::Op::Div:
      return Enclosure::div(a, b);
  }
  return {};
}

// Checks that the enclosure of `op` on a and b holds the exact result at every corner
// (the extremes of all four operations lie there, and every corner lies inside); for
// point operands it is also at most two steps wider than the exact floor and ceiling.
void check_against_oracle(dsp_test::Op op, Enclosure a, Enclosure b, int& checked) {
  const Enclosure got = apply(op, a, b);
  // Returning here skips the counter too, so an operation that answered with the whole line too
  // often would fail the final count.
  if (got == Enclosure::whole()) return;  // contains everything
  ASSERT_LE(got.lower, got.upper);
  const double xs[] = {a.lower, a.upper};
  const double ys[] = {b.lower, b.upper};
  for (double x : xs) {
    for (double y : ys) {
      const auto [down, up] = dsp_test::exact_bounds(op, x, y);
      // A corner with no defined result, such as inf - inf, must already have produced the whole
      // line and returned above.
      ASSERT_FALSE(std::isnan(down)) << x << " " << y;
      ASSERT_LE(got.lower, down) << got << " for " << a << " op " << b;
      ASSERT_GE(got.upper, up) << got << " for " << a << " op " << b;
      if (a.lower == a.upper && b.lower == b.upper) {
        ASSERT_GE(got.lower, next_down(next_down(down))) << got << " for " << x << ", " << y;
        ASSERT_LE(got.upper, next_up(next_up(up))) << got << " for " << x << ", " << y;
      }
      // Counts corners, so a pair of point operands adds four although its corners coincide.
      ++checked;
    }
  }
}

TEST(EnclosureOracle, ExactResultLiesInEveryEnclosure) {
  const dsp_test::Op ops[] = {dsp_test::Op::Add, dsp_test::Op::Sub, dsp_test::Op::Mul,
                              dsp_test::Op::Div};
  int checked = 0;
  const std::vector<double> edges = edge_values();
  for (double x : edges) {
    for (double y : edges) {
      for (dsp_test::Op op : ops) {
        check_against_oracle(op, Enclosure::point(x), Enclosure::point(y), checked);
        // A fatal assertion in the helper leaves only the helper, so the caller has to stop by
        // itself; otherwise one fault would be reported thousands of times.
        if (HasFatalFailure()) return;
      }
    }
  }
  base::SplitMix64 rng(0x5eed);
  for (int i = 0; i < 100000; ++i) {
    double a0 = random_double(rng), a1 = random_double(rng);
    double b0 = random_double(rng), b1 = random_double(rng);
    // An enclosure needs its lower bound first, and the two draws come in either order.
    if (a1 < a0) std::swap(a0, a1);
    if (b1 < b0) std::swap(b0, b1);
    // Half of the pairs are point operands, where the width is checked too.
    const bool points = i % 2 == 0;
    const Enclosure a = points ? Enclosure::point(a0) : Enclosure{a0, a1};
    const Enclosure b = points ? Enclosure::point(b1) : Enclosure{b0, b1};
    for (dsp_test::Op op : ops) {
      check_against_oracle(op, a, b, checked);
      if (HasFatalFailure()) return;
    }
  }
  // The random part can reach 100000 pairs x 4 operations x 4 corners = 1.6 million checks.
  // Requiring 400000 shows that most of the work was not skipped as whole-line results.
  EXPECT_GT(checked, 400000);
}

// Flush-to-zero and denormals-are-zero break the enclosures: a subnormal bound reads as
// zero, so a product no longer contains its true value. The library assumes the default
// environment.
// Not analysed across calls, so that the compiler neither folds the arithmetic nor moves
// it past the change of the control register.
[[gnu::noipa]] Enclosure product_of(Enclosure a, Enclosure b) {
  return Enclosure::mul(a, b);
}
// Kept out of line so that the comparison runs under the control register in force at the call.
// Inlined with a constant argument, it could be folded to false beforehand.
[[gnu::noipa]] bool reads_as_zero(double x) {
  return x == 0.0;
}

TEST(EnclosureEnvironment, FlushToZeroLosesSubnormalBounds) {
  const Enclosure a = Enclosure::point(kTiny);
  const Enclosure three = Enclosure::point(3.0);

  // The baseline in the default environment: 3 x 2^-1074 is itself a double, so the comparisons
  // below are exact.
  const Enclosure normal = product_of(a, three);
  EXPECT_LE(normal.lower, 3 * kTiny);
  EXPECT_GE(normal.upper, 3 * kTiny);
  EXPECT_FALSE(reads_as_zero(kTiny));

  // The old value is kept and restored because the register belongs to the thread, and later tests
  // would otherwise run with flushing on. OR-ing in the two bits leaves the rounding mode and
  // exception masks as they were.
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);  // FTZ | DAZ
  const Enclosure flushed = product_of(a, three);
  const bool tiny_reads_as_zero = reads_as_zero(kTiny);
  _mm_setcsr(saved);

  EXPECT_TRUE(tiny_reads_as_zero);
  // The product was flushed to zero and widened to [-2^-1074, 2^-1074]: 3 x 2^-1074 is
  // outside.
  expect_bits(flushed, {-kTiny, kTiny}, "flushed product");
  // This has to run after the register is restored. With denormals read as zero, both sides would
  // compare as equal and the check would fail.
  EXPECT_LT(flushed.upper, 3 * kTiny);
}

}  // namespace
}  // namespace dsp
