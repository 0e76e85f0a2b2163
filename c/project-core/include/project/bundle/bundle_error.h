#pragma once
// The one error of the bundle code: every refusal of the bundle settings, an entry,
// a manifest or a document header, and every I/O, ZIP and JSON failure on the way,
// each with its fixed English text. [any thread]

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "base/json_error.h"

namespace project::bundle {

// The kinds in their fixed order; BundleError::kind() gives one.
enum class BundleErrorKind : std::uint8_t {
  InvalidSpec,
  InvalidDocument,
  ProductMismatch,
  UnsupportedSchema,
  UnsupportedBundleVersion,
  UnsafeEntryPath,
  ReservedEntry,
  DuplicateEntry,
  UnsafeOriginalName,
  InvalidMediaType,
  InvalidDigest,
  TooManyEntries,
  EntryTooLarge,
  BundleTooLarge,
  RatioExceeded,
  UnsupportedCompression,
  CompressedAsset,
  NotRegularFile,
  MissingEntry,
  UnreferencedEntry,
  SizeMismatch,
  DigestMismatch,
  UndeclaredAsset,
  SizeOverflow,
  Io,
  Zip,
  Json,
};

// The fields of each kind, in the order its message shows them.
namespace errors {
struct InvalidSpec {
  std::string message;
};
struct InvalidDocument {
  std::string message;
};
struct ProductMismatch {
  std::string found;
  std::string expected;
};
struct UnsupportedSchema {
  std::uint64_t found = 0;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};
struct UnsupportedBundleVersion {
  std::uint32_t found = 0;
  std::uint32_t expected = 0;
};
struct UnsafeEntryPath {
  std::string entry;
};
struct ReservedEntry {
  std::string entry;
};
struct DuplicateEntry {
  std::string entry;
};
struct UnsafeOriginalName {
  std::string name;
};
struct InvalidMediaType {
  std::string entry;
  std::string media_type;
};
struct InvalidDigest {
  std::string entry;
};
struct TooManyEntries {
  std::uint64_t count = 0;
  std::uint64_t max = 0;
};
struct EntryTooLarge {
  std::string entry;
  std::uint64_t size = 0;
  std::uint64_t max = 0;
};
struct BundleTooLarge {
  std::uint64_t total = 0;
  std::uint64_t max = 0;
};
struct RatioExceeded {
  std::string entry;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t ratio = 0;
};
struct UnsupportedCompression {
  std::string entry;
};
struct CompressedAsset {
  std::string entry;
};
struct NotRegularFile {
  std::string entry;
};
struct MissingEntry {
  std::string entry;
};
struct UnreferencedEntry {
  std::string entry;
};
struct SizeMismatch {
  std::string entry;
  std::uint64_t actual = 0;
  std::uint64_t expected = 0;
};
struct DigestMismatch {
  std::string entry;
};
struct UndeclaredAsset {
  std::string entry;
};
struct SizeOverflow {};
// `stage` is a present participle phrase ("opening the project bundle"); `reason`
// is the platform's own text of `code` unless the raiser gives a text of its own.
struct Io {
  std::string stage;
  std::filesystem::path path;
  std::error_code code;
  std::string reason;
};
// `reason` is the ZIP library's own message.
struct Zip {
  std::string stage;
  std::string reason;
};
struct Json {
  std::string stage;
  base::json::JsonError error;
};
}  // namespace errors

struct BundleError {
  // Alternatives in the order of BundleErrorKind.
  using Detail =
      std::variant<errors::InvalidSpec, errors::InvalidDocument, errors::ProductMismatch,
                   errors::UnsupportedSchema, errors::UnsupportedBundleVersion,
                   errors::UnsafeEntryPath, errors::ReservedEntry, errors::DuplicateEntry,
                   errors::UnsafeOriginalName, errors::InvalidMediaType, errors::InvalidDigest,
                   errors::TooManyEntries, errors::EntryTooLarge, errors::BundleTooLarge,
                   errors::RatioExceeded, errors::UnsupportedCompression, errors::CompressedAsset,
                   errors::NotRegularFile, errors::MissingEntry, errors::UnreferencedEntry,
                   errors::SizeMismatch, errors::DigestMismatch, errors::UndeclaredAsset,
                   errors::SizeOverflow, errors::Io, errors::Zip, errors::Json>;

  Detail detail;

  BundleErrorKind kind() const noexcept { return static_cast<BundleErrorKind>(detail.index()); }
  // The display text, e.g. "entry 'x' has an invalid SHA-256 digest".
  std::string message() const;

  // An I/O failure with the platform's text of `code`.
  static BundleError io(std::string_view stage, std::filesystem::path path, std::error_code code);
  // A JSON failure at `stage` ("deserializing the bundle manifest").
  static BundleError json(std::string_view stage, base::json::JsonError error);
};

std::ostream& operator<<(std::ostream& os, const BundleError& e);

}  // namespace project::bundle
