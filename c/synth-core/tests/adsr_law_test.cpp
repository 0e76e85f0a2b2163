/*
 * Checks the envelope law in its binary64 and binary32 forms, chosen by the last constructor
 * argument and reached through the variant inside the law. Controls are attack, decay and release
 * in milliseconds, with the sustain level third. The tests go from cleaning the controls, through
 * the length and end of each stage, to reconfiguring in flight. The last one compares runs of
 * levels with single steps bit for bit. Several tests set the stage or the level by hand to reach
 * one stage without playing those before it.
 */
#include "synth/adsr_law.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace synth {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(AdsrControls, DefaultsThenClamps) {
  struct Case {
    AdsrControls in, out;
  };
  // The rows show values below the range raised to the minimum, non-finite values replaced by
  // defaults, and values above it lowered to the maximum. An infinity is therefore not clamped: an
  // infinite attack gives 5 ms, not 20000.
  const Case cases[] = {
      {{0.0f, 0.0f, -1.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 2.0f}},
      {{kInf, kNaN, kNaN, -kInf}, {5.0f, 150.0f, 0.7f, 250.0f}},
      {{1e6f, 1e6f, 2.0f, 1e6f}, {20000.0f, 20000.0f, 1.0f, 30000.0f}},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_adsr_controls(c.in), c.out);
}

TEST(AdsrLaw, CreationSanitizesInPlaceAndRaisesTheRate) {
  AdsrControls c{0.0f, kNaN, 0.5f, 100.0f};
  AdsrLaw law(1000.0f, c, false);
  // The constructor writes the cleaned controls back to the caller's array, so one array must not
  // serve two laws if the raw values matter.
  EXPECT_EQ(c, (AdsrControls{0.5f, 150.0f, 0.5f, 100.0f}));
  EXPECT_EQ(std::get<AdsrLaw32>(law.law).sample_rate, 8000.0f);
  AdsrControls d{};
  // A NaN rate falls back to 48000, while a finite one that is too low is raised to 8000.
  EXPECT_EQ(std::get<AdsrLaw64>(AdsrLaw(kNaN, d, true).law).sample_rate, 48000.0);
  EXPECT_EQ(AdsrLaw(1000.0f, d, true).stage(), AdsrStage::Idle);
}

TEST(AdsrLaw, AttackFollowsTheOnePoleCurve) {
  for (bool wide : {true, false}) {
    AdsrControls c{0.0f, 150.0f, 0.5f, 250.0f};  // attack raised to 0.5 ms: n = 24
    AdsrLaw law(48000.0f, c, wide);
    law.set_stage(AdsrStage::Attack);
    for (int m = 1; m < 24; ++m) {
      // The curve aims at 1.3 and is cut off at 1, which it reaches when 0.3 of the 1.3 remains.
      // Halfway, at m = 12, it is already at about 0.676.
      const double expected = 1.3 * (1.0 - std::pow(0.3 / 1.3, m / 24.0));
      EXPECT_NEAR(law.next_level(), expected, wide ? 1e-7 : 1e-5) << m;
    }
    // The level crosses 1.0 at the 24th step (or one rounding later).
    float level = law.next_level();
    if (level < 1.0f) level = law.next_level();
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(law.stage(), AdsrStage::Decay);
  }
}

TEST(AdsrLaw, DefaultAttackForInfiniteControl) {
  AdsrControls c{kInf, 150.0f, 0.5f, 250.0f};
  AdsrLaw law(48000.0f, c, true);
  EXPECT_EQ(c[0], 5.0f);
  // 5.0 * 48.0 is the attack in samples, 240. The comparison is exact, so the production formula
  // has to round the same way.
  EXPECT_EQ(std::get<AdsrLaw64>(law.law).coefficients[0],
            -std::expm1(-1.4663370687934272 / (5.0 * 48.0)));
}

TEST(AdsrLaw, FullSustainUsesTheFloorAndLeavesDecayAtOnce) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 150.0f, 1.0f, 250.0f};
    AdsrLaw law(48000.0f, c, wide);
    if (wide) {
      // Decay from 1 to 1 covers no distance, so machine epsilon stands in for it; 7200 is 150 ms
      // in samples.
      EXPECT_EQ(std::get<AdsrLaw64>(law.law).coefficients[1],
                -std::expm1(-2.220446049250313e-16 / 7200.0));
    } else {
      // In binary32 the exponential rounds to 1 and the coefficient is exactly 0. Decay could
      // never move the level, so the stage has to end because the level is already at sustain.
      EXPECT_EQ(std::get<AdsrLaw32>(law.law).coefficients[1],
                1.0f - std::exp(-1.1920928955078125e-07f / 7200.0f));
    }
    law.set_stage(AdsrStage::Attack);
    while (law.stage() == AdsrStage::Attack) law.next_level();
    // The first step after the attack returns full level and moves on to sustain, with no dip
    // between.
    EXPECT_EQ(law.next_level(), 1.0f);
    EXPECT_EQ(law.stage(), AdsrStage::Sustain);
  }
}

