#pragma once
// The translated tables of the workspace catalog. Every table holds the English
// table's keys in the English order (checked by the tests), so a key missing from a
// translation is a test failure, not a silent English fallback.

#include <cstddef>
#include <span>

#include "ostrel/i18n/catalog.h"

namespace dovrel {

inline constexpr std::size_t kDovrelWordCount = 159;

// The nine translated tables in Language order (zh-CN … ru), written by the build from
// the plain-text sources in d/dovrel/texts by the kit's text table generator.
std::span<const ostrel::CatalogTranslation> dovrel_translated_tables();

}  // namespace dovrel
