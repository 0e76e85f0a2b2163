#pragma once
// The digest text of bundle entries: SHA-256 as 64 lower-case hexadecimal digits
// when written, compared without regard to case when read. [any thread]

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace project::bundle {

std::string sha256_hex(std::span<const std::byte> bytes);
std::string sha256_hex(std::string_view bytes);

// Equal length and equal up to ASCII case.
bool digest_text_matches(std::string_view computed, std::string_view declared) noexcept;

}  // namespace project::bundle
