#pragma once
// The first look at a bundle's document: a JSON object naming the bundle settings' product
// and a schema version it reads. Nothing else of the document is looked at; the
// full record is decoded afterwards. [any thread]

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "project/bundle/bundle_error.h"
#include "project/bundle/bundle_spec.h"

namespace project::bundle {

struct DocumentHeader {
  std::string product;
  std::uint32_t schema_version = 0;
};

// `strict` (the writer checking its own output) accepts only the current schema
// version, otherwise min_schema_version..schema_version.
std::expected<DocumentHeader, BundleError> read_document_header(const BundleSpec& spec,
                                                                std::string_view document,
                                                                bool strict);

}  // namespace project::bundle
