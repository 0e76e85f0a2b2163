#pragma once
// The rules every ZIP entry name, original asset name, media type, digest text and
// size of a bundle must keep, shared by the writer (which checks what it writes)
// and the reader. Each check gives the first broken rule's error. [any thread]

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "project/bundle/bundle_error.h"
#include "project/bundle/bundle_spec.h"

namespace project::bundle {

inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::string_view kDocumentEntry = "project.json";

// A relative path of safe UTF-8 components, 1 to `max_bytes` long: UnsafeEntryPath.
std::expected<void, BundleError> check_entry_path(std::string_view entry, std::uint64_t max_bytes);
// A single safe file name, 1 to `max_bytes` long: UnsafeOriginalName.
std::expected<void, BundleError> check_original_name(std::string_view name,
                                                     std::uint64_t max_bytes);
// 1 to 255 bytes without control characters: InvalidMediaType naming `entry`.
std::expected<void, BundleError> check_media_type(std::string_view entry,
                                                  std::string_view media_type);
// Exactly 64 hexadecimal digits of either case: InvalidDigest.
std::expected<void, BundleError> check_digest_text(std::string_view entry, std::string_view text);
// "manifest.json" or "project.json", ASCII case ignored.
bool is_reserved_entry(std::string_view name) noexcept;

// Fails only above `max`: EntryTooLarge.
std::expected<void, BundleError> check_entry_size(std::string_view entry, std::uint64_t size,
                                                  std::uint64_t max);
// Manifest, document and every asset added up: SizeOverflow or BundleTooLarge.
std::expected<void, BundleError> check_bundle_size(const BundleSpec& spec,
                                                   std::uint64_t manifest_bytes,
                                                   std::uint64_t document_bytes,
                                                   std::span<const std::uint64_t> asset_sizes);
// Exactly `ratio`:1 passes, as does an empty entry: RatioExceeded.
std::expected<void, BundleError> check_compression_ratio(std::string_view entry,
                                                         std::uint64_t uncompressed,
                                                         std::uint64_t compressed,
                                                         std::uint64_t ratio);
// Entry path, reserved name, original name and media type, in this order.
std::expected<void, BundleError> check_asset_declaration(const BundleSpec& spec,
                                                         std::string_view entry,
                                                         std::string_view original_name,
                                                         std::string_view media_type);

}  // namespace project::bundle
