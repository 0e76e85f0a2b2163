/*
 * Steps an ADSR envelope adapter through gate levels and control sets and checks its stage and
 * output. Most tests run twice, once on the binary32 form and once on the binary64 form, which the
 * constructor's last argument selects. Each call to process_frame takes the gate and five controls
 * and yields one sample, while the stage is read back through law(). The remaining tests cover
 * sample-rate limits, checkpoints and layouts that abort.
 */
#include "synth/envelope_node.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <variant>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

// attack, decay, sustain, release (ms), level.
constexpr std::array<float, 5> kParams = {5.0f, 150.0f, 0.7f, 250.0f, 1.0f};

class EnvelopeForms : public ::testing::TestWithParam<bool> {};

TEST_P(EnvelopeForms, GateThresholdIsHalf) {
  struct Case {
    float gate;
    bool high;
  };
  // The threshold itself counts as high, and NaN reads as low. Each case gets a new adapter, so no
  // earlier gate has an effect.
  const Case cases[] = {
      {0.5f, true}, {0.49999f, false}, {NAN, false}, {INFINITY, true}, {-1, false}};
  for (const Case& k : cases) {
    EnvelopeAdapter e(48000.0f, kParams, GetParam());
    const float out = e.process_frame(k.gate, kParams, false);
    EXPECT_EQ(e.gate(), k.high) << k.gate;
    EXPECT_EQ(out > 0.0f, k.high) << k.gate;
  }
}

TEST_P(EnvelopeForms, ARiseDuringReleaseAttacksFromTheCurrentLevel) {
  EnvelopeAdapter e(48000.0f, kParams, GetParam());
  // 24000 frames are 500 ms, past the 5 ms attack and the 150 ms decay, so the level is near the
  // sustain of 0.7. The 2400 frames after that are 50 ms of a 250 ms release, which leaves it
  // partway down.
  for (int i = 0; i < 24000; ++i) e.process_frame(1.0f, kParams, false);
  float level = 0.0f;
  for (int i = 0; i < 2400; ++i) level = e.process_frame(0.0f, kParams, false);
  EXPECT_EQ(e.law().stage(), AdsrStage::Release);
  ASSERT_GT(level, 0.1f);
  ASSERT_LT(level, 0.6f);
  const float next = e.process_frame(1.0f, kParams, false);
  EXPECT_EQ(e.law().stage(), AdsrStage::Attack);
  EXPECT_GT(next, level);
  // A restart from zero would drop below the old level, and a jump to the top would exceed 0.05.
  EXPECT_LT(next - level, 0.05f);
}

TEST_P(EnvelopeForms, AFallWhileIdleStaysIdle) {
  EnvelopeAdapter e(48000.0f, kParams, GetParam());
  std::array<float, 5> p = kParams;
  e.process_frame(0.0f, p, false);
  EXPECT_EQ(e.process_frame(0.0f, p, false), 0.0f);
  EXPECT_EQ(e.law().stage(), AdsrStage::Idle);
}

TEST_P(EnvelopeForms, EqualControlsDoNotReconfigureAndLevelScalesAtOnce) {
  EnvelopeAdapter e(48000.0f, kParams, GetParam());
  const float first = e.process_frame(1.0f, kParams, false);
  // Mark the running segment's coefficient: an equal control set must keep it.
  EnvelopeAdapter marked = e;
  // law() is read-only here; the cast is defined because marked itself is not const.
  AdsrLaw& law = const_cast<AdsrLaw&>(marked.law());
  std::visit([](auto& a) { a.coefficients[0] = 0.5f; }, law.law);
  std::array<float, 5> louder = kParams;
  louder[4] = 2.0f;
  const float a = marked.process_frame(1.0f, louder, true);
  const float b = e.process_frame(1.0f, louder, true);
  EXPECT_NE(a, b);  // the marked coefficient stayed
  EXPECT_EQ(std::visit([](auto& s) { return static_cast<double>(s.coefficients[0]); }, law.law),
            0.5);
  // The doubled level acts on this very frame, and the attack has risen a little further, so the
  // output is more than twice the first.
  EXPECT_GT(b, 2.0f * first);
  std::array<float, 5> slower = kParams;
  slower[0] = 50.0f;
  marked.update_controls(slower);
  EXPECT_NE(std::visit([](auto& s) { return static_cast<double>(s.coefficients[0]); }, law.law),
            0.5);
}

TEST_P(EnvelopeForms, FramesAllocateNothing) {
  EnvelopeAdapter e(48000.0f, kParams, GetParam());
  std::array<float, 5> p = kParams;
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 4096; ++i) {
    // Integer division raises the decay by 1 ms every 512 frames, so control changes also run
    // under the counter.
    p[1] = 150.0f + static_cast<float>(i / 512);
    e.process_frame((i / 1000) % 2 == 0 ? 1.0f : 0.0f, p, true);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothForms, EnvelopeForms, ::testing::Bool());

TEST(EnvelopeAdapter, RatesOfEachForm) {
  // A NaN rate falls back to 48000, and 4000 is raised to 8000.
  EXPECT_EQ(std::get<AdsrLaw64>(EnvelopeAdapter(NAN, kParams, true).law().law).sample_rate,
            48000.0);
  EXPECT_EQ(std::get<AdsrLaw32>(EnvelopeAdapter(4000.0f, kParams, false).law().law).sample_rate,
            8000.0f);
}

TEST(EnvelopeAdapter, CheckpointCopiesTheWholeState) {
  EnvelopeAdapter twin(48000.0f, kParams, true);
  for (int i = 0; i < 300; ++i) twin.process_frame(1.0f, kParams, false);
  EnvelopeAdapter live(48000.0f, kParams, true);
  live.copy_from_checkpoint(twin);
  // Both get the same gates from here on. The exact comparison includes the release that starts at
  // frame 100, so a state field left out of the copy could show there.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(live.process_frame(i < 100 ? 1.0f : 0.0f, kParams, false),
              twin.process_frame(i < 100 ? 1.0f : 0.0f, kParams, false));
  }
}

TEST(EnvelopeAdapterDeath, BrokenLayoutsAbort) {
  EXPECT_DEATH(
      {
        EnvelopeAdapter wide(48000.0f, kParams, true);
        wide.copy_from_checkpoint(EnvelopeAdapter(48000.0f, kParams, false));
      },
      "checkpoint envelope law is bound by its Program");
  // Four controls instead of five: the missing level must abort, not be read past the end of the
  // span.
  EXPECT_DEATH(
      {
        EnvelopeAdapter e(48000.0f, kParams, false);
        e.process_frame(1.0f, std::span(kParams).first(4), false);
      },
      "index out of range");
}

}  // namespace
}  // namespace synth
