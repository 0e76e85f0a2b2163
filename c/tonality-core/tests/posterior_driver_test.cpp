// Posterior validation and rescoring; the spectral driver's geometry and tuning.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonality/evidence_smoothing.h"
#include "tonality/harmonic_persistence.h"
#include "tonality/posterior.h"
#include "tonality/spectral_frames.h"

namespace tonality {
namespace {

// A frame has 170 classes: 14 for each of the 12 roots, at 14 * root + quality, then 168 and 169.
// Equal shares sum to one within the validator's tolerance, so only the times passed in can make
// this frame invalid.
PosteriorFrame uniform_frame(float start, float end) {
  PosteriorFrame f;
  f.probabilities.fill(1.0f / 170.0f);
  f.start = start;
  f.end = end;
  return f;
}

TEST(Posterior, ValidationReportsTheFirstFailure) {
  struct Case {
    std::vector<PosteriorFrame> frames;
    std::string text;  // empty: well formed
  };
  std::vector<Case> cases;
  cases.push_back({{}, ""});
  cases.push_back({{uniform_frame(2.0f, 1.0f)}, "invalid posterior time interval at frame 0"});
  cases.push_back({{uniform_frame(0.0f, 1.0f), uniform_frame(1.0f, NAN)},
                   "invalid posterior time interval at frame 1"});
  // Repeating a start time is allowed; only a start earlier than the previous frame's breaks the
  // order.
  cases.push_back({{uniform_frame(1.0f, 2.0f), uniform_frame(1.0f, 2.0f)}, ""});
  cases.push_back({{uniform_frame(1.0f, 2.0f), uniform_frame(0.5f, 2.0f)},
                   "posterior frame 1 violates the ordered BTC window contract"});
  PosteriorFrame high = uniform_frame(0.0f, 1.0f);
  // This value also pushes the sum to about 2.5, yet the class error is expected, so the range
  // check of the single values has to come before the sum check.
  high.probabilities[7] = 1.5f;
  cases.push_back({{high}, "invalid posterior probability at frame 0, class 7"});
  PosteriorFrame neg_zero{};
  neg_zero.probabilities[169] = 1.0f;
  // Negative zero compares equal to zero and so counts as a valid probability.
  neg_zero.probabilities[3] = -0.0f;
  cases.push_back({{neg_zero}, ""});
  // The tolerance on the sum lies between these two: an excess of 1e-5 passes and 3e-5 is refused.
  for (auto [delta, ok] : {std::pair{3e-5f, false}, std::pair{1e-5f, true}}) {
    PosteriorFrame f{};
    f.probabilities[0] = 0.5f;
    f.probabilities[1] = 0.5f + delta;
    cases.push_back({{f}, ok ? "" : "posterior probabilities at frame 0 do not sum to one"});
  }
  for (const Case& c : cases) {
    const auto result = validate_posterior(c.frames);
    if (c.text.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->size(), c.frames.size());
    } else {
      ASSERT_FALSE(result) << c.text;
      EXPECT_EQ(error_text(result.error()), c.text);
    }
  }
}

PitchProfile c_major_chroma() {
  PitchProfile p{};
  p[0] = p[4] = p[7] = 1.0f / 3.0f;
  return p;
}

TEST(Posterior, RescoringRewardsTheModelsRootAndQuality) {
  PosteriorFrame f{};
  // The model gives root C 0.6 + 0.2 = 0.8 in total, split between two qualities. Class 169
  // carries the probability that the NoChord candidate is scored with.
  f.probabilities[14 * 0 + 1] = 0.6f;  // C major
  f.probabilities[14 * 0 + 9] = 0.2f;  // C7
  f.probabilities[169] = 0.2f;
  f.start = 0.0f;
  f.end = 2.0f;
  const std::vector<PosteriorFrame> frames = {f};
  std::vector<ChordCandidate> list = {{1.0f, 1.0f, ChordType::Major, 0},
                                      {1.0f, 1.0f, ChordType::Dominant7, 0},
                                      {1.0f, 1.0f, ChordType::Add9, 0},
                                      {1.0f, 1.0f, ChordType::Major, 7},
                                      {1.0f, 0.0f, ChordType::NoChord, 0}};
  PitchProfile flat{};
  flat.fill(1.0f / 12.0f);
  // The span 0.5 to 1.0 lies wholly inside the model frame, so the model's terms apply at full
  // weight. The flat chroma favours no chord template and so gives no relief from the quality
  // penalty.
  rescore_with_posterior(0.5f, 1.0f, list, frames, flat);
  const float b = 0.8f;
  EXPECT_NEAR(list[0].score, 1.0f + 0.3f * std::log(b), 1e-5);
  // The root term is shared by all candidates on C: 0.3 * ln(0.8) = -0.067. The quality term
  // compares with the root's best quality: 0.12 * ln(0.2 / 0.6) = -0.132, which leaves 0.801.
  EXPECT_NEAR(list[1].score, 1.0f + 0.3f * std::log(b) + 0.12f * std::log(0.2f / 0.6f), 1e-5);
  // The model gives this quality nothing, so the log ratio falls below -3 and is clamped there.
  // The penalty is at most 0.36, and the score becomes 0.573.
  EXPECT_NEAR(list[2].score, 1.0f + 0.3f * std::log(b) - 3.0f * 0.12f, 1e-5);
  // The model gives root G nothing: the root term floors at 1e-4 and, with every
  // quality of G at the floor too, the quality agreement is 0.
  EXPECT_NEAR(list[3].score, 1.0f + 0.3f * std::log(1e-4f), 1e-4);
  EXPECT_NEAR(list[4].score, 1.0f + 0.3f * std::log(0.2f), 1e-5);
  // The confidence drops from 1.0 to sqrt(0.8) = 0.894, following the model's share for the root.
  EXPECT_NEAR(list[0].confidence, std::sqrt(b), 1e-6);
  EXPECT_EQ(list[4].confidence, 0.0f);

  // Clear spectral evidence (a full C-major template) cancels most of the quality
  // penalty of the seventh: its template lacks B flat, so only a full triad would.
  std::vector<ChordCandidate> major = {{1.0f, 1.0f, ChordType::Minor, 0}};
  PosteriorFrame g = f;
  rescore_with_posterior(0.5f, 1.0f, major, std::vector<PosteriorFrame>{g}, c_major_chroma());
  // Minor's template (C, Eb, G) misses Eb: no relief, quality ln(1e-4 / 0.6) clamped to -3.
  EXPECT_NEAR(major[0].score, 1.0f + 0.3f * std::log(b) - 3.0f * 0.12f, 1e-5);
}

TEST(Posterior, PartialCoverageAndNothingToRescore) {
  PosteriorFrame f{};
  f.probabilities[1] = 1.0f;  // C major everywhere
  f.start = 0.0f;
  f.end = 1.0f;
  const std::vector<PosteriorFrame> frames = {f};
  // Span 0.5 .. 2.5 overlaps 0.5 s of the model: rel = 0.25.
  std::vector<ChordCandidate> list = {{1.0f, 1.0f, ChordType::Major, 2}};
  rescore_with_posterior(0.5f, 2.5f, list, frames, PitchProfile{});
  // The root term shrinks with the covered part of the span: 0.3 * 0.25 * ln(1e-4) = -0.691, which
  // leaves 0.309 instead of the -1.76 that full coverage would give.
  EXPECT_NEAR(list[0].score, 1.0f + 0.3f * 0.25f * std::log(1e-4f), 1e-4);
  // Only the covered quarter speaks against root D, so the factor is 1 - 0.25 = 0.75 rather than
  // 0.
  EXPECT_NEAR(list[0].confidence, std::sqrt(0.75f), 1e-6);

  const std::vector<ChordCandidate> start = {{1.0f, 1.0f, ChordType::Major, 0},
                                             {0.5f, 0.0f, ChordType::NoChord, 0}};
  // Class 168 takes nearly all the probability and leaves 0.005 for chords. That is too little to
  // judge by, so the list must stay as it was although the frame covers the whole span.
  PosteriorFrame aside{};
  aside.probabilities[168] = 0.995f;
  aside.probabilities[1] = 0.005f;
  aside.end = 10.0f;
  struct Case {
    float t0, t1;
    std::vector<PosteriorFrame> frames;
  } cases[] = {{2.0f, 3.0f, frames},  // after the model's windows
               {0.0f, 1.0f, {}},
               {0.0f, 1.0f, {aside}}};
  for (const Case& c : cases) {
    auto copy = start;
    rescore_with_posterior(c.t0, c.t1, copy, c.frames, c_major_chroma());
    EXPECT_EQ(copy, start);
  }
  // With no real chord in the list there is nothing to weigh NoChord against, so its score stays
  // even though the model is certain of C major.
  std::vector<ChordCandidate> only_none = {{0.5f, 0.0f, ChordType::NoChord, 0}};
  rescore_with_posterior(0.0f, 1.0f, only_none, frames, c_major_chroma());
  EXPECT_EQ(only_none[0].score, 0.5f);
}

TEST(SpectralDriver, GeometryFollowsTheRate) {
  // The hop is a tenth of a second, rounded to the nearest sample (31999 gives 3200), but never
  // below 256, as 2000 Hz shows. The frame size starts at 8192 and doubles at 32000, 64000 and
  // 128000 Hz, so each rate listed gets a frame of at least 0.256 s.
  struct Case {
    std::uint32_t rate;
    std::size_t frame, hop;
  } cases[] = {{44100, 16384, 4410},  {22050, 8192, 2205},    {8000, 8192, 800},
               {2000, 8192, 256},     {32000, 16384, 3200},   {31999, 8192, 3200},
               {48000, 16384, 4800},  {63999, 16384, 6400},   {64000, 32768, 6400},
               {96000, 32768, 9600},  {127999, 32768, 12800}, {128000, 65536, 12800},
               {192000, 65536, 19200}};
  for (const Case& c : cases) {
    const auto g = spectral_geometry(c.rate);
    EXPECT_EQ(g.frame_size, c.frame) << c.rate;
    EXPECT_EQ(g.hop, c.hop) << c.rate;
    EXPECT_EQ(g.sample_rate, c.rate);
  }
}

TEST(SpectralDriver, TuningReadsOnlyTheBandAndWeighsByMagnitude) {
  constexpr std::uint32_t kRate = 8192;
  constexpr std::size_t kSize = 8192;  // 1 Hz per bin
  std::vector<float> mags(kSize / 2 + 1, 0.0f);
  EXPECT_FALSE(estimate_frame_tuning(mags, kRate, kSize));
  mags[30] = 1.0f;  // below 50 Hz
  // A peak outside the band counts as no evidence at all, so the result is empty rather than a
  // tuning of 0.
  EXPECT_FALSE(estimate_frame_tuning(mags, kRate, kSize));
  mags[445] = 3.0f;  // 19.6 cents above A4
  mags[436] = 1.0f;  // 15.8 cents below A4
  // The 30 Hz bin is still set here, so the exact mean below also shows that it adds nothing once
  // the band has content.
  const auto t = estimate_frame_tuning(mags, kRate, kSize);
  ASSERT_TRUE(t);
  const float up = 1200.0f * std::log2(445.0f / 440.0f);
  const float down = 1200.0f * std::log2(436.0f / 440.0f);
  // The deviations are weighted 3 to 1: (3 * 19.56 - 15.81) / 4 = 10.72 cents.
  EXPECT_NEAR(*t, (3.0f * up + down) / 4.0f, 0.01f);
  EXPECT_FALSE(estimate_frame_tuning(mags, 0, kSize));
}

TEST(SpectralDriver, EmptySongGivesNoFrames) {
  const std::vector<float> mono(4410, 0.1f);
  auto zero = TonalSpectralInput::create(mono, std::nullopt, 44100, 0.0f);
  ASSERT_TRUE(zero);
  auto frames = spectral_frames(*zero, SpectralChordConfig{});
  ASSERT_TRUE(frames);
  // The stated duration decides, not the 4410 samples present: a length of 0 s is a success with
  // an empty list, not an error.
  EXPECT_TRUE(frames->empty());
}

}  // namespace
}  // namespace tonality

