#pragma once
// The translated tables of the workspace catalog. Every table holds the English
// table's keys in the English order (checked by the tests), so a key missing from a
// translation is a test failure, not a silent English fallback.

#include <cstddef>
#include <span>

#include "ostrel/i18n/catalog.h"

namespace dovrel {

inline constexpr std::size_t kDovrelWordCount = 157;

// The tables written so far, in Language order.
std::span<const ostrel::CatalogTranslation> dovrel_translated_tables();

}  // namespace dovrel
