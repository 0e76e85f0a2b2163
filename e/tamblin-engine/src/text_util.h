#pragma once
// Text helpers of the engine's rules: the base library's ASCII case rules and file
// name extensions.

#include <string>
#include <string_view>

#include "base/ascii.h"

namespace tamblin {

using base::ascii_iequals;
using base::ascii_lower;

}  // namespace tamblin

namespace tamblin {

// Position of the dot that starts a file name's extension, or npos: the text after
// the last dot, where a name whose only dot is its first character, and "..", have
// none.
inline std::size_t extension_dot(std::string_view name) {
  if (name.empty() || name == "..") return std::string_view::npos;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

}  // namespace tamblin
