/*
 * Checks how frames of audio turn into chroma, bass, clarity and timing, using synthetic chords as
 * input. A signal built by notes goes through lists_of, which produces the per-frame lists, and
 * context supplies the matching geometry to analyze_frames or analyze_frame. The helpers take
 * frame size, hop and rate from the same constants, so lists and context agree on where a frame
 * lies. The stereo tests add the lists of a second signal to the context and compare the frame
 * with the same one analysed without them.
 */
#include "tonality/frame_analysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "tonality/harmonic_persistence.h"

namespace tonality {
namespace {

constexpr std::uint32_t kRate = 22050;
constexpr std::size_t kN = 4096;
constexpr std::size_t kHop = 2205;

// The lists run in parallel: entry i of each belongs to the same frame, so tests must pass one
// index to all three.
struct Lists {
  std::vector<fft::SpectrumFrame> spectra;
  std::vector<fft::FrameSlice> slices;
  std::vector<std::vector<float>> harmonic;
};

Lists lists_of(const std::vector<float>& signal) {
  const fft::FrameParams params{kN, kHop, kRate};
  Lists l;
  l.spectra = *fft::StftSpectrum::create(kN)->analyze(signal, params);
  l.slices = fft::slice_frames(signal, params);
  // The band of 40 to 5500 Hz becomes bins 7 to 1022: 7.43 rounds down and 1021.7 rounds up, so
  // both edges stay inside the band.
  const std::size_t lo = base::saturating_floor<std::size_t>(40.0 * kN / kRate);
  const std::size_t hi = base::saturating_ceil<std::size_t>(5500.0 * kN / kRate);
  l.harmonic = harmonic_persistence(l.spectra, lo, hi);
  return l;
}

std::vector<float> notes(std::initializer_list<double> freqs, double seconds, double amp) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    double v = 0;
    for (double f : freqs)
      for (int h = 1; h <= 3; ++h)
        v += amp / h * std::sin(2 * std::numbers::pi * f * h * i / kRate);
    out[i] = static_cast<float>(v);
  }
  return out;
}

// The side lists stay unset, which makes this a mono context; stereo tests fill them in
// afterwards.
FrameAnalysisContext context(float duration) {
  FrameAnalysisContext c;
  c.frame_size = kN;
  c.hop = kHop;
  c.sample_rate = kRate;
  c.duration = duration;
  return c;
}

TEST(ChromaClarity, ThreeDominantClassesAreClear) {
  PitchProfile triad{}, flat{};
  triad[0] = triad[4] = triad[7] = 1.0f / 3;
  flat.fill(1.0f / 12);
  struct Case {
    PitchProfile chroma;
    float energy;
    float clarity;
  };
  const Case cases[] = {
      {triad, 0.1f, 1.0f}, {flat, 0.1f, 0.0f}, {triad, 0.0f, 0.0f}, {PitchProfile{}, 0.1f, 0.0f}};
  // Zero energy gives 0 even for a perfect triad. An all-zero chroma must give 0 as well, and the
  // comparison would fail on a NaN from dividing by an empty top share.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(chroma_clarity(c.chroma, c.energy), c.clarity);
  PitchProfile mixed{};
  mixed[0] = 0.5f;
  mixed[1] = 0.3f;
  mixed[2] = 0.1f;
  mixed[3] = 0.1f;  // top 0.9, rest 0.1
  EXPECT_NEAR(chroma_clarity(mixed, 1.0f), (0.9f - 0.045f) / 0.9f, 1e-6f);
}

TEST(AnalyzeFrames, MonoChordFramesAndTimes) {
  const auto signal = notes({261.63, 329.63, 392.0}, 1.0, 0.1);
  const auto l = lists_of(signal);
  const auto frames = analyze_frames(context(1.0f), l.spectra, l.slices, l.harmonic);
  // Centres 0.0929 + k * 0.1 s; the last one before 1.0 s is k = 9.
  ASSERT_EQ(frames.size(), 10u);
  const float half = static_cast<float>(kN) / static_cast<float>(kRate) * 0.5f;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_FLOAT_EQ(frames[i].time, l.spectra[i].time + half);
    EXPECT_FLOAT_EQ(frames[i].end_time, std::min(1.0f, frames[i].time + 0.1f));
  }
  EXPECT_EQ(frames.back().end_time, 1.0f);
  const auto& f = frames[3];
  // Each note has a mean square of 0.1^2 / 2 * (1 + 1/4 + 1/9) = 0.0068, so three notes give an
  // rms near 0.14, well above this bound.
  EXPECT_GT(f.rms, 0.05f);
  EXPECT_GT(f.clarity, 0.8f);
  EXPECT_GT(f.chroma[0] + f.chroma[4] + f.chroma[7], 0.85f);
  EXPECT_FALSE(f.single_note);
  EXPECT_EQ(f.bass[0], 1.0f);  // C4 at 261.6 Hz is below the 350 Hz bass limit
}

