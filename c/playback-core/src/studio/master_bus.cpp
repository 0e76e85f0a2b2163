/*
 * Processes the final stereo mix: reverb return, input filter, three bands, stereo width, drive,
 * compressor and limiter, followed by metering. Settings are sanitized and turned into filter
 * coefficients outside the sample path, so process only runs what is prepared. Filter frequencies
 * are scaled by the content speed, and a change of settings or of speed goes through the same
 * design step. Coefficients and filter memories are kept apart, so a redesign does not interrupt
 * the sound.
 */
#include "playback/master_bus.h"

#include <algorithm>
#include <cmath>

#include "fx/setting_rules.h"
#include "playback/smoothed_value.h"
#include "sync/invariant.h"

namespace playback {

namespace {

float finite_or_zero(float v) noexcept {
  return std::isfinite(v) ? v : 0.0f;
}

// Without a design the default coefficients are used. Otherwise the frequency follows the speed,
// so 1000 Hz at speed 1.5 is designed at 1500 Hz, within the limits for the rate.
BiquadCoefficientsF32 design_or_pass(const std::optional<EqBandSettings>& design, float rate,
                                     float speed) noexcept {
  if (!design) return BiquadCoefficientsF32{};
  EqBandSettings s = *design;
  s.frequency_hz = clamp_band_frequency(static_cast<float>(s.frequency_hz) * speed, rate);
  return to_f32(design_biquad(s, rate));
}

// A speed this close to the designed one keeps the designs (relative).
constexpr double kSpeedRedesignTolerance = 1e-6;

// Zero, negative and non-finite speeds count as 1, which keeps them out of the frequency products.
float usable_speed(double speed) noexcept {
  return std::isfinite(speed) && speed > 0.0 ? static_cast<float>(speed) : 1.0f;
}

// The bands, the side high-pass and the owner's filters of `s`, at the bus's
// content speed.
void design_filters(MasterBus& bus, const MasterBusSettings& s) noexcept {
  const float rate = bus.sample_rate;
  const float speed = bus.content_speed;
  const float gains[3] = {s.low_gain_db, s.mid_gain_db, s.high_gain_db};
  for (int b = 0; b < 3; ++b) {
    const float f = clamp_band_frequency(kBandFrequencyHz[b] * speed, rate);
    bus.band_frequency_hz[b] = f;
    bus.bands[b] = b == 0   ? low_shelf_coefficients_f32(f, gains[b], rate, kBandQ[b])
                   : b == 1 ? peak_coefficients_f32(f, gains[b], rate, kBandQ[b])
                            : high_shelf_coefficients_f32(f, gains[b], rate, kBandQ[b]);
  }
  // Sanitized settings hold either 0 or at least 60 here. When off, the old filter stays in place
  // unused, as process tests the same limit.
  if (s.side_high_pass_hz >= 60.0f) {
    bus.side_frequency_hz = clamp_band_frequency(s.side_high_pass_hz * speed, rate);
    bus.side_filter = high_pass_coefficients_f32(bus.side_frequency_hz, rate, 0.707f);
  }
  bus.input_filter = design_or_pass(bus.designs.input_filter, rate, speed);
  for (int k = 0; k < 2; ++k)
    bus.send_filters[k] = design_or_pass(bus.designs.send_filters[k], rate, speed);
}

// The peak jumps up at once and then shrinks by c per sample: with c = 0.9, a peak of 1 followed
// by silence reads 0.9, then 0.81. The mean square is smoothed in both directions.
void meter(float x, float& peak, float& mean_square, float c) noexcept {
  peak = std::max(std::fabs(x), peak * c);
  mean_square = x * x * (1.0f - c) + mean_square * c;
}

}  // namespace

MasterBusSettings sanitize_master_bus_settings(const MasterBusSettings& in) noexcept {
  MasterBusSettings s = in;
  s.reverb_return = fx::sanitized(in.reverb_return, 0.16f, 0.0f, 0.6f);
  s.reverb_decay = fx::sanitized(in.reverb_decay, 0.54f, 0.15f, 0.92f);
  s.reverb_damping = fx::sanitized(in.reverb_damping, 0.48f, 0.1f, 0.95f);
  s.low_gain_db = fx::sanitized(in.low_gain_db, 0.0f, -6.0f, 6.0f);
  s.mid_gain_db = fx::sanitized(in.mid_gain_db, 0.0f, -6.0f, 4.0f);
  s.high_gain_db = fx::sanitized(in.high_gain_db, 0.0f, -6.0f, 6.0f);
  s.drive = fx::sanitized(in.drive, 0.0f, 0.0f, 1.0f);
  s.width = fx::sanitized(in.width, 1.0f, 0.5f, 1.6f);
  // Values up to 20 and non-finite ones switch the filter off; 40 is raised to 60 and 300 lowered
  // to 220.
  s.side_high_pass_hz = std::isfinite(in.side_high_pass_hz) && in.side_high_pass_hz > 20.0f
                            ? std::clamp(in.side_high_pass_hz, 60.0f, 220.0f)
                            : 0.0f;
  s.threshold_db = fx::sanitized(in.threshold_db, -15.5f, -30.0f, -4.0f);
  s.ratio = fx::sanitized(in.ratio, 2.2f, 1.2f, 6.0f);
  s.makeup_db = fx::sanitized(in.makeup_db, 1.2f, -3.0f, 6.0f);
  s.ceiling = fx::sanitized(in.ceiling, 0.94f, 0.5f, 0.99f);
  return s;
}

// Limits a frequency to 20 Hz up to 0.44 of the rate, which is 21120 Hz at 48000. NaN becomes 20.
float clamp_band_frequency(float frequency_hz, float rate) noexcept {
  const float top = 0.44f * rate;
  // Written as a negated comparison so a NaN rate fails too. Rates below about 45.5 Hz leave no
  // valid range.
  if (!(top >= 20.0f)) channel::fail_invariant("min > max, or either was NaN");
  const float f = std::isnan(frequency_hz) ? 20.0f : std::max(frequency_hz, 20.0f);
  return std::min(f, top);
}

MasterBus::MasterBus(float rate, const MasterBusDesigns& filter_designs, float meter_c,
                     const MasterBusSettings& initial)
    : sample_rate(rate),
      designs(filter_designs),
      reverb(rate),
      limiter(rate, 1.0f, kLimiterReleaseMs),
      meter_coefficient(meter_c) {
  (void)clamp_band_frequency(20.0f, rate);  // rejects an unusable rate up front
  // The dry signal is already in the main path, and process scales the return itself.
  reverb.set_mix(1.0f);
  fx::CompressorSettings cs;
  compressor = fx::Compressor::create(rate, cs);
  // Must come last, as it writes to the reverb, compressor and limiter set up before it.
  apply_master_bus_settings(*this, initial);
}

// Applies a whole record at once. The sanitized copy is what gets stored, so a later redesign for
// a new speed starts from values already in range.
void apply_master_bus_settings(MasterBus& bus, const MasterBusSettings& record) noexcept {
  const MasterBusSettings s = sanitize_master_bus_settings(record);
  design_filters(bus, s);
  bus.reverb.set_decay(std::clamp(s.reverb_decay, 0.0f, 0.999f));
  bus.reverb.set_damping(s.reverb_damping);  // limited to 0..0.999 there, NaN keeps the old one

  fx::CompressorSettings cs{s.threshold_db, s.ratio, 14.0f, 110.0f, 5.0f, s.makeup_db};
  update_compressor_settings(bus.compressor, cs);
  bus.limiter.ceiling = s.ceiling;
  bus.settings = s;
}

void follow_content_speed(MasterBus& bus, double speed) noexcept {
  const float s = usable_speed(speed);
  // Called for each studio chunk, so an unchanged speed must return before the costly redesign.
  // The tolerance is relative to the speed in use.
  if (std::fabs(s - bus.content_speed) <= kSpeedRedesignTolerance * bus.content_speed) return;
  bus.content_speed = s;
  design_filters(bus, bus.settings);
}

// Clears signal history only; coefficients, settings and content speed survive, so the bus can
// continue right away.
void reset_master_bus(MasterBus& bus) noexcept {
  bus.input_memory[0] = bus.input_memory[1] = BiquadMemoryF32{};
  for (auto& band : bus.band_memory) band[0] = band[1] = BiquadMemoryF32{};
  bus.side_memory = BiquadMemoryF32{};
  for (auto& send : bus.send_memory) send[0] = send[1] = BiquadMemoryF32{};
  bus.reverb.reset();
  bus.compressor.detector.gain_reduction_db = 0.0f;
  bus.compressor.detector.envelope = 0.0f;
  bus.compressor.detector.hold_counter = 0.0f;
  bus.limiter.gain = 1.0f;
  bus.peak[0] = bus.peak[1] = 0.0f;
  bus.mean_square[0] = bus.mean_square[1] = 0.0f;
}

// The detector keeps its last value while switched off, so 0 is reported then instead of a stale
// reading.
float master_bus_gain_reduction(const MasterBus& bus) noexcept {
  return bus.settings.bus_on && bus.settings.compressor_on
             ? bus.compressor.detector.gain_reduction_db
             : 0.0f;
}

// Takes the main mix and the reverb send and returns the finished frame. With the bus off only a
// clamp to -1..1 and the meters remain.
StereoFrame MasterBus::process(StereoFrame main, StereoFrame send) noexcept {
  float l = main.left, r = main.right;
  if (!settings.bus_on) {
    l = std::clamp(l, -1.0f, 1.0f);
    r = std::clamp(r, -1.0f, 1.0f);
  } else {
    const float ret = settings.reverb_return;
    // At or below this return the send filters and reverb do not run, and their state stands still
    // until it rises again.
    if (ret > 0.001f) {
      float sl = send.left, sr = send.right;
      for (int k = 0; k < 2; ++k) {
        sl = run_biquad_f32(send_filters[k], send_memory[k][0], sl);
        sr = run_biquad_f32(send_filters[k], send_memory[k][1], sr);
      }
      reverb.process(sl, sr);
      l += ret * sl;
      r += ret * sr;
    }
    if (!settings.bypass) {
      l = run_biquad_f32(input_filter, input_memory[0], l);
      r = run_biquad_f32(input_filter, input_memory[1], r);
      const float gains[3] = {settings.low_gain_db, settings.mid_gain_db, settings.high_gain_db};
      for (int b = 0; b < 3; ++b) {
        // A band within 0.05 dB of flat is skipped, which leaves its memory untouched.
        if (!(std::fabs(gains[b]) > 0.05f)) continue;
        l = run_biquad_f32(bands[b], band_memory[b][0], l);
        r = run_biquad_f32(bands[b], band_memory[b][1], r);
      }

      const float width = settings.width;
      float side = (l - r) / 2.0f;
      const bool side_filter_on = settings.side_high_pass_hz >= 60.0f;
      // A single NaN would stay in the filter memory for good, so it is replaced before it enters.
      if (side_filter_on) side = run_biquad_f32(side_filter, side_memory, finite_or_zero(side));
      // The filter alone changes the side signal, so left and right must be rebuilt even at width
      // 1. With l = 1, r = 0 and width 1.6, mid and side are 0.5 and the result is 1.3 and -0.3.
      if (side_filter_on || std::fabs(width - 1.0f) > 0.005f) {
        const float mid = (l + r) / 2.0f;
        l = mid + width * side;
        r = mid - width * side;
      }

      const float d = settings.drive;
      if (d > 0.005f) {
        const float q = 1.0f + 1.15f * d;
        const float tq = std::tanh(q);
        // Dividing by tanh(q) maps full scale onto itself: at d = 1 an input of 1 gives 0.45 +
        // 0.55 = 1, while quieter samples are lifted.
        l = l * (1.0f - 0.55f * d) + 0.55f * d * std::tanh(q * l) / tq;
        r = r * (1.0f - 0.55f * d) + 0.55f * d * std::tanh(q * r) / tq;
      }

      if (settings.compressor_on) {
        // The detector reads an infinite or NaN peak as -120 dB, which is what
        // a silent pair gives it.
        const bool finite = std::isfinite(l) && std::isfinite(r);
        const float g = finite ? compressor.gain_for(l, r) : compressor.gain_for(0.0f, 0.0f);
        l = finite_or_zero(l * g);
        r = finite_or_zero(r * g);
      }

      // Runs after all gain changes, so the ceiling applies to their combined result.
      limiter.process(l, r);
    }
  }
  meter(l, peak[0], mean_square[0], meter_coefficient);
  meter(r, peak[1], mean_square[1], meter_coefficient);
  return {l, r};
}

}  // namespace playback
