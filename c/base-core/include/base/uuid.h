#pragma once
// 128-bit identifiers of saved records (assets, clips, tracks, voices), written as
// 36 lower-case hexadecimal characters in the hyphenated 8-4-4-4-12 pattern.
// [any thread]

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace base {

struct Uuid {
  std::uint64_t high = 0;  // the first 16 hexadecimal digits
  std::uint64_t low = 0;   // the last 16

  constexpr bool is_nil() const noexcept { return high == 0 && low == 0; }
  friend constexpr bool operator==(const Uuid&, const Uuid&) = default;
};

// "67e55044-10b1-426f-9247-bb680e5fe0c8".
std::string to_string(const Uuid& id);

// Reads 32 digits without hyphens, the hyphenated form, the hyphenated form in
// braces or behind "urn:uuid:" (any case), digits in either case. Failure:
// "UUID parsing failed: " and the reason (wrong length, character, group count or
// group length).
std::expected<Uuid, std::string> parse_uuid(std::string_view text);

// A new random version-4 UUID: 122 bits from the system's random source, version
// nibble 4, variant bits 10.
Uuid random_uuid();

}  // namespace base
