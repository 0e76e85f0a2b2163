/*
 * Runs render_mixdown on small hand-made buffers and compares samples, peak, applied gain and clip
 * count with values worked out in the test. Buffers, request and an uncancelled token come from
 * the helpers; tests that need a ceiling or a cancelled token set their own. The cases also fix
 * the order of checks: frame range and budget first, then the settings of the stems, then their
 * PCM. Samples are compared exactly, so expected values must follow the same 64-bit arithmetic and
 * be narrowed to float last.
 */
#include "mix/mixdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using mix::MixdownError;
using mix::MixdownRequest;
using mix::MixdownStem;
using mix::StemMix;
using pcm::AudioBuffer;
using pcm::ChannelLayout;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Far above what the accepted mixes need: the largest output here is 6000 stereo frames of 4-byte
// floats, 48000 bytes.
constexpr std::uint64_t kBudget = std::uint64_t{1} << 30;

AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 48000) {
  return AudioBuffer(ChannelLayout::mono(), std::move(samples), rate);
}
AudioBuffer stereo(std::vector<float> samples, bool planar = false, std::uint32_t rate = 48000) {
  return AudioBuffer(ChannelLayout::stereo(), std::move(samples), rate, planar);
}

// The range is half-open: start 0 and end 1 mix one frame. No peak ceiling is set, so a test that
// wants scaling assigns peak_ceiling itself.
MixdownRequest request(const std::vector<MixdownStem>& stems, std::uint64_t start,
                       std::uint64_t end) {
  MixdownRequest r;
  r.stems = stems;
  r.start_frame = start;
  r.end_frame = end;
  r.sample_rate = 48000;
  r.memory_budget = kBudget;
  return r;
}

std::expected<mix::MixdownOutput, MixdownError> run(const MixdownRequest& r) {
  return mix::render_mixdown(r, pcm::CancelToken());
}

TEST(Mixdown, PanLawPlacesMonoAndStereoStems) {
  struct Case {
    const char* name;
    AudioBuffer audio;
    float pan;
    double left, right;  // the 64-bit mix of the single frame
  };
  const double root2 = std::sqrt(2.0);
  // Expected gains are sqrt(1 - pan) on the left and sqrt(1 + pan) on the right, times
  // 0.7071067811865476 for mono. Mono hard right gives sqrt(2) times that factor, which in doubles
  // is 1.0000000000000002 and not 1; a stereo stem at the centre passes unchanged.
  const Case cases[] = {
      {"mono centre", mono({1.0f}), 0.0f, 0.7071067811865476, 0.7071067811865476},
      {"mono full right", mono({1.0f}), 1.0f, 0.0, 1.0000000000000002},
      {"mono full left", mono({1.0f}), -1.0f, 1.0000000000000002, 0.0},
      {"stereo centre", stereo({0.25f, -0.5f}), 0.0f, 0.25, -0.5},
      {"stereo full left", stereo({0.25f, -0.5f}), -1.0f, 0.25 * root2, 0.0},
  };
  for (const Case& c : cases) {
    const std::vector<MixdownStem> stems = {{c.audio, 0, StemMix{1.0f, c.pan}}};
    auto out = run(request(stems, 0, 1));
    ASSERT_TRUE(out) << c.name;
    ASSERT_EQ(out->audio.samples.size(), 2u) << c.name;
    EXPECT_EQ(out->audio.samples[0], static_cast<float>(c.left)) << c.name;
    EXPECT_EQ(out->audio.samples[1], static_cast<float>(c.right)) << c.name;
    EXPECT_EQ(out->peak, std::max(std::fabs(c.left), std::fabs(c.right))) << c.name;
    EXPECT_EQ(out->audio.layout, ChannelLayout::stereo());
    EXPECT_FALSE(out->audio.planar);
    EXPECT_EQ(out->audio.sample_rate, 48000u);
  }
}

TEST(Mixdown, AMonoStemPannedHardRightIsFullScaleButCountsAsClipped) {
  const AudioBuffer one = mono({1.0f});
  const std::vector<MixdownStem> stems = {{one, 0, StemMix{1.0f, 1.0f}}};
  auto out = run(request(stems, 0, 1));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->audio.samples[1], 1.0f);
  // Narrowing rounds the right sample to 1.0f, but peak and clip count are taken before it, where
  // the value is a hair above full scale.
  EXPECT_EQ(out->peak, 1.0000000000000002);
  EXPECT_EQ(out->clipped_samples, 1u);
  EXPECT_EQ(out->applied_gain, 1.0);
}

