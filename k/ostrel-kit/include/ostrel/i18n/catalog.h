#pragma once
// Compiled-in text catalogs: a product's (key, text) tables in the ten languages and
// the lookup every view uses, the kit's own word catalog and dialog texts, and the
// language-dependent writing of numbers. All tables are static read-only data
// searched linearly; lookups never fail and allocate nothing. Texts are templates
// ("About {product}"): fill them with format_template (catalog_format.h).
//
// [any thread] Everything here is pure; the active language is read from the
// context on the ui thread (window.h).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/language.h"

namespace ostrel {

using base::Language;

struct TemplateArg;

struct CatalogEntry {
  std::string_view key;  // dotted by area: "select.prompt", "window.close"
  std::string_view text;
};

// One language's table.
struct CatalogTranslation {
  std::span<const CatalogEntry> entries;
  Language language;
};

struct Catalog {
  std::span<const CatalogEntry> english;
  std::span<const CatalogTranslation> translations;
  Language language;

  // The key's text in the catalog's language, else in English, else the key itself
  // (a missing text shows as its key instead of an empty label). Only the first table
  // of the language is searched. Keys compare byte for byte.
  std::string_view text(std::string_view key) const;
  // The key's text (as `text`) rendered as a template with the arguments: exactly one
  // lookup and one rendering; a key no table holds is itself rendered.
  std::string format(std::string_view key, std::span<const TemplateArg> args) const;
  std::string format(std::string_view key, std::initializer_list<TemplateArg> args) const;
};

// ---- the kit's own words ----

// The kit word catalog: the English table of 125 keys in their fixed order, and the
// translated tables (each the same keys in the same order). A language without a
// table reads English.
std::span<const CatalogEntry> kit_words_english();
std::span<const CatalogTranslation> kit_word_translations();
// The kit word catalog as a Catalog in `language` (for rendering kit words with values).
Catalog kit_catalog(Language language);
// A kit word in `language`, else in English, else the key.
std::string_view kit_text(Language language, std::string_view key);

// The texts of the kit dialogs, one record per language; the fields are templates
// where they name a placeholder.
struct DialogTexts {
  // Shared buttons and words.
  std::string_view close, cancel, confirm, save, discard, copy, copied, retry, clear, search,
      no_matching_results, open_folder, reveal_logs, dont_ask_again;
  // About and system information.
  std::string_view about_title, version, build, platform, official_release, copy_info, notices,
      shortcuts, website, privacy_policy, copyright;
  // Unsaved changes.
  std::string_view unsaved_before_closing, unsaved_before_opening, unsaved_before_new,
      unsaved_before_switching, unsaved_edits_lost, unsaved_workspace, save_and_close,
      save_and_continue, save_as, discard_changes, keep_editing, saving_changes, unsaved;
  // Startup.
  std::string_view recent, clear_recent, try_sample, start_blank, show_on_launch, drop_hint;
  // Shortcuts.
  std::string_view shortcuts_title, shortcuts_subtitle, shortcuts_filter, shortcuts_no_match;
  // Progress.
  std::string_view elapsed, cancelling, working;
  // Notices.
  std::string_view notices_title, notices_subtitle, notices_filter, copy_notices;
  // Prompt and confirm.
  std::string_view name_required, name_too_long, delete_permanently, delete_item, replace_existing,
      replace, reset_to_defaults, reset, clear_current_content, clear_content, type_to_confirm;
  // Error.
  std::string_view error_title, technical_details, copy_diagnostics;
};
inline constexpr std::size_t kDialogTextFields = sizeof(DialogTexts) / sizeof(std::string_view);

const DialogTexts& dialog_texts(Language language);

// ---- numbers ----

// For de, fr, es, pt and ru: the first "." becomes "," when the whole text is a plain
// number (one leading U+2212 minus allowed), so "1.5 dB" and "1.2.3" stay as they are.
// Other languages: unchanged.
std::string localize_decimal_separator(Language language, std::string text);
// The decimal separator of the language: ',' for de, fr, es, pt and ru, else '.'.
char decimal_separator(Language language);

// A whole percentage: "12\u00A0%" in de, fr, es and ru, "12%" in the others.
std::string format_percent(Language language, std::uint32_t value);

}  // namespace ostrel
