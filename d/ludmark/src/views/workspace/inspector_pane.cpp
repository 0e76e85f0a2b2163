/*
 * Stacks the note inspector, a darkened one-point rule and the harmony panel in one column, top to
 * bottom; both panels append to the same command list.
 */
#include "views/workspace/inspector_pane.h"

#include <algorithm>
#include <cmath>

#include "ui/ui.h"
#include "views/workspace/harmony_panel.h"
#include "views/workspace/inspector.h"

namespace ludmark::editor {
namespace {

// Adding 0.5 before the cast rounds to the nearest whole number: 101 gives 81.3 and so 81, while
// 255 gives 204.
std::uint8_t darkened(std::uint8_t channel) {
  return static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, channel * 0.8f + 0.5f)));
}

}  // namespace

ui::Color32 darkened_rule(ui::Color32 rule) {
  return ui::Color32::from_rgba_premultiplied(darkened(rule.r), darkened(rule.g), darkened(rule.b),
                                              darkened(rule.a));
}

void inspector_pane(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
                    PendingCommands& commands, ui::Color32 rule) {
  ui.style_mut().spacing.item_spacing.y = 6.0f;
  note_inspector(ui, snapshot, state, commands);
  ui.add_space(8.0f);
  const ui::Rect line = ui.allocate_space({ui.available_size().x, 1.0f});
  ui.painter().rect_filled(line, {}, darkened_rule(rule));
  ui.add_space(4.0f);
  harmony_panel(ui, snapshot, state.view, commands);
}

}  // namespace ludmark::editor
