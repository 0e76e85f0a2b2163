// The formant shifter's settings, plan geometry, range arithmetic, envelope and
// block processing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

#include "formant/block.h"
#include "fx/formant/plan.h"
#include "testing/signals.h"

namespace fx {
namespace {

using Kind = FormantError::Kind;

FormantPlan make_plan(std::uint32_t rate) {
  auto plan = FormantPlan::create(rate);
  EXPECT_TRUE(plan.has_value()) << rate;
  return std::move(*plan);
}

pcm::AudioBuffer mono(std::vector<float> samples, std::uint32_t rate = 48000) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(samples), rate);
}

// The planar flag goes both to the helper that arranges the samples and to the buffer that
// describes them; the two must agree or the channels would be read in the wrong order.
pcm::AudioBuffer stereo(const std::vector<float>& left, const std::vector<float>& right,
                        std::uint32_t rate = 48000, bool planar = false) {
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                          testing_support::channel_block({left, right}, planar), rate, planar);
}

FormantSettingsSource shift_by(float semitones) {
  return FormantSettingsSource::constant({semitones, 0.0f, 0.0f});
}

// Hands over the complete source, so the buffer starts at source frame 0 and its length is also
// the source length. The start and end arguments are the selection to process, and the fresh token
// is never cancelled.
std::expected<pcm::AudioBuffer, FormantError> apply_whole(const FormantPlan& plan,
                                                          const pcm::AudioBuffer& source,
                                                          std::uint64_t start, std::uint64_t end,
                                                          const FormantSettingsSource& settings) {
  const std::uint64_t frames = source.frames();
  return plan.apply(source, 0, frames, start, end, settings, pcm::CancelToken());
}

// Folds success and failure into one string, so a table can hold the expected outcome of both
// kinds in a single field.
std::string text_of(const std::expected<pcm::AudioBuffer, FormantError>& r) {
  return r ? std::string("ok") : error_text(r.error());
}

TEST(FormantSettings, NetShiftIsClampedAndOutOfRangeFieldsFail) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The net shift is the first field minus the product of the other two, clamped to -12..12. For
  // example {6, 1, 12} gives 6 - 12 = -6, {-12, 1, 24} gives -36 and is held at -12, and {10, 0.5,
  // -8} gives 14 and is held at 12. An empty net marks settings that must be refused: a field out
  // of range is an error and is not clamped.
  struct Case {
    FormantSettings settings;
    std::optional<float> net;
  } cases[] = {
      {{6, 1, 12}, -6.0f}, {{12, 0, 24}, 12.0f},  {{-12, 1, 24}, -12.0f}, {{10, 0.5f, -8}, 12.0f},
      {{0, 0, 0}, 0.0f},   {{3, 0.25f, 4}, 2.0f}, {{3, 0.5f, 4}, 1.0f},   {{12.5f, 0, 0}, {}},
      {{0, 1.5f, 0}, {}},  {{0, 0, 25}, {}},      {{0, -0.1f, 0}, {}},    {{nan, 0, 0}, {}},
      {{0, nan, 0}, {}},   {{0, 0, nan}, {}},
  };
  for (const Case& c : cases) {
    const auto net = c.settings.net_shift();
    ASSERT_EQ(net.has_value(), c.net.has_value()) << c.settings.shift_semitones;
    if (net) {
      EXPECT_EQ(*net, *c.net);
    } else {
      EXPECT_EQ(error_text(net.error()),
                "formant shift, preservation or source envelope movement is outside its supported "
                "range");
    }
  }
}

