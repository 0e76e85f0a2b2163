#pragma once
// What a bundle may be: the product that owns it, its file extension, the document
// schema versions read and written, and its size limits. Every bundle operation is
// given one and checks it first. [any thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "project/bundle/bundle_error.h"

namespace project::bundle {

struct BundleSpec {
  std::string product;    // kebab-case id, written into the manifest, required of documents
  std::string extension;  // with or without one leading "."
  std::uint32_t schema_version = 1;      // the only document version written, the highest read
  std::uint32_t min_schema_version = 1;  // the lowest read
  std::uint64_t max_entries = 64;        // ZIP entries, manifest and document included
  std::uint64_t max_manifest_bytes = 2097152;
  std::uint64_t max_document_bytes = 33554432;
  std::uint64_t max_asset_bytes = 1073741824;  // one asset
  std::uint64_t max_total_bytes = 4294967296;  // every entry uncompressed
  std::uint64_t max_compression_ratio = 200;   // N:1, uncompressed to compressed
  std::uint64_t max_entry_path_bytes = 255;
  std::uint64_t max_original_name_bytes = 255;
  // A link in the target's place: true writes the file it leads to (a user's linked
  // project stays linked), false replaces the link (a library that owns its folder).
  bool write_through_links = true;

  // Both schema fields at `schema_version`, every limit at its default.
  static BundleSpec make(std::string product, std::string extension, std::uint32_t schema_version);

  // The first broken rule as InvalidSpec: product, extension, schema range, limits.
  std::expected<void, BundleError> validate() const;
};

// The extension without its leading ".": 1 to 32 ASCII letters, digits or "-".
std::expected<std::string, BundleError> bundle_extension(const BundleSpec& spec);

// Where a bundle asked for at `path` is written: unchanged when its extension is
// the settings' (ASCII case ignored), else with "." and the extension appended to the
// whole name (mix.wav -> mix.wav.ntlproject). Its folder must exist.
std::expected<std::filesystem::path, BundleError> resolve_bundle_target(
    const BundleSpec& spec, const std::filesystem::path& path);

}  // namespace project::bundle
