/*
 * Turns every kind of bundle error into one line of English. BundleError holds a variant of the
 * structs in errors; message() visits it with MessageOf, which formats the fields of the kind at
 * hand. io() and json() build the two kinds that wrap a system or JSON failure, and the stream
 * operator prints the same text as message().
 */
#include "project/bundle/bundle_error.h"

#include <fmt/format.h>

#include <ostream>

namespace project::bundle {

namespace {

// std::visit needs a call for each alternative of the variant, so a new error kind does not
// compile until it has an overload here.
struct MessageOf {
  std::string operator()(const errors::InvalidSpec& e) const {
    return fmt::format("invalid bundle specification: {}", e.message);
  }
  std::string operator()(const errors::InvalidDocument& e) const {
    return fmt::format("invalid project document: {}", e.message);
  }
  std::string operator()(const errors::ProductMismatch& e) const {
    return fmt::format("project belongs to '{}', expected '{}'", e.found, e.expected);
  }
  // Both ends are accepted versions: with a range of 2 through 4, version 5 gives "project schema
  // version 5 is unsupported; expected 2 through 4".
  std::string operator()(const errors::UnsupportedSchema& e) const {
    return fmt::format("project schema version {} is unsupported; expected {} through {}", e.found,
                       e.low, e.high);
  }
  std::string operator()(const errors::UnsupportedBundleVersion& e) const {
    return fmt::format("bundle format version {} is unsupported; expected {}", e.found, e.expected);
  }
  std::string operator()(const errors::UnsafeEntryPath& e) const {
    return fmt::format("unsafe ZIP entry path '{}'", e.entry);
  }
  std::string operator()(const errors::ReservedEntry& e) const {
    return fmt::format("ZIP entry '{}' is reserved by the project bundle format", e.entry);
  }
  std::string operator()(const errors::DuplicateEntry& e) const {
    return fmt::format("duplicate ZIP entry '{}'", e.entry);
  }
  std::string operator()(const errors::UnsafeOriginalName& e) const {
    return fmt::format("unsafe original asset name '{}'", e.name);
  }
  std::string operator()(const errors::InvalidMediaType& e) const {
    return fmt::format("asset '{}' has invalid media type '{}'", e.entry, e.media_type);
  }
  std::string operator()(const errors::InvalidDigest& e) const {
    return fmt::format("entry '{}' has an invalid SHA-256 digest", e.entry);
  }
  std::string operator()(const errors::TooManyEntries& e) const {
    return fmt::format("bundle has {} entries; maximum is {}", e.count, e.max);
  }
  std::string operator()(const errors::EntryTooLarge& e) const {
    return fmt::format("entry '{}' has {} bytes; maximum is {}", e.entry, e.size, e.max);
  }
  // When inspect_archive reports this, the total is the sum up to the entry that crossed the
  // maximum, so the whole bundle may be larger still.
  std::string operator()(const errors::BundleTooLarge& e) const {
    return fmt::format("bundle expands to {} bytes; maximum is {}", e.total, e.max);
  }
  // For example, 10 compressed bytes that become 5000 under a limit of 200 read "expands from 10
  // to 5000 bytes, above the 200:1 limit".
  std::string operator()(const errors::RatioExceeded& e) const {
    return fmt::format("entry '{}' expands from {} to {} bytes, above the {}:1 limit", e.entry,
                       e.compressed, e.uncompressed, e.ratio);
  }
  std::string operator()(const errors::UnsupportedCompression& e) const {
    return fmt::format("entry '{}' uses unsupported ZIP compression", e.entry);
  }
  // Differs from the kind above: here the method may be one the reader knows, but an asset may not
  // use it.
  std::string operator()(const errors::CompressedAsset& e) const {
    return fmt::format("asset entry '{}' must be stored without ZIP compression", e.entry);
  }
  // Also raised by prepare_assets for a local folder or link; the name shown is then the entry the
  // asset was meant for, not its path.
  std::string operator()(const errors::NotRegularFile& e) const {
    return fmt::format("ZIP entry '{}' is not a regular file", e.entry);
  }
  std::string operator()(const errors::MissingEntry& e) const {
    return fmt::format("bundle is missing entry '{}'", e.entry);
  }
  std::string operator()(const errors::UnreferencedEntry& e) const {
    return fmt::format("bundle contains unreferenced entry '{}'", e.entry);
  }
  std::string operator()(const errors::SizeMismatch& e) const {
    return fmt::format("entry '{}' has {} bytes; expected {}", e.entry, e.actual, e.expected);
  }
  std::string operator()(const errors::DigestMismatch& e) const {
    return fmt::format("entry '{}' failed SHA-256 verification", e.entry);
  }
  std::string operator()(const errors::UndeclaredAsset& e) const {
    return fmt::format("bundle has no declared asset '{}'", e.entry);
  }
  std::string operator()(const errors::SizeOverflow&) const {
    return "bundle size calculation overflowed";
  }
  // The stage is worded to follow "while", as in "opening a local asset"; new callers should keep
  // to that form.
  std::string operator()(const errors::Io& e) const {
    // The path as the platform prints it, without the quotes fmt would add.
    return fmt::format("I/O error while {} at {}: {}", e.stage, e.path.string(), e.reason);
  }
  std::string operator()(const errors::Zip& e) const {
    return fmt::format("ZIP error while {}: {}", e.stage, e.reason);
  }
  std::string operator()(const errors::Json& e) const {
    return fmt::format("JSON error while {}: {}", e.stage, e.error.text());
  }
};

}  // namespace

std::string BundleError::message() const {
  return std::visit(MessageOf{}, detail);
}

// Keeps the code for callers that test it and takes its text at once as the reason. open_bundle
// fills errors::Io by hand where it needs a reason of its own.
BundleError BundleError::io(std::string_view stage, std::filesystem::path path,
                            std::error_code code) {
  return {errors::Io{std::string(stage), std::move(path), code, code.message()}};
}

// The JSON error is stored whole; its text is only asked for when message() runs.
BundleError BundleError::json(std::string_view stage, base::json::JsonError error) {
  return {errors::Json{std::string(stage), std::move(error)}};
}

std::ostream& operator<<(std::ostream& os, const BundleError& e) {
  return os << e.message();
}

}  // namespace project::bundle
