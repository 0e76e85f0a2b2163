// A clip's voice block, its window requests and the lead pitches measured again.
#include "ludmark/service/render/voice_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace ludmark {
namespace {

// Render stage: +100 frames; source stage: twice the position.
ClipWindowProfile shifting_profile() {
  ClipWindowProfile p;
  p.render.extent = {1000, 5000};
  p.render.map = [](FrameSpan w, const pcm::CancelToken&) -> std::expected<FrameSpan, EngineError> {
    return FrameSpan{w.start + 100, w.end + 100};
  };
  p.source.extent = {0, 8000};
  p.source.map = [](FrameSpan w, const pcm::CancelToken&) -> std::expected<FrameSpan, EngineError> {
    return FrameSpan{w.start * 2, w.end * 2};
  };
  return p;
}

TEST(ClipWindowExtent, RequestsAreClampedMappedOrLeftOut) {
  const auto profile = shifting_profile();
  pcm::CancelToken token;
  struct Case {
    ClipWindowRequest request;
    std::optional<FrameSpan> expected;
  };
  const Case cases[] = {
      {{{0, 900}, false}, std::nullopt},            // ends before the clip starts
      {{{5001, 6000}, false}, std::nullopt},        // starts after it ends
      {{{0, 1000}, false}, FrameSpan{2200, 2200}},  // touches its start
      {{{1500, 2500}, false}, FrameSpan{3200, 5200}},
      {{{500, 9000}, false}, FrameSpan{2200, 10200}},  // clamped to [1000, 5000)
      {{{500, 9000}, true}, FrameSpan{1000, 16000}},   // source stage only
      {{{8001, 9000}, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto out = clip_window_in_extent(profile, c.request, token);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.expected) << c.request.window.start << ".." << c.request.window.end;
  }
  auto failing = profile;
  failing.source.map = [](FrameSpan,
                          const pcm::CancelToken&) -> std::expected<FrameSpan, EngineError> {
    return std::unexpected(EngineError::cancelled());
  };
  auto err = clip_window_in_extent(failing, {{1500, 2500}, false}, token);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().kind(), EngineError::Kind::Cancelled);
}

// A stem whose every frame is 0.5 (stereo), counting its calls.
struct Stem {
  std::atomic<int> calls{0};
  ChunkRender render() {
    return
        [this](std::uint64_t a, std::uint64_t b) -> std::expected<pcm::AudioBuffer, EngineError> {
          ++calls;
          return pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                                  std::vector<float>(2 * (b - a), 0.5f), 48000);
        };
  }
};

TEST(VoiceBlock, DeletedNotesAreSilentOnBothRoads) {
  RenderWorkers workers(4, 1u << 30);
  pcm::CancelToken token;
  const GainCurve removed{{GainSpan{50000, 90000, 0.0f}}};
  const std::uint64_t start = 10000, end = 210000;
  std::vector<pcm::AudioBuffer> results;
  for (auto [shift, single, parallel] :
       {std::tuple{0.0f, false, false}, std::tuple{3.0f, true, false},
        std::tuple{3.0f, false, true}}) {
    Stem stem;
    VoiceBlockSpec spec{48000, 2, shift, single};
    auto out = render_voice_block(spec, start, end, stem.render(), removed, workers, token);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->frames(), end - start);
    EXPECT_EQ(stem.calls.load() > 1, parallel) << shift << " " << single;
    // Inside the deleted span (past the 6 ms ramps) both channels are silent.
    for (std::uint64_t f = 50000 + 288; f < 90000 - 288; f += 997) {
      EXPECT_EQ(out->samples[2 * (f - start)], 0.0f) << f;
      EXPECT_EQ(out->samples[2 * (f - start) + 1], 0.0f) << f;
    }
    EXPECT_EQ(out->samples[0], 0.5f);
    EXPECT_EQ(out->samples[2 * (100000 - start)], 0.5f);
    results.push_back(std::move(*out));
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);

  // A rate the formant stage cannot take is Formant on the block-parallel road.
  Stem stem;
  auto bad = render_voice_block({4000, 2, 3.0f, false}, 0, 1000, stem.render(), {}, workers, token);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), EngineError::Kind::Formant);
}

TEST(VoiceBlock, AClipWindowBlockIsRenderedAndItsWindowMapped) {
  RenderWorkers workers(2, 1u << 30);
  pcm::CancelToken token;
  Stem stem;
  auto out = render_clip_window_block(shifting_profile(), {48000, 2, 0.0f, false}, 1500, 2500,
                                      stem.render(), {}, workers, token);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->audio.frames(), 1000u);
  EXPECT_EQ(out->window, (FrameSpan{3200, 5200}));
  auto failing = shifting_profile();
  failing.render.map = [](FrameSpan,
                          const pcm::CancelToken&) -> std::expected<FrameSpan, EngineError> {
    return std::unexpected(EngineError::cancelled());
  };
  auto err = render_clip_window_block(failing, {48000, 2, 0.0f, false}, 1500, 2500, stem.render(),
                                      {}, workers, token);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().kind(), EngineError::Kind::Cancelled);
}

resample::TimeMap map_of(std::vector<resample::WarpMarker> markers) {
  return *resample::TimeMap::from_points(std::move(markers));
}

