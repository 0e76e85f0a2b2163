#include "fx/pitch_shifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <span>

#include "testing/allocation_counter.h"
#include "testing/signals.h"

using fx::PitchShifter;

namespace {

TEST(PitchShifter, WindowLengthFollowsRate) {
  struct Case {
    float rate;
    std::uint64_t window;
  };
  const Case cases[] = {{48000, 2880}, {44100, 2646},
                        {8000, 480},   {192000, 4096},
                        {1000, 480},   {std::numeric_limits<float>::quiet_NaN(), 2880}};
  for (const auto& c : cases) {
    PitchShifter s(c.rate);
    EXPECT_EQ(s.window_frames(), c.window) << c.rate;
    EXPECT_EQ(s.ring_size(), 4 * c.window) << c.rate;
  }
}

TEST(PitchShifter, SemitonesClampAndThreshold) {
  PitchShifter s(48000);
  s.set_semitones(0.0005f);
  EXPECT_EQ(s.semitones(), 0.0f);
  EXPECT_EQ(s.phase_step(), 0.0f);
  s.set_semitones(30.0f);
  EXPECT_EQ(s.semitones(), 24.0f);
  s.set_semitones(-30.0f);
  EXPECT_EQ(s.semitones(), -24.0f);
  s.set_semitones(12.0f);
  EXPECT_FLOAT_EQ(s.phase_step(), 1.0f / 2880.0f);
  for (int i = 0; i < 100; ++i) s.process(0.1f);
  EXPECT_GT(s.phase(), 0.0f);
  s.set_semitones(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.semitones(), 0.0f);
  // The pitch glides down (20 ms) and the taps fade out (10 ms); only then does the
  // sweep restart, never mid-sound.
  for (int i = 0; i < 960; ++i) s.process(0.1f);
  EXPECT_GT(s.phase(), 0.0f);
  for (int i = 0; i < 480; ++i) s.process(0.1f);
  EXPECT_EQ(s.phase(), 0.0f);
  EXPECT_EQ(s.process(0.25f), 0.25f);
}

TEST(PitchShifter, ZeroShiftIsClippedPassThrough) {
  PitchShifter s(48000);
  const float in[] = {0.5f, -2.0f, 3.0f, -0.25f};
  const float out[] = {0.5f, -1.0f, 1.0f, -0.25f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.process(in[i]), out[i]);
}

// Strength of `freq` in `x` by direct correlation.
double tone_level(const std::vector<float>& x, double freq, double rate) {
  std::complex<double> acc = 0;
  for (std::size_t n = 0; n < x.size(); ++n)
    acc += double{x[n]} * std::polar(1.0, -2.0 * std::numbers::pi * freq * n / rate);
  return std::abs(acc) / x.size();
}

TEST(PitchShifter, OctaveUpDoublesFrequencyWithoutAllocating) {
  PitchShifter s(48000);
  s.set_semitones(12.0f);
  const auto in = testing_support::sine(100.0, 48000.0, 48000, 0.9);
  std::vector<float> out(in.size());
  testing_support::AllocationCounter counter;
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = s.process(in[i]);
  EXPECT_EQ(counter.allocations(), 0u);
  for (float y : out) ASSERT_LE(std::fabs(y), 1.0f);
  const std::vector<float> settled(out.begin() + 2880, out.end());  // after the first 60 ms
  EXPECT_GT(tone_level(settled, 200.0, 48000.0), 4.0 * tone_level(settled, 100.0, 48000.0));
}

// Energy left after removing the best-fitting sine at `freq`, against the whole, in dB.
double residual_db(const std::vector<float>& x, double freq, double rate) {
  std::complex<double> acc = 0;
  double energy = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    acc += double{x[n]} * std::polar(1.0, -2.0 * std::numbers::pi * freq * n / rate);
    energy += double{x[n]} * x[n];
  }
  const std::complex<double> amplitude = 2.0 * acc / double(x.size());
  double residual = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double fit =
        std::real(amplitude * std::polar(1.0, 2.0 * std::numbers::pi * freq * n / rate));
    residual += (x[n] - fit) * (x[n] - fit);
  }
  return 10.0 * std::log10(residual / energy);
}

// Largest and smallest RMS of consecutive 10 ms windows, in dB.
std::pair<double, double> window_levels_db(const std::vector<float>& x, std::size_t window) {
  double high = -1e9, low = 1e9;
  for (std::size_t start = 0; start + window <= x.size(); start += window) {
    double sum = 0.0;
    for (std::size_t n = start; n < start + window; ++n) sum += double{x[n]} * x[n];
    const double db = 10.0 * std::log10(sum / window + 1e-30);
    high = std::max(high, db);
    low = std::min(low, db);
  }
  return {high, low};
}

