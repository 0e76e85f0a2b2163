/*
 * Maps melody references, alignment settings, saved alignments and MIDI guide notes to and from
 * JSON. Each record type has a constant field table that gives its keys, their codecs and which of
 * them may be absent, and the codec's read and write functions pass the same table to the shared
 * record helpers, so both directions agree on the keys. Nested records name each other's codecs in
 * their tables. Reference sources are the exception: a "kind" key beside the body's own keys
 * selects the table, so they have their own read and write paths.
 */
#include "ludmark/domain/reference_json.h"

#include <string_view>

#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/identifier_codec.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/domain/sample_span_json.h"
#include "internal_tag.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::ListCodec;
using json::NonZeroCodec;
using json::OptionalCodec;
using json::Presence;

namespace {

// NameCodec is given just the enum type and a list like this one, so a name belongs to an
// enumerator by its position. Reordering either side would change the meaning of stored files.
constexpr std::string_view kModes[] = {"pitch-only", "pitch-and-duration"};
constexpr std::string_view kOctaves[] = {"preserve-recording", "exact-reference"};
constexpr std::string_view kStatuses[] = {"matched", "low-confidence", "unmatched", "manual",
                                          "manual-skip"};

using pitch::AlignmentConfig;
// Every setting may be absent and then keeps its default, so a file needs to hold only the
// settings that matter to it.
constexpr json::Field<AlignmentConfig> kConfigFields[] = {
    field<&AlignmentConfig::mode, json::NameCodec<pitch::AlignmentMode, kModes>>("mode",
                                                                                 Presence::Default),
    field<&AlignmentConfig::octaves, json::NameCodec<pitch::OctavePolicy, kOctaves>>(
        "octaves", Presence::Default),
    field<&AlignmentConfig::pitch_strength>("pitch_strength", Presence::Default),
    field<&AlignmentConfig::timing_strength>("timing_strength", Presence::Default),
    field<&AlignmentConfig::minimum_confidence>("minimum_confidence", Presence::Default),
    field<&AlignmentConfig::band_notes>("band_notes", Presence::Default),
    field<&AlignmentConfig::max_cells>("max_cells", Presence::Default),
};
// Refusing unknown keys turns a misspelt setting into an error; otherwise it would silently fall
// back to its default.
constexpr json::RecordTable<AlignmentConfig> kConfig{"AlignmentConfig", kConfigFields,
                                                     json::UnknownFields::Refuse, true, 0};

using pitch::MelodyObservation;
// No field has a fallback here. The span is written as a two-element array by its own codec, not
// as a nested object.
constexpr json::Field<MelodyObservation> kObservationFields[] = {
    field<&MelodyObservation::id>("id"),
    field<&MelodyObservation::span, SampleSpanCodec>("span"),
    field<&MelodyObservation::pitch, PitchHzCodec>("pitch"),
    field<&MelodyObservation::confidence>("confidence"),
};
constexpr json::RecordTable<MelodyObservation> kObservation{"MelodyObservation", kObservationFields,
                                                            json::UnknownFields::Refuse};

// Every field is required, so this placeholder never survives a successful read.
MelodyObservation blank_observation() {
  // The pitch has to go through from_hz, and its result is dereferenced directly, so the constant
  // must be a frequency that from_hz accepts.
  return MelodyObservation{0, {}, *pitch::PitchHz::from_hz(1.0f), 0.0f};
}

using pitch::ReferenceMatch;
// Only the recorded note and the status are required. A match with no counterpart can leave out
// the reference, the confidence and the octave shift.
constexpr json::Field<ReferenceMatch> kMatchFields[] = {
    field<&ReferenceMatch::recording, MelodyObservationCodec>("recording"),
    field<&ReferenceMatch::reference, OptionalCodec<MelodyObservationCodec>>("reference",
                                                                             Presence::Default),
    field<&ReferenceMatch::status, json::NameCodec<pitch::MatchStatus, kStatuses>>("status"),
    field<&ReferenceMatch::confidence, OptionalCodec<json::Codec<float>>>("confidence",
                                                                          Presence::Default),
    field<&ReferenceMatch::octave_shift, OptionalCodec<json::Codec<std::int16_t>>>(
        "octave_shift", Presence::Default),
};
// Names no policy for unknown keys, unlike the other tables here, so the default of RecordTable
// applies.
constexpr json::RecordTable<ReferenceMatch> kMatch{"ReferenceMatch", kMatchFields};

using pitch::SavedAlignment;
// The two rates use a non-zero codec, so a zero rate fails while its field is being read. The
// frame counts have no such limit at this stage; rules that span several fields are left to the
// check in SavedAlignmentCodec::read.
constexpr json::Field<SavedAlignment> kAlignmentFields[] = {
    field<&SavedAlignment::source_rate, NonZeroCodec<std::uint32_t>>("source_rate"),
    field<&SavedAlignment::source_frames>("source_frames"),
    field<&SavedAlignment::reference_rate, NonZeroCodec<std::uint32_t>>("reference_rate"),
    field<&SavedAlignment::reference_frames>("reference_frames"),
    field<&SavedAlignment::config, AlignmentConfigCodec>("config"),
    field<&SavedAlignment::matches, ListCodec<ReferenceMatchCodec>>("matches"),
    field<&SavedAlignment::unmatched_reference_ids, ListCodec<json::Codec<std::uint64_t>>>(
        "unmatched_reference_ids"),
};
constexpr json::RecordTable<SavedAlignment> kAlignment{"SavedAlignment", kAlignmentFields,
                                                       json::UnknownFields::Refuse};

// A byte can hold values up to 255 but a MIDI note stops at 127, so 127 is accepted and 128 is
// refused with the message below. Writing does not repeat the check.
struct MidiPitchCodec {
  static std::expected<std::uint8_t, JsonError> read(const Value& v) {
    auto pitch = json::read<std::uint8_t>(v);
    // Testing the result first lets a failed integer read pass through with its own error.
    if (pitch && *pitch > 127)
      return std::unexpected(json::custom_error(v, "invalid pitch: MIDI note must be in 0..=127"));
    return pitch;
  }
  static void write(Writer& w, std::uint8_t pitch) { w.integer(pitch); }
};

using pitch::MidiGuideNote;
constexpr json::Field<MidiGuideNote> kGuideFields[] = {
    field<&MidiGuideNote::span, SampleSpanCodec>("span"),
    field<&MidiGuideNote::pitch, MidiPitchCodec>("pitch"),
};
constexpr json::RecordTable<MidiGuideNote> kGuide{"MidiGuideNote", kGuideFields,
                                                  json::UnknownFields::Refuse};

// The position is significant: ReferenceSourceCodec::read takes index 0 as vocal and the other as
// MIDI. The writer spells the same two names out, so a change here must be made there too.
constexpr std::string_view kSourceKinds[] = {"vocal", "midi"};

using Vocal = ReferenceSource::Vocal;
constexpr json::Field<Vocal> kVocalFields[] = {
    field<&Vocal::asset, IdentifierCodec<AssetId>>("asset"),
};
// The tag shares the body's object, so the body skips it with every other key.
constexpr json::RecordTable<Vocal> kVocal{"Vocal", kVocalFields, json::UnknownFields::Skip, false};

using MidiSource = ReferenceSource::Midi;
constexpr json::Field<MidiSource> kMidiSourceFields[] = {
    field<&MidiSource::path, PathCodec>("path"),
    field<&MidiSource::track, OptionalCodec<json::Codec<std::uint64_t>>>("track",
                                                                         Presence::Default),
    field<&MidiSource::fingerprint, AssetFingerprintCodec>("fingerprint"),
};
// Skips unknown keys for the same reason as the vocal table. One effect is that a misspelt "track"
// key raises no error and the track keeps its default, while a missing "path" or "fingerprint" is
// still an error.
constexpr json::RecordTable<MidiSource> kMidiSource{"Midi", kMidiSourceFields,
                                                    json::UnknownFields::Skip, false};

// Takes the whole source object, tag included, because the body's keys lie next to the tag and not
// in an object of their own.
template <class Body>
std::expected<ReferenceSource, JsonError> read_source_body(const Value& v,
                                                           const json::RecordTable<Body>& t) {
  auto body = json::read_record(v, t);
  if (!body) return std::unexpected(std::move(body.error()));
  return ReferenceSource{std::move(*body)};
}

// Opens the object by hand so that "kind" can come first in the same object as the fields, as in
// {"kind": "vocal", "asset": ...}. Every field in the table is written unconditionally, so a MIDI
// source with no track chosen still gets a "track" key.
template <class Body>
void write_source(Writer& w, std::string_view kind, const Body& body,
                  const json::RecordTable<Body>& t) {
  w.begin_object();
  w.key("kind");
  w.string(kind);
  for (const json::Field<Body>& f : t.fields) {
    w.key(f.key);
    f.write(w, body);
  }
  w.end_object();
}

// A manual match may leave out the reference id; the source id is always needed.
constexpr json::Field<ManualMatch> kManualFields[] = {
    field<&ManualMatch::source_id>("source_id"),
    field<&ManualMatch::reference_id, OptionalCodec<json::Codec<std::uint64_t>>>("reference_id",
                                                                                 Presence::Default),
};
constexpr json::RecordTable<ManualMatch> kManual{"ManualMatch", kManualFields,
                                                 json::UnknownFields::Refuse};

// Only the source is required. Without the other keys a track gets default alignment settings and
// no manual matches.
constexpr json::Field<ReferenceTrack> kTrackFields[] = {
    field<&ReferenceTrack::source, ReferenceSourceCodec>("source"),
    field<&ReferenceTrack::settings, AlignmentConfigCodec>("settings", Presence::Default),
    field<&ReferenceTrack::manual, ListCodec<ManualMatchCodec>>("manual", Presence::Default),
};
constexpr json::RecordTable<ReferenceTrack> kTrack{"ReferenceTrack", kTrackFields,
                                                   json::UnknownFields::Refuse, true, 1};

}  // namespace

