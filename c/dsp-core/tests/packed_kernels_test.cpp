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
constexpr double kTiny = 4.9406564584124654e-324;

using Row = std::vector<Enclosure>;

bool has_avx2() {
  return (base::cpu_features() & base::kCpuAvx2) != 0;
}

bool same_bits(const Row& a, const Row& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Enclosure)) == 0;
}

std::string text(const Row& r) {
  std::string s;
  for (const Enclosure& e : r) s += debug_text(e) + " ";
  return s;
}

enum class Kernel { Horner, Eval };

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
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u);  // the low six bits are sticky flags
}

TEST(PackedEnclosureKernels, EdgeLanes) {
  const double below_one = std::nextafter(1.0, 0.0);
  const double above_two = std::nextafter(2.0, 3.0);
  const Enclosure p11{below_one, std::nextafter(1.0, 2.0)};  // [1, 1] x [1, 1]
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
    if (has_avx2() && !c.x.is_exact_zero()) {
      // Padded to one whole group so the vector path sees the lane.
      const Row source(4, c.source);
      const Row got = run(c.kernel, true, c.x, source, Row(4, c.destination));
      EXPECT_TRUE(same_bits(got, Row(4, c.expected))) << text(got);
    }
  }
}

TEST(PackedEnclosureKernels, SymmetricZeroPairs) {
  const Row zeros{{0, 0}};
  Row finite{{1, 2}};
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
    return std::ldexp(rng.next_unit() - 0.5, static_cast<int>(rng.next() % 40) - 20);
  };
  auto interval = [&] {
    const double a = value(), b = value();
    return Enclosure{std::min(a, b), std::max(a, b)};
  };
  for (int i = 0; i < 500; ++i) {
    const Enclosure x = interval(), src = interval(), dst = interval(), other = interval();
    const double s = value();
    const Enclosure horner = run(Kernel::Horner, false, x, {src}, {dst})[0];
    const Enclosure eval = run(Kernel::Eval, false, x, {src}, {dst})[0];
    Row sym{dst};
    packed_enclosure_eval_symmetric(s, Row{src}, Row{other}, sym);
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
        e = {1e300, 1e305};
        break;
      case 6:
        e = {b, a};
        break;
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
    const std::size_t n = rng.next() % 14;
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
  Row src(7, Enclosure{0.5, 0.75});
  Row dst(7, Enclosure{1, 2});
  dst[1] = {1e300, 1e305};
  const Enclosure x{1e10, 1e12};
  const Row vector = run(Kernel::Horner, true, x, src, dst);
  EXPECT_TRUE(same_bits(vector, run(Kernel::Horner, false, x, src, dst)));
  EXPECT_EQ(vector[1].upper, kInf);
  for (std::size_t i : {0u, 2u, 3u, 4u, 5u, 6u}) EXPECT_TRUE(std::isfinite(vector[i].upper)) << i;
}

}  // namespace
}  // namespace dsp