TEST(ClipWindows, RenderFramesMapBackToTheSourceFramesTheyPlay) {
  const auto twice = map_of({{0, 0}, {1000, 2000}, {2000, 2500}});
  const auto cut = map_of({{0, 0}, {1000, 1000}, {1500, 1000}, {2500, 2000}});
  const auto slow = map_of({{0, 0}, {1000, 3000}});
  struct Case {
    const resample::TimeMap* map;
    FrameSpan render, source;
  };
  const auto identity = resample::TimeMap::identity(500);
  const resample::TimeMap empty;
  const Case cases[] = {
      {&identity, {100, 900}, {100, 900}},  // left alone, even past the map
      {&empty, {7, 9}, {7, 9}},
      {&twice, {1000, 2000}, {500, 1000}},
      {&twice, {2100, 2600}, {1200, 2000}},  // the end clamps to the map's end
      {&twice, {2600, 2700}, {2000, 2000}},
      {&cut, {900, 1100}, {900, 1600}},  // the cut plays nothing and is passed over
      {&slow, {1, 2}, {0, 1}},           // start rounds down, end up
      {&slow, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(source_span_under(*c.map, c.render), c.source)
        << c.render.start << ".." << c.render.end;
}

pitch::HarmonyVoicePlan voice_plan(std::uint64_t frames, resample::TimeMap map) {
  return pitch::HarmonyVoicePlan{
      {}, *pitch::SourcePitchCurve::create({}, 48000, frames), std::move(map)};
}

TEST(ClipWindows, SourceRenderAndGuideWindowsOfAVoice) {
  pcm::CancelToken token;
  // The clip plays its 96000 source frames over 192000; the voice's notes start
  // 100 frames late from source frame 10000 on.
  const auto clip_map = map_of({{0, 0}, {96000, 192000}});
  const ClipWarp clip{48000, &clip_map};
  const auto plan = voice_plan(96000, map_of({{0, 0}, {10000, 10100}, {96000, 96000}}));

  auto plain = clip_windows(clip, plan, 40000, 60000, token);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->source, (FrameSpan{20000, 30000}));
  const FrameSpan render = source_span_under(plan.time_map, {20000, 30000});
  EXPECT_EQ(plain->render, render);
  EXPECT_LT(render.start, 20000u);
  EXPECT_EQ(plain->guide, render);  // no formant shift: the guide is the window itself

  // The stretched road reads a grain's reach (12 + 9 ms) around both windows.
  auto stretched = stretched_clip_windows(clip, plan, 40000, 60000, token);
  ASSERT_TRUE(stretched) << stretched.error();
  EXPECT_EQ(stretched->source, (FrameSpan{20000 - 1008, 30000 + 1008}));
  EXPECT_EQ(stretched->render.end, source_span_under(plan.time_map, stretched->source).end + 1008);
  auto at_end = stretched_clip_windows(clip, plan, 190000, 192000, token);
  ASSERT_TRUE(at_end) << at_end.error();
  EXPECT_EQ(at_end->source.end, 96000u);  // clipped to the map
  EXPECT_EQ(at_end->render.end, 96000u);

  // A range at another rate is converted to the clip's first.
  const ClipWarp half{24000, &clip_map};
  auto converted = clip_windows(half, plan, 40000, 60000, token);
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_EQ(converted->source, (FrameSpan{10000, 15000}));

  // A voice over a shorter recording than the clip reads is out of range.
  const auto short_plan = voice_plan(20000, resample::TimeMap::identity(20000));
  auto outside = clip_windows(clip, short_plan, 40000, 60000, token);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().kind(), EngineError::Kind::Harmony);
  EXPECT_NE(outside.error().text().find("voice selection is outside the recording"),
            std::string::npos);

  pcm::CancelToken cancelled;
  cancelled.cancel();
  auto stopped = clip_windows(clip, plan, 40000, 60000, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), EngineError::Kind::Cancelled);
}

pitch::Note note(std::uint64_t id, std::uint64_t a, std::uint64_t b, float hz) {
  return pitch::Note{pitch::NoteId{id}, {a, b}, *pitch::PitchHz::from_hz(hz), 1.0f, {}, {}};
}

TEST(RefreshNotePitches, MedianOfTheContourOrTheNotesOwnPitch) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  pitch::NoteSequence notes;
  notes.rate = 48000;
  notes.source_frames = 100000;
  notes.notes = {
      note(1, 0, 1000, 200.0f),     // frames at 0, 256, 512, 768: upper median 230
      note(2, 1000, 1500, 300.0f),  // frames only NaN: kept
      note(3, 1540, 1690, 400.0f),  // no frame inside, none voiced at its middle: 0
      note(4, 1750, 1800, 500.0f),  // no frame inside, voiced at its middle: kept
      note(5, 2500, 3000, 600.0f),  // one unvoiced and two voiced values, NaN sorted last
  };
  std::vector<pitch::PitchFrame> frames;
  std::vector<float> contour;
  auto add = [&](std::uint64_t at, float hz) {
    pitch::PitchFrame f;
    f.source_position = at;
    frames.push_back(f);
    contour.push_back(hz);
  };
  add(0, 210.0f);
  add(256, 250.0f);
  add(512, 230.0f);
  add(768, 220.0f);
  add(1024, nan);
  add(1280, nan);
  add(1536, nan);     // the last before note 3's middle (1615): unvoiced
  add(1700, 440.0f);  // after note 3, the last before note 4's middle (1775)
  add(2600, nan);
  add(2700, 610.0f);
  add(2800, 620.0f);
  const auto hz = refresh_note_pitches(notes, frames, contour);
  EXPECT_EQ(hz, (std::vector<float>{230.0f, 300.0f, 0.0f, 500.0f, 620.0f}));

  // Without any frames, every note falls to 0.
  EXPECT_EQ(refresh_note_pitches(notes, {}, {}), std::vector<float>(5, 0.0f));
}

}  // namespace
}  // namespace ludmark