// A tone shifted by the taps comes out at exactly the shifted pitch, as one steady tone:
// frequencies whose period does not divide the tap spacing used to come out up to a
// sweep rate off, split into two beating lines.
TEST(PitchShifter, ShiftedToneIsInTuneSteadyAndSingle) {
  struct Case {
    double hz;
    float semitones;
  };
  const Case cases[] = {{220.0, 12.0f}, {261.63, 12.0f}, {330.0, 7.0f},    {440.0, -5.0f},
                        {440.0, -3.0f}, {196.0, 2.0f},   {523.25, -12.0f}, {110.0, 24.0f}};
  const double rate = 48000.0;
  for (const Case& c : cases) {
    PitchShifter s(static_cast<float>(rate));
    s.set_semitones(c.semitones);
    const auto in = testing_support::sine(c.hz, rate, 4 * 48000, 0.5);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = s.process(in[i]);
    const std::vector<float> settled(out.begin() + 24000, out.end());
    const double target = c.hz * std::exp2(c.semitones / 12.0);
    const double cents =
        1200.0 * std::log2(testing_support::crossing_frequency(settled, rate) / target);
    EXPECT_NEAR(cents, 0.0, 1.0) << c.hz << " Hz, " << c.semitones;
    EXPECT_LT(residual_db(settled, target, rate), -40.0) << c.hz << " Hz, " << c.semitones;
    const auto [high, low] = window_levels_db(settled, 480);
    EXPECT_LT(high - low, 0.6) << c.hz << " Hz, " << c.semitones;
    EXPECT_NEAR(high, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.3)
        << c.hz << " Hz, " << c.semitones;
  }
}

// A stereo pair shares its taps: a source panned by level stays where it was, in phase.
TEST(PitchShifter, PairKeepsTheChannelsInPhaseAndInProportion) {
  PitchShifter s(48000.0f, 2);
  s.set_semitones(12.0f);
  const auto in = testing_support::sine(247.0, 48000.0, 96000, 0.6);
  std::vector<float> left(in.size()), right(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    left[i] = in[i];
    right[i] = 0.5f * in[i];
    s.process_pair(left[i], right[i]);
  }
  double worst = 0.0;
  for (std::size_t i = 24000; i < in.size(); ++i)
    worst = std::max(worst, double(std::fabs(0.5f * left[i] - right[i])));
  EXPECT_LT(worst, 1e-6);
}

// Starting and ending a shift (speed leaving or reaching 1.0) fades between the plain
// signal and the taps instead of jumping half a sweep of delay in one sample.
TEST(PitchShifter, StartingAndEndingAShiftDoNotJump) {
  PitchShifter s(48000.0f);
  const auto in = testing_support::sine(220.0, 48000.0, 48000, 0.5);
  // The steepest step a 220 Hz tone at 0.5 can take (with the shift's raised pitch).
  const double steepest = 2.0 * std::numbers::pi * 260.0 * 0.5 / 48000.0;
  float previous = 0.0f;
  double worst = 0.0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (i % 512 == 0) s.set_semitones(i >= 9216 && i < 30720 ? 2.9f : 0.0f);
    const float y = s.process(in[i]);
    if (i > 0) worst = std::max(worst, double(std::fabs(y - previous)));
    previous = y;
  }
  EXPECT_LT(worst, 1.6 * steepest);
}

// A speed change while playing: the input's period changes (varispeed) at the moment
// the shift changes to compensate. The taps, half a sweep apart, read the old and the
// new period for a while; the weaker one is re-aligned meanwhile, so the level does not
// collapse where they would cancel.
TEST(PitchShifter, ASpeedChangeWhilePlayingKeepsTheLevel) {
  PitchShifter s(48000.0f);
  const double rate = 48000.0;
  std::vector<float> out;
  double phase = 0.0;
  for (std::size_t i = 0; i < 3 * 48000; ++i) {
    const double speed = i < 48000 ? 0.95 : 0.9;  // one press of "slower"
    if (i % 512 == 0) s.set_shift(0.0f, speed);   // the user's pitch, the block's speed
    phase += 2.0 * std::numbers::pi * 440.0 * speed / rate;
    out.push_back(s.process(static_cast<float>(0.5 * std::sin(phase))));
  }
  const std::vector<float> around(out.begin() + 44000, out.begin() + 48000 + 12000);
  const auto [high, low] = window_levels_db(around, 240);
  EXPECT_LT(high - low, 1.0);  // 1.5 dB without the re-alignment
}

