/*
 * Reads and writes harmony voice specs, their settings and their modes as JSON. Record tables
 * drive most of it: one table serves both directions, so the keys read and written stay the same.
 * A mode is a tagged variant, written as an object whose single key names the mode and holds its
 * record, except for double-track, which is a bare string. Reading a whole spec runs the mode and
 * settings codecs through its table.
 */
#include "ludmark/domain/voice_json.h"

#include <string_view>

#include "base/uuid.h"
#include "base/uuid_json.h"
#include "ludmark/domain/chord_json.h"
#include "ludmark/domain/reference_json.h"
#include "ludmark/domain/target_json.h"
#include "mix/stem_mix.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::ListCodec;
using json::Presence;
using pitch::VoiceMode;

namespace {

// The order matters: VoiceModeCodec::read switches on the index of the name found here. ModeWriter
// spells the same names out again, so a renamed mode has to change in both places or saved voices
// will not read back.
constexpr std::string_view kModes[] = {"fixed", "diatonic", "chord",
                                       "midi",  "contrary", "double-track"};
// Index of "double-track" in kModes; it must move along if the list is reordered.
constexpr std::size_t kDoubleTrack = 5;

// A byte holds up to 255 but a MIDI note stops at 127, so a pivot of 128 parses as a number and is
// then refused. Writing does not repeat the check.
struct PivotCodec {
  static std::expected<std::uint8_t, JsonError> read(const Value& v) {
    auto pivot = json::read<std::uint8_t>(v);
    if (pivot && *pivot > 127)
      return std::unexpected(json::custom_error(v, "MIDI note must be in 0..=127"));
    return pivot;
  }
  static void write(Writer& w, std::uint8_t pivot) { w.integer(pivot); }
};

constexpr json::Field<VoiceMode::Fixed> kFixedFields[] = {
    field<&VoiceMode::Fixed::semitones>("semitones")};
constexpr json::RecordTable<VoiceMode::Fixed> kFixed{"Fixed", kFixedFields};

constexpr json::Field<VoiceMode::Diatonic> kDiatonicFields[] = {
    field<&VoiceMode::Diatonic::scale, ScaleCodec>("scale"),
    field<&VoiceMode::Diatonic::degrees>("degrees")};
constexpr json::RecordTable<VoiceMode::Diatonic> kDiatonic{"Diatonic", kDiatonicFields};

constexpr json::Field<VoiceMode::Chord> kChordFields[] = {
    field<&VoiceMode::Chord::progression, ListCodec<ChordRegionCodec>>("progression"),
    field<&VoiceMode::Chord::preferred_semitones>("preferred_semitones")};
constexpr json::RecordTable<VoiceMode::Chord> kChord{"Chord", kChordFields};

constexpr json::Field<VoiceMode::Midi> kMidiFields[] = {
    field<&VoiceMode::Midi::notes, ListCodec<MidiGuideNoteCodec>>("notes")};
constexpr json::RecordTable<VoiceMode::Midi> kMidi{"Midi", kMidiFields};

constexpr json::Field<VoiceMode::Contrary> kContraryFields[] = {
    field<&VoiceMode::Contrary::scale, ScaleCodec>("scale"),
    field<&VoiceMode::Contrary::pivot, PivotCodec>("pivot")};
constexpr json::RecordTable<VoiceMode::Contrary> kContrary{"Contrary", kContraryFields};

// Reads one mode's record and wraps it in the common VoiceMode type, passing a read error on
// unchanged. The table argument picks the body type, which keeps the switch in
// VoiceModeCodec::read to one line per mode.
template <class Body>
std::expected<VoiceMode, JsonError> read_body(const Value& v, const json::RecordTable<Body>& t) {
  auto body = json::read_record(v, t);
  if (!body) return std::unexpected(std::move(body.error()));
  return VoiceMode{std::move(*body)};
}

// Produces the outer object with one key, as in {"fixed":{"semitones":...}}, which is the shape
// that VoiceModeCodec::read takes apart again.
template <class Body>
void write_tagged(Writer& w, std::string_view name, const Body& body,
                  const json::RecordTable<Body>& t) {
  w.begin_object();
  w.key(name);
  json::write_record(w, body, t);
  w.end_object();
}

// Has one overload for each alternative of the rule. std::visit needs a match for all of them, so
// a mode added to the variant without an overload here stops the build instead of being lost on
// save.
struct ModeWriter {
  Writer& w;
  void operator()(const VoiceMode::Fixed& m) const { write_tagged(w, "fixed", m, kFixed); }
  void operator()(const VoiceMode::Diatonic& m) const { write_tagged(w, "diatonic", m, kDiatonic); }
  void operator()(const VoiceMode::Chord& m) const { write_tagged(w, "chord", m, kChord); }
  void operator()(const VoiceMode::Midi& m) const { write_tagged(w, "midi", m, kMidi); }
  void operator()(const VoiceMode::Contrary& m) const { write_tagged(w, "contrary", m, kContrary); }
  // This mode has no fields, so the name alone is written, with no object around it.
  void operator()(const VoiceMode::DoubleTrack&) const { w.string("double-track"); }
};

// The stem mix keeps its own JSON form in the mix library.
struct StemMixCodec {
  static std::expected<mix::StemMix, JsonError> read(const Value& v) {
    return mix::stem_mix_from_json(v);
  }
  static void write(Writer& w, const mix::StemMix& m) { w.value(mix::stem_mix_to_json(m)); }
};

using pitch::VoiceSettings;
constexpr json::Field<VoiceSettings> kSettingsFields[] = {
    field<&VoiceSettings::fine_cents>("fine_cents", Presence::Default),
    field<&VoiceSettings::offset_frames>("offset_frames", Presence::Default),
    field<&VoiceSettings::pitch_jitter_cents>("pitch_jitter_cents", Presence::Default),
    field<&VoiceSettings::timing_jitter_frames>("timing_jitter_frames", Presence::Default),
    field<&VoiceSettings::seed>("seed", Presence::Default),
    field<&VoiceSettings::formant_semitones>("formant_semitones", Presence::Default),
    field<&VoiceSettings::mix, StemMixCodec>("mix", Presence::Default),
};
// Unknown keys are refused, as they are for VoiceSpec below, so a misspelt setting is reported
// rather than dropped.
constexpr json::RecordTable<VoiceSettings> kSettings{"VoiceSettings", kSettingsFields,
                                                     json::UnknownFields::Refuse, true, 0};

using pitch::VoiceSpec;
// The asset is stored as a bare UUID; validate_harmony_voices later compares it with the clip's
// asset.
constexpr json::Field<VoiceSpec> kSpecFields[] = {
    field<&VoiceSpec::id>("id"),
    field<&VoiceSpec::asset, base::UuidCodec>("asset"),
    field<&VoiceSpec::mode, VoiceModeCodec>("mode"),
    field<&VoiceSpec::settings, VoiceSettingsCodec>("settings"),
};
constexpr json::RecordTable<VoiceSpec> kSpec{"VoiceSpec", kSpecFields, json::UnknownFields::Refuse};

}  // namespace

