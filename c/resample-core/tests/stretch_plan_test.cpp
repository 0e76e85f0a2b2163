/*
 * Checks the planning half of a time stretch, before audio is rendered. A profile fixes lengths
 * from the sample rate and scans a source for attacks; a map pairs source frames with output
 * frames; planning combines both into windows and states which source frames they need. Planning
 * tests feed hand-made attack lists, so expected windows can be worked out on paper. Later tests
 * compare two plans to find output to render again, and check that a partial buffer fits the plan
 * it is bound to.
 */
#include "resample/stretch_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pcm/cancel_token.h"
#include "resample/wsola_profile.h"
#include "stretch_fixtures.h"

namespace resample {
namespace {

using test::mono;
using test::stereo;

WsolaProfile profile_at(std::uint32_t rate) {
  auto p = WsolaProfile::create(rate);
  EXPECT_TRUE(p.has_value());
  return *p;
}

// Markers are source frame, then output frame: {0, 0}, {48000, 96000} doubles the length.
TimeMap map_of(std::vector<WarpMarker> m) {
  auto map = TimeMap::from_points(std::move(m));
  EXPECT_TRUE(map.has_value());
  return *map;
}

// At 48000 the four lengths are 12 ms, 9 ms, 1/12 ms and 5 ms. Fractions are dropped, so 44100
// gives 529, 396, 3 and 220, and the stride stays at least 1: 8000 / 12000 is below one frame.
TEST(StretchProfile, ConstantsFollowTheRate) {
  struct Case {
    std::uint32_t rate;
    std::uint64_t n, r, s, t;
  } cases[] = {
      {8000, 96, 72, 1, 40},     {22050, 264, 198, 1, 110},  {44100, 529, 396, 3, 220},
      {48000, 576, 432, 4, 240}, {96000, 1152, 864, 8, 480}, {192000, 2304, 1728, 16, 960},
  };
  for (const auto& c : cases) {
    const WsolaProfile p = profile_at(c.rate);
    EXPECT_EQ(p.window_len, c.n);
    EXPECT_EQ(p.search_radius, c.r);
    EXPECT_EQ(p.search_stride, c.s);
    EXPECT_EQ(p.transient_len, c.t);
    EXPECT_EQ(p.pre_roll(), c.t / 5);
    EXPECT_EQ(p.post_roll(), 2 * c.t);
    ASSERT_EQ(p.window.size(), c.n);
    EXPECT_EQ(p.window.front(), 0.0f);
    EXPECT_EQ(p.window.back(), 1.0f);
    // The window rises strictly from 0 to 1, so it is one fade and not a symmetric hump.
    for (std::size_t i = 1; i < p.window.size(); ++i) ASSERT_GT(p.window[i], p.window[i - 1]);
  }
  for (std::uint32_t bad : {0u, 7999u, 192001u})
    EXPECT_EQ(WsolaProfile::create(bad).error(), StretchError(StretchErrorKind::SampleRate));
}

TEST(StretchProfile, PrepareFindsAttacksWithRefractoryTime) {
  const std::uint32_t rate = 48000;
  const WsolaProfile p = profile_at(rate);
  auto burst_at = [&](std::vector<float>& s, std::size_t at) {
    for (std::size_t i = 0; i < 200; ++i) s[at + i] = 0.5f * (i % 2 == 0 ? 1.0f : -1.0f);
  };
  std::vector<float> silent(48000, 0.0f);
  std::vector<float> loud_start(48000, 0.0f);
  loud_start[10] = 0.004f;  // below the floor
  loud_start[20] = 0.01f;   // first frame above it
  std::vector<float> close(48000, 0.0f), apart(48000, 0.0f);
  burst_at(close, 4800);
  burst_at(close, 4800 + 480);  // 10 ms later: inside the refractory time
  burst_at(apart, 4800);
  // 1680 frames, or 35 ms, after the first burst: far enough to count again.
  burst_at(apart, 4800 + 1200 + 48 * 10);

  struct Case {
    const std::vector<float>* signal;
    std::vector<std::uint64_t> attacks;
  } cases[] = {
      {&silent, {}},
      {&loud_start, {20}},
      {&close, {4800}},
      {&apart, {4800, 4800 + 1200 + 480}},
  };
  for (const auto& c : cases) {
    auto list = p.prepare(mono(*c.signal, rate));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->attacks, c.attacks);
    EXPECT_EQ(list->frames, 48000u);
    EXPECT_EQ(list->sample_rate, rate);
  }
  // Stereo: an attack in the right channel only.
  std::vector<float> left(4800, 0.0f), right(4800, 0.0f);
  right[100] = 0.5f;
  for (bool planar : {false, true}) {
    auto list = p.prepare(stereo(left, right, rate, planar));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->attacks, std::vector<std::uint64_t>{100});
  }
}

