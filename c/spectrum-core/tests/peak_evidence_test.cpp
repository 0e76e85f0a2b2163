#include "spectrum/peak_evidence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "fft/stft_spectrum.h"
#include "spectrum/total_order.h"

namespace spectrum {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kN = 8192;

std::vector<float> tone(std::initializer_list<std::pair<double, double>> partials) {
  std::vector<float> out(kN);
  for (std::size_t i = 0; i < kN; ++i) {
    double v = 0;
    for (auto [f, a] : partials) v += a * std::sin(2 * std::numbers::pi * f * i / kRate);
    out[i] = static_cast<float>(v);
  }
  return out;
}

std::vector<float> spectrum_of(const std::vector<float>& signal) {
  return *fft::StftSpectrum::create(kN)->magnitudes(signal, kN);
}

std::size_t argmax(const PitchProfile& p) {
  return static_cast<std::size_t>(std::max_element(p.begin(), p.end()) - p.begin());
}

bool all_zero(const PitchProfile& p) {
  return std::all_of(p.begin(), p.end(), [](float v) { return v == 0.0f; });
}

TEST(PeakEvidence, OvertoneShareMarksAPartialOfALowerNoteNotANoteOfItsOwn) {
  // E3 with a 3rd harmonic as strong as its fundamental (a bright timbre): its B4
  // is the note's own partial. D#4 beside it is no harmonic of E3.
  const auto e3_alone = tone({{164.81, 0.3}, {329.63, 0.2}, {494.44, 0.3}, {659.26, 0.1}});
  std::vector<float> with_d_sharp = e3_alone;
  const auto d_sharp = tone({{311.13, 0.2}, {622.25, 0.1}, {933.38, 0.06}});
  for (std::size_t i = 0; i < with_d_sharp.size(); ++i) with_d_sharp[i] += d_sharp[i];
  const std::vector<const std::vector<float>*> signals = {&e3_alone, &with_d_sharp};
  for (const std::vector<float>* signal : signals) {
    const auto mags = spectrum_of(*signal);
    const auto e = peak_evidence(mags, mags, kRate, kN, 0.0f);
    ASSERT_GT(e.chroma[11], 0.0f);
    EXPECT_GT(e.overtone[11], 0.5f * e.chroma[11]);  // B: E3's 3rd harmonic
    EXPECT_EQ(e.overtone[4], 0.0f);                  // E: the note itself
    for (std::size_t p = 0; p < 12; ++p) EXPECT_LE(e.overtone[p], e.chroma[p]) << p;
    if (signal == &with_d_sharp) {
      EXPECT_GT(e.chroma[3], 0.1f);
      EXPECT_EQ(e.overtone[3], 0.0f);  // D#: a note of its own
    }
  }
}

TEST(PeakEvidence, DegenerateInputGivesNothing) {
  const std::vector<float> mags(100, 1.0f), shorter(99, 1.0f), tiny(2, 1.0f);
  struct Case {
    const std::vector<float>* harmonic;
    const std::vector<float>* magnitudes;
    std::uint32_t rate;
    std::size_t size;
  };
  const Case cases[] = {{&shorter, &mags, kRate, 198},
                        {&tiny, &tiny, kRate, 2},
                        {&mags, &mags, 0, 198},
                        {&mags, &mags, kRate, 0}};
  for (const Case& c : cases) {
    const auto e = peak_evidence(*c.harmonic, *c.magnitudes, c.rate, c.size, 0.0f);
    EXPECT_TRUE(all_zero(e.chroma));
    EXPECT_TRUE(all_zero(e.bass));
    EXPECT_FALSE(e.single_note);
  }
  const std::vector<float> silent(kN / 2 + 1, 0.0f);
  const auto e = peak_evidence(silent, silent, kRate, kN, 0.0f);
  EXPECT_TRUE(all_zero(e.chroma));
  EXPECT_FALSE(e.single_note);
}

TEST(PeakEvidence, SineAt440IsAWithoutBassAtAnyNearbyTuning) {
  const auto mags = spectrum_of(tone({{440.0, 0.5}}));
  for (float cents : {0.0f, 20.0f}) {
    const auto e = peak_evidence(mags, mags, kRate, kN, cents);
    EXPECT_EQ(argmax(e.chroma), 9u) << cents;
    float sum = 0;
    for (float v : e.chroma) sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_TRUE(all_zero(e.bass));
  }
}

TEST(PeakEvidence, HarmonicToneAt110HasBassAAndIsOneNote) {
  const auto mags = spectrum_of(tone({{110, 0.4}, {220, 0.2}, {330, 0.13}, {440, 0.1}}));
  const auto e = peak_evidence(mags, mags, kRate, kN, 0.0f);
  EXPECT_THAT(e.bass, testing::ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0));
  EXPECT_EQ(argmax(e.chroma), 9u);
  EXPECT_TRUE(e.single_note);
}

