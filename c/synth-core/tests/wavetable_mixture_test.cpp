/*
 * Follows the preparation of a wavetable mixture from size planning to finished bounds. A storage
 * plan adds up the level tables, the mixture and the scratch space; a lease of exactly that size
 * is reserved from a pool and moved, with the plan, into the preparation. Success keeps the lease
 * inside the mixture until it is destroyed, and failure has to return it, so the tests check the
 * pool total after each block. Other cases alter the floating-point mode, the lease sizes or
 * single error records to reach each kind of failure.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/wavetable/mixture.h"

namespace synth {
namespace {

// Harmonic 7 has weight 0.1 i, so frame 0 lacks it and neighbouring frames differ by 0.1. A
// one-frame bank therefore holds just the offset and the fundamental.
WavetableBank morph_bank(std::size_t frames, std::size_t s) {
  WavetableBank bank;
  bank.id = 5;
  for (std::size_t i = 0; i < frames; ++i) {
    std::vector<float> f(s);
    for (std::size_t j = 0; j < s; ++j) {
      const double x = double(j) / double(s);
      f[j] = static_cast<float>(0.2 + 0.7 * std::sin(2 * M_PI * x) +
                                0.1 * double(i) * std::sin(2 * M_PI * 7 * x + 0.3));
    }
    bank.frames.push_back(std::move(f));
  }
  return bank;
}

// Restores the SSE control word when a test changed it.
struct CsrGuard {
  // Captured on construction, so the guard must exist before the control word is changed.
  unsigned saved = _mm_getcsr();
  ~CsrGuard() { _mm_setcsr(saved); }
};

TEST(MixtureSizing, SizesLevelsAndScratch) {
  // One level of 127 harmonics and one frame takes 24 + 256 + 16 * 127 = 2312 bytes, and its
  // scratch is 384 * 127 = 48768.
  const MixtureLevelPair one[] = {{127, 1}};
  const auto sizing = MixtureSizing::plan(one);
  ASSERT_TRUE(sizing.has_value());
  EXPECT_EQ(sizing->total, (dsp::StorageSize{2312, 3}));
  EXPECT_EQ(sizing->scratch_bytes, 48768u);
  EXPECT_EQ(sizing->scratch_harmonics, 127u);

  // The second case starts with a valid level, so later levels are checked too. The last has a
  // valid shape whose size is too large, and is reported separately from the shape errors.
  const struct {
    std::vector<MixtureLevelPair> levels;
    LayoutError error;
  } cases[] = {
      {{}, LayoutError::InvalidShape},
      {{{127, 1}, {2048, 1}}, LayoutError::InvalidShape},
      {{{0, 1}}, LayoutError::InvalidShape},
      {{{3, 0}}, LayoutError::InvalidShape},
      {{{3, std::uint64_t{1} << 55}}, LayoutError::CapacityOverflow},
  };
  for (const auto& c : cases) {
    const auto planned = MixtureSizing::plan(c.levels);
    ASSERT_FALSE(planned.has_value());
    EXPECT_EQ(planned.error(), c.error);
  }
}

TEST(ReconstructionStoragePlan, AddsLevelsMixtureAndScratch) {
  const WavetableBank bank = morph_bank(1, 256);
  const auto plan = ReconstructionStoragePlan::plan(bank);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->shape.total, (dsp::StorageSize{520472, 15}));
  const auto& sizing = plan->mixture.sizing;
  EXPECT_EQ(sizing.scratch_bytes, 384u * 127u);
  // Mixture: 24 L + per level 256 F + 16 h F; ranges 16 L + 16 F L; trees 16 L + per level
  // 40 F + F 128 (W/4 - 1); level bounds 8 L.
  std::uint64_t bytes = 24 * 7 + 16 * 7 + 16 * 7 + 16 * 7 + 8 * 7;
  // W is 32 (h + 1): for h = 127 that is 4096, so the tree term is 128 * (1024 - 1) bytes. One
  // frame per level lets F drop out.
  for (std::uint64_t h : {127, 63, 31, 15, 7, 3, 1})
    bytes += 256 + 16 * h + 40 + 128 * (8 * (h + 1) - 1);
  EXPECT_EQ(plan->mixture.total.bytes, bytes);
  // In order: the mixture's level table and two buffers per level, the ranges (1 + 7), the tree
  // table and two per level, and the level bounds.
  EXPECT_EQ(plan->mixture.total.allocations, 1u + 14u + 8u + 1u + 14u + 1u);
  // Scratch adds one allocation of 48768 bytes and the shape adds its own 15.
  EXPECT_EQ(plan->total.bytes, bytes + 48768u + 520472u);
  EXPECT_EQ(plan->total.allocations, plan->mixture.total.allocations + 1u + 15u);

  WavetableBank bad = bank;
  bad.frames.push_back(std::vector<float>(512));
  EXPECT_EQ(ReconstructionStoragePlan::plan(bad).error(), LayoutError::InvalidShape);
}

TEST(PrepareWavetableMixture, BuildsUnderAnExactLeaseAndGivesItBack) {
  const WavetableBank bank = morph_bank(3, 256);
  auto plan = ReconstructionStoragePlan::plan(bank);
  ASSERT_TRUE(plan.has_value());
  // Copied out because the plan is moved into the preparation below.
  const dsp::StorageSize total = plan->total;
  dsp::ResourcePool pool({std::uint64_t{1} << 26, 1000});
  {
    auto lease = pool.reserve(total.bytes, total.allocations);
    ASSERT_TRUE(lease.has_value());
    auto mixture = prepare_wavetable_mixture(std::move(*plan), std::move(*lease));
    ASSERT_TRUE(mixture.has_value());
    // The whole lease, scratch share included, stays reserved while the mixture lives.
    EXPECT_EQ(pool.reserved(), total);
    const WavetableMixture& m = **mixture;
    EXPECT_EQ(m.items().levels.size(), 7u);
    EXPECT_EQ(m.trees().size(), 7u);
    EXPECT_EQ(m.trees()[0].size(), 3u);
    EXPECT_EQ(m.level_step_bounds().size(), 7u);
    EXPECT_EQ(m.level_step_bounds().back(), 0.0);
    // Levels that keep harmonic 7 differ only in the binary32 noise of the frames; the step
    // to the first level without it is about the harmonic's weight.
    EXPECT_LT(m.level_step_bounds()[0], 1e-5);
    // Index 4 is the step from cutoff 7 to cutoff 3, where harmonic 7 disappears. Its weight
    // reaches 0.2 in frame 2.
    EXPECT_GT(m.level_step_bounds()[4], 0.1);
    EXPECT_GT(m.frame_step_bound(), 0.1);  // frames 0 and 1 differ by 0.1 sin(7 ...)
    EXPECT_GT(m.reconstruction_error_bound(), 0.0);
    EXPECT_GT(m.quadrature_bound(), 0.0);
    EXPECT_GT(m.pair_bound(), 0.0);
    ASSERT_TRUE(m.lease().has_value());

    // The unreserved preparation gives the same bounds.
    auto shape = ReconstructionShape::plan(bank);
    const auto bound = ReconstructionBound::compute(
        PreparedReconstruction::build(std::move(*shape), std::nullopt));
    ASSERT_TRUE(bound.has_value());
    const auto plain = WavetableMixture::prepare(*bound);
    ASSERT_TRUE(plain.has_value());
    // Compared exactly: holding a lease must not alter the numbers.
    EXPECT_EQ((*plain)->level_step_bounds(), m.level_step_bounds());
    EXPECT_EQ((*plain)->item_maxima(), m.item_maxima());
    EXPECT_EQ((*plain)->reconstruction_error_bound(), m.reconstruction_error_bound());
    EXPECT_FALSE((*plain)->lease().has_value());
  }
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
}

TEST(PrepareWavetableMixture, FailuresReturnTheLease) {
  const WavetableBank bank = morph_bank(1, 256);
  dsp::ResourcePool pool({std::uint64_t{1} << 26, 1000});
  const dsp::StorageSize total = ReconstructionStoragePlan::plan(bank)->total;

  {  // one byte short
    // The lease has to match the plan exactly. A wrong size is returned as an error here, and the
    // storage goes back to the pool.
    auto lease = pool.reserve(total.bytes - 1, total.allocations);
    const auto result =
        prepare_wavetable_mixture(*ReconstructionStoragePlan::plan(bank), std::move(*lease));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<dsp::ResourceError>(result.error()),
              dsp::ResourceError::of_layout(LayoutError::InvalidShape));
  }
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));

  const unsigned modes[] = {_MM_FLUSH_ZERO_ON, _MM_ROUND_UP, 0x0040 /* denormals are zero */};
  for (const unsigned mode : modes) {
    // The lease and plan are made in the normal mode, so just the preparation runs under the
    // changed one.
    auto lease = pool.reserve(total.bytes, total.allocations);
    auto plan = *ReconstructionStoragePlan::plan(bank);
    std::expected<std::shared_ptr<const WavetableMixture>, MixturePreparationFailure> result;
    {
      CsrGuard guard;
      _mm_setcsr(guard.saved | mode);
      result = prepare_wavetable_mixture(std::move(plan), std::move(*lease));
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<std::string>(result.error()),
              "wavetable mixture preparation: UnsupportedArithmetic");
    EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
  }
  EXPECT_TRUE(default_float_environment());
}