TEST(StretchProfile, PrepareRejectsBadSourcesAndCancels) {
  const WsolaProfile p = profile_at(48000);
  const auto format = StretchError(StretchErrorKind::SourceFormat);
  EXPECT_EQ(p.prepare(mono({0.0f, 0.1f}, 44100)).error(), format);
  EXPECT_EQ(p.prepare(mono({0.0f, NAN}, 48000)).error(), format);
  EXPECT_EQ(p.prepare(pcm::AudioBuffer(pcm::ChannelLayout::multi(3), std::vector<float>(9), 48000))
                .error(),
            format);
  pcm::CancelToken token;
  token.cancel();
  EXPECT_EQ(p.prepare(mono(std::vector<float>(1000), 48000), token).error(),
            StretchError(StretchErrorKind::Cancelled));
  // Polled before the scan and every 32 blocks (blocks 0 and 32 of 40).
  int polls = 0;
  // Counts calls and never cancels, since polls is already positive when compared.
  auto counting = [&] { return ++polls < 0; };
  EXPECT_TRUE(p.prepare(mono(std::vector<float>(48 * 40), 48000), counting));
  EXPECT_EQ(polls, 3);
  // polls goes on from 3, so calls 4 and 5 pass and call 6 cancels. That is the third poll of this
  // run, at block 32, in the middle of the scan.
  auto late = [&] { return ++polls > 5; };
  EXPECT_EQ(p.prepare(mono(std::vector<float>(48 * 40), 48000), late).error(),
            StretchError(StretchErrorKind::Cancelled));
}

// Builds the list by hand, so planning does not depend on what the detector finds.
AttackList attacks_of(std::vector<std::uint64_t> a, std::uint64_t frames,
                      std::uint32_t rate = 48000) {
  return AttackList{std::move(a), frames, rate};
}

TEST(StretchPlanning, IdentityMapGivesCopyWindowsOnly) {
  const WsolaProfile p = profile_at(48000);
  auto plan =
      plan_wsola_windows(p, attacks_of({4800, 9600}, 48000), TimeMap::identity(48000), 0, 48000);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->windows.size(), 1u);
  // Fields are source start and end, output start and end, then flags for a fade at the start and
  // at the end. Equal lengths need no attack regions, so two attacks leave a single copy window.
  EXPECT_EQ(plan->windows[0], (StretchWindow{0, 48000, 0, 48000, false, false}));
  EXPECT_EQ(plan->attack_horizon, 0u);
  EXPECT_EQ(plan->selection(), (FrameSpan{0, 48000}));
  EXPECT_EQ(plan->support_start, 0u);
  EXPECT_EQ(plan->support_end, 48000u);
}

// Attack 24000 plays at output 48000. Its region runs from 48 frames before to 480 after in both
// times: source 23952..24480, output 47952..48480, equal lengths, so it is not stretched. The
// pieces around it absorb the difference. In the second case 30 is less than the pre-roll of 48,
// and 47600 + 480 = 48080 passes the source end, so neither gets a region.
TEST(StretchPlanning, AttacksPlayUnstretchedInsideStretchedSegments) {
  const WsolaProfile p = profile_at(48000);  // pre-roll 48, post-roll 480
  const TimeMap twice = map_of({{0, 0}, {48000, 96000}});
  struct Case {
    std::vector<std::uint64_t> attacks;
    std::uint64_t render_end;
    std::vector<StretchWindow> windows;
    std::uint64_t horizon;
  } cases[] = {
      {{24000},
       96000,
       {{0, 23952, 0, 47952, false, false},
        {23952, 24480, 47952, 48480, false, false},
        {24480, 48000, 48480, 96000, false, false}},
       48000},
      // Too close to the start, and a region that would reach the source end.
      {{30, 47600}, 96000, {{0, 48000, 0, 96000, false, false}}, 48000},
      // The request ends inside the attack region: the rest is not planned.
      {{24000},
       48000,
       {{0, 23952, 0, 47952, false, false}, {23952, 24480, 47952, 48480, false, false}},
       24048},
  };
  for (const auto& c : cases) {
    auto plan = plan_wsola_windows(p, attacks_of(c.attacks, 48000), twice, 0, c.render_end);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->windows, c.windows);
    EXPECT_EQ(plan->attack_horizon, c.horizon);
  }
}