TEST(FormantSettingsSource, PerNoteSpansAnswerInsideAndTheDefaultOutside) {
  const FormantSettings fallback{1, 0, 0};
  // Spans include their start and exclude their end: position 199 still reads the first note, 200
  // the second, and 300 falls back to the default. Adjacent spans may touch, and the gap from 300
  // to 499 belongs to no note.
  const auto source = FormantSettingsSource::per_note(
      {{100, 200, {2, 0, 0}}, {200, 300, {3, 0, 0}}, {500, 600, {4, 0, 0}}}, fallback);
  struct Case {
    std::uint64_t position;
    float shift;
  } cases[] = {{0, 1},   {99, 1},  {100, 2}, {199, 2},
               {200, 3}, {299, 3}, {300, 1}, {499, 1},
               {500, 4}, {599, 4}, {600, 1}, {std::numeric_limits<std::uint64_t>::max(), 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(source.at(c.position).shift_semitones, c.shift) << c.position;
  }
  EXPECT_EQ(FormantSettingsSource::constant({5, 0, 0}).at(12345).shift_semitones, 5.0f);
}

TEST(FormantGeometry, FrameSizeCoversFortyTwoMillisecondsAtEveryRate) {
  struct Case {
    // The size is the smallest power of two that covers 42 ms. At 48000 Hz that is 2016 samples,
    // giving 2048; at 32000 Hz it is 1344, which no longer fits 1024 and also gives 2048.
    std::uint32_t rate;
    std::size_t n;
  } cases[] = {{8000, 512},   {11025, 512},  {16000, 1024},  {22050, 1024},
               {24000, 1024}, {32000, 2048}, {44100, 2048},  {48000, 2048},
               {88200, 4096}, {96000, 4096}, {176400, 8192}, {192000, 8192}};
  for (const Case& c : cases) {
    auto g = stft_geometry_for_rate(c.rate);
    ASSERT_TRUE(g) << c.rate;
    // The hop is a quarter of the frame, so the block of eight frames checked next is 32 hops
    // long: 16384 samples at 48000 Hz.
    EXPECT_EQ(*g, (StftGeometry{c.n, c.n / 4, c.n})) << c.rate;
    EXPECT_EQ(*FormantPlan::block_frames(*g), 8 * c.n) << c.rate;
  }
  // One step outside either end of the supported rates, plus zero. Creating a plan must report the
  // same kind of error as asking for the geometry directly.
  for (std::uint32_t rate : {0u, 7999u, 192001u}) {
    auto g = stft_geometry_for_rate(rate);
    ASSERT_FALSE(g) << rate;
    EXPECT_EQ(error_text(g.error()),
              "formant processing uses a sample rate between 8000 and 192000 Hz");
    EXPECT_EQ(FormantPlan::create(rate).error().kind, Kind::SampleRate);
  }
  // A hop of zero and one too large for the arithmetic are both refused: 32 hops of 2^60 would be
  // 2^65, beyond a 64-bit integer.
  EXPECT_EQ(FormantPlan::block_frames({4, 0, 4}).error().kind, Kind::Capacity);
  EXPECT_EQ(FormantPlan::block_frames({4, std::size_t{1} << 60, 4}).error().kind, Kind::Capacity);
}

TEST(FormantPlan, RefusesOptionsOutsideTheirRanges) {
  const auto defaults = FormantEnvelopeOptions::defaults_for_rate(48000);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fields are the lower and upper frequency limits in Hz, the smoothing in ms and the gain
  // limit in dB. Each row breaks one rule and keeps the rest valid, so an accepted row points at
  // the check that is missing. 24001 is just above half of 48000.
  struct Case {
    const char* name;
    FormantEnvelopeOptions options;
  } cases[] = {
      {"max equal to min", {500, 500, 3.5f, 15}},
      {"max above half the rate", {100, 24001, 3.5f, 15}},
      {"negative min", {-1, 6400, 3.5f, 15}},
      {"smoothing 0.2 ms", {100, 6400, 0.2f, 15}},
      {"smoothing 5.5 ms", {100, 6400, 5.5f, 15}},
      {"gain limit 30 dB", {100, 6400, 3.5f, 30}},
      {"gain limit 0.4 dB", {100, 6400, 3.5f, 0.4f}},
      {"NaN min", {nan, 6400, 3.5f, 15}},
      {"NaN smoothing", {100, 6400, nan, 15}},
  };
  for (const Case& c : cases) {
    auto plan = FormantPlan::with_options(48000, c.options);
    ASSERT_FALSE(plan) << c.name;
    EXPECT_EQ(error_text(plan.error()),
              "invalid formant frequency limits, cepstral smoothing or gain limit")
        << c.name;
  }
  // The rate is checked before the options.
  EXPECT_EQ(FormantPlan::with_options(7999, {500, 500, 0, 0}).error().kind, Kind::SampleRate);
  // Limits that are still accepted: a lower frequency of 0, an upper one of exactly half the rate,
  // and a gain limit of 24 dB.
  EXPECT_TRUE(FormantPlan::with_options(48000, {0, 24000, 0.25f, 24}));
  EXPECT_EQ(defaults.max_frequency_hz, 6400.0f);
  // At 8000 Hz the usual 6400 Hz would lie above half the rate, so the default drops to 3840 Hz,
  // which is 0.48 of the rate.
  EXPECT_EQ(FormantEnvelopeOptions::defaults_for_rate(8000).max_frequency_hz, 3840.0f);
}

TEST(FormantPlan, EnvelopeTablesAtFortyEightKilohertz) {
  const FormantPlan plan = make_plan(48000);
  const FormantEnvelope& e = plan.estimator();
  EXPECT_EQ(plan.frame_size(), 2048u);
  EXPECT_EQ(plan.hop(), 512u);
  // The table holds lags 0 to 168 inclusive, hence one entry more than the length. 168 samples are
  // 3.5 ms at this rate.
  EXPECT_EQ(e.default_lifter().low.size(), 169u);
  EXPECT_EQ(e.default_lifter().length(), 168u);
  // The high half mirrors the low one for the negative lags, running from lag 168 down to lag 1.
  // Lag 0 has no mirror image, so it appears in the low half alone.
  EXPECT_EQ(e.default_lifter().high.front(), e.default_lifter().low[168]);
  EXPECT_EQ(e.default_lifter().high.back(), e.default_lifter().low[1]);
  // The lifter is flat at 1 past its middle and then tapers to practically zero at its last lag.
  EXPECT_EQ(e.default_lifter().low[92], 1.0f);
  EXPECT_LT(e.default_lifter().low[168], 1e-7f);
  // Lag 40 is the period of 1200 Hz at this rate and lag 337 that of about 142 Hz. The 480 Hz and
  // 150 Hz vowels used in the lifter test have periods of 100 and 320 samples, so both lie between
  // these bounds.
  EXPECT_EQ(e.min_lag(), 40u);
  EXPECT_EQ(e.lag_end(), 337u);
  EXPECT_EQ(e.lag_floor(), 40.0f);
  ASSERT_EQ(e.lag_gains().size(), 338u);
  EXPECT_EQ(e.lag_gains()[0], 1.0f);
  // The limit is kept in natural-log units: 15 dB is 15 * ln(10) / 20 = 1.727.
  EXPECT_NEAR(e.gain_limit(), 1.727f, 1e-3f);
  // 100 Hz lies between bins 4 and 5 (23.4375 Hz apart): the band starts at bin 5,
  // reaches 1 at 400 Hz and falls from 6100 Hz to 6400 Hz.
  EXPECT_EQ(e.band_start(), 5u);
  // The weights are stored from the first bin of the band, so a spectrum bin must be shifted by
  // the band start before indexing. Bins below the start have no entry.
  const auto weight = [&](std::size_t bin) { return e.band_weights()[bin - e.band_start()]; };
  // In Hz, bin 16 is 375 and still on the rising edge, bin 18 is about 422 and past it, bin 260 is
  // about 6094 and bin 261 about 6117, just inside the falling edge.
  EXPECT_GT(weight(5), 0.0f);
  EXPECT_LT(weight(16), 1.0f);
  EXPECT_EQ(weight(18), 1.0f);
  EXPECT_EQ(weight(260), 1.0f);
  EXPECT_LT(weight(261), 1.0f);
  EXPECT_EQ(e.band_start() + e.band_weights().size(), 274u);  // 6400 Hz is bin 273.07
}

TEST(FormantPlan, RangesWidenToBlocksAndMargins) {
  const StftGeometry g = *stft_geometry_for_rate(48000);
  // The affected rows fit rounding the selection out to 16384-frame blocks and then adding one
  // 2048-frame margin per side: 20000..20001 becomes 16384..32768, then 14336..34816. The aligned
  // rows fit the opposite order: 16384..32768 widens to 14336..34816 and then rounds out to
  // 0..49152. Both stop at 0 and at the source length, and an empty selection is not widened.
  struct Case {
    std::uint64_t frames, start, end;
    FrameRange affected, aligned;
  } cases[] = {
      {1000000, 20000, 20001, {14336, 34816}, {16384, 32768}},
      {1000000, 0, 100, {0, 18432}, {0, 16384}},
      {1000000, 16384, 32768, {14336, 34816}, {0, 49152}},
      {30000, 20000, 30000, {14336, 30000}, {16384, 30000}},
      {1000000, 500, 500, {500, 500}, {500, 500}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*FormantPlan::affected_range(g, c.frames, c.start, c.end), c.affected) << c.start;
    EXPECT_EQ(*FormantPlan::aligned_range(g, c.frames, c.start, c.end), c.aligned) << c.start;
  }
  // A selection ending one frame past the source is refused rather than shortened.
  EXPECT_EQ(FormantPlan::affected_range(g, 100, 0, 101).error().kind, Kind::Range);
  EXPECT_EQ(FormantPlan::aligned_range(g, 100, 0, 101).error().kind, Kind::Range);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Rounding an end this close to the 64-bit maximum up to a block would wrap around to a small
  // number. The result must stop at the source length instead.
  EXPECT_EQ(FormantPlan::affected_range(g, max, max - 10, max)->second, max);
  EXPECT_EQ(FormantPlan::aligned_range(g, max, max - 10, max)->second, max);
}

TEST(FormantEnvelope, SilentFrameIsFlatAndBadMagnitudesFail) {
  const FormantPlan plan = make_plan(48000);
  const FormantEnvelope& e = plan.estimator();
  EnvelopeScratch scratch = e.scratch();
  // A 2048-point real transform has 2048 / 2 + 1 = 1025 bins.
  std::vector<float> m(1025, 0.0f);
  ASSERT_TRUE(e.estimate(scratch, m));
  // Zero magnitudes are floored at 1e-4 before the logarithm, which would otherwise be minus
  // infinity. The flat log spectrum has content at lag 0 alone, so smoothing returns the same
  // level, apart from rounding.
  for (float v : scratch.log_spectrum) EXPECT_EQ(v, std::log(1e-4f));
  for (float v : scratch.envelope) EXPECT_NEAR(v, std::log(1e-4f), 1e-4f);
  // Length 0 means that no lifter has been adapted to a pitch in this scratch.
  EXPECT_EQ(scratch.lifter.length(), 0u);

  // Negative zero equals zero and passes, while -1 below is refused although it is finite; it
  // shares the error text of NaN and infinity.
  m[3] = -0.0f;
  EXPECT_TRUE(e.estimate(scratch, m));
  for (float bad :
       {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    m[3] = bad;
    EXPECT_EQ(fft::stft::error_text(e.estimate(scratch, m).error()),
              "STFT input contains a nonfinite value");
  }
  // One bin short of the 1025 this geometry needs.
  EXPECT_EQ(e.estimate(scratch, std::span(m).first(1024)).error(),
            fft::stft::StftError::invalid_geometry());
}

// Magnitudes of one analysed frame of `signal` centred on `centre`.
std::vector<float> frame_magnitudes(const FormantPlan& plan, const std::vector<float>& signal,
                                    std::size_t centre) {
  // The spectrum read below is a view into these buffers, so they have to stay alive until the
  // magnitudes are copied out.
  auto buffers = plan.stft().frame_buffers();
  EXPECT_TRUE(plan.stft().analyze_frame(buffers, signal, centre));
  std::vector<float> m;
  for (auto bin : buffers.spectrum()) m.push_back(std::abs(bin));
  return m;
}

TEST(FormantEnvelope, ShortPeriodsAdaptTheLifterAndLongOnesKeepTheDefault) {
  const FormantPlan plan = make_plan(48000);
  const FormantEnvelope& e = plan.estimator();
  EnvelopeScratch scratch = e.scratch();
  // 150 Hz: a period of 320 samples, beyond the 168-sample default lifter.
  const auto low = testing_support::vowel(48000, 8192, 150.0);
  ASSERT_TRUE(e.estimate(scratch, frame_magnitudes(plan, low, 4096)));
  // The scratch is new and no adapted lifter was stored, so this frame was smoothed with the
  // default one.
  EXPECT_EQ(scratch.lifter.length(), 0u);
  // 480 Hz: a period of 100 samples, which the lifter follows.
  const auto high = testing_support::vowel(48000, 8192, 480.0);
  ASSERT_TRUE(e.estimate(scratch, frame_magnitudes(plan, high, 4096)));
  EXPECT_NEAR(static_cast<double>(scratch.lifter.length()), 100.0, 1.0);
  const std::size_t adapted = scratch.lifter.length();
  EXPECT_EQ(scratch.lifter.low.size(), adapted + 1);
  // Half the adapted length, about lag 50 here, lies in the flat part of the lifter, as lag 92
  // does in the default one.
  EXPECT_EQ(scratch.lifter.low[adapted / 2], 1.0f);
  // A later long-period frame uses the default and leaves the adapted one in place.
  ASSERT_TRUE(e.estimate(scratch, frame_magnitudes(plan, low, 4096)));
  // The stored length therefore tells which lifter was adapted last, not whether the latest frame
  // used it.
  EXPECT_EQ(scratch.lifter.length(), adapted);
}

// The envelope of a frame follows its formant peaks: the log envelope of the
// vowel is highest near its first formant and well above its level at 3 kHz.
TEST(FormantEnvelope, EnvelopeOfTheVowelPeaksAtItsFormants) {
  const FormantPlan plan = make_plan(48000);
  const FormantEnvelope& e = plan.estimator();
  EnvelopeScratch scratch = e.scratch();
  const auto vowel = testing_support::vowel(48000, 8192, 150.0, 700.0, 1200.0);
  ASSERT_TRUE(e.estimate(scratch, frame_magnitudes(plan, vowel, 4096)));
  // Bins are 23.4375 Hz apart, so 700 Hz lies near bin 30, the 80 Hz tolerance is about three and
  // a half bins, and 3000 Hz is exactly bin 128.
  const double bin_hz = 48000.0 / 2048.0;
  std::size_t peak = 0;
  // The search ends at bin 199, about 4664 Hz, well above both formants of the vowel.
  for (std::size_t k = 1; k < 200; ++k) {
    if (scratch.envelope[k] > scratch.envelope[peak]) peak = k;
  }
  EXPECT_NEAR(peak * bin_hz, 700.0, 80.0);
  // The envelope is a natural logarithm, so a difference of 2 is about 17 dB.
  EXPECT_GT(scratch.envelope[peak] - scratch.envelope[static_cast<std::size_t>(3000 / bin_hz)],
            2.0f);
}

TEST(FormantEnvelope, WarpMovesTheEnvelopeAndAZeroShiftGivesExactZeros) {
  const FormantPlan plan = make_plan(48000);
  const FormantEnvelope& e = plan.estimator();
  EnvelopeScratch scratch = e.scratch();
  const auto vowel = testing_support::vowel(48000, 8192, 150.0);
  ASSERT_TRUE(e.estimate(scratch, frame_magnitudes(plan, vowel, 4096)));
  // Filling with 1 first shows that a zero shift really writes the output; gains that were left
  // alone would fail the check for zeros.
  std::vector<float> gains(1025, 1.0f);
  ASSERT_TRUE(e.warp_gains(scratch, 0.0f, gains));
  EXPECT_THAT(gains, testing::Each(0.0f));

  // An octave up: where the band's weight is 1 and no limit binds, the gain at bin
  // m carries the envelope from bin m / 2.
  ASSERT_TRUE(e.warp_gains(scratch, 12.0f, gains));
  for (std::size_t m = 0; m < e.band_start(); ++m) EXPECT_EQ(gains[m], 0.0f) << m;
  for (std::size_t m = e.band_start() + e.band_weights().size(); m < 1025; ++m) {
    EXPECT_EQ(gains[m], 0.0f) << m;
  }
  // An even bin maps to a whole source bin, so the expected value needs no interpolation. Bins 40
  // to 248 lie inside the part of the band where the weight is 1, which runs at least from bin 18
  // to bin 260.
  for (std::size_t m = 40; m < 250; m += 2) {
    const float u = scratch.envelope[m / 2] - scratch.envelope[m];
    // Where the gain limit binds, the result is no longer the plain envelope difference, so those
    // bins are passed over.
    if (std::fabs(u) >= e.gain_limit()) continue;
    // Gains are stored as the offset from unity, so 0 means unchanged and log1p recovers the log
    // gain. For u = 0.5 the stored value is e^0.5 - 1, about 0.649.
    EXPECT_NEAR(std::log1p(gains[m]), u, 1e-4f) << m;
  }
  EXPECT_EQ(e.warp_gains(scratch, 1.0f, std::span(gains).first(1024)).error(),
            fft::stft::StftError::invalid_geometry());
}

// GoogleTest constructs a new fixture for each test, so the plan and signals are rebuilt and no
// test sees another's state. They are const because the tests derive their variants from copies.
class FormantApply : public testing::Test {
 protected:
  const FormantPlan plan = make_plan(48000);
  // 2.5 s of the vowel and a noisier second channel.
  const std::vector<float> left = testing_support::vowel(48000, 120000, 150.0);
  // Another pitch, other formants and added noise make the channels differ, so swapping or mixing
  // them up would show in the sample comparisons.
  const std::vector<float> right = [] {
    auto r = testing_support::vowel(48000, 120000, 190.0, 600.0, 1500.0);
    const auto n = testing_support::noise(120000, 4, 0.05);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] += n[i];
    return r;
  }();
};

TEST_F(FormantApply, ZeroNetShiftLeavesTheSelectionBitExact) {
  const std::vector<pcm::AudioBuffer> sources = {mono(left), stereo(left, right),
                                                 stereo(left, right, 48000, true)};
  // None of the fields is zero, yet the net shift is 3 - 0.5 * 6 = 0. The exact result must follow
  // from the net value, not from the settings being zero.
  const FormantSettingsSource cancelling = FormantSettingsSource::constant({3.0f, 0.5f, 6.0f});
  for (const pcm::AudioBuffer& source : sources) {
    for (const FormantSettingsSource* settings : {&cancelling}) {
      auto out = apply_whole(plan, source, 1000, 90000, *settings);
      ASSERT_TRUE(out) << out.error();
      auto expected = source.slice_frames(1000, 90000);
      EXPECT_TRUE(*out == *expected) << source.channels() << " planar " << source.planar;
    }
    auto zero = apply_whole(plan, source, 0, source.frames(), shift_by(0.0f));
    EXPECT_TRUE(*zero == source);
  }
}

// Frames whose net shift is 0 keep their samples even when neighbouring notes shift.
TEST_F(FormantApply, UnshiftedNotesStayBitExactBesideShiftedOnes) {
  const pcm::AudioBuffer source = mono(left);
  const auto settings = FormantSettingsSource::per_note({{60000, 70000, {4.0f, 0, 0}}}, {});
  auto out = apply_whole(plan, source, 0, 120000, settings);
  ASSERT_TRUE(out);
  // Frames reach 1024 samples either side of their centre, and centres sit on 512.
  for (std::size_t i = 0; i < 120000; ++i) {
    // The shifted note's centres run from 60416 to 69632, so their frames reach from 59392 to
    // 70656. The bounds tested here, 58464 and 71536, leave some room beyond that.
    if (i < 60000 - 1536 || i >= 70000 + 1536) {
      ASSERT_EQ(out->samples[i], left[i]) << i;
    }
  }
  double changed = 0;
  // Without this sum the test would also pass if the note had not been shifted at all.
  for (std::size_t i = 60000; i < 70000; ++i) changed += std::fabs(out->samples[i] - left[i]);
  EXPECT_GT(changed, 1.0);
}

TEST_F(FormantApply, SplittingAtBlockMultiplesGivesTheSameSamples) {
  const std::vector<pcm::AudioBuffer> sources = {mono(left), stereo(left, right)};
  for (const pcm::AudioBuffer& source : sources) {
    const auto settings = shift_by(3.0f);
    auto whole = apply_whole(plan, source, 5000, 110000, settings);
    ASSERT_TRUE(whole);
    // 16384 is the block length at this rate, so the cut falls on a boundary between blocks. Only
    // then do both calls process the same blocks as the single one.
    auto first = apply_whole(plan, source, 5000, 16384, settings);
    auto second = apply_whole(plan, source, 16384, 110000, settings);
    ASSERT_TRUE(first && second);
    auto joined = pcm::AudioBuffer::splice_regions({*first, *second});
    ASSERT_TRUE(joined);
    EXPECT_TRUE(*joined == *whole) << source.channels();
    // Guards against a trivial pass: pieces of an unprocessed source would also join up exactly.
    EXPECT_FALSE(*whole == *source.slice_frames(5000, 110000));

    // A piece handed over with only its affected range of the source.
    const auto [from, to] = *FormantPlan::affected_range(plan.geometry(), 120000, 49152, 110000);
    // The selection 49152..110000 rounds out to 49152..114688, and the margins make it
    // 47104..116736. That is all of the source this call receives.
    auto window = source.slice_frames(from, to);
    // The buffer's own position goes in as the second argument; the source length and the
    // selection stay in source coordinates and are not made relative to the buffer.
    auto piece = plan.apply(*window, from, 120000, 49152, 110000, settings, pcm::CancelToken());
    ASSERT_TRUE(piece) << piece.error();
    // The whole result starts at source frame 5000, so that offset is taken off to find the same
    // frames in it.
    EXPECT_TRUE(*piece == *whole->slice_frames(49152 - 5000, 110000 - 5000));
  }
}

TEST_F(FormantApply, EqualChannelsStayEqualAndTheSourceIsUntouched) {
  const pcm::AudioBuffer source = stereo(left, left, 48000, true);
  const pcm::AudioBuffer before = source;
  auto out = apply_whole(plan, source, 0, 120000, shift_by(-5.0f));
  ASSERT_TRUE(out);
  EXPECT_TRUE(source == before);
  // The comparison below treats the samples as 120000 of the left channel followed by 120000 of
  // the right, which holds for a planar buffer only.
  ASSERT_TRUE(out->planar);
  EXPECT_TRUE(std::equal(out->samples.begin(), out->samples.begin() + 120000,
                         out->samples.begin() + 120000));
  // Stereo-linked: the same gains as the mono path when both channels are equal.
  auto single = apply_whole(plan, mono(left), 0, 120000, shift_by(-5.0f));
  // The mono and stereo paths may round differently, hence a tolerance here where the channels
  // above must match exactly. The step of 97 shares no factor with the hop of 512, so the samples
  // checked fall at varying positions within a hop.
  for (std::size_t i = 0; i < 120000; i += 97) {
    EXPECT_NEAR(out->samples[i], single->samples[i], 1e-4f) << i;
  }
}

// The plan is shared read-only: calls on several threads at once give the samples
// of a call on its own.
TEST_F(FormantApply, ConcurrentCallsOnOnePlanAgree) {
  const pcm::AudioBuffer source = stereo(left, right);
  const auto settings = shift_by(-3.0f);
  auto alone = apply_whole(plan, source, 0, 120000, settings);
  ASSERT_TRUE(alone);
  // Each slot starts as an error, so a thread that failed to store its result would be noticed.
  // The vector is not resized while the threads run, which keeps their references valid.
  std::vector<std::expected<pcm::AudioBuffer, FormantError>> results(
      4, std::unexpected(FormantError::of(Kind::Cancelled)));
  std::vector<std::thread> threads;
  for (auto& result : results) {
    // Each thread writes to its own element and only reads the plan, source and settings, so no
    // lock is needed.
    threads.emplace_back([&] { result = apply_whole(plan, source, 0, 120000, settings); });
  }
  // Joining must come before the results are read, and before the captured locals go out of scope.
  for (std::thread& t : threads) t.join();
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result == *alone);
  }
}

