/*
 * Tests how a sample asset is validated, turned into a chain of ever shorter levels, and read back
 * at a position and playback ratio. Each level is a windowed-sinc resampling of the one below, and
 * larger ratios read higher levels or a blend of two neighbours. A level layout is planned first;
 * the reserved build then needs a reservation that matches the planned total exactly. The batched
 * reads are compared with single reads, within rounding or bit for bit, and a batch counter shows
 * how much work they did.
 */
#include "synth/prepared_sample.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace synth {
namespace {

// With two channels the points are interleaved left and right, so the number of frames is half the
// number of points.
SampleAsset asset_of(std::vector<float> points, std::uint8_t channels = 1, SampleBankId id = 1,
                     bool looped = false) {
  SampleAsset a;
  a.id = id;
  a.channels = channels;
  a.points = std::move(points);
  a.looped = looped;
  return a;
}

std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) / static_cast<float>(n);
  return v;
}
std::vector<float> sine(std::size_t n, double cycles_per_frame) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles_per_frame * i));
  return v;
}

// Returns the message of the failed check, which lets tests show which of several broken rules is
// reported first.
std::string error_of(std::span<const SampleAsset> bank) {
  const auto r = validate_sample_bank(bank);
  return r ? "ok" : r.error().message;
}

// The windowed-sinc sum written out: the taps interpolated between two phase rows and
// two bandwidth blocks of the shared table, over 64 samples from floor(x) - 31.
double reference_read(const std::vector<float>& ch, double x, double ratio, bool wrap) {
  const dsp::SincTable& t = dsp::SincTable::get();
  const double fl = std::floor(x);
  const double phase = 512.0 * (x - fl);
  std::size_t g = static_cast<std::size_t>(std::floor(phase));
  double pf = phase - static_cast<double>(g);
  // A tiny negative x has floor -1, and x - floor can round up to 1, giving phase 512. Using row
  // 511 with full weight on its neighbour gives the same value without reading past the last row.
  if (g >= 512) {
    g = 511;
    pf = 1.0;
  }
  // Ratio 1 gives band 0, 1.5 gives 16 and 2 or more gives 32. The top value is again expressed as
  // the last pair of blocks with fraction 1.
  const double band = 32.0 * std::clamp(ratio - 1.0, 0.0, 1.0);
  std::size_t k = static_cast<std::size_t>(std::floor(band));
  double bf = band - static_cast<double>(k);
  if (k >= 32) {
    k = 31;
    bf = 1.0;
  }
  const std::int64_t n = static_cast<std::int64_t>(ch.size());
  const std::int64_t start = static_cast<std::int64_t>(fl) - 31;
  double sum = 0.0;
  for (std::size_t j = 0; j < 64; ++j) {
    const double tap = (1 - pf) * (1 - bf) * t.row(k, g)[j] + pf * (1 - bf) * t.row(k, g + 1)[j] +
                       (1 - pf) * bf * t.row(k + 1, g)[j] + pf * bf * t.row(k + 1, g + 1)[j];
    std::int64_t i = start + static_cast<std::int64_t>(j);
    // The remainder of a negative number is negative in C++, hence the added n before the second
    // remainder. Without wrapping, the first or last frame is repeated past the edge.
    i = wrap ? ((i % n) + n) % n : std::clamp<std::int64_t>(i, 0, n - 1);
    sum += tap * ch[static_cast<std::size_t>(i)];
  }
  return sum;
}

TEST(PreparedLevels, LevelChainLengthsAndScales) {
  struct Case {
    std::size_t frames;
    std::vector<std::size_t> level_frames;
    std::vector<double> scales;
  };
  // Each level has half the frames of the one below, rounded up, until one frame is left. The
  // scale is source frames over level frames, so 3 frames give 3 / 2 = 1.5 and then 3.
  const Case cases[] = {
      {1, {}, {}},
      {2, {1}, {2.0}},
      {3, {2, 1}, {1.5, 3.0}},
      {8, {4, 2, 1}, {2.0, 4.0, 8.0}},
  };
  for (const Case& c : cases) {
    const auto p = PreparedLevels::build(asset_of(ramp(c.frames)));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->levels->levels.size(), c.level_frames.size()) << c.frames;
    for (std::size_t i = 0; i < c.level_frames.size(); ++i) {
      EXPECT_EQ(p->levels->levels[i].left.size(), c.level_frames[i]);
      EXPECT_EQ(p->levels->levels[i].scale, c.scales[i]);
    }
  }
  // The largest asset has 2097152 = 2^21 points, so it takes exactly 21 halvings to reach one
  // frame.
  const SampleAsset big = asset_of(std::vector<float>(kMaxSamplePoints, 0.0f));
  const auto layout = LevelLayout::plan(big);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->level_count, 21u);
  EXPECT_EQ(layout->level_frames[20], 1u);
}

