#pragma once
// The two widgets of the canvas vocabulary: the key column (a vertical keyboard with
// labels, scale marks and the hovered and playing keys) and the tabs that choose the
// expression lane's property.
//
// [ui thread]

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

// Into layout.key, the rows of the content layout.
void paint_key_column(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                      const ScaleMask& scale, std::optional<float> hovered_pitch,
                      std::optional<float> playing_pitch);

struct LaneTab {
  std::string label;
  std::uint8_t kind = kNoPropertyKind;  // 5 ends the list
};
// Up to five tab buttons; a click on one that is not selected appends SelectKind.
void lane_mode_tabs(ui::Ui& ui, std::span<const LaneTab> tabs, PropertyKind selected,
                    ui::Rect column, bool dark, std::vector<LaneEvent>& events);

}  // namespace ostrel::pitch