TEST(Mixdown, RangeAndBudgetAreCheckedFirst) {
  struct Case {
    std::uint64_t start, end, budget;
    bool accepted;
  };
  // One frame needs 2 channels * 4 bytes = 8, so a budget of 7 fails and 8 passes. Subtracting 10
  // from 9 unchecked would wrap to 2^64 - 1 frames. For 2^62 + 1 frames the byte count, 2^65 + 8,
  // would wrap to 8 in unsigned 64 bits and seem to fit.
  const Case cases[] = {
      {0, 1, 7, false},
      {0, 1, 8, true},
      {10, 10, 0, true},  // empty mix
      {10, 9, kBudget, false},
      // 2 * frames wraps a signed 64-bit value here; the check must still refuse it.
      {0, (std::uint64_t{1} << 62) + 1, UINT64_MAX, false},
      {0, UINT64_MAX, UINT64_MAX, false},
  };
  // An invalid stem shows that the range is checked before the stems.
  const AudioBuffer audio = mono({0.5f});
  const std::vector<MixdownStem> stems = {{audio, 0, StemMix{20.0f}}};
  for (const Case& c : cases) {
    MixdownRequest r = request({}, c.start, c.end);
    r.memory_budget = c.budget;
    auto out = run(r);
    EXPECT_EQ(out.has_value(), c.accepted) << c.start << ".." << c.end << " budget " << c.budget;
    if (!c.accepted) {
      EXPECT_EQ(out.error(), MixdownError::MemoryBudget);
      r.stems = stems;
      EXPECT_EQ(run(r).error(), MixdownError::MemoryBudget);
      // With a ceiling nothing is reserved before the passes, and a cancelled token
      // would answer from the first block had the range been let through.
      pcm::CancelToken cancelled;
      cancelled.cancel();
      r.stems = {};
      r.peak_ceiling = 1.0f;
      EXPECT_EQ(mix::render_mixdown(r, cancelled).error(), MixdownError::MemoryBudget);
    }
  }
}

TEST(Mixdown, EmptyRangeGivesAnEmptyStereoBuffer) {
  const AudioBuffer audio = mono({1.0f, 1.0f});
  const std::vector<MixdownStem> stems = {{audio, 0, StemMix{}}};
  auto out = run(request(stems, 1, 1));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->audio.samples.empty());
  EXPECT_EQ(out->audio.layout, ChannelLayout::stereo());
  EXPECT_EQ(out->audio.sample_rate, 48000u);
  EXPECT_EQ(out->peak, 0.0);
  EXPECT_EQ(out->applied_gain, 1.0);
  EXPECT_EQ(out->clipped_samples, 0u);
}

TEST(Mixdown, CeilingScalesDownButNeverUp) {
  // Two frames: raw peak 2.0 on the left of the first, 1.5 on the right of the second.
  const AudioBuffer loud = stereo({2.0f, 0.5f, -1.0f, 1.5f});
  const std::vector<MixdownStem> stems = {{loud, 0, StemMix{}}};
  MixdownRequest r = request(stems, 0, 2);
  r.peak_ceiling = 0.5f;
  auto out = run(r);
  ASSERT_TRUE(out);
  // Gain is ceiling / raw peak = 0.5 / 2.0 = 0.25. Peak and clip count describe the mix before
  // that gain: 2.0 and 1.5 exceed full scale, while -1.0 just reaches it and is not counted.
  EXPECT_EQ(out->applied_gain, 0.25);
  EXPECT_EQ(out->peak, 2.0);
  EXPECT_EQ(out->clipped_samples, 2u);
  EXPECT_EQ(out->audio.samples, (std::vector<float>{0.5f, 0.125f, -0.25f, 0.375f}));

  // The raw peak of 0.75 is under this ceiling; 1.0 / 0.75 would raise the level by a third, but
  // the gain stays at 1.0.
  r.peak_ceiling = 1.0f;
  const AudioBuffer quiet = stereo({0.5f, -0.75f});
  const std::vector<MixdownStem> quiet_stems = {{quiet, 0, StemMix{}}};
  r.stems = quiet_stems;
  // The quiet stem has one frame; leaving the end at 2 would add a silent frame to the output and
  // break the comparison.
  r.end_frame = 1;
  auto unscaled = run(r);
  ASSERT_TRUE(unscaled);
  EXPECT_EQ(unscaled->applied_gain, 1.0);
  EXPECT_EQ(unscaled->audio.samples, (std::vector<float>{0.5f, -0.75f}));
}

