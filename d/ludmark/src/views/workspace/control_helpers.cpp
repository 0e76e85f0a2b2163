// Layout helpers of the workspace views.

#include "views/workspace/control_helpers.h"

#include <algorithm>

#include "ui/ui.h"

namespace ludmark::editor {

ui::Response button_enabled(ui::Ui& ui, bool enabled, const ostrel::Button& button) {
  if (enabled) return button.show(ui);
  ui::Response out;
  // The button's response is made inside the closure, so it is carried out through `out`.
  ui.add_enabled_ui(false, [&](ui::Ui& inner) { out = button.show(inner); });
  return out;
}

void fixed_width_column(ui::Ui& ui, float width, const std::function<void(ui::Ui&)>& add) {
  const ui::Vec2 at = ui.cursor();
  // The 4096 points are only room to lay out in.
  ui::Ui column =
      ui.child(ui::Rect::from_min_size(at, {width, 4096.0f}), ui::Layout::top_down(), "column");
  add(column);
  const float height = std::max(column.min_rect().height(), 0.0f);
  // Claims the full width but only the height used, so the parent's next widget starts right below
  // the rows.
  ui.allocate_rect(ui::Rect::from_min_size(at, {width, height}), ui::Sense::hover());
}

}  // namespace ludmark::editor
