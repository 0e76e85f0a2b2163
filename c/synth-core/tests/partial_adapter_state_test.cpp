// The per-partial envelope states a partial source builds for a voice.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/partial_source_adapters.h"

namespace synth {
namespace {

// Feeds unusable envelope controls to a one-partial bank and checks what is stored. NaN is
// replaced by a default, while numbers out of range are clamped: an attack of 25000 becomes 20000,
// a sustain of 1.5 becomes 1 and curves of 12 and -12 become 8 and -8.
TEST(PartialSourceBank, SanitisesEachPartialsContourAtTheVoiceRate) {
  struct Case {
    float delay, attack, hold, decay, sustain, release, c1, c2, c3;
    ContourSettings expected;
  };
  const Case cases[] = {
      {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, {0, 5, 0, 150, 0.7f, 250, 0, 0, 0}},
      {-1, 25000, 3, 40, 1.5f, 40000, 12, -12, 1, {0, 20000, 3, 40, 1, 30000, 8, -8, 1}},
  };
  for (const Case& k : cases) {
    std::vector<float> c(kAdditiveGlobalControls, 0.0f);
    // One partial takes 14 controls: four values, the nine envelope settings, and a final one.
    c.insert(c.end(), {1, 1, 0, 1, k.delay, k.attack, k.hold, k.decay, k.sustain, k.release, k.c1,
                       k.c2, k.c3, 0});
    const PartialSourceBank bank =
        PartialSourceBank::make(1, kAdditiveGlobalControls, 4000.0f, c, false);
    ASSERT_EQ(bank.partials.size(), 1u);
    EXPECT_EQ(bank.partials[0].contour.settings, k.expected);
    // The rate of 4000 passed above is raised to 8000; a NaN rate becomes 48000 further down.
    EXPECT_EQ(bank.partials[0].contour.sample_rate, 8000.0);
    EXPECT_EQ(bank.partials[0].contour.stage, ContourStage::Idle);
    EXPECT_EQ(bank.partials[0].contour.level, 0.0);
  }
  const std::vector<float> c(kAdditiveGlobalControls + 14, 0.0f);
  EXPECT_EQ(PartialSourceBank::make(1, kAdditiveGlobalControls, NAN, c, true)
                .partials[0]
                .contour.sample_rate,
            48000.0);
  EXPECT_TRUE(PartialSourceBank::make(1, kAdditiveGlobalControls, NAN, c, true).cache);
  EXPECT_FALSE(PartialSourceBank::make(1, kAdditiveGlobalControls, NAN, c, false).cache);
}

// The control list must hold exactly 14 values per partial after the global ones; being one short
// aborts instead of reading past the end.
TEST(PartialSourceBankDeath, ThirteenControlsForOnePartialAbort) {
  const std::vector<float> c(kAdditiveGlobalControls + 13, 0.0f);
  EXPECT_DEATH(PartialSourceBank::make(1, kAdditiveGlobalControls, 48000.0f, c, false),
               "compiled partial controls match storage layout");
}

}  // namespace
}  // namespace synth
