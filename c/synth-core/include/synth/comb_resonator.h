#pragma once
// The comb resonator's loop: the history layout at the node's render rate, the loop
// coefficients that tune a delay line with a linear tap interpolation and a one-pole
// damping filter to the requested frequency (and, in the decay modes, to a 60 dB decay
// over the requested time), and the node state built from them.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "synth/comb_memory.h"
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
  // damping to 0..0.95 (0.25), decay to 50..60000 ms (1000), excitation gain to 0..4 and
  // output gain to -4..4 (1, the node's catalog ranges), mix to 0..1 (1). [audio thread]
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

inline constexpr std::size_t kCombInputs = 9;
inline constexpr std::size_t kCombParameters = 8;
inline constexpr std::size_t kCombOutputs = 10;

// One comb resonator node of one voice. Inputs: audio, frequency, transpose, linear_fm,
// feedback_offset, damping_offset, decay_offset (ms), mix_offset, reset. Parameters:
// ratio, transpose, fine tune (cents), feedback or decay target (by mode), damping,
// excitation gain, output gain, mix. Outputs: audio, wet, dry, loop, damped, feedback,
// actual_feedback, delay_samples, decay_limited, tuning_frequency.
struct CombResonatorState {
  CombLayout layout;
  CombMode mode = CombMode::Feedback;
  CombControls controls;  // the catalog defaults
  CombDesign design;
  std::vector<double> history;  // `layout.capacity` samples
  std::uint64_t write_position = 0;
  std::uint64_t fill = 0;                          // valid samples, at most the capacity
  std::uint32_t transposition_bits = 0xFFFFFFFFu;  // a NaN: the first frame computes
  float transposition_ratio = 1.0f;                // 2^(semitones / 12)
  double damped = 0.0;                             // the loop filter's memory
  bool reset_high = false;                         // `reset` was above 0 last frame

  // Default controls, their design, and a zeroed history of layout.capacity samples
  // allocated once. [voice building]
  static CombResonatorState make(const CombLayout& layout, CombMode mode);
  // A voice's node: the history for the prepared layout, the mode from the construction
  // variant (0 feedback, 1 positive decay, 2 negative decay; others abort), configured
  // once from the parameters with every input 0. [voice building]
  static CombResonatorState build(const comb_memory::CombLayout& layout, std::uint8_t variant,
                                  std::span<const float> parameters);

  // [audio thread] The sanitised controls from the inputs and parameters; the loop is
  // designed again only when the tuning request or a loop control changed bit for bit,
  // 2^(s / 12) only when the transposition did.
  void update_controls(std::span<const float> inputs, std::span<const float> parameters) noexcept;
  // [audio thread] One frame: a rising `reset` invalidates the history before the read,
  // every intermediate value that is not finite becomes 0 so that nothing circulates in
  // the loop. Fewer than 9 inputs or 8 parameters, or other than 10 outputs, abort.
  void process_frame(std::span<const float> inputs, std::span<const float> parameters,
                     std::span<float> outputs) noexcept;
  // [audio thread] Note start with "Clear resonance on note", and a rising `reset`: the
  // samples are invalidated, not cleared.
  void invalidate() noexcept;
  // [audio thread] Every field of a twin with a history of the same length.
  void copy_from_checkpoint(const CombResonatorState& other) noexcept;
};

// The modular runtime's name for the node state.
using CombNode = CombResonatorState;

}  // namespace synth
