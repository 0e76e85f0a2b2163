/*
 * Exercises the steps that tie a prepared mixture to a playback rate and to the nodes of a
 * program. The rate tests build a mixture from a sine bank, reserve a lease from a pool and hand
 * it to the bind, then check the bands, the cell views and that the storage comes back. The
 * program tests bind one mixture per slot and compare pointers to see what is reused or prepared
 * anew. The name tests pin the text of the enum values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/lfo_shape.h"
#include "synth/moment_law.h"
#include "synth/slew_law.h"
#include "synth/wavetable/rate_plan.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Frame i has amplitude 1 - 0.2 i, so frames differ. Each call returns a new object even for the
// same id, which the reuse test relies on.
SharedWavetable sine_bank(WavetableBankId id, std::size_t frames = 1) {
  auto bank = std::make_shared<WavetableBank>();
  bank->id = id;
  for (std::size_t i = 0; i < frames; ++i) {
    std::vector<float> f(256);
    for (std::size_t j = 0; j < 256; ++j) {
      f[j] = static_cast<float>(std::sin(2 * M_PI * double(j) / 256.0) * (1.0 - 0.2 * double(i)));
    }
    bank->frames.push_back(std::move(f));
  }
  return bank;
}

// Dereferences each result unchecked, so the bank must be valid. The mixture is prepared without a
// lease.
SharedMixture mixture_of(const WavetableBank& bank) {
  auto bound = ReconstructionBound::compute(
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt));
  return *WavetableMixture::prepare(*bound);
}

TEST(MixtureRatePlan, BandsFollowTheLadderAtTheRate) {
  const SharedWavetable bank = sine_bank(1, 2);
  const SharedMixture mixture = mixture_of(*bank);
  dsp::ResourcePool pool({1 << 20, 10});
  {
    // A 256-sample bank has seven levels, and each band takes 32 bytes in one shared allocation.
    auto lease = pool.reserve(7 * 32, 1);
    auto plan = MixtureRatePlan::bind(mixture, 48000.0, 7, 7 * 32, std::move(*lease));
    ASSERT_TRUE(plan.has_value());
    // The limit is 0.45 of the rate: 0.45 * 48000 = 21600.
    EXPECT_EQ(plan->limit(), 21600.0);
    const auto& bands = plan->bands();
    ASSERT_EQ(bands.size(), 7u);
    EXPECT_EQ(bands[0].harmonics, 127u);
    // Each band ends where its highest harmonic reaches the limit, 21600 / 127 = 170.08 Hz here.
    // No richer level precedes band 0, so it starts at half that; later bands start where the one
    // before ends.
    EXPECT_NEAR(bands[0].lower, 85.03937007874016, 1e-12);
    EXPECT_NEAR(bands[0].lower + bands[0].width, 170.07874015748033, 1e-12);
    EXPECT_EQ(bands[1].lower, 21600.0 / 127.0);
    EXPECT_EQ(bands[1].lower + bands[1].width, 21600.0 / 63.0);
    EXPECT_EQ(bands[6].lower + bands[6].width, 21600.0);
    // The last level has no successor to step to.
    EXPECT_EQ(bands[6].level_step, 0.0);
    EXPECT_EQ(bands[3].level_step, mixture->level_step_bounds()[3]);

    const auto cells = plan->frame_cells(0, 0);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(cells->size(), 4096u);
    // Equal pointers show that the plan hands out the mixture's own cells and not a copy.
    EXPECT_EQ(cells->data(), mixture->items().prepared->levels()[0].frames[0].cells().data());
    EXPECT_FALSE(plan->frame_cells(0, 2).has_value());  // frame index = count
    EXPECT_FALSE(plan->frame_cells(7, 0).has_value());
    EXPECT_EQ(pool.reserved(), (dsp::StorageSize{224, 1}));
  }
  // Leaving the block destroyed the plan, which had taken over the lease.
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));

  // A rate of 0 binds with empty bands but reads nothing; a negative or NaN rate fails.
  const auto silent = MixtureRatePlan::bind(mixture, 0.0, 7, 0, std::nullopt);
  ASSERT_TRUE(silent.has_value());
  EXPECT_EQ(silent->bands()[0].lower, 0.0);
  EXPECT_FALSE(silent->frame_cells(0, 0).has_value());
  for (double rate : {-48000.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    auto lease = pool.reserve(32, 1);
    EXPECT_EQ(MixtureRatePlan::bind(mixture, rate, 7, 32, std::move(*lease)).error(),
              MixturePreparationKind::NonfiniteBounds);
    // The moved-from lease variable is still in scope here, so a zero total means the failed bind
    // gave the storage back.
    EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
  }
  // A NaN level step among the bands.
  const std::uint64_t harmonics[] = {3, 1};
  const double steps[] = {std::numeric_limits<double>::quiet_NaN(), 0.0};
  EXPECT_TRUE(std::isnan(mixture_bands(harmonics, steps, 21600.0)[0].level_step));
}

TEST(MixtureRatePlan, BindingAllocatesOnlyItsBandTable) {
  const SharedMixture mixture = mixture_of(*sine_bank(1));
  dsp::ResourcePool pool({1 << 20, 10});
  auto lease = pool.reserve(7 * 32, 1);
  // Counting starts after the mixture and the lease exist and pauses before the assertions, so
  // only the bind itself is measured.
  testing_support::AllocationCounter counter;
  auto plan = MixtureRatePlan::bind(mixture, 48000.0, 7, 7 * 32, std::move(*lease));
  counter.pause();
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(counter.allocations(), 1u);
  EXPECT_EQ(plan->bands().capacity(), 7u);
}

TEST(MixtureRatePlanDeathTest, ALeaseOfAnotherSizeIsABrokenInvariant) {
  const SharedMixture mixture = mixture_of(*sine_bank(1));
  dsp::ResourcePool pool({1 << 20, 10});
  // The lease holds 33 bytes while the call declares 32. Unlike a bad rate, which comes back as an
  // error, this mismatch ends the process; the statement runs in a child process, so the test goes
  // on.
  EXPECT_DEATH(
      {
        auto lease = pool.reserve(33, 1);
        (void)MixtureRatePlan::bind(mixture, 48000.0, 7, 32, std::move(*lease));
      },
      "rate binding geometry lease mismatch");
}

TEST(LawNames, PrintEveryVariant) {
  EXPECT_EQ(phase_source_law_name(PhaseSourceLaw::LegacyPoint), "LegacyPoint");
  EXPECT_EQ(phase_source_law_name(PhaseSourceLaw::Reconstructed20), "Reconstructed20");
  EXPECT_EQ(phase_source_law_name(PhaseSourceLaw::Moment20), "Moment20");
  EXPECT_EQ(lfo_shape_name(LfoShape::Sine), "Sine");
  EXPECT_EQ(lfo_shape_name(LfoShape::Triangle), "Triangle");
  EXPECT_EQ(slew_mode_name(SlewMode::Exponential), "Exponential");
  // Listed in enum order, because the loop casts the index straight to the enum.
  const char* kinds[] = {"InvalidRate",       "UnsupportedArithmetic", "HarmonicPreparation",
                         "TaylorPreparation", "ReaderPreparation",     "NonfiniteBounds"};
  for (int k = 0; k < 6; ++k) {
    EXPECT_STREQ(kind_name(static_cast<MixturePreparationKind>(k)), kinds[k]);
  }
}

NodeDescriptor wavetable_node(WavetableBankId id, PhaseSourceLaw law) {
  NodeDescriptor n;
  n.kind = NodeKindCode::Wavetable;
  n.bank = id;
  n.law = law;
  return n;
}

TEST(MomentLaw, BindsReusesAndPreparesAfresh) {
  const std::vector<SharedWavetable> banks = {sine_bank(3), sine_bank(8, 2)};
  // Two nodes share bank 3 under Moment20, bank 8 is read under another law, and the default node
  // adds nothing. The result has one entry per slot, not per node.
  const std::vector<NodeDescriptor> nodes = {
      wavetable_node(3, PhaseSourceLaw::Moment20), wavetable_node(3, PhaseSourceLaw::Moment20),
      wavetable_node(8, PhaseSourceLaw::Reconstructed20), NodeDescriptor{}};
  const WavetableBankId slots[] = {3, 8};
  const MomentProgram program{nodes, banks};
  const auto first = MomentLaw::bind_wavetables(slots, program, nullptr);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->size(), 2u);
  ASSERT_NE((*first)[0], nullptr);
  EXPECT_EQ((*first)[1], nullptr);  // no Moment20 node reads slot 8

  // Installing the same program again reuses the mixture (one more reference).
  const long before = (*first)[0].use_count();
  const MomentPrevious same{banks, *first, banks};
  const auto again = MomentLaw::bind_wavetables(slots, program, &same);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)[0], (*first)[0]);
  EXPECT_EQ((*first)[0].use_count(), before + 1);

  // A new object with the same identity is prepared afresh.
  const std::vector<SharedWavetable> replaced = {sine_bank(3), banks[1]};
  const MomentProgram next{nodes, replaced};
  const MomentPrevious swapped{banks, *first, replaced};
  const auto fresh = MomentLaw::bind_wavetables(slots, next, &swapped);
  ASSERT_TRUE(fresh.has_value());
  ASSERT_NE((*fresh)[0], nullptr);
  EXPECT_NE((*fresh)[0], (*first)[0]);

  // A program without Moment20 nodes prepares nothing.
  const std::vector<NodeDescriptor> plain = {wavetable_node(3, PhaseSourceLaw::LegacyPoint)};
  const auto none = MomentLaw::bind_wavetables(slots, {plain, banks}, nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, (std::vector<SharedMixture>{nullptr, nullptr}));

  // A compiled wavetable that breaks a rule is reported with its text.
  auto bad = std::make_shared<WavetableBank>(*banks[0]);
  // Only the copy is shortened; the bank shared by the earlier cases keeps its 256 samples.
  bad->frames[0].resize(100);
  const std::vector<SharedWavetable> broken = {bad};
  const auto failed = MomentLaw::bind_wavetables(slots, {nodes, broken}, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "invalid wavetable: InvalidShape");
}

}  // namespace
}  // namespace synth
