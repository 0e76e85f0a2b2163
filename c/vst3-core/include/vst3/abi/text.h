#pragma once
// Text conversions at the ABI: UTF-8 texts to and from the fixed 8-bit arrays of the
// factory records and the fixed 128-unit UTF-16 arrays (String128) of buses, units,
// parameters and names.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vst3/abi/types.h"

namespace vst3::abi {

// Zero-fills `dst[0..size)`, then copies the bytes of `text`, at most size − 1 of them,
// so the array always ends in a zero byte. A cut that would fall inside a multi-byte
// UTF-8 character moves back to that character's first byte, so the copy is never a
// broken sequence. [any thread]
void copy_to_cstring(std::string_view text, char8* dst, std::size_t size);

// Zero-fills `dst[0..units)`, then writes the UTF-16 form of `text` character by
// character. A character is written only when the units written so far plus its own
// stay below `units`: at least one zero unit remains and a surrogate pair is never
// split. Each maximal invalid UTF-8 subpart is written as one U+FFFD. Answers the
// number of units written (0 for a null or empty destination). [any thread]
std::size_t copy_to_string128(std::string_view text, TChar* dst, std::size_t units = 128);

// The bytes of a fixed 8-bit array before its first zero byte (all `size` when there
// is none), with each maximal invalid UTF-8 subpart replaced by one U+FFFD. [any thread]
std::string cstring_to_utf8(const char8* src, std::size_t size);

// The units of a fixed UTF-16 array before its first zero unit (all `units` when there
// is none), as UTF-8 with unpaired surrogates replaced by U+FFFD. [any thread]
std::string string128_to_utf8(const TChar* src, std::size_t units = 128);

// As string128_to_utf8, but refuses (nullopt) an array with no zero unit within
// `units` and any unpaired surrogate. [any thread]
std::optional<std::string> string128_to_utf8_strict(const TChar* src, std::size_t units = 128);

// UTF-16 form of a UTF-8 text, each maximal invalid subpart as one U+FFFD. [any thread]
std::u16string utf8_to_utf16(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF). [any thread]
bool is_valid_utf8(std::string_view text);

}  // namespace vst3::abi
