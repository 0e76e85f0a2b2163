// A harmony voice after an edit: when the previous render is handed back, when
// it must be rendered afresh, how planner failures read, how the voice's
// fader and pan come out of its own mix and its track's, and the dry voice as
// a stretch source: paged, refreshed under an edit, and joined from a block.

#include "ludmark/service/render/voice_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ludmark {
namespace {

// The result is dereferenced at once, so the points must be ones that from_points accepts.
resample::TimeMap map_of(std::vector<resample::WarpMarker> points) {
  return *resample::TimeMap::from_points(std::move(points));
}

// Each call makes a new object, so pointer equality in the tests means the very same buffer came
// back.
SharedBuffer buffer(float value = 0.5f) {
  return std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::mono(),
                                                  std::vector<float>(8, value), 48000);
}

struct ReuseCase {
  const char* name;
  bool stretched_clip;  // both maps move frames
  // 1300 selects the longer previous map; other values select the 1200 one. The identity row
  // doesn't use it.
  std::uint64_t previous_end;
  std::vector<FrameSpan> changed;
  PlannedVoiceWindow planned;
  VoiceStretchComparison compared;
  bool reused;
  // Tracks the comparison callback alone; calls to the planner are not recorded.
  bool dry_planned_or_compared;  // whether the comparison was asked for
};

// Each row sets up a previous render and a change, then checks both the answer and whether the
// comparison had to run.
TEST(VoiceStretch, ReuseAnswersFollowWhatMoved) {
  const auto identity = resample::TimeMap::identity(1000);
  const auto warped = map_of({{0, 0}, {500, 600}, {1000, 1200}});
  // Same end points as the map before it but another inner marker, so the two maps are not equal.
  const auto warped_again = map_of({{0, 0}, {400, 600}, {1000, 1200}});
  const auto longer = map_of({{0, 0}, {500, 600}, {1000, 1300}});
  // The numbers act as limits. With a planned start of 100, a change at 50 to 60 forces a new
  // render without comparing. With a compared start of 600, a change at 700 to 800 keeps the old
  // render, while 500 to 800 reaches below 600 and does not. In the last row the change lies past
  // 600, yet the true flag still forces a new render.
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
      // Empty pages are enough to mark the previous render as stretched; the identity row leaves
      // both members unset.
      previous.stretched = ProfilePages{};
      previous.stretch_map = std::make_shared<const resample::TimeMap>(previous_map);
    }
    bool compared = false;
    // The callbacks capture the row and the flag by reference, so the request must be used within
    // this iteration.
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
    if (c.reused) {
      // Shared pointers are compared: reuse hands back the previous buffer itself, not an equal
      // copy.
      EXPECT_EQ(std::get<SharedBuffer>(*answer), previous.result);
    }
    // Rows settled by the maps or the planned window must not ask for the comparison.
    EXPECT_EQ(compared, c.dry_planned_or_compared);
  }
}

// The planner's own error has to survive inside the engine error, so a caller can still get it
// back by type with its message unchanged.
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
  // Identity maps with nothing changed would otherwise hand back the dry voice, so this shows the
  // planner's failure comes first. No comparison callback is given, since the failure must end the
  // request before one is needed.
  VoiceReuseRequest request{&previous, &identity, &identity, {}, [failure] {
                              return std::expected<PlannedVoiceWindow, EngineError>(
                                  std::unexpected(EngineError(failure)));
                            }};
  auto answer = reuse_harmony_voice(request);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind(), EngineError::Kind::Harmony);

  // Stretching is needed only when the voice's map and the clip's map both move frames. 10 to 20
  // with 10 to 12 qualifies; with identity on either side the answer is no.
  pitch::HarmonyVoicePlan plan{{}, *pitch::SourcePitchCurve::create({}, 48000, 10), identity};
  plan.time_map = map_of({{0, 0}, {10, 20}});
  EXPECT_TRUE(voice_stretch_needed(plan, map_of({{0, 0}, {10, 12}})));
  EXPECT_FALSE(voice_stretch_needed(plan, identity));
  plan.time_map = identity;
  EXPECT_FALSE(voice_stretch_needed(plan, map_of({{0, 0}, {10, 12}})));
}

// Gains multiply and pans add. The fader stops at 16 and the pan at -1 and 1: 0.8 + 0.5 gives 1,
// while 0.25 - 0.5 stays -0.25.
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
    // When no gain has to go into the samples, the source buffer is shared instead of copied.
    if (c.sample == 0.5f) {
      EXPECT_EQ(mixed->audio, source);
    }
  }
}

