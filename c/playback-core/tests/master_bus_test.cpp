/*
 * Checks the master bus from its settings to its sound. The first tests cover sanitising and how
 * settings reach the filters, reverb, compressor and limiter. Later ones start from a bus with
 * most stages off and switch on one at a time, so a changed sample can be traced to one stage.
 * Several write to bus.settings directly, which takes effect on the next frame without passing
 * through apply_master_bus_settings. The last test covers the biquad on its own.
 */
#include "playback/master_bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace playback;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(MasterBusSettings, SanitisingReplacesNonFiniteAndClampsTheRest) {
  MasterBusSettings nan;
  for (float* f :
       {&nan.reverb_return, &nan.reverb_decay, &nan.reverb_damping, &nan.low_gain_db,
        &nan.mid_gain_db, &nan.high_gain_db, &nan.drive, &nan.width, &nan.side_high_pass_hz,
        &nan.threshold_db, &nan.ratio, &nan.makeup_db, &nan.ceiling})
    *f = kNaN;
  // The flags are not floats to be repaired: they must come through unchanged while every NaN
  // turns into its default.
  nan.flag = 7;
  nan.bus_on = 1;
  MasterBusSettings defaults;
  defaults.flag = 7;
  defaults.bus_on = 1;
  EXPECT_EQ(sanitize_master_bus_settings(nan), defaults);

  struct Case {
    float side_in, side_out;
  };
  // The side high-pass is off up to and including 20 Hz. Above that it is held between 60 and 220
  // Hz, so 40 becomes 60 and 500 becomes 220.
  for (Case c : {Case{15, 0}, Case{20, 0}, Case{40, 60}, Case{100, 100}, Case{500, 220}}) {
    MasterBusSettings s;
    s.side_high_pass_hz = c.side_in;
    EXPECT_EQ(sanitize_master_bus_settings(s).side_high_pass_hz, c.side_out) << c.side_in;
  }
  MasterBusSettings high;
  // These three each exceed their upper limit, which shows the limits as 4 dB, 6 and 0.99.
  high.mid_gain_db = 6;
  high.ratio = 10;
  high.ceiling = 1.0f;
  const MasterBusSettings s = sanitize_master_bus_settings(high);
  EXPECT_EQ(s.mid_gain_db, 4.0f);
  EXPECT_EQ(s.ratio, 6.0f);
  EXPECT_EQ(s.ceiling, 0.99f);
}

TEST(MasterBus, BandsAreLimitedToTheRate) {
  // The upper limit is 0.44 of the rate: 0.44 * 8000 = 3520 Hz. The lower limit is 20 Hz.
  EXPECT_EQ(clamp_band_frequency(9500.0f, 8000.0f), 3520.0f);
  EXPECT_EQ(clamp_band_frequency(5.0f, 48000.0f), 20.0f);
  MasterBusSettings s;
  s.high_gain_db = 3.0f;
  MasterBus bus(8000.0f, {}, 0.0f, s);
  EXPECT_EQ(bus.band_frequency_hz[2], 3520.0f);
  // The design must use the limited frequency of 3520 Hz, not the band's nominal one. The low band
  // at 85 Hz is well inside the range and keeps its place.
  EXPECT_EQ(bus.bands[2], high_shelf_coefficients_f32(3520.0f, 3.0f, 8000.0f, 0.707f));
  EXPECT_EQ(bus.bands[0], low_shelf_coefficients_f32(85.0f, 0.0f, 8000.0f, 0.707f));
  // At a rate of 40 the upper limit is 17.6 Hz, below the lower limit of 20, so the range is
  // inverted and the clamp aborts.
  EXPECT_DEATH(clamp_band_frequency(100.0f, 40.0f), "min > max, or either was NaN");
}

TEST(MasterBus, SettingsReachReverbCompressorAndLimiter) {
  MasterBusSettings s;
  s.reverb_decay = 0.8f;
  s.reverb_damping = 0.3f;
  s.threshold_db = -20.0f;
  s.ratio = 4.0f;
  s.makeup_db = 2.0f;
  s.ceiling = 0.9f;
  s.side_high_pass_hz = 500.0f;
  MasterBus bus(48000.0f, {}, 0.0f);
  apply_master_bus_settings(bus, s);
  EXPECT_EQ(bus.reverb.decay(), 0.8f);
  // Damping 0.3 gives a cutoff of 0.7 * 9500 + 1500 = 8150 Hz, hence a coefficient of about 0.66.
  // More damping means a lower cutoff.
  EXPECT_FLOAT_EQ(bus.reverb.damping_coefficient(),
                  1.0f - std::exp(-2.0f * 3.14159265f * (0.7f * 9500.0f + 1500.0f) / 48000.0f));
  EXPECT_EQ(bus.compressor.settings.threshold_db, -20.0f);
  // Attack, release and knee are not set through the settings above; the bus supplies these values
  // itself.
  EXPECT_EQ(bus.compressor.settings.attack_ms, 14.0f);
  EXPECT_EQ(bus.compressor.settings.release_ms, 110.0f);
  EXPECT_EQ(bus.compressor.settings.knee_db, 5.0f);
  EXPECT_EQ(bus.limiter.ceiling, 0.9f);
  // The 500 Hz request arrives as 220, so applying settings sanitises them first.
  EXPECT_EQ(bus.side_frequency_hz, 220.0f);
  EXPECT_EQ(bus.side_filter, high_pass_coefficients_f32(220.0f, 48000.0f, 0.707f));

  s.side_high_pass_hz = 0.0f;  // off: the old design stays, inactive
  apply_master_bus_settings(bus, s);
  EXPECT_EQ(bus.side_frequency_hz, 220.0f);
  EXPECT_EQ(bus.settings.side_high_pass_hz, 0.0f);
}

