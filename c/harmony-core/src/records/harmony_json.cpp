/*
 * Turns pitch classes, scales, chord symbols and chord regions into JSON values and back. Enum
 * values travel as names whose position in a table is the enum's number, so writing and reading
 * share the same tables. The record readers open an object against its shape, read the fields and
 * hand nested values to the reader for that type. Failures come back as a JsonError in the
 * expected result.
 */
#include "harmony/harmony_json.h"

#include <string_view>
#include <vector>

#include "pcm/sample_span_json.h"

namespace harmony {
namespace json = base::json;

namespace {

constexpr std::string_view kPitchClasses[] = {"C",  "Cs", "D",  "Ds", "E",  "F",
                                              "Fs", "G",  "Gs", "A",  "As", "B"};
// The order must match ScaleKind, because an index here is cast to and from the enum.
constexpr std::string_view kScaleKinds[] = {
    "chromatic", "major",  "minor",      "harmonic-minor", "melodic-minor",    "dorian",
    "phrygian",  "lydian", "mixolydian", "locrian",        "major-pentatonic", "minor-pentatonic",
    "blues",     "custom"};
// Index of "custom" in the table above, the one kind that carries a payload. It has to change if
// that entry moves.
constexpr std::size_t kCustom = 13;
// The order must match SymbolQuality. The assertion below catches a wrong number of names but not
// two swapped ones.
constexpr std::string_view kQualities[] = {
    "Major",       "Minor",      "Dominant7", "Major7", "Minor7", "MinorMajor7",   "HalfDiminished",
    "Diminished7", "Diminished", "Augmented", "Sus2",   "Sus4",   "Dominant7Sus4", "Add9",
    "Six",         "MinorSix",   "Nine",      "Major9", "Minor9", "Eleven",        "Thirteen"};
static_assert(std::size(kQualities) == kSymbolQualityCount);

constexpr std::string_view kScaleFields[] = {"tonic", "kind"};
constexpr json::RecordShape kScaleShape{"Scale", kScaleFields, json::UnknownFields::Refuse, true};
constexpr std::string_view kChordFields[] = {"name", "root", "quality", "intervals", "bass"};
// Unknown fields are skipped for a chord, whereas the scale and region shapes refuse them.
constexpr json::RecordShape kChordShape{"ChordSymbol", kChordFields, json::UnknownFields::Skip,
                                        true};
constexpr std::string_view kRegionFields[] = {"span", "chord"};
constexpr json::RecordShape kRegionShape{"ChordRegion", kRegionFields, json::UnknownFields::Refuse,
                                         true};

// Plain kinds become a bare name. A custom scale becomes an object listing the set bits of its
// mask in ascending order, so bits 0, 4 and 7 give the list 0, 4, 7 under "custom".
json::Value scale_kind_to_json(const Scale& scale) {
  const auto kind = static_cast<std::size_t>(scale.kind);
  if (kind != kCustom) return json::Value(kScaleKinds[kind]);
  json::Value intervals = json::Value::array();
  for (int i = 0; i < 12; ++i)
    if (scale.custom_mask & (1u << i)) intervals.push(i);
  json::Value v = json::Value::object();
  v.set("custom", std::move(intervals));
  return v;
}

// The tonic is passed in because the JSON for a kind does not hold it, and the Scale is built here
// in one piece.
std::expected<Scale, json::JsonError> scale_kind_from_json(const json::Value& value,
                                                           PitchClass tonic) {
  auto variant = json::read_tagged_variant(value, kScaleKinds);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->index != kCustom) {
    // A plain kind may carry an explicit null payload; any other payload is an error.
    if (variant->payload != nullptr && !variant->payload->is_null())
      return std::unexpected(json::invalid_type(*variant->payload, "unit variant"));
    return Scale{tonic, static_cast<ScaleKind>(variant->index), 0};
  }
  // The bare name "custom" brings no interval list to build a scale from.
  if (variant->payload == nullptr)
    return std::unexpected(json::invalid_type(value, "newtype variant ScaleKind::Custom"));
  auto intervals = json::read_list<std::int64_t>(*variant->payload, json::read<std::int64_t>);
  if (!intervals) return std::unexpected(std::move(intervals.error()));
  // The list was read as 64-bit integers, so a value such as 300 arrives here unnarrowed and fails
  // the range check. An empty list is refused there too.
  auto scale = Scale::from_custom_intervals(tonic, *intervals);
  if (!scale) return std::unexpected(json::custom_error(*variant->payload, scale.error().value));
  return *scale;
}

}  // namespace

