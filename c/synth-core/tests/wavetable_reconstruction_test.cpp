/*
 * Checks the path from a wavetable bank to its band-limited polynomial cells. ReconstructionShape
 * plans levels and storage, PreparedReconstruction builds them from that plan, and
 * ReconstructionBound and FrameRangeTable then derive an error bound and value ranges from the
 * prepared object. The bound is tested against Series, which evaluates each frame's Fourier series
 * independently in high precision. Further tests cover bank validation, the rounding allowance and
 * the diagnostic messages.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/periodic/cell_taylor/bounds.h"
#include "synth/wavetable/bank.h"
#include "synth/wavetable/reconstruction.h"

namespace synth {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using dsp::Enclosure;

// A frame of s samples: a mean plus harmonics (number, amplitude, phase in turns).
std::vector<float> frame(std::size_t s, float mean,
                         std::initializer_list<std::array<double, 3>> harmonics) {
  std::vector<float> out(s, mean);
  for (std::size_t j = 0; j < s; ++j) {
    // The sum is kept in binary64 and rounded to float once, at the end, so each sample carries a
    // single conversion error.
    double v = mean;
    for (const auto& [k, a, p] : harmonics)
      v += a * std::sin(2 * M_PI * (k * double(j) / double(s) + p));
    out[j] = static_cast<float>(v);
  }
  return out;
}

// The phase of harmonic 1 moves by 0.1 turn per frame, so the frames differ. Neither argument is
// checked, which lets tests ask for forbidden shapes such as 33 frames or 128 samples.
WavetableBank bank_of(std::size_t frames, std::size_t s) {
  WavetableBank bank;
  bank.id = 9;
  for (std::size_t i = 0; i < frames; ++i) {
    bank.frames.push_back(
        frame(s, 0.1f, {{1, 0.5, 0.1 * double(i)}, {5, 0.25, 0.0}, {40, 0.1, 0.3}}));
  }
  return bank;
}

TEST(ReconstructionShape, PlansTheLadderAndItsStorage) {
  const WavetableBank one = bank_of(1, 256);
  const auto shape = ReconstructionShape::plan(one);
  ASSERT_TRUE(shape.has_value());
  ASSERT_EQ(shape->level_count, 7u);
  // The top level keeps 256 / 2 - 1 = 127 harmonics and each further level (h - 1) / 2, down to 1.
  // The cell count is 32 (h + 1): 4096 for 127 and 64 for the last level.
  const std::uint64_t harmonics[] = {127, 63, 31, 15, 7, 3, 1};
  for (std::size_t l = 0; l < 7; ++l) {
    EXPECT_EQ(shape->levels[l].harmonics, harmonics[l]);
    EXPECT_EQ(shape->levels[l].cells, 4096u >> l);
    EXPECT_EQ(shape->levels[l].grid.frames, 1u);
  }
  // The level table is 7 x 24 = 168 bytes. The cells number 4096 + 2048 + ... + 64 = 8128, at 64
  // bytes (8 coefficients) each 520192; with 16 more bytes per level the total is 520192 + 112 +
  // 168 = 520472. Allocations are two per level and one for the level table: 15.
  EXPECT_EQ(shape->level_table_bytes, 168u);
  EXPECT_EQ(shape->total, (dsp::StorageSize{520472, 15}));
  // The plan keeps a pointer to the bank, so the bank must outlive it.
  EXPECT_EQ(shape->bank, &one);

  const WavetableBank big = bank_of(16, 4096);
  const auto large = ReconstructionShape::plan(big);
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large->level_count, 11u);
  EXPECT_EQ(large->levels[0].cells, 65536u);
  EXPECT_EQ(large->levels[10].harmonics, 1u);
  // 16 frames: 16 cell tables and a header per level, and the level table.
  EXPECT_EQ(large->total.allocations, 11u * 17u + 1u);

  // The sample limit is on the product: 16 x 4096 = 65536 was accepted above, while 17 x 4096 =
  // 69632 is refused although both numbers are allowed by themselves.
  const struct {
    const char* name;
    WavetableBank bank;
  } invalid[] = {
      {"33 frames", bank_of(33, 256)},
      {"no frames", WavetableBank{}},
      {"unequal lengths",
       [] {
         WavetableBank b = bank_of(2, 256);
         b.frames[1].resize(512);
         return b;
       }()},
      {"128 samples", bank_of(1, 128)},
      {"a sample above 4",
       [] {
         WavetableBank b = bank_of(1, 256);
         b.frames[0][7] = 4.5f;
         return b;
       }()},
      {"more than 65536 samples", bank_of(17, 4096)},
  };
  for (const auto& c : invalid) {
    const auto planned = ReconstructionShape::plan(c.bank);
    ASSERT_FALSE(planned.has_value()) << c.name;
    EXPECT_EQ(planned.error(), LayoutError::InvalidShape) << c.name;
  }
}

TEST(EnclosureRowsShape, SizesRaggedRows) {
  const std::uint64_t two_three[] = {2, 3};
  const auto shape = EnclosureRowsShape::plan(two_three);
  ASSERT_TRUE(shape.has_value());
  // The header takes 16 bytes per row (32) and the rows 2 x 16 and 3 x 16, which gives 112 bytes;
  // the header and each row are one allocation.
  EXPECT_EQ(shape->total, (dsp::StorageSize{112, 3}));
  EXPECT_EQ(shape->header_bytes, 32u);
  EXPECT_EQ(shape->rows[1], (EnclosureRowsShape::Row{3, 48}));

  // The largest row that still plans: 16 x (2^59 - 1) = 2^63 - 16 bytes, where 2^59 entries would
  // reach 2^63 and fail. The limit holds for a row and not for the total, since one such row with
  // its 16-byte header comes to exactly 2^63 and is accepted.
  const std::uint64_t big = (std::uint64_t{1} << 59) - 1;
  const struct {
    std::vector<std::uint64_t> counts;
    LayoutError error;
  } cases[] = {
      {{}, LayoutError::InvalidShape},
      {{3, 0, 5}, LayoutError::InvalidShape},
      {{std::uint64_t{1} << 59, 0}, LayoutError::InvalidShape},  // the zero test comes first
      {{std::uint64_t{1} << 59}, LayoutError::CapacityOverflow},
      {{big, big}, LayoutError::CapacityOverflow},  // 32 + 2 (2^63 - 16) wraps
  };
  for (const auto& c : cases) {
    const auto planned = EnclosureRowsShape::plan(c.counts);
    ASSERT_FALSE(planned.has_value());
    EXPECT_EQ(planned.error(), c.error);
  }
  const std::uint64_t one_big[] = {big};
  EXPECT_EQ(EnclosureRowsShape::plan(one_big)->total, (dsp::StorageSize{16 + 16 * big, 2}));
}

TEST(WavetableBanks, ValidationNamesTheFirstBrokenRule) {
  // The validated list points into the banks, so they outlive each call.
  std::vector<WavetableBank> banks;
  // Every call starts again from the same two valid banks, so one case can't leak into the next.
  // It also replaces the banks that an earlier result points to, so a result must be read before
  // the next call.
  auto with = [&banks](auto change) {
    banks = {bank_of(2, 256), bank_of(1, 512)};
    banks[0].id = 4;
    banks[1].id = 2;
    change(banks);
    return validate_banks(banks);
  };
  const auto ok = with([](auto&) {});
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0]->id, 2u);  // identity order
  // Some cases break a later rule too, which pins the order of the checks: resizing to 17 adds
  // copies that all have identity 9, yet the count is reported and not the duplicate. The sample
  // limit covers the whole list: 65536 from the first bank is allowed alone, but the second adds
  // 512.
  const struct {
    const char* message;
    void (*change)(std::vector<WavetableBank>&);
  } cases[] = {
      {"at most 16 wavetable banks", [](auto& b) { b.resize(17, bank_of(1, 256)); }},
      {"duplicate wavetable identity", [](auto& b) { b[1].id = 4; }},
      {"expected 1..=32 wavetable frames", [](auto& b) { b[0].frames.clear(); }},
      {"wavetable frame size must be a power of two in 256..=4096",
       [](auto& b) { b[1].frames[0].resize(300); }},
      {"at most 65536 wavetable source samples", [](auto& b) { b[0] = bank_of(16, 4096); }},
      {"wavetable frames must have equal sizes and finite samples in +/-4",
       [](auto& b) { b[0].frames[1][3] = std::numeric_limits<float>::quiet_NaN(); }},
      {"wavetable frames must have equal sizes and finite samples in +/-4",
       [](auto& b) { b[0].frames[1].resize(512); }},
  };
  for (const auto& c : cases) {
    const auto result = with(c.change);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }

  // 1024 samples give 511 harmonics at the top and so 9 levels. Each level has 3 frame tables and
  // one table over them, and one more allocation serves the whole: 9 x 4 + 1 = 37.
  const auto shape = WavetableFrames::validate(bank_of(3, 1024));
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(shape->levels, 9u);
  EXPECT_EQ(shape->total_bytes, 9u * 3u * (4u * 1024u + 16u) + 32u * 9u);
  EXPECT_EQ(shape->allocations, 9u * 4u + 1u);
}

// The frame's band-limited series S(x) = sum_{k=1..h} 2 Re(c_k e^(2 pi i k x)), with c_k of
// the frame's own DFT, in 160-bit arithmetic (the mean left out).
class Series {
 public:
  // Computes c_k = (1/n) sum of x_j e^(-2 pi i j k / n) directly. Index 0 stays unused, so that k
  // can index the vectors.
  Series(const std::vector<float>& samples, std::uint64_t h) : hi_(h + 1), lo_(h + 1) {
    const std::size_t n = samples.size();
    mpfr_t angle, c, s, t;
    mpfr_inits2(kBits, angle, c, s, t, static_cast<mpfr_ptr>(nullptr));
    for (std::uint64_t k = 1; k <= h; ++k) {
      mpfr_t sum_re, sum_im;
      mpfr_inits2(kBits, sum_re, sum_im, static_cast<mpfr_ptr>(nullptr));
      // MPFR initialises numbers to NaN, so a sum has to be zeroed before anything is added.
      mpfr_set_zero(sum_re, 1);
      mpfr_set_zero(sum_im, 1);
      for (std::size_t j = 0; j < n; ++j) {
        // -2 pi k j / n, exact up to pi's rounding.
        mpfr_const_pi(angle, MPFR_RNDN);
        // The angle is reduced to less than one turn in integers, where it is exact. For n = 256,
        // k = 3, j = 100 the product 600 leaves 88, so the angle is 88 pi / 256.
        mpfr_mul_ui(angle, angle, 2 * k * j % (2 * n), MPFR_RNDN);
        mpfr_div_ui(angle, angle, n, MPFR_RNDN);
        mpfr_neg(angle, angle, MPFR_RNDN);
        mpfr_sin_cos(s, c, angle, MPFR_RNDN);
        mpfr_mul_d(c, c, samples[j], MPFR_RNDN);
        mpfr_mul_d(s, s, samples[j], MPFR_RNDN);
        mpfr_add(sum_re, sum_re, c, MPFR_RNDN);
        mpfr_add(sum_im, sum_im, s, MPFR_RNDN);
      }
      mpfr_div_ui(sum_re, sum_re, n, MPFR_RNDN);
      mpfr_div_ui(sum_im, sum_im, n, MPFR_RNDN);
      // The high part must be stored first: the low part is what remains once that rounded value
      // has been subtracted.
      hi_[k] = {mpfr_get_d(sum_re, MPFR_RNDN), mpfr_get_d(sum_im, MPFR_RNDN)};
      // Keep the low part too, so the series stays exact far below binary64's last bit.
      mpfr_sub_d(sum_re, sum_re, hi_[k][0], MPFR_RNDN);
      mpfr_sub_d(sum_im, sum_im, hi_[k][1], MPFR_RNDN);
      lo_[k] = {mpfr_get_d(sum_re, MPFR_RNDN), mpfr_get_d(sum_im, MPFR_RNDN)};
      mpfr_clears(sum_re, sum_im, static_cast<mpfr_ptr>(nullptr));
    }
    mpfr_clears(angle, c, s, t, static_cast<mpfr_ptr>(nullptr));
  }

  double at(double x) const {
    mpfr_t acc, angle, c, s, t;
    mpfr_inits2(kBits, acc, angle, c, s, t, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_zero(acc, 1);
    for (std::size_t k = 1; k < hi_.size(); ++k) {
      mpfr_const_pi(angle, MPFR_RNDN);
      mpfr_mul_ui(angle, angle, 2 * k, MPFR_RNDN);
      mpfr_mul_d(angle, angle, x, MPFR_RNDN);
      mpfr_sin_cos(s, c, angle, MPFR_RNDN);
      // 2 (re c - im s) with re, im each a sum of two binary64 parts.
      mpfr_set_d(t, hi_[k][0], MPFR_RNDN);
      mpfr_add_d(t, t, lo_[k][0], MPFR_RNDN);
      mpfr_mul(c, c, t, MPFR_RNDN);
      mpfr_set_d(t, hi_[k][1], MPFR_RNDN);
      mpfr_add_d(t, t, lo_[k][1], MPFR_RNDN);
      mpfr_mul(s, s, t, MPFR_RNDN);
      mpfr_sub(c, c, s, MPFR_RNDN);
      mpfr_mul_ui(c, c, 2, MPFR_RNDN);
      mpfr_add(acc, acc, c, MPFR_RNDN);
    }
    // The only rounding to binary64, after the whole sum; the value must be copied out before the
    // numbers are cleared.
    const double out = mpfr_get_d(acc, MPFR_RNDN);
    mpfr_clears(acc, angle, c, s, t, static_cast<mpfr_ptr>(nullptr));
    return out;
  }

 private:
  static constexpr mpfr_prec_t kBits = 160;
  std::vector<std::array<double, 2>> hi_;  // high parts (re, im) of c_k
  std::vector<std::array<double, 2>> lo_;  // low parts (re, im) of c_k
};

// Evaluates equal cells over one period, each a polynomial in its local position t. With 64 cells,
// x = 0.3 gives u = 19.2, so cell 19 at t = 0.2. The minimum sends x = 1 to the end of the last
// cell. It needs at least one cell and an x that isn't negative, since the index is unsigned.
double cell_value(std::span<const dsp::CellPolynomial> cells, double x) {
  const double u = x * double(cells.size());
  const std::size_t j = std::min(cells.size() - 1, static_cast<std::size_t>(u));
  const double t = u - double(j);
  double v = 0.0;
  for (int m = 7; m >= 0; --m) v = v * t + cells[j].c[static_cast<std::size_t>(m)];
  return v;
}

TEST(PreparedReconstruction, BandLimitsEveryLevelWithinItsBound) {
  WavetableBank bank;
  bank.id = 31;
  bank.frames.push_back(
      frame(256, 0.3f, {{1, 0.6, 0.05}, {3, 0.3, 0.2}, {20, 0.2, 0.0}, {90, 0.1, 0.4}}));
  auto shape = ReconstructionShape::plan(bank);
  ASSERT_TRUE(shape.has_value());
  const auto prepared = PreparedReconstruction::build(std::move(*shape), std::nullopt);
  EXPECT_FALSE(prepared->lease().has_value());
  EXPECT_EQ(prepared->identity(), 31u);
  ASSERT_EQ(prepared->levels().size(), 7u);
  EXPECT_EQ(prepared->levels()[0].frames[0].size(), 4096u);
  EXPECT_EQ(prepared->levels()[6].frames[0].size(), 64u);

  const auto bound = ReconstructionBound::compute(prepared);
  ASSERT_TRUE(bound.has_value());
  EXPECT_GT(bound->error_bound, 0.0);
  EXPECT_LT(bound->error_bound, 1e-6);
  EXPECT_EQ(bound->prepared, prepared);
  ASSERT_EQ(bound->certificates.size(), 7u);

  // Each level holds the frame's harmonics 1..h and nothing else, within the bound; a
  // level that dropped harmonic 90 (or 20, or 3) is far from the full series.
  for (const std::size_t l : {0u, 2u, 5u, 6u}) {
    const ReconstructionLevel& level = prepared->levels()[l];
    const Series series(bank.frames[0], level.harmonics);
    double worst = 0.0;
    // 389 is odd and the cell counts are powers of two, so the points fall at many different
    // places within the cells.
    for (int i = 0; i < 389; ++i) {
      const double x = (i + 0.37) / 389.0;
      worst = std::max(worst, std::abs(cell_value(level.frames[0].cells(), x) - series.at(x)));
    }
    EXPECT_LE(worst, bound->error_bound) << l;
  }
}

TEST(PreparedReconstruction, MeanOnlyFramesGiveZeroCellsAndLeasesGoBack) {
  WavetableBank bank;
  bank.frames.push_back(std::vector<float>(256, 1.25f));
  bank.frames.push_back(std::vector<float>(256, -3.0f));
  auto shape = ReconstructionShape::plan(bank);
  ASSERT_TRUE(shape.has_value());
  // Copied now, because the plan is moved into the build below.
  const dsp::StorageSize total = shape->total;
  dsp::ResourcePool pool({1 << 24, 100});
  {
    auto lease = pool.reserve(total.bytes, total.allocations);
    ASSERT_TRUE(lease.has_value());
    const auto prepared = PreparedReconstruction::build(std::move(*shape), std::move(*lease));
    ASSERT_TRUE(prepared->lease().has_value());
    EXPECT_EQ(pool.reserved(), total);
    for (const ReconstructionLevel& level : prepared->levels()) {
      for (const dsp::PeriodicTable& table : level.frames) {
        for (const dsp::CellPolynomial& cell : table.cells()) {
          for (const double c : cell.c) ASSERT_EQ(c, 0.0);
        }
      }
    }
    // The ranges of silent frames are exactly zero.
    std::vector<std::uint64_t> counts(prepared->levels().size(), 2);
    auto rows = EnclosureRowsShape::plan(counts);
    const auto ranges = FrameRangeTable::build(prepared, std::move(*rows));
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(ranges->level_count, 7u);
    for (const auto& level : ranges->ranges) {
      // Holding zero is what is asked here; an enclosure slightly wider than zero passes too.
      for (const Enclosure& r : level) EXPECT_TRUE(r.lower <= 0.0 && r.upper >= 0.0);
    }
  }
  // The lease lives inside the prepared object, so the pool is empty again only once its last
  // owner has gone.
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
}

TEST(FrameRangeTable, RangesHoldEverySampleAndRowsMustMatch) {
  const WavetableBank bank = bank_of(3, 256);
  const auto prepared =
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt);
  const std::size_t levels = prepared->levels().size();
  std::vector<std::uint64_t> counts(levels, 3);
  const auto table = FrameRangeTable::build(prepared, *EnclosureRowsShape::plan(counts));
  ASSERT_TRUE(table.has_value());
  for (std::size_t l = 0; l < levels; ++l) {
    for (std::size_t f = 0; f < 3; ++f) {
      const Enclosure r = table->ranges[l][f];
      // c[0] is a cell's value at t = 0, so this checks the range at the left edge of every cell.
      for (const dsp::CellPolynomial& cell : prepared->levels()[l].frames[f].cells()) {
        ASSERT_LE(r.lower, cell.c[0]);
        ASSERT_GE(r.upper, cell.c[0]);
      }
    }
  }
  // Both plans are valid by themselves; the build refuses them because they don't fit the prepared
  // object. First the last level has 2 entries for 3 frames, then, with that row removed, there is
  // one row too few.
  counts.back() = 2;
  EXPECT_FALSE(FrameRangeTable::build(prepared, *EnclosureRowsShape::plan(counts)).has_value());
  counts.pop_back();
  EXPECT_FALSE(FrameRangeTable::build(prepared, *EnclosureRowsShape::plan(counts)).has_value());
}

// Even for [0, 0] the allowance keeps a width, though a subnormal one below 1e-320, and it reaches
// further up than down.
TEST(RoundingAllowance, IsNeverZeroAndReachesFurtherUp) {
  const Enclosure zero = rounding_allowance({0.0, 0.0});
  EXPECT_LE(zero.lower, 0.0);
  EXPECT_GE(zero.upper, 0.0);
  EXPECT_FALSE(zero.is_exact_zero());
  EXPECT_GT(zero.upper, -zero.lower);
  EXPECT_LT(zero.upper, 1e-320);

  // For [1, 1]: u of 2, of 2 + 2u and of 1 + (2 + 4u), about 7 u in all.
  const Enclosure one = rounding_allowance({1.0, 1.0});
  // With u = 2^-53 the three terms add up to 7 u + 6 u^2, hence strictly above 7 u. A NaN end
  // gives the whole line instead of a NaN allowance.
  EXPECT_GT(one.upper, 7.0 * 0x1p-53);
  EXPECT_LT(one.upper, 7.1 * 0x1p-53);
  EXPECT_EQ(rounding_allowance({kNaN, 1.0}), Enclosure::whole());
}

TEST(MixturePreparation, MessagesNameTheKind) {
  EXPECT_EQ(mixture_preparation_message(MixturePreparationKind::UnsupportedArithmetic),
            "wavetable mixture preparation: UnsupportedArithmetic");
  EXPECT_EQ(harmonic_preparation_message(), "wavetable mixture preparation: HarmonicPreparation");
  EXPECT_STREQ(kind_name(MixturePreparationKind::NonfiniteBounds), "NonfiniteBounds");
  EXPECT_EQ(reconstruction_simd_level(0), 0);
  EXPECT_EQ(reconstruction_simd_level(1), 1);
  // Adding 2 to the mask changes nothing by itself; the result rises to 2 with 1, 2 and 4 all set.
  EXPECT_EQ(reconstruction_simd_level(1 | 2), 1);
  EXPECT_EQ(reconstruction_simd_level(1 | 2 | 4), 2);
}

}  // namespace
}  // namespace synth
