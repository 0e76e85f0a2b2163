#pragma once
// One recognised chord of the session's chord timeline (times in seconds) and its
// runner-up readings, with their project-file JSON form.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace tamblin {

// A runner-up reading of one chord.
struct ChordAlternative {
  std::string chordName;
  std::string root;
  std::string quality;
  std::optional<std::string> bass;
  float confidence = 0.0f;

  friend bool operator==(const ChordAlternative&, const ChordAlternative&) = default;
};

// A chord split into its sharp-spelled root, its quality text and an optional bass.
struct ChordParts {
  std::string root;                 // "A#", never a flat name
  std::string quality;              // "m7", possibly empty
  std::optional<std::string> bass;  // sharp name of a slash bass

  friend bool operator==(const ChordParts&, const ChordParts&) = default;
};

struct ChordTimelineEvent {
  float timestamp = 0.0f;             // start, seconds
  std::optional<float> endTimestamp;  // end, seconds
  std::string chordName;
  std::optional<float> confidence;  // 0..1
  std::optional<std::string> root;
  std::optional<std::string> quality;
  std::optional<std::string> bass;
  std::optional<std::string> sourceChordName;  // the name as the recogniser produced it
  std::optional<std::string> degree;           // a stored scale-degree label
  std::vector<ChordAlternative> alternatives;

  // Whether the event marks that no chord sounds ("N", "N.C.", "unknown" …). [any thread]
  bool is_no_chord() const;
  // Root, quality and bass from the stored parts or else from the name. [any thread]
  std::optional<ChordParts> chord_parts() const;

  friend bool operator==(const ChordTimelineEvent&, const ChordTimelineEvent&) = default;
};

// The session's chord timeline: shared and read-only once stored; its identity
// tells the harmony guide whether the timeline changed.
using ChordTimeline = std::shared_ptr<const std::vector<ChordTimelineEvent>>;

// Optional members are written only when present, "alternatives" only when not
// empty. [any thread]
base::json::Value chord_alternative_to_json(const ChordAlternative& alternative);
base::json::Value chord_timeline_event_to_json(const ChordTimelineEvent& event);
// Every key optional; unknown keys skipped; a key twice or a wrong type fails. [any thread]
std::expected<ChordAlternative, base::json::JsonError> chord_alternative_from_json(
    const base::json::Value& value);
std::expected<ChordTimelineEvent, base::json::JsonError> chord_timeline_event_from_json(
    const base::json::Value& value);

}  // namespace tamblin
