#pragma once
// The six stateless node kinds of the modular graph behind one runtime state:
// Performance (the voice's performance lanes as outputs), Mixer (four weighted inputs),
// Vca (an amplifier with a shaped control response), Math (binary arithmetic), Constant
// and Output (gain and balance). Only the Vca keeps anything: its curve's expm1.

#include <cstdint>
#include <span>

#include "synth/node_kind.h"

namespace synth {

enum class UtilityKind : std::uint8_t {
  Performance = 0,
  Mixer = 1,
  Vca = 2,
  Math = 3,
  Constant = 4,
  Output = 5,
};

struct UtilityNode {
  UtilityKind kind = UtilityKind::Performance;
  MathOperation operation = MathOperation::Add;  // Math only
  double curve_denominator = 0.0;                // Vca only: expm1(curve), 0 for curve 0
  float curve = 0.0f;                            // Vca only: 0..8
  // Output only, binary64 frames: the two balance square roots of the balance whose bits
  // `balance_bits` holds (when `balance_cached`), which a held balance takes again.
  bool balance_cached = false;
  std::uint64_t balance_bits = 0;
  double balance_left = 0.0;
  double balance_right = 0.0;

  // [worker] From the node kind (Math takes its operation from the kind's byte,
  // an unknown one counting as Add) and its controls (the Vca primes its curve). Any
  // other kind is a broken invariant.
  static UtilityNode create(const NodeKind& kind, std::span<const float> controls) noexcept;

  // [audio thread] One frame; the caller has zeroed the outputs and sanitises them
  // afterwards. `performance`: frequency, note, gate, velocity, pressure, mod wheel,
  // pitch bend, timbre. Fewer inputs, controls or outputs than the kind reads abort.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<const float> performance, std::span<float> outputs) noexcept;

  // [audio thread] The binary64 render path: the same rules computed in binary64, with
  // binary32 controls widened or binary64 controls. Math's Clamp with a NaN bound passes
  // its input through; Minimum and Maximum give the other operand for a NaN one.
  void process_frame(std::span<const double> inputs, std::span<const float> controls,
                     std::span<const double> performance, std::span<double> outputs) noexcept;
  void process_frame_binary64_params(std::span<const double> inputs,
                                     std::span<const double> controls,
                                     std::span<const double> performance,
                                     std::span<double> outputs) noexcept;

  // [audio thread] The state of the same kind's node in a checkpoint; another kind
  // aborts.
  void copy_from_checkpoint(const UtilityNode& other) noexcept;

  friend bool operator==(const UtilityNode&, const UtilityNode&) = default;
};

}  // namespace synth