TEST(PreparedLevels, LevelFramesAreWindowedSincReadsOfTheLevelBelow) {
  for (bool looped : {false, true}) {
    const auto p = PreparedLevels::build(asset_of(sine(37, 0.05), 1, 1, looped));
    ASSERT_TRUE(p);
    const SampleLevel& l1 = p->levels->levels[0];
    const std::vector<float>& src = p->levels->source->left;
    // Halving 37 gives 19 frames, so neighbouring frames lie 37 / 19 source frames apart, not 2.
    // Using 2 would make the level drift against the source.
    const double r = 37.0 / 19.0;
    ASSERT_EQ(l1.left.size(), 19u);
    // The first two and last two frames use taps beyond the ends, where looped and clamped sources
    // differ; frame 9 lies in the middle.
    for (std::size_t i : {0u, 1u, 9u, 17u, 18u}) {
      EXPECT_NEAR(l1.left[i], reference_read(src, i * r, r, looped), 2e-6) << looped << " " << i;
    }
  }
}

TEST(PreparedLevels, MonoSourcesKeepBothChannelsEqual) {
  const auto p = PreparedLevels::build(asset_of(sine(50, 0.1)));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->levels->source->left, p->levels->source->right);
  for (const SampleLevel& l : p->levels->levels) EXPECT_EQ(l.left, l.right);
  const auto s = PreparedLevels::build(asset_of({0.1f, -0.1f, 0.2f, -0.2f}, 2));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->levels->source->left, (std::vector<float>{0.1f, 0.2f}));
  EXPECT_EQ(s->levels->source->right, (std::vector<float>{-0.1f, -0.2f}));
}

