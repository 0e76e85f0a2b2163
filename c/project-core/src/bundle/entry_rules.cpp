/*
 * Holds the rules for entry paths, names, media types, digests and sizes in a bundle. The checks
 * change nothing and return either nothing or an error that carries the offending value or its
 * entry. check_asset_declaration chains the text rules for one asset, while the size rules work on
 * plain numbers and limits.
 */
#include "project/bundle/entry_rules.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "text_rules.h"

namespace project::bundle {

// Tests decoded code points, not bytes: U+0085 is refused, but the letter U+00C5 passes although
// its UTF-8 form contains the byte 0x85. Text that cannot be decoded counts as bad.
bool has_control_or_bad_utf8(std::string_view text) {
  auto decoded = base::decode_utf8(text);
  if (!decoded) return true;
  for (char32_t c : *decoded) {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

namespace {

bool has_any_of(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

// The explicit length keeps the NUL in the set; without it the view would end before the NUL.
constexpr std::string_view kForbidden{"\\:\0", 3};

bool is_safe_entry_path(std::string_view entry, std::uint64_t max_bytes) {
  if (entry.empty() || entry.size() > max_bytes) return false;
  // A leading "/" is also the one absolute form of a POSIX path; drive and device
  // prefixes need a ":" or a "\", both refused below.
  if (entry.front() == '/' || entry.back() == '/') return false;
  if (has_any_of(entry, kForbidden) || has_control_or_bad_utf8(entry)) return false;
  std::size_t start = 0;
  // Walks the parts between slashes. For "a/b" it sees "a" at 0 and "b" at 2, then start becomes
  // 4, past the size of 3, and the loop ends. "a//b" gives an empty part and is refused.
  while (start <= entry.size()) {
    std::size_t end = entry.find('/', start);
    if (end == std::string_view::npos) end = entry.size();
    const std::string_view part = entry.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::expected<void, BundleError> check_entry_path(std::string_view entry, std::uint64_t max_bytes) {
  if (!is_safe_entry_path(entry, max_bytes)) {
    return std::unexpected(BundleError{errors::UnsafeEntryPath{std::string(entry)}});
  }
  return {};
}

std::expected<void, BundleError> check_original_name(std::string_view name,
                                                     std::uint64_t max_bytes) {
  // Unlike an entry path, an original name is a single component, so "/" is forbidden too. The
  // length again keeps the NUL in the set.
  constexpr std::string_view kNameForbidden{"/\\:\0", 4};
  if (name.empty() || name.size() > max_bytes || name == "." || name == ".." ||
      has_any_of(name, kNameForbidden) || has_control_or_bad_utf8(name)) {
    return std::unexpected(BundleError{errors::UnsafeOriginalName{std::string(name)}});
  }
  return {};
}

std::expected<void, BundleError> check_media_type(std::string_view entry,
                                                  std::string_view media_type) {
  if (media_type.empty() || media_type.size() > 255 || has_control_or_bad_utf8(media_type)) {
    return std::unexpected(
        BundleError{errors::InvalidMediaType{std::string(entry), std::string(media_type)}});
  }
  return {};
}

std::expected<void, BundleError> check_digest_text(std::string_view entry, std::string_view text) {
  // 64 hex digits are the 32 bytes of a SHA-256 digest. Both letter cases are accepted, as
  // digest_text_matches ignores case.
  bool ok = text.size() == 64;
  for (char c : text) {
    ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  }
  if (!ok) return std::unexpected(BundleError{errors::InvalidDigest{std::string(entry)}});
  return {};
}

// Ignores case, so an asset cannot take a name that would fall together with the manifest or
// document on a case-insensitive file system.
bool is_reserved_entry(std::string_view name) noexcept {
  return base::ascii_iequals(name, kManifestEntry) || base::ascii_iequals(name, kDocumentEntry);
}

std::expected<void, BundleError> check_entry_size(std::string_view entry, std::uint64_t size,
                                                  std::uint64_t max) {
  // A size equal to the limit passes.
  if (size > max) {
    return std::unexpected(BundleError{errors::EntryTooLarge{std::string(entry), size, max}});
  }
  return {};
}

std::expected<void, BundleError> check_bundle_size(const BundleSpec& spec,
                                                   std::uint64_t manifest_bytes,
                                                   std::uint64_t document_bytes,
                                                   std::span<const std::uint64_t> asset_sizes) {
  std::uint64_t total = 0;
  // A wrapped sum could look small and pass the limit: 2^64 - 1 plus 1 would give 0. Each addition
  // is therefore checked before the total is compared.
  if (__builtin_add_overflow(manifest_bytes, document_bytes, &total)) {
    return std::unexpected(BundleError{errors::SizeOverflow{}});
  }
  for (std::uint64_t size : asset_sizes) {
    if (__builtin_add_overflow(total, size, &total)) {
      return std::unexpected(BundleError{errors::SizeOverflow{}});
    }
  }
  if (total > spec.max_total_bytes) {
    return std::unexpected(BundleError{errors::BundleTooLarge{total, spec.max_total_bytes}});
  }
  return {};
}

std::expected<void, BundleError> check_compression_ratio(std::string_view entry,
                                                         std::uint64_t uncompressed,
                                                         std::uint64_t compressed,
                                                         std::uint64_t ratio) {
  std::uint64_t allowed = 0;
  // A product beyond 64 bits is beyond every size an entry can have.
  if (uncompressed == 0 || __builtin_mul_overflow(compressed, ratio, &allowed) ||
      allowed >= uncompressed) {
    return {};
  }
  return std::unexpected(
      BundleError{errors::RatioExceeded{std::string(entry), compressed, uncompressed, ratio}});
}

// Returns the first failure, with the path checked before the name and the media type. Size and
// digest are not looked at here.
std::expected<void, BundleError> check_asset_declaration(const BundleSpec& spec,
                                                         std::string_view entry,
                                                         std::string_view original_name,
                                                         std::string_view media_type) {
  if (auto r = check_entry_path(entry, spec.max_entry_path_bytes); !r) return r;
  if (is_reserved_entry(entry)) {
    return std::unexpected(BundleError{errors::ReservedEntry{std::string(entry)}});
  }
  if (auto r = check_original_name(original_name, spec.max_original_name_bytes); !r) return r;
  return check_media_type(entry, media_type);
}

}  // namespace project::bundle
