#pragma once
// The pitch editor's compiled-in texts and the small formatters several views share.
// One English table of 258 keys and one table per further language, each with the
// same keys in the same order; lookups go through the kit's Catalog (the language's
// table, then English, then the key itself). Views build the catalog from the
// editor's language on every use, so a language change shows on the next frame.
//
// A few status and capture texts are not in the catalog: they are English/Chinese
// pairs (`InlineText`), shown in Chinese for both Chinese languages.
//
// [any thread] Static read-only data and pure functions.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"

namespace ludmark::editor {

using base::Language;

inline constexpr std::size_t kEditorTextCount = 259;

std::span<const ostrel::CatalogEntry> editor_texts_english();
// The translated tables in Language order (zh-CN … ru).
std::span<const ostrel::CatalogTranslation> editor_text_translations();

// The editor catalog in `language`.
ostrel::Catalog editor_catalog(Language language);
// The key's text in `language`, else English, else the key (borrowed, never allocates).
std::string_view editor_text(Language language, std::string_view key);
// The key's template filled with the named arguments by the kit's filler; a
// placeholder without an argument stays as the filler leaves it.
std::string editor_text_format(Language language, std::string_view key,
                               std::initializer_list<ostrel::TemplateArg> args);

// The progress strip's cancel and the error banner's dismiss are kit words
// ("action.cancel", "notification.dismiss"), not editor keys.
std::string_view progress_cancel_text(Language language);
std::string_view banner_dismiss_text(Language language);

// True for zh-CN and zh-Hant (the language code starts with "zh").
bool is_chinese_ui(Language language);

// A text outside the catalog: English, and Simplified Chinese for both Chinese
// languages.
struct InlineText {
  std::string_view english;
  std::string_view chinese;
  std::string_view in(Language language) const {
    return is_chinese_ui(language) ? chinese : english;
  }
};

// Tonic names of pitch classes 0..11, sharps for C♯ and F♯, flats for E♭, A♭, B♭.
std::string_view tonic_name(std::uint32_t pitch_class);
// "C♯ Major" for mode 0, "E♭ Minor" for mode 1 (the scale word in `language`), the
// tonic alone for any other mode; the tonic is taken modulo 12.
std::string key_display_name(Language language, std::uint32_t tonic, std::uint8_t mode);
// The name of a scale kind (1 Major … 13 Custom); 0 and every unknown kind read Chromatic.
std::string_view scale_kind_text(Language language, std::uint32_t kind);
// "mm:ss.ss": minutes at least two digits, saturated at the 32-bit range; negative
// and non-finite times read 0.
std::string format_clock(double seconds);

}  // namespace ludmark::editor
