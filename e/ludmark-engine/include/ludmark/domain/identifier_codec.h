#pragma once
// The JSON codec of the project's identifiers: the hyphenated UUID text. Apart from
// identifiers.h so that code naming a track or clip does not compile the JSON layer.
// [any thread]

#include <expected>
#include <utility>

#include "base/json.h"
#include "base/uuid_json.h"
#include "ludmark/domain/identifiers.h"

namespace ludmark {

// "UUID parsing failed: …" for a malformed string; another kind "invalid type: …,
// expected a formatted UUID string".
template <class Id>
struct IdentifierCodec {
  static std::expected<Id, base::json::JsonError> read(const base::json::Value& v) {
    auto id = base::UuidCodec::read(v);
    if (!id) return std::unexpected(std::move(id.error()));
    return Id{*id};
  }
  static void write(base::json::Writer& w, const Id& id) { base::UuidCodec::write(w, id.uuid); }
};

}  // namespace ludmark