TEST(AnalyzeFrames, SilenceAndShortSongs) {
  const std::vector<float> silent(kRate, 0.0f);
  const auto l = lists_of(silent);
  const auto frames = analyze_frames(context(1.0f), l.spectra, l.slices, l.harmonic);
  ASSERT_FALSE(frames.empty());
  for (const auto& f : frames) {
    EXPECT_EQ(f.rms, 0.0f);
    EXPECT_EQ(f.clarity, 0.0f);
  }
  // Shorter than half a frame: no centre lies before the end.
  const std::vector<float> blip(1000, 0.1f);
  // 1000 samples last 0.045 s, while the first centre lies at 0.093 s.
  const auto b = lists_of(blip);
  EXPECT_TRUE(analyze_frames(context(1000.0f / kRate), b.spectra, b.slices, b.harmonic).empty());
}

TEST(AnalyzeFrames, ClearSideHarmonyBlendsIn) {
  const auto mono = notes({440.0}, 1.0, 0.2);  // one note
  const auto side_chord = notes({261.63, 329.63, 392.0}, 1.0, 0.05);
  const std::vector<float> side_quiet(mono.size(), 0.0f);
  const auto m = lists_of(mono);
  struct Case {
    const std::vector<float>* side;
    bool blended;
  };
  for (const Case& c : {Case{&side_chord, true}, Case{&side_quiet, false}}) {
    const auto s = lists_of(*c.side);
    auto ctx = context(1.0f);
    ctx.side_harmonic = s.harmonic;
    ctx.side_slices = s.slices;
    ctx.side_spectra = s.spectra;
    const auto frame = analyze_frame(ctx, 4, m.spectra[4], m.slices[4], m.harmonic[4]);
    const auto alone = analyze_frame(context(1.0f), 4, m.spectra[4], m.slices[4], m.harmonic[4]);
    EXPECT_EQ(alone.chroma[9], *std::max_element(alone.chroma.begin(), alone.chroma.end()));
    EXPECT_TRUE(alone.single_note);
    if (c.blended) {
      EXPECT_GT(frame.chroma[0] + frame.chroma[4] + frame.chroma[7], 0.5f);
      EXPECT_FALSE(frame.single_note);
      EXPECT_EQ(frame.bass, alone.bass);
      EXPECT_EQ(frame.rms, alone.rms);
    } else {
      // Whole-frame equality: a silent side must not disturb a single field.
      EXPECT_EQ(frame, alone);
    }
  }
}

TEST(AnalyzeFrames, ASideUnderAMonoChordWeighsByItsShareOfTheEnergy) {
  // The mono signal holds a C chord; the side a quieter, clear F chord (a panned
  // part, a reverb's width). The stereo frame reads as its mono copy, not as the
  // side's chord.
  const auto mono = notes({261.63, 329.63, 392.0}, 1.0, 0.2);
  const auto side = notes({349.23, 440.0, 523.25}, 1.0, 0.05);
  const auto m = lists_of(mono);
  const auto s = lists_of(side);
  auto ctx = context(1.0f);
  ctx.side_harmonic = s.harmonic;
  ctx.side_slices = s.slices;
  ctx.side_spectra = s.spectra;
  const auto stereo = analyze_frame(ctx, 4, m.spectra[4], m.slices[4], m.harmonic[4]);
  const auto alone = analyze_frame(context(1.0f), 4, m.spectra[4], m.slices[4], m.harmonic[4]);
  ASSERT_FALSE(alone.single_note);
  // At a quarter of the amplitude the side holds 1/17 of the total energy, about 0.059. Mixing two
  // profiles that each sum to one by that share moves no class by more than 0.059, which fits the
  // tolerance.
  for (std::size_t p = 0; p < 12; ++p) EXPECT_NEAR(stereo.chroma[p], alone.chroma[p], 0.08f) << p;
  EXPECT_GT(stereo.chroma[0] + stereo.chroma[4] + stereo.chroma[7], 0.75f);
}

}  // namespace
}  // namespace tonality
