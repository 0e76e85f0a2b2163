#pragma once
// The structural rules every product catalog keeps, as one check its tests call: a
// translated table that drifts from the English one (a key missing, moved or
// renamed, a placeholder renamed or dropped) would otherwise show English or a raw
// "{count}" in one language only, where nobody looks.
//
// [any thread]

#include <span>
#include <string>
#include <vector>

#include "ostrel/i18n/catalog.h"

namespace ostrel {

// Every fault of the tables, one readable line each; empty when they are sound.
// English: unique keys, no empty text. Translations: one table per further
// language in Language order, each with the English keys in the English order,
// no empty text, and per key the same placeholder names as English (a language
// may move a placeholder, never rename or drop it).
std::vector<std::string> catalog_table_faults(std::span<const CatalogEntry> english,
                                              std::span<const CatalogTranslation> translations);

}  // namespace ostrel