TEST(SampleAssets, ChecksAndTexts) {
  SampleAsset bad_rate = asset_of({0.0f}, 1, 3);
  bad_rate.source_rate = 7999;
  SampleAsset bad_root = asset_of({0.0f}, 1, 3);
  bad_root.root_frequency = NAN;
  // The limit of 4 is inclusive. The next asset holds the first float above 4, so the two bracket
  // the limit as closely as floats allow.
  SampleAsset at_four = asset_of({0.0f, 4.0f, -4.0f});
  SampleAsset past_four = asset_of({0.0f, 0.0f, 4.0000005f});
  SampleAsset nan_point = asset_of({NAN}, 1, 9);
  SampleAsset no_channels = asset_of({0.0f}, 0, 2);
  struct Case {
    SampleAsset a;
    std::string text;
  };
  // Messages name the asset's id and, for a bad value, the index of the point. Three points in two
  // channels fail because they do not form whole frames.
  const Case cases[] = {
      {bad_rate, "invalid sample 3 source rate/root frequency"},
      {bad_root, "invalid sample 3 source rate/root frequency"},
      {asset_of({0.0f, 0.0f, 0.0f}, 2, 7),
       "invalid sample 7 mono/stereo frame shape or point budget"},
      {asset_of({}, 1, 7), "invalid sample 7 mono/stereo frame shape or point budget"},
      {no_channels, "invalid sample 2 mono/stereo frame shape or point budget"},
      {at_four, "ok"},
      {past_four, "invalid sample 1 PCM value 2; expected finite +/-4"},
      {nan_point, "invalid sample 9 PCM value 0; expected finite +/-4"},
  };
  for (const Case& c : cases) {
    const auto r = validate_sample_asset(c.a);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.text);
  }
  // Creating the data directly replaces non-finite points with 0, where validating an asset
  // reports them as errors.
  const auto direct = SampleData::create({NAN, 1.0f}, {2.0f, INFINITY}, 48000);
  ASSERT_TRUE(direct);
  EXPECT_EQ((*direct)->left, (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ((*direct)->right, (std::vector<float>{2.0f, 0.0f}));
  EXPECT_EQ(SampleData::create({1.0f}, {1.0f}, 0).error().message,
            "sample data has zero sample rate");
  EXPECT_EQ(SampleData::create({}, {}, 1).error().message, "sample data has zero frames");
  EXPECT_EQ(SampleData::create({1.0f}, {1.0f, 2.0f}, 1).error().message,
            "stereo sample channel lengths differ: left=1, right=2");
}

TEST(SampleAssets, BankChecks) {
  std::vector<SampleAsset> seventeen;
  for (SampleBankId i = 0; i < 17; ++i) seventeen.push_back(asset_of({}, 1, i));  // invalid, too
  EXPECT_EQ(error_of(seventeen), "at most 16 sample banks");
  // The second asset is also empty, so the expected text shows that the duplicate id is reported
  // ahead of the invalid shape.
  std::vector<SampleAsset> dup{asset_of({0.0f}, 1, 5), asset_of({}, 1, 5)};
  EXPECT_EQ(error_of(dup), "duplicate sample identity");
  // The point budget covers the whole bank: these two assets fill it exactly, and the single point
  // added below goes over it.
  std::vector<SampleAsset> full{asset_of(std::vector<float>(kMaxSamplePoints - 1, 0.0f), 1, 4),
                                asset_of({0.0f}, 1, 2)};
  EXPECT_EQ(error_of(full), "ok");
  full.push_back(asset_of({0.0f}, 1, 9));
  EXPECT_EQ(error_of(full), "at most 2097152 sample PCM points");
  std::vector<SampleAsset> order{asset_of({0.0f}, 1, 8), asset_of({0.0f}, 1, 3),
                                 asset_of({0.0f}, 1, 5)};
  // The result is a list of references ordered by id, whatever order the input had.
  const auto sorted = validate_sample_bank(order);
  ASSERT_TRUE(sorted);
  EXPECT_EQ((*sorted)[0]->id, 3u);
  EXPECT_EQ((*sorted)[2]->id, 8u);
}

TEST(PreparedLevels, ReservedBuildAccountsExactlyWhatItHolds) {
  const dsp::ResourcePool pool({1u << 20, 100});
  const SampleAsset a = asset_of(sine(100, 0.01), 2);
  const auto layout = LevelLayout::plan(a);
  ASSERT_TRUE(layout);
  // One hundred interleaved points are 50 stereo frames: 2 channels x 50 x 4 bytes = 400 bytes in
  // two allocations.
  EXPECT_EQ(layout->source, (dsp::StorageSize{400, 2}));
  EXPECT_EQ(layout->level_count, 6u);  // 25, 13, 7, 4, 2, 1
  // Six levels with two channel vectors each make 12 allocations, and the vector of levels itself
  // is one more.
  EXPECT_EQ(layout->levels.allocations, 13u);
  {
    // A reservation just one byte too large is refused. It was moved into the call, so it is given
    // back on failure as well and the pool returns to zero.
    auto wrong = pool.reserve(layout->total.bytes + 1, layout->total.allocations);
    ASSERT_TRUE(wrong);
    const auto r = PreparedLevels::build_reserved(*layout, std::move(*wrong));
    ASSERT_FALSE(r);
    EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
  }
  {
    auto exact = pool.reserve(layout->total.bytes, layout->total.allocations);
    ASSERT_TRUE(exact);
    const auto r = PreparedLevels::build_reserved(*layout, std::move(*exact));
    ASSERT_TRUE(r);
    // The built levels keep the reservation for as long as they live; the check after this block
    // sees it returned.
    EXPECT_EQ(pool.reserved(), layout->total);
    // What the plan counted is what the build holds.
    const PreparedLevels& p = *r->levels;
    // Counts capacity, not size, so spare room in a vector would break the match with the plan.
    std::uint64_t bytes = (p.source->left.capacity() + p.source->right.capacity()) * 4 +
                          p.levels.capacity() * sizeof(SampleLevel);
    for (const SampleLevel& l : p.levels) bytes += (l.left.capacity() + l.right.capacity()) * 4;
    EXPECT_EQ(bytes, layout->total.bytes);
    const auto free = PreparedLevels::build(a);
    ASSERT_TRUE(free);
    for (std::size_t i = 0; i < p.levels.size(); ++i)
      EXPECT_EQ(p.levels[i].left, free->levels->levels[i].left);
  }
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{0, 0}));
  SampleAsset invalid = a;
  invalid.points[3] = 9.0f;
  auto res = pool.reserve(layout->total.bytes, layout->total.allocations);
  const auto r = PreparedLevels::build_reserved(LevelLayout{*layout}, std::move(*res));
  EXPECT_TRUE(r);  // the layout still names the valid asset
  // Planning looks at the shape only, so a point out of range passes here and is reported by the
  // build. A wrong shape already fails in planning, as the last check shows.
  const auto bad_layout = LevelLayout::plan(invalid);
  auto res2 = pool.reserve(bad_layout->total.bytes, bad_layout->total.allocations);
  const auto r2 = PreparedLevels::build_reserved(*bad_layout, std::move(*res2));
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error().patch->message, "invalid sample 1 PCM value 3; expected finite +/-4");
  EXPECT_EQ(LevelLayout::plan(asset_of({0.0f}, 2)).error(), dsp::StorageLayoutError::InvalidShape);
}

