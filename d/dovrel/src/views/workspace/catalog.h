#pragma once
// The transcription workspace's compiled-in texts: one English table of every key
// its views show and one table per further language, each with the same keys in
// the same order. Lookups go through the kit's Catalog (the language's table, then
// English, then the key itself). Texts are templates where they name "{chords}",
// "{notes}", "{pitch}" or "{split}"; the count templates have one form for every
// number, since the catalog holds no plural keys.
//
// [any thread] Static read-only data; the ui overload runs on the ui thread.

#include <span>
#include <string_view>

#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ui/ui.h"

namespace dovrel {

std::span<const ostrel::CatalogEntry> dovrel_words_english();
// The translated tables, in Language order (zh-CN … ru).
std::span<const ostrel::CatalogTranslation> dovrel_word_translations();

// The workspace catalog in `language`.
ostrel::Catalog dovrel_catalog(ostrel::Language language);
// The workspace catalog in the ui's active language; cheap enough to build per frame.
ostrel::Catalog dovrel_catalog(const ui::Ui& ui);
// One key's text in `language`, else English, else the key.
std::string_view dovrel_text(ostrel::Language language, std::string_view key);

}  // namespace dovrel
