#pragma once
// What the running gesture is doing, over the notes: the drawn stroke, edge hover marks,
// the split tool's cut line, the marquee, the pitch guide and the drag label near the
// pointer.
//
// [ui thread]

#include <array>
#include <optional>
#include <span>
#include <string>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"

namespace ostrel::pitch {

struct OverlayInput {
  std::span<const CanvasNote> notes;
  const CanvasView* view = nullptr;
  const std::array<std::string, 5>* lane_names = nullptr;  // in property order
  ScaleMask scale = ScaleMask::chromatic();
  std::optional<ui::Vec2> pointer;
  std::optional<NoteId> hovered;
  std::optional<ui::Rect> hovered_rect;
  bool alt = false;
};

// The label text of the live drag, if it has one.
std::optional<std::string> drag_label(const OverlayInput& input);

void paint_gesture_overlay(const ui::Painter& painter, const CanvasLayout& layout,
                           const Theme& theme, const OverlayInput& input);

}  // namespace ostrel::pitch
