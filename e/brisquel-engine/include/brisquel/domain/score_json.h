#pragma once
// The JSON form of the score: compact, keys in camelCase in a fixed order, floats
// in their shortest round-trip text, null for a float that is not finite (which
// reads back only as "tempoBpm"). Readers take the keys in any order, skip unknown
// ones, refuse a key given twice, and also take each record as an array of its
// values in key order. [any thread]

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "brisquel/domain/score.h"

namespace brisquel {

// Nesting deeper than this many arrays and objects is refused.
inline constexpr std::size_t kScoreJsonMaxDepth = 128;

// "semitones": any JSON number, narrowed to 32 bits; beyond the float range it is
// infinite.
struct SemitonesCodec {
  static std::expected<float, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, float v) { w.f32(v); }
};

struct PitchPointCodec {
  static std::expected<PitchPoint, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const PitchPoint& p);
};

struct MidiNoteCodec {
  static std::expected<MidiNote, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const MidiNote& n);
};

// The score as the plug-in state stores it.
struct SingleTrackScoreCodec {
  static std::expected<SingleTrackScore, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const SingleTrackScore& s);
};

// The compact text of a score; writing into memory cannot fail.
std::string score_to_json(const SingleTrackScore& score);
// A whole text holding one score (only white space may follow it).
std::expected<SingleTrackScore, base::json::JsonError> score_from_json(std::string_view text);

// The largest plug-in state blob a host stores with its project (bytes).
inline constexpr std::size_t kMaxSavedStateBytes = 8'388'608;
// The most bytes a score's compact text may take: the plug-in state that holds it
// must stay within kMaxSavedStateBytes, with room left for the settings and a title.
inline constexpr std::size_t kMaxScoreJsonBytes = kMaxSavedStateBytes - 65'536;
// Why the engine cannot hold a score: the first limit it breaks
// (score_limit_violation), else a text above kMaxScoreJsonBytes ("The melody is too
// large to be saved with the project."); nothing when it can.
std::optional<std::string> score_refusal(const SingleTrackScore& score);

}  // namespace brisquel
