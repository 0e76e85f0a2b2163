/*
 * Follows passages from selection to measurement. find_passages picks a loud and a quiet stretch
 * from momentary loudness; choose_passage and passage_source_for turn a stretch of a track into a
 * source of frames, and captured_source does so for recorded blocks. render_passage_report runs a
 * source through a patch, and tone_at_equal_loudness compares two such reports. Passage starts and
 * ends are fractions of the track, while source lengths and positions are frames: in 20 s at 48
 * kHz, 0.25 is frame 240,000. The audio is synthetic, so the expected numbers can be worked out by
 * hand.
 */
#include "nattle/service/tracks/passages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace nattle {
namespace {

using fx::mixbus::Patch;
namespace mb = fx::mixbus;
constexpr std::uint32_t kRate = 48000;

// Both channels carry the same 440 Hz sine, interleaved, hence two floats per frame. The result of
// create is dereferenced unchecked, so callers must ask for a rate and length that it accepts.
SharedTrack sine_track(double seconds, double amplitude = 0.3, std::uint32_t rate = kRate) {
  const auto frames = static_cast<std::uint64_t>(seconds * rate);
  std::vector<float> s(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] =
        static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 440.0 * i / rate));
  return *TrackAudio::create(rate, std::move(s));
}

TEST(FindPassages, WindowsAndTies) {
  struct Case {
    const char* name;
    std::vector<float> momentary;
    float duration, loudness;
    bool any;
    float loud_start, quiet_start;
  };
  std::vector<float> flat(100, -20.0f);
  // Windows that cover the whole stretch from block 70 to 89 tie for loudest and the last of them
  // wins; windows that end before block 70 tie for quietest and the first wins. The expected
  // starts are therefore the same as for the flat track.
  std::vector<float> peak = flat;  // one loud stretch near the end
  for (std::size_t k = 70; k < 90; ++k) peak[k] = -10.0f;
  // Blocks 10 and 49 are the two ends of one 40-block window, so that window alone holds both of
  // the -20 dB blocks. One such window is too little to yield a passage.
  std::vector<float> holes = flat;  // every window opening below the gate but one
  for (std::size_t k = 0; k < 100; ++k)
    if (k != 10 && k != 49) holes[k] = -60.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Case> cases = {
      {"under 2 s", std::vector<float>(19, -20.0f), 1.9f, -20.0f, false, 0, 0},
      {"loudness not finite", flat, 10.0f, -std::numeric_limits<float>::infinity(), false, 0, 0},
      {"loudness NaN", flat, 10.0f, nan, false, 0, 0},
      // 40-block windows from block 4; equal means: loud the last, quiet the first.
      {"equal means", flat, 10.0f, -20.0f, true, 59 * 0.1f / 10.0f, 3 * 0.1f / 10.0f},
      {"a loud end", peak, 10.0f, -18.0f, true, 59 * 0.1f / 10.0f, 3 * 0.1f / 10.0f},
      {"too much below the gate", holes, 10.0f, -20.0f, false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto found = find_passages(c.momentary, c.duration, c.loudness);
    ASSERT_EQ(found.loud.has_value(), c.any) << c.name;
    if (!c.any) {
      // The two passages come as a pair: without a loud one there must be no quiet one either.
      EXPECT_FALSE(found.quiet.has_value()) << c.name;
      continue;
    }
    EXPECT_FLOAT_EQ(found.loud->start, c.loud_start) << c.name;
    ASSERT_TRUE(found.quiet.has_value()) << c.name;
    EXPECT_FLOAT_EQ(found.quiet->start, c.quiet_start) << c.name;
    // The quiet passage may lie on either side of the loud one but must not overlap it, even where
    // equal means would allow any window.
    EXPECT_TRUE(found.quiet->end <= found.loud->start || found.quiet->start >= found.loud->end)
        << c.name;
    EXPECT_LE(found.loud->end, 1.0f) << c.name;
  }
}

TEST(Passages, ChoosingTheListeningPassage) {
  auto track = sine_track(20.0);
  TrackAnalysis analysis;
  analysis.loud_passage = PassageCandidate{0.25f, 0.5f, -14.0f};
  // This differs from the loudness of the passage, so the checks below can tell which of the two
  // ended up in the slice.
  analysis.integrated_loudness = -15.0f;
  const auto frames = track->frames();

  // A 0.3 s saved passage is not usable: the analysis passage is taken.
  const Passage short_one{0.1f, 0.1f + 0.3f / 20.0f, -12.0f};
  auto a = choose_passage(track, analysis, short_one);
  ASSERT_TRUE(a.slice.has_value());
  EXPECT_EQ(a.slice->start, 0.25f);
  EXPECT_EQ(a.slice->end, 0.5f);
  EXPECT_EQ(a.slice->loudness, -14.0f);
  EXPECT_EQ(a.length, 5 * kRate);

  // A 12 s saved passage is cut to 8 s; the saved record is unchanged.
  const Passage long_one{0.2f, 0.8f, -13.0f};
  // 0.2 to 0.8 of 20 s is 12 s. The cut keeps the start and moves the end: 8 s is 0.4 of the
  // track, so the slice ends at 0.6.
  auto b = choose_passage(track, analysis, long_one);
  EXPECT_EQ(b.length, 8 * kRate);
  EXPECT_EQ(b.slice->first, frames / 5);
  EXPECT_FLOAT_EQ(b.slice->end, 0.6f);
  EXPECT_EQ(b.slice->loudness, -13.0f);
  EXPECT_EQ(long_one.end, 0.8f);

  // The same passage given to passage_source_for has its end rewritten.
  Passage rewritten = long_one;
  // The passage is passed as a changeable object and updated in place, so hand in a copy if the
  // saved record must survive.
  auto c = passage_source_for(track, rewritten);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->length, 8 * kRate);
  EXPECT_FLOAT_EQ(rewritten.end, 0.6f);
  Passage unusable = short_one;
  // There is no analysis to fall back on here, so a passage that choose_passage would pass over
  // gives no source at all.
  EXPECT_FALSE(passage_source_for(track, unusable).has_value());
  Passage out_of_range{-0.1f, 0.5f, -13.0f};
  EXPECT_FALSE(passage_source_for(track, out_of_range).has_value());

  // A start that rounds to the last frame still gives one frame.
  TrackAnalysis at_end;
  // A start of 1.0 maps to frame 960,000, one past the end, and is pulled back to 959,999. The 0.3
  // s passage was refused as a saved one, but a candidate of no width from the analysis is still
  // taken.
  at_end.loud_passage = PassageCandidate{1.0f, 1.0f, -14.0f};
  auto d = choose_passage(track, at_end, std::nullopt);
  EXPECT_EQ(d.slice->first, frames - 1);
  EXPECT_EQ(d.length, 1u);
  EXPECT_EQ(d.frame_at(0).left, track->left(frames - 1));
  // Source frames count from the start of the slice, and reading past its length gives silence
  // instead of the next track frame.
  EXPECT_EQ(d.frame_at(1).left, 0.0f);
}

