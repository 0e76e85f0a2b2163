#pragma once
// The nine controls of a delay-attack-hold-decay-sustain-release contour.

namespace synth {

struct ContourParams {
  float delay = 0.0f;              // ms, 0..20000
  float attack = 5.0f;             // ms, 0..20000
  float hold = 0.0f;               // ms, 0..20000
  float decay = 150.0f;            // ms, 0..20000
  float sustain = 0.7f;            // level, 0..1
  float release = 250.0f;          // ms, 0..30000
  float attack_curvature = 0.0f;   // -8..8
  float decay_curvature = 0.0f;    // -8..8
  float release_curvature = 0.0f;  // -8..8

  // [any thread] Non-finite fields take the defaults above, finite ones are clamped.
  ContourParams sanitized() const noexcept;
};

}  // namespace synth
