#pragma once
// A reel-to-reel tape transport: supply and take-up reels whose packs shrink and grow and
// whose hubs turn with the play position, guide rollers with the tape running between
// them, a head block, and two rows of level lamps on it. It only paints.
//
// [ui thread]

#include <cstdint>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

struct TapeReelState {
  bool loaded = false;
  double duration_s = 0.0;
  double position_s = 0.0;
};

// Nothing for a non-finite rect or one whose unit, 0.5 min(width / 2.18, height / 1.43)
// doubled, is under 22 points. The packs come from reel_pack (tape/motion.h); lamp i of
// a row lights when its level exceeds i / n; a non-finite level lights none.
void paint_tape_reels(const TapeReelState& state, const ui::Painter& painter, ui::Rect rect,
                      ui::Color32 accent, float upper_level, float lower_level);

}  // namespace ostrel::studio
