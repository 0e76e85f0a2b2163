/*
 * Checks the stereo spectrum snapshot: band powers, cross terms, tonal levels, curve and
 * correlation. A noise frame with partly shared channels goes through the analyzer and through two
 * double-precision references, one summed here and one from numpy, and a common comparison applies
 * relative tolerances. Other tests pin down a known sine, silence, windows that run past the
 * source, the history entry points, heap use and a low sample rate. Each test makes one analyzer
 * and reuses it for its calls, so a result must not depend on an earlier one.
 */
#include "nattle/service/spectrum/spectrum_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "nattle/service/spectrum/tonal_rules.h"
#include "testing/allocation_counter.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

constexpr std::size_t kN = kSpectrumFrames;
// With 8192 frames, one DFT bin is 48000 / 8192 = 5.859 Hz wide at this rate.
constexpr std::uint32_t kRate = 48000;

struct Stereo {
  std::vector<float> left, right;
};

// Noise with a partly shared component, so that the cross terms are far from zero.
Stereo random_frame() {
  Stereo s{testing_support::noise(kN, 7, 0.5), testing_support::noise(kN, 8, 0.3)};
  for (std::size_t n = 0; n < kN; ++n) s.right[n] += 0.6f * s.left[n];
  return s;
}

// The snapshot computed straight from its definition: the windowed complex DFT in
// double precision, the two channels separated from it, every sum in double.
struct Reference {
  std::vector<double> bands;  // 48 x (left, right, cross)
  std::vector<double> curve;  // 241 dB values
};

