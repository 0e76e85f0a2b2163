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