json::Value pitch_class_to_json(PitchClass p) {
  // The remainder keeps the index inside the table: 14 gives "D".
  return json::Value(kPitchClasses[p % 12]);
}

json::Value scale_to_json(const Scale& scale) {
  json::Value v = json::Value::object();
  v.set("tonic", pitch_class_to_json(scale.tonic)).set("kind", scale_kind_to_json(scale));
  return v;
}

json::Value chord_symbol_to_json(const ChordSymbol& chord) {
  json::Value intervals = json::Value::array();
  for (auto interval : chord.intervals) intervals.push(interval);
  json::Value v = json::Value::object();
  // The bass is compared with kNoPitchClass before conversion, since pitch_class_to_json would
  // fold that marker into an ordinary note name. A chord without a bass gets null.
  v.set("name", chord.name)
      .set("root", pitch_class_to_json(chord.root))
      .set("quality", kQualities[static_cast<std::size_t>(chord.quality)])
      .set("intervals", std::move(intervals))
      .set("bass", chord.bass == kNoPitchClass ? json::Value() : pitch_class_to_json(chord.bass));
  return v;
}

json::Value chord_region_to_json(const ChordRegion& region) {
  json::Value v = json::Value::object();
  v.set("span", pcm::sample_span_to_json(region.span))
      .set("chord", chord_symbol_to_json(region.chord));
  return v;
}

std::expected<PitchClass, json::JsonError> pitch_class_from_json(const json::Value& value) {
  auto index = json::read_unit_variant(value, kPitchClasses);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<PitchClass>(*index);
}

std::expected<Scale, json::JsonError> scale_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kScaleShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  // The tonic must be read before the kind, because the lambda below captures it by value.
  PitchClass tonic = 0;
  BASE_JSON_READ(tonic, reader->get_with("tonic", pitch_class_from_json));
  return reader->get_with("kind",
                          [tonic](const json::Value& v) { return scale_kind_from_json(v, tonic); });
}

std::expected<ChordSymbol, json::JsonError> chord_symbol_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kChordShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  ChordSymbol chord;
  BASE_JSON_READ(chord.name, reader->get<std::string>("name"));
  BASE_JSON_READ(chord.root, reader->get_with("root", pitch_class_from_json));
  std::size_t quality = 0;
  BASE_JSON_READ(quality, reader->get_with("quality", [](const json::Value& v) {
    return json::read_unit_variant(v, kQualities);
  }));
  // The cast holds because kQualities has exactly kSymbolQualityCount names, in enum order.
  chord.quality = static_cast<SymbolQuality>(quality);
  BASE_JSON_READ(chord.intervals, reader->get_with("intervals", [](const json::Value& v) {
    return json::read_list<std::int8_t>(v, json::read<std::int8_t>);
  }));
  // A missing bass and a null bass both leave this marker in place, so the null written by
  // chord_symbol_to_json reads back as no bass.
  chord.bass = kNoPitchClass;
  if (const json::Value* bass = reader->find("bass"); bass != nullptr && !bass->is_null())
    BASE_JSON_READ(chord.bass, pitch_class_from_json(*bass));
  return chord;
}

std::expected<ChordRegion, json::JsonError> chord_region_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kRegionShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  ChordRegion region;
  BASE_JSON_READ(region.span, reader->get_with("span", pcm::sample_span_from_json));
  BASE_JSON_READ(region.chord, reader->get_with("chord", chord_symbol_from_json));
  return region;
}

}  // namespace harmony