// A bus whose chain only has what a test switches on: no reverb, compressor
// off, a limiter that never acts below 1.
MasterBus bare_bus() {
  MasterBusSettings s;
  s.bus_on = 1;
  s.reverb_return = 0.0f;
  MasterBus bus(48000.0f, {}, 0.0f, s);
  // Written straight to the limiter because sanitised settings hold a ceiling of at most 0.99,
  // which would touch samples between that and 1.
  bus.limiter.ceiling = 1.0f;
  return bus;
}

TEST(MasterBus, WidthAndDriveStages) {
  MasterBus bus = bare_bus();
  EXPECT_EQ(bus.process({0.5f, 0.1f}, {}), (StereoFrame{0.5f, 0.1f}));  // width 1, no side filter
  // At width 0 only the mid signal is left: (0.5 + 0.1) / 2 = 0.3 on both sides.
  bus.settings.width = 0.0f;
  const StereoFrame narrow = bus.process({0.5f, 0.1f}, {});
  EXPECT_FLOAT_EQ(narrow.left, 0.3f);
  EXPECT_EQ(narrow.left, narrow.right);

  bus.settings.width = 1.0f;
  // A drive this small must leave the samples bit for bit unchanged.
  bus.settings.drive = 0.004f;
  EXPECT_EQ(bus.process({0.5f, -0.5f}, {}), (StereoFrame{0.5f, -0.5f}));
  bus.settings.drive = 1.0f;
  const StereoFrame driven = bus.process({1.0f, 0.5f}, {});
  // The drive curve keeps full scale at 1 and lifts what lies below it, so 0.5 comes out higher.
  EXPECT_FLOAT_EQ(driven.left, 1.0f);
  EXPECT_GT(driven.right, 0.5f);
}

// RMS gain (dB) of the bus on a steady tone, after a settling second.
double tone_gain_db(MasterBus& bus, double hz) {
  const double rate = 48000.0;
  double in = 0.0, out = 0.0;
  for (int i = 0; i < 2 * 48000; ++i) {
    const float x = static_cast<float>(0.1 * std::sin(2.0 * 3.141592653589793 * hz * i / rate));
    // The right channel is an inverted half of the left, so the tone has both mid and side content
    // and the side high-pass shows in the result. The input energy per frame is 1.25 times x
    // squared.
    const StereoFrame y = bus.process({x, -0.5f * x}, {});
    // The first second only lets filter states settle and is left out of both sums.
    if (i < 48000) continue;
    in += double{x} * x + 0.25 * double{x} * x;
    out += double{y.left} * y.left + double{y.right} * y.right;
  }
  return 10.0 * std::log10(out / in);
}

// Material playing at a speed reaches the bus a factor `speed` lower or higher than
// it is heard after the pitch stage; the bands and the side high-pass act where they
// are heard: a tone heard at F meets them as at speed 1.
TEST(MasterBus, FiltersActWhereTheMaterialIsHeardAtAnySpeed) {
  MasterBusSettings s = sanitize_master_bus_settings({});
  s.bus_on = 1;
  s.reverb_return = 0.0f;
  s.low_gain_db = 6.0f;
  s.mid_gain_db = -6.0f;
  s.high_gain_db = 6.0f;
  s.side_high_pass_hz = 200.0f;
  // Up to a few kHz: near the Nyquist frequency no design keeps its shape when moved.
  for (const double heard : {60.0, 320.0, 2500.0}) {
    // Each measurement gets a new bus, so no filter state or speed carries over from the one
    // before.
    MasterBus still(48000.0f, {}, 0.0f, s);
    still.limiter.ceiling = 1.0f;
    // The response at speed 1 is the reference that the other speeds must match.
    const double expected = tone_gain_db(still, heard);
    for (const double speed : {0.5, 0.75, 0.85, 1.5, 2.0}) {
      MasterBus bus(48000.0f, {}, 0.0f, s);
      bus.limiter.ceiling = 1.0f;
      follow_content_speed(bus, speed);
      // At speed 0.5 a tone heard at 320 Hz runs through the bus at 160 Hz, so the filters must
      // have moved down by the same factor.
      EXPECT_NEAR(tone_gain_db(bus, heard * speed), expected, 0.05) << heard << " Hz at " << speed;
    }
  }
}