// Packs left as the real part and right as the imaginary part of one complex signal, sums its DFT
// directly, then splits the channels by conjugate symmetry. The direct sums take about 67 million
// steps, the price of sharing no FFT code with the analyzer.
Reference reference_snapshot(const Stereo& s, double rate) {
  std::vector<double> cosine(kN), sine(kN), re(kN), im(kN);
  for (std::size_t n = 0; n < kN; ++n) {
    cosine[n] = std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kN);
    sine[n] = std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / kN);
  }
  std::vector<double> xr(kN), xi(kN);
  for (std::size_t n = 0; n < kN; ++n) {
    const double w = 0.5 - 0.5 * cosine[n];
    xr[n] = w * s.left[n];
    xi[n] = w * s.right[n];
  }
  for (std::size_t k = 0; k <= kN / 2; ++k) {
    double sr = 0.0, si = 0.0;
    std::size_t index = 0;
    for (std::size_t n = 0; n < kN; ++n) {
      // e^(-i 2 pi n k / N) times x[n]
      sr += xr[n] * cosine[index] + xi[n] * sine[index];
      si += xi[n] * cosine[index] - xr[n] * sine[index];
      // Keeps index equal to n * k mod N, so the twiddle comes from the table and its angle never
      // grows with n * k.
      index = (index + k) % kN;
    }
    re[k] = sr;
    im[k] = si;
    // Bins 0 and N/2 are their own mirrors. For k = 0 the mirror index would be N, one past the
    // end of re and im.
    if (k != 0 && k != kN / 2) {
      // Z[N - k] of the same sums: the conjugate twiddle.
      double tr = 0.0, ti = 0.0;
      index = 0;
      for (std::size_t n = 0; n < kN; ++n) {
        tr += xr[n] * cosine[index] - xi[n] * sine[index];
        ti += xi[n] * cosine[index] + xr[n] * sine[index];
        index = (index + k) % kN;
      }
      re[kN - k] = tr;
      im[kN - k] = ti;
    }
  }
  Reference out{std::vector<double>(kSpectrumBands * 3), {}};
  const double c = 4.0 / (double(kN) * kN);
  std::vector<double> pair(kN / 2 + 1);
  for (std::size_t k = 1; k <= kN / 2; ++k) {
    // The divisor is 4096 squared, that is (N/2)^2. The curve reads this sum of both mirror bins,
    // so it must be stored before the continue below, which drops bins from the bands only.
    pair[k] = (re[k] * re[k] + im[k] * im[k] + re[kN - k] * re[kN - k] + im[kN - k] * im[kN - k]) /
              16777216.0;
    const double t = k * rate / kN;
    if (k == kN / 2 || t < 20.0 || t > 20000.0) continue;
    std::size_t m = 0;
    for (std::size_t e = 0; e < kSpectrumBands; ++e) {
      // Counts the upper edges at or below t, so a bin exactly on an edge belongs to the band
      // above it. At 1000 Hz, 27 edges are passed (the 27th is 973.9 Hz), which gives band 27.
      if (20.0 * std::pow(1000.0, (e + 1) / 48.0) <= t) ++m;
    }
    // A bin at exactly 20000 Hz passes all 48 edges and would index one band too far.
    m = std::min<std::size_t>(m, 47);
    // With Z = L + iR, Z[k] + conj(Z[N-k]) is 2L = a + ib, and the matching difference gives 2R =
    // d + i cc. The cross term is therefore the real part of L times conj(R), d * a + cc * b, and
    // equals the left power when both channels are the same.
    const double a = re[k] + re[kN - k], b = im[k] - im[kN - k];
    const double cc = re[kN - k] - re[k], d = im[kN - k] + im[k];
    out.bands[3 * m] += c * (a * a + b * b);
    out.bands[3 * m + 1] += c * (cc * cc + d * d);
    out.bands[3 * m + 2] += c * (d * a + cc * b);
  }
  for (std::size_t i = 0; i < kCurvePoints; ++i) {
    const double u = 20.0 * std::pow(1000.0, i / 240.0) / (rate / kN);
    // Half-width in bins of a triangular weight centred on the fractional bin u: 2.2 % of u, but
    // at least one bin so that low points still reach a neighbour. At 48 kHz the 20 Hz point has u
    // = 3.41 and v = 1, so bin 3 weighs 0.59 and bin 4 weighs 0.41.
    const double v = std::max(0.022 * u, 1.0);
    double value = -120.0;
    if (u < 4096.0) {
      const double lo = std::max(std::floor(u - v), 1.0), hi = std::min(std::ceil(u + v), 4096.0);
      double p = 0.0, q = 0.0;
      for (auto k = static_cast<std::size_t>(lo); k <= static_cast<std::size_t>(hi); ++k) {
        const double w = std::max(1.0 - std::abs(u - k) / v, 0.0);
        p += w * pair[k];
        q += w;
      }
      // The inner limit of 1e-10 prevents a division by zero, and the outer limit of 1e-6 stops
      // the logarithm at -120 dB, the value also used for points at or above half the rate.
      value = 20.0 * std::log10(std::max(std::sqrt(p / std::max(q, 1e-10)), 1e-6));
    }
    out.curve.push_back(value);
  }
  return out;
}

void expect_matches(const SpectrumAnalysis& got, const Reference& want, const char* what) {
  for (std::size_t m = 0; m < kSpectrumBands; ++m) {
    const double l = want.bands[3 * m], r = want.bands[3 * m + 1], x = want.bands[3 * m + 2];
    // The cross term can cancel to nearly zero while both channels are loud, so its tolerance
    // follows the geometric mean of the two powers instead of its own size.
    const double scale = std::max(std::sqrt(l * r), 1e-12);
    EXPECT_NEAR(got.bands[m].power_left, l, 1e-4 * std::max(l, 1e-12)) << what << " band " << m;
    EXPECT_NEAR(got.bands[m].power_right, r, 1e-4 * std::max(r, 1e-12)) << what << " band " << m;
    EXPECT_NEAR(got.bands[m].cross, x, 1e-4 * scale) << what << " band " << m;
  }
  for (std::size_t i = 0; i < kCurvePoints; ++i) {
    EXPECT_NEAR(got.curve[i], want.curve[i], 1e-4 * std::abs(want.curve[i]))
        << what << " point " << i;
  }
}