TEST(AdsrLaw, DecayReachesSustainInTheAuthoredTime) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 10.0f, 0.5f, 250.0f};  // 480 samples of decay
    AdsrLaw law(48000.0f, c, wide);
    law.set_stage(AdsrStage::Decay);
    if (wide)
      std::get<AdsrLaw64>(law.law).level = 1.0;
    else
      std::get<AdsrLaw32>(law.law).level = 1.0f;
    int steps = 0;
    // The step limit turns a stage that never ends into a failed check instead of a hang.
    while (law.stage() == AdsrStage::Decay && steps < 1000) {
      law.next_level();
      ++steps;
    }
    EXPECT_NEAR(steps, 480, 1) << wide;
    // Binary64 snaps onto the sustain level when it steps past it from above.
    if (wide) {
      EXPECT_EQ(std::get<AdsrLaw64>(law.law).level, 0.5);
    }
  }
}

TEST(AdsrLaw, ReleaseEndsAtItsFloor) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 150.0f, 1.0f, 2.0f};  // 96 samples of release
    AdsrLaw law(48000.0f, c, wide);
    if (wide)
      std::get<AdsrLaw64>(law.law).level = 1.0;
    else
      std::get<AdsrLaw32>(law.law).level = 1.0f;
    law.set_stage(AdsrStage::Release);
    float last = 1.0f;
    int steps = 0;
    float before_end = 1.0f;
    while (law.stage() == AdsrStage::Release && steps < 1000) {
      // Trails last by one step, so after the loop it holds the level just before the final one.
      before_end = last;
      last = law.next_level();
      ++steps;
    }
    EXPECT_EQ(last, 0.0f);
    // Binary64 reaches 0 after the authored 96 samples; binary32 stops at 0.0001,
    // which the same curve reaches after 96 ln(5000.5) / ln(10001) = 88.8 samples.
    EXPECT_NEAR(steps, wide ? 96 : 89, 1);
    // Binary32 ends once at or below 0.0001, binary64 only at or below 0: the last
    // level before the end is above the floor.
    EXPECT_GT(before_end, wide ? 0.0f : 0.0001f);
  }
}

TEST(AdsrLaw, PrecisionsAgreeAlongAWholeEnvelope) {
  AdsrControls a{3.0f, 40.0f, 0.6f, 80.0f};
  // Copied before either law is built, since each constructor rewrites the array it is given.
  AdsrControls b = a;
  AdsrLaw wide(44100.0f, a, true);
  AdsrLaw narrow(44100.0f, b, false);
  for (AdsrLaw* law : {&wide, &narrow}) law->set_stage(AdsrStage::Attack);
  for (int i = 0; i < 8000; ++i) {
    // Attack and decay take about 132 and 1764 samples at 44100 Hz, so both laws have settled on
    // sustain by now. The loop then follows the first 3000 samples of a release of nominally 3528.
    if (i == 5000) {
      for (AdsrLaw* law : {&wide, &narrow}) law->set_stage(AdsrStage::Release);
    }
    const float x = wide.next_level();
    const float y = narrow.next_level();
    ASSERT_NEAR(x, y, 2e-4) << i;
  }
}

TEST(AdsrLaw, ReconfigureKeepsLevelAndStage) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 150.0f, 0.5f, 250.0f};
    AdsrLaw law(48000.0f, c, wide);
    law.set_stage(AdsrStage::Attack);
    for (int i = 0; i < 10; ++i) law.next_level();
    // Eleven steps into an attack of 240 samples, so the level is well between 0 and 1.
    const float level = law.next_level();
    AdsrControls next{kNaN, 20.0f, 0.25f, 2.0f};
    law.reconfigure(next);
    EXPECT_EQ(next[0], 5.0f);
    EXPECT_EQ(law.stage(), AdsrStage::Attack);
    // An idle law returns its stored level without changing it, which lets the test read the level
    // the same way in both precisions.
    law.set_stage(AdsrStage::Idle);
    EXPECT_EQ(law.next_level(), level);
  }
}

// Whole state of a law, bit for bit: what its steps change.
std::vector<std::uint64_t> state_bits(const AdsrLaw& law) {
  // Comparing bits tells +0 from -0 and lets equal NaNs match, unlike a float comparison. The
  // compensation term exists only in binary64. Coefficients are left out because steps do not
  // change them.
  if (const auto* a = std::get_if<AdsrLaw64>(&law.law)) {
    return {std::bit_cast<std::uint64_t>(a->level), std::bit_cast<std::uint64_t>(a->compensation),
            static_cast<std::uint64_t>(a->stage)};
  }
  const auto& a = std::get<AdsrLaw32>(law.law);
  return {std::bit_cast<std::uint32_t>(a.level), static_cast<std::uint64_t>(a.stage)};
}

