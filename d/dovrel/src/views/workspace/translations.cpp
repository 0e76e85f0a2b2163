// The list of translated tables the workspace catalog searches, in Language order.

#include "views/workspace/translation_tables.h"

namespace dovrel {

using ostrel::Language;

std::span<const ostrel::CatalogTranslation> dovrel_translated_tables() {
  // A local static is built once, on the first call, and lives until the program ends, so the
  // returned span stays valid for callers that keep it. Each row ties a word table to its
  // language, so the two must be changed together.
  static const ostrel::CatalogTranslation kTranslations[] = {
      {chinese_simplified_words(), Language::ChineseSimplified},
      {chinese_traditional_words(), Language::ChineseTraditional},
      {japanese_words(), Language::Japanese},
      {korean_words(), Language::Korean},
      {german_words(), Language::German},
      {french_words(), Language::French},
      {spanish_words(), Language::Spanish},
      {portuguese_words(), Language::Portuguese},
      {russian_words(), Language::Russian},
  };
  return kTranslations;
}

}  // namespace dovrel
