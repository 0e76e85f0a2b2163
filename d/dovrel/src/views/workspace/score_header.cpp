/*
 * Draws two rows of small buttons that report clicks in different ways. The score options flip
 * flags owned by the caller at once, while the note buttons append prepared actions to a list for
 * later handling. Nothing is kept between frames, so the caller's flags alone decide how the
 * toggles look.
 */
#include "views/workspace/score_header.h"

#include "ostrel/components/button.h"
#include "ostrel/notation/staff/zoom.h"
#include "ui/area.h"
#include "ui/ui.h"

namespace dovrel {
namespace {

using ostrel::Button;
using Tag = WorkspaceAction::Tag;

// Changes no flag itself: it draws the button as selected or not and returns the response, leaving
// the caller to act on a click.
ui::Response toggle(ui::Ui& ui, const ostrel::Catalog& catalog, const char* label,
                    const char* hover, bool selected) {
  const ui::Response r = Button::ghost(std::string(catalog.text(label)))
                             .selected(selected)
                             .size(ostrel::ButtonSize::Small)
                             .show(ui);
  ui::show_tooltip_text(r, catalog.text(hover));
  return r;
}

}  // namespace

void show_score_header(ui::Ui& ui, bool& chords_shown, bool& keyboard_shown, std::uint16_t& zoom,
                       const ostrel::Catalog& catalog, bool keyboard_available) {
  ui.style_mut().spacing.item_spacing.x = 4;
  ostrel::notation::zoom_controls(ui, zoom, catalog.text("score.zoom_reset"));
  // The button is drawn inside the nested region's callback, so the click is carried out through
  // this local.
  bool keyboard_clicked = false;
  ui.add_enabled_ui(keyboard_available, [&](ui::Ui& row) {
    // While the strip is unavailable the button looks unselected, but keyboard_shown keeps its
    // value, so the earlier choice returns once the strip is available again.
    keyboard_clicked = toggle(row, catalog, "view.keyboard", "help.toggle_keyboard",
                              keyboard_available && keyboard_shown)
                           .clicked();
  });
  if (keyboard_clicked && keyboard_available) keyboard_shown = !keyboard_shown;
  if (toggle(ui, catalog, "harmony.on_score", "help.toggle_chords", chords_shown).clicked())
    chords_shown = !chords_shown;
}

void show_note_actions(ui::Ui& ui, const ostrel::Catalog& catalog, std::uint64_t note_id,
                       std::uint8_t pitch, std::uint8_t velocity, ActionList& actions) {
  // No id is set, and a SelectNote without one clears the selection.
  WorkspaceAction close;
  close.tag = Tag::SelectNote;
  WorkspaceAction remove;
  remove.tag = Tag::DeleteNote;
  remove.id = note_id;
  WorkspaceAction audition;
  audition.tag = Tag::AuditionNote;
  audition.pitch = pitch;
  audition.velocity = velocity;
  // The table points at the three locals above, which outlive the loop; push_back stores a copy,
  // so the queued action does not depend on them.
  const struct {
    const char* key;
    ostrel::Icon icon;
    const WorkspaceAction* action;
  } buttons[] = {{"action.close", ostrel::Icon::Close, &close},
                 {"action.delete", ostrel::Icon::Trash, &remove},
                 {"note.audition", ostrel::Icon::Play, &audition}};
  for (const auto& b : buttons) {
    if (Button::ghost(std::string(catalog.text(b.key)))
            .leading_icon(b.icon)
            .size(ostrel::ButtonSize::Small)
            .show(ui)
            .clicked())
      actions.push_back(*b.action);
  }
}

}  // namespace dovrel