// Runs of next_levels against one next_level after another: every value, the count of
// each run (it ends after the step that goes idle) and the state after it. The gate and
// the controls change between runs, at frames that fall anywhere inside one.
TEST(AdsrLaw, RunsOfLevelsGiveTheBitsOfOneStepAfterAnother) {
  enum class Event { Attack, Release, Sustain };
  struct Case {
    const char* what;
    AdsrControls controls;
    std::size_t run;
    std::vector<std::pair<std::size_t, Event>> events;
  } cases[] = {
      {"stages met inside runs",
       {1.0f, 2.0f, 0.4f, 5.0f},
       32,
       {{0, Event::Attack}, {333, Event::Release}}},
      {"runs of one", {1.0f, 2.0f, 0.4f, 5.0f}, 1, {{0, Event::Attack}, {333, Event::Release}}},
      {"release in the attack",
       {5.0f, 2.0f, 0.4f, 5.0f},
       7,
       {{0, Event::Attack}, {100, Event::Release}}},
      {"attack again in the release",
       {1.0f, 2.0f, 0.4f, 50.0f},
       32,
       {{0, Event::Attack}, {400, Event::Release}, {700, Event::Attack}, {1500, Event::Release}}},
      // The level leaves a settled sustain for the new one in ever smaller steps.
      {"sustain lowered while settled",
       {1.0f, 2.0f, 0.4f, 5.0f},
       32,
       {{0, Event::Attack}, {300, Event::Sustain}, {30000, Event::Release}}},
      {"no sustain", {1.0f, 2.0f, 0.0f, 5.0f}, 32, {{0, Event::Attack}, {9000, Event::Release}}},
      {"full sustain", {1.0f, 2.0f, 1.0f, 5.0f}, 32, {{0, Event::Attack}, {900, Event::Release}}},
  };
  for (const Case& c : cases) {
    for (bool wide : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (wide ? ", binary64" : ", binary32"));
      AdsrControls controls = c.controls;
      AdsrLaw runs(48000.0f, controls, wide);
      // Copied after construction, so both laws start from the same cleaned controls and the same
      // state.
      AdsrLaw steps = runs;
      const auto happen = [](AdsrLaw& law, Event e) {
        // Built afresh for each call because reconfigure writes the cleaned values back into its
        // argument.
        AdsrControls lower{1.0f, 2.0f, 0.1234f, 5.0f};
        switch (e) {
          case Event::Attack:
            law.set_stage(AdsrStage::Attack);
            break;
          case Event::Release:
            law.set_stage(AdsrStage::Release);
            break;
          case Event::Sustain:
            law.reconfigure(lower);
            break;
        }
      };
      // The longest release, 50 ms, is 2400 samples, so 3000 steps after the last event are enough
      // to go idle.
      const std::size_t end = c.events.back().first + 3000;
      std::size_t next = 0;
      bool went_idle = false;
      for (std::size_t at = 0; at < end;) {
        // Both laws get the event at the same frame, before either takes its next step.
        while (next < c.events.size() && c.events[next].first == at) {
          happen(runs, c.events[next].second);
          happen(steps, c.events[next++].second);
        }
        std::size_t want = std::min(c.run, end - at);
        // A run is cut short at the next event. With runs of 32 and a release at 333, the run from
        // 320 asks for only 13 levels.
        if (next < c.events.size()) want = std::min(want, c.events[next].first - at);
        // As long as the largest run among the cases; a case with a longer run needs a bigger
        // buffer.
        float levels[32];
        const std::size_t got = runs.next_levels(levels, want);
        // At least one level per call is needed for the loop to advance, since at moves on by got.
        ASSERT_GE(got, 1u);
        ASSERT_LE(got, want);
        for (std::size_t k = 0; k < got; ++k) {
          const float level = steps.next_level();
          ASSERT_EQ(std::bit_cast<std::uint32_t>(levels[k]), std::bit_cast<std::uint32_t>(level))
              << at + k;
          // A run ends early only after the step that went idle.
          ASSERT_EQ(steps.stage() == AdsrStage::Idle && k + 1 < want, k + 1 == got && got < want)
              << at + k;
        }
        went_idle = went_idle || steps.stage() == AdsrStage::Idle;
        ASSERT_EQ(state_bits(runs), state_bits(steps)) << at + got;
        at += got;
      }
      // Without reaching idle, the rule about runs that end early would not have been exercised.
      EXPECT_TRUE(went_idle);
    }
  }
}

}  // namespace
}  // namespace synth
