#pragma once
// "manifest.json", the table of contents of a bundle: format version, product,
// the document's schema version and the declaration (size, SHA-256) of the
// document and of every asset. Written pretty in member order; read strictly,
// also as arrays of member values. [any thread]

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace project::bundle {

inline constexpr std::uint32_t kBundleVersion = 1;

struct DocumentManifest {
  std::string entry;  // always "project.json"
  std::uint64_t sizeBytes = 0;
  std::string sha256;  // 64 hexadecimal digits
  friend bool operator==(const DocumentManifest&, const DocumentManifest&) = default;
};

struct AssetManifest {
  std::string entry;         // the ZIP entry name
  std::string originalName;  // the name it was declared under
  std::string mediaType;
  std::uint64_t sizeBytes = 0;
  std::string sha256;
  friend bool operator==(const AssetManifest&, const AssetManifest&) = default;
};

struct BundleManifest {
  std::uint32_t bundleVersion = kBundleVersion;
  std::string product;
  std::uint32_t documentSchemaVersion = 1;
  DocumentManifest document;
  std::vector<AssetManifest> assets;  // in declaration order
  friend bool operator==(const BundleManifest&, const BundleManifest&) = default;
};

// The pretty text; fails only on a text that is not UTF-8.
std::expected<std::string, base::json::JsonError> encode_bundle_manifest(
    const BundleManifest& manifest);
std::expected<BundleManifest, base::json::JsonError> decode_bundle_manifest(std::string_view bytes);

}  // namespace project::bundle