TEST_F(FormantApply, EmptySelectionsReturnEmptyBuffersOfTheSourceLayout) {
  const pcm::AudioBuffer source = stereo(left, right, 48000, true);
  auto out = apply_whole(plan, source, 5000, 5000, shift_by(3.0f));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->samples.size(), 0u);
  // Even without samples the result keeps the channel layout, the planar arrangement and the rate.
  EXPECT_TRUE(out->layout.is_stereo() && out->planar && out->sample_rate == 48000);
  pcm::CancelToken cancelled;
  // An empty selection has no frames to process, but a cancelled token still turns the call into
  // an error.
  cancelled.cancel();
  EXPECT_EQ(text_of(plan.apply(source, 0, 120000, 5000, 5000, shift_by(3.0f), cancelled)),
            "formant processing cancelled");
}

TEST_F(FormantApply, BadSourcesAndRangesAreRefused) {
  const std::string format =
      "formant processing requires complete mono or stereo frames at the prepared rate";
  const std::string range = "formant selection extends past the source PCM";
  const auto shifted = shift_by(2.0f);
  std::vector<float> odd = testing_support::interleave({left, right});
  odd.pop_back();
  // Selection 20000..20001 needs source frames 14336..34816. A buffer starting at 15000 or ending
  // at 34000 contains the selection but not those margins, so it is refused. A 120000-frame buffer
  // placed at 10 would end at 120010, past the source, and one placed 10 below the 64-bit maximum
  // has an end that cannot be represented.
  struct Case {
    const char* name;
    pcm::AudioBuffer source;
    std::uint64_t source_start, source_frames, start, end;
    std::string text;
  } cases[] = {
      {"odd stereo sample count", pcm::AudioBuffer(pcm::ChannelLayout::stereo(), odd, 48000), 0,
       119999, 0, 1000, format},
      {"four channels",
       pcm::AudioBuffer(pcm::ChannelLayout::multi(4), std::vector<float>(4000), 48000), 0, 1000, 0,
       1000, format},
      {"another rate", mono(left, 44100), 0, 120000, 0, 1000, format},
      {"selection past the source", mono(left), 0, 120000, 0, 120001, range},
      {"buffer past the source", mono(left), 10, 120000, 20000, 30000, range},
      {"buffer starting after the affected range",
       mono(std::vector<float>(left.begin() + 15000, left.end())), 15000, 120000, 20000, 20001,
       range},
      {"buffer ending before the affected range",
       mono(std::vector<float>(left.begin(), left.begin() + 34000)), 0, 120000, 20000, 20001,
       range},
      {"buffer end overflowing", mono(left), std::numeric_limits<std::uint64_t>::max() - 10,
       std::numeric_limits<std::uint64_t>::max(), 0, 1,
       "formant result exceeds memory or integer "
       "position limits"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(plan.apply(c.source, c.source_start, c.source_frames, c.start, c.end, shifted,
                                 pcm::CancelToken())),
              c.text)
        << c.name;
  }
  // A buffer covering exactly the affected range passes.
  const auto [from, to] = *FormantPlan::affected_range(plan.geometry(), 120000, 20000, 20001);
  // Frames 14336 to 34815, with nothing to spare on either side.
  auto exact = mono(std::vector<float>(left.begin() + static_cast<std::ptrdiff_t>(from),
                                       left.begin() + static_cast<std::ptrdiff_t>(to)));
  EXPECT_EQ(text_of(plan.apply(exact, from, 120000, 20000, 20001, shifted, pcm::CancelToken())),
            "ok");
}

