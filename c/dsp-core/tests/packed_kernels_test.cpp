/*
 * Tests the packed kernels that update rows of enclosures in place by a Horner step, source + x *
 * destination, an eval step, destination + x * source, or a symmetric step, destination + x *
 * (first + second). Three kinds of evidence are combined: hand-worked lanes for the short cuts and
 * special values, exact rational arithmetic for containment, and bitwise comparison of the AVX2
 * kernels with the SSE2 baseline. Random rows come from fixed seeds, so a failing trial can be
 * repeated from its number. AVX2 comparisons run only where the processor reports support.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/cpu_features.h"
#include "base/splitmix64.h"
#include "dsp/enclosure.h"
#include "dsp/enclosure/packed.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The smallest positive subnormal, 2^-1074, which is one outward step from zero.
constexpr double kTiny = 4.9406564584124654e-324;

using Row = std::vector<Enclosure>;

// Guards the calls into AVX2 kernels, whose instructions would fault on a processor without them.
bool has_avx2() {
  return (base::cpu_features() & base::kCpuAvx2) != 0;
}

// Bytes are compared because == would reject equal NaN lanes and accept -0.0 for 0.0. The size
// test comes first, since memcmp reads a.size() elements from both rows.
bool same_bits(const Row& a, const Row& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Enclosure)) == 0;
}

std::string text(const Row& r) {
  std::string s;
  for (const Enclosure& e : r) s += debug_text(e) + " ";
  return s;
}

enum class Kernel { Horner, Eval };

// The destination is taken by value, so a caller can run several kernels from the same starting
// row and compare the returned results.
Row run(Kernel k, bool avx2, Enclosure x, const Row& source, Row destination) {
  if (k == Kernel::Horner) {
    (avx2 ? packed_enclosure_horner_avx2 : packed_enclosure_horner_sse2)(x, source, destination);
  } else {
    (avx2 ? packed_enclosure_eval_avx2 : packed_enclosure_eval_sse2)(x, source, destination);
  }
  return destination;
}

// Round to nearest, exceptions masked, no flush-to-zero or denormals-are-zero: under FTZ
// or DAZ the subnormal steps read as zero and the enclosures stop containing their values.
TEST(PackedEnclosureKernels, RunUnderTheDefaultFloatingPointEnvironment) {
  // The value 0x1F80 is the six exception mask bits, 7 to 12. Rounding control (bits 13 and 14),
  // FTZ (bit 15) and DAZ (bit 6) therefore have to read zero.
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u);  // the low six bits are sticky flags
}

TEST(PackedEnclosureKernels, EdgeLanes) {
  const double below_one = std::nextafter(1.0, 0.0);
  const double above_two = std::nextafter(2.0, 3.0);
  const Enclosure p11{below_one, std::nextafter(1.0, 2.0)};  // [1, 1] x [1, 1]
  // Each product or sum that is computed is widened one step outward; an operand that is exactly
  // zero skips its step. So [1, 1] x [1, 2] plus a zero source is widened once, not twice. In the
  // exact-zero case both sums cancel to 0 and step out to -kTiny and kTiny. A NaN lane that meets
  // arithmetic becomes the whole line, but one that a short cut merely passes on keeps its bits.
  const struct {
    const char* name;
    Kernel kernel;
    Enclosure x;
    Enclosure source, destination, expected;
  } cases[] = {
      {"product widened once, sum short cut",
       Kernel::Horner,
       {1, 1},
       {0, 0},
       {1, 2},
       {below_one, above_two}},
      {"exact-zero sum", Kernel::Horner, {1, 1}, {-p11.lower, -p11.upper}, {1, 1}, {-kTiny, kTiny}},
      {"zero times infinity", Kernel::Horner, {-kInf, 1}, {0, 0}, {0, 1}, Enclosure::whole()},
      {"zero x copies the source", Kernel::Horner, {-0.0, 0}, {3, 4}, {kNaN, kInf}, {3, 4}},
      {"zero destination takes the source", Kernel::Horner, {5, 6}, {3, 4}, {0, -0.0}, {3, 4}},
      {"NaN destination", Kernel::Horner, {1, 2}, {3, 4}, {kNaN, 1}, Enclosure::whole()},
      {"NaN source passes a zero destination",
       Kernel::Horner,
       {1, 2},
       {kNaN, 1},
       {0, 0},
       {kNaN, 1}},
      {"zero x leaves the accumulator", Kernel::Eval, {0, 0}, {3, 4}, {1, 2}, {1, 2}},
      {"zero source leaves the accumulator", Kernel::Eval, {1, 2}, {0, 0}, {kNaN, 2}, {kNaN, 2}},
      {"zero accumulator takes the product",
       Kernel::Eval,
       {1, 1},
       {1, 2},
       {0, 0},
       {below_one, above_two}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Row want{c.expected};
    EXPECT_TRUE(same_bits(run(c.kernel, false, c.x, {c.source}, {c.destination}), want))
        << text(run(c.kernel, false, c.x, {c.source}, {c.destination}));
    // Exact-zero x is not given to the AVX2 kernel here; the dispatcher test further down covers
    // that short cut for both settings.
    if (has_avx2() && !c.x.is_exact_zero()) {
      // Padded to one whole group so the vector path sees the lane.
      const Row source(4, c.source);
      // Every lane of the group has the same input, so each of the four must give the expected
      // bits.
      const Row got = run(c.kernel, true, c.x, source, Row(4, c.destination));
      EXPECT_TRUE(same_bits(got, Row(4, c.expected))) << text(got);
    }
  }
}

TEST(PackedEnclosureKernels, SymmetricZeroPairs) {
  const Row zeros{{0, 0}};
  Row finite{{1, 2}};
  // With a finite factor a pair of zeros adds nothing and the accumulator keeps its bits. An
  // infinite factor times zero is undefined, so that lane must widen to the whole line.
  packed_enclosure_eval_symmetric(3.0, zeros, zeros, finite);
  EXPECT_TRUE(same_bits(finite, Row{{1, 2}}));
  Row infinite{{1, 2}};
  packed_enclosure_eval_symmetric(kInf, zeros, zeros, infinite);
  EXPECT_TRUE(same_bits(infinite, Row{Enclosure::whole()}));
}

// dest + s (first + second) holds the exact value for every corner of the inputs.
TEST(PackedEnclosureKernels, ResultsContainTheExactValues) {
  base::SplitMix64 rng(21);
  auto value = [&] {
    // Exponents run from -20 to 19, so operands of very different size meet and their low bits are
    // lost in the sums. The cast precedes the subtraction because the exponent has to go negative.
    return std::ldexp(rng.next_unit() - 0.5, static_cast<int>(rng.next() % 40) - 20);
  };
  auto interval = [&] {
    const double a = value(), b = value();
    // Ordering the two draws keeps lower <= upper, which containment needs in order to have a
    // meaning.
    return Enclosure{std::min(a, b), std::max(a, b)};
  };
  for (int i = 0; i < 500; ++i) {
    const Enclosure x = interval(), src = interval(), dst = interval(), other = interval();
    const double s = value();
    const Enclosure horner = run(Kernel::Horner, false, x, {src}, {dst})[0];
    const Enclosure eval = run(Kernel::Eval, false, x, {src}, {dst})[0];
    Row sym{dst};
    packed_enclosure_eval_symmetric(s, Row{src}, Row{other}, sym);
    // The corners are enough: each expression is linear in every one of its inputs taken alone, so
    // its extremes over the box lie at corners. GMP converts the finite doubles exactly, and the
    // comparisons have no rounding of their own.
    for (const double xv : {x.lower, x.upper}) {
      for (const double sv : {src.lower, src.upper}) {
        for (const double dv : {dst.lower, dst.upper}) {
          const mpq_class h = mpq_class(sv) + mpq_class(xv) * mpq_class(dv);
          EXPECT_TRUE(mpq_class(horner.lower) <= h && h <= mpq_class(horner.upper));
          const mpq_class e = mpq_class(dv) + mpq_class(xv) * mpq_class(sv);
          EXPECT_TRUE(mpq_class(eval.lower) <= e && e <= mpq_class(eval.upper));
          for (const double ov : {other.lower, other.upper}) {
            const mpq_class y = mpq_class(dv) + mpq_class(s) * (mpq_class(sv) + mpq_class(ov));
            EXPECT_TRUE(mpq_class(sym[0].lower) <= y && y <= mpq_class(sym[0].upper));
          }
        }
      }
    }
  }
}

// Rows salted with zeros of both signs, infinities, NaN, overflowing and crossed lanes.
Row salted_row(base::SplitMix64& rng, std::size_t n) {
  Row r(n);
  for (Enclosure& e : r) {
    const auto pick = rng.next() % 16;
    const double a = std::ldexp(rng.next_unit() - 0.5, static_cast<int>(rng.next() % 60) - 30);
    // A non-negative amount is added, so {a, b} is ordered; when the amount is too small to
    // register, the lane becomes a single point.
    const double b = a + std::ldexp(rng.next_unit(), static_cast<int>(rng.next() % 60) - 40);
    switch (pick) {
      case 0:
        e = {0, 0};
        break;
      case 1:
        e = {-0.0, 0};
        break;
      case 2:
        e = {-kInf, b};
        break;
      case 3:
        e = {a, kInf};
        break;
      case 4:
        e = {kNaN, b};
        break;
      case 5:
        // Both bounds are finite, but multiplying 1e305 by anything above about 1800 overflows.
        e = {1e300, 1e305};
        break;
      case 6:
        // Swapped bounds give a crossed lane. It encloses nothing, yet both kernels still have to
        // agree on its bits.
        e = {b, a};
        break;
      // Nine of the sixteen picks land here, so ordinary lanes are mixed in with the special ones.
      default:
        e = {a, b};
        break;
    }
  }
  return r;
}

TEST(PackedEnclosureKernels, Avx2EqualsBaselineBitForBit) {
  if (!has_avx2()) GTEST_SKIP() << "no AVX2";
  base::SplitMix64 rng(33);
  for (int trial = 0; trial < 3000; ++trial) {
    // Lengths 0 to 13 cover empty rows, tails of one to three lanes, and up to three whole groups
    // of four.
    const std::size_t n = rng.next() % 14;
    // Every third trial has a plain finite source, so special values can come only from the
    // destination and the multipliers.
    const Row src = trial % 3 == 0 ? Row(n, Enclosure{1.5, 2.5}) : salted_row(rng, n);
    const Row dst = salted_row(rng, n);
    const Row xs = salted_row(rng, n);
    const Enclosure x = salted_row(rng, 1)[0];
    SCOPED_TRACE(testing::Message() << "trial " << trial << " x " << debug_text(x));
    if (!x.is_exact_zero()) {
      EXPECT_TRUE(same_bits(run(Kernel::Horner, true, x, src, dst),
                            run(Kernel::Horner, false, x, src, dst)));
      EXPECT_TRUE(
          same_bits(run(Kernel::Eval, true, x, src, dst), run(Kernel::Eval, false, x, src, dst)));
    }
    Row lanes = dst, expected = dst;
    // This kernel takes a separate multiplier for each lane. The reference applies the baseline to
    // one-lane subspans, each with its own xs[i]. Zero multipliers are not filtered out here, so a
    // lane with one must copy its source just as the baseline does.
    packed_enclosure_horner_lanes_avx2(xs, src, lanes);
    for (std::size_t i = 0; i < n; ++i) {
      packed_enclosure_horner_sse2(xs[i], std::span(src).subspan(i, 1),
                                   std::span(expected).subspan(i, 1));
    }
    EXPECT_TRUE(same_bits(lanes, expected)) << text(lanes) << "\n" << text(expected);
  }
}

TEST(PackedEnclosureKernels, SevenLanesAndAnOverflowingGroup) {
  if (!has_avx2()) GTEST_SKIP() << "no AVX2";
  // Seven lanes make one group of four and a tail of three.
  Row src(7, Enclosure{0.5, 0.75});
  Row dst(7, Enclosure{1, 2});
  dst[1] = {1e300, 1e305};
  const Enclosure x{1e10, 1e12};
  const Row vector = run(Kernel::Horner, true, x, src, dst);
  EXPECT_TRUE(same_bits(vector, run(Kernel::Horner, false, x, src, dst)));
  // Lane 1 reaches 1e305 * 1e12 = 1e317 and overflows to infinity. The other lanes stay near 2e12,
  // and neither their group nor the tail may pick up the infinity.
  EXPECT_EQ(vector[1].upper, kInf);
  for (std::size_t i : {0u, 2u, 3u, 4u, 5u, 6u}) EXPECT_TRUE(std::isfinite(vector[i].upper)) << i;
}

// A run of terms gives the lanes of one eval step per term in order, on both kernels:
// salted rows and coefficients (zeros, infinities, NaN, crossed and overflowing lanes),
// tails beyond the last group of four, and the prefilter's shape of 64 terms on 32 lanes.
TEST(PackedEnclosureSteps, TermRunsEqualOneStepPerTerm) {
  base::SplitMix64 rng(61);
  for (int trial = 0; trial < 1500; ++trial) {
    // Every tenth trial has the fixed shape of 64 terms on 32 lanes; the others draw up to 8 terms
    // and 13 lanes, either of which can be zero.
    const bool wide = trial % 10 == 0;
    const std::size_t n = wide ? 32 : rng.next() % 14;
    const std::size_t count = wide ? 64 : rng.next() % 9;
    std::vector<Row> rows;
    for (std::size_t t = 0; t < count; ++t) {
      rows.push_back(trial % 3 == 0 ? Row(n, Enclosure{0.25, 0.5}) : salted_row(rng, n));
    }
    Row coef = salted_row(rng, count);
    // Even trials use finite coefficients that reach from -0.75 to a small non-negative bound, in
    // contrast to the salted ones.
    if (trial % 2 == 0) {
      for (Enclosure& c : coef) c = {-0.75, std::ldexp(rng.next_unit(), -3)};
    }
    // The spans borrow the storage of rows, which must stay alive and unchanged while views is in
    // use.
    std::vector<std::span<const Enclosure>> views(rows.begin(), rows.end());
    // Every fourth trial starts from exact zeros, so the first nonzero term meets the short cut
    // that takes the product without adding.
    const Row start = trial % 4 == 0 ? Row(n, Enclosure{0, 0}) : salted_row(rng, n);
    Row expected = start;
    // Each step rounds outward, so the order of the terms affects the bits. The reference applies
    // them one at a time, in order, through the baseline.
    for (std::size_t t = 0; t < count; ++t) packed_enclosure_eval(false, coef[t], rows[t], expected);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    Row baseline = start;
    packed_enclosure_eval_terms(false, coef, views, baseline);
    EXPECT_TRUE(same_bits(baseline, expected));
    if (has_avx2()) {
      Row packed = start;
      packed_enclosure_eval_terms(true, coef, views, packed);
      EXPECT_TRUE(same_bits(packed, expected)) << text(packed) << "\n" << text(expected);
    }
  }
}

// The dispatchers: their short cuts and the figures of the three steps, both kernels.
TEST(PackedEnclosureSteps, ShortCutsAndFirstSteps) {
  // Just below 2 the doubles are half as far apart as above it, so each neighbour is found
  // separately.
  const double below_two = std::nextafter(2.0, 0.0), above_two = std::nextafter(2.0, 3.0);
  for (bool avx2 : {false, true}) {
    if (avx2 && !has_avx2()) continue;
    SCOPED_TRACE(avx2 ? "avx2" : "baseline");
    const Row coef{{1, 1}, {0, 0}, {-3, 5}, {kNaN, 1}, {1, 2}};
    const Row out0{{0.5, 0.75}, {kNaN, kInf}, {-0.0, 0}, {2, 3}, {1e300, 1e301}};

    Row out = out0;
    // The steps write in place, so out is set back to out0 before each new one. Signs of zero do
    // not matter for the short cut: {0, -0.0} is exact zero too.
    packed_enclosure_eval(avx2, {0, -0.0}, coef, out);
    EXPECT_TRUE(same_bits(out, out0));
    out = out0;
    packed_enclosure_horner(avx2, {-0.0, 0}, coef, out);
    // A zero t drops the accumulator entirely, so even its NaN and infinite lanes are replaced by
    // the coefficients, copied without widening.
    EXPECT_TRUE(same_bits(out, coef));
    out = out0;
    packed_enclosure_symmetric(avx2, -0.0, coef, coef, out);
    EXPECT_TRUE(same_bits(out, out0));

    // A zero coefficient lane stays as it is even for the whole line t.
    out = out0;
    packed_enclosure_eval(avx2, Enclosure::whole(), coef, out);
    // Only lane 1 is compared, as its coefficient is {0, 0}. Its accumulator {kNaN, kInf} must
    // survive although infinity times zero would be undefined.
    EXPECT_TRUE(same_bits({out[1]}, {out0[1]}));

    Row acc{{0, 0}};
    packed_enclosure_eval(avx2, {2, 2}, Row{{1, 1}}, acc);
    EXPECT_TRUE(same_bits(acc, Row{{below_two, above_two}})) << text(acc);
    Row h{{0, 0}};
    // The zero accumulator makes the product vanish, so the result is exactly {4, 5} and not a
    // widened copy.
    packed_enclosure_horner(avx2, {2, 3}, Row{{4, 5}}, h);
    EXPECT_TRUE(same_bits(h, Row{{4, 5}}));
    Row sym{{0, 0}};
    // Adding the zero row is skipped, as is adding to the zero accumulator. Only the product 2 * 1
    // is rounded, giving one step to each side of 2.
    packed_enclosure_symmetric(avx2, 2.0, Row{{1, 1}}, Row{{0, 0}}, sym);
    EXPECT_TRUE(same_bits(sym, Row{{below_two, above_two}})) << text(sym);
  }
}

// Ten lanes: two vector blocks and a tail of two, salted with non-finite, crossed and
// zero lanes; the AVX2 kernels must give the baseline's bits in every step.
TEST(PackedEnclosureSteps, Avx2EqualsBaselineOverBlocksAndTails) {
  if (!has_avx2()) GTEST_SKIP() << "no AVX2";
  base::SplitMix64 rng(71);
  for (int trial = 0; trial < 3000; ++trial) {
    // The first 1000 trials keep ten lanes; later ones vary from 0 to 13.
    const std::size_t n = trial < 1000 ? 10 : rng.next() % 14;
    const Row a = salted_row(rng, n), b = salted_row(rng, n), dst = salted_row(rng, n);
    const Enclosure t = salted_row(rng, 1)[0];
    const double pick = rng.next_unit();
    // About one trial in twenty has an infinite factor and as many have zero; the rest draw from
    // -4 up to 4, or use 1.5 when the rows are empty.
    const double x = pick < 0.05 ? kInf
                                 : (pick < 0.1  ? 0.0
                                    : a.empty() ? 1.5
                                                : rng.next_unit() * 8 - 4);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " x " << x);
    Row fast = dst, slow = dst;
    packed_enclosure_symmetric(true, x, a, b, fast);
    packed_enclosure_symmetric(false, x, a, b, slow);
    EXPECT_TRUE(same_bits(fast, slow)) << text(fast) << "\n" << text(slow);
    fast = dst, slow = dst;
    packed_enclosure_eval(true, t, a, fast);
    packed_enclosure_eval(false, t, a, slow);
    EXPECT_TRUE(same_bits(fast, slow));
    fast = dst, slow = dst;
    packed_enclosure_horner(true, t, a, fast);
    packed_enclosure_horner(false, t, a, slow);
    EXPECT_TRUE(same_bits(fast, slow));
  }
  // One infinite bound in the first block.
  Row a(10, Enclosure{0.5, 1.5}), b(10, Enclosure{-1, 2}), out(10, Enclosure{3, 4});
  // Lane 2 shares its group of four with finite lanes, so the group mixes one special lane with
  // ordinary ones.
  a[2].upper = kInf;
  Row fast = out, slow = out;
  packed_enclosure_symmetric(true, 0.75, a, b, fast);
  packed_enclosure_symmetric(false, 0.75, a, b, slow);
  EXPECT_TRUE(same_bits(fast, slow));
  EXPECT_EQ(fast[2].upper, kInf);
}

TEST(PackedEnclosureSteps, SymmetricHoldsTheExactValues) {
  base::SplitMix64 rng(5);
  auto value = [&] { return std::ldexp(rng.next_unit() - 0.5, int(rng.next() % 40) - 20); };
  auto interval = [&] {
    const double p = value(), q = value();
    return Enclosure{std::min(p, q), std::max(p, q)};
  };
  for (int i = 0; i < 300; ++i) {
    Row a(6), b(6), out(6);
    for (std::size_t k = 0; k < 6; ++k) a[k] = interval(), b[k] = interval(), out[k] = interval();
    const double x = value();
    Row got = out;
    // Runs the vector path where the processor has it, and the baseline elsewhere. Six lanes give
    // one group and a tail of two.
    packed_enclosure_symmetric(has_avx2(), x, a, b, got);
    for (std::size_t k = 0; k < 6; ++k) {
      for (double av : {a[k].lower, a[k].upper}) {
        for (double bv : {b[k].lower, b[k].upper}) {
          for (double ov : {out[k].lower, out[k].upper}) {
            const mpq_class y = mpq_class(ov) + mpq_class(x) * (mpq_class(av) + mpq_class(bv));
            EXPECT_TRUE(mpq_class(got[k].lower) <= y && y <= mpq_class(got[k].upper));
          }
        }
      }
    }
  }
}

TEST(PackedEnclosureStepsDeathTest, UnequalRowsAndLateBlocksStop) {
  // The threadsafe style starts the test binary again for each death check instead of continuing
  // in a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Row three(3), four(4);
  const Row c3(3), c4(4);
  EXPECT_DEATH(packed_enclosure_eval(false, {1, 2}, c3, four), "left: 3, right: 4");
  // The factor is zero, so this also shows that lengths are compared before the short cut can
  // return.
  EXPECT_DEATH(packed_enclosure_horner(false, {0, 0}, c4, three), "left: 4, right: 3");
  EXPECT_DEATH(packed_enclosure_symmetric(false, 1.0, c3, c4, three), "left: 3, right: 4");
  EXPECT_DEATH(packed_enclosure_symmetric(false, 1.0, c3, c3, four), "left: 3, right: 4");
  const std::span<const Enclosure> short_row[1] = {c3};
  EXPECT_DEATH(packed_enclosure_eval_terms(true, c4, short_row, four), "left: 4, right: 1");
  // One coefficient now matches one row, so the check that stops is the row's length 3 against the
  // destination's 4.
  EXPECT_DEATH(packed_enclosure_eval_terms(true, std::span(c4).first(1), short_row, four),
               "left: 3, right: 4");
  std::array<Enclosure, 8> x{}, y{}, out{};
  const std::array<double, 8> w{};
  // The step works on lanes i to i + 3. Of eight lanes, 4 is the last valid start, and 5 would
  // reach lane 8.
  EXPECT_DEATH(reflected_product_accumulate4({1, 1}, x, y, w, out, 5), "lane 4");
}

}  // namespace
}  // namespace dsp
