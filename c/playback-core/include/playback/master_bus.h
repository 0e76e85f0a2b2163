#pragma once
// MasterBus: the studio's master chain. Plate-reverb return from the send
// pair, input filter, three EQ bands, stereo width with an optional side
// high-pass, drive, compressor, peak limiter and output meters. Settings
// arrive as MasterBusSettings, are sanitised (never rejected) and designed
// once per record, never per sample.

#include <array>
#include <cstdint>
#include <optional>

#include "fx/compressor.h"
#include "fx/dattorro_reverb.h"
#include "fx/limiter.h"
#include "playback/biquad.h"
#include "playback/stereo_frame.h"

namespace playback {

// Field order is the record's order. Non-finite floats take the default,
// others are clamped to the range in the comment.
struct MasterBusSettings {
  float reverb_return = 0.16f;     // 0..0.6
  float reverb_decay = 0.54f;      // 0.15..0.92
  float reverb_damping = 0.48f;    // 0.1..0.95
  float low_gain_db = 0.0f;        // -6..6, low shelf at 85 Hz
  float mid_gain_db = 0.0f;        // -6..4, peak at 320 Hz
  float high_gain_db = 0.0f;       // -6..6, high shelf at 9500 Hz
  float drive = 0.0f;              // 0..1
  float width = 1.0f;              // 0.5..1.6
  float side_high_pass_hz = 0.0f;  // 0 = off, else 60..220; 20 or less gives 0
  float threshold_db = -15.5f;     // -30..-4
  float ratio = 2.2f;              // 1.2..6
  float makeup_db = 1.2f;          // -3..6
  float ceiling = 0.94f;           // 0.5..0.99, linear
  std::uint8_t flag = 0;           // carried unchanged
  std::uint8_t bypass = 0;         // skip the chain between reverb return and limiter
  std::uint8_t bus_on = 0;         // the bus processes at all
  std::uint8_t compressor_on = 0;  // the compressor stage runs

  friend bool operator==(const MasterBusSettings&, const MasterBusSettings&) = default;
};

// The table's sanitising. [any thread]
MasterBusSettings sanitize_master_bus_settings(const MasterBusSettings& settings) noexcept;

// max(frequency, 20) then at most 0.44 x rate (a NaN frequency gives 20). A rate
// below 20 / 0.44 Hz or NaN is an internal fault and aborts. [any thread]
float clamp_band_frequency(float frequency_hz, float rate) noexcept;

// Filters whose design the bus's owner chooses: the input filter and the two
// send filters per channel ahead of the reverb. Absent = pass-through, the
// neutral default. Frequencies are limited by clamp_band_frequency.
struct MasterBusDesigns {
  std::optional<EqBandSettings> input_filter;
  std::array<std::optional<EqBandSettings>, 2> send_filters;
};

inline constexpr float kBandFrequencyHz[3] = {85.0f, 320.0f, 9500.0f};
inline constexpr float kBandQ[3] = {0.707f, 0.95f, 0.707f};
inline constexpr float kLimiterReleaseMs = 60.0f;  // the bus limiter's release

struct MasterBus {
  float sample_rate = 48000.0f;
  // Varispeed of what the bus hears (source frames per output frame). The pitch
  // stage after it moves every frequency by 1 / speed, so the filters are designed
  // at frequency x speed to act where their frequencies are heard.
  float content_speed = 1.0f;
  MasterBusSettings settings;  // sanitised; flags and levels drive processing
  MasterBusDesigns designs;

  BiquadCoefficientsF32 input_filter;
  BiquadMemoryF32 input_memory[2];
  std::array<BiquadCoefficientsF32, 3> bands;
  std::array<float, 3> band_frequency_hz{};  // frequencies the bands are designed at
  BiquadMemoryF32 band_memory[3][2];
  BiquadCoefficientsF32 side_filter;
  float side_frequency_hz = 0.0f;  // design frequency of the side filter (0: never designed)
  BiquadMemoryF32 side_memory;
  std::array<BiquadCoefficientsF32, 2> send_filters;
  BiquadMemoryF32 send_memory[2][2];  // [filter][channel]

  fx::PlateReverb reverb;  // wet only (mix 1): its output is the return
  // Threshold, ratio, knee, makeup, attack, release and fast release (four times
  // the release); detector hold, range and auto-release amount (release_blend)
  // are off unless the owner sets them.
  fx::Compressor compressor;
  fx::PeakLimiter limiter;  // ceiling = settings.ceiling, release kLimiterReleaseMs

  float peak[2] = {0.0f, 0.0f};
  float mean_square[2] = {0.0f, 0.0f};
  float meter_coefficient = 0.0f;

  // Builds the bus at `sample_rate` (allocates the reverb) and applies
  // `settings`. A rate below 20 / 0.44 Hz aborts. [ui thread]
  MasterBus(float sample_rate, const MasterBusDesigns& designs, float meter_coefficient,
            const MasterBusSettings& settings = {});

  // One frame of the main pair with its send pair, both already scaled by the
  // master gain and finite: reverb return, chain (or clamp when the bus is
  // off) and meters. [audio thread]
  StereoFrame process(StereoFrame main, StereoFrame send) noexcept;
};

// Sanitises and installs a record: band, side and filter designs, reverb decay
// and damping, compressor settings (its detector survives). [audio thread]
void apply_master_bus_settings(MasterBus& bus, const MasterBusSettings& settings) noexcept;
// Redesigns the bus's filters for material playing at `speed` (a non-finite or
// non-positive speed counts as 1) when it differs from the one they were designed
// for. [audio thread]
void follow_content_speed(MasterBus& bus, double speed) noexcept;
// Filter memories, reverb, compressor detector, limiter gain and meters cleared. [audio thread]
void reset_master_bus(MasterBus& bus) noexcept;
// The compressor's current gain reduction (dB) when the bus and its compressor
// are on, else 0. [audio thread]
float master_bus_gain_reduction(const MasterBus& bus) noexcept;

}  // namespace playback