TEST(Passages, ShortTrackGetsACentredSlice) {
  // 1.9 s: no passages, so the slice centres on the loudest bin and, being
  // shorter than 8 s, is the whole track.
  auto track = sine_track(1.9);
  ProgressCell cell;
  ProgressThrottle throttle;
  auto analysis = analyse_track(*track, cell, throttle, [](float f) { return f; });
  ASSERT_TRUE(analysis.has_value());
  EXPECT_FALSE((*analysis)->loud_passage.has_value());
  auto s = choose_passage(track, **analysis, std::nullopt);
  EXPECT_EQ(s.slice->first, 0u);
  EXPECT_EQ(s.length, track->frames());
  EXPECT_EQ(s.slice->end, 1.0f);
  EXPECT_EQ(s.slice->loudness, (*analysis)->integrated_loudness);

  // A 20 s track: 8 s around the loudest bin, later of equal bins.
  auto longer = sine_track(20.0);
  TrackAnalysis flat;
  flat.rms_overview.fill(0.1f);
  flat.rms_overview[400] = 0.5f;
  auto c = choose_passage(longer, flat, std::nullopt);
  // The overview has 768 bins, so bin 400 begins at 400 * 960,000 / 768 = frame 500,000. Going
  // back 4 s (192,000 frames) puts the slice start at 308,000.
  EXPECT_EQ(c.slice->first, 400 * longer->frames() / 768 - 4 * kRate);
  EXPECT_EQ(c.length, 8 * kRate);
  flat.rms_overview.fill(0.1f);
  // With equal bins the last one wins. A slice centred there would run past the end, so it is
  // shifted back to finish on the last frame and keeps its 8 s.
  auto last = choose_passage(longer, flat, std::nullopt);
  EXPECT_EQ(last.slice->first + last.length, longer->frames());
}