std::expected<ReferenceSource, JsonError> ReferenceSourceCodec::read(const Value& v) {
  // Reads the object twice: first to find the tag, then, once the kind is known, as the body of
  // that kind. This makes the result independent of where "kind" stands among the keys.
  auto tag = detail::internal_tag(v, "kind", "ReferenceSource");
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto kind = json::read_variant((*tag)->value, kSourceKinds);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == 0) return read_source_body(v, kVocal);
  return read_source_body(v, kMidiSource);
}
void ReferenceSourceCodec::write(Writer& w, const ReferenceSource& source) {
  if (const auto* vocal = std::get_if<Vocal>(&source.kind)) {
    write_source(w, "vocal", *vocal, kVocal);
  } else {
    write_source(w, "midi", std::get<MidiSource>(source.kind), kMidiSource);
  }
}

std::expected<ManualMatch, JsonError> ManualMatchCodec::read(const Value& v) {
  return json::read_record(v, kManual);
}
void ManualMatchCodec::write(Writer& w, const ManualMatch& match) {
  json::write_record(w, match, kManual);
}

std::expected<ReferenceTrack, JsonError> ReferenceTrackCodec::read(const Value& v) {
  return json::read_record(v, kTrack);
}
void ReferenceTrackCodec::write(Writer& w, const ReferenceTrack& track) {
  json::write_record(w, track, kTrack);
}

