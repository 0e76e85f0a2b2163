/*
 * Renders short blocks through StudioRenderer and checks the samples, the position and the end
 * flag against values worked out by hand. A test passes tracks and a MixSnapshot to create, which
 * returns the renderer together with the controls for it. Snapshots, seeks and source sets are
 * handed over between blocks, and the next render_studio_block call takes them up, so a test has
 * to render before it can see their effect. Ramp tracks show which frame was read, and constant
 * tracks show which gain or fade was applied. Where rendering must not touch the heap, an
 * AllocationCounter surrounds the render calls.
 */
#include "playback/studio_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/allocation_counter.h"

using namespace playback;

namespace {

// A mono track whose sample at frame i is i / scale, so the output shows the read position.
TrackSource ramp_track(std::uint64_t frames, float scale) {
  // A linear ramp also shows fractional positions, because blending two neighbours gives the value
  // in between: with scale 100, position 20.5 reads as 0.205.
  std::vector<float> s(frames);
  for (std::uint64_t i = 0; i < frames; ++i) s[i] = static_cast<float>(i) / scale;
  return DirectSource{std::make_shared<const std::vector<float>>(std::move(s)),
                      {SourceLayout::Kind::MonoSamples},
                      frames};
}

// Both channels hold the same flat value, so any departure from it in the output comes from a
// gain, a fade, clipping or silence, not from the read position.
TrackSource constant_track(std::uint64_t frames, float value) {
  return SplitPlanes{std::vector<float>(frames, value), std::vector<float>(frames, value), {}};
}

MixSnapshot playing_snapshot() {
  // There is one gain, for one track. Tests with more tracks replace the gains.
  MixSnapshot s;
  s.playing = true;
  s.gains = {1.0f};
  return s;
}

// Gives back the left channel alone. The buffers are new on each call and so allocate, which is
// why the allocation tests call render_studio_block with buffers of their own.
std::vector<float> render(StudioRenderer& r, std::size_t frames) {
  std::vector<float> left(frames), right(frames);
  r.render_studio_block(left, right);
  return left;
}

TEST(StudioRenderer, EmptyTrackListEndsAtOnce) {
  // The start frame of 100 has no track to lie in, so the position begins at 0.
  auto built = StudioRenderer::create(48000, {}, playing_snapshot(), 100);
  EXPECT_EQ(built.renderer->length(), 0u);
  EXPECT_EQ(built.renderer->position(), 0.0);
  // With a length of 0 there is no last frame for a seek to land on, so the position has to stay
  // at 0.
  built.controls.playhead->request_seek(50);
  auto out = render(*built.renderer, 8);
  EXPECT_EQ(built.renderer->position(), 0.0);
  EXPECT_TRUE(built.renderer->ended());
  for (float s : out) EXPECT_EQ(s, 0.0f);
}

// Runs a track to its end, then seeks and asks for play again. After Stop the renderer stays ended
// and silent; after StopRewind the same requests make it sound again.
TEST(StudioRenderer, EndBehaviours) {
  struct Case {
    EndBehavior::Kind kind;
    bool seek_resumes;
  };
  for (auto c : {Case{EndBehavior::Kind::Stop, false}, Case{EndBehavior::Kind::StopRewind, true}}) {
    MixSnapshot snap = playing_snapshot();
    snap.end_behavior.kind = c.kind;
    std::vector<TrackSource> tracks;
    tracks.push_back(constant_track(10, 0.5f));
    auto built = StudioRenderer::create(48000, std::move(tracks), snap, 0);
    // 16 frames over a track of 10, so the end falls inside the block.
    render(*built.renderer, 16);
    EXPECT_TRUE(built.renderer->ended());
    EXPECT_FALSE(built.controls.playhead->is_playing());
    built.controls.playhead->request_seek(100);  // beyond the end: lands on length - 1
    // The snapshot still has playing set. Posting it again is the request to play after the end
    // was reached.
    MixSnapshot play = snap;
    built.controls.snapshot->post(play);
    // A single frame is enough: a second one would run off the track again and blur the check of
    // the ended flag below.
    auto out = render(*built.renderer, 1);  // frame 9 is the last one
    EXPECT_EQ(built.renderer->ended(), !c.seek_resumes) << static_cast<int>(c.kind);
    EXPECT_EQ(out[0] != 0.0f, c.seek_resumes);
  }
}

// The read positions of the first frames (a ramp track shows them) through a
// skip range, a skip range that reaches past the loop end, and Repeat.
TEST(StudioRenderer, SkipRangesAndRepeatMoveThePosition) {
  struct Case {
    const char* name;
    std::optional<FrameRange> loop, skip;
    EndBehavior::Kind end;
    double speed;
    std::uint64_t start;
    // The size of this list is also the size of the rendered block.
    std::vector<float> read;  // frames read, in order
  };
  // The half-speed case steps 9, 9.5, 10 and 10.5. Position 9.5 reads plain frame 9, because its
  // neighbour, frame 10, belongs to the skip and must not be blended in; position 10 then becomes
  // 20. In the loop case, frame 25 starts a skip to 40, which lies past the loop end at 30, so
  // reading goes on at 2.
  const Case cases[] = {
      {"skip", std::nullopt, FrameRange{10, 20}, EndBehavior::Kind::Stop, 1.0, 8, {8, 9, 20, 21}},
      {"read stops before the skip",
       std::nullopt,
       FrameRange{10, 20},
       EndBehavior::Kind::Stop,
       0.5,
       9,
       {9, 9, 20, 20.5}},
      {"skip past the loop end goes to the loop start",
       FrameRange{2, 30},
       FrameRange{25, 40},
       EndBehavior::Kind::Stop,
       1.0,
       23,
       {23, 24, 2, 3}},
      {"repeat keeps the overshoot",
       std::nullopt,
       std::nullopt,
       EndBehavior::Kind::Repeat,
       1.5,
       48,
       {48, 49, 1, 2.5}},  // 49.5 reads the last frame; 51 wraps to 1
      {"repeat lands behind a skip at the start",
       std::nullopt,
       FrameRange{0, 3},
       EndBehavior::Kind::Repeat,
       1.0,
       48,
       {48, 49, 3, 4}},
  };
  for (const Case& c : cases) {
    MixSnapshot snap = playing_snapshot();
    snap.loop = c.loop;
    snap.skip = c.skip;
    snap.end_behavior.kind = c.end;
    snap.speed = c.speed;
    std::vector<TrackSource> tracks;
    // 50 frames, so Repeat wraps by subtracting 50, and the divisor of 100 is undone in the
    // comparison below.
    tracks.push_back(ramp_track(50, 100.0f));
    auto built = StudioRenderer::create(48000, std::move(tracks), snap, c.start);
    const auto out = render(*built.renderer, c.read.size());
    for (std::size_t i = 0; i < c.read.size(); ++i)
      EXPECT_FLOAT_EQ(out[i], c.read[i] / 100.0f) << c.name << ", frame " << i;
    // Even the cases with Stop remain before frame 50, so none of them may end.
    EXPECT_FALSE(built.renderer->ended()) << c.name;
  }
}

// 0.004 s at 48 kHz is a fade of 192 frames. It is placed so that frame 999, the last before the
// stop, is already silent, and the frame 192 before that, 807, is still whole.
TEST(StudioRenderer, StopAtFadesOutAlongTheSmoothstep) {
  MixSnapshot snap = playing_snapshot();
  snap.end_behavior = EndBehavior{EndBehavior::Kind::StopAt, 1000};
  snap.fade_seconds = 0.004f;
  std::vector<TrackSource> tracks;
  // The track goes on for 1000 frames after the stop, so silence from frame 1000 is due to StopAt
  // and not to missing samples.
  tracks.push_back(constant_track(2000, 0.5f));
  auto built = StudioRenderer::create(48000, std::move(tracks), snap, 0);
  auto out = render(*built.renderer, 1100);
  EXPECT_EQ(out[1000 - 193], 0.5f);
  EXPECT_EQ(out[999], 0.0f);
  EXPECT_EQ(out[800], 0.5f);
  // Frame 900 is 99 frames before the silent one. With b = 0.5156, 3b² - 2b³ gives 0.5234 of the
  // level, about 0.262.
  EXPECT_NEAR(out[900], 0.5 * 0.5234, 1e-3);  // b = 99 / 192 on the smoothstep
  EXPECT_EQ(out[1000], 0.0f);
  EXPECT_TRUE(built.renderer->ended());
}

// The loop seam: the fade-out ends on the loop's last frame (E - 1 silent, E - 193
// whole) and the wrapped read fades in again from the loop start.
TEST(StudioRenderer, LoopFadesOutIntoTheSeamAndInAfterIt) {
  MixSnapshot snap = playing_snapshot();
  snap.loop = FrameRange{1000, 2000};
  snap.fade_seconds = 0.004f;  // 192 frames
  std::vector<TrackSource> tracks;
  // The track reaches beyond the loop on both sides, so the fades come from the seam and not from
  // the ends of the track.
  tracks.push_back(constant_track(3000, 0.5f));
  auto built = StudioRenderer::create(48000, std::move(tracks), snap, 1500);
  auto out = render(*built.renderer, 700);  // positions 1500 .. 1999, then 1000 .. 1199
  // Valid for the first pass alone, positions 1500 to 1999. After the wrap, out[500 + n] is
  // position 1000 + n.
  auto at = [&](std::size_t position) { return out[position - 1500]; };
  EXPECT_EQ(at(2000 - 193), 0.5f);
  EXPECT_LT(at(2000 - 192), 0.5f);
  EXPECT_NEAR(at(1900), 0.5 * 0.5234, 1e-3);  // b = 99 / 192 on the smoothstep
  EXPECT_EQ(at(1999), 0.0f);
  EXPECT_EQ(out[500], 0.0f);  // the loop start again
  EXPECT_GT(out[501], 0.0f);
  // One frame into the fade-in, b = 1 / 192 and the smoothstep gives about 0.00004. A straight
  // fade would already be at 0.0026 and miss this bound.
  EXPECT_LT(out[501], 1e-3f);
  EXPECT_EQ(out[500 + 192], 0.5f);
  EXPECT_FALSE(built.renderer->ended());
}

// Values out of range are pulled to the nearest limit: speed 7 becomes 2 and master volume 9
// becomes 4. A speed that is not a number has no nearest limit and becomes 1.
TEST(StudioRenderer, SnapshotsClampSpeedAndMaster) {
  std::vector<TrackSource> tracks;
  tracks.push_back(constant_track(100000, 0.1f));
  auto built = StudioRenderer::create(48000, std::move(tracks), playing_snapshot(), 0);
  MixSnapshot fast = playing_snapshot();
  fast.speed = 7.0;
  fast.master_volume = 9.0f;
  built.controls.snapshot->post(fast);
  render(*built.renderer, 10);
  EXPECT_EQ(built.renderer->mix().speed, 2.0);
  // Compares the target, so the check does not depend on how far the gain has moved towards it.
  EXPECT_EQ(built.renderer->mix().master_gain.target, 4.0f);
  // 10 frames at speed 2 make exactly 20, so the posted speed must hold from the first frame of
  // the block.
  EXPECT_DOUBLE_EQ(built.renderer->position(), 20.0);
  MixSnapshot nan = fast;
  nan.speed = std::numeric_limits<double>::quiet_NaN();
  built.controls.snapshot->post(nan);
  render(*built.renderer, 1);
  EXPECT_EQ(built.renderer->mix().speed, 1.0);
}

// Covers the work of a block with news waiting for it: a snapshot and stage settings are posted
// before counting starts, so taking them up falls inside the counted calls.
TEST(StudioRenderer, BlocksAllocateNothingAndClampWithoutMaster) {
  std::vector<TrackSource> tracks;
  tracks.push_back(constant_track(48000, 0.9f));
  tracks.push_back(constant_track(48000, 0.9f));
  MixSnapshot snap = playing_snapshot();
  snap.gains = {1.0f, 1.0f};
  auto built = StudioRenderer::create(48000, std::move(tracks), snap, 0);
  built.controls.snapshot->post(snap);
  ChannelStageSettings engaged;
  engaged.low_shelf_gain_db = 3.0f;
  built.controls.stages[0]->post(engaged);
  // The buffers are made before the counter, or their own allocations would be counted.
  std::vector<float> left(512), right(512);
  testing_support::AllocationCounter counter;
  // 20 blocks of 512 are 10240 frames, well inside the tracks, so the end is not reached here.
  for (int b = 0; b < 20; ++b) built.renderer->render_studio_block(left, right);
  EXPECT_EQ(counter.allocations(), 0u);
  // Frees count too: a replaced snapshot may not be released during a block.
  EXPECT_EQ(counter.frees(), 0u);
  counter.pause();
  for (float s : left) EXPECT_LE(std::fabs(s), 1.0f);
  EXPECT_EQ(right[511], 1.0f);  // two tracks of 0.9 sum to 1.8 and are clipped
}

TEST(StudioRenderer, PublishesPositionAndTimestamp) {
  std::vector<TrackSource> tracks;
  tracks.push_back(constant_track(1000, 0.1f));
  auto built = StudioRenderer::create(48000, std::move(tracks), playing_snapshot(), 10);
  const auto epoch = built.controls.playhead->epoch();
  // 5 ms after the playhead's epoch, which must come out as 5,000,000 ns below.
  built.renderer->set_block_time(epoch + std::chrono::milliseconds(5));
  render(*built.renderer, 100);
  const auto shown = built.controls.playhead->read_display();
  // The display reports where the block began, frame 10, because the timestamp belongs to that
  // moment. The playhead's own position is already at the block's end, 110.
  EXPECT_EQ(shown.reported_position, 10.0);
  EXPECT_TRUE(shown.ready);
  EXPECT_TRUE(shown.timestamp_valid);
  EXPECT_EQ(shown.timestamp_ns, 5000000u);
  EXPECT_EQ(built.controls.playhead->position(), 110u);
  // No block time was set for this block. A time given once serves one block, and a stale one must
  // not be shown as valid.
  render(*built.renderer, 1);
  EXPECT_FALSE(built.controls.playhead->read_display().timestamp_valid);  // block time is taken
}

}  // namespace

