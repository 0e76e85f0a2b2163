#pragma once
// UTF-8 decoding for the parsers: code points with their byte positions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harmony {

struct CodePoint {
  std::int32_t value;  // negative for an ill-formed sequence
  std::size_t offset;  // bytes from the start of the text
  std::size_t length;  // bytes
};

std::vector<CodePoint> decode_utf8(std::string_view text);
std::string utf8_encode(char32_t ch);  // empty for a value that is not a scalar value

}  // namespace harmony