TEST(Mixdown, CeilingOutsideItsRangeIsRefused) {
  // Zero is excluded, while full scale itself, 1.0, is allowed. NaN compares false with every
  // number, so a check that only rejects values <= 0 or > 1 would let it through.
  for (float ceiling : {0.0f, -0.5f, 1.01f, kNaN}) {
    MixdownRequest r = request({}, 0, 1);
    r.peak_ceiling = ceiling;
    EXPECT_EQ(run(r).error(), MixdownError::InvalidCeiling) << ceiling;
  }
}

TEST(Mixdown, StemSettingsAreValidatedBeforeAnyAudioIsRead) {
  const AudioBuffer wrong_rate = mono({1.0f}, 44100);
  for (StemMix bad :
       {StemMix{16.5f}, StemMix{1.0f, 1.01f}, StemMix{kNaN}, StemMix{1.0f, kNaN}, StemMix{-0.1f}}) {
    // The first stem's PCM is bad too: the second stem's settings are reported first.
    const std::vector<MixdownStem> stems = {{wrong_rate, 0, StemMix{}}, {wrong_rate, 0, bad}};
    EXPECT_EQ(run(request(stems, 0, 1)).error(), MixdownError::InvalidStem);
  }
  // Both limits are inclusive: fader 0 and 16, pan -1 and 1.
  EXPECT_TRUE((StemMix{16.0f, -1.0f}.validate()));
  EXPECT_TRUE((StemMix{0.0f, 1.0f}.validate()));
}

TEST(Mixdown, MixedStemsMustBeFiniteMonoOrStereoAtTheMixRate) {
  struct Case {
    const char* name;
    AudioBuffer audio;
  };
  // The NaN is in the second frame, and three samples cannot fill two-channel frames; neither can
  // be found by looking at the first frame alone.
  const Case cases[] = {
      {"44.1 kHz in a 48 kHz mix", mono({0.1f}, 44100)},
      {"NaN sample", mono({0.1f, kNaN})},
      {"odd stereo sample count", stereo({0.1f, 0.2f, 0.3f})},
      {"multichannel", AudioBuffer(ChannelLayout::multi(3), {0.1f, 0.2f, 0.3f}, 48000)},
  };
  for (const Case& c : cases) {
    // Outside the mixed range it is still checked.
    const std::vector<MixdownStem> stems = {{c.audio, 1000, StemMix{}}};
    EXPECT_EQ(run(request(stems, 0, 1)).error(), MixdownError::InvalidStemPcm) << c.name;
    // Muted, unsoloed and silent stems are never looked at.
    const AudioBuffer soloist = mono({0.5f});
    for (StemMix skipped : {StemMix{1.0f, 0.0f, true}, StemMix{0.0f}}) {
      const std::vector<MixdownStem> quiet = {{c.audio, 0, skipped}};
      EXPECT_TRUE(run(request(quiet, 0, 1))) << c.name;
    }
    const std::vector<MixdownStem> unsoloed = {{c.audio, 0, StemMix{}},
                                               {soloist, 0, StemMix{1.0f, 0.0f, false, true}}};
    EXPECT_TRUE(run(request(unsoloed, 0, 1))) << c.name;
  }
}

