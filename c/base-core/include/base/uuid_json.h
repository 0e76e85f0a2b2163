#pragma once
// Identifiers in saved records: a UUID as a JSON string. Apart from uuid.h so that
// code holding identifiers does not compile the JSON layer. [any thread]

#include <expected>

#include "base/json.h"
#include "base/uuid.h"

namespace base {

json::Value uuid_to_json(const Uuid& id);
// A string in one of the forms above; another kind is "invalid type: …, expected a
// formatted UUID string", a malformed string parse_uuid's message.
std::expected<Uuid, json::JsonError> uuid_from_json(const json::Value& value);

// The record codec of an identifier: the hyphenated lower-case text.
struct UuidCodec {
  static std::expected<Uuid, json::JsonError> read(const json::Value& v) {
    return uuid_from_json(v);
  }
  static void write(json::Writer& w, const Uuid& id) { w.string(to_string(id)); }
};

}  // namespace base
