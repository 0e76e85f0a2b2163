/*
 * Checks a product's bundle settings and works out the file name a bundle is saved under.
 * validate() covers the whole spec, while bundle_extension and resolve_bundle_target look only at
 * its extension, through the same extension_of. Each reports the first broken rule and leaves the
 * spec as it is.
 */
#include "project/bundle/bundle_spec.h"

#include <system_error>
#include <utility>

#include "base/ascii.h"

namespace project::bundle {

namespace {

BundleError invalid_spec(std::string message) {
  return {errors::InvalidSpec{std::move(message)}};
}

bool is_kebab_case(std::string_view id) {
  if (id.empty() || id.size() > 128 || id.front() == '-' || id.back() == '-') return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// Drops one leading dot, so ".abc" and "abc" mean the same, while "..abc" fails. The result is a
// view into the argument and lives no longer than that text.
std::expected<std::string_view, BundleError> extension_of(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  bool ok = !extension.empty() && extension.size() <= 32;
  for (char c : extension) {
    ok = ok &&
         ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
  }
  if (!ok)
    return std::unexpected(
        invalid_spec("extension must contain only ASCII letters, digits, or hyphens"));
  return extension;
}

}  // namespace

// Accepts just the one schema version until the caller lowers min_schema_version. Nothing is
// checked here; validate() does that.
BundleSpec BundleSpec::make(std::string product, std::string extension,
                            std::uint32_t schema_version) {
  BundleSpec spec;
  spec.product = std::move(product);
  spec.extension = std::move(extension);
  spec.schema_version = schema_version;
  spec.min_schema_version = schema_version;
  return spec;
}

std::expected<void, BundleError> BundleSpec::validate() const {
  if (!is_kebab_case(product)) {
    return std::unexpected(invalid_spec("product must be a non-empty kebab-case identifier"));
  }
  if (auto ext = extension_of(extension); !ext) return std::unexpected(std::move(ext.error()));
  if (min_schema_version < 1 || min_schema_version > schema_version) {
    return std::unexpected(invalid_spec("schema range must be non-zero and ordered"));
  }
  const std::uint64_t limits[] = {
      max_manifest_bytes,    max_document_bytes,   max_asset_bytes,        max_total_bytes,
      max_compression_ratio, max_entry_path_bytes, max_original_name_bytes};
  // Two entries are the least a bundle can have: the manifest and the document.
  bool limits_ok = max_entries >= 2;
  for (std::uint64_t limit : limits) limits_ok = limits_ok && limit >= 1;
  if (!limits_ok) {
    return std::unexpected(invalid_spec(
        "all limits must be non-zero and max_entries must include two reserved entries"));
  }
  return {};
}

std::expected<std::string, BundleError> bundle_extension(const BundleSpec& spec) {
  auto ext = extension_of(spec.extension);
  if (!ext) return std::unexpected(std::move(ext.error()));
  return std::string(*ext);
}

std::expected<std::filesystem::path, BundleError> resolve_bundle_target(
    const BundleSpec& spec, const std::filesystem::path& path) {
  auto ext = extension_of(spec.extension);
  if (!ext) return std::unexpected(std::move(ext.error()));
  const std::filesystem::path name = path.filename();
  // A path that ends in a slash has an empty file name and is refused here.
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected(invalid_spec("bundle target must have a file name"));
  }
  std::filesystem::path target = path;
  // A name's own extension is kept: only a matching one makes the name final.
  const std::string own = name.extension().string();
  // With the extension "abc", "song.ABC" stays as it is, while "song" becomes "song.abc" and
  // "song.v2" becomes "song.v2.abc".
  if (own.size() < 2 || !base::ascii_iequals(std::string_view(own).substr(1), *ext)) {
    target += ".";
    target += std::string(*ext);
  }
  std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent path; it means the current folder.
  if (folder.empty()) folder = ".";
  std::error_code code;
  // This overload does not throw. A folder that cannot be examined gives false too and is reported
  // as not existing.
  if (!std::filesystem::is_directory(folder, code)) {
    return std::unexpected(
        BundleError{errors::Io{"locating the bundle directory", folder,
                               std::make_error_code(std::errc::no_such_file_or_directory),
                               "bundle directory does not exist"}});
  }
  return target;
}

}  // namespace project::bundle
