#pragma once
// The motion of the tape deck's reels: the tape position integrates a speed that eases
// towards a target, runs while there is pointer activity (faster while the caption
// shows), slows from 7 s after the last activity, stops at 10.5 s and stops asking for
// repaints at 11 s. Kept under the deck id with "reel-motion".
//
// [ui thread]

#include <chrono>
#include <optional>

#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel::studio {

struct ReelMotion {
  double last = 0.0;   // clock of the last update, s
  double since = 0.0;  // clock of the last activity
  double position = 0.0;
  double speed = 0.0;
  bool running = false;
};

struct ReelMotionFrame {
  double position = 0.0;
  float caption_opacity = 0.0f;
};

// One frame of the motion. A clock that runs backwards restarts it from rest at the
// current position.
ReelMotionFrame reel_motion(ui::Context& ctx, ui::Id deck_id, bool active, bool reduced_motion,
                            bool caption_wanted, std::chrono::duration<double> frame_interval);

struct ReelPack {
  float radius = 0.0f;  // pack radius as a factor of the reel radius, 0.36..0.92
  float angle = 0.0f;   // radians, 0..2 pi
};

// The tape pack of a reel after `position_s` seconds of a take of `duration_s` (the
// supply reel empties while the take-up reel fills); without a usable duration the pack
// of a half-wound reel.
ReelPack reel_pack(double position_s, std::optional<double> duration_s, bool supply);

}  // namespace ostrel::studio