// An attack list is charged 8 bytes per attack plus 40, and a pair 16 more. Three attacks alone
// come to 24 + 40 + 16 = 80, and a second list with one attack adds 48 for 128.
TEST(VoiceStretch, ChargedSizes) {
  const resample::AttackList plain{{1, 2, 3}, 100, 48000};
  const resample::AttackList retargeted{{5}, 100, 48000};
  EXPECT_EQ(prepared_pair_size(plain, nullptr), 8 * 3 + 40 + 16u);
  EXPECT_EQ(prepared_pair_size(plain, &retargeted), 8 * 3 + 40 + 8 + 40 + 16u);

  auto plan = std::make_shared<pitch::HarmonyVoicePlan>(pitch::HarmonyVoicePlan{
      {}, *pitch::SourcePitchCurve::create({}, 48000, 100), resample::TimeMap::identity(100)});
  auto state = voice_state(buffer(), plan, std::make_shared<const resample::AttackList>(plain),
                           std::nullopt, nullptr);
  // The plan reports its own retained bytes, and the attack list is charged by the same rule as
  // above.
  EXPECT_EQ(voice_state_size(state), plan->retained_bytes() + (8 * 3 + 40) + 120);
}

// A dry voice with an attack every 9000 frames; `loud` scales frames [a, b).
pcm::AudioBuffer dry_voice(std::uint64_t frames, std::uint64_t a = 0, std::uint64_t b = 0,
                           float loud = 1.0f) {
  std::vector<float> s(frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    // The phase follows the frame's absolute position, so two voices differ only where the gain
    // does.
    const double t = static_cast<double>(i);
    // The first 300 frames of each 9000 are three times louder, a peak of about 0.6 against 0.2,
    // which makes the attacks.
    s[i] = static_cast<float>(0.2 * std::sin(0.031 * t) * (i % 9000 < 300 ? 3.0 : 1.0));
    // With the default a = b = 0 no frame qualifies, and the voice stays as it was.
    if (i >= a && i < b) s[i] *= loud;
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), 48000);
}

// Paging is a way to redo less work after an edit; it must not change the attacks found.
TEST(VoiceDrySource, PagedAndUnpagedAgreeAndAnEditReprofilesOnlyItsPages) {
  const auto profile = *resample::WsolaProfile::create(48000);
  const pcm::CancelToken token;
  const std::uint64_t frames = 200000;
  const pcm::AudioBuffer before = dry_voice(frames);
  auto paged = prepare_voice_source(profile, before, true, token);
  auto unpaged = prepare_voice_source(profile, before, false, token);
  ASSERT_TRUE(paged && unpaged);
  ASSERT_TRUE(std::holds_alternative<ProfilePages>(*paged));
  EXPECT_EQ(*dry_attacks(*paged), *dry_attacks(*unpaged));

  // An edit of [100000, 100500): the pages under it are rendered again (and
  // only they), and the list equals that of the edited voice profiled whole.
  const pcm::AudioBuffer after = dry_voice(frames, 100000, 100500, 10.0f);
  // Counts the frames asked of the renderer, to bound the work an edit causes.
  std::uint64_t rendered = 0;
  const DryVoiceRender render =
      [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    rendered += b - a;
    return *after.slice_frames(a, b);
  };
  const ProfilePages& pages = std::get<ProfilePages>(*paged);
  // The second change begins at the voice's end, 200000, so no frame of the voice lies in it. The
  // frame bound below still has to hold with it present.
  auto refreshed =
      refresh_voice_source(pages, {{100000, 100500}, {frames, frames + 9}}, render, token);
  ASSERT_TRUE(refreshed) << refreshed.error();
  auto fresh = prepare_voice_source(profile, after, false, token);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*refreshed->assembled, *dry_attacks(*fresh));
  // Guards the comparison above: had the edit left the attacks alone, stale pages would pass too.
  EXPECT_NE(*refreshed->assembled, *pages.assembled);
  EXPECT_GT(rendered, 0u);
  // The bound is two pages plus the edit's 500 frames. Profiling the whole voice again would ask
  // for 200000.
  EXPECT_LE(rendered, 2 * pages.pages.page_frames() + 500);

  // Nothing under a change keeps the pages; a renderer's failure or a piece
  // of the wrong length ends it.
  rendered = 0;
  // The span is empty, so the renderer is not called and the assembled list is the same object,
  // not a rebuilt one.
  auto same = refresh_voice_source(pages, {{5, 5}}, render, token);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->assembled, pages.assembled);
  EXPECT_EQ(rendered, 0u);
  const DryVoiceRender failing = [](std::uint64_t,
                                    std::uint64_t) -> std::expected<pcm::AudioBuffer, EngineError> {
    return std::unexpected(EngineError::cancelled());
  };
  const DryVoiceRender short_piece =
      [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    // One frame less than asked for; the refresh must check the length of what it receives.
    return *after.slice_frames(a, b - 1);
  };
  // The renderer's error keeps its kind and is not turned into a stretch error.
  EXPECT_EQ(refresh_voice_source(pages, {{10, 20}}, failing, token).error().kind(),
            EngineError::Kind::Cancelled);
  EXPECT_EQ(refresh_voice_source(pages, {{10, 20}}, short_piece, token).error().kind(),
            EngineError::Kind::Stretch);

  // Preparation errors: a cancelled token, PCM at another rate.
  pcm::CancelToken stopped;
  stopped.cancel();
  EXPECT_EQ(prepare_voice_source(profile, before, true, stopped).error().kind(),
            EngineError::Kind::Cancelled);
  pcm::AudioBuffer other = before;
  // The samples stay the same and only the stated rate differs from the profile's 48000, which
  // both the paged and unpaged roads must refuse.
  other.sample_rate = 44100;
  for (const bool paged_flag : {true, false})
    EXPECT_EQ(prepare_voice_source(profile, other, paged_flag, token).error().kind(),
              EngineError::Kind::Stretch);
}