TEST(WavetableMixture, LeaseAndRecordChecks) {
  const WavetableBank bank = morph_bank(2, 256);
  auto bound = ReconstructionBound::compute(
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt));
  ASSERT_TRUE(bound.has_value());
  auto plan = ReconstructionStoragePlan::plan(bank);
  dsp::ResourcePool pool({std::uint64_t{1} << 26, 1000});
  {
    const dsp::StorageSize rest = plan->mixture.total;
    // One byte too many is refused just as a short lease is. The size here leaves out scratch,
    // which has its own lease argument.
    auto large = pool.reserve(rest.bytes + 1, rest.allocations);
    const auto result =
        WavetableMixture::build(*bound, plan->mixture, std::nullopt, std::move(*large));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), MixturePreparationKind::TaylorPreparation);
    // The byte count is right but two allocations are reserved where the plan counts one.
    auto scratch = pool.reserve(plan->mixture.sizing.scratch_bytes, 2);
    EXPECT_EQ(
        WavetableMixture::build(*bound, plan->mixture, std::move(*scratch), std::nullopt).error(),
        MixturePreparationKind::TaylorPreparation);
  }
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));

  // A NaN amplitude bound in one frame's analysis.
  ReconstructionBound broken = *bound;
  // Level 2, frame 1: a single bad record away from the first entry must be enough to fail.
  broken.certificates[2][1].amplitude_bound = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(WavetableMixture::prepare(broken).error(), MixturePreparationKind::TaylorPreparation);
  // A non-finite cell error reaches the cell bound.
  broken = *bound;
  broken.certificates[0][0].cell_error = std::numeric_limits<double>::infinity();
  EXPECT_EQ(WavetableMixture::prepare(broken).error(), MixturePreparationKind::NonfiniteBounds);

  // A ladder of one level has step bound 0 there.
  auto shape = *ReconstructionShape::plan(bank);
  // Keeps only the last level, cutoff 1. The level count is stored separately and has to follow
  // the vector.
  shape.levels.erase(shape.levels.begin(), shape.levels.end() - 1);
  shape.level_count = 1;
  const auto single =
      ReconstructionBound::compute(PreparedReconstruction::build(std::move(shape), std::nullopt));
  ASSERT_TRUE(single.has_value());
  const auto mixture = WavetableMixture::prepare(*single);
  ASSERT_TRUE(mixture.has_value());
  EXPECT_EQ((*mixture)->level_step_bounds(), std::vector<double>{0.0});
}

}  // namespace
}  // namespace synth