namespace tonality {
namespace {

// The driver cuts each frame's slices just before the frame is analysed; the result
// must equal the frame pass over fully materialised lists.
TEST(SpectralDriver, StreamedSlicesGiveTheSameFramesAsFullLists) {
  constexpr std::uint32_t kRate = 22050;
  // The extra 777 samples are less than one hop of 2205, so the signal does not end on a hop
  // boundary and the tail is compared too.
  const std::size_t n = kRate * 3 + 777;
  std::vector<float> mono(n), side(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Mono holds C major and the side A major. They share only E, so swapping or dropping a
    // channel would change the chroma.
    mono[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 261.63 * t) +
                                 0.2 * std::sin(2 * M_PI * 329.63 * t) +
                                 0.2 * std::sin(2 * M_PI * 392.0 * t));
    side[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 220.0 * t) +
                                 0.2 * std::sin(2 * M_PI * 277.18 * t) +
                                 0.2 * std::sin(2 * M_PI * 329.63 * t));
  }
  const float duration = static_cast<float>(n) / kRate;
  auto input = TonalSpectralInput::create(mono, side, kRate, duration);
  ASSERT_TRUE(input);
  const SpectralChordConfig config;
  auto got = spectral_frames(*input, config);
  ASSERT_TRUE(got);

  const auto params = spectral_geometry(kRate);
  auto stft = fft::StftSpectrum::create(params.frame_size);
  ASSERT_TRUE(stft);
  auto mono_spectra = stft->analyze(mono, params);
  auto side_spectra = stft->analyze(side, params);
  ASSERT_TRUE(mono_spectra && side_spectra);
  const auto mono_slices = fft::slice_frames(mono, params);
  const auto side_slices = fft::slice_frames(side, params);
  // At 8192 samples per frame the 40 to 5500 Hz band covers bins 14 to 2044, rounded outwards from
  // 14.86 and 2043.4.
  const std::size_t lo = static_cast<std::size_t>(std::floor(40.0f * 8192.0f / kRate));
  const std::size_t hi = static_cast<std::size_t>(std::ceil(5500.0f * 8192.0f / kRate));
  const auto mono_h = harmonic_persistence(*mono_spectra, lo, hi);
  const auto side_h = harmonic_persistence(*side_spectra, lo, hi);
  float num = 0.0f, den = 0.0f;
  // The tuning is an average over every fourth mono frame, weighted by the frame's summed
  // magnitude, so loud frames count more. The negated comparison skips near-silent frames and also
  // a NaN sum.
  for (std::size_t i = 0; i < mono_spectra->size(); i += 4) {
    float w = 0.0f;
    for (float m : (*mono_spectra)[i].magnitudes) w += m;
    if (!(w > spectrum::kEnergyFloor)) continue;
    if (auto t = estimate_frame_tuning((*mono_spectra)[i].magnitudes, kRate, 8192)) {
      num += *t * w;
      den += w;
    }
  }
  FrameAnalysisContext context;
  // These spans own nothing; the side lists they point to must live until analyze_frames has
  // returned.
  context.side_harmonic = std::span<const std::vector<float>>(side_h);
  context.side_slices = std::span<const fft::FrameSlice>(side_slices);
  context.side_spectra = std::span<const fft::SpectrumFrame>(*side_spectra);
  context.frame_size = params.frame_size;
  context.hop = params.hop;
  context.sample_rate = kRate;
  // Without usable weight the tuning stays 0, which also avoids a division by zero. Otherwise it
  // is held to half a semitone either way.
  context.tuning_cents = den > spectrum::kEnergyFloor ? std::clamp(num / den, -50.0f, 50.0f) : 0.0f;
  context.duration = duration;
  context.min_rms = config.min_rms;
  auto want = analyze_frames(context, *mono_spectra, mono_slices, mono_h);
  // Smoothing works in place on the finished list, so it has to follow the frame pass and use the
  // driver's own setting.
  smooth_evidence(want, config.smoothing_seconds);
  ASSERT_FALSE(want.empty());
  // The comparison is exact, with no tolerance for floats, so the reference must use the same
  // float types and summation order as the driver.
  EXPECT_EQ(*got, want);
}

}  // namespace
}  // namespace tonality
