/*
 * Checks the kinds of TrackSource through the common read_track_frame and then the parts that work
 * around them: silence gates, live replacement of a track and gain smoothing. A read takes a
 * fractional position, blends the two frames beside it, and falls back to the nearer end or to
 * silence where frames are lacking. The expected values are small whole numbers, so each blend can
 * be followed by hand.
 */
#include "playback/track_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "glide_time.h"
#include "playback/live_track.h"
#include "playback/mix_snapshot.h"
#include "playback/silence_gates.h"
#include "playback/track_pages.h"
#include "testing/allocation_counter.h"

using namespace playback;

namespace {

// The samples sit behind a shared pointer to const data, so the source keeps them alive without
// being able to change them.
DirectSource direct(std::vector<float> samples, SourceLayout layout, std::uint64_t frames) {
  return DirectSource{std::make_shared<const std::vector<float>>(std::move(samples)), layout,
                      frames};
}

TEST(TrackSource, SplitPlanesReadEachChannelWithItsOwnLength) {
  // The planes differ in length: at 1.5 the left blends 1 and 2, while the right has no third
  // sample and stays at 20. From position 2 on, the right is silent and the left plays on.
  TrackSource s = SplitPlanes{{0, 1, 2, 3}, {10, 20}, {}};
  auto a = read_track_frame(s, 1.5);
  EXPECT_FLOAT_EQ(a.left, 1.5f);
  EXPECT_FLOAT_EQ(a.right, 20.0f);  // neighbour capped at the last right sample
  EXPECT_EQ(read_track_frame(s, 2.5).right, 0.0f);
  EXPECT_FLOAT_EQ(read_track_frame(s, 3.5).left, 3.0f);  // length - 0.5
  EXPECT_EQ(read_track_frame(s, 4.0).left, 0.0f);
  EXPECT_EQ(read_track_frame(s, -0.0).left, 0.0f);
  EXPECT_EQ(read_track_frame(s, -0.5).left, 0.0f);
  EXPECT_EQ(read_track_frame(s, std::numeric_limits<double>::quiet_NaN()).left, 0.0f);
  // The track is as long as its longer plane.
  EXPECT_EQ(track_length(s), 4u);
}

// Pages of 4 frames whose frame f reads (f, 100 + f), for a 10-frame track;
// page 2 (frames 8 and 9) only when asked for.
TrackSource paged_track(bool last_page) {
  constexpr std::uint64_t kPageFrames = 4, kLength = 10;
  std::array<std::shared_ptr<PageMailbox>, kPageSlots> boxes;
  for (auto& b : boxes) b = PageMailbox::create(2);
  for (std::uint64_t p = 0; p < (last_page ? 3u : 2u); ++p) {
    Page page{{}, p};
    // The last page is cut at the track's length and holds frames 8 and 9 alone.
    for (std::uint64_t f = p * kPageFrames; f < std::min((p + 1) * kPageFrames, kLength); ++f) {
      page.samples.push_back(static_cast<float>(f));
      page.samples.push_back(100.0f + static_cast<float>(f));
    }
    EXPECT_TRUE(boxes[p % kPageSlots]->post(std::move(page)));
  }
  auto table = std::make_unique<PageTable>(boxes, std::make_shared<RequestedPage>(0), kPageFrames);
  // Takes the posted pages out of the mailboxes, so that the source can be read as soon as it is
  // returned.
  table->refresh(0.0);
  return PagedSource{std::move(table), kLength};
}

TEST(TrackSource, PagedReadsBlendNeighboursAndFallBackAtAMissingPage) {
  struct Case {
    bool last_page;
    double x;
    StereoFrame want;
  };
  const Case cases[] = {
      {true, 2.0, {2.0f, 102.0f}},     // a whole frame is read alone
      {true, 1.25, {1.25f, 101.25f}},  // a quarter of the way to the next frame
      {true, 3.5, {3.5f, 103.5f}},     // across a page boundary
      {true, 9.5, {9.0f, 109.0f}},     // length - 0.5: the last frame, nothing past it
      {false, 7.5, {7.0f, 107.0f}},    // next frame's page missing: this frame alone
      {false, 8.5, {0.0f, 0.0f}},      // own page missing: silence
      {true, 10.0, {0.0f, 0.0f}},      // at the length
  };
  for (const Case& c : cases) {
    const TrackSource source = paged_track(c.last_page);
    const StereoFrame got = read_track_frame(source, c.x);
    EXPECT_FLOAT_EQ(got.left, c.want.left) << c.x;
    EXPECT_FLOAT_EQ(got.right, c.want.right) << c.x;
  }
}

TEST(TrackSource, DirectLayouts) {
  const SourceLayout stereo{SourceLayout::Kind::StereoInterleaved};
  TrackSource s = direct({1, -1, 2, -2, 3, -3}, stereo, 3);
  EXPECT_EQ(read_track_frame(s, 1.0), (StereoFrame{2, -2}));
  // Frame 2 has no successor, so it is repeated rather than blended towards silence.
  EXPECT_EQ(read_track_frame(s, 2.25), (StereoFrame{3, -3}));  // last frame unchanged
  EXPECT_FLOAT_EQ(read_track_frame(s, 0.5).left, 1.5f);

  const std::vector<float> block = {1, 2, 3, 4, 5, 6};
  struct Case {
    SourceLayout layout;
    std::uint64_t frame;
    StereoFrame expected;
  };
  // The same six samples under different layouts. Planar stereo with planes of 3 takes frame 1
  // from samples 1 and 4, giving 2 and 5. With three channels, the first and third go to the left
  // and the second to the right, each side times its own gain: frame 1 is 4, 5, 6, so left is (4 +
  // 6) * 0.5 and right is 5. No channels at all give silence.
  const Case cases[] = {
      {{SourceLayout::Kind::MonoSamples}, 4, {5, 5}},
      {{SourceLayout::Kind::StereoPlanar, 1, 1, 2, 3}, 1, {2, 5}},
      {{SourceLayout::Kind::MultiInterleaved, 0.5f, 1.0f, 3, 0}, 1, {(4 + 6) * 0.5f, 5}},
      {{SourceLayout::Kind::MultiPlanar, 1.0f, 2.0f, 3, 2}, 0, {1 + 5, 3 * 2.0f}},
      {{SourceLayout::Kind::MultiInterleaved, 1, 1, 0, 0}, 0, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_layout_frame(c.layout, block, c.frame), c.expected);
}

TEST(TrackSourceDeathTest, LayoutOutsideItsBlockIsABrokenInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<float> block = {1, 2};
  // Two samples hold one stereo frame, so frame 1 would need samples 2 and 3. A layout that does
  // not fit its block aborts and is not read as silence.
  EXPECT_DEATH(read_layout_frame({SourceLayout::Kind::StereoInterleaved}, block, 1), "layout");
}

class Block final : public SharedSampleBlock {
 public:
  // The span points into samples, so resizing that vector would invalidate a span handed out
  // earlier.
  std::span<const float> current_block() const noexcept override { return samples; }
  std::vector<float> samples = {0.5f, 0.25f};
};

TEST(TrackSource, SharedAsksForItsBlockOnEveryRead) {
  auto block = std::make_shared<Block>();
  TrackSource s = SharedSource{block, {SourceLayout::Kind::MonoSamples}, 2};
  EXPECT_EQ(read_track_frame(s, 1.0).left, 0.25f);
  // The change must show in the next read, so the source may not keep a copy of the block or of
  // its samples.
  block->samples[1] = 0.75f;
  EXPECT_EQ(read_track_frame(s, 1.0).left, 0.75f);
}

TEST(SilenceGates, ResetOnEntryAndAfterJumpBack) {
  SilenceGates gates({{100, 200}});
  struct Step {
    double p;
    bool gated, reset;
  };
  // The reset is asked for once per entry: at 150 but not at 160, which is still inside. The jump
  // from 250 back to 120 enters the range again and resets again.
  const Step steps[] = {{50, false, false},
                        {150, true, true},
                        {160, true, false},
                        {250, false, false},
                        {120, true, true}};
  for (const auto& s : steps) {
    auto a = gates.check(s.p);
    EXPECT_EQ(a.gated, s.gated) << s.p;
    EXPECT_EQ(a.reset_stage, s.reset) << s.p;
  }
  SilenceGates empty;
  EXPECT_FALSE(empty.check(5).gated);
}

// A replacement is taken at once while stopped, since nothing is heard. While playing, the old
// source is kept beside the new one until a fade of 4 frames is over.
TEST(LiveTrack, SwapsWhileStoppedAndCrossfadesWhilePlaying) {
  auto mailbox = TrackMailbox::create(4);
  LiveTrack live(mailbox, 0, 4);
  std::vector<TrackSource> tracks;
  tracks.emplace_back(SplitPlanes{{1, 1}, {1, 1}, {}});
  EXPECT_FALSE(live.poll(tracks, false));  // nothing waiting

  ASSERT_TRUE(mailbox->post(SplitPlanes{{2, 2}, {2, 2}, {}}));
  EXPECT_TRUE(live.poll(tracks, false));
  EXPECT_FALSE(live.crossfading());
  EXPECT_EQ(read_track_frame(tracks[0], 0).left, 2.0f);

  ASSERT_TRUE(mailbox->post(SplitPlanes{{4, 4}, {4, 4}, {}}));  // also frees the first source
  std::vector<float> faded;
  // Room made beforehand, so the push_back calls in the counted section do not allocate.
  faded.reserve(8);
  testing_support::AllocationCounter counter;
  ASSERT_TRUE(live.poll(tracks, true));
  ASSERT_TRUE(live.crossfading());
  EXPECT_FALSE(live.poll(tracks, true));  // no replacement during a fade
  // The old source may be read just as long as the fade lasts, so the condition is tested before
  // it is dereferenced.
  while (live.crossfading()) {
    const auto fresh = read_track_frame(tracks[0], 0);
    const auto old = read_track_frame(*live.old_source(), 0);
    faded.push_back(live.crossfade(fresh, old).left);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
  // From 2 to 4 in four equal steps of 0.5. The first frame has already moved, and the last is
  // wholly the new source.
  EXPECT_EQ(faded, (std::vector<float>{2.5f, 3.0f, 3.5f, 4.0f}));
  // One and not two, because the post above already freed the source with the ones.
  EXPECT_EQ(mailbox->reclaim(), 1u);  // the faded-out source comes back to be freed here
}

TEST(GainSmoothers, FillMissingAndClamp) {
  // Covers gains 1 to 4, hence four smoothers: NaN becomes 1, 9 is limited to 4, and the two past
  // the end of the list become 1. The 0.5 at index 0 lies before the range.
  auto g = build_gain_smoothers({0.5f, NAN, 9.0f}, 1, 5, 48000);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].current, 1.0f);
  EXPECT_EQ(g[1].target, 4.0f);
  EXPECT_EQ(g[3].current, 1.0f);
  // A 15 ms glide: 720 samples at 48 kHz to cover 1 - 1/e of a step.
  GainSmoother fade = g[0];
  // Falls from 1 to 0. 0.015 * 48000 = 720 samples, with one sample of tolerance for the rounding
  // of the glide.
  fade.target = 0.0f;
  EXPECT_NEAR(glide_test::time_constant_samples(1.0f, 0.0f, [&] { return fade.step(); }), 720, 1);
}

}  // namespace
