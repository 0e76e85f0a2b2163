/*
 * Checks three steps of reading a wavetable mixture: splitting a range of positions and
 * frequencies into weighted level and frame pieces, bounding the error of those pieces, and
 * enclosing the values in an interval. The tests draw on two shared fixtures, a bank of one frame
 * and a bank of five, built on first use and kept for the run. Enclosures are compared with points
 * evaluated here by plain polynomial evaluation, so the sampled values do not depend on the hull
 * code under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "synth/phase_reconstruction/integration/cell_hull.h"
#include "synth/wavetable/classify.h"
#include "synth/wavetable/rate_plan.h"
#include "synth/wavetable/reads.h"

namespace synth {
namespace {

using dsp::Enclosure;
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Frames of 256 samples: a sine whose level falls by a fifth per frame, plus a third
// harmonic so that the levels differ.
std::shared_ptr<const WavetableMixture> mixture_of(std::size_t frames) {
  WavetableBank bank;
  bank.id = 3;
  for (std::size_t i = 0; i < frames; ++i) {
    std::vector<float> f(256);
    for (std::size_t j = 0; j < 256; ++j) {
      const double x = 2 * M_PI * double(j) / 256.0;
      f[j] = static_cast<float>((std::sin(x) + 0.3 * std::sin(3 * x)) * (1.0 - 0.2 * double(i)));
    }
    bank.frames.push_back(std::move(f));
  }
  auto bound = ReconstructionBound::compute(
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt));
  return *WavetableMixture::prepare(*bound);
}

struct Fixture {
  std::shared_ptr<const WavetableMixture> mixture;
  MixtureRatePlan plan;
};

// Both mixtures are built on the first call, whichever is asked for, while each rate plan is bound
// when its own fixture is first used; a level count of 0 marks a plan not yet bound. The reference
// stays valid for the whole run. Any count other than 1 returns the five-frame bank.
const Fixture& fixture(std::size_t frames) {
  static Fixture one{mixture_of(1), {}};
  static Fixture five{mixture_of(5), {}};
  Fixture& f = frames == 1 ? one : five;
  if (f.plan.level_count() == 0) {
    f.plan = *MixtureRatePlan::bind(f.mixture, 48000.0, 7, 7 * 32, std::nullopt);
  }
  return f;
}

// Passes the same frequency interval for both range arguments and turns both exact flags off, so
// the result depends on the ranges alone.
MixtureClassification classify_range(const MixtureRatePlan& plan, double a, double b, double c,
                                     double d) {
  return MixtureClassification::classify(plan, a, b, {c, d}, {c, d}, false, 0.0, false, 0.0);
}

TEST(MixtureClassification, FramePieces) {
  const MixtureRatePlan& plan = fixture(5).plan;
  // Inside band 6 (the last level): one level piece, so the frame pieces show alone.
  const double f = 15000.0;
  // Five frames make four steps, so positions 0.30 to 0.32 lie at 1.20 to 1.28, between frames 1
  // and 2. Their weights are 2 - 4p and 4p - 1; at p = 0.3 that is 0.8 and 0.2.
  const auto two = classify_range(plan, 0.30, 0.32, f, f);
  ASSERT_TRUE(two.classified());
  ASSERT_EQ(two.count, 2u);
  EXPECT_EQ(two.components[0].frame, 1u);
  EXPECT_EQ(two.components[1].frame, 2u);
  EXPECT_EQ(two.components[0].frame_law, (WeightLaw{{2, 2}, {-4, -4}}));
  EXPECT_EQ(two.components[1].frame_law, (WeightLaw{{-1, -1}, {4, 4}}));
  EXPECT_EQ(two.components[0].frame_tag, LawAxis::Position);

  // A range is classified when one pair of neighbouring frames, or one end frame, serves all of
  // it. 0.2 to 0.6 lies at 0.8 to 2.4 and crosses frames 1 and 2, so it is refused; -0.1 to 0.1
  // crosses the lower end. An exact position replaces the range but must lie in it: 0.5 in 0 to 1
  // reads frame 2 alone, while 0.75 in 0 to 0.5 is refused.
  const struct {
    double a, b;
    bool exact;
    double p;
    bool classified;
    std::uint64_t frame;  // the one frame when classified with one piece
  } cases[] = {{0.2, 0.6, false, 0, false, 0},  {1.0, 1.0, true, 1.0, true, 4},
               {-0.5, 0.0, false, 0, true, 0},  {1.0, 1.5, false, 0, true, 4},
               {-0.1, 0.1, false, 0, false, 0}, {0.0, 0.5, true, 0.75, false, 0},
               {0.0, 1.0, true, 0.5, true, 2},  {kNan, 0.1, false, 0, false, 0}};
  for (const auto& c : cases) {
    const auto r =
        MixtureClassification::classify(plan, c.a, c.b, {f, f}, {f, f}, c.exact, c.p, false, 0.0);
    EXPECT_EQ(r.classified(), c.classified) << c.a << " " << c.b;
    if (c.classified) {
      ASSERT_EQ(r.count, 1u) << c.a;
      EXPECT_EQ(r.components[0].frame, c.frame);
      // A single piece carries the full weight, with no dependence on position.
      EXPECT_EQ(r.components[0].frame_law, WeightLaw::exact({1, 1}));
    }
  }
  // Any position range of a one-frame bank reads frame 0 alone.
  const auto single = classify_range(fixture(1).plan, 0.1, 0.9, f, f);
  ASSERT_TRUE(single.classified());
  EXPECT_EQ(single.count, 1u);
  EXPECT_EQ(single.components[0].frame, 0u);
}

TEST(MixtureClassification, LevelPiecesAndComponentOrder) {
  const MixtureRatePlan& plan = fixture(5).plan;
  const MixtureBand& band1 = plan.bands()[1];
  // A fifth to three tenths of the way into band 1, where levels 1 and 2 fade into each other.
  const double lo = band1.lower + 0.2 * band1.width;
  const double hi = band1.lower + 0.3 * band1.width;
  const auto inside = classify_range(plan, 0.30, 0.32, lo, hi);
  ASSERT_TRUE(inside.classified());
  ASSERT_EQ(inside.count, 4u);
  // Level and frame of each component: levels are the outer order and frames the inner one. The
  // checks below index components by this order.
  const std::uint64_t order[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(inside.components[i].level, order[i][0]);
    EXPECT_EQ(inside.components[i].frame, order[i][1]);
    EXPECT_EQ(inside.components[i].level_tag, LawAxis::Frequency);
  }
  // The two level weights add to one and follow (x - lower) / width.
  const WeightLaw& w2 = inside.components[2].level_law;
  const double x = 0.5 * (lo + hi);
  // The range's midpoint lies a quarter into the band, so the upper level's weight there is 0.25.
  const Enclosure t = Enclosure::add(w2.offset, Enclosure::mul(w2.slope, {x, x}));
  EXPECT_NEAR(t.lower, 0.25, 1e-12);
  // A negative range takes the mirrored slope.
  const auto negative = classify_range(plan, 0.0, 0.0, -hi, -lo);
  ASSERT_TRUE(negative.classified());
  // Position 0 leaves one frame, so component 1 is the upper level. Its weight grows with the
  // magnitude of the frequency and therefore falls as a negative frequency rises towards 0.
  EXPECT_LT(negative.components[1].level_law.slope.upper, 0.0);

  // Position 0 keeps a single frame, so the count shows the levels alone: 2 inside a band where
  // two levels fade, 1 where a single level serves.
  const struct {
    double c, d;
    bool classified;
    std::uint32_t count;
    std::uint64_t level;
  } cases[] = {
      {band1.lower - 5.0, band1.lower + 5.0, false, 0, 0},   // straddles the band start
      {-hi, hi, false, 0, 0},                                // contains 0
      {hi, hi + 1.0, true, 2, 1},                            // still inside
      {band1.lower - 20.0, band1.lower - 10.0, true, 2, 0},  // inside band 0
      {30000.0, 31000.0, true, 1, 6},                        // beyond every band: last level
      {1.0, 2.0, true, 1, 0},                                // below band 0
  };
  for (const auto& c : cases) {
    const auto r = classify_range(plan, 0.0, 0.0, c.c, c.d);
    EXPECT_EQ(r.classified(), c.classified) << c.c << " " << c.d;
    if (c.classified) {
      EXPECT_EQ(r.count, c.count) << c.c;
      EXPECT_EQ(r.components[0].level, c.level) << c.c;
    }
  }

  // Exact frequency: the band position splits levels J and J + 1.
  const double mid = band1.lower + 0.5 * band1.width;
  const auto exact =
      MixtureClassification::classify(plan, 0.0, 0.0, {mid, mid}, {mid, mid}, false, 0, true, mid);
  ASSERT_TRUE(exact.classified());
  ASSERT_EQ(exact.count, 2u);
  // At an exact frequency the weight is a plain number: halfway through the band gives 0.5 in the
  // offset, and the slope is zero. The lower level takes one minus that same enclosure, which is
  // why it can be compared exactly.
  EXPECT_NEAR(exact.components[1].level_law.offset.lower, 0.5, 1e-12);
  EXPECT_EQ(exact.components[1].level_law.slope, (Enclosure{0.0, 0.0}));
  EXPECT_EQ(exact.components[0].level_law.offset,
            Enclosure::sub({1.0, 1.0}, exact.components[1].level_law.offset));
  // The exact frequency must lie in both ranges; here the second one, 0 to 1, misses it.
  EXPECT_FALSE(
      MixtureClassification::classify(plan, 0.0, 0.0, {mid, mid}, {0, 1}, false, 0, true, mid)
          .classified());
}

TEST(MixtureAdmission, BoundGrowsWithTheExtents) {
  const MixtureRatePlan& plan = fixture(5).plan;
  const WavetableMixture& mixture = *plan.mixture();
  const double last = 15000.0;
  // Position 0.5 is frame 2 itself and 15000 Hz lies in the last level, so one piece is read and
  // no cross-fade adds to the bound.
  const auto exact = MixtureClassification::classify(plan, 0.5, 0.5, {last, last}, {last, last},
                                                     true, 0.5, true, last);
  const Admission base = admission_bound(plan, exact, 0.0, 0.0, 0.0);
  ASSERT_TRUE(base.admitted);
  // With no extents and a single piece, only the mixture's own reconstruction error is left.
  EXPECT_EQ(base.value, mixture.reconstruction_error_bound());

  const MixtureBand& band1 = plan.bands()[1];
  const auto wide = classify_range(plan, 0.30, 0.32, band1.lower + 10, band1.lower + 20);
  const Admission a0 = admission_bound(plan, wide, 0.0, 0.0, 0.0);
  const Admission a1 = admission_bound(plan, wide, 0.01, 0.02, 10.0);
  ASSERT_TRUE(a0.admitted);
  ASSERT_TRUE(a1.admitted);
  // Even with zero extents, fading between two levels and two frames costs more than reading one
  // piece.
  EXPECT_GT(a0.value, base.value);
  // The bound must cover each extent times its steepest change. The 4 turns position into frame
  // steps, so 0.02 is 0.08 of a step, and 10 Hz counts as a share of the band's width. Rounding
  // may push the bound higher, so the test asks for at least this sum.
  EXPECT_GE(a1.value, mixture.reconstruction_error_bound() + 0.01 * mixture.pair_bound() +
                          4 * 0.02 * mixture.frame_step_bound() +
                          band1.level_step * 10.0 / band1.width);

  EXPECT_FALSE(admission_bound(plan, wide, kNan, 0.0, 0.0).admitted);
  // The pieces name frames 1 and 2, which a one-frame plan does not have.
  EXPECT_FALSE(admission_bound(fixture(1).plan, wide, 0.0, 0.0, 0.0).admitted);
  // A range that could not be classified gives no bound.
  EXPECT_FALSE(admission_bound(plan, classify_range(plan, 0.2, 0.6, last, last), 0, 0, 0).admitted);
}

// Evaluates the eight coefficients from the highest power down; u is the place within the cell,
// from 0 up to 1.
double horner(const dsp::CellPolynomial& cell, double u) {
  double v = cell.c[7];
  for (int k = 6; k >= 0; --k) v = v * u + cell.c[k];
  return v;
}

// Wraps the phase into one period, then splits it into cell and remainder: with 256 cells, phase
// 0.1 gives 25.6, which is cell 25 at u = 0.6.
double table_value(std::span<const dsp::CellPolynomial> cells, double phase) {
  const double n = static_cast<double>(cells.size());
  const double wrapped = phase - std::floor(phase);
  const double x = wrapped * n;
  const auto j = static_cast<std::size_t>(std::floor(x));
  // The modulo matters for a tiny negative phase: subtracting its floor can round to exactly 1,
  // which would index one past the last cell.
  return horner(cells[j % cells.size()], x - std::floor(x));
}

TEST(WavetableCellHull, ReadsAtMostFourCellsWithinTheBudget) {
  const auto cells = fixture(1).mixture->items().prepared->levels()[4].frames[0].cells();
  ASSERT_EQ(cells.size(), 256u);
  PhaseMixtureWork work;
  GeometryReadCounters counters;
  // 0.999 to 1.001 lies at 255.744 to 256.256, so the read wraps from cell 255 to cell 0 and
  // counts two reads.
  const CellHull wrap = wavetable_cell_hull(cells, 0.999, 1.001, work, counters, 100);
  ASSERT_TRUE(std::holds_alternative<Enclosure>(wrap));
  EXPECT_EQ(counters.cell_reads, 2u);
  const Enclosure hull = std::get<Enclosure>(wrap);
  for (double phase = 0.999; phase <= 1.001; phase += 0.0001) {
    const double v = table_value(cells, phase);
    EXPECT_LE(hull.lower, v + 1e-15) << phase;
    EXPECT_GE(hull.upper, v - 1e-15) << phase;
  }

  // A single point at phase 0 must enclose the first cell's constant term, its value at u = 0, and
  // stay almost as narrow as a point.
  const CellHull origin = wavetable_cell_hull(cells, 0.0, 0.0, work, counters, 100);
  ASSERT_TRUE(std::holds_alternative<Enclosure>(origin));
  EXPECT_LE(std::get<Enclosure>(origin).lower, cells[0].c[0]);
  EXPECT_GE(std::get<Enclosure>(origin).upper, cells[0].c[0]);
  EXPECT_LT(std::get<Enclosure>(origin).upper - std::get<Enclosure>(origin).lower, 1e-15);

  // Phase times 256 gives the cells: 0.001 to 0.01 is 0.256 to 2.56, so three cells. The five-cell
  // range is refused before anything is read, so its count stays at 0, whereas a budget of 2 lets
  // two reads through and fails at the third.
  const struct {
    double a, b;
    std::uint32_t budget;
    std::uint32_t reads_before;
    std::uint32_t reads_after;
    int kind;  // 0 hull, 1 not readable, 2 component budget, 3 work budget
  } cases[] = {
      {0.001, 0.001 + 4.5 / 256.0, 100, 0, 0, 1},  // five cells
      {0.001, 0.01, 100, 0, 3, 0},                 // cells 0..2
      {0.0, 0.01, 100, 0, 4, 0},                   // the outward step reaches cell -1
      {kNan, 0.01, 100, 0, 0, 1},
      {0.001, 0.01, 2, 0, 2, 2},  // the third cell passes the budget
      {0.001, 0.01, 5, 5, 5, 2},  // a budget equal to k reads nothing
  };
  for (const auto& c : cases) {
    // The counter may start above zero because the budget covers the running total of reads, not
    // those of one call.
    GeometryReadCounters g{0, c.reads_before};
    const CellHull r = wavetable_cell_hull(cells, c.a, c.b, work, g, c.budget);
    EXPECT_EQ(g.cell_reads, c.reads_after) << c.a << " " << c.b;
    switch (c.kind) {
      case 0:
        EXPECT_TRUE(std::holds_alternative<Enclosure>(r));
        break;
      case 1:
        EXPECT_TRUE(std::holds_alternative<NotReadable>(r));
        break;
      case 2:
        EXPECT_EQ(std::get<PhaseMixtureFailure>(r), PhaseMixtureFailure::ComponentBudgetExceeded);
        break;
      default:
        EXPECT_EQ(std::get<PhaseMixtureFailure>(r), PhaseMixtureFailure::WorkBudgetExceeded);
    }
  }
  // A table of three cells is refused, although this range covers only 0.3 of one cell.
  const dsp::CellPolynomial three[3] = {};
  EXPECT_TRUE(std::holds_alternative<NotReadable>(
      wavetable_cell_hull(three, 0.0, 0.1, work, counters, 100)));
}

TEST(MixtureEnclosureRead, ContainsSampledMixtureValues) {
  const Fixture& f = fixture(5);
  const FrameRangeTable& table = f.mixture->ranges();
  const auto& levels = table.prepared->levels();
  const double limit = 0.45 * 48000.0;
  // 0.45 of the sample rate is 21600 Hz; g0 is the frequency at which level 0's highest harmonic
  // reaches it.
  const double g0 = limit / static_cast<double>(levels[0].harmonics);

  // Band 0 read: levels 0 and 1, frames 1 and 2, cross-faded by position and frequency.
  const double f0 = 0.6 * g0;
  const double f1 = 0.7 * g0;
  const auto read = read_mixture_enclosure(table, 0.1, 0.1005, 0.3, 0.4, f0, f1, 48000.0);
  ASSERT_TRUE(read.has_value());
  EXPECT_LT(read->upper - read->lower, 0.2);  // cell hulls, not the frames' whole ranges
  for (double phase = 0.1; phase <= 0.1005; phase += 0.0001) {
    for (double p = 0.3; p <= 0.4; p += 0.025) {
      for (double fr = f0; fr <= f1; fr += (f1 - f0) / 4) {
        // Fades between neighbouring frames at one phase: p = 0.3 lies at 1.2, so frame 1 plus a
        // fifth of the way to frame 2. Positions here stay at or below 0.4, so frame i + 1 exists.
        auto level_value = [&](std::size_t k) {
          const double x = 4.0 * p;
          const auto i = static_cast<std::size_t>(x);
          const double a = table_value(levels[k].frames[i].cells(), phase);
          const double b = table_value(levels[k].frames[i + 1].cells(), phase);
          return a + (x - double(i)) * (b - a);
        };
        // The fade from level 0 to level 1 runs from half of g0 up to g0, so 0.6 g0 gives a weight
        // of 0.2 and 0.7 g0 gives 0.4.
        const double omega = (fr - 0.5 * g0) / (g0 - 0.5 * g0);
        const double v = level_value(0) + omega * (level_value(1) - level_value(0));
        // Containment is what counts, so the enclosure may be wider than the samples; the slack
        // absorbs rounding in the values computed here.
        EXPECT_LE(read->lower, v + 1e-12);
        EXPECT_GE(read->upper, v - 1e-12);
      }
    }
  }

  // A single position on a frame boundary reads that frame.
  const LevelRead on = read_level_enclosure(table, 6, 0.2, 0.2, 0.5, 0.5);
  ASSERT_TRUE(on.read);
  // Position 0.5 times four steps is exactly 2, so the read must match frame 2's own hull with no
  // share of a neighbour.
  const auto frame2 = levels[6].frames[2].hull(0.2, 0.2);
  ASSERT_TRUE(frame2.has_value());
  EXPECT_NEAR(on.lower, frame2->lower, 1e-12);
  EXPECT_NEAR(on.upper, frame2->upper, 1e-12);

  // More than a period still reads, from the frame ranges; bad inputs give none.
  EXPECT_TRUE(read_mixture_enclosure(table, 0.0, 2.5, 0.0, 1.0, f0, f1, 48000.0).has_value());
  // A sample rate of 0 gives no usable frequency limit, so there is no result.
  EXPECT_FALSE(read_mixture_enclosure(table, 0.0, 0.1, 0.0, 1.0, f0, f1, 0.0).has_value());
  EXPECT_FALSE(read_mixture_enclosure(table, kNan, 0.1, 0.0, 1.0, f0, f1, 48000.0).has_value());

  // A one-level read ignores the frequency range.
  const auto top = read_mixture_enclosure(table, 0.1, 0.13, 0.3, 0.4, 20000.0, 30000.0, 48000.0);
  ASSERT_TRUE(top.has_value());
  const LevelRead last = read_level_enclosure(table, 6, 0.1, 0.13, 0.3, 0.4);
  // Exact equality holds because 20000 Hz and above lies in the last level, where no level weight
  // enters.
  EXPECT_EQ(top->lower, last.lower);
  EXPECT_EQ(top->upper, last.upper);
}

}  // namespace
}  // namespace synth
