#pragma once
// The motion every kit dialog shares: how a modal and a sheet enter (the backdrop and
// the content fade in while a critically damped spring slides the content up by 12
// points), how hover feedback is smoothed, how a dialog shakes at an invalid entry
// and how long a copy confirmation lingers. Every motion jumps to its end state when
// the theme asks for reduced motion, and asks for frames only while it still moves.
//
// Times are the toolkit's input time in seconds; a negative or non-finite input time
// counts as 0. State lives under the dialog's id (keys.h).
//
// [ui thread]

#include <optional>

#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

// How far a modal has entered. Fully entered: (1, 1, 1, 0).
struct ModalEnterMotion {
  float backdrop = 1.0f;  // 0..1, opacity of the scrim
  float content = 1.0f;   // 0..1, opacity of the dialog
  float progress = 1.0f;  // 0..1, the spring
  float offset = 0.0f;    // points the dialog is pushed down
  bool operator==(const ModalEnterMotion&) const = default;
};

// How far a sheet has entered. Motion off: (1, 1, 1, 1, 0, settled).
struct DialogMotion {
  float elapsed = 1.0f;  // seconds since the sheet appeared
  float backdrop = 1.0f;
  float content = 1.0f;
  float progress = 1.0f;
  float offset = 0.0f;
  bool settled = true;  // the entrance is over (its repaints have ended)
  bool operator==(const DialogMotion&) const = default;
};

// The context's input time as the motions read it: 0 when negative or not finite.
double motion_time(const ui::Context& ctx);

// The enter motion of a modal, timed from the first of the consecutive passes that
// showed it (a modal hidden for one whole pass starts again). `skip`: fully entered.
ModalEnterMotion modal_chrome_enter_motion(ui::Context& ctx, ui::Id modal_id, bool skip);
// The entrance of a sheet: a slightly slower spring; settled from 0.348 s on.
DialogMotion dialog_entrance_motion(ui::Context& ctx, ui::Id dialog_id, bool skip);

// The smoothed 0..1 hover value of a dialog control: rises at 18 and falls at 13 per
// second, a step counting at most 0.08 s; starts at the target.
float dialog_hover(ui::Context& ctx, ui::Id dialog_id, bool hovered);

// A shown number gliding toward `target` (non-finite: 0) in real time: each frame
// closes 1 - e^(-max(rate, 1) * dt) of the gap, dt capped at 0.1 s so a stall never
// leaps; the first call shows the target, and the value snaps within 0.0015. Asks for
// frames while it moves; with reduced motion the target comes back untouched.
float smooth_value(ui::Context& ctx, ui::Id id, float target, float rate);

// Starts the shake of an invalid entry.
void start_shake(ui::Context& ctx, ui::Id dialog_id);
// Horizontal offset to add to the dialog's position: a damped 4.5 Hz oscillation of
// 7.5 points for 0.32 s after start_shake, else 0.
float shake_offset(ui::Context& ctx, ui::Id dialog_id);

// A copy confirmation: shown for 1.8 s, with a flash over its first 0.46 s.
void trigger_copy_feedback(ui::Context& ctx, ui::Id dialog_id);
bool copy_feedback_active(ui::Context& ctx, ui::Id dialog_id);
// The flash's progress 0..1, none when it is over (or motion is reduced).
std::optional<float> copy_flash(ui::Context& ctx, ui::Id dialog_id);

}  // namespace ostrel