// Starts from a default configuration, which supplies the value of each absent key.
std::expected<AlignmentConfig, JsonError> AlignmentConfigCodec::read(const Value& v) {
  return json::read_record(v, kConfig);
}
void AlignmentConfigCodec::write(Writer& w, const AlignmentConfig& config) {
  json::write_record(w, config, kConfig);
}

std::expected<MelodyObservation, JsonError> MelodyObservationCodec::read(const Value& v) {
  return json::read_record(v, kObservation, blank_observation());
}
void MelodyObservationCodec::write(Writer& w, const MelodyObservation& observation) {
  json::write_record(w, observation, kObservation);
}

// The starting value matters for the three optional fields, which stay empty when their keys are
// absent. The recording and the status are required, so their placeholders are always replaced.
std::expected<ReferenceMatch, JsonError> ReferenceMatchCodec::read(const Value& v) {
  return json::read_record(
      v, kMatch,
      ReferenceMatch{blank_observation(), std::nullopt, pitch::MatchStatus::Unmatched, std::nullopt,
                     std::nullopt});
}
void ReferenceMatchCodec::write(Writer& w, const ReferenceMatch& match) {
  json::write_record(w, match, kMatch);
}

std::expected<SavedAlignment, JsonError> SavedAlignmentCodec::read(const Value& v) {
  auto a = json::read_record(v, kAlignment);
  if (!a) return a;
  // Field codecs see one value at a time, so rules about the alignment as a whole are checked
  // after the record is complete. A failure is reported against the alignment's own value and not
  // against a single field.
  if (auto checked = pitch::check_saved_alignment(*a); !checked)
    return std::unexpected(json::custom_error(v, std::move(checked.error())));
  return a;
}
// Writes the alignment as it stands; the whole-alignment check runs only on reading.
void SavedAlignmentCodec::write(Writer& w, const SavedAlignment& alignment) {
  json::write_record(w, alignment, kAlignment);
}

std::expected<MidiGuideNote, JsonError> MidiGuideNoteCodec::read(const Value& v) {
  return json::read_record(v, kGuide);
}
void MidiGuideNoteCodec::write(Writer& w, const MidiGuideNote& note) {
  json::write_record(w, note, kGuide);
}

}  // namespace ludmark
