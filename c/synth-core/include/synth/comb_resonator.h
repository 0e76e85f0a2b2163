#pragma once
// The comb resonator's loop: the history layout at the node's render rate, the loop
// coefficients that tune a delay line with a linear tap interpolation and a one-pole
// damping filter to the requested frequency (and, in the decay modes, to a 60 dB decay
// over the requested time), and the node state built from them.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "synth/node_kind.h"
#include "synth/shape_limits.h"

namespace synth {

enum class CombConstructionError : std::uint8_t {
  InvalidSampleRate = 0,
  InvalidMinimumFrequency = 1,
  HistoryCapacityOverflow = 2,
};

// "comb sample rate must be finite and in 8000..=1536000 Hz" and the other two texts.
std::string_view message(CombConstructionError e) noexcept;
// "InvalidSampleRate", "InvalidMinimumFrequency", "HistoryCapacityOverflow".
std::string_view variant_name(CombConstructionError e) noexcept;

// The history of one resonator at `render_rate`: ceil(rate / minimum) + 4 binary64 samples
// (bytes = capacity x 8). A rate outside 8000..=1536000 Hz (or not finite) and a minimum
// outside 20..=1000 Hz are refused. [any thread]
std::expected<CombLayout, CombConstructionError> plan_comb_layout(
    double render_rate, std::int32_t minimum_frequency_hz) noexcept;

// The controls as the node reads them; sanitized() bounds each into its range.
struct CombControls {
  double frequency = 440.0;  // Hz
  double feedback = 0.8;     // signed loop feedback
  double damping = 0.25;     // loop damping memory
  double decay_ms = 1000.0;  // fundamental decay target
  double excitation_gain = 1.0;
  double output_gain = 1.0;
  double mix = 1.0;

  // Frequency to minimum .. rate / 8 (440 when not finite), feedback to +-0.999999 (0.8),
  // damping to 0..0.95 (0.25), decay to 50..60000 ms (1000), excitation gain to -4..4,
  // output gain to 0..4 (1), mix to 0..1 (1). [audio thread]
  CombControls sanitized(const CombLayout& layout) const noexcept;
  friend bool operator==(const CombControls&, const CombControls&) = default;
};

inline constexpr double kCombFeedbackLimit = 0.999999;

struct CombDesign {
  double rate = 0.0;
  double frequency_target = 440.0;  // the raw request, 440 when not finite
  double tuning_frequency = 440.0;  // the sanitized frequency the loop is tuned to
  std::uint64_t delay_samples = 0;
  double interpolation_weight = 0.0;  // of the tap after delay_samples
  double actual_feedback = 0.0;
  double damping = 0.0;
  double decay_ms = 0.0;
  double decay_factor = 1.0;  // per-sample amplitude factor exp(-k)
  double target_feedback = 0.0;
  bool decay_limited = false;
  friend bool operator==(const CombDesign&, const CombDesign&) = default;
};

struct CombLoop {
  // The loop coefficients for the raw controls: the delay, tap weight and damping give the
  // loop (with the feedback's polarity) the phase of a whole turn at the modal pole
  // exp(-k) exp(i w); the decay modes choose the feedback that makes its gain exactly 1
  // there, clamped to the stable bound. Binary64 throughout. [audio thread]
  static CombDesign design(const CombLayout& layout, CombMode mode,
                           const CombControls& raw) noexcept;
};

struct CombResonatorState {
  CombLayout layout;
  CombMode mode = CombMode::Feedback;
  CombControls controls;  // the catalog defaults
  CombDesign design;
  std::vector<double> history;  // `layout.capacity` samples
  std::uint64_t write_position = 0;
  std::uint64_t fill = 0;

  // Default controls, their design, and a zeroed history of layout.capacity samples
  // allocated once. [voice building]
  static CombResonatorState make(const CombLayout& layout, CombMode mode);
};

}  // namespace synth