// Pre-roll is 10 and post-roll 40, so transient 300 in a doubled segment gives source 290..340 and
// output 590..640. Fade flags stay on the outer edges of the segment: the first piece keeps the
// opening flag, the last the closing one, and cuts at a transient get none.
TEST(TransientWindows, SplitSegmentsAroundTransientsThatFit) {
  // With 1000 frames stretched to 5000, the piece before the window would turn 290 frames into
  // 1490, a factor of 5.1, so the segment stays whole. In the case with 300 and 345, the second
  // window would start at 335, before the first one ends at 340, so it is skipped. A transient at
  // 970 fails because 970 + 40 passes 1000.
  struct Case {
    const char* name;
    WarpPiece segment;
    std::uint64_t render_limit;
    std::vector<std::uint64_t> transients;
    std::vector<WarpPiece> pieces;
    // The segment end when planning runs through the segment, 301 when the limit stops it at
    // transient 300, and 0 where the lengths are equal or the source span is empty.
    std::uint64_t reach;
  } cases[] = {
      {"window around 300",
       {0, 1000, 0, 2000, true, true},
       2000,
       {300},
       {{0, 290, 0, 590, true, false},
        {290, 340, 590, 640, false, false},
        {340, 1000, 640, 2000, false, true}},
       1000},
      {"limit inside the window",
       {0, 1000, 0, 2000, true, true},
       600,
       {300},
       {{0, 290, 0, 590, true, false}, {290, 340, 590, 640, false, false}},
       301},
      {"piece before the window beyond a factor of 4",
       {0, 1000, 0, 5000, true, true},
       5000,
       {300},
       {{0, 1000, 0, 5000, true, true}},
       1000},
      {"equal lengths",
       {0, 1000, 500, 1500, true, false},
       1500,
       {300, 600},
       {{0, 1000, 500, 1500, true, false}},
       0},
      {"window would reach the segment end",
       {0, 1000, 0, 2000, false, false},
       2000,
       {970},
       {{0, 1000, 0, 2000, false, false}},
       1000},
      {"window would start at the current piece start",
       {0, 1000, 0, 2000, false, false},
       2000,
       {300, 345},
       {{0, 290, 0, 590, false, false},
        {290, 340, 590, 640, false, false},
        {340, 1000, 640, 2000, false, false}},
       1000},
      {"transients before the segment are not examined",
       {100, 1100, 100, 2100, false, false},
       2100,
       {5, 50, 400},
       {{100, 390, 100, 690, false, false},
        {390, 440, 690, 740, false, false},
        {440, 1100, 740, 2100, false, false}},
       1100},
      {"empty source span", {7, 7, 0, 10, false, false}, 10, {7}, {{7, 7, 0, 10, false, false}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_transient_windows(c.segment, c.render_limit, 10, 40, c.transients);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->pieces, c.pieces);
    EXPECT_EQ(plan->reach, c.reach);
  }
}

TEST(TransientWindows, PredicateIsAskedBeforeEvery32ndTransientOfTheSegment) {
  // 33 transients inside the segment, none fitting (each window would reach the
  // segment's end), and some before the segment that are never examined.
  std::vector<std::uint64_t> transients = {1, 2, 3};
  // The first window would already end at 1961 + 40 = 2001, one frame past the segment, and the
  // later ones end further out.
  for (std::uint64_t i = 0; i < 33; ++i) transients.push_back(1961 + i);
  int asked = 0;
  auto count = [&] {
    ++asked;
    return false;
  };
  auto plan = plan_transient_windows({1000, 2000, 1000, 3000, false, false}, 3000, 10, 40,
                                     transients, count);
  ASSERT_TRUE(plan);
  // Asked before transients 0 and 32 of the 33. Reach is still the segment end, although no window
  // fitted.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(plan->reach, 2000u);

  auto cancelled = [] { return true; };
  EXPECT_EQ(plan_transient_windows({1000, 2000, 1000, 3000, false, false}, 3000, 10, 40, transients,
                                   cancelled)
                .error(),
            StretchErrorKind::Cancelled);
  EXPECT_EQ(error_text(StretchErrorKind::Cancelled), "time stretch cancelled");
}

TEST(StretchPlanning, FadesMarkDiscontinuitiesOfTheMap) {
  const WsolaProfile p = profile_at(48000);
  // A cut, an ordinary segment, a hold, then another segment.
  const TimeMap map = map_of({{0, 0}, {1000, 0}, {5000, 4000}, {5000, 6000}, {9000, 10000}});
  auto plan = plan_wsola_windows(p, attacks_of({}, 9000), map, 0, 10000);
  ASSERT_TRUE(plan);
  // Source 0..1000 has no output and is dropped; source 5000 at both 4000 and 6000 is a hold of
  // 2000 output frames, which gets no window. Fades go where playback jumps: in after the cut, out
  // before the hold, in after it. The end of the map gets none.
  EXPECT_EQ(plan->windows, (std::vector<StretchWindow>{{1000, 5000, 0, 4000, true, true},
                                                       {5000, 9000, 6000, 10000, true, false}}));
}

// The ratio error names the source span of the offending segment: 500 frames to 2500 is a factor
// of 5. It is reported although the request 0..10 ends inside the first segment, so segments
// beyond the request are checked too. Exactly 4 is still accepted, as the check after the loop
// shows.
TEST(StretchPlanning, RejectsBadRequests) {
  const WsolaProfile p = profile_at(48000);
  const auto list = attacks_of({}, 1000);
  struct Case {
    AttackList attacks;
    TimeMap map;
    std::uint64_t start, end;
    StretchError error;
  } cases[] = {
      {list, map_of({{0, 0}, {1000, 5000}}), 0, 5000, StretchError::unsupported_ratio(0, 1000)},
      {list, map_of({{0, 0}, {500, 500}, {1000, 3000}}), 0, 10,
       StretchError::unsupported_ratio(500, 1000)},
      {list, TimeMap::identity(1000), 0, 1001, StretchErrorKind::RenderRange},
      {list, TimeMap::identity(1000), 600, 500, StretchErrorKind::RenderRange},
      {list, TimeMap::identity(999), 0, 10, StretchErrorKind::SourceFormat},
      {attacks_of({}, 1000, 44100), TimeMap::identity(1000), 0, 10, StretchErrorKind::SourceFormat},
      {attacks_of({}, 1), TimeMap{}, 0, 0, StretchErrorKind::SourceFormat},
      {attacks_of({}, 0), TimeMap{}, 0, 1, StretchErrorKind::RenderRange},
  };
  for (const auto& c : cases) {
    auto plan = plan_wsola_windows(p, c.attacks, c.map, c.start, c.end);
    ASSERT_FALSE(plan.has_value()) << c.error;
    EXPECT_EQ(plan.error(), c.error);
  }
  EXPECT_TRUE(plan_wsola_windows(p, list, map_of({{0, 0}, {1000, 4000}}), 0, 4000));
  // No frames, an empty map and an empty range agree with one another, so this is a valid plan
  // with no windows.
  auto empty = plan_wsola_windows(p, attacks_of({}, 0), TimeMap{}, 0, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->windows.empty());
  EXPECT_EQ(empty->support_end, 0u);

  pcm::CancelToken token;
  token.cancel();
  EXPECT_EQ(plan_wsola_windows(p, list, TimeMap::identity(1000), 0, 10, token).error(),
            StretchError(StretchErrorKind::Cancelled));
}

TEST(StretchPlanning, RenderAttacksCarriesAttacksToOutputTime) {
  // Doubles source 0..1000, cuts 1000..2000, then halves 2000..3000. In the halved part 2500 gives
  // 2000 + 500 / 2 = 2250, and 2999 gives 2000 + 999 / 2 = 2499.5, truncated to 2499.
  const TimeMap map = map_of({{0, 0}, {1000, 2000}, {2000, 2000}, {3000, 2500}});
  auto out = render_attacks(attacks_of({0, 1, 500, 1500, 2500, 2999}, 3000), map);
  ASSERT_TRUE(out);
  // 1 → 2; 1500 lies in the cut; 2999 → 2000 + 1999·500/1000 = 2999 - truncates to 2499.
  EXPECT_EQ(out->attacks, (std::vector<std::uint64_t>{0, 2, 1000, 2250, 2499}));
  EXPECT_EQ(out->frames, 2500u);
  EXPECT_EQ(render_attacks(attacks_of({}, 10), map).error(),
            StretchError(StretchErrorKind::SourceFormat));
  // Merged: two attacks landing on one output frame.
  auto merged = render_attacks(attacks_of({10, 11}, 1000), map_of({{0, 0}, {1000, 250}}));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->attacks, (std::vector<std::uint64_t>{2}));
}

