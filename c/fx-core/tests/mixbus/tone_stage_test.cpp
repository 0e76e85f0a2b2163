/*
 * Checks the five-band tone stage in three independent ways: exact pass-through when it is off,
 * sine gains measured through the running filters, and scipy's evaluation of the same sections.
 * The function tone_response_db links them: it computes the curve from a patch without running
 * audio, and both the measured gains and the scipy result are compared with it. The tests also
 * read the stage's filter coefficients and mix factors after apply, which must come before
 * processing for the settings to count.
 */
#include "fx/mixbus/tone_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mixbus/measure.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace fx::mixbus {
namespace {

constexpr float kRate = 48000.0f;

// Every band away from neutral, at frequencies that keep the bands apart.
Patch five_bands() {
  Patch p = Patch::default_patch();
  p.set_param(kLowCut, 60);
  p.set_param(kBass, 5);
  p.set_param(kBassFrequency, 120);
  p.set_param(kBody, -4);
  p.set_param(kBodyFrequency, 500);
  p.set_param(kPresence, 6);
  p.set_param(kPresenceFrequency, 3000);
  p.set_param(kAir, -3);
  // An Amount other than 100 brings the scaling of the gains into each comparison that uses this
  // patch.
  p.set_param(kAmount, 120);
  return p;
}

// 241 points from 20 Hz to 20 kHz, evenly spaced in log frequency.
std::vector<float> view_grid() {
  std::vector<float> f(241);
  // The divisor is 240, not 241, so that both ends are hit: index 0 gives 20 Hz, 80 gives 200 Hz
  // and 240 gives 20 kHz.
  for (unsigned i = 0; i < f.size(); ++i) f[i] = float(20.0 * std::pow(1000.0, i / 240.0));
  return f;
}

// The curve function overwrites the frequencies with decibels in place, so a one-element array
// serves as both input and result.
float response_at(const Patch& p, float f, float rate = kRate) {
  float x[] = {f};
  tone_response_db(p, rate, x);
  return x[0];
}

TEST(MixTone, SwitchedOffOrAtAmountZeroPassesSamplesUntouched) {
  Patch on = five_bands();
  Patch off = on, silent = on;
  off.set_param(kToneEnabled, 0);
  silent.set_param(kAmount, 0);
  const std::vector<float> noise = testing_support::noise(4000, 3);
  for (const Patch& p : {off, silent}) {
    ToneStage stage(kRate);
    stage.apply(p.to_values());
    // Channels run one after the other over the same noise, which works because each channel has
    // its own filter state.
    for (unsigned c = 0; c < 2; ++c)
      for (std::size_t n = 0; n < noise.size(); ++n)
        ASSERT_EQ(stage.process(c, noise[n]), noise[n]) << "channel " << c << " sample " << n;
    // The filters ran all along, ready for the switch to come back.
    for (unsigned band = 0; band < 5; ++band)
      EXPECT_NE(stage.filter(ToneBand(band), 1).ic1eq, 0.0f) << band;
  }
}

TEST(MixTone, ResponseCurveReadsTheBassShelfAndItsAmount) {
  for (float f : view_grid()) EXPECT_NEAR(response_at(Patch::default_patch(), f), 0.0f, 1e-6) << f;
  // Amount scales the shelf's decibels: 8 dB becomes 12 at 150, 4 at 50 and 0 at 0. The 15 kHz
  // case lies far above the shelf and must stay flat.
  struct Case {
    float amount, frequency, db, tolerance;
  } cases[] = {{100, 20, 8, 0.01f},
               {100, 15000, 0, 0.1f},
               {150, 20, 12, 0.02f},
               {50, 20, 4, 0.01f},
               {0, 20, 0, 1e-6f}};
  for (const Case& c : cases) {
    Patch p = Patch::default_patch();
    p.set_param(kBass, 8);
    p.set_param(kAmount, c.amount);
    EXPECT_NEAR(response_at(p, c.frequency), c.db, c.tolerance)
        << "Amount " << c.amount << " at " << c.frequency;
  }
}

// At 8000 Hz the limit is 0.45 times the rate, 3600 Hz. Presence asks for 7500 Hz, beyond even
// half the rate, and has to be pulled down to the limit.
TEST(MixTone, EveryCutoffStopsBelowTheRatesLimit) {
  Patch p = Patch::default_patch();
  p.set_param(kPresenceFrequency, 7500);
  p.set_param(kLowCut, 100);
  ToneStage stage(8000);
  stage.apply(p.to_values());
  for (unsigned band = 0; band < 5; ++band)
    for (unsigned c = 0; c < 2; ++c) EXPECT_LE(stage.filter(ToneBand(band), c).cutoff, 3600.0f);
  EXPECT_EQ(stage.filter(ToneBand::Presence, 0).cutoff, 3600.0f);
  EXPECT_EQ(stage.filter(ToneBand::Air, 1).cutoff, 3600.0f);
  // Low cut 10 Hz: a 20 Hz high-pass mixed in at one half.
  p.set_param(kLowCut, 10);
  stage.apply(p.to_values());
  EXPECT_EQ(stage.filter(ToneBand::LowCut, 0).cutoff, 20.0f);
  EXPECT_EQ(stage.mix().low_cut_mix, 0.5f);
}

TEST(MixTone, MeasuredSineGainsFollowTheResponseCurve) {
  const Patch p = five_bands();
  for (double f :
       {25.0, 40.0, 60.0, 100.0, 200.0, 500.0, 900.0, 1500.0, 3000.0, 6000.0, 10000.0, 16000.0}) {
    // Two seconds are made and the last one measured. As the frequencies are whole numbers of
    // hertz, that second holds whole cycles.
    const std::vector<float> x = testing_support::sine(f, kRate, 96000, 0.25);
    ToneStage stage(kRate);
    stage.apply(p.to_values());
    std::vector<float> y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) y[n] = stage.process(1, x[n]);
    const std::span<const float> tail_in(x.data() + 48000, 48000),
        tail_out(y.data() + 48000, 48000);
    const double measured = test::db(test::sine_amplitude(tail_out, f, kRate) /
                                     test::sine_amplitude(tail_in, f, kRate));
    EXPECT_NEAR(measured, response_at(p, float(f)), 0.05) << f << " Hz";
  }
}