namespace {

// Goes through one studio in three steps: a looped block, a source set that replaces the track and
// moves the position, and a set that does not fit and must leave the renderer as it was.
TEST(StudioRendererWithStudio, PlaysThroughTheStudioAndInstallsSourceSets) {
  std::vector<TrackSource> tracks;
  tracks.push_back(ramp_track(4000, 8000.0f));
  MixSnapshot snap = playing_snapshot();
  // The loop is 200 frames long and the block 1024, so reading wraps several times within a single
  // call.
  snap.loop = FrameRange{100, 300};
  auto built = StudioRenderer::create(48000, std::move(tracks), snap, 0);
  // The test keeps its own handle to this mailbox, since it posts sets and later reclaims the old
  // ones through it.
  auto source_sets = channel::OwnedMailbox<SourceSet>::create(4);
  StudioConfig config;
  config.sample_rate = 48000;
  config.track_count = 1;
  config.source_sets = source_sets;
  auto [studio, controls] = build_studio(config);
  built.renderer->attach_studio(std::move(studio));

  std::vector<float> left(1024), right(1024);
  testing_support::AllocationCounter counter;
  built.renderer->render_studio_block(left, right);  // the loop wraps inside the block
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_GT(built.renderer->position(), 100.0);
  EXPECT_LT(built.renderer->position(), 300.0);
  float peak = 0.0f;
  for (float s : left) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.0f);

