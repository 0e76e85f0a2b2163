/*
 * Shows the editor's dialogs from flags in the view state and turns the user's answers into
 * commands. The host merges the requested flags into the open ones, clears the requests, and then
 * calls the dialogs one after another; those whose flag is unset draw nothing. A dialog stays up
 * from frame to frame until its flag is cleared, so each answer that ends one must clear the flag
 * as well as post its command. Texts are looked up in the view's language on every frame, so
 * nothing shown here outlives a language change.
 */
#include "views/workspace/modals_host.h"

#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/text_field.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/shortcuts.h"
#include "ostrel/dialogs/unsaved_changes.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"
#include "views/shell/title_bar.h"
#include "views/workspace/export_modal.h"
#include "views/workspace/settings_modal.h"
#include "views/workspace/start_screen.h"

namespace ludmark::editor {
namespace {

// Tests single bytes for ASCII white space. Bytes of a multi-byte UTF-8 character never match, so
// trimming cannot cut such a character apart, but a non-breaking space counts as part of a name.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `key` is looked up in the editor catalog for the row's label, whereas `keys` is passed to the
// dialog as written and stays the same in every language.
struct ShortcutEntry {
  std::string_view key;
  std::string_view keys;
};
// `heading` is a catalog key too and takes its place in the label list just before the labels of
// its rows.
struct ShortcutGroup {
  std::string_view heading;
  ostrel::Icon icon;
  std::vector<ShortcutEntry> rows;
};

// The table is built on the first call and shared afterwards. It holds catalog keys rather than
// translated texts, which is why it can be static while the language may change.
const std::vector<ShortcutGroup>& shortcut_groups() {
  static const std::vector<ShortcutGroup> kGroups{
      {"shortcuts.tools_group",
       ostrel::Icon::SlidersVertical,
       {{"tool.select", "1 / F1"},
        {"tool.draw", "2 / F2"},
        {"tool.formant", "3 / F3"},
        {"tool.gain", "4 / F4"},
        {"tool.vibrato", "5 / F5"},
        {"tool.split", "6 / F6"},
        {"tool.warp", "7 / F7"},
        {"tool.ripple", "Alt + Drag"},
        {"tool.pan", "H"}}},
      {"menu.playback",
       ostrel::Icon::Play,
       {{"transport.play", "Space"},
        {"transport.stop", "Enter"},
        {"transport.original", "B"},
        {"transport.loop", "L"},
        {"shortcuts.ctrl_lane_param", "Ctrl / \u2318 + Drag"},
        {"shortcuts.zoom_timeline", "Ctrl / \u2318 + Alt + Drag"}}},
      {"menu.edit",
       ostrel::Icon::Music,
       {{"action.undo", "Ctrl / \u2318 + Z"},
        {"action.redo", "Ctrl / \u2318 + Shift + Z"},
        {"action.copy_notes", "Ctrl / \u2318 + C"},
        {"action.paste_notes", "Ctrl / \u2318 + V"},
        {"shortcuts.select_all", "Ctrl / \u2318 + A"},
        {"shortcuts.fine_pitch", "\u2191 / \u2193 (Alt \u00B110\u00A2)"},
        {"action.delete_notes", "Del / Backspace"},
        {"action.reset_selected", "Ctrl / \u2318 + Backspace"}}},
  };
  return kGroups;
}

// Runs while the unsaved flag is set. Each of the three decisions clears the flag and posts
// exactly one command; without the clearing, the dialog would come back in the next frame and
// could post a second answer.
void close_confirm(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                   PendingCommands& commands) {
  if (!view.open.unsaved) return;
  const std::string body(editor_text(view.language, "dialog.unsaved_body"));
  ostrel::UnsavedChangesDialog dialog{ostrel::UnsavedCustom{"Ludmark", body},
                                      ui::Id::from("ludmark-close-confirm")};
  dialog.document = snapshot.title;
  dialog.can_save = true;
  switch (dialog.show(ui.ctx())) {
    case ostrel::UnsavedDecision::Save:
      view.open.unsaved = false;
      commands.push_back(EditorCommand{command::ResolveUnsaved{true}});
      break;
    case ostrel::UnsavedDecision::Discard:
      view.open.unsaved = false;
      commands.push_back(EditorCommand{command::ResolveUnsaved{false}});
      break;
    case ostrel::UnsavedDecision::KeepEditing:
      view.open.unsaved = false;
      commands.push_back(EditorCommand{command::KeepEditing{}});
      break;
    // No answer yet: the flag stays set and the dialog is shown again in the next frame.
    case ostrel::UnsavedDecision::NoDecision:
      break;
  }
}

}  // namespace

// The result is a view into the argument, so the caller's text must outlive it. "  Warm lead "
// gives "Warm lead" with its inner space kept; a name of nothing but spaces is emptied by the
// first loop, and the second then has nothing to do.
std::string_view trimmed_preset_name(std::string_view name) {
  while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  return name;
}

void about_and_shortcuts(ui::Ui& ui, WorkspaceViewState& view) {
  const Language language = view.language;
  const auto text = [&](std::string_view key) { return std::string(editor_text(language, key)); };
  if (view.open.about) {
    ostrel::AboutDialog about("ludmark", "Ludmark", std::string(kProductVersion),
                              text("dialog.about_tagline"));
    const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
    about.info_row(text("about.pitch_analysis"), "SwiftF0 Neural ONNX + Vocal YIN", true)
        .badge(text("about.badge_native"))
        .hint(text("start.hint"))
        .header_painter([theme](const ui::Painter& painter, ui::Rect rect) {
          paint_brand_mark(painter, rect, theme);
        })
        .width(500.0f);
    ostrel::AboutActions actions;
    // The secondary action is the way from here to the shortcuts reference; its outcome is handled
    // below.
    actions.secondary = text("help.shortcuts");
    const ostrel::AboutOutcome outcome =
        ostrel::show_about_dialog(ui.ctx(), ui::Id::from("ludmark-about-modal"), about,
                                  text("action.close"), ostrel::AboutLinks{}, actions);
    // An outcome other than these two leaves the flag alone, so the dialog stays open.
    if (outcome == ostrel::AboutOutcome::Close) view.open.about = false;
    if (outcome == ostrel::AboutOutcome::Secondary) {  // the shortcuts
      view.open.about = false;
      view.open.shortcuts = true;
    }
  }
  // Tested after About, so its shortcuts action shows the reference in the same frame.
  if (view.open.shortcuts) {
    // All labels are collected before any category refers to one. Filling both in a single pass
    // could let the vector grow and move strings that a category already points at.
    std::vector<std::string> labels;  // kept alive while the dialog reads them
    for (const ShortcutGroup& group : shortcut_groups()) {
      labels.push_back(text(group.heading));
      for (const ShortcutEntry& row : group.rows) labels.push_back(text(row.key));
    }
    std::vector<ostrel::ShortcutCategory> categories;
    // Walks the labels in the order they were pushed: a heading, then its rows. The first group
    // has nine rows, so it uses labels 0 to 9 and the second heading is label 10. Both loops must
    // visit the table in the same order, or the labels would shift against their keys.
    std::size_t next = 0;
    for (const ShortcutGroup& group : shortcut_groups()) {
      ostrel::ShortcutCategory category;
      category.title = labels[next++];
      category.icon = group.icon;
      for (const ShortcutEntry& row : group.rows)
        category.rows.push_back({row.keys, labels[next++]});
      categories.push_back(std::move(category));
    }
    ostrel::ShortcutsDialog dialog{ui::Id::from("ludmark-shortcuts-modal"), std::move(categories)};
    dialog.width = 620.0f;
    if (dialog.show(ui.ctx())) view.open.shortcuts = false;
  }
}

// The text being typed lives in the view state, so it survives from frame to frame while the sheet
// is open. Saving posts the trimmed name with the given tuning; closing posts nothing and leaves
// the typed text as it is.
void preset_name_modal(ui::Ui& ui, WorkspaceViewState& view, const GlobalTuning& tuning,
                       PendingCommands& commands) {
  if (!view.open.preset_name) return;
  const Language language = view.language;
  const auto text = [&](std::string_view key) { return std::string(editor_text(language, key)); };
  ostrel::SheetSpec spec(ui::Id::from("ludmark-save-preset-modal"));
  spec.header = ostrel::DialogHeader{};
  spec.header->title = text("preset.save_modal_title");
  spec.header->close_label = text("action.close");
  spec.close_label = text("action.close");
  spec.width = 380.0f;
  // Both flags are set inside the callbacks and acted on after the sheet has been drawn, so the
  // open flag does not change while its contents are being laid out.
  bool submit = false;
  bool close = false;
  const ostrel::SheetOutcome outcome = ostrel::show_sheet(
      ui.ctx(), spec,
      [&](ui::Ui& body, const ostrel::DialogMotion&) {
        body.style_mut().spacing.item_spacing.y = 10.0f;
        const ostrel::Theme theme = ostrel::Theme::for_ui(body);
        ostrel::text_block(body, text("preset.name_label"), ui::FontId{12.0f, "proportional"},
                           theme.text, INFINITY);
        const ostrel::TextFieldResponse field =
            ostrel::TextField(0x6c75646d61726b70ull, view.preset_name)
                .desired_width(body.available_size().x)
                .height(28.0f)
                .hint(text("preset.default_name"))
                .show(body);
        const bool valid = !trimmed_preset_name(view.preset_name).empty();
        // Enter on a blank name is ignored and the sheet stays open.
        if (valid && field.enter_pressed) submit = true;
      },
      [&](ui::Ui& footer) {
        // The same test as for the Enter key, so both ways of saving refuse the same names.
        const bool valid = !trimmed_preset_name(view.preset_name).empty();
        // Laid out from the right, so the close button, added first, stands at the right edge with
        // the save button to its left.
        footer.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& row) {
          close = ostrel::Button::secondary(text("action.close")).show(row).clicked();
          row.add_enabled_ui(valid, [&](ui::Ui& enabled) {
            if (ostrel::Button::primary(text("file.save"))
                    .leading_icon(ostrel::Icon::Save)
                    .show(enabled)
                    .clicked())
              submit = true;
          });
        });
      });
  if (submit) {
    view.open.preset_name = false;
    // The trimmed view points into the view state's text, so the command is given a string of its
    // own.
    commands.push_back(EditorCommand{
        command::SaveCustomPreset{std::string(trimmed_preset_name(view.preset_name)), tuning}});
  }
  if (close || outcome.closing()) view.open.preset_name = false;
}

void modals_host(ui::Ui& ui, const EditorSnapshot& snapshot, const ModalInputs& inputs,
                 WorkspaceViewState& view, PendingCommands& commands) {
  DialogFlags& open = view.open;
  // Copied before the requests are cleared. The flags are merged with "or", so a request can open
  // a dialog but never close one that is already up, and asking twice has no further effect.
  const DialogFlags asked = view.requested;
  open.about |= asked.about;
  open.shortcuts |= asked.shortcuts;
  open.unsaved |= asked.unsaved;
  open.settings |= asked.settings;
  open.exporting |= asked.exporting;
  open.preset_name |= asked.preset_name;
  // Cleared in the same frame; a request left standing would reopen its dialog each time the user
  // closed it.
  view.requested = {};
  about_and_shortcuts(ui, view);
  close_confirm(ui, snapshot, view, commands);
  settings_modal(ui, view, snapshot, inputs.render_engine, commands);
  export_modal(ui, view, snapshot, commands);
  // Drawn last, with the tuning passed in by the caller, which is what a new preset stores.
  preset_name_modal(ui, view, inputs.tuning, commands);
}

}  // namespace ludmark::editor
