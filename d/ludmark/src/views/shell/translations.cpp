// The list of translated tables the editor catalog searches, in Language order.

#include "views/shell/translation_tables.h"

namespace ludmark::editor {

using base::Language;

// The array is static because the returned span only points at it; a plain local array would
// dangle on return. It is filled once, on the first call. English has no row here, since the
// catalog takes its table separately.
std::span<const ostrel::CatalogTranslation> editor_translated_tables() {
  static const ostrel::CatalogTranslation kTranslations[] = {
      {chinese_simplified_texts(), Language::ChineseSimplified},
      {chinese_traditional_texts(), Language::ChineseTraditional},
      {japanese_texts(), Language::Japanese},
      {korean_texts(), Language::Korean},
      {german_texts(), Language::German},
      {french_texts(), Language::French},
      {spanish_texts(), Language::Spanish},
      {portuguese_texts(), Language::Portuguese},
      {russian_texts(), Language::Russian},
  };
  return kTranslations;
}

}  // namespace ludmark::editor
