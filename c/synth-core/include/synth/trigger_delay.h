#pragma once
// The trigger delay bank: up to 32 channels whose rising trigger edges request a
// job that fires a one-frame event after a delay and raises a pulse of a given
// width. Delays and widths in ms become whole samples exactly, with no rounding of
// intermediate values.

#include <array>
#include <cstdint>
#include <span>

#include "synth/numeric.h"

namespace synth {

inline constexpr std::uint32_t kTriggerDelayChannels = 32;

// Ceiling and floor sample counts of a time.
struct SampleCounts {
  std::uint64_t ceiling = 0;
  std::uint64_t floor = 0;
};

// An unsigned fixed-point number of 256 bits with 160 fractional bits, least
// significant word first.
using Fixed256 = std::array<std::uint64_t, 4>;

struct TriggerDelayClock {
  float sample_rate = 48000.0f;  // Hz, 8000..1536000
  Fixed256 maximum{};            // 60000 ms x sample rate, exactly

  // [any thread] Rate clamped to 8000..1536000 Hz; non-finite -> 48000.
  explicit TriggerDelayClock(float rate) noexcept;

  // [audio thread] ceil and floor of clamp(ms + offset, 0, 60000) x rate / 1000,
  // computed exactly. A non-finite offset counts as 0 and is clamped to +-60000 ms;
  // a NaN or negative `ms` counts as 0.
  SampleCounts samples(float ms, float offset_ms) const noexcept;
};

enum class TriggerCoupling : std::uint8_t { Independent = 0, Parallel = 1, Series = 2 };
enum class BusyRetrigger : std::uint8_t { Ignore = 0, Restart = 1, Extend = 2 };

// One channel's parameters; channels beyond the supplied list use these defaults.
struct TriggerDelayChannelParams {
  float delay_ms = 0.0f;         // latched on arrival of a request, 0..60000
  float pulse_width_ms = 10.0f;  // latched on arrival of a request, 0..60000
  float trigger_threshold = 0.5f;
  float hysteresis_width = 0.0f;  // full width
  float busy_retrigger = 1.0f;    // BusyRetrigger as a number, 0..2
  float pulse_level = 1.0f;       // the gate output while the pulse is high
};

struct TriggerDelayInputs {
  OptionalInput<float> reset;  // rising edge at 0.5 cancels every job
  bool enable = true;          // low pauses time and mutes pulses and events
  std::array<OptionalInput<float>, kTriggerDelayChannels> triggers{};
  std::array<float, kTriggerDelayChannels> delay_offset_ms{};
  std::array<float, kTriggerDelayChannels> width_offset_ms{};
};

struct TriggerDelayOutputs {
  std::array<float, kTriggerDelayChannels> gate{};
  std::array<bool, kTriggerDelayChannels> pulse_high{};
  std::array<bool, kTriggerDelayChannels> event{};
  std::array<bool, kTriggerDelayChannels> busy{};
  bool any_busy = false;
  bool any_event = false;
};

struct TriggerDelayChannel {
  std::uint64_t delay_countdown = 0;  // samples
  std::uint64_t latched_width = 0;    // samples
  std::uint64_t pulse_countdown = 0;  // samples
  bool waiting = false;
  bool chain = false;  // the job triggers the next channel on arrival
  HysteresisEdge trigger;
};

struct TriggerDelayBank {
  TriggerDelayClock clock;
  std::uint32_t channel_count = 1;  // 1..32
  std::array<TriggerDelayChannel, kTriggerDelayChannels> channels{};
  HysteresisEdge reset;

  // [any thread] An idle bank; the channel count is clamped to 1..32.
  TriggerDelayBank(float sample_rate, std::uint32_t count) noexcept;

  // [audio thread] One frame. A job arrives exactly delay samples after the frame of
  // its request and its pulse is high for exactly width frames from the arrival.
  void process_frame(std::span<const TriggerDelayChannelParams> params,
                     const TriggerDelayInputs& inputs, TriggerCoupling coupling,
                     TriggerDelayOutputs& outputs) noexcept;
};

}  // namespace synth