// A varispeed tone as the renderer plays it: `hz` at speed 1, in blocks of 512 frames,
// with the shifter told each block's pitch and speed.
struct Setting {
  double at_seconds;
  double speed;
  float pitch;
};

std::vector<float> play_settings(PitchShifter& s, double hz, double seconds,
                                 std::span<const Setting> settings, double lead_silence = 0.0) {
  const double rate = 48000.0;
  std::vector<float> out;
  double phase = 0.0;
  std::size_t next = 0;
  Setting now = settings[0];
  const auto frames = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < frames; ++i) {
    if (i % 512 == 0) {
      while (next < settings.size() && settings[next].at_seconds * rate <= double(i))
        now = settings[next++];
      s.set_shift(now.pitch, now.speed);
    }
    phase += 2.0 * std::numbers::pi * hz * now.speed / rate;
    const float x =
        double(i) < lead_silence * rate ? 0.0f : static_cast<float>(0.5 * std::sin(phase));
    out.push_back(s.process(x));
  }
  return out;
}

// Energy left in [a, a + window) after the best sine of `freq` there (its own
// amplitude and phase), against that sine, in dB.
double local_residual_db(const std::vector<float>& x, std::size_t a, std::size_t window,
                         double freq, double rate) {
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (std::size_t n = a; n < a + window; ++n) {
    const double w = 2.0 * std::numbers::pi * freq * double(n) / rate;
    ss += std::sin(w) * std::sin(w), cc += std::cos(w) * std::cos(w),
        sc += std::sin(w) * std::cos(w);
    xs += x[n] * std::sin(w), xc += x[n] * std::cos(w);
  }
  const double det = ss * cc - sc * sc;
  const double p = (xs * cc - xc * sc) / det, q = (xc * ss - xs * sc) / det;
  double residual = 0.0, fitted = 0.0;
  for (std::size_t n = a; n < a + window; ++n) {
    const double w = 2.0 * std::numbers::pi * freq * double(n) / rate;
    const double y = p * std::sin(w) + q * std::cos(w);
    residual += (x[n] - y) * (x[n] - y);
    fitted += y * y;
  }
  return 10.0 * std::log10(residual / fitted);
}