TEST(StretchPlanning, NormalizeRangesSortsDropsAndMerges) {
  std::vector<FrameSpan> many;
  // Built from the last span to the first, so sorting has work to do.
  for (std::uint64_t i = 30; i-- > 0;) many.push_back({i * 10, i * 10 + 5});
  many.push_back({3, 12});
  many.push_back({7, 7});
  auto out = normalize_ranges(many);
  // {3, 12} joins 0..5 and 10..15 into 0..15, which turns 30 spans into 29; {7, 7} is empty and
  // vanishes.
  ASSERT_EQ(out.size(), 29u);
  EXPECT_EQ(out[0], (FrameSpan{0, 15}));
  EXPECT_EQ(out[1], (FrameSpan{20, 25}));
  // Spans that merely touch are merged, and a reversed one is dropped.
  EXPECT_EQ(normalize_ranges({{5, 10}, {10, 12}, {1, 0}}), (std::vector<FrameSpan>{{5, 12}}));
}

TEST(StretchPlanning, ChangedRangesFollowTheEditedFramesAndWindows) {
  const WsolaProfile p = profile_at(48000);
  const auto list = attacks_of({24000}, 48000);
  const TimeMap map = map_of({{0, 0}, {12000, 12000}, {48000, 60000}});
  auto plan = plan_wsola_windows(p, list, map, 0, 60000);
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->windows.front().is_copy());

  auto same = changed_render_ranges(*plan, *plan, {});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
  // Inside the copy window: exactly the edited frames.
  auto copy_edit = changed_render_ranges(*plan, *plan, {{1000, 1100}, {1050, 1200}});
  ASSERT_TRUE(copy_edit);
  EXPECT_EQ(*copy_edit, (std::vector<FrameSpan>{{1000, 1200}}));
  // Inside a stretched window: the whole window.
  auto stretched_edit = changed_render_ranges(*plan, *plan, {{13000, 13001}});
  ASSERT_TRUE(stretched_edit);
  ASSERT_EQ(stretched_edit->size(), 1u);
  EXPECT_EQ((*stretched_edit)[0].start, 12000u);

  // A moved marker: windows that differ are reported from both plans.
  auto moved = plan_wsola_windows(
      p, list, map_of({{0, 0}, {12000, 12000}, {48000, 59000}, {48000, 60000}}), 0, 60000);
  ASSERT_TRUE(moved);
  auto after_move = changed_render_ranges(*plan, *moved, {});
  ASSERT_TRUE(after_move);
  // Both plans copy 0..12000 alike, so that part is left out of the result.
  EXPECT_EQ(*after_move, (std::vector<FrameSpan>{{12000, 60000}}));

  auto other_selection = plan_wsola_windows(p, list, map, 0, 50000);
  ASSERT_TRUE(other_selection);
  EXPECT_EQ(changed_render_ranges(*plan, *other_selection, {}).error(),
            StretchError(StretchErrorKind::SourceFormat));
  // The source has 48000 frames, so an edited span ending at 48001 is refused.
  EXPECT_EQ(changed_render_ranges(*plan, *plan, {{0, 48001}}).error(),
            StretchError(StretchErrorKind::SourceFormat));
}