// Joining a cached middle with newly rendered ends must give the same result as rendering the
// whole source range.
TEST(VoiceDrySource, AWindowJoinsACachedBlockWithFreshHeadAndTail) {
  const std::uint64_t frames = 60000;
  const pcm::AudioBuffer voice = dry_voice(frames);
  // The voice plays 1.5 times longer: 60000 source frames become 90000.
  const auto map = map_of({{0, 0}, {frames, frames * 3 / 2}});
  const pcm::CancelToken token;
  const auto profile = *resample::WsolaProfile::create(48000);
  auto prepared = prepare_voice_source(profile, voice, false, token);
  ASSERT_TRUE(prepared);
  // The provider keeps the token's address, so the token must outlive it.
  const PreparedSourceProvider provider{dry_attacks(*prepared), &token};
  auto plan = plan_clip_window(48000, map, {48000, 20000, 70000}, false, provider);
  ASSERT_TRUE(plan && plan->planned);
  const FrameSpan range = plan->source_range();
  // The block below leaves 1000 frames at each end, so the range must be longer than 2000 for it
  // to hold anything.
  ASSERT_LT(range.start + 2000, range.end);
  RenderWorkers workers(1, 1u << 30);

  // Records the spans in the order they are asked for, so missing, extra or reordered requests all
  // show.
  std::vector<FrameSpan> asked;
  const DryVoiceRender render =
      [&](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
    asked.push_back({a, b});
    return *voice.slice_frames(a, b);
  };
  auto whole = render_voice_window(*plan, range, std::nullopt, render, workers, token);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(asked, (std::vector<FrameSpan>{range}));
  // The output length follows the window, 70000 - 20000, and not the length of the source range.
  EXPECT_EQ((*whole)->frames(), 50000u);

  // A block inside the range: only the head and the tail are rendered.
  const SourcePiece block{range.start + 1000, range.end - 1000,
                          std::make_shared<const pcm::AudioBuffer>(
                              *voice.slice_frames(range.start + 1000, range.end - 1000))};
  asked.clear();
  auto joined = render_voice_window(*plan, range, block, render, workers, token);
  ASSERT_TRUE(joined) << joined.error();
  // The head comes before the tail, and nothing inside the cached block is asked for.
  EXPECT_EQ(asked, (std::vector<FrameSpan>{{range.start, range.start + 1000},
                                           {range.end - 1000, range.end}}));
  // Compares the buffers themselves, so a seam at either join would fail.
  EXPECT_TRUE(**joined == **whole);
}

// Equal arguments must give equal keys, and changing either the digest or the flag must give
// another. A single differing digest byte is enough.
TEST(VoiceDrySource, TheAttackKeyFollowsTheInputAndTheMap) {
  base::Sha256Digest a{}, b{};
  b[0] = 1;
  const auto ab = *voice_attacks_key(a, true);
  EXPECT_EQ(ab, *voice_attacks_key(a, true));
  EXPECT_NE(ab, *voice_attacks_key(b, true));
  EXPECT_NE(ab, *voice_attacks_key(a, false));
}

}  // namespace
}  // namespace ludmark
