/*
 * Turns a BundleManifest into JSON text and back through tables that tie JSON names to struct
 * members. The document and asset tables yield codecs that the manifest table nests, so they must
 * be defined before it. Encoding and decoding share ManifestCodec, so an edit to a table changes
 * both directions at once.
 */
#include "project/bundle/manifest.h"

#include "project/bundle/bundle_json.h"

namespace project::bundle {

namespace json = base::json;
using json::field;

namespace {

constexpr json::Field<DocumentManifest> kDocumentFields[] = {
    field<&DocumentManifest::entry>("entry"),
    field<&DocumentManifest::sizeBytes>("sizeBytes"),
    field<&DocumentManifest::sha256>("sha256"),
};
// Unknown names are refused, not skipped, so a reader without a row for a newly added field
// rejects a manifest that carries it.
constexpr json::RecordTable<DocumentManifest> kDocumentTable{"DocumentManifest", kDocumentFields,
                                                             json::UnknownFields::Refuse};
using DocumentCodec = json::RecordCodec<DocumentManifest, kDocumentTable>;

constexpr json::Field<AssetManifest> kAssetFields[] = {
    field<&AssetManifest::entry>("entry"),
    field<&AssetManifest::originalName>("originalName"),
    field<&AssetManifest::mediaType>("mediaType"),
    field<&AssetManifest::sizeBytes>("sizeBytes"),
    field<&AssetManifest::sha256>("sha256"),
};
constexpr json::RecordTable<AssetManifest> kAssetTable{"AssetManifest", kAssetFields,
                                                       json::UnknownFields::Refuse};
using AssetCodec = json::RecordCodec<AssetManifest, kAssetTable>;

constexpr json::Field<BundleManifest> kManifestFields[] = {
    field<&BundleManifest::bundleVersion>("bundleVersion"),
    field<&BundleManifest::product>("product"),
    field<&BundleManifest::documentSchemaVersion>("documentSchemaVersion"),
    field<&BundleManifest::document, DocumentCodec>("document"),
    field<&BundleManifest::assets, json::ListCodec<AssetCodec>>("assets"),
};
constexpr json::RecordTable<BundleManifest> kManifestTable{"BundleManifest", kManifestFields,
                                                           json::UnknownFields::Refuse};
using ManifestCodec = json::RecordCodec<BundleManifest, kManifestTable>;

}  // namespace

std::expected<std::string, json::JsonError> encode_bundle_manifest(const BundleManifest& manifest) {
  return json::try_to_text<ManifestCodec>(manifest, kPretty);
}

// Nothing here judges the values: limits, versions, digests and entry names are left to
// check_manifest(), so a decoded manifest must still pass through it.
std::expected<BundleManifest, json::JsonError> decode_bundle_manifest(std::string_view bytes) {
  return json::from_text<ManifestCodec>(bytes, kParseOptions);
}

}  // namespace project::bundle
