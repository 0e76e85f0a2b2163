// The list of translated tables the workspace catalog searches, in Language order.

#include "views/workspace/translation_tables.h"

namespace dovrel {

std::span<const ostrel::CatalogTranslation> dovrel_translated_tables() {
  return {};
}

}  // namespace dovrel