TEST(MixSpectrum, SineLandsInItsBandAndTonalGroup) {
  SpectrumAnalyzer analyzer;
  EXPECT_NEAR(analyzer.band_upper_edge(27), 1124.68, 0.01);
  EXPECT_LT(analyzer.band_upper_edge(26), 1000.0);
  const std::vector<float> tone = testing_support::sine(1000.0, kRate, kN, 0.5);
  // Amplitude 0.5 gives 1.5 * 0.25 = 0.375 in each channel, and the same for the cross term
  // because both channels are one signal.
  const SpectrumAnalysis a = analyze_spectrum(analyzer, kRate, tone, tone, 0);
  // The Hann main lobe spreads 1.5 a^2 over the band.
  EXPECT_NEAR(a.bands[27].power_left, 0.375, 0.00375);
  EXPECT_NEAR(a.bands[27].power_right, 0.375, 0.00375);
  EXPECT_NEAR(a.bands[27].cross, 0.375, 0.00375);
  // These bands lie two away from the tone's band; the direct neighbours are left out of the
  // leakage check.
  for (std::size_t m : {25u, 29u}) EXPECT_LT(a.bands[m].power_left, 1e-4) << m;
  EXPECT_EQ(std::max_element(a.tonal.begin(), a.tonal.end()) - a.tonal.begin(), 2);
  EXPECT_NEAR(a.correlation, 1.0f, 1e-6);
}

TEST(MixSpectrum, RandomFrameMatchesDoublePrecisionDft) {
  const Stereo s = random_frame();
  SpectrumAnalyzer analyzer;
  expect_matches(analyze_spectrum(analyzer, kRate, s.left, s.right, 0),
                 reference_snapshot(s, kRate), "dft");

  // The same frame through numpy's transform of the packed pair.
  testing_support::TempDir dir;
  {
    // The enclosing block closes this stream before Python starts; otherwise the script could read
    // a file whose tail is still buffered.
    std::ofstream frame(dir / "frame.txt");
    // Nine significant digits are enough to restore a float exactly, so numpy transforms the same
    // samples.
    frame.precision(9);
    for (std::size_t n = 0; n < kN; ++n) frame << s.left[n] << ' ' << s.right[n] << '\n';
    std::ofstream(dir / "spectrum.py") << R"(import numpy as np
x = np.loadtxt('frame.txt', dtype=np.float64)
N, rate = 8192, 48000.0
w = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N) / N)
Z = np.fft.fft(w * x[:, 0] + 1j * w * x[:, 1])
re, im = Z.real, Z.imag
bands = np.zeros((48, 3))
edges = 20 * 1000 ** ((np.arange(48) + 1) / 48)
for k in range(1, N // 2):
    t = k * rate / N
    if 20 <= t <= 20000:
        m = min(int(np.sum(edges <= t)), 47)
        A, B = re[k] + re[N - k], im[k] - im[N - k]
        C, D = re[N - k] - re[k], im[N - k] + im[k]
        c = 4 / N ** 2
        bands[m] += c * np.array([A * A + B * B, C * C + D * D, D * A + C * B])
pair = np.zeros(N // 2 + 1)
for k in range(1, N // 2 + 1):
    pair[k] = (abs(Z[k]) ** 2 + abs(Z[N - k]) ** 2) * 2.0 ** -24
curve = []
for i in range(241):
    u = 20 * 1000 ** (i / 240) / (rate / N)
    v = max(0.022 * u, 1)
    if u >= 4096:
        curve.append(-120.0)
        continue
    lo, hi = max(int(np.floor(u - v)), 1), min(int(np.ceil(u + v)), 4096)
    k = np.arange(lo, hi + 1)
    q = np.maximum(1 - np.abs(u - k) / v, 0)
    P = np.sum(q * pair[lo:hi + 1])
    curve.append(20 * np.log10(max(np.sqrt(P / max(np.sum(q), 1e-10)), 1e-6)))
print(' '.join(repr(float(v)) for v in list(bands.ravel()) + curve))
)";
  }
  std::istringstream words(testing_support::checked_output(
      "cd " + testing_support::shell_quoted(dir.path()) + " && /usr/bin/python3 spectrum.py"));
  Reference numpy;
  double value = 0.0;
  // The script prints 48 * 3 = 144 band values first and the curve after them, so filling bands up
  // to that size splits the stream.
  while (words >> value) {
    (numpy.bands.size() < 3 * kSpectrumBands ? numpy.bands : numpy.curve).push_back(value);
  }
  // Must stop the test on a mismatch, since the comparison indexes the curve without checking its
  // size.
  ASSERT_EQ(numpy.curve.size(), kCurvePoints);
  expect_matches(analyze_spectrum(analyzer, kRate, s.left, s.right, 0), numpy, "numpy");
}

