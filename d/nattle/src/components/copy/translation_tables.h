#pragma once
// The translated tables of the plug-in catalog, written by the build from the
// plain-text sources in d/nattle/texts by the kit's text table generator.

#include <span>

#include "ostrel/i18n/catalog.h"

namespace nattle::components {

std::span<const ostrel::CatalogTranslation> nattle_translated_tables();

}  // namespace nattle::components
