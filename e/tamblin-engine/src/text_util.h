#pragma once
// ASCII case helpers for the engine's text rules (non-ASCII bytes stay unchanged).

#include <string>
#include <string_view>

namespace tamblin {

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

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