TEST(MixSpectrum, SilenceReadsAsTheFloor) {
  SpectrumAnalyzer analyzer;
  const std::vector<float> zeros(kN, 0.0f);
  const std::vector<ScopeFrame> history(kN);
  const SpectrumAnalysis cases[] = {
      analyze_spectrum(analyzer, kRate, zeros, zeros, 0),
      analyze_spectrum(analyzer, kRate, {}, {}, 0),
      analyze_spectrum_input(analyzer, kRate, history),
      analyze_spectrum_output(analyzer, kRate, history),
  };
  for (const SpectrumAnalysis& a : cases) {
    for (const BandPower& b : a.bands) {
      EXPECT_EQ(b.power_left, 0.0f);
      EXPECT_EQ(b.power_right, 0.0f);
      EXPECT_EQ(b.cross, 0.0f);
    }
    for (float t : a.tonal) EXPECT_EQ(t, -120.0f);
    for (float c : a.curve) EXPECT_EQ(c, -120.0f);
    EXPECT_EQ(a.correlation, 0.0f);
    // The correlation is 0 here, which would pick preset 24 for an audible signal. Preset 0 shows
    // that the floor check comes first.
    EXPECT_EQ(suggest_presets(a)[0], 0u);
    EXPECT_FALSE(levels_above_floor(a));
    EXPECT_FALSE(tone_match(a, a, fx::mixbus::Patch::default_patch()));
    TonalProfile profile;
    // Enough bands, together with a model at full confidence, so that neither of these can be the
    // reason for the refusal.
    profile.active_bands = 16;
    EXPECT_FALSE(assist_moves(a, profile, AssistModelOutput{{1, 1, 1, 1, 1}, 1.0f}));
  }
}

// The start offset is also tried at the largest 64-bit value, where adding a frame number would
// wrap round to the start of the source and bring back noise instead of the floor.
TEST(MixSpectrum, FramesPastTheSourceEndAreSilence) {
  const Stereo s = random_frame();
  SpectrumAnalyzer analyzer;
  // 3000 frames from 5000: the last 3192 of the window lie past the end.
  std::vector<float> l(kN, 0.0f), r(kN, 0.0f);
  // From frame 5000 the source still has 8192 - 5000 = 3192 frames; the other 5000 of the window
  // stay zero in these copies.
  std::copy(s.left.begin() + 5000, s.left.end(), l.begin());
  std::copy(s.right.begin() + 5000, s.right.end(), r.begin());
  const SpectrumAnalysis shifted = analyze_spectrum(analyzer, kRate, s.left, s.right, 5000);
  const SpectrumAnalysis padded = analyze_spectrum(analyzer, kRate, l, r, 0);
  EXPECT_EQ(shifted.curve, padded.curve);
  EXPECT_EQ(shifted.tonal, padded.tonal);
  EXPECT_EQ(shifted.correlation, padded.correlation);
  // A start beyond the end is all silence.
  EXPECT_EQ(analyze_spectrum(analyzer, kRate, s.left, s.right, ~std::uint64_t{0}).curve[100],
            -120.0f);
}

