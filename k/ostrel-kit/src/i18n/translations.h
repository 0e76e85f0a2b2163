#pragma once
// The nine translated kit tables (languages 1 to 9, in their order), generated at build
// time from the per-language sources in k/ostrel-kit/texts by ostrel_text_tables.

#include "ostrel/i18n/catalog.h"

namespace ostrel::i18n {

inline constexpr std::size_t kTranslatedLanguages = Language::kCount - 1;

// Each the 125 kit word keys in the English order.
extern const CatalogTranslation kKitWordTranslations[kTranslatedLanguages];
// Indexed by the language value minus one.
extern const DialogTexts kTranslatedDialogTexts[kTranslatedLanguages];

}  // namespace ostrel::i18n