TEST_F(FormantApply, NonFiniteOrHugeSamplesInsideABatchSliceFail) {
  const std::string amplitude = "sample is nonfinite or too large for the prepared transform";
  // The limit is the largest float divided by 256 times the frame size, about 6.49e32. This value
  // lies 1% above it, and dividing by 1.02 in the table brings it about 1% below.
  const float huge = std::numeric_limits<float>::max() / (256.0f * 2048.0f) * 1.01f;
  struct Case {
    std::size_t at;
    float value;
    bool stereo;
    std::string text;
  } cases[] = {
      // Inside the batch's margin (its slice is 14336 .. 34816), outside the selection.
      {34000, std::numeric_limits<float>::quiet_NaN(), false, amplitude},
      {14336, std::numeric_limits<float>::infinity(), true, amplitude},
      {34815, huge, false, amplitude},
      {34815, huge / 1.02f, false, "ok"},
      // Beyond every batch's slice.
      {34816, std::numeric_limits<float>::quiet_NaN(), false, "ok"},
  };
  for (const Case& c : cases) {
    std::vector<float> x = left;
    x[c.at] = c.value;
    // For stereo the bad value is placed in both channels.
    const pcm::AudioBuffer source = c.stereo ? stereo(x, x) : mono(x);
    EXPECT_EQ(text_of(apply_whole(plan, source, 20000, 30000, shift_by(1.0f))), c.text) << c.at;
  }
  // Even a zero shift reads the slice.
  std::vector<float> x = left;
  x[34000] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(text_of(apply_whole(plan, mono(x), 20000, 30000, shift_by(0.0f))), amplitude);
}