// The same five sections as digital biquads (the bilinear images of the
// filters' prototypes at their own g and k), evaluated by scipy's freqz.
TEST(MixTone, ResponseCurveAgreesWithScipysFreqzOfTheSections) {
  // With P1 = (1 + 1/z)^2, M1 = (1 - 1/z)^2 and PM their cross product, the bilinear transform
  // turns the prototype's denominator into D = M1 + g k PM + g^2 P1. Over D, the low-pass output
  // is g^2 P1, the band-pass g PM and the high-pass M1, so each section's numerator is a weighted
  // sum of these and D, the dry signal.
  const Patch p = five_bands();
  ToneStage stage(kRate);
  stage.apply(p.to_values());
  const ToneMix& m = stage.mix();
  std::ostringstream script;
  // Seventeen significant digits carry a double through text without loss, so the script works
  // with the filters' own coefficients.
  script.precision(17);
  script << "import numpy as np\nfrom scipy.signal import freqz\n"
            "P1 = np.array([1.0, 2.0, 1.0]); M1 = np.array([1.0, -2.0, 1.0]); "
            "PM = np.array([1.0, 0.0, -1.0])\n"
            "f = np.array([float(v) for v in open('grid.txt').read().split()])\n"
            "total = np.zeros(len(f))\n"
            "def section(g, k, num):\n"
            "    global total\n"
            "    D = M1 + g * k * PM + g * g * P1\n"
            "    _, h = freqz(num(D, g), D, worN=f, fs="
         << kRate << ")\n    total += 20 * np.log10(np.abs(h))\n";
  // Writes one Python call per band. The numerator is Python source that may use D, g and the
  // three polynomials defined at the top of the script.
  auto section = [&](ToneBand band, const std::string& numerator) {
    const auto& flt = stage.filter(band, 0);
    script << "section(" << double(flt.g) << ", " << double(flt.k) << ", lambda D, g: " << numerator
           << ")\n";
  };
  auto num = [](double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  };
  // The low cut crossfades dry signal and high-pass, so a mix of 1 leaves M1 alone. The other
  // bands keep the whole dry signal and add to it.
  section(ToneBand::LowCut,
          "(1 - " + num(m.low_cut_mix) + ") * D + " + num(m.low_cut_mix) + " * M1");
  section(ToneBand::Bass,
          "D + " + num(m.bass_low) + " * g * g * P1 + " + num(m.bass_band) + " * g * PM");
  section(ToneBand::Body, "D + " + num(m.body_band) + " * g * PM");
  section(ToneBand::Presence, "D + " + num(m.presence_band) + " * g * PM");
  section(ToneBand::Air, "D + " + num(m.air_high) + " * M1 + " + num(m.air_band) + " * g * PM");
  script << "print(' '.join(repr(float(v)) for v in total))\n";

  const std::vector<float> grid = view_grid();
  testing_support::TempDir dir;
  {
    // The surrounding block closes the grid file before Python starts; otherwise the script could
    // read a file that is still partly in the stream's buffer. Nine digits are enough to restore a
    // float.
    std::ofstream out(dir / "grid.txt");
    out.precision(9);
    for (float f : grid) out << f << '\n';
    std::ofstream(dir / "freqz.py") << script.str();
  }
  // The script opens grid.txt by a relative name, so the command must first change into the
  // directory.
  std::istringstream words(testing_support::checked_output(
      "cd " + testing_support::shell_quoted(dir.path()) + " && /usr/bin/python3 freqz.py"));
  std::vector<float> curve = grid;
  tone_response_db(p, kRate, curve);
  std::size_t i = 0;
  // Reading stops at the first word that is not a number. The assertion inside keeps surplus
  // values from indexing past the curve, and the count after the loop catches missing ones.
  for (double reference; words >> reference; ++i) {
    ASSERT_LT(i, grid.size());
    EXPECT_NEAR(curve[i], reference, 0.01) << grid[i] << " Hz";
  }
  EXPECT_EQ(i, grid.size());
  // The patch must be far from flat for the agreement to mean anything.
  EXPECT_LT(curve[0], -6.0f);
  // Presence is set to 6 dB and Amount 120 scales that to 7.2, which leaves a margin above 6 for
  // the pull of the neighbouring bands.
  EXPECT_GT(response_at(p, 3000), 6.0f);
}

// Only channels 0 and 1 exist. The death test runs the call in a child process and looks for the
// message on its stderr.
TEST(MixToneDeathTest, AChannelAboveOneIsABrokenInvariant) {
  ToneStage stage(kRate);
  EXPECT_DEATH(stage.process(2, 0.0f), "broken invariant");
}

}  // namespace
}  // namespace fx::mixbus
