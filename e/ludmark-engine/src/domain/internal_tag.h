#pragma once
// The tag member of an internally tagged record: the one member named `key` of an
// object ("duplicate field" when given twice, "missing field" at the closing brace
// when absent; a value that is not an object is "invalid type: …, expected
// internally tagged enum <name>"). The member points into the value.

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"

namespace ludmark::detail {

inline std::expected<const base::json::Member*, base::json::JsonError> internal_tag(
    const base::json::Value& v, std::string_view key, std::string_view enum_name) {
  namespace json = base::json;
  if (!v.is_object())
    return std::unexpected(
        json::invalid_type(v, "internally tagged enum " + std::string(enum_name)));
  const json::Member* tag = nullptr;
  for (const json::Member& m : v.as_object()) {
    if (m.key != key) continue;
    if (tag != nullptr) return std::unexpected(json::duplicate_field(key, m.key_position));
    tag = &m;
  }
  if (tag == nullptr) return std::unexpected(json::missing_field(key, v.end_position()));
  return tag;
}

}  // namespace ludmark::detail
