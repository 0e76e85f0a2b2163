/*
 * Checks a paged peak profile that yields attacks and can be repaired page by page after an edit.
 * Building goes from a buffer through a source view to pages of blocks; attack detection then
 * works on the profile. After an edit the changed output is widened to whole pages, rendered and
 * put back with a refresh, and detection must then agree with a scan of the complete new audio.
 * Refused or cancelled refreshes must leave the pages as they were.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pcm/cancel_token.h"
#include "resample/peak_profile.h"
#include "resample/stretch_plan.h"
#include "resample/wsola_render.h"
#include "stretch_fixtures.h"

namespace resample {
namespace {

using test::mono;
using test::stereo;

PeakProfile build(const pcm::AudioBuffer& b) {
  auto view = StretchSourceView::create(b, b.sample_rate);
  EXPECT_TRUE(view);
  auto profile = PeakProfile::build(*view);
  EXPECT_TRUE(profile) << profile.error();
  return *profile;
}

AttackList attacks_of(const PeakProfile& p) {
  auto a = p.attacks(pcm::CancelToken{});
  EXPECT_TRUE(a);
  return *a;
}

// Blocks are rate / 1000 frames, truncated, and a page holds 256 of them: 44100 gives 44 × 256 =
// 11264. At 8000, 5000 frames leave 5000 - 4096 = 904 for the last page, or 113 blocks of 8.
TEST(StretchPeakProfile, PagesAndBlocksFollowTheRate) {
  struct Case {
    std::uint32_t rate;
    std::uint64_t frames, page_frames, pages, last_page_blocks;
  } cases[] = {
      {44100, 30000, 11264, 3, 170},  // 30000 - 22528 = 7472 frames: 169 blocks of 44 and a short
                                      // one
      {48000, 12288, 12288, 1, 256}, {8000, 5000, 2048, 3, 113}, {192000, 100, 49152, 1, 1},
      {1500, 600, 256, 3, 88},       {48000, 0, 12288, 0, 0},
  };
  for (const auto& c : cases) {
    const PeakProfile p = build(mono(std::vector<float>(c.frames), c.rate));
    EXPECT_EQ(p.page_frames(), c.page_frames) << c.rate;
    EXPECT_EQ(p.frames(), c.frames);
    ASSERT_EQ(p.pages().size(), c.pages) << c.rate;
    if (c.pages > 0) {
      EXPECT_EQ(p.pages().back()->blocks(), c.last_page_blocks) << c.rate;
      for (std::uint32_t end : p.pages().back()->block_ends) EXPECT_EQ(end, 0u);  // silence
    }
  }
  EXPECT_TRUE(attacks_of(build(mono({}, 48000))).attacks.empty());
  // 257000 Hz would need blocks of 257 frames, but offsets inside a block are stored as uint8_t,
  // which ends at 255.
  const auto too_fast = mono(std::vector<float>(10), 257000);
  EXPECT_EQ(PeakProfile::build(*StretchSourceView::create(too_fast, 257000)).error(),
            StretchError(StretchErrorKind::SourceFormat));
}

TEST(StretchPeakProfile, RecordsEveryRiseOfABlock) {
  std::vector<float> s(2000, 0.0f);
  const float rise[] = {0.1f, -0.05f, 0.2f, 0.2f, -0.3f};
  std::copy(std::begin(rise), std::end(rise), s.begin() + 8);  // block 1 at 8000 Hz
  const PeakProfile p = build(mono(s, 8000));
  const PeakPage& page = *p.pages()[0];
  // Peaks hold magnitudes that exceed everything earlier in their block. 0.05 is below 0.1 and the
  // second 0.2 is no rise, so offsets 0, 2 and 4 remain. block_ends is a running count: 0 before
  // the rises, 3 from block 1 to the end.
  EXPECT_EQ(page.peaks, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(page.offsets, (std::vector<std::uint8_t>{0, 2, 4}));
  EXPECT_EQ(page.block_ends[0], 0u);
  EXPECT_EQ(page.block_ends[1], 3u);
  EXPECT_EQ(page.block_ends.back(), 3u);
  // 2000 frames make 250 blocks with a 4-byte end apiece; the 3 peaks take 4 bytes each and the 3
  // offsets 1 byte each.
  EXPECT_EQ(p.footprint_bytes(), 48 + 8 * p.pages().capacity() + 48 + 4 * 250 + 4 * 3 + 3);
  EXPECT_EQ(attacks_of(p).attacks, (std::vector<std::uint64_t>{8}));

  // Stereo takes the larger channel; the first frame above 0.006 is the attack.
  std::vector<float> l(2000, 0.0f), r(2000, 0.0f);
  l[20] = 0.004f;
  r[21] = 0.007f;
  EXPECT_EQ(attacks_of(build(stereo(l, r, 8000, true))).attacks, (std::vector<std::uint64_t>{21}));
}

// An empty span comes back unchanged, not widened. The last page ends with the source at 5000, so
// 4500..5000 grows to 4096..5000, while an end of 5001 is refused.
TEST(StretchPeakProfile, ExpandToPagesWidensToWholePages) {
  const PeakProfile p = build(mono(std::vector<float>(5000), 8000));  // pages of 2048
  struct Case {
    std::uint64_t start, end;
    std::optional<FrameSpan> out;
  } cases[] = {
      {5, 5, FrameSpan{5, 5}},
      {3000, 3100, FrameSpan{2048, 4096}},
      {4500, 5000, FrameSpan{4096, 5000}},
      {0, 1, FrameSpan{0, 2048}},
      {2048, 4096, FrameSpan{2048, 4096}},
      {4500, 5001, std::nullopt},
      {3000, 2000, std::nullopt},  // reversed
  };
  for (const auto& c : cases) {
    auto r = p.expand_to_pages(c.start, c.end);
    if (c.out) {
      ASSERT_TRUE(r) << c.start;
      EXPECT_EQ(*r, *c.out);
    } else {
      EXPECT_EQ(r.error(), StretchError(StretchErrorKind::SourceFormat));
    }
  }
}

TEST(StretchPeakProfile, RefreshReplacesOnlyTheCoveredPages) {
  auto signal = test::voice(5000, 8000, 1500, 21);
  PeakProfile p = build(mono(signal, 8000));
  // Copies the page pointers, so comparisons with it ask whether a page is the same object, not
  // whether its contents match.
  const auto before = p.pages();
  const pcm::CancelToken token;
  const auto format = StretchError(StretchErrorKind::SourceFormat);
  // Each entry breaks one condition: 2000 to 4096 has the right length of 2096 but a start off the
  // page grid. An end off the grid, like 4000, is refused unless it is the end of the source, as
  // 5000 is below.
  struct Bad {
    std::uint64_t start, end, frames;
    std::uint32_t rate;
  } bad[] = {
      {2048, 4096, 2047, 8000},  // wrong length
      {2000, 4096, 2096, 8000},  // not page aligned
      {2048, 4000, 1952, 8000},
      {2048, 4096, 2048, 16000},  // other rate
  };
  for (const auto& c : bad) {
    EXPECT_EQ(
        p.refresh_range(c.start, c.end, mono(std::vector<float>(c.frames), c.rate), token).error(),
        format);
    EXPECT_EQ(p.pages(), before);
  }
  pcm::CancelToken cancelled;
  cancelled.cancel();
  // Range, length and rate are valid here, so cancellation is the sole reason to fail.
  EXPECT_EQ(p.refresh_range(2048, 4096, mono(std::vector<float>(2048), 8000), cancelled).error(),
            StretchError(StretchErrorKind::Cancelled));
  EXPECT_EQ(p.attacks(cancelled).error(), StretchError(StretchErrorKind::Cancelled));
  EXPECT_EQ(p.pages(), before);

  // A new burst on page 1 only.
  for (std::size_t i = 3000; i < 3100; ++i) signal[i] = 0.9f;
  ASSERT_TRUE(p.refresh_range(2048, 4096, test::frames_of(mono(signal, 8000), 2048, 4096), token));
  EXPECT_EQ(p.pages()[0], before[0]);
  EXPECT_NE(p.pages()[1], before[1]);
  EXPECT_EQ(p.pages()[2], before[2]);
  const PeakProfile fresh = build(mono(signal, 8000));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.pages()[i]->peaks, fresh.pages()[i]->peaks);
    EXPECT_EQ(p.pages()[i]->block_ends, fresh.pages()[i]->block_ends);
  }
  EXPECT_EQ(attacks_of(p), attacks_of(fresh));
  // The last, shorter page refreshes up to the end.
  ASSERT_TRUE(p.refresh_range(4096, 5000, test::frames_of(mono(signal, 8000), 4096, 5000), token));
}

// The sample-level scan of a source and the profile's detection share one law.
TEST(StretchPeakProfile, AttacksEqualThePrepareScan) {
  struct Case {
    std::uint32_t rate;
    int channels;
    std::uint32_t seed;
  } cases[] = {{48000, 1, 1}, {44100, 2, 2}, {8000, 1, 3}, {22050, 2, 4}};
  for (const auto& c : cases) {
    const std::size_t frames = c.rate * 2;
    const auto l = test::voice(frames, c.rate, c.rate / 5, c.seed);
    const auto src =
        c.channels == 1
            ? mono(l, c.rate)
            : stereo(l, test::voice(frames, c.rate, c.rate / 5, c.seed + 9), c.rate, false);
    const auto scan = WsolaProfile::create(c.rate)->prepare(src);
    ASSERT_TRUE(scan);
    // Guards against two empty lists comparing equal.
    EXPECT_GE(scan->attacks.size(), 5u);
    EXPECT_EQ(attacks_of(build(src)), *scan) << c.rate;
  }
}

// The engine's loop after an edit: find what changed, widen it to pages, render
// exactly that, refresh the profile and detect again.
TEST(StretchPeakProfile, AttacksAfterAPartialReRenderEqualAFullScan) {
  const std::uint32_t rate = 48000;
  const WsolaProfile wsola = *WsolaProfile::create(rate);
  auto signal = test::voice(rate * 2, rate, rate / 4, 31);
  // Stretches by 1.5, then squeezes by 0.5, then stretches by 1.67.
  const auto map = *TimeMap::from_points({{0, 0}, {30000, 45000}, {60000, 60000}, {96000, 120000}});
  // Returns the audio and hands the plan out through the reference, since both plans are needed
  // later to find what changed.
  auto render_all = [&](const pcm::AudioBuffer& src, StretchPlan& plan) {
    plan = *plan_wsola_windows(wsola, *wsola.prepare(src), map, 0, map.render_end());
    return *render_stretch_plan(wsola, plan, 0, map.render_end(),
                                *StretchSourceView::create(src, rate));
  };
  StretchPlan old_plan;
  const auto voice_before = render_all(mono(signal, rate), old_plan);
  PeakProfile profile = build(voice_before);

  // Edit: a loud new onset inside a rest of the source.
  for (std::size_t i = 72200; i < 72700; ++i) signal[i] = 0.95f * (i % 3 == 0 ? 1.0f : -0.5f);
  const auto edited = mono(signal, rate);
  StretchPlan new_plan;
  const auto voice_after = render_all(edited, new_plan);
  auto changed = changed_render_ranges(old_plan, new_plan, {{72200, 72700}});
  ASSERT_TRUE(changed);
  ASSERT_FALSE(changed->empty());
  const auto view = *StretchSourceView::create(edited, rate);
  // refresh_range wants whole pages, so the range is widened first and the new plan is rendered
  // for exactly that span.
  for (const FrameSpan& c : *changed) {
    auto pages = profile.expand_to_pages(c.start, c.end);
    ASSERT_TRUE(pages);
    auto part = render_stretch_plan(wsola, new_plan, pages->start, pages->end, view);
    ASSERT_TRUE(part);
    ASSERT_TRUE(profile.refresh_range(pages->start, pages->end, *part, pcm::CancelToken{}));
  }
  const AttackList full = *wsola.prepare(voice_after);
  EXPECT_EQ(attacks_of(profile), full);
  EXPECT_NE(attacks_of(build(voice_before)), full);  // the edit did change the attacks
}

}  // namespace
}  // namespace resample
