#pragma once
// The project document: one PracticeSession as compact JSON. [worker, ui thread]

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "tamblin/practice_session.h"

namespace tamblin {

// The saved fields in their order; "masterInsert" left out when none, "stemStates"
// in byte order of its keys, non-finite floats as null.
base::json::Value session_to_json(const PracticeSession& session);
// Compact text of session_to_json; fails only on text that is not UTF-8.
std::expected<std::string, base::json::JsonError> write_session_json(
    const PracticeSession& session);

// Reads a document and normalises it. Missing keys take their defaults and unknown
// keys are skipped; a key given twice, a missing required sub-record key or a wrong
// type refuses the whole document. A null where a float is required reads as NaN
// (the writer's form of a non-finite value), which normalisation then replaces.
std::expected<PracticeSession, base::json::JsonError> session_from_json(
    const base::json::Value& document);
std::expected<PracticeSession, base::json::JsonError> read_session_json(std::string_view text);

}  // namespace tamblin
