/*
 * Draws the preset dialog that is open in the editor state, again each frame until its kind is
 * None. Saving and renaming share a text prompt, replacing and removing share a yes-or-no
 * confirmation, and both return the same kind of decision. The prompt's error text is worked out
 * from the name field before the prompt is shown. A confirmation becomes an action on the frame's
 * list; a cancellation resets the state here.
 */
#include "views/frame/preset_dialogs.h"

#include "base/utf8.h"
#include "nattle/components/copy.h"
#include "ostrel/dialogs/prompt_confirm.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/icon.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/editor_state.h"

namespace nattle::views {
namespace {

constexpr std::size_t kNameLimit = 56;
constexpr float kPromptWidth = 464.0f;

// The prompt's title and confirm button, as shown in the catalog's language.
struct PromptLook {
  std::string_view title;
  std::string_view confirm;
  ostrel::Icon icon;
};

PromptLook prompt_look(PresetDialogKind kind, const ostrel::Catalog& words) {
  if (kind == PresetDialogKind::Rename) {
    const std::string_view rename = words.text("library.rename");
    return {rename, rename, ostrel::Icon::Pencil};
  }
  return {words.text("library.save_preset"), ostrel::kit_text(words.language, "action.save"),
          ostrel::Icon::Save};
}

ostrel::ConfirmDecision show_name_prompt(ui::Context& ctx, const ostrel::Catalog& words,
                                         PresetState& presets,
                                         const std::optional<std::string_view>& error) {
  const PromptLook look = prompt_look(presets.dialog.kind, words);
  ostrel::PromptDialog prompt;
  prompt.max_chars = kNameLimit;
  prompt.id = ui::Id::from("ntl.preset.name");
  prompt.title = look.title;
  prompt.field_label = words.text("preset_dialog.name");
  prompt.confirm_label = look.confirm;
  if (error) prompt.error = words.text(*error);
  prompt.width = kPromptWidth;
  prompt.icon = look.icon;
  return prompt.show(ctx, presets.name_field);
}

ostrel::ConfirmDecision show_change_confirmation(ui::Context& ctx, const ostrel::Catalog& words,
                                                 const PresetState& presets) {
  // Whatever is not Replace is worded as a removal, so a new dialog kind needs its own case here
  // or in the caller's choice of prompt.
  const bool replace = presets.dialog.kind == PresetDialogKind::Replace;
  ostrel::ConfirmDialog confirm;
  confirm.message =
      words.text(replace ? "preset_dialog.replace_question" : "preset_dialog.remove_question");
  confirm.id = ui::Id::from("ntl.preset.change");
  confirm.kind = replace ? ostrel::ConfirmKind::Replace : ostrel::ConfirmKind::Delete;
  // Nothing is typed in this dialog, yet its detail comes from the name field, so that field must
  // hold the preset's name when the dialog opens.
  confirm.detail = presets.name_field;
  confirm.destructive = true;
  return confirm.show(ctx);
}

}  // namespace

PresetNameCheck check_preset_name(const LibraryListing& listing, std::string_view name,
                                  PresetDialogKind kind, const PresetKey& identity) {
  const std::string_view trimmed = base::trim_white_space(name);
  if (!is_valid_preset_name(trimmed)) return PresetNameCheck::Invalid;
  const std::string key = preset_name_key(trimmed);
  for (const LibraryEntry& entry : listing.entries) {
    // Renaming "Bass" to "bass" gives the same key as its own entry, so the entry must be skipped
    // or a change of letter case would count as Duplicate. SaveNew skips nothing.
    if (kind == PresetDialogKind::Rename && entry.key() == identity) continue;
    if (preset_name_key(entry.name) == key) return PresetNameCheck::Duplicate;
  }
  return PresetNameCheck::Valid;
}

std::optional<std::string_view> preset_name_error(const LibraryListing& listing,
                                                  std::string_view name, PresetDialogKind kind,
                                                  const PresetKey& identity) {
  if (base::trim_white_space(name).empty()) return std::nullopt;
  // The results are literal catalog keys, so the returned views outlive the call; the caller
  // translates them.
  switch (check_preset_name(listing, name, kind, identity)) {
    case PresetNameCheck::Duplicate:
      return "preset_dialog.name_in_use";
    case PresetNameCheck::Invalid:
      return "preset_dialog.choose_other_name";
    case PresetNameCheck::Valid:
      break;
  }
  return std::nullopt;
}

void show_preset_dialog(ui::Ui& root, ViewFrame& frame) {
  PresetState& presets = frame.state.presets;
  // Copied, so that the decision below concerns the dialog that was drawn, even though the state's
  // record can be reset.
  const PresetDialog dialog = presets.dialog;
  if (dialog.kind == PresetDialogKind::None) return;
  ui::Context& ctx = root.ctx();
  const ostrel::Catalog words = components::nattle_catalog(frame.model.language);
  const bool prompt =
      dialog.kind == PresetDialogKind::SaveNew || dialog.kind == PresetDialogKind::Rename;
  const ostrel::ConfirmDecision decision =
      prompt ? show_name_prompt(ctx, words, presets,
                                preset_name_error(presets.listing, presets.name_field, dialog.kind,
                                                  dialog.identity))
             : show_change_confirmation(ctx, words, presets);
  if (decision == ostrel::ConfirmDecision::Confirmed) {
    // The action is given the dialog record but not the typed name, which stays in name_field;
    // clearing the field here would lose it.
    frame.push(EditorAction::confirm_preset_change(dialog));
  } else if (decision == ostrel::ConfirmDecision::Cancelled) {
    // The default record makes the None test above return early on the next frame. With any other
    // decision the dialog and its text stay for that frame.
    presets.dialog = PresetDialog{};
    presets.name_field.clear();
  }
}

}  // namespace nattle::views
