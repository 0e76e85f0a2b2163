// The kit dialogs' texts. They keep their typographic characters: U+2026 ellipsis,
// U+2019 apostrophe, U+201C/U+201D quotation marks.

#include <array>

#include "i18n/translations.h"
#include "ostrel/i18n/catalog.h"

namespace ostrel {
namespace {

// English texts of the kit dialogs. Designated initializers must follow the field order of
// DialogTexts, so a new text goes where its field is declared. Names in braces such as {product}
// or {max} are placeholders and must match the name the caller fills: format_template turns
// "Maximum length is {max} characters." with max = 64 into "Maximum length is 64 characters.", but
// leaves an unknown name standing in the text, braces included. Equal words such as the three
// "Clear" texts keep separate fields, so each can be translated for its own place.
constexpr DialogTexts kEnglish = {
    .close = "Close",
    .cancel = "Cancel",
    .confirm = "Confirm",
    .save = "Save",
    .discard = "Discard",
    .copy = "Copy",
    .copied = "Copied",
    .retry = "Retry",
    .clear = "Clear",
    .search = "Search…",
    .no_matching_results = "No matching results",
    .open_folder = "Open Folder",
    .reveal_logs = "Reveal Logs",
    .dont_ask_again = "Don’t ask again",
    .about_title = "About {product}",
    .version = "Version",
    .build = "Build",
    .platform = "Platform",
    .official_release = "Official Direct Release",
    .copy_info = "Copy Info",
    .notices = "Notices",
    .shortcuts = "Shortcuts",
    .website = "Website",
    .privacy_policy = "Privacy Policy",
    .copyright = "© Orvath Software",
    .unsaved_before_closing = "Save changes before closing {product}?",
    .unsaved_before_opening = "Save changes before opening another file?",
    .unsaved_before_new = "Save changes before starting a new document?",
    .unsaved_before_switching = "Save changes before switching to “{target}”?",
    .unsaved_edits_lost = "Your edits will be permanently lost if you continue without saving.",
    .unsaved_workspace =
        "This workspace has unsaved edits. Continuing will discard them permanently.",
    .save_and_close = "Save & Close",
    .save_and_continue = "Save & Continue",
    .save_as = "Save As…",
    .discard_changes = "Discard Changes",
    .keep_editing = "Keep Editing",
    .saving_changes = "Saving changes…",
    .unsaved = "Unsaved",
    .recent = "RECENT",
    .clear_recent = "Clear",
    .try_sample = "Try Sample",
    .start_blank = "Start Blank",
    .show_on_launch = "Show on launch",
    .drop_hint = "Drop files anywhere on the workspace to open directly.",
    .shortcuts_title = "Keyboard Shortcuts",
    .shortcuts_subtitle = "Quick reference for transport, editing, and navigation",
    .shortcuts_filter = "Filter shortcuts or keys…",
    .shortcuts_no_match = "No shortcuts match “{query}”.",
    .elapsed = "Elapsed",
    .cancelling = "Cancelling…",
    .working = "Working…",
    .notices_title = "Open-Source & Third-Party Notices",
    .notices_subtitle = "Licenses and attributions included with this software",
    .notices_filter = "Filter licenses or libraries…",
    .copy_notices = "Copy Notices",
    .name_required = "Please enter a name.",
    .name_too_long = "Maximum length is {max} characters.",
    .delete_permanently = "Delete permanently?",
    .delete_item = "Delete",
    .replace_existing = "Replace existing item?",
    .replace = "Replace",
    .reset_to_defaults = "Reset to defaults?",
    .reset = "Reset",
    .clear_current_content = "Clear current content?",
    .clear_content = "Clear",
    .type_to_confirm = "Type “{token}” to confirm",
    .error_title = "Something went wrong",
    .technical_details = "Technical Details",
    .copy_diagnostics = "Copy Diagnostics",
};
// A field left out of the initializer above still compiles and just gets its default value. This
// stops the build when the number of fields changes, so that the table above is completed before
// the number here is raised.
static_assert(kDialogTextFields == 69);

// Indexed by the language value.
constexpr std::array<const DialogTexts*, Language::kCount> kByLanguage = {
    &kEnglish,
    &i18n::kTranslatedDialogTexts[0],
    &i18n::kTranslatedDialogTexts[1],
    &i18n::kTranslatedDialogTexts[2],
    &i18n::kTranslatedDialogTexts[3],
    &i18n::kTranslatedDialogTexts[4],
    &i18n::kTranslatedDialogTexts[5],
    &i18n::kTranslatedDialogTexts[6],
    &i18n::kTranslatedDialogTexts[7],
    &i18n::kTranslatedDialogTexts[8]};

}  // namespace

// Index 0 gives the English table and index n the translated table n - 1, so language 3 reads
// kTranslatedDialogTexts[2]. The index is not checked: it must be below Language::kCount. A new
// language also needs its pointer in kByLanguage, because a list shorter than the array leaves
// null pointers at its end. The result refers to a constant with static lifetime, so callers may
// keep it.
const DialogTexts& dialog_texts(Language language) {
  return *kByLanguage[language.index()];
}

}  // namespace ostrel
