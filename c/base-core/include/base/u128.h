#pragma once
// Decimal text of unsigned 128-bit counts (limit and allocation reports whose
// products may overflow 64 bits).

#include <string>

namespace base {

std::string u128_to_string(unsigned __int128 value);

}  // namespace base