TEST(Mixdown, SoloSilencesTheOthersUnlessTheSoloistIsMuted) {
  const AudioBuffer a = mono({0.5f});
  const AudioBuffer b = mono({0.25f});
  const float centre = static_cast<float>(0.5 * 0.7071067811865476);
  {
    const std::vector<MixdownStem> stems = {{a, 0, StemMix{}},
                                            {b, 0, StemMix{1.0f, 0.0f, false, true}}};
    auto out = run(request(stems, 0, 1));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->audio.samples[0], static_cast<float>(0.25 * 0.7071067811865476));
  }
  {
    // A muted stem does not switch solo on. If it did, a would be silenced too and the sample
    // would be 0 instead of 0.5 * 0.7071.
    const std::vector<MixdownStem> stems = {{a, 0, StemMix{}},
                                            {b, 0, StemMix{1.0f, 0.0f, true, true}}};
    auto out = run(request(stems, 0, 1));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->audio.samples[0], centre);  // solo stays off; the muted soloist is silent
  }
  {
    const std::vector<MixdownStem> stems = {{a, 0, StemMix{1.0f, 0.0f, true}},
                                            {b, 0, StemMix{0.0f}}};
    auto out = run(request(stems, 0, 3));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->audio.samples, std::vector<float>(6, 0.0f));  // silence of full length
  }
}

TEST(Mixdown, StemsArePlacedAtTheirOffsetsAcrossBlocks) {
  // Long enough to cross several 2048-frame blocks, with a negative offset, a stem
  // beyond the range, one before it, and planar and interleaved stereo.
  const std::size_t n = 5000;
  std::vector<float> ramp(n), left(n), right(n), interleaved(2 * n), planar(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    ramp[i] = static_cast<float>(i) / n;
    left[i] = std::sin(0.01f * static_cast<float>(i));
    right[i] = std::cos(0.013f * static_cast<float>(i));
    interleaved[2 * i] = left[i];
    interleaved[2 * i + 1] = right[i];
    planar[i] = left[i];
    planar[n + i] = right[i];
  }
  const AudioBuffer mono_ramp = mono(ramp);
  const AudioBuffer inter = stereo(interleaved, false);
  const AudioBuffer plan = stereo(planar, true);
  const std::int64_t start = 1000;
  const std::uint64_t end = 7000;
  // Counted from the start of the mix, the first stem is entered at its own frame 1300 and ends at
  // 3700, the second spans 500 to 5500, and the third starts at 1777 and is cut off at 6000. None
  // of these edges is a multiple of 2048, so stems start and stop inside blocks.
  const std::vector<MixdownStem> stems = {
      {mono_ramp, -300, StemMix{0.5f, 0.25f}}, {inter, 1500, StemMix{1.5f, -0.5f}},
      {plan, 2777, StemMix{0.75f, 0.8f}},      {mono_ramp, 7000, StemMix{}},  // begins at the end
      {mono_ramp, -5000, StemMix{}},  // ends before the start
  };
  auto out = run(request(stems, start, end));
  ASSERT_TRUE(out);

  std::vector<double> expected(2 * (end - start), 0.0);
  // Reference mix that walks the range frame by frame, without blocks. Stems must be added in
  // request order and the factors of lg and rg multiplied in this order, because floating-point
  // results depend on it and the samples are compared exactly.
  auto add = [&](std::int64_t offset, const StemMix& m, bool is_mono, auto frame) {
    const double k = is_mono ? 0.7071067811865476 : 1.0;
    const double lg = std::sqrt(1.0 - m.pan) * k * m.gain;
    const double rg = std::sqrt(1.0 + m.pan) * k * m.gain;
    for (std::int64_t t = static_cast<std::int64_t>(start); t < static_cast<std::int64_t>(end);
         ++t) {
      // Signed, so that a frame before the stem gives a negative index instead of wrapping: t =
      // 1000 with offset 1500 gives -500 and is skipped, with offset -300 it gives 1300.
      const std::int64_t i = t - offset;
      if (i < 0 || i >= static_cast<std::int64_t>(n)) continue;
      auto [l, r] = frame(static_cast<std::size_t>(i));
      expected[2 * (t - start)] += lg * l;
      expected[2 * (t - start) + 1] += rg * r;
    }
  };
  // The last two stems get no call here, so any sound from them would show up as a mismatch.
  add(-300, stems[0].mix, true,
      [&](std::size_t i) { return std::pair<double, double>(ramp[i], ramp[i]); });
  add(1500, stems[1].mix, false,
      [&](std::size_t i) { return std::pair<double, double>(left[i], right[i]); });
  add(2777, stems[2].mix, false,
      [&](std::size_t i) { return std::pair<double, double>(left[i], right[i]); });
  ASSERT_EQ(out->audio.samples.size(), expected.size());
  double peak = 0.0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(out->audio.samples[i], static_cast<float>(expected[i])) << "sample " << i;
    peak = std::max(peak, std::fabs(expected[i]));
  }
  EXPECT_EQ(out->peak, peak);
}