TEST(PreparedLevels, ReadsChooseAndBlendLevels) {
  const auto prepared = PreparedLevels::build(asset_of(sine(64, 0.03)));
  ASSERT_TRUE(prepared);
  const PreparedLevels& p = *prepared->levels;
  const double pos = 20.3;
  // Up to ratio 1 the source alone is read, without blending.
  for (double r : {0.0, 0.5, 1.0}) EXPECT_EQ(p.read(pos, r), p.read_level(0, pos, r)) << r;
  // Only the magnitude of the ratio counts, so a negative one reads the same frame.
  EXPECT_EQ(p.read(pos, -1.5), p.read(pos, 1.5));
  const StereoFrame a = p.read_level(0, pos, 1.5);
  const StereoFrame b = p.read_level(1, pos, 1.5);
  // The blend weight is linear in the ratio: 1.5 lies halfway between 1 and 2. A logarithmic
  // weight would be about 0.585.
  EXPECT_EQ(p.read(pos, 1.5).left, static_cast<float>(0.5 * a.left + 0.5 * b.left));
  // Level 1 has half the frames, so position and ratio are both divided by its scale of 2: 20.3
  // becomes 10.15 and 1.5 becomes 0.75. Built levels start at index 0, so levels[0] is read level
  // 1.
  const dsp::SincSample half = dsp::SincWindow::address(*p.kernel, p.levels[0].left,
                                                        p.levels[0].right, pos / 2.0, 0.75, false);
  EXPECT_EQ(b.left, half.left);
  EXPECT_EQ(p.read(pos, 2.0), p.read_level(1, pos, 2.0));
  // Far above the top level: the 1-frame level at kernel ratio 2.
  EXPECT_EQ(p.read(pos, 1e6), p.read_level(6, pos, 1e6));
  // Non-finite positions and NaN ratios read as 0, while finite positions outside the sample are
  // held at the first or last frame, here 63.
  EXPECT_EQ(p.read(NAN, 1.0), p.read(0.0, 1.0));
  EXPECT_EQ(p.read(INFINITY, 1.0), p.read(0.0, 1.0));
  EXPECT_EQ(p.read(pos, NAN), p.read(pos, 0.0));
  EXPECT_EQ(p.read(-1.0, 1.0), p.read(0.0, 1.0));
  EXPECT_EQ(p.read(500.0, 1.0), p.read(63.0, 1.0));

  const auto looped = PreparedLevels::build(asset_of(sine(64, 0.03), 1, 1, true));
  // A looped source wraps instead: -1 is the last of its 64 frames.
  EXPECT_EQ(looped->levels->read(-1.0, 1.0), looped->levels->read(63.0, 1.0));
  EXPECT_NEAR(looped->levels->read(-1.0, 1.0).left,
              reference_read(looped->levels->source->left, 63.0, 1.0, true), 2e-6);
}

TEST(PreparedLevels, LaneReadsAgreeWithSingleReads) {
  const auto prepared = PreparedLevels::build(asset_of(sine(300, 0.02), 1, 1, true));
  const PreparedLevels& p = *prepared->levels;
  // Allows one floating-point step at x, because the lane code may round differently from a single
  // read.
  auto ulp_close = [](float x, float y) {
    return std::fabs(x - y) <= std::fabs(std::nextafter(x, INFINITY) - x);
  };
  const std::array<double, 8> pos{0.0, 3.5, 100.25, 299.9, -4.0, 1e3, 57.0, 12.0};
  const std::array<double, 8> rat{1.0, 1.5, 3.0, 0.25, 7.0, 2.0, -2.5, 40.0};
  const std::uint64_t before = p.lane_batches;
  const auto lanes = p.read_lanes8(pos, rat);
  // One batch reads the lower levels and a second the upper levels, since some of these ratios
  // fall between two levels. The counter is compared before the single reads below can affect it.
  EXPECT_EQ(p.lane_batches - before, 2u);
  for (std::size_t k = 0; k < 8; ++k) {
    const StereoFrame s = p.read(pos[k], rat[k]);
    EXPECT_TRUE(ulp_close(lanes[k].left, s.left) && ulp_close(lanes[k].right, s.right)) << k;
  }
  const std::array<double, 4> pos4{1.0, 2.0, 3.0, 4.5};
  // Ratio 2 falls exactly on level 1, so it needs no blend, and the ratios up to 1 read the
  // source.
  const std::array<double, 4> rat4{0.5, 1.0, 2.0, 0.0};
  const std::uint64_t mid = p.lane_batches;
  const auto four = p.read_lanes4(pos4, rat4);
  EXPECT_EQ(p.lane_batches - mid, 1u);  // every weight is 0
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_TRUE(ulp_close(four[k].left, p.read(pos4[k], rat4[k]).left)) << k;
}

