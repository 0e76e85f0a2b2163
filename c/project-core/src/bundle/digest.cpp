/*
 * Turns bytes into lower-case SHA-256 hex text and compares such texts without regard to ASCII
 * case, so a declared digest in capitals still matches.
 */
#include "project/bundle/digest.h"

#include "base/ascii.h"
#include "base/sha256.h"

namespace project::bundle {

std::string sha256_hex(std::span<const std::byte> bytes) {
  return base::lower_hex(base::sha256(bytes));
}

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

bool digest_text_matches(std::string_view computed, std::string_view declared) noexcept {
  return base::ascii_iequals(computed, declared);
}

}  // namespace project::bundle