  SourceSet set;
  set.reposition = true;
  set.requested_frame = 2000;
  set.tracks.push_back(ramp_track(4000, 8000.0f));
  ASSERT_TRUE(source_sets->post(std::move(set)));
  // The old loop ends at 300, so it has to be gone before the block that starts at 2000, or the
  // position could not run on to 3024.
  MixSnapshot unlooped = playing_snapshot();
  built.controls.snapshot->post(unlooped);
  built.renderer->render_studio_block(left, right);
  EXPECT_DOUBLE_EQ(built.renderer->position(), 2000.0 + 1024.0);
  EXPECT_EQ(source_sets->reclaim(), 1u);  // the old tracks came back to be freed here

  // Two tracks for a renderer built with one. Had the set been installed, the length would be 10
  // and not 4000.
  SourceSet wrong;
  wrong.tracks.push_back(constant_track(10, 0.0f));
  wrong.tracks.push_back(constant_track(10, 0.0f));
  ASSERT_TRUE(source_sets->post(std::move(wrong)));
  built.renderer->render_studio_block(left, right);
  EXPECT_EQ(built.renderer->length(), 4000u);  // a set of another track count is ignored
}

}  // namespace

namespace {

// Compares a whole second of six mixed tracks with a plain sum of gain times sample, while no
// block may allocate or free.
TEST(StudioRendererAcceptance, SixStemsEqualTheReferenceSumWithoutAllocating) {
  constexpr std::size_t kFrames = 48000;
  // The gains differ from track to track and include a mute and a boost. Their sum is 4.5, so
  // stems of 0.1 peak at 0.45 at most and the clamp in the reference does not come into play.
  const float gains[6] = {1.0f, 0.5f, 0.25f, 2.0f, 0.0f, 0.75f};
  std::vector<std::vector<float>> stems(6, std::vector<float>(kFrames));
  std::vector<TrackSource> tracks;
  for (int s = 0; s < 6; ++s) {
    // The frequency grows with the stem number, so a gain applied to the wrong track would change
    // the sum.
    for (std::size_t i = 0; i < kFrames; ++i)
      stems[s][i] = 0.1f * std::sin(0.001f * static_cast<float>((s + 1) * i));
    tracks.push_back(SplitPlanes{stems[s], stems[s], {}});
  }
  MixSnapshot snap = playing_snapshot();
  snap.gains.assign(gains, gains + 6);
  auto built = StudioRenderer::create(48000, std::move(tracks), snap, 0);
  std::vector<float> left(512), right(512), all;
  // 48000 is not a multiple of 512: 94 blocks give 48128 samples, hence the extra room. The
  // surplus after the end of the tracks is not compared.
  all.reserve(kFrames + 512);
  testing_support::AllocationCounter counter;
  for (std::size_t done = 0; done < kFrames; done += 512) {
    built.renderer->render_studio_block(left, right);
    // Collecting the output is the test's own work and stays out of the count.
    counter.pause();
    all.insert(all.end(), left.begin(), left.end());
    counter.resume();
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
  counter.pause();
  for (std::size_t i = 0; i < kFrames; ++i) {
    float ref = 0.0f;
    for (int s = 0; s < 6; ++s) ref += gains[s] * stems[s][i];
    ASSERT_NEAR(all[i], std::clamp(ref, -1.0f, 1.0f), 1e-6f) << i;
  }
}

// Changes speed while the position lies between two frames just before the loop end, so both the
// blend and the wrap have to deal with the fraction.
TEST(StudioRendererAcceptance, FastSpeedAtAFractionalPositionWrapsTheLoop) {
  MixSnapshot slow = playing_snapshot();
  slow.loop = FrameRange{1000, 2000};
  slow.speed = 0.5;
  std::vector<TrackSource> tracks;
  tracks.push_back(ramp_track(3000, 4000.0f));
  auto built = StudioRenderer::create(48000, std::move(tracks), slow, 1998);
  // Half speed reads 1998, 1998.5 and 1999, leaving the position at 1999.5.
  render(*built.renderer, 3);
  ASSERT_DOUBLE_EQ(built.renderer->position(), 1999.5);
  MixSnapshot fast = slow;
  fast.speed = 2.0;
  built.controls.snapshot->post(fast);
  auto out = render(*built.renderer, 2);
  // Position 1999.5 reads frame 1999 alone, since frame 2000 is already outside the loop. The next
  // step reaches 2001.5, and taking off the loop length of 1000 keeps the fraction: 1001.5.
  EXPECT_FLOAT_EQ(out[0], 1999.0f / 4000.0f);
  EXPECT_FLOAT_EQ(out[1], 1001.5f / 4000.0f);
}

TEST(StudioRendererAcceptance, MissingLivePageSilencesAndHoldsPosition) {
  std::array<std::shared_ptr<PageMailbox>, kPageSlots> boxes;
  for (auto& b : boxes) b = PageMailbox::create(2);
  auto requested = std::make_shared<RequestedPage>(0);
  constexpr std::uint64_t kPage = 64;
  // Stereo pages are interleaved, so 64 frames need 128 samples. Only page 0 is posted, although
  // the source claims four pages.
  ASSERT_TRUE(boxes[0]->post(Page{std::vector<float>(2 * kPage, 0.5f), 0}));
  std::vector<TrackSource> tracks;
  tracks.push_back(PagedSource{std::make_unique<PageTable>(boxes, requested, kPage), 4 * kPage});
  auto built = StudioRenderer::create(48000, std::move(tracks), playing_snapshot(), 0);
  built.renderer->attach_live_track(std::make_unique<LiveTrack>(TrackMailbox::create(2), 0, 16));
  auto out = render(*built.renderer, 100);
  EXPECT_LT(out[63], 0.5f / 32.0f);  // fading out before the missing frame
  EXPECT_EQ(out[64], 0.0f);          // page 1 has not arrived
  EXPECT_DOUBLE_EQ(built.renderer->position(), 64.0);
  // Rendering goes on while the page is absent: the position stays on the missing frame and the
  // display says it is not ready.
  render(*built.renderer, 10);
  EXPECT_FALSE(built.controls.playhead->read_display().ready);
  EXPECT_DOUBLE_EQ(built.renderer->position(), 64.0);
  // 64 / 64 = 1: the page being waited for is what the loader is asked to fetch.
  EXPECT_EQ(requested->load(), 1u);
}

// A page that comes late never cuts the sound off or back on: the frames of the
// block before the missing one fade out, and once the page is there the sound fades
// back in (each over 2 ms), on the plain road and through a studio.
TEST(StudioRendererAcceptance, ALateLivePageFadesOutAndBackIn) {
  // Both output paths must give the same shape, so the same checks run on each.
  for (const bool with_studio : {false, true}) {
    SCOPED_TRACE(with_studio ? "studio" : "plain");
    std::array<std::shared_ptr<PageMailbox>, kPageSlots> boxes;
    for (auto& b : boxes) b = PageMailbox::create(2);
    auto requested = std::make_shared<RequestedPage>(0);
    constexpr std::uint64_t kPage = 1024;
    ASSERT_TRUE(boxes[0]->post(Page{std::vector<float>(2 * kPage, 0.5f), 0}));
    std::vector<TrackSource> tracks;
    tracks.push_back(PagedSource{std::make_unique<PageTable>(boxes, requested, kPage), 4 * kPage});
    auto built = StudioRenderer::create(48000, std::move(tracks), playing_snapshot(), 0);
    built.renderer->attach_live_track(std::make_unique<LiveTrack>(TrackMailbox::create(2), 0, 16));
    if (with_studio) {
      StudioConfig config;
      config.track_count = 1;
      built.renderer->attach_studio(build_studio(config).first);
    }
    std::vector<float> out;
    // With blocks of 300, the missing frame 1024 falls into block 3, whose 124 frames before it
    // leave room for the 96-frame fade. Block 4 is silent throughout. The page arrives before
    // block 5, so out[1500] continues at frame 1024, and the last 900 frames end at 1923, still
    // inside page 1.
    for (int block = 0; block < 8; ++block) {
      if (block == 5) {
        ASSERT_TRUE(boxes[1]->post(Page{std::vector<float>(2 * kPage, 0.5f), 1}));
      }
      const auto part = render(*built.renderer, 300);
      out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out[1023 - 96], 0.5f);  // before the fade
    ASSERT_EQ(out[1400], 0.0f);       // waiting
    ASSERT_EQ(out.back(), 0.5f);      // back, with the position held
    float steepest = 0.0f;
    for (std::size_t i = 1; i < out.size(); ++i)
      steepest = std::max(steepest, std::fabs(out[i] - out[i - 1]));
    // A straight fade over 96 frames changes by 0.5 / 96 per frame, just under this bound. A hard
    // cut would show as a step of 0.5.
    EXPECT_LT(steepest, 0.5f / 90.0f);
  }
}

// Rendering does not create the meter ring by itself: it stays null until the reader asks for it.
TEST(StudioRendererAcceptance, MeterBlocksOnlyOnceTheReaderMadeTheRing) {
  std::vector<TrackSource> tracks;
  tracks.push_back(constant_track(48000, 0.25f));
  auto built = StudioRenderer::create(48000, std::move(tracks), playing_snapshot(), 0);
  StudioConfig config;
  config.track_count = 1;
  auto [studio, controls] = build_studio(config);
  built.renderer->attach_studio(std::move(studio));
  std::vector<float> left(512), right(512);
  built.renderer->render_studio_block(left, right);
  EXPECT_EQ(controls.meters->ring(), nullptr);
  MeterRing& ring = controls.meters->reader_ring();
  built.renderer->render_studio_block(left, right);
  // The block rendered before the ring existed is not added afterwards, so just the second one is
  // in it.
  EXPECT_EQ(ring.size(), 1u);
}

}  // namespace
