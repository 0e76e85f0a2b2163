/*
 * Exercises granular playback from the window shape of one grain up to a full 64-slot cloud. A
 * ramp or sine sample is prepared into read levels, a cloud is built on it, and step() launches,
 * moves, mixes and retires grains one output sample at a time. Settings are passed on each step,
 * while slots, launch clock, random state and counters persist in the cloud, so results depend on
 * the order of calls. Exact comparisons hold the memoised, tabulated and batched paths to direct
 * evaluation, and recorded hashes guard the arithmetic order.
 */
#include "synth/grain_cloud.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string_view>
#include <vector>

#include "synth/sample_nodes.h"
#include "testing/allocation_counter.h"
#include "testing/bits_hash.h"

namespace synth {
namespace {

// A rising ramp of `frames` mono frames at 48 kHz.
PreparedSample ramp_sample(std::size_t frames, std::uint32_t rate = 48000) {
  SampleAsset a;
  a.id = 1;
  a.source_rate = rate;
  a.points.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) a.points[i] = static_cast<float>(i) / frames;
  auto p = PreparedLevels::build(a);
  EXPECT_TRUE(p.has_value());
  return *p;
}

// The slot vector must be as long as the capacity, or construction aborts. The zero-sized cache
// gives a cloud without a window memo, so each window value is computed directly.
GrainCloud cloud_of(const PreparedSample& s, std::size_t capacity, double rate = 48000.0,
                    std::uint32_t seed = 7) {
  GrainResources r;
  r.capacity = capacity;
  r.slots.resize(capacity);
  return GrainCloud(s.levels, rate, std::move(r), seed, GrainWindowCache::create(0, 0, 0, {}));
}

TEST(GrainWindow, ValuesFollowTheSkewedShapes) {
  // The bell's edge value for width 0.5: exp(-0.5 / 0.25) = exp(-2).
  const double e05 = std::exp(-2.0);
  struct Case {
    std::uint64_t frames;
    double width, peak;
    std::uint8_t shape;
    std::uint64_t age;
    double expected;
  };
  // With 101 frames the ages run from 0 to 100, so age 25 is halfway up to a centred peak. Shape 2
  // there is exp(-0.5), less the edge value and rescaled so that the ends reach 0 and the peak 1.
  // Shape 3 is already flat at width 0.5 but still halfway up at width 1. An age past the end,
  // such as 5000, gives 0.
  const Case cases[] = {
      {101, 0.5, 0.5, 0, 50, 1.0},  {101, 0.5, 0.5, 0, 25, 0.5},
      {101, 0.5, 0.5, 1, 25, 0.5},  {101, 0.5, 0.5, 2, 25, (std::exp(-0.5) - e05) / (1.0 - e05)},
      {101, 0.5, 0.5, 2, 50, 1.0},  {101, 0.5, 0.5, 3, 25, 1.0},
      {101, 1.0, 0.5, 3, 25, 0.5},  {101, 0.5, 0.25, 0, 25, 1.0},  // the peak moved to a quarter
      {101, 0.5, 0.25, 1, 25, 1.0}, {101, 0.5, 0.5, 0, 0, 0.0},
      {101, 0.5, 0.5, 0, 100, 0.0}, {101, 0.5, 0.5, 0, 5000, 0.0},
  };
  for (const Case& c : cases) {
    GrainWindow w;
    w.frames = c.frames;
    w.width = c.width;
    w.peak = c.peak;
    w.edge = std::exp(-0.5 / (c.width * c.width));
    w.shape = c.shape;
    EXPECT_NEAR(w.value(c.age), c.expected, 1e-12)
        << "shape " << int(c.shape) << " age " << c.age << " peak " << c.peak;
  }
  // The default edge matches width 0.5; changing the width by hand means recomputing the edge, as
  // the loop does.
  EXPECT_EQ(GrainWindow{}.edge, e05);
}

TEST(GrainWindow, TwoFrameGrainIsSilentForEveryShape) {
  for (std::uint8_t shape = 0; shape < 5; ++shape) {
    GrainWindow w;
    w.frames = 2;
    w.shape = shape;
    // Both frames are window ends, where the value is 0, and age 2 lies past the end.
    for (std::uint64_t age = 0; age < 3; ++age) EXPECT_EQ(w.value(age), 0.0);
  }
}

TEST(GrainWindowTable, HoldsTheComputedValues) {
  const auto t = GrainWindowTable::build(300, 0.3f, 0.4f, 2);
  ASSERT_EQ(t->values.size(), 300u);
  GrainWindow w;
  w.frames = 300;
  // The float literals matter: build() receives 0.3f and 0.4f, and the doubles 0.3 and 0.4 would
  // give other bits and fail the exact comparison.
  w.width = 0.3f;
  w.peak = 0.4f;
  w.edge = std::exp(-0.5 / (w.width * w.width));
  w.shape = 2;
  for (std::uint64_t a = 0; a < 300; ++a) EXPECT_EQ(t->values[a], w.value(a));
  // A longer window is cut to 65536 stored values.
  EXPECT_EQ(GrainWindowTable::build(100000, 0.5f, 0.5f, 0)->values.size(), 65536u);
}

TEST(GrainSettings, ClampReplacesAndLimits) {
  GrainSettings s;
  s.region_start = NAN;
  s.region_end = INFINITY;
  s.scan_position = NAN;
  s.density = 5000.0f;
  s.duration = 0.0f;
  s.width = NAN;
  s.peak = 1.0f;
  s.gain_spread = -3.0f;
  s.seed = 99;
  s.window_shape = 7;
  // clamp() returns a corrected copy. Non-finite fields take their defaults, finite ones the
  // nearest limit, such as density 5000 to 1000 and peak 1 to 0.95. The seed and the window shape
  // pass through unchanged, even shape 7.
  const GrainSettings c = s.clamp();
  EXPECT_EQ(c.region_start, 0.0f);
  EXPECT_EQ(c.region_end, 1.0f);
  EXPECT_EQ(c.scan_position, 0.5f);
  EXPECT_EQ(c.density, 1000.0f);
  EXPECT_EQ(c.duration, 1.0f);
  EXPECT_EQ(c.width, 0.5f);
  EXPECT_EQ(c.peak, 0.95f);
  EXPECT_EQ(c.gain_spread, 0.0f);
  EXPECT_EQ(c.seed, 99u);
  EXPECT_EQ(c.window_shape, 7);
}

TEST(GrainCloud, ZeroDensityBirthsOnlyOnTriggerEdges) {
  const PreparedSample s = ramp_sample(48000);
  GrainCloud cloud = cloud_of(s, 8);
  GrainSettings g;
  g.density = 0.0f;
  // The two flags are the gate and the trigger. An open gate launches nothing at density 0,
  // whereas a rising trigger launches one grain.
  for (int i = 0; i < 2000; ++i) cloud.step(g, 1.0, true, false);
  EXPECT_EQ(cloud.counters().births, 0u);
  cloud.step(g, 1.0, true, true);
  for (int i = 0; i < 100; ++i) cloud.step(g, 1.0, true, true);  // held, no new edge
  EXPECT_EQ(cloud.counters().births, 1u);
}

TEST(GrainCloud, FullSlotsRefuseBirthsAndRaiseOverflow) {
  const PreparedSample s = ramp_sample(48000);
  GranularNode node = build_granular_state(s, 48000.0, 4, 7, {});
  std::vector<float> p(kGranularParameters, 0.0f);
  p[3] = 1.0f;
  p[5] = 0.5f;
  p[7] = 1.0f;
  // 1000 births per second at 48 kHz is one every 48 samples. At 100 ms a grain lasts about 4800
  // samples, so none ends within the 400 tested and no slot is freed.
  p[8] = 1000.0f;
  p[9] = 100.0f;
  p[19] = 0.5f;
  p[20] = 0.5f;
  p[22] = 1.0f;
  std::vector<float> in(kGranularInputs, 0.0f);
  in[0] = 440.0f;
  in[7] = 1.0f;  // gate
  in[11] = 1.0f;
  std::vector<float> out(kGranularOutputs);
  std::vector<int> overflow_at;
  for (int n = 0; n < 400; ++n) {
    node.process_frame(in, p, out);
    // The overflow output is 1 just on the sample where a birth is refused. Births at 0, 48, 96
    // and 144 fill the four slots; the five attempts from 192 to 384 fail.
    if (out[3] == 1.0f) overflow_at.push_back(n);
    EXPECT_LE(out[2], 4.0f);
  }
  // Births every 48 samples from the gate edge: the fifth and later are refused.
  EXPECT_EQ(overflow_at, (std::vector<int>{192, 240, 288, 336, 384}));
  EXPECT_EQ(node.cloud.counters().births, 4u);
  EXPECT_EQ(node.cloud.counters().refused, 5u);
  EXPECT_EQ(node.cloud.counters().active, 4u);
}

TEST(GrainCloud, TheWindowMemoAndTableGiveTheComputedBits) {
  const PreparedSample s = ramp_sample(48000);
  std::vector<float> p(kGranularParameters, 0.0f);
  p[3] = 1.0f;
  p[5] = 0.5f;
  p[7] = 1.0f;
  p[8] = 1000.0f;
  p[9] = 100.0f;
  p[19] = 0.5f;
  p[20] = 0.5f;
  p[22] = 1.0f;
  std::vector<float> in(kGranularInputs, 0.0f);
  in[0] = 440.0f;
  in[7] = 1.0f;
  in[11] = 1.0f;
  // Three grains keep no memo, so their plan asks for a shared table.
  const GrainWindowPlan plan = GrainWindowPlan::for_node(48000.0, 3, p);
  const auto table = plan.kind == GrainWindowPlan::kNoTable
                         ? nullptr
                         : GrainWindowTable::build(plan.frames, plan.width, plan.peak, plan.kind);
  GranularNode cached = build_granular_state(s, 48000.0, 3, 7, table);
  // Without a table and too small for a memo, this node computes its windows and is the reference
  // for the tabulated one.
  GranularNode plain3 = build_granular_state(s, 48000.0, 3, 7, {});
  GranularNode memo_only = build_granular_state(s, 48000.0, 8, 7, {});
  GranularNode plain = build_granular_state(s, 48000.0, 8, 7, {});
  // Replaces the memoising cloud with one that has no memo. Capacity and seed stay 8 and 7, so
  // both nodes draw the same grains and differ solely in how window values are obtained.
  plain.cloud = cloud_of(s, 8);
  std::vector<float> a(kGranularOutputs), b(kGranularOutputs), c(kGranularOutputs),
      d(kGranularOutputs);
  bool tabulated = false;
  bool memoised = false;
  for (int n = 0; n < 2000; ++n) {
    cached.process_frame(in, p, a);
    plain3.process_frame(in, p, d);
    memo_only.process_frame(in, p, b);
    plain.process_frame(in, p, c);
    ASSERT_EQ(a, d) << n;
    ASSERT_EQ(b, c) << n;
    // The flags prove that the fast paths were taken; if both nodes computed directly, the
    // equalities would pass without testing anything.
    for (const Grain& g : cached.cloud.slots()) tabulated |= g.active && g.window.tabulated;
    for (const Grain& g : memo_only.cloud.slots()) memoised |= g.active && g.window.generation != 0;
  }
  EXPECT_TRUE(tabulated);
  EXPECT_TRUE(memoised);
  EXPECT_EQ(memo_only.cloud.window_cache().entries.size(), 8u);
  EXPECT_GT(memo_only.cloud.window_cache().next_generation, 1u);  // windows were memoised
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(cached.cloud.window_cache().entries.size(), 0u);
  EXPECT_GT(cached.cloud.counters().births, 0u);
}

TEST(GrainCloud, EvenLaunchesKeepTheClockRemainder) {
  struct Case {
    double rate;
    float density;
    int samples;
    std::uint64_t births;
  };
  // At 44.1 kHz, 1000 births per second are 44.1 samples apart. Dropping the 0.1 each time would
  // give an interval of 44 and 1003 births instead of 1000, so the fraction must carry over.
  // Density 7 tests the same with 6857.14 samples.
  const Case cases[] = {
      {48000.0, 480.0f, 48000, 480},
      {48000.0, 300.0f, 4801, 31},  // sample 0 then every 160 samples
      {44100.0, 1000.0f, 44100, 1000},
      {48000.0, 7.0f, 48000, 7},
  };
  const PreparedSample s = ramp_sample(48000);
  for (const Case& c : cases) {
    GrainCloud cloud = cloud_of(s, 64, c.rate);
    GrainSettings g;
    g.density = c.density;
    // Grains of 1 ms end at about the time the next one starts, so 64 slots suffice and no birth
    // is refused.
    g.duration = 1.0f;
    std::vector<int> at;
    for (int n = 0; n < c.samples; ++n) {
      const std::uint64_t before = cloud.counters().births;
      cloud.step(g, 1.0, true, false);
      if (cloud.counters().births != before) at.push_back(n);
    }
    EXPECT_EQ(cloud.counters().births, c.births) << c.rate << " " << c.density;
    EXPECT_EQ(cloud.counters().refused, 0u);
    // These two densities have whole intervals, 100 and 160 samples, so each birth has an exact
    // expected index.
    if (c.density == 480.0f || c.density == 300.0f) {
      const int interval = static_cast<int>(c.rate / c.density);
      for (std::size_t k = 0; k < at.size(); ++k) EXPECT_EQ(at[k], static_cast<int>(k) * interval);
    }
  }
}

// Holds the values fixed or drawn at a grain's birth. Equality is exact, so repeated launches must
// reproduce each draw bit for bit.
struct GrainSnapshot {
  double position, rate_factor, gain, left_gain, frames;
  friend bool operator==(const GrainSnapshot&, const GrainSnapshot&) = default;
};

std::vector<GrainSnapshot> births_after_edge(GrainCloud& cloud, const GrainSettings& g) {
  // The closed gate comes first so that the next loop starts with a rising edge, which restarts
  // the cloud and its random sequence. Grains left from an earlier call keep sounding until that
  // edge cuts them.
  for (int n = 0; n < 50; ++n) cloud.step(g, 1.0, false, false);
  std::vector<GrainSnapshot> out;
  for (int n = 0; n < 400; ++n) cloud.step(g, 0.0, true, false);
  // Grains are collected in slot order, so equality also requires the same slot assignment after
  // each restart.
  for (const Grain& grain : cloud.slots()) {
    if (!grain.active) continue;
    out.push_back({grain.s + grain.travel, grain.rate_factor, grain.gain, grain.left_gain,
                   static_cast<double>(grain.window.frames)});
  }
  return out;
}

TEST(GrainCloud, SameSeedRepeatsTheGrainsAfterEveryRestart) {
  const PreparedSample s = ramp_sample(48000);
  GrainSettings g;
  g.density = 1000.0f;
  g.duration = 500.0f;
  g.position_spread = 0.5f;
  g.pitch_spread = 1200.0f;
  g.pan_spread = 1.0f;
  g.gain_spread = 12.0f;
  g.duration_spread = 0.5f;
  g.launch_spread = 0.5f;
  g.reverse_probability = 0.5f;
  g.seed = 1234;
  GrainCloud cloud = cloud_of(s, 16);
  const auto first = births_after_edge(cloud, g);
  ASSERT_GE(first.size(), 3u);
  const std::uint64_t active_before = cloud.counters().active;
  for (int restart = 0; restart < 3; ++restart) EXPECT_EQ(births_after_edge(cloud, g), first);
  // The first call had nothing to cut. Each of the three restarts cuts the grains left by the run
  // before, and identical runs leave the same number.
  EXPECT_EQ(cloud.counters().cut, 3 * active_before);

  GrainSettings other = g;
  other.seed = 1235;
  GrainCloud second = cloud_of(s, 16);
  EXPECT_NE(births_after_edge(second, other), first);
}

TEST(GrainCloud, FullReverseProbabilityPlaysEveryGrainBackwards) {
  const PreparedSample s = ramp_sample(48000);
  GrainCloud cloud = cloud_of(s, 16);
  GrainSettings g;
  g.density = 200.0f;
  g.pitch_spread = 600.0f;
  g.reverse_probability = 1.0f;
  for (int n = 0; n < 2000; ++n) cloud.step(g, 1.0, true, false);
  // Counts the grains examined, so a cloud without active grains cannot pass the loop unnoticed.
  int seen = 0;
  for (const Grain& grain : cloud.slots()) {
    if (!grain.active) continue;
    ++seen;
    EXPECT_LT(grain.rate_factor, 0.0);
    EXPECT_LT(grain.position, grain.s + grain.travel);  // moved below its birth position
  }
  EXPECT_GT(seen, 2);
}

TEST(GrainCloud, BoundariesHoldTheGrainInsideItsRegion) {
  struct Case {
    std::uint8_t boundary;
    float start, end, scan;
    double speed;
    double low, high;  // where the grain may be after many samples
  };
  // 0.015625 * 48000 = 750 frames, numbered 0 to 749. Boundaries 0 and 2 stay at or below 749,
  // while boundary 1 may also lie between the last frame and the region's end. In 5000 steps at
  // speed 3 a grain travels 15000 frames, twenty region lengths, so the boundary is met many
  // times.
  const Case cases[] = {
      {0, 0.0f, 0.015625f, 1.0f, 3.0, 749.0, 749.0},  // 750 frames, clamped at e - 1
      {0, 0.0f, 0.015625f, 0.0f, -3.0, 0.0, 0.0},
      {1, 0.0f, 0.015625f, 0.5f, 3.0, 0.0, 749.999},
      {1, 0.0f, 0.015625f, 0.5f, -3.7, 0.0, 749.999},
      {2, 0.0f, 0.015625f, 0.5f, 3.0, 0.0, 749.0},
      {2, 0.0f, 0.015625f, 0.5f, -3.7, 0.0, 749.0},
      {2, 1.0f, 1.0f, 0.5f, 3.0, 47999.0, 47999.0},  // one frame: never moves
  };
  const PreparedSample s = ramp_sample(48000);
  for (const Case& c : cases) {
    GrainCloud cloud = cloud_of(s, 1);
    GrainSettings g;
    g.boundary = c.boundary;
    g.region_start = c.start;
    g.region_end = c.end;
    g.scan_position = c.scan;
    g.density = 0.0f;
    // 2000 ms is 96000 samples, so the grain outlives the 5001 steps and stays active throughout.
    g.duration = 2000.0f;
    // The trigger launches the single grain; with density 0 no other birth can take its slot.
    cloud.step(g, c.speed, false, true);
    for (int n = 0; n < 5000; ++n) {
      cloud.step(g, c.speed, false, false);
      const Grain& grain = cloud.slots()[0];
      ASSERT_TRUE(grain.active);
      ASSERT_GE(grain.position, c.low) << int(c.boundary);
      ASSERT_LE(grain.position, c.high) << int(c.boundary);
    }
  }
}

TEST(GrainCloud, FrozenScanKeepsThePositionFixedWhenFreezingBegan) {
  const PreparedSample s = ramp_sample(48000);
  GrainCloud cloud = cloud_of(s, 4);
  GrainSettings g;
  g.scan_position = 0.25f;
  EXPECT_EQ(cloud.step(g, 1.0, true, false).position, 0.25);
  g.frozen = true;
  g.scan_position = 0.75f;
  // Freezing holds the last position, 0.25, although the setting now says 0.75; the new value
  // takes effect once unfrozen.
  for (int n = 0; n < 10; ++n) EXPECT_EQ(cloud.step(g, 1.0, true, false).position, 0.25);
  g.frozen = false;
  EXPECT_EQ(cloud.step(g, 1.0, true, false).position, 0.75);
  g.scan_rate = 4.0f;  // cycles of the region per second: a quarter turn in 3000 samples
  double p = 0.0;
  // The last of 3001 calls reports the position after 3000 advances: 3000 * 4 / 48000 = 0.25 of
  // the region.
  for (int n = 0; n < 3001; ++n) p = cloud.step(g, 1.0, true, false).position;
  // Rounding may leave the sum just below 1 or wrapped to just above 0, so the distance to the
  // nearer end is measured.
  EXPECT_LT(std::min(p, 1.0 - p), 1e-9);  // 0.75 + 0.25 wrapped
}

// The rendered pair against a plain per-grain sum of single reads, with 3, 4, 8 and 12
// grains active: the batched reads must see each grain's own position and ratio.
TEST(GrainCloud, BatchedReadsGiveTheSingleReadSum) {
  const PreparedSample s = ramp_sample(48000);
  for (int active : {3, 4, 8, 12}) {
    GrainCloud cloud = cloud_of(s, 16);
    GrainSettings g;
    g.density = 0.0f;
    g.duration = 2000.0f;
    g.position_spread = 1.0f;
    g.pitch_spread = 2400.0f;
    g.pan_spread = 1.0f;
    g.gain_spread = 6.0f;
    for (int k = 0; k < active; ++k) {
      // The trigger must fall again before the next pass can make a new edge; each pair of steps
      // launches one grain.
      cloud.step(g, 1.0, false, true);
      cloud.step(g, 1.0, false, false);
    }
    ASSERT_EQ(cloud.counters().active, static_cast<std::uint64_t>(active));
    const std::uint64_t batches = s.levels->lane_batches;
    for (int n = 0; n < 20; ++n) {
      double left = 0.0, right = 0.0;
      // The reference is computed before step(), because step() renders the grains at their
      // present position and age and then moves them on.
      for (const Grain& grain : cloud.slots()) {
        if (!grain.active) continue;
        const double w = grain.window.value(grain.age);
        const double rate = grain.rate_factor * 1.5;
        // The read takes the size of the rate without its sign; direction affects how the position
        // moves.
        const StereoFrame f = s.levels->read(grain.position, std::fabs(rate));
        // The grouping and the double sum in slot order must stay as written, since the result is
        // compared exactly after narrowing to float.
        left += grain.left_gain * ((w * grain.gain) * f.left);
        right += grain.right_gain * ((w * grain.gain) * f.right);
      }
      const GrainStep step = cloud.step(g, 1.5, false, false);
      ASSERT_EQ(step.left, static_cast<float>(left)) << active;
      ASSERT_EQ(step.right, static_cast<float>(right)) << active;
    }
    // Even three grains go through a (padded) kernel batch rather than single reads.
    EXPECT_GE(s.levels->lane_batches, batches + 20) << active;
  }
}

// A full 64-slot cloud under every boundary, both kernel sets and a memo, folded into
// one FNV-1a hash of the output bits; the hashes were recorded from the straightforward
// slot-by-slot renderer, so any reordering of the per-grain arithmetic shows here.
TEST(GrainCloud, FullCloudsKeepTheirRecordedOutputBits) {
  struct Case {
    std::uint8_t boundary;
    bool balanced;
    bool memo;
    std::uint8_t shape;
    double speed;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, false, false, 0, 1.0, 9543111878487253749ull},
      {1, false, true, 2, 1.0, 3988795046281451818ull},
      {2, false, false, 3, 0.75, 13407524962249859095ull},
      {0, true, false, 1, 1.0, 7177785168645513893ull},
      {1, true, true, 0, 1.3, 5165262566910628629ull},
      {2, true, false, 2, -1.0, 12385720735927870872ull},
  };
  // Every plain level gives the same bits; each balanced family has its own summation
  // order, and the balanced hashes are those of the AVX family.
  const bool avx_balanced = std::string_view(dsp::SincKernels::balanced().name) == "avx-balanced";
  for (const Case& c : cases) {
    // A processor whose balanced kernels are of another family skips these cases, since its sums
    // round differently.
    if (c.balanced && !avx_balanced) continue;
    SampleAsset a;
    a.id = 1;
    a.channels = 2;
    a.balanced_reads = c.balanced;
    a.points.resize(2 * 6000);
    for (std::size_t i = 0; i < a.points.size(); ++i) {
      const double t = static_cast<double>(i);
      a.points[i] = static_cast<float>(std::sin(0.0137 * t) + 0.3 * std::sin(0.71 * t + 0.2));
    }
    const PreparedSample s = *PreparedLevels::build(a);
    GrainResources r;
    r.capacity = 64;
    r.slots.resize(64);
    GrainCloud cloud(s.levels, 48000.0, std::move(r), 99,
                     c.memo ? GrainWindowCache::create(4, 4096, 4095, nullptr)
                            : GrainWindowCache::create(0, 0, 0, nullptr));
    GrainSettings g;
    g.region_start = 0.1f;
    g.region_end = 0.9f;
    g.scan_rate = 0.5f;
    // 1000 births per second at about 90 ms each would overlap some 90 grains, more than the 64
    // slots, so the cloud fills up and also refuses births.
    g.density = 1000.0f;
    g.launch_spread = 0.5f;
    g.duration = 90.0f;
    g.duration_spread = 0.6f;
    g.position_spread = 0.7f;
    g.pitch_spread = 1500.0f;
    g.reverse_probability = 0.3f;
    g.pan_spread = 1.0f;
    g.gain_spread = 6.0f;
    g.width = 0.3f;
    g.peak = 0.35f;
    g.window_shape = c.shape;
    g.boundary = c.boundary;
    testing_support::BitsHash hash{testing_support::kFnvOffsetBasis};
    std::uint64_t most = 0;
    for (int n = 0; n < 5000; ++n) {
      const GrainStep step = cloud.step(g, c.speed, true, false);
      // The hash depends on order: left before right, sample by sample. Changing the settings, the
      // input signal or this order makes the recorded values invalid.
      hash.add(step.left);
      hash.add(step.right);
      most = std::max(most, step.active);
    }
    // Confirms that the cloud did fill up; otherwise the hash would not cover the full 64 slots.
    EXPECT_EQ(most, 64u);
    EXPECT_EQ(hash.h, c.hash) << "boundary " << int(c.boundary) << " balanced " << c.balanced;
  }
}

