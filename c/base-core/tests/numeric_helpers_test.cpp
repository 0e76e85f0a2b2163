/*
 * Checks three independent numeric and platform helpers against outside references: the standard
 * library's Bessel function, fixed hash values and the compiler's own CPU detection.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/bessel.h"
#include "base/cpu_features.h"
#include "base/fnv1a.h"

namespace base {
namespace {

TEST(BesselI0Series, MatchesTheLibraryBesselFunctionOverKaiserArguments) {
  EXPECT_EQ(bessel_i0_series(0.0), 1.0);
  for (double x : {0.5, 3.0, 7.0, 8.0, 8.6, 12.0}) {
    const double reference = std::cyl_bessel_i(0.0, x);
    // Dividing by the reference makes the tolerance relative. The function grows steeply, reaching
    // about 19,000 at 12, where an absolute 1e-11 would be only a few rounding steps of a double.
    EXPECT_NEAR(bessel_i0_series(x) / reference, 1.0, 1e-11) << x;
  }
}

TEST(Fnv1a, GivesThePublishedHashesAndContinuesAcrossPieces) {
  struct Case {
    const char* text;
    std::uint32_t hash;
  };
  const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
  for (const Case& c : cases) EXPECT_EQ(fnv1a32(c.text), c.hash) << c.text;
  // The second argument is the hash so far, so hashing "foo" and then "bar" from that state must
  // equal hashing "foobar" at once.
  EXPECT_EQ(fnv1a32("bar", fnv1a32("foo")), fnv1a32("foobar"));

  struct Wide {
    const char* text;
    std::uint64_t hash;
  };
  const Wide wide[] = {
      {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
  for (const Wide& c : wide) EXPECT_EQ(fnv1a64(c.text), c.hash) << c.text;
  EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
}

TEST(CpuFeatures, AgreeWithTheCompilersDetectionAndAreCached) {
  const std::uint32_t f = cpu_features();
  EXPECT_EQ(f, detect_cpu_features());
  __builtin_cpu_init();
  // These checks run one way: a set bit needs the compiler's agreement, while a clear bit is not
  // compared.
  if (f & kCpuAvx) {
    EXPECT_TRUE(__builtin_cpu_supports("avx"));
  }
  if (f & kCpuAvx2) {
    EXPECT_TRUE(__builtin_cpu_supports("avx2"));
  }
  if (f & kCpuAvx512f) {
    EXPECT_TRUE(__builtin_cpu_supports("avx512f"));
  }
  // A wider level is never reported without the narrower one it builds on.
  if (f & (kCpuAvx2 | kCpuAvx512f)) {
    EXPECT_TRUE(f & kCpuAvx);
  }
}

}  // namespace
}  // namespace base