std::expected<VoiceMode, JsonError> VoiceModeCodec::read(const Value& v) {
  auto variant = json::read_tagged_variant(v, kModes);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->index == kDoubleTrack) {
    // Double-track accepts a missing payload or an explicit null. A real value there is an error,
    // since it would otherwise be lost without notice.
    if (variant->payload != nullptr && !variant->payload->is_null())
      return std::unexpected(json::invalid_type(*variant->payload, "unit variant"));
    return VoiceMode{VoiceMode::DoubleTrack{}};
  }
  // The other modes all need a body. The error is reported on the whole value because there is no
  // payload to point at.
  if (variant->payload == nullptr)
    return std::unexpected(json::invalid_type(v, "struct variant of VoiceMode"));
  const Value& body = *variant->payload;
  switch (variant->index) {
    case 0:
      return read_body(body, kFixed);
    case 1:
      return read_body(body, kDiatonic);
    case 2:
      return read_body(body, kChord);
    case 3:
      return read_body(body, kMidi);
    // Stands for index 4, "contrary", as double-track has already returned above. A name added to
    // kModes would also land here until it gets its own case.
    default:
      return read_body(body, kContrary);
  }
}
void VoiceModeCodec::write(Writer& w, const VoiceMode& mode) {
  std::visit(ModeWriter{w}, mode.rule);
}

std::expected<VoiceSettings, JsonError> VoiceSettingsCodec::read(const Value& v) {
  return json::read_record(v, kSettings);
}
void VoiceSettingsCodec::write(Writer& w, const VoiceSettings& settings) {
  json::write_record(w, settings, kSettings);
}

std::expected<VoiceSpec, JsonError> VoiceSpecCodec::read(const Value& v) {
  return json::read_record(v, kSpec);
}
void VoiceSpecCodec::write(Writer& w, const VoiceSpec& spec) {
  json::write_record(w, spec, kSpec);
}

}  // namespace ludmark