// Changes of speed and pitch while playing, as a musician presses them: none steps
// (a click), and 50 ms after each the tone is back to one clean tone at the pitch
// asked for. Speed changes do not bend the pitch while the ring still holds the old
// speed's frames, and turning the shift from up to down does not jump the taps.
TEST(PitchShifter, ChangesWhilePlayingGlideAndSettleWithin50Milliseconds) {
  const double rate = 48000.0, hz = 370.0;
  struct Case {
    const char* what;
    std::vector<Setting> settings;
  };
  const Case cases[] = {
      {"slower in steps", {{0, 1.0, 0}, {0.5, 0.95, 0}, {1.0, 0.9, 0}, {1.5, 0.85, 0}}},
      {"faster past 1", {{0, 0.9, 0}, {0.5, 1.0, 0}, {1.0, 1.05, 0}, {1.5, 1.1, 0}}},
      {"keys across 0", {{0, 1.0, 1}, {0.5, 1.0, -1}, {1.0, 1.0, 2}, {1.5, 1.0, 0}}},
      {"speed turns the shift round", {{0, 1.0, -1}, {0.5, 0.9, -1}, {1.0, 1.1, -1}}},
      // Down to up early in the sweep: the taps' travel turns where they are (carried
      // on, the tap half way through would run into the writer and stick there).
      {"keys turn early in the sweep", {{0, 1.0, -1}, {6400.0 / 48000.0, 1.0, 1}, {1.3, 1.0, 1}}},
      {"half speed and back", {{0, 1.0, 0}, {0.5, 0.5, 0}, {1.0, 1.0, 0}, {1.5, 0.75, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PitchShifter s(static_cast<float>(rate));
    const double seconds = c.settings.back().at_seconds + 0.5;
    const auto out = play_settings(s, hz, seconds, c.settings);
    for (std::size_t k = 0; k < c.settings.size(); ++k) {
      const double pitch_hz = hz * std::exp2(c.settings[k].pitch / 12.0);
      const double previous_hz = k > 0 ? hz * std::exp2(c.settings[k - 1].pitch / 12.0) : pitch_hz;
      const double steepest = 2.0 * std::numbers::pi * std::max(pitch_hz, previous_hz) * 0.5 / rate;
      const auto from = static_cast<std::size_t>(c.settings[k].at_seconds * rate);
      const double until = k + 1 < c.settings.size() ? c.settings[k + 1].at_seconds : seconds;
      const auto to = static_cast<std::size_t>(until * rate);
      double worst_step = 0.0;
      for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        worst_step = std::max(worst_step, double(std::fabs(out[i] - out[i - 1])));
      EXPECT_LT(worst_step, 1.2 * steepest) << "setting " << k;
      // The first setting starts the shifter from silence; every later one has 50 ms.
      const std::size_t settle = k == 0 ? 9600 : 2400;
      for (std::size_t a = from + settle; a + 480 <= to; a += 480)
        ASSERT_LT(local_residual_db(out, a, 480, pitch_hz, rate), -40.0)
            << "setting " << k << ", " << (a - from) * 1000 / 48000 << " ms after it";
    }
  }
}

// A shift that starts from the plain signal (a pitch set while the speed is 1) is at
// its pitch as soon as the 10 ms fade from the plain signal is over: only a shift
// already heard glides to a new pitch.
TEST(PitchShifter, AShiftFromThePlainSignalStartsAtItsPitch) {
  for (const float pitch : {5.0f, -3.0f, 12.0f}) {
    SCOPED_TRACE(pitch);
    PitchShifter s(48000.0f);
    const Setting settings[] = {{0.0, 1.0, 0.0f}, {0.5, 1.0, pitch}};
    const auto out = play_settings(s, 370.0, 0.6, settings);
    const auto from = static_cast<std::size_t>(0.5 * 48000.0) / 512 * 512 + 512;
    const double pitch_hz = 370.0 * std::exp2(pitch / 12.0);
    for (std::size_t a = from + 576; a + 480 <= out.size(); a += 480)
      ASSERT_LT(local_residual_db(out, a, 480, pitch_hz, 48000.0), -40.0)
          << (a - from) * 1000 / 48000 << " ms after the shift started";
  }
}

// Playback starting out of silence with a shift (the shift is set as the sound
// begins): the sound starts once, a delay late, and never drops out after it has
// begun (a fade from the plain signal played its first 10 ms, then 17 ms of silence
// until the heard tap reached it).
TEST(PitchShifter, PlayingFromSilenceStartsOnceWithoutAGap) {
  for (const Setting start : {Setting{0.2, 0.75, 2.0f}, Setting{0.2, 1.0, -3.0f}}) {
    SCOPED_TRACE(testing::Message() << start.speed << "x at " << start.pitch);
    PitchShifter s(48000.0f);
    const Setting settings[] = {{0.0, 1.0, 0.0f}, start};
    const double begins = 19.0 * 512.0 / 48000.0;  // the block that takes the setting at 0.2 s
    const auto out = play_settings(s, 370.0, 0.6, settings, begins);
    std::size_t first = 0;
    while (first < out.size() && out[first] == 0.0f) ++first;
    ASSERT_LT(first, out.size());
    std::size_t quiet = 0, longest = 0;
    for (std::size_t i = first; i < out.size(); ++i) {
      quiet = std::fabs(out[i]) < 1e-6f ? quiet + 1 : 0;
      longest = std::max(longest, quiet);
    }
    EXPECT_LT(longest, 16u);
  }
}

// Largest and smallest RMS of 20 ms windows from `from` on, against their mean.
// The level and wobble of 20 ms windows at 48 kHz from frame `from` on.
testing_support::LevelAndWobble wobble_of(const std::vector<float>& x, std::size_t from) {
  return testing_support::level_and_wobble(x, from, 960);
}

// A shift that starts while the ring still holds silence (playback just started)
// finds nothing to align its taps with; they must come into step once the sound is
// there, or a shift so small that the taps take half a minute to jump (-0.02
// semitones: 0.75x at -5) plays for that long with them out of step, its level
// sinking and rising by several dB.
TEST(PitchShifter, TapsSetUpOnSilenceComeIntoStepWithTheSound) {
  struct Case {
    double speed;
    float pitch;
  };
  for (const Case c : {Case{0.75, -5.0f}, Case{0.85, -3.0f}, Case{0.5, 0.0f}, Case{0.75, 5.0f}}) {
    SCOPED_TRACE(testing::Message() << c.speed << "x at " << c.pitch);
    PitchShifter s(48000.0f);
    const Setting setting{0.0, c.speed, c.pitch};
    const auto out = play_settings(s, 370.0, 6.0, std::span(&setting, 1), 0.05);
    const testing_support::LevelAndWobble w = wobble_of(out, 48000);
    EXPECT_NEAR(w.mean_db, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.3);
    EXPECT_LT(w.percent, 1.0);
  }
}

}  // namespace
