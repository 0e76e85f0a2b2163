/*
 * Writes an unsigned 128-bit integer in decimal; digits come out lowest first, 120 as "021", and
 * are then reversed.
 */
#include "base/u128.h"

#include <algorithm>

namespace base {

std::string u128_to_string(unsigned __int128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace base
