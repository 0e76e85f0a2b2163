/*
 * Converts a harmony voice's spec, mode and settings to JSON and back. Writing visits the mode
 * variant and wraps its body in an object with the mode's name as the key, except for a mode
 * without a body, which becomes a plain string. Reading goes the other way: a record is opened
 * against its shape, nested values go to their own readers, and a failure ends the read with an
 * error. Mode names, body shapes and the reading switch are tied together by position, so they
 * have to change together.
 */
#include "pitch/voices/voice_json.h"

#include <string_view>

#include "harmony/harmony_json.h"
#include "pitch/voices/reference_json.h"
#include "record_fields.h"

namespace pitch {
namespace json = base::json;

namespace {

// The position of a name is its index in kBodies and in the switch of mode_body, so reordering
// this list alone would read one mode's body as another's.
constexpr std::string_view kModes[] = {"fixed", "diatonic", "chord",
                                       "midi",  "contrary", "double-track"};
// Position of "double-track" in kModes. It has no entry in kBodies, so it has to be handled before
// that table is indexed.
constexpr std::size_t kDoubleTrack = 5;

constexpr std::string_view kFixedFields[] = {"semitones"};
constexpr std::string_view kDiatonicFields[] = {"scale", "degrees"};
constexpr std::string_view kChordFields[] = {"progression", "preferred_semitones"};
constexpr std::string_view kMidiFields[] = {"notes"};
constexpr std::string_view kContraryFields[] = {"scale", "pivot"};
// One shape for each of the first five modes, in the order of kModes. Unknown fields in a mode
// body are skipped, while the settings and spec shapes refuse them.
constexpr json::RecordShape kBodies[] = {
    {"Fixed", kFixedFields, json::UnknownFields::Skip, true},
    {"Diatonic", kDiatonicFields, json::UnknownFields::Skip, true},
    {"Chord", kChordFields, json::UnknownFields::Skip, true},
    {"Midi", kMidiFields, json::UnknownFields::Skip, true},
    {"Contrary", kContraryFields, json::UnknownFields::Skip, true},
};

constexpr std::string_view kSettingsFields[] = {"fine_cents",
                                                "offset_frames",
                                                "pitch_jitter_cents",
                                                "timing_jitter_frames",
                                                "seed",
                                                "formant_semitones",
                                                "mix"};
constexpr json::RecordShape kSettingsShape{"VoiceSettings", kSettingsFields,
                                           json::UnknownFields::Refuse, true, 0};
constexpr std::string_view kSpecFields[] = {"id", "asset", "mode", "settings"};
constexpr json::RecordShape kSpecShape{"VoiceSpec", kSpecFields, json::UnknownFields::Refuse, true};

// Builds the one-key form, for example {"fixed": {"semitones": 3}}, which voice_mode_from_json
// takes apart again.
json::Value tagged(std::string_view name, json::Value body) {
  json::Value v = json::Value::object();
  v.set(std::string(name), std::move(body));
  return v;
}

// std::visit needs a matching overload for each alternative, so a new mode without one here does
// not compile.
struct ModeWriter {
  json::Value operator()(const VoiceMode::Fixed& m) const {
    json::Value body = json::Value::object();
    body.set("semitones", m.semitones);
    return tagged("fixed", std::move(body));
  }
  json::Value operator()(const VoiceMode::Diatonic& m) const {
    json::Value body = json::Value::object();
    body.set("scale", harmony::scale_to_json(m.scale)).set("degrees", m.degrees);
    return tagged("diatonic", std::move(body));
  }
  json::Value operator()(const VoiceMode::Chord& m) const {
    json::Value progression = json::Value::array();
    for (const harmony::ChordRegion& r : m.progression)
      progression.push(harmony::chord_region_to_json(r));
    json::Value body = json::Value::object();
    body.set("progression", std::move(progression))
        .set("preferred_semitones", m.preferred_semitones);
    return tagged("chord", std::move(body));
  }
  json::Value operator()(const VoiceMode::Midi& m) const {
    json::Value notes = json::Value::array();
    for (const MidiGuideNote& n : m.notes) notes.push(midi_guide_note_to_json(n));
    json::Value body = json::Value::object();
    body.set("notes", std::move(notes));
    return tagged("midi", std::move(body));
  }
  json::Value operator()(const VoiceMode::Contrary& m) const {
    json::Value body = json::Value::object();
    body.set("scale", harmony::scale_to_json(m.scale)).set("pivot", m.pivot);
    return tagged("contrary", std::move(body));
  }
  // This mode has nothing to store, so its name alone is the value.
  json::Value operator()(const VoiceMode::DoubleTrack&) const {
    return json::Value("double-track");
  }
};

// Needs an index from 0 to 4; the caller deals with the double-track index first, which would lie
// past the end of kBodies.
std::expected<VoiceMode, json::JsonError> mode_body(std::size_t index, const json::Value& body) {
  auto reader = json::RecordReader::open(body, kBodies[index]);
  if (!reader) return std::unexpected(std::move(reader.error()));
  const json::RecordReader& r = *reader;
  switch (index) {
    case 0: {
      VoiceMode::Fixed m;
      BASE_JSON_READ(m.semitones, r.get<std::int8_t>("semitones"));
      return VoiceMode{m};
    }
    case 1: {
      VoiceMode::Diatonic m;
      BASE_JSON_READ(m.scale, r.get_with("scale", harmony::scale_from_json));
      BASE_JSON_READ(m.degrees, r.get<std::int8_t>("degrees"));
      return VoiceMode{m};
    }
    case 2: {
      VoiceMode::Chord m;
      BASE_JSON_READ(m.progression, records::read_field_list<harmony::ChordRegion>(
                                        r, "progression", harmony::chord_region_from_json));
      BASE_JSON_READ(m.preferred_semitones, r.get<std::int8_t>("preferred_semitones"));
      // Moved because the mode holds a list, which a plain return of m inside the braces would
      // copy.
      return VoiceMode{std::move(m)};
    }
    case 3: {
      VoiceMode::Midi m;
      BASE_JSON_READ(
          m.notes, records::read_field_list<MidiGuideNote>(r, "notes", midi_guide_note_from_json));
      return VoiceMode{std::move(m)};
    }
    // Covers index 4, the last one a caller may pass; as the default label it also gives the
    // switch a return on each path.
    default: {
      VoiceMode::Contrary m;
      BASE_JSON_READ(m.scale, r.get_with("scale", harmony::scale_from_json));
      // Holds on to the JSON value itself, not just the number, so that the range error below can
      // refer to it.
      auto pivot = r.required("pivot");
      if (!pivot) return std::unexpected(std::move(pivot.error()));
      BASE_JSON_READ(m.pivot, json::read<std::uint8_t>(pivot->get()));
      // The eight-bit read lets values up to 255 through, but MIDI notes end at 127, so 128 is
      // refused here.
      if (m.pivot > 127)
        return std::unexpected(json::custom_error(pivot->get(), "MIDI note must be in 0..=127"));
      return VoiceMode{m};
    }
  }
}

}  // namespace

json::Value voice_mode_to_json(const VoiceMode& mode) {
  return std::visit(ModeWriter{}, mode.rule);
}

// Writes all seven fields, even those still at their defaults, so the stored settings do not
// change if a default does.
json::Value voice_settings_to_json(const VoiceSettings& s) {
  json::Value v = json::Value::object();
  v.set("fine_cents", s.fine_cents)
      .set("offset_frames", s.offset_frames)
      .set("pitch_jitter_cents", s.pitch_jitter_cents)
      .set("timing_jitter_frames", s.timing_jitter_frames)
      .set("seed", s.seed)
      .set("formant_semitones", s.formant_semitones)
      .set("mix", mix::stem_mix_to_json(s.mix));
  return v;
}

json::Value voice_spec_to_json(const VoiceSpec& spec) {
  json::Value v = json::Value::object();
  v.set("id", spec.id)
      .set("asset", base::uuid_to_json(spec.asset))
      .set("mode", voice_mode_to_json(spec.mode))
      .set("settings", voice_settings_to_json(spec.settings));
  return v;
}

std::expected<VoiceMode, json::JsonError> voice_mode_from_json(const json::Value& value) {
  auto variant = json::read_tagged_variant(value, kModes);
  if (!variant) return std::unexpected(std::move(variant.error()));
  // Accepts both "double-track" and {"double-track": null}; any other payload is a type error.
  if (variant->index == kDoubleTrack) {
    if (variant->payload != nullptr && !variant->payload->is_null())
      return std::unexpected(json::invalid_type(*variant->payload, "unit variant"));
    return VoiceMode{VoiceMode::DoubleTrack{}};
  }
  // A bare name such as "fixed" arrives without a payload and is refused, because these modes need
  // a body.
  if (variant->payload == nullptr)
    return std::unexpected(json::invalid_type(value, "struct variant of VoiceMode"));
  return mode_body(variant->index, *variant->payload);
}

// Each field is optional. The fallback is the value a fresh VoiceSettings already holds, so an
// empty object gives the default settings and the defaults live in the struct alone.
std::expected<VoiceSettings, json::JsonError> voice_settings_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kSettingsShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  VoiceSettings s;
  BASE_JSON_READ(s.fine_cents, reader->get_present_or("fine_cents", s.fine_cents));
  BASE_JSON_READ(s.offset_frames, reader->get_present_or("offset_frames", s.offset_frames));
  BASE_JSON_READ(s.pitch_jitter_cents,
                 reader->get_present_or("pitch_jitter_cents", s.pitch_jitter_cents));
  BASE_JSON_READ(s.timing_jitter_frames,
                 reader->get_present_or("timing_jitter_frames", s.timing_jitter_frames));
  BASE_JSON_READ(s.seed, reader->get_present_or("seed", s.seed));
  BASE_JSON_READ(s.formant_semitones,
                 reader->get_present_or("formant_semitones", s.formant_semitones));
  // Looked up by hand because the mix has its own converter; when it is absent, the default mix
  // stays.
  if (const json::Value* mix = reader->find("mix"))
    BASE_JSON_READ(s.mix, mix::stem_mix_from_json(*mix));
  return s;
}

// Unlike the settings' fields, these four are read without a fallback, so "settings" has to be
// present even if it is an empty object. Apart from checks made by the nested readers, such as the
// pivot's range, the values are not judged here; plan_harmony_voices calls validate() on the spec
// before it uses it.
std::expected<VoiceSpec, json::JsonError> voice_spec_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kSpecShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  VoiceSpec spec;
  BASE_JSON_READ(spec.id, reader->get<std::uint64_t>("id"));
  BASE_JSON_READ(spec.asset, reader->get_with("asset", base::uuid_from_json));
  BASE_JSON_READ(spec.mode, reader->get_with("mode", voice_mode_from_json));
  BASE_JSON_READ(spec.settings, reader->get_with("settings", voice_settings_from_json));
  return spec;
}

}  // namespace pitch