TEST(Passages, CapturedBlocks) {
  auto block = [](float base) {
    auto b = std::make_shared<FrameBlock>(4800);
    // The left value encodes block and position: frame 4801 is index 1 of the second block, so it
    // must read 10,000 + 1.
    for (std::size_t i = 0; i < b->size(); ++i) (*b)[i] = {base + i, -base};
    return SharedFrameBlock(b);
  };
  auto s = captured_source(kRate, {block(0), block(10000)});
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->length, 9600u);
  EXPECT_EQ(s->frame_at(4801).left, 10001.0f);
  EXPECT_EQ(s->frame_at(9600).left, 0.0f);
  EXPECT_FALSE(captured_source(kRate, {}).has_value());
  // A block must hold exactly a tenth of a second, which is 4800 frames at 48 kHz; 4799 is
  // refused, and so are 4800 frames at 44.1 kHz.
  EXPECT_FALSE(captured_source(kRate, {block(0), std::make_shared<FrameBlock>(4799)}).has_value());
  EXPECT_FALSE(captured_source(44100, {block(0)}).has_value());
  // A tenth of 5 Hz rounds down to 0 frames, so an empty block would match the block size; it must
  // still be refused.
  EXPECT_FALSE(captured_source(5, {std::make_shared<FrameBlock>()}).has_value());
}

TEST(PassageReport, MeasuresTheProcessedPassage) {
  auto track = sine_track(3.0, 0.5);
  Passage whole{0.0f, 1.0f, -10.0f};
  auto source = passage_source_for(track, whole);
  ASSERT_TRUE(source.has_value());
  Patch bypass = Patch::default_patch();
  bypass.set_param(mb::kBypass, 1.0f);
  auto r = render_passage_report(*source, bypass, {});
  ASSERT_TRUE(r.has_value());
  // Bypassed: every 1/360 of a 440 Hz sine of 0.5 peaks close to 0.5.
  for (float e : r->envelope) ASSERT_NEAR(e, 0.5f, 0.01f);
  EXPECT_NEAR(r->meters[mb::kTruePeak], 20 * std::log10(0.5f), 0.1);
  // 440 Hz is in the low mids; the others sit far below.
  EXPECT_GT(r->range_levels[1], r->range_levels[0] + 20);
  EXPECT_GT(r->range_levels[1], r->range_levels[3] + 40);

  // A passage shorter than one window (0.45 s at 8 kHz) is analysed once, centred.
  Passage brief{0.0f, 0.15f, -10.0f};
  auto small = sine_track(3.0, 0.5, 8000);
  auto short_source = passage_source_for(small, brief);
  ASSERT_TRUE(short_source.has_value());
  ASSERT_LT(short_source->length, kSpectrumFrames);
  auto rs = render_passage_report(*short_source, bypass, {});
  ASSERT_TRUE(rs.has_value());
  EXPECT_GT(rs->range_levels[1], rs->range_levels[3] + 20);

  Patch unclean = Patch::default_patch();
  unclean.values[3] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(render_passage_report(*source, unclean, {}).error(), FailureKind::Invalid);
  PassageSource empty;
  empty.rate = kRate;
  EXPECT_EQ(render_passage_report(empty, bypass, {}).error(), FailureKind::Invalid);
  std::atomic<std::uint64_t> generation{5};
  // The second value is the generation the work was started for. Once the counter no longer equals
  // it, the render stops as cancelled; with an empty pair, as above, nothing can cancel it.
  EXPECT_EQ(render_passage_report(*source, bypass, {&generation, 4}).error(),
            FailureKind::Cancelled);
  EXPECT_TRUE(render_passage_report(*source, bypass, {&generation, 5}).has_value());
}

