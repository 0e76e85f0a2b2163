#pragma once
// The kit's one retargetable value transition: each frame a control says where a value
// should go; the value eases there over a duration, continues from where it is when the
// target changes mid-way, can shorten the duration for short distances, and jumps to
// the target when motion is off. State lives under the control's id combined with
// "ostrel-transition"; a repaint is requested while the value moves.
//
// [ui thread]

#include <cstdint>

#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

struct Theme;

// Curve byte: any value above Smoothstep is read as Smoothstep.
enum class Easing : std::uint8_t {
  Linear = 0,        // p
  EaseOutCubic = 1,  // 1 - (1 - p)^3
  Smoothstep = 2,    // p^2 (3 - 2p)
};

struct TransitionState {
  double start = 0.0;  // input time, seconds
  float from = 0.0f;
  float to = 0.0f;
  float duration = 0.0f;  // seconds
  Easing curve = Easing::Linear;
  std::uint8_t scale_by_distance = 0;  // 1: duration x min(|to - from|, 1)
  std::uint16_t carried = 0;           // kept unchanged for the control's own use

  // The value at time t and whether it is still moving.
  struct Sample {
    float value;
    bool moving;
  };
  Sample at(double t) const;
};

// The value to show for `target` at the context's input time. Non-finite target,
// duration or time count as 0 (a negative duration too); `instant` jumps at once.
float animate_value(ui::Context& ctx, ui::Id id, float target, float duration, Easing curve,
                    bool instant, bool scale_by_distance);
// 1 when on, else 0, with distance scaling.
float animate_bool(ui::Context& ctx, ui::Id id, bool on, float duration, Easing curve,
                   bool instant);
// animate_bool that jumps whenever the theme asks for reduced motion.
float animate_bool_themed(const Theme& theme, ui::Context& ctx, ui::Id id, bool on, float duration,
                          Easing curve);

}  // namespace ostrel
