// A harmony voice after an edit: when the previous render is handed back, when
// it must be rendered afresh, how planner failures read, and how the voice's
// fader and pan come out of its own mix and its track's.

#include "ludmark/service/render/voice_stretch.h"

#include <gtest/gtest.h>

#include <vector>

namespace ludmark {
namespace {

resample::TimeMap map_of(std::vector<resample::WarpMarker> points) {
  return *resample::TimeMap::from_points(std::move(points));
}

SharedBuffer buffer(float value = 0.5f) {
  return std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::mono(),
                                                  std::vector<float>(8, value), 48000);
}

struct ReuseCase {
  const char* name;
  bool stretched_clip;  // both maps move frames
  std::uint64_t previous_end;
  std::vector<FrameSpan> changed;
  PlannedVoiceWindow planned;
  VoiceStretchComparison compared;
  bool reused;
  bool dry_planned_or_compared;  // whether the comparison was asked for
};

TEST(VoiceStretch, ReuseAnswersFollowWhatMoved) {
  const auto identity = resample::TimeMap::identity(1000);
  const auto warped = map_of({{0, 0}, {500, 600}, {1000, 1200}});
  const auto warped_again = map_of({{0, 0}, {400, 600}, {1000, 1200}});
  const auto longer = map_of({{0, 0}, {500, 600}, {1000, 1300}});
  const ReuseCase cases[] = {
      {"identity clip returns its dry voice", false, 0, {}, {0, false}, {}, true, false},
      {"nothing changed and an equal map", true, 1200, {}, {0, true}, {}, true, false},
      {"a changed render end", true, 1300, {}, {0, true}, {}, false, false},
      {"a change before the window's support",
       true,
       1200,
       {{50, 60}},
       {100, true},
       {},
       false,
       false},
      {"a change the stretch does not see",
       true,
       1200,
       {{700, 800}},
       {100, true},
       {600, false},
       true,
       true},
      {"a change inside the stretch support",
       true,
       1200,
       {{500, 800}},
       {100, true},
       {600, false},
       false,
       true},
      {"a moved window", true, 1200, {{900, 950}}, {100, true}, {600, true}, false, true},
  };
  for (const ReuseCase& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceRenderState previous;
    previous.result = buffer();
    const auto& previous_map = c.previous_end == 1300 ? longer : warped;
    if (c.stretched_clip) {
      previous.stretched = ProfilePages{};
      previous.stretch_map = std::make_shared<const resample::TimeMap>(previous_map);
    }
    bool compared = false;
    VoiceReuseRequest request{
        &previous,
        c.stretched_clip ? &warped : &identity,
        c.stretched_clip ? &warped_again : &identity,
        c.changed,
        [&] { return c.planned; },
        [&] {
          compared = true;
          return std::expected<VoiceStretchComparison, EngineError>(c.compared);
        }};
    auto answer = reuse_harmony_voice(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::holds_alternative<SharedBuffer>(*answer), c.reused);
    if (c.reused) EXPECT_EQ(std::get<SharedBuffer>(*answer), previous.result);
    EXPECT_EQ(compared, c.dry_planned_or_compared);
  }
}

TEST(VoiceStretch, PlannerFailuresAreHarmonyErrors) {
  const auto failure = pitch::HarmonyRenderError::invalid("voice interval out of range");
  auto error = harmony_plan_error(std::unexpected(failure));
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().kind(), EngineError::Kind::Harmony);
  ASSERT_NE(error.error().get<pitch::HarmonyRenderError>(), nullptr);
  EXPECT_EQ(error.error().get<pitch::HarmonyRenderError>()->message, failure.message);

  VoiceRenderState previous;
  previous.result = buffer();
  const auto identity = resample::TimeMap::identity(10);
  VoiceReuseRequest request{&previous, &identity, &identity, {}, [failure] {
                              return std::expected<PlannedVoiceWindow, EngineError>(
                                  std::unexpected(EngineError(failure)));
                            }};
  auto answer = reuse_harmony_voice(request);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind(), EngineError::Kind::Harmony);

  pitch::HarmonyVoicePlan plan{{}, *pitch::SourcePitchCurve::create({}, 48000, 10), identity};
  plan.time_map = map_of({{0, 0}, {10, 20}});
  EXPECT_TRUE(voice_stretch_needed(plan, map_of({{0, 0}, {10, 12}})));
  EXPECT_FALSE(voice_stretch_needed(plan, identity));
  plan.time_map = identity;
  EXPECT_FALSE(voice_stretch_needed(plan, map_of({{0, 0}, {10, 12}})));
}

TEST(VoiceStretch, FaderAndPanOfAVoice) {
  struct Case {
    float voice_gain, voice_pan, track_gain, track_pan;
    float fader, pan, sample;
  };
  const Case cases[] = {
      {2.0f, 0.8f, 10.0f, 0.5f, 16.0f, 1.0f, 0.625f},  // 20 on a 16 fader: 1.25 in the PCM
      {0.5f, -0.8f, 2.0f, -0.5f, 1.0f, -1.0f, 0.5f},
      {4.0f, 0.25f, 4.0f, -0.5f, 16.0f, -0.25f, 0.5f},  // exactly the ceiling: untouched
  };
  for (const Case& c : cases) {
    const auto source = buffer();
    auto mixed = harmony_voice_mix(source, c.voice_gain, c.voice_pan, c.track_gain, c.track_pan);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->gain, c.fader);
    EXPECT_FLOAT_EQ(mixed->pan, c.pan);
    EXPECT_FLOAT_EQ(mixed->audio->samples[0], c.sample);
    if (c.sample == 0.5f) EXPECT_EQ(mixed->audio, source);
  }
}

TEST(VoiceStretch, ChargedSizes) {
  const resample::AttackList plain{{1, 2, 3}, 100, 48000};
  const resample::AttackList retargeted{{5}, 100, 48000};
  EXPECT_EQ(prepared_pair_size(plain, nullptr), 8 * 3 + 40 + 16u);
  EXPECT_EQ(prepared_pair_size(plain, &retargeted), 8 * 3 + 40 + 8 + 40 + 16u);

  auto plan = std::make_shared<pitch::HarmonyVoicePlan>(pitch::HarmonyVoicePlan{
      {}, *pitch::SourcePitchCurve::create({}, 48000, 100), resample::TimeMap::identity(100)});
  auto state = voice_state(buffer(), plan, std::make_shared<const resample::AttackList>(plain),
                           std::nullopt, nullptr);
  EXPECT_EQ(voice_state_size(state), plan->retained_bytes() + (8 * 3 + 40) + 120);
}

}  // namespace
}  // namespace ludmark