TEST(Mixdown, PlanarAndInterleavedStereoMixAlike) {
  const AudioBuffer inter = stereo({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, false);
  // The same three frames, with the left samples 0.1, 0.3, 0.5 stored ahead of the right ones. At
  // offset 1 in a range of five, the first and last output frames stay silent.
  const AudioBuffer plan = stereo({0.1f, 0.3f, 0.5f, 0.2f, 0.4f, 0.6f}, true);
  const std::vector<MixdownStem> a = {{inter, 1, StemMix{0.9f, 0.3f}}};
  const std::vector<MixdownStem> b = {{plan, 1, StemMix{0.9f, 0.3f}}};
  auto x = run(request(a, 0, 5));
  auto y = run(request(b, 0, 5));
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->audio, y->audio);
  EXPECT_EQ(x->audio.samples[0], 0.0f);  // before the stem
}

TEST(Mixdown, SamplesBeyondTheFloatRangeFailUnlessACeilingScalesThem) {
  const float big = std::numeric_limits<float>::max();
  const AudioBuffer huge = stereo({big, -big});
  const std::vector<MixdownStem> stems = {{huge, 0, StemMix{16.0f}}};
  MixdownRequest r = request(stems, 0, 1);
  // 16 times the largest float fits a double but not a float, so narrowing must fail.
  EXPECT_EQ(run(r).error(), MixdownError::PcmRange);
  r.peak_ceiling = 1.0f;
  auto scaled = run(r);
  ASSERT_TRUE(scaled);
  // The range check applies after the gain: 1 / (16 * big), about 1.8e-40, brings the samples back
  // to 1 and -1. That gain is below the normal range of float, so it needs a double to keep its
  // precision.
  EXPECT_EQ(scaled->peak, 16.0 * big);
  EXPECT_EQ(scaled->audio.samples, (std::vector<float>{1.0f, -1.0f}));
}

TEST(Mixdown, CancellationIsObservedInEveryPass) {
  pcm::CancelToken token;
  token.cancel();
  const AudioBuffer audio = mono({0.5f});
  const std::vector<MixdownStem> stems = {{audio, 0, StemMix{}}};
  EXPECT_EQ(mix::render_mixdown(request(stems, 0, 1), token).error(), MixdownError::Cancelled);
  // Runs without and with a ceiling, since a ceiling needs the peak of the whole range before
  // anything can be scaled.
  for (std::optional<float> ceiling : {std::optional<float>{}, std::optional<float>{0.5f}}) {
    MixdownRequest r = request({}, 0, 1);  // no stem: only the block checks can see it
    r.peak_ceiling = ceiling;
    EXPECT_EQ(mix::render_mixdown(r, token).error(), MixdownError::Cancelled);
  }
}

// Texts are compared whole, so a new wording in error_text needs the same change here. The limits
// they name are the ones StemMix::validate accepts above.
TEST(Mixdown, ErrorsHaveTheirTexts) {
  EXPECT_EQ(mix::error_text(MixdownError::InvalidStem),
            "stem fader must be in 0..=16 and pan in -1..=1");
  EXPECT_EQ(mix::error_text(MixdownError::InvalidStemPcm),
            "stem PCM must be finite mono or stereo at the mix sample rate");
  EXPECT_EQ(mix::error_text(MixdownError::InvalidCeiling),
            "mix peak ceiling must be positive and at most full scale");
  EXPECT_EQ(mix::error_text(MixdownError::MemoryBudget),
            "requested stereo output exceeds the mixdown memory budget");
  EXPECT_EQ(mix::error_text(MixdownError::PcmRange),
            "floating-point mix exceeds representable PCM range");
  EXPECT_EQ(mix::error_text(MixdownError::Cancelled), "mixdown cancelled");
  EXPECT_EQ(mix::debug_name(MixdownError::MemoryBudget), "MemoryBudget");
}

}  // namespace
