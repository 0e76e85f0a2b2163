/*
 * Evaluates a small polynomial series term by term and checks that the enclosures contain the
 * exact values. The table packs a triangle: term a has a + 1 coefficients in rising powers of x,
 * starting at index a (a + 1) / 2. The step function returns the term times the running factor s
 * and then multiplies s by t, so calls must run upward from a = 0.
 */
#include "synth/phase_reconstruction/integration/moment_series.h"

#include <gtest/gtest.h>

namespace synth {
namespace {

using dsp::Enclosure;

bool holds(Enclosure e, double v) {
  return e.lower <= v && v <= e.upper;
}

TEST(MomentSeries, TermsAndSteps) {
  MomentSeries series;
  series.count = 3;
  series.table[0] = {1.0, 1.0};                                // 1
  series.table[1] = {2.0, 2.0}, series.table[2] = {3.0, 3.0};  // 2 + 3x
  series.table[3] = {0.0, 0.0}, series.table[4] = {0.0, 0.0};
  series.table[5] = {-4.0, -4.0};  // -4x^2
  const Enclosure x{0.5, 0.5};
  EXPECT_EQ(series.term_at(0, x), (Enclosure{1.0, 1.0}));
  EXPECT_TRUE(holds(series.term_at(1, x), 3.5));
  EXPECT_TRUE(holds(series.term_at(2, x), -1.0));
  EXPECT_LT(series.term_at(2, x).upper - series.term_at(2, x).lower, 1e-14);
  EXPECT_EQ(series.term_at(3, x), (Enclosure{0.0, 0.0}));

  // The running factor s = t^a weights the terms.
  Enclosure s{1.0, 1.0};
  const Enclosure t{0.25, 0.25};
  const double want[] = {1.0, 3.5 * 0.25, -1.0 * 0.0625, 0.0};
  for (std::size_t a = 0; a < 4; ++a) {
    EXPECT_TRUE(holds(moment_term_step(series, x, s, t, a), want[a])) << a;
  }
  EXPECT_TRUE(holds(s, 0.25 * 0.25 * 0.25 * 0.25));

  // A zero factor gives exact zeros, even with an unbounded term.
  series.table[0] = Enclosure::whole();
  Enclosure zero{0.0, 0.0};
  EXPECT_EQ(moment_term_step(series, x, zero, t, 0), (Enclosure{0.0, 0.0}));

  MomentSeries empty;
  empty.constant = {0.5, 0.75};
  // The series has no terms, so index 0 gives the constant as stored, not scaled by s = 2.
  s = {2.0, 2.0};
  EXPECT_EQ(moment_term_step(empty, x, s, t, 0), (Enclosure{0.5, 0.75}));
  EXPECT_EQ(moment_term_step(empty, x, s, t, 1), (Enclosure{0.0, 0.0}));
}

}  // namespace
}  // namespace synth
