/*
 * Checks conversion of a selected output range without converting the whole source. A plan is made
 * first from rates, source length and selection; it names the input frames needed and the starting
 * position. Rendering then takes that plan, a buffer holding at least those frames and the
 * buffer's offset in the source. The tests demand bit equality with the whole conversion, which
 * rests on positions that follow repeated floating-point addition. The rest covers refused buffers
 * and plans, cancellation, kernel reuse and the output range touched by an input edit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "resample/convert.h"
#include "resample/window_render.h"
#include "testing/signals.h"

using pcm::AudioBuffer;
using pcm::CancelToken;
using pcm::ChannelLayout;
using resample::resample_selection;
using resample::ResampleError;
using resample::ResampleWindowPlan;

namespace {

constexpr const char* kNotCovered = "PCM does not cover the converter's required input window";

// The planar branch labels the buffer stereo whatever the channel count, so planar needs two
// channels.
AudioBuffer source_audio(std::size_t frames, std::uint32_t rate, std::uint64_t channels,
                         bool planar = false) {
  std::vector<std::vector<float>> ch;
  for (std::uint64_t c = 0; c < channels; ++c) ch.push_back(testing_support::noise(frames, 40 + c));
  if (planar) {
    std::vector<float> s;
    for (auto& v : ch) s.insert(s.end(), v.begin(), v.end());
    return AudioBuffer(ChannelLayout::stereo(), s, rate, true);
  }
  return AudioBuffer(channels == 1 ? ChannelLayout::mono() : ChannelLayout::stereo(),
                     testing_support::interleave(ch), rate);
}

// Arguments run source rate, source frames, target rate, then the output selection from a up to
// but not including b.
ResampleWindowPlan plan_of(std::uint32_t s, std::uint64_t frames, std::uint32_t t, std::uint64_t a,
                           std::uint64_t b) {
  auto plan = resample_selection(s, frames, t, a, b);
  EXPECT_TRUE(plan) << resample::debug_string(plan.error());
  return *plan;
}

std::string processing_text(const resample::ResampleWindowError& e) {
  return e.resample.text;
}

}  // namespace

// The function must land on the same double as n rounded additions, which computing start + n ×
// step directly need not do.
TEST(AdvancePosition, EqualsSequentialAdditions) {
  struct Case {
    double start, step;
  };
  // Doubles near 1e6 lie 2^-33 apart. A step of 3 × 2^-34 is therefore 1.5 spacings, and 2^-40 is
  // less than half a spacing, so adding it rounds back to 1e6.
  const Case cases[] = {
      {-128.0, 44100.0 / 48000.0},
      {-128.0, 1.0 / (48000.0 / 44100.0)},
      {-128.0, 1.0 / (8000.0 / 48000.0)},
      {0.5, 1.0 / (48000.0 / 44100.0)},
      {1e6, 1.0 / (44100.0 / 48000.0)},
      {1e6, 3.0 * 0x1p-34},  // one and a half units in the last place: ties alternate
      {1e6, 0x1p-40},        // below half a unit: the position stops moving
  };
  // Must ascend: x and n carry on from one checkpoint to the next instead of starting over.
  const std::uint64_t checkpoints[] = {0, 1, 2, 3, 127, 128, 1000, 65537, 1000003, 10000000};
  for (const auto& c : cases) {
    double x = c.start;
    std::uint64_t n = 0;
    for (std::uint64_t target : checkpoints) {
      for (; n < target; ++n) x += c.step;
      ASSERT_EQ(resample::advance_position(c.start, target, c.step), x)
          << "start " << c.start << " step " << c.step << " n " << target;
    }
  }
}

TEST(RenderFiniteWindow, SelectionsEqualTheWholeConversionBitForBit) {
  struct Case {
    std::uint32_t from, to;
    std::uint64_t channels;
    bool planar;
  };
  const Case cases[] = {{44100, 48000, 2, false},
                        {48000, 44100, 1, false},
                        {48000, 8000, 2, false},
                        {44100, 48000, 2, true}};
  std::mt19937_64 rng(99);
  for (const auto& c : cases) {
    const std::size_t frames = 6000;
    const auto source = source_audio(frames, c.from, c.channels, c.planar);
    const auto whole = resample::resample_to_rate(source, c.to);
    ASSERT_TRUE(whole);
    const std::uint64_t total = whole->frames();
    // Shared by the trials of one conversion, so state left by an earlier selection must not alter
    // a later result.
    resample::ResampleWindowScratch scratch;
    CancelToken token;
    for (int trial = 0; trial < 12; ++trial) {
      // Modulo total + 1 lets a selection end at total, and lets a equal b for an empty one.
      std::uint64_t a = rng() % (total + 1), b = rng() % (total + 1);
      if (trial == 0) a = 0, b = std::min<std::uint64_t>(total, 1500);
      if (trial == 1) a = total - 10, b = total;
      if (a > b) std::swap(a, b);
      const auto plan = plan_of(c.from, frames, c.to, a, b);
      // Rendering gets just the planned input, so a plan that asked for too little would fail
      // here.
      const auto support = source.slice_frames(plan.input_start, plan.input_end);
      ASSERT_TRUE(support);
      const auto got =
          resample::render_finite_window(plan, *support, plan.input_start, scratch, token);
      ASSERT_TRUE(got) << got.error();
      ASSERT_EQ(got->frames(), b - a);
      EXPECT_EQ(got->sample_rate, c.to);
      EXPECT_FALSE(got->planar);
      // Compares bits, so 0.0 and -0.0 would differ here though they compare equal as floats.
      // Output is interleaved even for the planar source, so frame a starts at a × channels.
      EXPECT_EQ(std::memcmp(got->samples.data(), whole->samples.data() + a * c.channels,
                            (b - a) * c.channels * sizeof(float)),
                0)
          << c.from << " to " << c.to << " selection " << a << ".." << b;
    }
  }
}

TEST(ResampleSelection, PlansSupportsAndEdges) {
  const auto first = plan_of(44100, 44100, 48000, 0, 100);
  // The position is advanced before a frame is computed, so output frame 0 sits at -128 + 0.91875
  // = -127.08, whose floor is -128. The start may be negative, while input_start is clamped to 0.
  EXPECT_EQ(static_cast<long long>(first.start),
            static_cast<long long>(std::floor(-128.0 + 1.0 / (48000.0 / 44100.0))));
  EXPECT_LT(first.start, 0);
  EXPECT_EQ(first.input_start, 0u);
  EXPECT_EQ(first.start_position, -128.0);
  EXPECT_NEAR(first.ratio, 48000.0 / 44100.0, 1e-15);

  // An empty selection plans no support, yet keeps the target rate for its empty result.
  const auto empty = plan_of(44100, 44100, 48000, 7, 7);
  EXPECT_EQ(empty.output_frames, 0u);
  EXPECT_EQ(empty.start, 0);
  EXPECT_EQ(empty.end, 0);
  const auto rendered =
      resample::render_finite_window_default(empty, source_audio(10, 44100, 2), 0, CancelToken());
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->frames(), 0u);
  EXPECT_EQ(rendered->sample_rate, 48000u);

  EXPECT_EQ(resample_selection(44100, 44100, 48000, 0, 48001).error(),
            ResampleError::processing("resampling selection exceeds output duration"));
  EXPECT_EQ(resample_selection(0, 44100, 48000, 0, 1).error(),
            ResampleError::unsupported_sample_rate(0));

  // With equal rates the plan is the selection itself and there is no lead-in: start is 10, not 10
  // - 128. Rendering then returns the slice and leaves planar audio planar, where a resampled
  // result is interleaved.
  const auto same = plan_of(48000, 1000, 48000, 10, 20);
  EXPECT_EQ(same.start, 10);
  EXPECT_EQ(same.end, 20);
  EXPECT_EQ(same.input_start, 10u);
  EXPECT_EQ(same.input_end, 20u);
  EXPECT_EQ(same.start_position, 0.0);
  const auto source = source_audio(1000, 48000, 2, true);
  const auto slice = resample::render_finite_window_default(same, source, 0, CancelToken());
  ASSERT_TRUE(slice);
  EXPECT_EQ(*slice, *source.slice_frames(10, 20));
}

TEST(ResampleSelection, PlansDeepInsideALongTakeFromTheAdvancedPosition) {
  // 40 hours at 44.1 kHz. Repeated addition drifts from the product a × step by
  // hundreds of frames here; the plan must follow the additions, not the product.
  const std::uint64_t frames = 44100ull * 3600 * 40;
  const std::uint64_t a = 6'000'000'000ull;
  const auto plan = plan_of(44100, frames, 48000, a, a + 4);
  const double step = 1.0 / (48000.0 / 44100.0);
  EXPECT_EQ(plan.start_position, resample::advance_position(-128.0, a, step));
  EXPECT_EQ(plan.start, static_cast<__int128>(std::floor(plan.start_position + step)));
  const double last = resample::advance_position(plan.start_position, 4, step);
  // Four steps from start_position reach the last of the four frames. Its kernel reads 257 input
  // frames from the floor of that position, hence the exclusive end. So far from both ends nothing
  // is clamped and input_start equals start.
  EXPECT_EQ(plan.end, static_cast<__int128>(std::floor(last)) + 257);
  EXPECT_EQ(plan.input_start, static_cast<std::uint64_t>(plan.start));
  EXPECT_EQ(plan.output_frames, 4u);
}

TEST(RenderFiniteWindow, RefusesBuffersThatDoNotCoverThePlan) {
  const std::size_t frames = 4000;
  const auto source = source_audio(frames, 44100, 2);
  const auto plan = plan_of(44100, frames, 48000, 1000, 1200);
  const auto support = *source.slice_frames(plan.input_start, plan.input_end);
  const auto late = *source.slice_frames(plan.input_start + 1, plan.input_end);
  const auto short_one = *source.slice_frames(plan.input_start, plan.input_end - 1);
  auto wrong_rate = support;
  wrong_rate.sample_rate = 48000;
  // Ten frames at offset 0 do not cover the plan either, yet the layout error is expected: layout
  // is checked before coverage. The same holds for the odd buffer below.
  const AudioBuffer three(ChannelLayout::multi(3), std::vector<float>(30), 44100);
  auto odd = support;
  odd.layout = ChannelLayout::multi(2);
  // One extra sample leaves a two-channel buffer with an incomplete last frame.
  odd.samples.push_back(0.0f);

  struct Case {
    const char* name;
    const AudioBuffer* buffer;
    std::uint64_t offset;
    ResampleError::Kind kind;
    std::string text;
  };
  // UINT64_MAX plus the buffer's length does not fit in 64 bits, and that case has a message of
  // its own.
  const Case cases[] = {
      {"offset one frame late", &late, plan.input_start + 1, ResampleError::Kind::Processing,
       kNotCovered},
      {"one frame short", &short_one, plan.input_start, ResampleError::Kind::Processing,
       kNotCovered},
      {"wrong rate", &wrong_rate, plan.input_start, ResampleError::Kind::Processing, kNotCovered},
      {"past the source", &support, frames, ResampleError::Kind::Processing, kNotCovered},
      {"offset overflow", &support, UINT64_MAX, ResampleError::Kind::Processing,
       "input window overflow"},
      {"three channels", &three, 0, ResampleError::Kind::UnsupportedChannelLayout,
       "resampling window needs mono or stereo PCM"},
      {"partial frame", &odd, 0, ResampleError::Kind::UnsupportedChannelLayout,
       "resampling window needs mono or stereo PCM"},
  };
  for (const auto& c : cases) {
    const auto r = resample::render_finite_window_default(plan, *c.buffer, c.offset, CancelToken());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().resample.kind, c.kind) << c.name;
    EXPECT_EQ(processing_text(r.error()), c.text) << c.name;
  }
}

TEST(RenderFiniteWindow, CancelledTokenYieldsNoOutput) {
  const auto source = source_audio(2000, 44100, 1);
  const auto plan = plan_of(44100, 2000, 48000, 0, 500);
  CancelToken token;
  token.cancel();
  const auto r = resample::render_finite_window_default(plan, source, 0, token);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), resample::ResampleWindowError::cancelled());
}

TEST(RenderFiniteWindow, ScratchKeepsTheKernelUntilTheRatioChanges) {
  const auto source = source_audio(3000, 44100, 1);
  resample::ResampleWindowScratch scratch;
  CancelToken token;
  ASSERT_TRUE(resample::render_finite_window(plan_of(44100, 3000, 48000, 0, 100), source, 0,
                                             scratch, token));
  ASSERT_TRUE(scratch.kernel);
  // The address of row 0 stands for the table: if it is unchanged after the next render, the
  // kernel was reused.
  const float* table = scratch.kernel->kernel.row(0);
  ASSERT_TRUE(resample::render_finite_window(plan_of(44100, 3000, 48000, 50, 300), source, 0,
                                             scratch, token));
  EXPECT_EQ(scratch.kernel->kernel.row(0), table);
  ASSERT_TRUE(resample::render_finite_window(plan_of(44100, 3000, 8000, 0, 100), source, 0, scratch,
                                             token));
  EXPECT_EQ(scratch.kernel->ratio, 8000.0 / 44100.0);
  EXPECT_EQ(scratch.kernel->kernel.cutoff(), resample::kernel_cutoff(8000.0 / 44100.0));
}

TEST(RenderFiniteWindow, RefusesPlansWhoseFieldsDisagree) {
  const auto source = source_audio(3000, 44100, 1);
  const auto good = plan_of(44100, 3000, 48000, 1000, 1100);
  // Smallest __int128: shifting all ones right gives 2^127 - 1, and negating before subtracting 1
  // avoids signed overflow.
  constexpr __int128 kMin = -static_cast<__int128>(~static_cast<unsigned __int128>(0) >> 1) - 1;
  struct Case {
    const char* name;
    void (*forge)(ResampleWindowPlan&);
    const char* text;
  };
  // The good plan starts at position 790.75 and its support ends at 1139; moved by 50, the last
  // kernel would read up to 1189. The bottom-of-range case has a width of 600, so it gets past the
  // capacity test and fails on range. The last case asks for input up to 2791, which the
  // 3000-frame source has, so the refusal comes from the plan and not from the buffer.
  const Case cases[] = {
      {"position past its support", [](ResampleWindowPlan& p) { p.start_position += 50.0; },
       "invalid resampling support range"},
      {"support wider than memory", [](ResampleWindowPlan& p) { p.start = kMin; },
       "filter input capacity overflow"},
      {"support at the bottom of the range",
       [](ResampleWindowPlan& p) {
         p.start = kMin;
         p.end = kMin + 600;
         p.input_start = p.input_end = 0;
       },
       "invalid resampling support range"},
      {"source frames past the support",
       [](ResampleWindowPlan& p) { p.input_end = p.input_start + 2000; },
       "invalid resampling support range"},
  };
  for (const auto& c : cases) {
    auto plan = good;
    c.forge(plan);
    const auto r = resample::render_finite_window_default(plan, source, 0, CancelToken());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(processing_text(r.error()), c.text) << c.name;
  }
}

TEST(ResamplingImpact, MapsChangesToTheOutputFramesThatDependOnThem) {
  EXPECT_EQ(*resample::resampling_impact(48000, 1000, 48000, 10, 20),
            (resample::OutputFrameRange{10, 20}));
  // An empty change maps to an empty range at the matching position: 441 × 48000 / 44100 = 480.
  EXPECT_EQ(*resample::resampling_impact(44100, 1000, 48000, 441, 441),
            (resample::OutputFrameRange{480, 480}));
  EXPECT_EQ(resample::resampling_impact(44100, 1000, 48000, 0, 1001).error(),
            ResampleError::processing("changed PCM exceeds source duration"));

  // Against the supports walked one frame at a time, and against a real edit.
  const std::size_t frames = 3000;
  const auto source = source_audio(frames, 48000, 1);
  const auto before = *resample::resample_to_rate(source, 44100);
  const std::uint64_t total = before.frames();
  const double step = 1.0 / (44100.0 / 48000.0);
  struct Change {
    std::uint64_t c0, c1;
  };
  for (const auto ch : {Change{0, 1}, Change{1000, 1010}, Change{2990, 3000}, Change{500, 2000}}) {
    const auto range = *resample::resampling_impact(48000, frames, 44100, ch.c0, ch.c1);
    double p = -128.0;
    std::uint64_t lo = total, hi = 0;
    for (std::uint64_t n = 0; n < total; ++n) {
      p += step;
      const auto base = static_cast<long long>(std::floor(p));
      // Output frame n reads input frames base up to base + 256, and depends on the change if that
      // span overlaps c0..c1.
      if (base + 257 > static_cast<long long>(ch.c0) && base < static_cast<long long>(ch.c1)) {
        lo = std::min(lo, n);
        hi = n + 1;
      }
    }
    EXPECT_EQ(range.start, lo) << ch.c0;
    EXPECT_EQ(range.end, hi) << ch.c0;

    auto edited = source;
    for (auto f = ch.c0; f < ch.c1; ++f) edited.samples[f] += 0.25f;
    const auto after = *resample::resample_to_rate(edited, 44100);
    for (std::uint64_t n = 0; n < total; ++n)
      if (n < range.start || n >= range.end) {
        // Frames outside the range must keep their exact value. Inside it a change is allowed but
        // not required.
        ASSERT_EQ(after.samples[n], before.samples[n]) << n;
      }
  }
}