TEST(MixSpectrum, HistoryTakesTheInputOrTheOutputPair) {
  const Stereo s = random_frame();
  // The five extra frames at the end must not affect the result: only the first 8192 are filled,
  // and the input analysis has to equal the direct one exactly.
  std::vector<ScopeFrame> history(kN + 5);
  for (std::size_t n = 0; n < kN; ++n) {
    history[n] = {s.left[n], s.right[n], 0.5f * s.right[n], 0.25f * s.left[n]};
  }
  SpectrumAnalyzer analyzer;
  const SpectrumAnalysis direct = analyze_spectrum(analyzer, kRate, s.left, s.right, 0);
  const SpectrumAnalysis input = analyze_spectrum_input(analyzer, kRate, history);
  EXPECT_EQ(input.curve, direct.curve);
  EXPECT_EQ(input.correlation, direct.correlation);
  const SpectrumAnalysis output = analyze_spectrum_output(analyzer, kRate, history);
  // The output pair is the input pair swapped and scaled.
  EXPECT_NEAR(output.bands[30].power_left, 0.25f * direct.bands[30].power_right,
              1e-4f * direct.bands[30].power_right);
  // Power goes with the square of the gain: 0.5 gives 0.25 and 0.25 gives 0.0625. A tolerance is
  // used because swapping the channels changes the order of rounding in the packed transform.
  EXPECT_NEAR(output.bands[30].power_right, 0.0625f * direct.bands[30].power_left,
              1e-4f * direct.bands[30].power_left);
}

TEST(MixSpectrum, AnalysisAllocatesNothing) {
  const Stereo s = random_frame();
  const std::vector<ScopeFrame> history(kN);
  SpectrumAnalyzer analyzer;
  // Created after the inputs and the analyzer, so that their own allocations are not counted.
  testing_support::AllocationCounter counter;
  const SpectrumAnalysis a = analyze_spectrum(analyzer, kRate, s.left, s.right, 0);
  const SpectrumAnalysis b = analyze_spectrum_output(analyzer, kRate, history);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_GT(a.tonal[1], b.tonal[1]);
}

TEST(MixSpectrumDeathTest, ShortHistoryIsABrokenInvariant) {
  // One frame short. Unlike the plain source call, which pads with silence, the history calls end
  // the process, with 8192 in the message.
  const std::vector<ScopeFrame> history(kN - 1);
  SpectrumAnalyzer analyzer;
  EXPECT_DEATH(analyze_spectrum_input(analyzer, kRate, history), "8192");
  EXPECT_DEATH(analyze_spectrum_output(analyzer, kRate, history), "8192");
}

TEST(MixSpectrum, CurveAboveNyquistReadsTheFloor) {
  const Stereo s = random_frame();
  SpectrumAnalyzer analyzer;
  constexpr std::uint32_t kLowRate = 8000;
  const SpectrumAnalysis a = analyze_spectrum(analyzer, kLowRate, s.left, s.right, 0);
  for (std::size_t i = 0; i < kCurvePoints; ++i) {
    const double f = 20.0 * std::pow(1000.0, i / 240.0);
    // Points 0 to 184 lie below 4000 Hz (the last at 3990.5 Hz) and must carry the noise; from
    // point 185, at 4107 Hz, the curve has no bins to read.
    if (f >= kLowRate / 2.0) {
      EXPECT_EQ(a.curve[i], -120.0f) << f;
    } else {
      EXPECT_GT(a.curve[i], -60.0f) << f;
    }
  }
}

TEST(MixSpectrum, IdenticalChannelsCorrelateFully) {
  SpectrumAnalyzer analyzer;
  // Signals of every tonal shape, each as L = R.
  const std::vector<std::vector<float>> signals = {
      testing_support::noise(kN, 3, 0.5), testing_support::sine(60.0, kRate, kN, 0.8),
      testing_support::sine(9000.0, kRate, kN, 0.1), testing_support::pink_noise(kN, 4, 0.2)};
  for (const auto& x : signals) {
    const SpectrumAnalysis a = analyze_spectrum(analyzer, kRate, x, x, 0);
    EXPECT_NEAR(a.correlation, 1.0f, 1e-6f);
    // Preset 24 is the first pick for nearly uncorrelated channels, so it must not appear for any
    // signal with L = R.
    EXPECT_NE(suggest_presets(a)[0], 24u);
  }
}

}  // namespace
}  // namespace nattle