TEST(PeakEvidence, TriadChromaHoldsItsThreeNotesWithOvertonesRemoved) {
  std::vector<float> signal(kN, 0.0f);
  for (double f : {261.63, 329.63, 392.0}) {
    const auto note = tone({{f, 0.3}, {2 * f, 0.15}, {3 * f, 0.1}, {4 * f, 0.075}});
    for (std::size_t i = 0; i < kN; ++i) signal[i] += note[i];
  }
  const auto mags = spectrum_of(signal);
  const auto e = peak_evidence(mags, mags, kRate, kN, 0.0f);
  std::vector<std::size_t> order(12);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return e.chroma[a] > e.chroma[b]; });
  EXPECT_THAT(std::vector(order.begin(), order.begin() + 3),
              testing::UnorderedElementsAre(0u, 4u, 7u));
  // The fifth above G (D, its third harmonic) is removed as an overtone.
  EXPECT_LT(e.chroma[2], 0.05f);
  EXPECT_FALSE(e.single_note);
}

TEST(PeakEvidence, LowerOfTwoBassNotesWins) {
  // G2 (98 Hz) and D3 (146.8 Hz) equally loud: the lower is the bass.
  const auto mags = spectrum_of(tone({{98.0, 0.3}, {146.83, 0.3}}));
  const auto e = peak_evidence(mags, mags, kRate, kN, 0.0f);
  EXPECT_EQ(e.bass[7], 1.0f);
}

TEST(PeakEvidence, AFaintTailUnderTheBassIsNotTheBass) {
  // One bin per hertz; clean three-bin peaks. A bass line's last note (or a
  // rumble) fading far below the note that sounds now must not name the bass;
  // a weak fundamental under its own strong octave still names its pitch class.
  struct Peak {
    std::size_t bin;
    float level;
  };
  struct Case {
    const char* name;
    std::vector<Peak> peaks;
    std::size_t bass;
  };
  const Case cases[] = {
      {"E1 tail under C2", {{41, 0.008f}, {65, 1.0f}, {131, 0.5f}}, 0},
      {"E2 tail under G2", {{82, 0.02f}, {98, 1.0f}, {196, 0.4f}}, 7},
      {"weak A1 under A2", {{55, 0.02f}, {110, 1.0f}, {165, 0.3f}}, 9},
      {"E2 as loud as the note above it", {{82, 0.5f}, {98, 1.0f}}, 4},
  };
  for (const Case& c : cases) {
    std::vector<float> mags(8193, 0.0f);
    for (const Peak& p : c.peaks) {
      mags[p.bin - 1] = mags[p.bin + 1] = 0.2f * p.level;
      mags[p.bin] = p.level;
    }
    const auto e = peak_evidence(mags, mags, 16384, 16384, 0.0f);
    EXPECT_EQ(argmax(e.bass), c.bass) << c.name;
    EXPECT_EQ(e.bass[c.bass], 1.0f) << c.name;
  }
}

TEST(PeakEvidence, BassOffTheTunedGridIsRejected) {
  // 0.4 semitone above A2.
  const auto mags = spectrum_of(tone({{110.0 * std::exp2(0.4 / 12), 0.4}}));
  const auto e = peak_evidence(mags, mags, kRate, kN, 0.0f);
  EXPECT_TRUE(all_zero(e.bass));
  EXPECT_FALSE(all_zero(e.chroma));
}

TEST(PeakEvidence, PeaksOutsideTheSearchBandAreIgnored) {
  // One bin per hertz: a clean three-bin peak centred on the given bin.
  for (std::size_t bin : {39u, 5600u}) {
    std::vector<float> mags(8193, 0.0f);
    mags[bin - 1] = mags[bin + 1] = 0.2f;
    mags[bin] = 1.0f;
    const auto e = peak_evidence(mags, mags, 16384, 16384, 0.0f);
    EXPECT_TRUE(all_zero(e.chroma)) << bin;
    EXPECT_TRUE(all_zero(e.bass)) << bin;
  }
}

TEST(PeakEvidence, HarmonicSpectrumSetsTheStrength) {
  // A peak that harmonic persistence removed gives no chroma.
  const auto mags = spectrum_of(tone({{440.0, 0.5}}));
  const std::vector<float> harmonic(mags.size(), 0.0f);
  const auto e = peak_evidence(harmonic, mags, kRate, kN, 0.0f);
  EXPECT_TRUE(all_zero(e.chroma));
}

TEST(TotalOrder, OrdersSignedZerosAndNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(total_order_less(-0.0f, 0.0f));
  EXPECT_TRUE(total_order_less(-1.0f, -0.5f));
  EXPECT_TRUE(total_order_less(std::numeric_limits<float>::infinity(), nan));
  EXPECT_TRUE(total_order_less(-nan, -std::numeric_limits<float>::infinity()));
  std::vector<float> window{3, 1, 2, 5};
  EXPECT_EQ(total_order_median(window), 3.0f);  // upper middle for an even count
  EXPECT_EQ(total_order_min(1.0f, nan), 1.0f);
  // Doubles in the same order.
  const double dnan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(total_order_less(-0.0, 0.0));
  EXPECT_TRUE(total_order_less(-1.0, -0.5));
  EXPECT_TRUE(total_order_less(0.5, 1.0));
  EXPECT_FALSE(total_order_less(1.0, 1.0));
  EXPECT_TRUE(total_order_less(std::numeric_limits<double>::infinity(), dnan));
  EXPECT_TRUE(total_order_less(-dnan, -std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace spectrum
