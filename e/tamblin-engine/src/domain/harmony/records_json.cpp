// JSON forms of the harmony records kept in a project.

#include <limits>
#include <string_view>

#include "json_read.h"
#include "tamblin/chord_display.h"
#include "tamblin/chord_timeline_event.h"
#include "tamblin/key_signature.h"

namespace tamblin {
namespace json = base::json;

namespace {

// These names are spelled again as literals in key_signature_to_json and key_signature_from_json,
// so a renamed field has to change in all three places.
constexpr std::string_view kKeyFields[] = {"tonic", "mode", "confidence"};
constexpr json::RecordShape kKeyShape{"KeySignature", kKeyFields};

constexpr std::string_view kAlternativeFields[] = {"chordName", "root", "quality", "bass",
                                                   "confidence"};
constexpr json::RecordShape kAlternativeShape{"ChordAlternative", kAlternativeFields};

// Same rule for the event: the writer and reader below repeat these names by hand. Five of them
// ("chordName", "confidence", "root", "quality", "bass") also occur in an alternative, but the two
// records are read against separate shapes.
constexpr std::string_view kEventFields[] = {
    "timestamp", "endTimestamp", "chordName",       "confidence", "root",
    "quality",   "bass",         "sourceChordName", "degree",     "alternatives"};
constexpr json::RecordShape kEventShape{"ChordTimelineEvent", kEventFields};

// The position is the contract. chord_display_code picks a name by index and
// chord_display_from_json casts an index straight to ChordDisplay, so the order here must follow
// the numeric values of the enum.
constexpr std::string_view kChordDisplayNames[] = {"absolute", "degree"};

// An empty optional leaves the key out altogether instead of writing null, so absent values add
// nothing to the document.
template <class T>
void set_if(json::Value& object, std::string_view key, const std::optional<T>& value) {
  if (value) object.set(std::string(key), json::Value(*value));
}

}  // namespace

json::Value key_signature_to_json(const KeySignature& key) {
  json::Value v = json::Value::object();
  v.set("tonic", key.tonic).set("mode", key.mode).set("confidence", key.confidence);
  return v;
}

// A missing field is not an error here: the strings fall back to empty and the confidence to 0.
std::expected<KeySignature, json::JsonError> key_signature_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kKeyShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  KeySignature key;
  TAMBLIN_READ(key.tonic, reader->get_or<std::string>("tonic", {}));
  TAMBLIN_READ(key.mode, reader->get_or<std::string>("mode", {}));
  TAMBLIN_READ(key.confidence, project_f32_or(*reader, "confidence", 0.0f));
  return key;
}

// Name, root, quality and confidence are written even when empty or zero; the bass is left out
// when there is none.
json::Value chord_alternative_to_json(const ChordAlternative& a) {
  json::Value v = json::Value::object();
  v.set("chordName", a.chordName).set("root", a.root).set("quality", a.quality);
  set_if(v, "bass", a.bass);
  v.set("confidence", a.confidence);
  return v;
}

// Reads one item of an event's "alternatives" list. The bass stays an optional, so a chord without
// one is told apart from a chord with an empty bass name.
std::expected<ChordAlternative, json::JsonError> chord_alternative_from_json(
    const json::Value& value) {
  auto reader = json::RecordReader::open(value, kAlternativeShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  ChordAlternative a;
  TAMBLIN_READ(a.chordName, reader->get_or<std::string>("chordName", {}));
  TAMBLIN_READ(a.root, reader->get_or<std::string>("root", {}));
  TAMBLIN_READ(a.quality, reader->get_or<std::string>("quality", {}));
  TAMBLIN_READ(a.bass, reader->get_optional<std::string>("bass"));
  TAMBLIN_READ(a.confidence, project_f32_or(*reader, "confidence", 0.0f));
  return a;
}

json::Value chord_timeline_event_to_json(const ChordTimelineEvent& e) {
  json::Value v = json::Value::object();
  v.set("timestamp", e.timestamp);
  set_if(v, "endTimestamp", e.endTimestamp);
  v.set("chordName", e.chordName);
  set_if(v, "confidence", e.confidence);
  set_if(v, "root", e.root);
  set_if(v, "quality", e.quality);
  set_if(v, "bass", e.bass);
  set_if(v, "sourceChordName", e.sourceChordName);
  set_if(v, "degree", e.degree);
  // An empty list is written as no key, and the reader leaves the vector empty when the key is
  // absent, so both forms come back alike.
  if (!e.alternatives.empty()) {
    json::Value list = json::Value::array();
    for (const ChordAlternative& a : e.alternatives) list.push(chord_alternative_to_json(a));
    v.set("alternatives", std::move(list));
  }
  return v;
}

std::expected<ChordTimelineEvent, json::JsonError> chord_timeline_event_from_json(
    const json::Value& value) {
  auto reader = json::RecordReader::open(value, kEventShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  ChordTimelineEvent e;
  // null is the written form of a non-finite start; the cleanup drops such events.
  if (const json::Value* t = reader->find("timestamp"); t != nullptr && t->is_null()) {
    // NaN fails every ordered comparison, so keep_chord_event rejects the event whether its end is
    // given or derived from the start. Falling back to 0 instead would move a damaged event to the
    // beginning of the song.
    e.timestamp = std::numeric_limits<float>::quiet_NaN();
  } else {
    // A key that is absent, unlike one that is null, means a start of 0.
    TAMBLIN_READ(e.timestamp, project_f32_or(*reader, "timestamp", 0.0f));
  }
  TAMBLIN_READ(e.endTimestamp, optional_project_f32(*reader, "endTimestamp"));
  TAMBLIN_READ(e.chordName, reader->get_or<std::string>("chordName", {}));
  TAMBLIN_READ(e.confidence, optional_project_f32(*reader, "confidence"));
  TAMBLIN_READ(e.root, reader->get_optional<std::string>("root"));
  TAMBLIN_READ(e.quality, reader->get_optional<std::string>("quality"));
  TAMBLIN_READ(e.bass, reader->get_optional<std::string>("bass"));
  TAMBLIN_READ(e.sourceChordName, reader->get_optional<std::string>("sourceChordName"));
  TAMBLIN_READ(e.degree, reader->get_optional<std::string>("degree"));
  // Items keep their document order. The first one that cannot be read fails the whole event, and
  // the partly filled result is discarded.
  if (const json::Value* list = reader->find("alternatives")) {
    auto array = json::read_array(*list);
    if (!array) return std::unexpected(std::move(array.error()));
    for (const json::Value& item : array->get()) {
      auto a = chord_alternative_from_json(item);
      if (!a) return std::unexpected(std::move(a.error()));
      e.alternatives.push_back(std::move(*a));
    }
  }
  return e;
}

// Anything other than Degree maps to index 0, "absolute", so the lookup stays inside the two-entry
// table.
std::string_view chord_display_code(ChordDisplay display) noexcept {
  return kChordDisplayNames[display == ChordDisplay::Degree ? 1 : 0];
}

std::expected<ChordDisplay, json::JsonError> chord_display_from_json(const json::Value& value) {
  auto index = json::read_unit_variant(value, kChordDisplayNames);
  if (!index) return std::unexpected(std::move(index.error()));
  // The index is a position in kChordDisplayNames, so "degree" gives 1, which must be the value of
  // ChordDisplay::Degree.
  return static_cast<ChordDisplay>(*index);
}

}  // namespace tamblin
