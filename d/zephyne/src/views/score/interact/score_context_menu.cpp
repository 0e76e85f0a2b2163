/*
 * Shows the score's context menu while edit.menu holds a target, and closes it after a choice or a
 * press outside. Its entries depend on whether the target is a hit. Duplicating, deleting, adding
 * and clearing are pushed as commands for the caller, not applied to the score here, while the
 * articulation and piece lists come from the hit bar's own item functions.
 */
#include "views/score/interact/score_context_menu.h"

#include <fmt/format.h>

#include "ui/area.h"
#include "ui/containers.h"
#include "ui/widgets.h"
#include "views/shell/catalog.h"
#include "views/workspace/hit_bar.h"

namespace zephyne::score {
namespace {

namespace cmd = editor::cmd;

// Values of the target's open_list, where 0 means neither. One field holds both, so opening one
// list closes the other.
constexpr std::uint8_t kArticulationList = 1;
constexpr std::uint8_t kPieceList = 2;

// The entries; true when one was chosen.
bool menu_entries(ui::Ui& col, const DrumSession& session, CanvasEdit& edit,
                  base::Language language, std::vector<editor::EditorCommand>& commands) {
  // Refers into edit.menu, so the menu must not be reset while the entries are being drawn.
  MenuTarget& target = *edit.menu;
  auto text = [&](std::string_view key) { return zephyne_text(language, key); };
  const workspace::HitBarInput lists{&session, language, &edit.selection, &edit.pen, 0, &commands};
  if (target.hit && !edit.selection.empty()) {
    if (ui::submenu_button(col, text("insp.articulation")).clicked())
      target.open_list = target.open_list == kArticulationList ? 0 : kArticulationList;
    // Tested after the toggle above, so a click shows or hides the list in the same frame.
    if (target.open_list == kArticulationList && workspace::articulation_menu_items(col, lists))
      return true;
    if (ui::submenu_button(col, text("insp.piece")).clicked())
      target.open_list = target.open_list == kPieceList ? 0 : kPieceList;
    if (target.open_list == kPieceList && workspace::piece_menu_items(col, lists)) return true;
    if (ui::button(col, text("insp.duplicate")).clicked()) {
      commands.push_back(cmd::DuplicateHits{edit.selection});
      return true;
    }
    if (ui::button(col, text("insp.delete")).clicked()) {
      commands.push_back(cmd::DeleteHits{edit.selection});
      return true;
    }
    ui::separator(col);
  } else if (!target.hit && ui::button(col, text("ctx.add_here")).clicked()) {
    // Time and piece come from the target, articulation and velocity from the pen.
    commands.push_back(
        cmd::WriteHit{target.time_ms, target.piece, edit.pen.articulation, edit.pen.velocity});
    return true;
  }
  // Offered for hits and empty spots alike. The measure counts from 0 and the label from 1:
  // measure 4 reads "#5", while the command carries 4.
  if (ui::button(col, fmt::format("{} #{}", text("ctx.clear_bar"), target.measure + 1)).clicked()) {
    commands.push_back(cmd::ClearMeasure{target.measure});
    return true;
  }
  return false;
}

}  // namespace

void score_context_menu(ui::Ui& ui, const DrumSession& session, CanvasEdit& edit,
                        base::Language language, std::vector<editor::EditorCommand>& commands) {
  // The position and the entries below dereference edit.menu, so nothing may run without it.
  if (!edit.menu) return;
  bool chosen = false;
  const ui::AreaResponse area = ui::Area(ui::Id::from("zephyne-score-context-menu"))
                                    .order(ui::Order::foreground)
                                    .fixed_pos(edit.menu->screen)
                                    .show(ui.ctx(), [&](ui::Ui& menu) {
                                      ui::Frame::popup(menu.style()).show(menu, [&](ui::Ui& col) {
                                        chosen =
                                            menu_entries(col, session, edit, language, commands);
                                      });
                                    });
  const ui::PointerState& pointer = ui.ctx().input().pointer;
  // A press during the area's sizing pass is ignored, as is one without a pointer position;
  // otherwise it must fall outside the drawn rectangle to count.
  const bool pressed_outside =
      pointer.any_pressed && pointer.pos && !area.sizing_pass && !area.rect.contains(*pointer.pos);
  // Resetting waits until the area has been shown, when no reference into the target is in use any
  // more.
  if (chosen || pressed_outside) edit.menu.reset();
}

}  // namespace zephyne::score
