#pragma once
// KeySignature: the session's detected (or estimated) key as saved in a project.

#include <expected>
#include <string>

#include "base/json.h"

namespace tamblin {

struct KeySignature {
  std::string tonic;        // note name as recognised, e.g. "C#"
  std::string mode;         // "major" or "minor", compared without regard to ASCII case
  float confidence = 0.0f;  // recogniser confidence; 0.0 for an estimated key

  friend bool operator==(const KeySignature&, const KeySignature&) = default;
};

// {"tonic", "mode", "confidence"} in that order. [any thread]
base::json::Value key_signature_to_json(const KeySignature& key);
// Every key optional (missing: "" or 0.0); unknown keys skipped. [any thread]
std::expected<KeySignature, base::json::JsonError> key_signature_from_json(
    const base::json::Value& value);

}  // namespace tamblin
