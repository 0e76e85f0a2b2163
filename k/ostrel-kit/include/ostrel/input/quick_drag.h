#pragma once
// A drag that began and ended between two frames: a press and a release far enough
// apart to be a drag, both delivered in one frame's input, so the toolkit never saw a
// drag (a fast flick, or a host that batches pointer events). Editors that act on
// drags still want that gesture.
//
// [ui thread]

#include <optional>

#include "ui/geometry.h"
#include "ui/response.h"

namespace ostrel {

// The caller keeps one tracker per widget between frames.
struct QuickDragTracker {
  bool pressed = false;  // a primary press on the widget waits for its release
  ui::Vec2 press;        // where it happened, points
};

struct QuickDrag {
  ui::Vec2 press;
  ui::Vec2 release;
};

// Remembers a primary press that landed on the widget (on the topmost layer there);
// when that press is released before the toolkit reported a drag, farther from the
// press than the drag threshold and without a drag stop on the response, both points
// are returned once and the tracker is cleared. Any other release clears it too.
std::optional<QuickDrag> detect_quick_drag(const ui::Context& ctx, const ui::Response& response,
                                           QuickDragTracker& tracker);

}  // namespace ostrel