// Many-reads of every size a grain cloud uses: full batches of eight, then batches of
// four (the last one padded), with a second pass only over the reads that blend two
// levels. Each read keeps the bits of the single read, for looped and clamped sources
// and both kernel sets, and only the blending reads cost a second pass.
TEST(PreparedLevels, ManyReadsGiveTheSingleReadBits) {
  // 1.3, 2.9 and 1.77 read with a bandwidth fraction (they take both blocks), the
  // others with none, so batches of either kind form out of interleaved lanes.
  const std::vector<double> mixed = {1.0,   1.5,  0.75, 1.3,  3.0, 2.0, 2.9,
                                     -1.25, 40.0, 1.0,  1.77, 0.5, 6.5, 1.0};
  const std::vector<double> unblended = {1.0, 0.75, -0.5, 1.0, 0.0};
  // Full groups of eight, then the rest in fours, rounded up: 13 reads take 1 + 2 = 3 batches.
  const auto batches = [](std::size_t n) { return n / 8 + (n % 8 + 3) / 4; };
  for (bool looped : {false, true}) {
    for (bool balanced : {false, true}) {
      // 1400 interleaved points make 700 stereo frames.
      SampleAsset a = asset_of(sine(2 * 700, 0.013), 2, 1, looped);
      a.balanced_reads = balanced;
      const auto prepared = PreparedLevels::build(a);
      const PreparedLevels& p = *prepared->levels;
      for (const std::vector<double>* ratios : {&mixed, &unblended}) {
        for (std::size_t count : {0u, 1u, 3u, 4u, 7u, 8u, 13u, 37u, 64u}) {
          std::vector<double> pos(count), rat(count);
          for (std::size_t k = 0; k < count; ++k) {
            // Mixes in positions before the start and past the last frame, 699, so that clamping
            // and wrapping occur beside ordinary reads in one batch.
            pos[k] =
                k % 9 == 4 ? -3.0 : (k % 9 == 5 ? 699.6 : 11.3 * static_cast<double>(k) + 0.37);
            rat[k] = (*ratios)[k % ratios->size()];
          }
          std::vector<StereoFrame> out(count);
          const std::uint64_t before = p.lane_batches;
          p.read_many(pos, rat, out);
          // These ratios have a magnitude of at most 1, so a second pass would show up as extra
          // batches.
          if (ratios == &unblended) {
            EXPECT_EQ(p.lane_batches - before, batches(count)) << count;
          } else {
            // Each pass batches the one-block and two-block reads apart: one more batch.
            EXPECT_LE(p.lane_batches - before, 2 * (batches(count) + 1)) << count;
          }
          for (std::size_t k = 0; k < count; ++k) {
            const StereoFrame s = p.read(pos[k], rat[k]);
            // Compares both channels at once as raw bits, which is stricter than the one-step
            // tolerance used for the fixed-size lane reads.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(s))
                << "looped " << looped << " balanced " << balanced << " count " << count << " read "
                << k;
          }
        }
      }
    }
  }
}

TEST(PreparedLevelsDeath, ReadingPastTheTopLevelAborts) {
  const auto p = PreparedLevels::build(asset_of(ramp(4)));
  // Four frames give built levels of 2 and 1 frames, so read levels 0 to 2 exist and 3 is the
  // first beyond them.
  EXPECT_DEATH(p->levels->read_level(3, 0.0, 1.0), "top level");
  // One more than the 64 reads that the test above performs in a single call.
  std::vector<double> pos(65, 0.0), rat(65, 1.0);
  std::vector<StereoFrame> out(65);
  EXPECT_DEATH(p->levels->read_many(pos, rat, out), "too many lanes");
}

}  // namespace
}  // namespace synth
