/*
 * Tests the invertible short-time transform and the cepstrum built on the same size rules.
 * process_range takes a signal range through windowed analysis, asks a FrameHook whether to pass
 * each frame or modify its spectrum, and overlap-adds the results into output samples. The hooks
 * defined here drive that path: they keep spectra, pass frames or fail on purpose, and some count
 * modify calls. Expected values come from direct sums in double or from identities such as
 * unchanged spectra giving the signal back. Errors travel as std::expected values and are compared
 * by value, kind or text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "fft/stft/cepstrum.h"
#include "fft/stft/invertible.h"
#include "testing/signals.h"

namespace fft::stft {
namespace {

StftPlan make_plan(std::size_t n, std::size_t hop) {
  auto plan = StftPlan::create(n, hop);
  EXPECT_TRUE(plan.has_value()) << n << "/" << hop;
  return std::move(*plan);
}

// Returns every spectrum unchanged and counts the frames it saw.
struct IdentityHook final : FrameHook {
  std::size_t modified = 0;
  // Answering false sends the frame on to modify, which leaves the bins alone, so the full
  // analysis and synthesis path runs.
  std::expected<bool, StftError> passes_unchanged(std::size_t) override { return false; }
  std::expected<void, StftError> modify(std::size_t, std::span<std::complex<float>>) override {
    ++modified;
    return {};
  }
};

// Answering true must keep modify from being called, so a nonzero count here means the answer was
// ignored.
struct PassAllHook final : FrameHook {
  std::size_t modified = 0;
  std::expected<bool, StftError> passes_unchanged(std::size_t) override { return true; }
  std::expected<void, StftError> modify(std::size_t, std::span<std::complex<float>>) override {
    ++modified;
    return {};
  }
};

const CancelProbe kNever = [] { return false; };

// The refused rows sit close to the limits: size 2 is too small even with a hop of half, 65538 is
// even but too large, and hop 1025 is one more than half of 2048.
TEST(StftPlan, AcceptsEvenSizesWithHopsUpToHalfAndRefusesTheRest) {
  struct Case {
    std::size_t n, hop;
    bool ok;
  } cases[] = {
      {4, 2, true},  {6, 3, true},  {4, 1, true},      {65536, 16384, true},
      {2, 1, false}, {5, 2, false}, {65538, 2, false}, {0, 0, false},
      {4, 0, false}, {4, 3, false}, {6, 4, false},     {2048, 1025, false},
  };
  for (const Case& c : cases) {
    auto plan = StftPlan::create(c.n, c.hop);
    EXPECT_EQ(plan.has_value(), c.ok) << c.n << "/" << c.hop;
    if (!plan) {
      EXPECT_EQ(error_text(plan.error()), "invalid STFT geometry");
    }
  }
}

// The window is sin(πv/n) with n, not n-1, as divisor. It starts at 0 but ends at 0.5 for n = 6,
// since the next zero belongs to the following period.
TEST(StftPlan, WindowIsThePeriodicSine) {
  const StftPlan plan = make_plan(6, 3);
  EXPECT_THAT(plan.window(),
              testing::ElementsAre(0.0f, 0.5f, testing::FloatEq(0.8660254f), 1.0f,
                                   testing::FloatEq(0.8660254f), testing::FloatNear(0.5f, 1e-7f)));
}

// A frame's bins against the DFT of the windowed, zero-padded samples in double.
TEST(StftPlan, AnalysedFrameMatchesTheWindowedDftAtTheEdgesAndInside) {
  const auto signal = testing_support::noise(40, 5, 1.0);
  for (std::size_t n : {6u, 8u, 12u}) {
    const StftPlan plan = make_plan(n, n / 2);
    StftFrameBuffers buffers = plan.frame_buffers();
    // Centres 0 and 39 leave part of the frame outside the 40 samples. Centre 41 is itself past
    // the end, yet with n = 6 the frame spans 38..43 and still holds samples 38 and 39.
    for (std::size_t centre :
         {std::size_t{0}, std::size_t{3}, std::size_t{20}, std::size_t{39}, std::size_t{41}}) {
      ASSERT_TRUE(plan.analyze_frame(buffers, signal, centre));
      for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> expected = 0.0;
        for (std::size_t v = 0; v < n; ++v) {
          // Signed arithmetic is needed because frames near the start reach below zero: centre 0
          // with n = 8 begins at -4. Such positions count as zero samples.
          const long i =
              static_cast<long>(centre) - static_cast<long>(n / 2) + static_cast<long>(v);
          if (i < 0 || i >= static_cast<long>(signal.size())) continue;
          const double w = std::sin(std::numbers::pi * v / n);
          // The phase is counted from the frame's first position v = 0, not from its centre.
          // Measuring from the centre would flip the sign of the odd bins.
          expected += signal[i] * w * std::polar(1.0, -2 * std::numbers::pi * k * v / n);
        }
        const std::complex<float> got = buffers.spectrum()[k];
        EXPECT_NEAR(got.real(), expected.real(), 1e-5) << n << " centre " << centre << " bin " << k;
        EXPECT_NEAR(got.imag(), expected.imag(), 1e-5) << n << " centre " << centre << " bin " << k;
      }
    }
  }
}

TEST(StftPlan, IdentityHookReproducesTheRangeIncludingTheSignalEdges) {
  const auto signal = testing_support::noise(5000, 11, 1.0);
  // Sizes 6 and 1000 are not powers of two, hop 1 gives heavy overlap, and the ranges 1..2 and
  // 4999..5000 ask for one sample, so the surrounding frames must be included for it to come out
  // right.
  struct Case {
    std::size_t n, hop, start, end;
  } cases[] = {
      {4, 2, 0, 5000},         {6, 3, 0, 5000},        {6, 1, 17, 29},
      {512, 128, 0, 5000},     {2048, 512, 0, 5000},   {2048, 512, 1, 2},
      {1000, 250, 4999, 5000}, {1000, 500, 300, 4700}, {8192, 2048, 0, 5000},
  };
  for (const Case& c : cases) {
    const StftPlan plan = make_plan(c.n, c.hop);
    IdentityHook hook;
    auto out = plan.process_range(signal, c.start, c.end, kNever, hook);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->size(), c.end - c.start);
    double worst = 0;
    for (std::size_t i = 0; i < out->size(); ++i) {
      worst = std::max(worst, std::fabs(double((*out)[i]) - signal[c.start + i]));
    }
    EXPECT_LT(worst, 1e-5) << c.n << "/" << c.hop << " " << c.start << ".." << c.end;
    // Guards against a shortcut that copies the input without running any frame through the hook.
    EXPECT_GT(hook.modified, 0u);
  }
}

TEST(StftPlan, PassingEveryFrameGivesZerosWithoutModifyingAny) {
  const auto signal = testing_support::noise(3000, 2, 1.0);
  const StftPlan plan = make_plan(512, 128);
  PassAllHook hook;
  auto out = plan.process_range(signal, 100, 2900, kNever, hook);
  ASSERT_TRUE(out);
  EXPECT_THAT(*out, testing::Each(0.0f));
  EXPECT_EQ(out->size(), 2800u);
  EXPECT_EQ(hook.modified, 0u);
}

// A hook that zeroes some frames and keeps others: the unchanged frames' samples
// come back scaled by their share of the window squares.
TEST(StftPlan, PassedFramesCountAsZeroSpectra) {
  // With a constant signal of 1, each output sample equals the kept share itself, so it can be
  // compared with a ratio of window squares directly.
  const std::vector<float> signal(64, 1.0f);
  const StftPlan plan = make_plan(8, 4);
  struct EvenFramesPass final : FrameHook {
    std::expected<bool, StftError> passes_unchanged(std::size_t j) override { return j % 2 == 0; }
    std::expected<void, StftError> modify(std::size_t, std::span<std::complex<float>>) override {
      return {};
    }
  } hook;
  // The range stays 8 samples clear of both signal ends, so the frames covering it see no zero
  // padding there that matters to the result.
  auto out = plan.process_range(signal, 8, 56, kNever, hook);
  ASSERT_TRUE(out);
  const auto window = plan.window();
  for (std::size_t i = 8; i < 56; ++i) {
    // Frames centred on multiples of 4 cover i; those with odd index keep their share.
    double kept = 0, all = 0;
    // Frame j covers samples 4j-4 to 4j+3. Sample 10 lies at v = 6 in frame 2 and v = 2 in frame
    // 3; both squares are 0.5 and only frame 3 is odd, so the expected output is 0.5. Passed
    // frames still count in the divisor.
    for (std::size_t j = 0; j * 4 <= i + 4; ++j) {
      const long v = static_cast<long>(i) - static_cast<long>(j * 4) + 4;
      if (v < 0 || v >= 8) continue;
      const double w2 = double(window[v]) * window[v];
      all += w2;
      if (j % 2 == 1) kept += w2;
    }
    EXPECT_NEAR((*out)[i - 8], kept / all, 1e-6) << i;
  }
}

TEST(StftPlan, RefusesBadRangesAndNonFiniteInputBeforeAnyFrame) {
  const StftPlan plan = make_plan(8, 4);
  std::vector<float> signal(32, 0.25f);
  IdentityHook hook;
  const auto text = [&](std::span<const float> s, std::size_t a, std::size_t b,
                        const CancelProbe& probe) {
    auto out = plan.process_range(s, a, b, probe, hook);
    return out ? std::string("ok") : error_text(out.error());
  };
  EXPECT_EQ(text(signal, 5, 4, kNever), "invalid STFT geometry");
  EXPECT_EQ(text(signal, 0, 33, kNever), "invalid STFT geometry");
  // An empty range is valid and yields success, unlike a start after the end.
  EXPECT_EQ(text(signal, 3, 3, kNever), "ok");
  EXPECT_EQ(text(signal, 0, 32, [] { return true; }), "STFT cancelled");
  // The bad sample lies outside both ranges asked for below, even the empty one, so the finiteness
  // check must cover the whole signal and not just the part being processed.
  signal[31] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(text(signal, 3, 3, kNever), "STFT input contains a nonfinite value");
  signal[31] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(text(signal, 0, 8, kNever), "STFT input contains a nonfinite value");
  // The hook is shared by the calls above, so a zero count shows that neither the refusals, the
  // cancellation nor the empty range reached modify.
  EXPECT_EQ(hook.modified, 0u);
}

TEST(StftPlan, HookFailuresEndTheCallWithTheirError) {
  const StftPlan plan = make_plan(8, 4);
  const std::vector<float> signal(32, 0.25f);
  // The two callbacks fail with different errors, so the returned value tells which one ended the
  // call. With in_question set, frame 2 fails at the question, before frame 3 could fail in
  // modify.
  struct Failing final : FrameHook {
    bool in_question;
    explicit Failing(bool q) : in_question(q) {}
    std::expected<bool, StftError> passes_unchanged(std::size_t j) override {
      if (in_question && j == 2) return std::unexpected(StftError::non_finite());
      return false;
    }
    std::expected<void, StftError> modify(std::size_t j, std::span<std::complex<float>>) override {
      if (j == 3) return std::unexpected(StftError::invalid_geometry());
      return {};
    }
  };
  Failing asking(true), modifying(false);
  EXPECT_EQ(plan.process_range(signal, 0, 32, kNever, asking).error(), StftError::non_finite());
  EXPECT_EQ(plan.process_range(signal, 0, 32, kNever, modifying).error(),
            StftError::invalid_geometry());
}

TEST(OverlapAdd, RefusesNonFiniteBinsAndImaginaryEdgeBins) {
  const StftPlan plan = make_plan(8, 4);
  OverlapAdd sums(plan, 0, 16);
  std::vector<std::complex<float>> bins(5, {1.0f, 0.0f});
  bins[2] = {0.0f, std::numeric_limits<float>::infinity()};
  EXPECT_EQ(error_text(sums.add_frame(4, bins).error()), "STFT input contains a nonfinite value");
  // An inner bin may have an imaginary part, so bin 2 becomes valid and the failure below can come
  // only from bin 4. That is the n/2 bin, which like bin 0 must be real for a real output frame.
  bins[2] = {0.0f, 1.0f};
  bins[4] = {0.0f, 0.5f};
  const auto edge = sums.add_frame(4, bins);
  ASSERT_FALSE(edge);
  EXPECT_EQ(edge.error().kind, StftError::Kind::Fft);
  EXPECT_THAT(error_text(edge.error()), testing::StartsWith("FFT failed: "));
  // Dropping the last bin also drops the imaginary value, leaving the count as the fault: a length
  // of 8 needs 8/2+1 = 5 bins.
  const auto short_list = sums.add_frame(4, std::span(bins).first(4));
  ASSERT_FALSE(short_list);
  EXPECT_EQ(short_list.error().kind, StftError::Kind::Fft);
}

// The span runs from centre minus 8 to centre plus 8, cut to the signal. For centre max-2 the
// plain sum would wrap round to 5, so the end must saturate at max instead.
TEST(FrameSpan, ClampsAtZeroAndAtTheEndAndSaturates) {
  using Span = std::pair<std::size_t, std::size_t>;
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(frame_span(3, 8, 100), Span(0, 11));
  EXPECT_EQ(frame_span(50, 8, 55), Span(42, 55));
  EXPECT_EQ(frame_span(max - 2, 8, max), Span(max - 10, max));
}

CepstrumPlan make_cepstrum(std::size_t n) {
  auto plan = CepstrumPlan::create(n);
  EXPECT_TRUE(plan.has_value()) << n;
  return std::move(*plan);
}

// Size 6 is accepted, so a size must be even but need not be a power of two.
TEST(CepstrumPlan, RefusesSizesLikeTheStft) {
  for (std::size_t n : {0u, 2u, 5u, 65538u}) {
    auto plan = CepstrumPlan::create(n);
    ASSERT_FALSE(plan) << n;
    EXPECT_EQ(error_text(plan.error()), "invalid STFT geometry");
  }
  EXPECT_TRUE(CepstrumPlan::create(6));
}

// The n/2+1 values stand for a full symmetric spectrum of n ones. At index 0 they add up to n, for
// n = 16 as 1 + 1 + 2*7, which also shows that transform does not divide by n.
TEST(CepstrumPlan, TransformOfAllOnesIsAnImpulseOfHeightN) {
  for (std::size_t n : {6u, 16u, 2048u}) {
    const CepstrumPlan plan = make_cepstrum(n);
    CepstrumBuffers buffers = plan.buffers();
    const std::vector<float> ones(n / 2 + 1, 1.0f);
    ASSERT_TRUE(plan.transform(buffers, ones));
    EXPECT_FLOAT_EQ(buffers.signal()[0], static_cast<float>(n));
    for (std::size_t i = 1; i < n; ++i)
      EXPECT_NEAR(buffers.signal()[i], 0.0f, 1e-3) << n << " " << i;
  }
}

TEST(CepstrumPlan, TransformIsTheCosineSum) {
  const std::size_t n = 10;
  const CepstrumPlan plan = make_cepstrum(n);
  CepstrumBuffers buffers = plan.buffers();
  const auto s = testing_support::noise(n / 2 + 1, 9, 1.0);
  ASSERT_TRUE(plan.transform(buffers, s));
  for (std::size_t i = 0; i < n; ++i) {
    // Bins 0 and n/2 have no mirror partner and count once; the others count twice. At bin n/2 the
    // cosine is cos(πi), hence the alternating sign.
    double r = s[0] + (i % 2 == 0 ? 1.0 : -1.0) * s[n / 2];
    for (std::size_t k = 1; k < n / 2; ++k)
      r += 2.0 * s[k] * std::cos(2 * std::numbers::pi * k * i / n);
    EXPECT_NEAR(buffers.signal()[i], r, 1e-5) << i;
  }
  // Size 10 needs 6 values, so five are refused.
  EXPECT_EQ(plan.transform(buffers, std::span(s).first(5)).error(), StftError::invalid_geometry());
}

// The lifter against its definition computed in double: inverse, weight, forward.
TEST(CepstrumPlan, LifterKeepsTheWeightedLowQuefrencies) {
  const std::size_t n = 16;
  const CepstrumPlan plan = make_cepstrum(n);
  CepstrumBuffers buffers = plan.buffers();
  const auto original = testing_support::noise(n / 2 + 1, 4, 1.0);
  // Low weights apply from index 0 upwards and high weights to the last entries. Here indices 13,
  // 14 and 15 mirror 3, 2 and 1, and equal weights on each pair keep the sequence symmetric and
  // its spectrum real.
  const std::vector<float> low = {1.0f, 1.0f, 0.75f, 0.25f};
  const std::vector<float> high = {0.25f, 0.75f, 1.0f};  // low[3], low[2], low[1]
  std::vector<float> s = original;
  ASSERT_TRUE(plan.lifter(buffers, s, low, high));
  std::vector<double> c(n);
  for (std::size_t i = 0; i < n; ++i) {
    double r = original[0] + (i % 2 == 0 ? 1.0 : -1.0) * original[n / 2];
    for (std::size_t k = 1; k < n / 2; ++k) {
      r += 2.0 * original[k] * std::cos(2 * std::numbers::pi * k * i / n);
    }
    // Index 13 maps to high[0] = 0.25, and indices 4 to 12 get no weight at all.
    const double weight = i < low.size()         ? low[i]
                          : i >= n - high.size() ? high[i - (n - high.size())]
                                                 : 0.0;
    // The division by n belongs to the inverse step, so that weights of 1 would return the
    // original spectrum. The forward step below then needs cosines only, because c is symmetric.
    c[i] = r / n * weight;
  }
  for (std::size_t k = 0; k <= n / 2; ++k) {
    double re = 0;
    for (std::size_t i = 0; i < n; ++i) re += c[i] * std::cos(2 * std::numbers::pi * k * i / n);
    EXPECT_NEAR(s[k], re, 1e-5) << k;
  }
}

TEST(CepstrumPlan, LifterEdgeCases) {
  const std::size_t n = 16;
  const CepstrumPlan plan = make_cepstrum(n);
  CepstrumBuffers buffers = plan.buffers();
  std::vector<float> s(n / 2 + 1, 2.0f);
  // With no weights every quefrency is dropped, so the spectrum becomes zero rather than staying
  // as it was.
  ASSERT_TRUE(plan.lifter(buffers, s, {}, {}));
  EXPECT_THAT(s, testing::Each(0.0f));

  // The two lists may together fill the 16 entries but not overlap: 8+8 passes and 9+8 is refused.
  // The 17 weights let either list alone exceed the limit by one.
  const std::vector<float> weights(17, 1.0f);
  struct Case {
    std::size_t low, high;
    bool ok;
  } cases[] = {{8, 8, true},   {9, 8, false}, {0, 16, true},
               {0, 17, false}, {16, 0, true}, {17, 0, false}};
  for (const Case& c : cases) {
    // lifter writes its result into s, so each case starts from a fresh spectrum of the right
    // length.
    s.assign(n / 2 + 1, 1.0f);
    auto done =
        plan.lifter(buffers, s, std::span(weights).first(c.low), std::span(weights).first(c.high));
    EXPECT_EQ(done.has_value(), c.ok) << c.low << " " << c.high;
    if (!done) {
      EXPECT_EQ(done.error(), StftError::invalid_geometry());
    }
  }
  // All quefrencies kept with weight 1 gives the spectrum back.
  const auto original = testing_support::noise(n / 2 + 1, 8, 1.0);
  s = original;
  ASSERT_TRUE(plan.lifter(buffers, s, std::span(weights).first(8), std::span(weights).first(8)));
  for (std::size_t k = 0; k <= n / 2; ++k) EXPECT_NEAR(s[k], original[k], 1e-5);
  // Eight values where n = 16 needs nine; the spectrum's length is checked even when both weight
  // lists are empty.
  std::vector<float> wrong(n / 2, 1.0f);
  EXPECT_EQ(plan.lifter(buffers, wrong, {}, {}).error(), StftError::invalid_geometry());
}

}  // namespace
}  // namespace fft::stft
