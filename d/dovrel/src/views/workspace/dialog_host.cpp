/*
 * Draws the workspace's modal dialogs and turns an applied chord edit into a SetChord action. The
 * chord text lives in `state.chord_edit` and is edited there directly, so what was typed carries
 * over from frame to frame until the dialog is applied or closed. The about and shortcuts dialogs
 * come last, after a chord applied in the same frame has been queued.
 */
#include "views/workspace/dialog_host.h"

#include "ostrel/components/button.h"
#include "ostrel/components/modal.h"
#include "ostrel/components/text_field.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"
#include "views/workspace/dialogs.h"

namespace dovrel {

bool chord_symbol_entry(ui::Ui& ui, std::string& chord, const ostrel::Catalog& catalog) {
  const float width = ui.available_size().x;
  const ostrel::TextFieldResponse field =
      ostrel::TextField(ui::Id::from("dvk-chord-symbol").value(), chord)
          .desired_width(width)
          .label(std::string(catalog.text("harmony.edit")))
          .show(ui);
  // Enter in the field applies (the kit's editor keeps its focus on Enter); leaving the
  // field any other way, a click elsewhere, applies nothing.
  bool applied = field.enter_pressed;
  const ostrel::Theme& theme = ostrel::Theme::for_ui(ui);
  const std::string_view hint = catalog.text("harmony.entry_hint");
  ostrel::text_block(ui, hint, ui::FontId{12.0f, "proportional"}, theme.text_muted, width)
      .widget_info([&] {
        ui::WidgetInfo info;
        info.kind = ui::Role::label;
        info.label = std::string(hint);
        return info;
      });
  // Enter has already settled the answer, so the button is skipped then; otherwise its click
  // becomes the answer.
  if (!applied)
    applied = ostrel::Button::ghost(std::string(catalog.text("action.apply")))
                  .size(ostrel::ButtonSize::Small)
                  .show(ui)
                  .clicked();
  return applied;
}

void show_workspace_dialogs(ui::Context& ctx, const WorkspaceFrameInput& /*frame*/,
                            EditorState& state, ActionList& actions) {
  // This editor has no error-details dialog: the banner's request ends here.
  state.error_details_open = false;
  if (state.chord_edit) {
    const ostrel::Catalog catalog = dovrel_catalog(state.language);
    ostrel::ModalSpec spec(ui::Id::from("dvk-chord-edit"),
                           std::string(catalog.text("harmony.edit")));
    spec.close_label = std::string(catalog.text("action.close"));
    spec.width(330);
    bool applied = false;
    // The outcome reports a close request, while the body's own answer comes back through
    // `applied`, captured by reference.
    const ostrel::ModalOutcome outcome = ostrel::show_modal(spec, ctx, [&](ui::Ui& body) {
      applied = chord_symbol_entry(body, state.chord_edit->chord, catalog);
    });
    // Applying is tested before closing, so if both arrive in one frame the typed chord is kept.
    // Tick and text are copied into the action before the reset destroys the edit that holds them.
    if (applied) {
      WorkspaceAction a;
      a.tag = WorkspaceAction::Tag::SetChord;
      a.tick = state.chord_edit->tick;
      a.text = state.chord_edit->chord;
      actions.push_back(std::move(a));
      state.chord_edit.reset();
    } else if (outcome.close_requested) {
      state.chord_edit.reset();
    }
  }
  show_about_and_shortcuts(ctx, state);
}

}  // namespace dovrel
