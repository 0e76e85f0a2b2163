#pragma once
// The saturation stage for one mono channel: smoothed drive gain, one of seven
// curves at 1x/2x/4x the rate, DC blocker, high-shelf tone tilt and a smoothed
// output level.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fx/biquad.h"
#include "fx/oversampler.h"
#include "fx/saturation.h"

namespace fx {

enum class ShaperCurve : std::uint8_t {
  Cubic = 0,
  SmoothTanh = 1,
  Tube = 2,
  MidDrive = 3,
  Slew = 4,
  Exponential = 5,
  HardCubic = 6,
};

struct DriveSettings {
  float drive_db = 12.0f;         // -24 .. 60
  float bias = 0.0f;              // -0.5 .. 0.5, added before the curve
  float tone = 0.5f;              // 0 .. 1, 0.5 flat
  float tone_hz = 2400.0f;        // 200 .. 0.45 x rate
  float tone_range_db = 12.0f;    // 0 .. 24, the shelf gain at tone 0 or 1
  float output = 1.0f;            // 0 .. 4, linear
  float mid_gain_db = 0.0f;       // -24 .. 12, the MidDrive peak
  float mid_hz = 750.0f;          // 100 .. min(0.45 x rate x factor, 8000)
  std::uint8_t curve = 1;         // ShaperCurve, 0 .. 6
  std::uint8_t oversampling = 2;  // 0 off, 1 2x, 2 4x
};

class DriveStage {
 public:
  // Rate: NaN or infinite -> 48000, else at least 8000 Hz. Configures with
  // `settings` (sanitised in place) and starts every smoother at its target.
  // Processing allocates until `prepare` has sized the oversampler. [any thread] but the audio thread
  DriveStage(float sample_rate, DriveSettings& settings);
  // The table's defaults: SmoothTanh at 4x.
  static DriveStage with_defaults(float sample_rate);

  // Sanitises `settings` in place (NaN -> default, then clamped) and applies
  // them; a changed curve clears the curve memories. [audio thread]
  void configure(DriveSettings& settings) noexcept;
  // Makes blocks of up to `max_frames` allocation-free; allocates. [any thread] but the audio thread
  void prepare(std::size_t max_frames) noexcept;
  // In place; non-finite samples count as 0. [audio thread] once prepared
  void process(std::span<float> block) noexcept;
  // Oversampler, curve memories, tone filter and DC blocker cleared; smoothers
  // jump to their targets. [audio thread]
  void reset() noexcept;

  float sample_rate() const noexcept { return rate_; }
  const DriveSettings& settings() const noexcept { return settings_; }
  const Oversampler& oversampler() const noexcept { return oversampler_; }
  const SaturationState& curve_state() const noexcept { return shaper_; }
  const Biquad& tone_filter() const noexcept { return tone_filter_; }

 private:
  struct Smoother {
    float current, target;
  };
  void clear_curve_memories() noexcept;

  float rate_;
  DriveSettings settings_;
  Oversampler oversampler_;
  float c8_;   // 8 ms one-pole coefficient
  float c20_;  // 20 ms one-pole coefficient
  Smoother drive_{1.0f, 1.0f};
  Smoother output_{1.0f, 1.0f};
  Smoother tone_{0.5f, 0.5f};
  SaturationState shaper_;  // curve memories; its filter is the mid peak at rate x factor
  Biquad tone_filter_;
  float dc_pole_;
  float dc_previous_input_ = 0.0f;
  float dc_previous_output_ = 0.0f;
};

}  // namespace fx
