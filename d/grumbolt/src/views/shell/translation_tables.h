#pragma once
// The translated tables of the bass editor's catalog. Every table holds the English
// table's keys in the English order (checked by the tests), so a key missing from a
// translation is a test failure, not a silent English fallback.

#include <cstddef>
#include <span>

#include "ostrel/i18n/catalog.h"

namespace grumbolt {

inline constexpr std::size_t kGrumboltWordCount = 156;

// The nine translated tables in Language order (zh-CN … ru), written by the build from
// the plain-text sources in d/grumbolt/texts by the kit's text table generator.
std::span<const ostrel::CatalogTranslation> grumbolt_translated_tables();

}  // namespace grumbolt
