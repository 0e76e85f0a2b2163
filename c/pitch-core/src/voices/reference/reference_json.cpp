/*
 * Converts reference alignments, their parts and MIDI guide notes to and from JSON records. Each
 * reader opens its value against a fixed record shape and then reads the fields one by one, and
 * larger records reuse the functions of the smaller ones. Enums are written as names from tables
 * that writer and reader share. Reading a whole alignment ends with check_saved_alignment, which
 * judges ranges, time order and match evidence together; the smaller alignment readers leave those
 * rules to it.
 */
#include "pitch/voices/reference_json.h"

#include <string_view>

#include "pcm/sample_span_json.h"
#include "pitch/contour/contour_json.h"
#include "record_fields.h"

namespace pitch {
namespace json = base::json;

namespace {

// Position is meaning in these name tables: the writers index them by enumerator value and
// read_enum casts the index back. Entries must follow the enumerators' order from 0, and a changed
// name changes the saved format.
constexpr std::string_view kModes[] = {"pitch-only", "pitch-and-duration"};
constexpr std::string_view kOctaves[] = {"preserve-recording", "exact-reference"};
constexpr std::string_view kStatuses[] = {"matched", "low-confidence", "unmatched", "manual",
                                          "manual-skip"};

constexpr std::string_view kConfigFields[] = {
    "mode",       "octaves",  "pitch_strength", "timing_strength", "minimum_confidence",
    "band_notes", "max_cells"};
constexpr json::RecordShape kConfigShape{"AlignmentConfig", kConfigFields,
                                         json::UnknownFields::Refuse, true, 0};

constexpr std::string_view kObservationFields[] = {"id", "span", "pitch", "confidence"};
constexpr json::RecordShape kObservationShape{"MelodyObservation", kObservationFields,
                                              json::UnknownFields::Refuse, true};

constexpr std::string_view kMatchFields[] = {"recording", "reference", "status", "confidence",
                                             "octave_shift"};
// Unknown fields are skipped in a match but refused by the other shapes here, so a match record
// may carry extra keys.
constexpr json::RecordShape kMatchShape{"ReferenceMatch", kMatchFields, json::UnknownFields::Skip,
                                        true};

constexpr std::string_view kAlignmentFields[] = {
    "source_rate", "source_frames", "reference_rate",         "reference_frames",
    "config",      "matches",       "unmatched_reference_ids"};
constexpr json::RecordShape kAlignmentShape{"SavedAlignment", kAlignmentFields,
                                            json::UnknownFields::Refuse, true};

constexpr std::string_view kGuideFields[] = {"span", "pitch"};
constexpr json::RecordShape kGuideShape{"MidiGuideNote", kGuideFields, json::UnknownFields::Refuse,
                                        true};

template <class Enum, std::size_t N>
std::expected<Enum, json::JsonError> read_enum(const json::Value& v,
                                               const std::string_view (&names)[N]) {
  // The index is a position in the table, so the cast holds only while the table and the enum
  // agree in order and length.
  auto index = json::read_unit_variant(v, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Enum>(*index);
}

// A field absent from the record takes `fallback`; present, it must read.
template <class Enum, std::size_t N>
std::expected<Enum, json::JsonError> read_enum_or(const json::RecordReader& reader,
                                                  std::string_view field,
                                                  const std::string_view (&names)[N],
                                                  Enum fallback) {
  // Only absence selects the fallback; a field that is present but null still goes to read_enum.
  const json::Value* v = reader.find(field);
  if (v == nullptr) return fallback;
  return read_enum<Enum>(*v, names);
}

// Absent and null both give an empty optional. Any other value must read, and its error is passed
// on rather than treated as a missing value.
template <class T, class Read>
std::expected<std::optional<T>, json::JsonError> read_nullable(const json::RecordReader& reader,
                                                               std::string_view field,
                                                               Read read_one) {
  const json::Value* v = reader.find(field);
  if (v == nullptr || v->is_null()) return std::optional<T>{};
  auto one = read_one(*v);
  if (!one) return std::unexpected(std::move(one.error()));
  return std::optional<T>(std::move(*one));
}

}  // namespace

json::Value alignment_config_to_json(const AlignmentConfig& c) {
  json::Value v = json::Value::object();
  // The enum values index the tables without a bounds check, so both must be valid enumerators.
  v.set("mode", kModes[static_cast<std::size_t>(c.mode)])
      .set("octaves", kOctaves[static_cast<std::size_t>(c.octaves)])
      .set("pitch_strength", c.pitch_strength)
      .set("timing_strength", c.timing_strength)
      .set("minimum_confidence", c.minimum_confidence)
      .set("band_notes", c.band_notes)
      .set("max_cells", c.max_cells);
  return v;
}

json::Value melody_observation_to_json(const MelodyObservation& o) {
  json::Value v = json::Value::object();
  v.set("id", o.id)
      .set("span", pcm::sample_span_to_json(o.span))
      .set("pitch", o.pitch.hz())
      .set("confidence", o.confidence);
  return v;
}

json::Value reference_match_to_json(const ReferenceMatch& m) {
  json::Value v = json::Value::object();
  // A match without a reference still writes the key, with a default-constructed value, so that
  // match records have the same fields whatever their status.
  v.set("recording", melody_observation_to_json(m.recording))
      .set("reference", m.reference ? melody_observation_to_json(*m.reference) : json::Value())
      .set("status", kStatuses[static_cast<std::size_t>(m.status)])
      .set("confidence", json::Value::optional(m.confidence))
      .set("octave_shift", json::Value::optional(m.octave_shift));
  return v;
}

json::Value saved_alignment_to_json(const SavedAlignment& a) {
  json::Value matches = json::Value::array();
  // Matches are written in vector order, and that order has to be kept: the check on reading
  // refuses observations that step back in time.
  for (const ReferenceMatch& m : a.matches) matches.push(reference_match_to_json(m));
  json::Value ids = json::Value::array();
  for (std::uint64_t id : a.unmatched_reference_ids) ids.push(id);
  json::Value v = json::Value::object();
  v.set("source_rate", a.source_rate)
      .set("source_frames", a.source_frames)
      .set("reference_rate", a.reference_rate)
      .set("reference_frames", a.reference_frames)
      .set("config", alignment_config_to_json(a.config))
      .set("matches", std::move(matches))
      .set("unmatched_reference_ids", std::move(ids));
  return v;
}

json::Value midi_guide_note_to_json(const MidiGuideNote& n) {
  json::Value v = json::Value::object();
  // This pitch is a MIDI note number, while an observation's pitch is written in hertz.
  v.set("span", pcm::sample_span_to_json(n.span)).set("pitch", n.pitch);
  return v;
}

std::expected<AlignmentConfig, json::JsonError> alignment_config_from_json(
    const json::Value& value) {
  auto reader = json::RecordReader::open(value, kConfigShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  // The default-constructed configuration supplies the fallbacks, so a record holding nothing but
  // band_notes keeps the defaults elsewhere. Ranges are not judged here: a strength of 2 reads
  // without complaint and is refused by AlignmentConfig::validate, which the alignment reader
  // reaches through check_saved_alignment.
  AlignmentConfig c;
  BASE_JSON_READ(c.mode, read_enum_or(*reader, "mode", kModes, c.mode));
  BASE_JSON_READ(c.octaves, read_enum_or(*reader, "octaves", kOctaves, c.octaves));
  BASE_JSON_READ(c.pitch_strength, reader->get_present_or("pitch_strength", c.pitch_strength));
  BASE_JSON_READ(c.timing_strength, reader->get_present_or("timing_strength", c.timing_strength));
  BASE_JSON_READ(c.minimum_confidence,
                 reader->get_present_or("minimum_confidence", c.minimum_confidence));
  BASE_JSON_READ(c.band_notes, reader->get_present_or("band_notes", c.band_notes));
  BASE_JSON_READ(c.max_cells, reader->get_present_or("max_cells", c.max_cells));
  return c;
}

std::expected<MelodyObservation, json::JsonError> melody_observation_from_json(
    const json::Value& value) {
  auto reader = json::RecordReader::open(value, kObservationShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  std::uint64_t id = 0;
  SampleSpan span;
  float confidence = 0.0f;
  BASE_JSON_READ(id, reader->get<std::uint64_t>("id"));
  BASE_JSON_READ(span, reader->get_with("span", pcm::sample_span_from_json));
  // Held in its own expected until the observation is built, so no placeholder pitch is needed.
  // The id, span order and confidence range are left to ObservationChecker, which also needs the
  // neighbouring observations and the signal length.
  auto pitch = reader->get_with("pitch", pitch_hz_from_json);
  if (!pitch) return std::unexpected(std::move(pitch.error()));
  BASE_JSON_READ(confidence, reader->get<float>("confidence"));
  return MelodyObservation{id, span, *pitch, confidence};
}

std::expected<ReferenceMatch, json::JsonError> reference_match_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kMatchShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  auto recording = reader->get_with("recording", melody_observation_from_json);
  if (!recording) return std::unexpected(std::move(recording.error()));
  // Starts as an unmatched record around the recording; the reads below then replace each of the
  // other members. Whether status, confidence and shift agree is not judged here but in
  // evidence_consistent, which needs the configured minimum confidence.
  ReferenceMatch m{*recording, std::nullopt, MatchStatus::Unmatched, std::nullopt, std::nullopt};
  BASE_JSON_READ(m.reference, read_nullable<MelodyObservation>(*reader, "reference",
                                                               melody_observation_from_json));
  // Status has no fallback, unlike the enum fields of the configuration.
  BASE_JSON_READ(m.status, reader->get_with("status", [](const json::Value& v) {
    return read_enum<MatchStatus>(v, kStatuses);
  }));
  BASE_JSON_READ(m.confidence, reader->get_optional<float>("confidence"));
  BASE_JSON_READ(m.octave_shift, reader->get_optional<std::int16_t>("octave_shift"));
  return m;
}

std::expected<SavedAlignment, json::JsonError> saved_alignment_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kAlignmentShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  SavedAlignment a;
  // Both rates go through the nonzero reader, while the frame counts are read as plain integers. A
  // count of 0 then allows no matches, because an observation must be nonempty and end within the
  // count.
  BASE_JSON_READ(a.source_rate, records::read_nonzero_rate(*reader, "source_rate"));
  BASE_JSON_READ(a.source_frames, reader->get<std::uint64_t>("source_frames"));
  BASE_JSON_READ(a.reference_rate, records::read_nonzero_rate(*reader, "reference_rate"));
  BASE_JSON_READ(a.reference_frames, reader->get<std::uint64_t>("reference_frames"));
  BASE_JSON_READ(a.config, reader->get_with("config", alignment_config_from_json));
  // Each element goes through the single-match reader, so a list entry follows the same field
  // rules as a match read alone.
  BASE_JSON_READ(a.matches, records::read_field_list<ReferenceMatch>(*reader, "matches",
                                                                     reference_match_from_json));
  BASE_JSON_READ(a.unmatched_reference_ids,
                 records::read_field_list<std::uint64_t>(*reader, "unmatched_reference_ids",
                                                         json::read<std::uint64_t>));
  // Has to come after the last field, since matches are judged against the frame counts and the
  // configuration. The error is attached to the whole alignment value, because a failure may
  // involve several records at once, such as a repeated id.
  if (auto checked = check_saved_alignment(a); !checked)
    return std::unexpected(json::custom_error(value, std::move(checked.error())));
  return a;
}

std::expected<MidiGuideNote, json::JsonError> midi_guide_note_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kGuideShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  MidiGuideNote n;
  BASE_JSON_READ(n.span, reader->get_with("span", pcm::sample_span_from_json));
  // The field's value is kept so that the range error below can be attached to the pitch itself
  // and not to the whole record.
  auto pitch = reader->required("pitch");
  if (!pitch) return std::unexpected(std::move(pitch.error()));
  BASE_JSON_READ(n.pitch, json::read<std::uint8_t>(pitch->get()));
  // An 8-bit read still admits 128 to 255, so the MIDI limit needs its own test: 127 passes and
  // 128 is refused. The order of notes is not visible here; the voice's mode rules check it over
  // the whole list.
  if (n.pitch > 127)
    return std::unexpected(
        json::custom_error(pitch->get(), "invalid pitch: MIDI note must be in 0..=127"));
  return n;
}

}  // namespace pitch
