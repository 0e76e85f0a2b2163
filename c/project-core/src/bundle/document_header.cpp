/*
 * Parses a whole project document but judges only its product and schema version, which it returns
 * as a header. The checks run in order and stop at the first failure; the object check must come
 * first because the lookups need an object.
 */
#include "project/bundle/document_header.h"

#include "project/bundle/bundle_json.h"

namespace project::bundle {

namespace {
BundleError invalid_document(std::string message) {
  return {errors::InvalidDocument{std::move(message)}};
}
}  // namespace

std::expected<DocumentHeader, BundleError> read_document_header(const BundleSpec& spec,
                                                                std::string_view document,
                                                                bool strict) {
  namespace json = base::json;
  auto value = json::parse(document, kParseOptions);
  if (!value) {
    return std::unexpected(
        BundleError::json("reading the project document header", std::move(value.error())));
  }
  if (!value->is_object()) {
    return std::unexpected(invalid_document("top-level JSON value must be an object"));
  }
  const json::Value* product = value->find("product");
  if (product == nullptr || !product->is_string()) {
    return std::unexpected(invalid_document("missing string field 'product'"));
  }
  if (product->as_string() != spec.product) {
    return std::unexpected(
        BundleError{errors::ProductMismatch{std::string(product->as_string()), spec.product}});
  }
  const json::Value* version = value->find("schemaVersion");
  // The kind is tested before as_unsigned() is called, so other kinds of number are refused and
  // not converted.
  if (version == nullptr || !version->is_number() ||
      version->number_kind() != json::NumberKind::Unsigned) {
    return std::unexpected(invalid_document("missing unsigned integer field 'schemaVersion'"));
  }
  const std::uint64_t found = version->as_unsigned();
  // With versions 2 to 4 supported, strict mode takes only 4, and otherwise 2, 3 and 4 pass.
  const std::uint32_t low = strict ? spec.schema_version : spec.min_schema_version;
  if (found < low || found > spec.schema_version) {
    return std::unexpected(BundleError{errors::UnsupportedSchema{found, low, spec.schema_version}});
  }
  // The range was checked on 64 bits, so 4294967300 is refused and not cut down to 4.
  return DocumentHeader{std::string(product->as_string()), static_cast<std::uint32_t>(found)};
}

}  // namespace project::bundle