TEST(GrainCloud, GrainsEndWithTheirWindows) {
  const PreparedSample s = ramp_sample(48000);
  GrainCloud cloud = cloud_of(s, 4, 8000.0);
  GrainSettings g;
  g.density = 0.0f;
  g.duration = 1.0f;  // 8 frames at 8 kHz
  cloud.step(g, 1.0, false, true);
  EXPECT_EQ(cloud.slots()[0].window.frames, 8u);
  // With the launching step this makes seven steps, and the grain still sounds. The eighth uses up
  // its last frame and frees the slot.
  for (int n = 0; n < 6; ++n) cloud.step(g, 1.0, false, false);
  EXPECT_EQ(cloud.counters().active, 1u);
  cloud.step(g, 1.0, false, false);
  EXPECT_EQ(cloud.counters().active, 0u);
  EXPECT_EQ(cloud.counters().completed, 1u);
}

TEST(GrainCloud, CopyFromReproducesTheCloud) {
  const PreparedSample s = ramp_sample(48000);
  GrainCloud a = cloud_of(s, 8, 48000.0, 3);
  // A different seed makes the copy meaningful: b must take over a's random state as well, or the
  // spread positions would diverge at the next birth.
  GrainCloud b = cloud_of(s, 8, 48000.0, 99);
  GrainSettings g;
  g.density = 300.0f;
  g.position_spread = 0.7f;
  for (int n = 0; n < 700; ++n) a.step(g, 1.0, true, false);
  b.copy_from(a);
  int differing = 0;
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 2000; ++n) {
    const GrainStep x = a.step(g, 1.0, true, false);
    const GrainStep y = b.step(g, 1.0, true, false);
    // Differences are counted in an integer so that no assertion runs, and possibly allocates,
    // inside the counted section.
    differing += x.left != y.left || x.right != y.right || x.active != y.active;
  }
  // Repeated under the counter to show that copying between clouds of equal capacity does not
  // allocate.
  b.copy_from(a);
  // The count is taken before the assertions, whose own allocations would otherwise be included.
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(allocations, 0u);
}

TEST(GrainCloudDeath, BrokenLayoutsAbort) {
  const PreparedSample s = ramp_sample(480);
  // Two layout rules are enforced by aborting: the slot count must equal the stated capacity (3
  // against 4 here), and a copy needs clouds of equal capacity (4 against 5 below).
  EXPECT_DEATH(
      {
        GrainResources r;
        r.capacity = 4;
        r.slots.resize(3);
        GrainCloud c(s.levels, 48000.0, std::move(r), 1, GrainWindowCache::create(0, 0, 0, {}));
      },
      "consumed grain storage layout");
  EXPECT_DEATH(
      {
        GrainCloud a = cloud_of(s, 4);
        const GrainCloud b = cloud_of(s, 5);
        a.copy_from(b);
      },
      "layouts");
}

}  // namespace
}  // namespace synth