TEST(MasterBus, BypassOffAndLimiterPaths) {
  MasterBus bus = bare_bus();
  bus.settings.bypass = 1;
  // Bypass also skips the limiter, so values beyond full scale pass through.
  EXPECT_EQ(bus.process({1.5f, -2.0f}, {}), (StereoFrame{1.5f, -2.0f}));  // no clamp
  bus.settings.bypass = 0;
  bus.limiter.ceiling = 0.9f;
  // The peak of 1.8 needs a gain of 0.5 to meet the ceiling of 0.9. The same gain applies to the
  // other side, 0.45 to 0.225, which keeps the stereo image.
  const StereoFrame limited = bus.process({1.8f, 0.45f}, {});
  EXPECT_FLOAT_EQ(limited.left, 0.9f);
  EXPECT_FLOAT_EQ(limited.right, 0.225f);
  bus.settings.bus_on = 0;
  // With the bus off the output is still clamped to the range from -1 to 1, unlike in bypass.
  EXPECT_EQ(bus.process({1.5f, -2.0f}, {}), (StereoFrame{1.0f, -1.0f}));
  EXPECT_EQ(bus.peak[0], 1.0f);  // meters run with the bus off too
}

TEST(MasterBus, CompressorReducesLoudMaterialAndReportsOnlyWhenOn) {
  MasterBusSettings s;
  s.bus_on = 1;
  s.compressor_on = 1;
  s.reverb_return = 0.0f;
  s.threshold_db = -20.0f;
  MasterBus bus(48000.0f, {}, 0.0f, s);
  // A tenth of a second at 0.5, about -6 dB and so some 14 dB above the threshold, gives the
  // detector time to build up reduction.
  for (int i = 0; i < 4800; ++i) bus.process({0.5f, 0.5f}, {});
  EXPECT_LT(master_bus_gain_reduction(bus), -3.0f);
  bus.settings.compressor_on = 0;
  // The detector still holds its reduction here; the report goes to 0 because the compressor is
  // switched off.
  EXPECT_EQ(master_bus_gain_reduction(bus), 0.0f);
  bus.settings.compressor_on = 1;
  const StereoFrame y = bus.process({kNaN, 0.5f}, {});  // the input filter turns NaN into 0
  EXPECT_EQ(y.left, 0.0f);
  // A NaN on the left must not spread to the right through the stages that link the channels.
  EXPECT_TRUE(std::isfinite(y.right));

  // A loud frame puts signal into the meters and filter memories, so the zeros after the reset
  // prove something.
  bus.process({0.9f, 0.9f}, {});
  reset_master_bus(bus);
  EXPECT_EQ(bus.compressor.detector.gain_reduction_db, 0.0f);
  EXPECT_EQ(bus.limiter.gain, 1.0f);
  EXPECT_EQ(bus.peak[0], 0.0f);
  EXPECT_EQ(bus.band_memory[0][0].y1, 0.0f);
}

TEST(MasterBus, ReverbReturnAddsTheFilteredSend) {
  MasterBusSettings s;
  s.bus_on = 1;
  // Bypass is on, so the test also shows that the reverb return is added even then.
  s.bypass = 1;
  MasterBus bus(48000.0f, {}, 0.0f, s);
  float energy = 0.0f;
  for (int i = 0; i < 9600; ++i) {
    // The main input stays silent and the send gets a single impulse, so energy in the output can
    // only come from the reverb.
    const StereoFrame y = bus.process({0.0f, 0.0f}, {i == 0 ? 1.0f : 0.0f, 0.0f});
    energy += y.left * y.left + y.right * y.right;
  }
  EXPECT_GT(energy, 0.0f);
  bus.settings.reverb_return = 0.001f;
  // Drops the tail of the impulse above, which could otherwise leak into the frame checked next.
  bus.reverb.reset();
  EXPECT_EQ(bus.process({0.0f, 0.0f}, {1.0f, 1.0f}), (StereoFrame{0.0f, 0.0f}));
}

TEST(Biquad, NonFiniteOutputClearsTheMemory) {
  const BiquadCoefficientsF32 c = high_pass_coefficients_f32(100.0f, 48000.0f, 0.707f);
  BiquadMemoryF32 m;
  // An ordinary sample first, so the memory holds something for the infinity to clear.
  run_biquad_f32(c, m, 0.5f);
  // Left in the memory, a non-finite value would feed back into later outputs; returning 0 and
  // clearing both histories lets the filter recover with the next sample.
  EXPECT_EQ(run_biquad_f32(c, m, std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(m.x1, 0.0f);
  EXPECT_EQ(m.y1, 0.0f);
}

}  // namespace