TEST(StretchPlanning, BindingChecksThePartialBuffer) {
  const WsolaProfile p = profile_at(48000);
  auto plan =
      plan_wsola_windows(p, attacks_of({}, 48000), map_of({{0, 0}, {48000, 72000}}), 24000, 30000);
  ASSERT_TRUE(plan);
  ASSERT_LT(plan->support_start, plan->support_end);
  // The buffer holds just the planned support, and the offset tells bind where it lies in the
  // source. One frame later, or one frame shorter, and the plan is no longer covered.
  const std::uint64_t n = plan->support_end - plan->support_start;
  const auto fits = mono(std::vector<float>(n), 48000);
  EXPECT_TRUE(StretchRenderSource::bind(p, *plan, fits, plan->support_start));
  const auto format = StretchError(StretchErrorKind::SourceFormat);
  EXPECT_EQ(StretchRenderSource::bind(p, *plan, fits, plan->support_start + 1).error(), format);
  EXPECT_EQ(StretchRenderSource::bind(p, *plan, mono(std::vector<float>(n - 1), 48000),
                                      plan->support_start)
                .error(),
            format);
  EXPECT_EQ(
      StretchRenderSource::bind(p, *plan, mono(std::vector<float>(n), 44100), plan->support_start)
          .error(),
      format);
  // This buffer covers the support but is one frame longer than the 48000-frame source, so it is
  // refused.
  EXPECT_EQ(StretchRenderSource::bind(p, *plan, mono(std::vector<float>(48001), 48000), 0).error(),
            format);
  // Offset plus length would overflow 64 bits, which is reported as Capacity rather than
  // SourceFormat.
  EXPECT_EQ(
      StretchRenderSource::bind(p, *plan, fits, std::numeric_limits<std::uint64_t>::max()).error(),
      StretchError(StretchErrorKind::Capacity));
}

}  // namespace
}  // namespace resample