TEST_F(FormantApply, OutOfRangeNoteSettingsFailTheCall) {
  // The default settings are valid and the bad note, with a preservation of 2, covers just a tenth
  // of the selection. The error must still fail the whole call rather than skip the note.
  const auto settings = FormantSettingsSource::per_note({{25000, 26000, {0, 2.0f, 0}}}, {});
  EXPECT_EQ(text_of(apply_whole(plan, mono(left), 20000, 30000, settings)),
            "formant shift, preservation or source envelope movement is outside its supported "
            "range");
}

// The mono path asks the token before every frame, the stereo path only between
// batches (which process_block does not see).
TEST_F(FormantApply, CancellationStopsTheMonoPathBeforeItsNextFrame) {
  pcm::CancelToken cancel;
  cancel.cancel();
  // Frames 0 to 20480 at a hop of 512 have 41 centres, counting both ends, and each takes one
  // shift.
  const std::vector<float> shifts(41, 2.0f);
  // The source range 0..20480 is one block of 16384 frames, 2048..18432, with a margin of 2048 on
  // either side.
  auto single = process_block(mono(left), 0, 20480, 2048, 18432, shifts, plan, cancel);
  ASSERT_FALSE(single);
  EXPECT_EQ(error_text(single.error()), "formant processing cancelled");
  auto pair = process_block(stereo(left, right), 0, 20480, 2048, 18432, shifts, plan, cancel);
  EXPECT_TRUE(pair);
  EXPECT_EQ(text_of(plan.apply(mono(left), 0, 120000, 0, 120000, shift_by(2.0f), cancel)),
            "formant processing cancelled");
}

}  // namespace
}  // namespace fx
