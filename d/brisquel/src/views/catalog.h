#pragma once
// The melody editor's compiled-in texts: one English table of every key its views
// show and one table per further language, each with the same keys in the same
// order. Lookups go through the kit's Catalog (the language's table, then English,
// then the key itself), so a missing translation reads English. Texts of the kit
// itself (menu titles, transport buttons, undo) stay in the kit's word catalog.
//
// [any thread] Static read-only data; the ui overload runs on the ui thread.

#include <span>
#include <string_view>

#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ui/ui.h"

namespace brisquel {

std::span<const ostrel::CatalogEntry> brisquel_words_english();
// The nine translated tables, in Language order (zh-CN … ru).
std::span<const ostrel::CatalogTranslation> brisquel_word_translations();

// The editor catalog in `language`.
ostrel::Catalog brisquel_catalog(ostrel::Language language);
// The editor catalog in the ui's active language. Cheap: views build it afresh at
// the start of every frame, so a language change shows on the next one.
ostrel::Catalog brisquel_catalog(const ui::Ui& ui);
// One key's text in `language`, else English, else the key.
std::string_view brisquel_text(ostrel::Language language, std::string_view key);

}  // namespace brisquel
