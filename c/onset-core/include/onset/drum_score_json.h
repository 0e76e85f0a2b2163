#pragma once
// The JSON form of the drum score: written compactly with the keys in field order,
// read with the keys in any order (unknown ones skipped, a repeated one refused),
// as positional arrays, and with enumerations by name or as one-key objects.
// Reading checks the field types only; the caller normalises. [any thread]

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "onset/drum_score.h"

namespace onset {

struct TimeSignatureCodec {
  static std::expected<TimeSignature, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const TimeSignature& signature);
};
struct DrumScoreEventCodec {
  static std::expected<DrumScoreEvent, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const DrumScoreEvent& event);
};
struct DrumScoreCodec {
  static std::expected<DrumScore, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const DrumScore& score);
};

// The compact text; fails only on a title or id that is not UTF-8.
std::expected<std::string, base::json::JsonError> drum_score_to_json(const DrumScore& score);
std::expected<DrumScore, base::json::JsonError> drum_score_from_json(std::string_view text);

}  // namespace onset