TEST(PassageReport, WindowsEndAtTheirScheduledFrames) {
  // A 3 s passage at 48 kHz (144,000 frames) is analysed after output frames
  // 8191, 12287, ..., 143359 (hop 4096). A burst seen by no window leaves every
  // range at the floor; a burst inside one is heard.
  struct Case {
    const char* name;
    std::uint64_t from, to;  // frames of a 1 kHz burst
    bool heard;
  };
  // The second burst's last frame is 143,359, the very frame on which the last window ends. The
  // next window would end at 147,455, past the passage, so the third burst is never analysed.
  const Case cases[] = {
      {"first frames", 0, 200, true},
      {"just before the last window's end", 143100, 143360, true},
      {"after the last window", 143400, 144000, false},
  };
  Patch bypass = Patch::default_patch();
  bypass.set_param(mb::kBypass, 1.0f);
  for (const auto& c : cases) {
    std::vector<float> s(2 * 144000);
    for (std::uint64_t i = c.from; i < c.to; ++i)
      s[2 * i] = s[2 * i + 1] =
          static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / kRate));
    auto track = *TrackAudio::create(kRate, std::move(s));
    Passage whole{0.0f, 1.0f, -20.0f};
    auto source = passage_source_for(track, whole);
    ASSERT_TRUE(source.has_value());
    auto r = render_passage_report(*source, bypass, {});
    ASSERT_TRUE(r.has_value()) << c.name;
    if (c.heard) {
      EXPECT_GT(r->range_levels[2], -100.0f) << c.name;
    } else {
      for (float level : r->range_levels) EXPECT_FLOAT_EQ(level, -120.0f) << c.name;
    }
  }
}

TEST(PassageReport, ToneAtEqualLoudness) {
  auto report = [](float loudness, std::array<float, 4> ranges) {
    PassageReport r;
    r.meters.values[mb::kIntegrated] = loudness;
    r.range_levels = ranges;
    return r;
  };
  struct Case {
    const char* name;
    PassageReport first, second;
    std::array<std::optional<float>, 4> want;
  };
  const std::vector<Case> cases = {
      {"louder only",
       report(-20, {-25, -22, -26, -30}),
       report(-14, {-19, -16, -20, -24}),
       {0.0f, 0.0f, 0.0f, 0.0f}},
      {"more treble",
       report(-20, {-25, -22, -26, -30}),
       report(-20, {-25, -22, -26, -27}),
       {0.0f, 0.0f, 0.0f, 3.0f}},
      {"a range 55 dB under",
       report(-20, {-76, -22, -26, -30}),
       report(-20, {-25, -22, -26, -30}),
       {std::nullopt, 0.0f, 0.0f, 0.0f}},
      {"first at the gate",
       report(-70, {-75, -72, -76, -80}),
       report(-20, {-25, -22, -26, -30}),
       {}},
      {"second silent",
       report(-20, {-25, -22, -26, -30}),
       report(-120, {-120, -120, -120, -120}),
       {}},
  };
  for (const auto& c : cases) {
    // Each range is taken relative to its own report's integrated loudness, then first is
    // subtracted from second. For more treble that is (-27 + 20) - (-30 + 20) = 3 dB; a plain
    // change of level cancels out.
    const auto d = tone_at_equal_loudness(c.first, c.second);
    for (std::size_t r = 0; r < 4; ++r) {
      // Stopping here on a mismatch keeps the comparison below from reading an empty expected
      // value.
      ASSERT_EQ(d[r].has_value(), c.want[r].has_value()) << c.name << " range " << r;
      if (d[r]) {
        EXPECT_FLOAT_EQ(*d[r], *c.want[r]) << c.name << " range " << r;
      }
    }
  }
}

}  // namespace
}  // namespace nattle
