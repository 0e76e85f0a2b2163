#pragma once
// Up to 32 sample-and-hold lanes: each watches a clock through a threshold with
// hysteresis and copies its signal into a held value on edges or while a gate is
// open; a live-mapped copy (gain, offset) of every held value is output too. The
// same frame runs on binary32 and on binary64 graph signals.

#include <array>
#include <cstdint>
#include <span>

#include "synth/numeric.h"

namespace synth {

inline constexpr std::uint32_t kSampleHoldLanes = 32;

enum class CaptureMode : std::uint8_t {
  Rising = 0,
  Falling = 1,
  Both = 2,
  TrackHigh = 3,
  TrackLow = 4,
};

// One lane's resolved parameters; lanes beyond the supplied list use these defaults.
struct SampleHoldLaneParams {
  float capture = 0.0f;  // CaptureMode as a number, 0..4
  float clock_threshold = 0.5f;
  float hysteresis_width = 0.0f;  // full width, half on each side of the threshold
  float gain = 1.0f;
  float offset = 0.0f;
  float reset_value = 0.0f;
};

template <typename T>
struct SampleHoldInputs {
  OptionalInput<T> clock;  // fallback for each unwired lane clock
  OptionalInput<T> reset;  // rising edge at 0.5 loads every lane's reset value
  bool enable = true;
  std::array<T, kSampleHoldLanes> signals{};
  std::array<OptionalInput<T>, kSampleHoldLanes> clocks{};
  std::array<OptionalInput<T>, kSampleHoldLanes> resets{};
};

template <typename T>
struct SampleHoldOutputs {
  std::array<T, kSampleHoldLanes> raw{};    // the held value, exact bits
  std::array<T, kSampleHoldLanes> value{};  // gain x held + offset, within +-1000000
  std::array<bool, kSampleHoldLanes> sampled{};
  std::array<bool, kSampleHoldLanes> tracking{};
  bool any_sampled = false;
  bool any_tracking = false;
};

struct SampleHoldBank {
  // Binary64 storage holds binary32 held values exactly.
  std::array<double, kSampleHoldLanes> held{};
  std::array<HysteresisEdge, kSampleHoldLanes> clock_edges{};
  std::array<HysteresisEdge, kSampleHoldLanes> reset_edges{};
  HysteresisEdge common_reset;
  bool initialised = false;

  // [audio thread] One frame for lanes 0 .. lane_count - 1; a count above 32 is a
  // broken invariant and aborts. The first frame loads every lane's reset value.
  void process_frame(std::span<const SampleHoldLaneParams> params,
                     const SampleHoldInputs<float>& inputs, std::uint32_t lane_count,
                     SampleHoldOutputs<float>& outputs) noexcept;
  void process_frame_binary64(std::span<const SampleHoldLaneParams> params,
                              const SampleHoldInputs<double>& inputs, std::uint32_t lane_count,
                              SampleHoldOutputs<double>& outputs) noexcept;

 private:
  template <typename T>
  void frame(std::span<const SampleHoldLaneParams> params, const SampleHoldInputs<T>& inputs,
             std::uint32_t lane_count, SampleHoldOutputs<T>& outputs) noexcept;
};

}  // namespace synth
