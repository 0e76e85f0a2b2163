/*
 * Converts note data to and from JSON through record tables. A table pairs the keys of one struct
 * with its members and their codecs, and a codec's read and write hand the same table to
 * read_record and write_record, so both directions share one list of keys. The tables nest through
 * codecs: AnalysisResult holds a NoteSequence, which holds Notes, whose expression may hold a
 * Vibrato and a Glide. A read gives either the decoded value or a JsonError.
 */
#include "ludmark/domain/note_json.h"

#include "ludmark/domain/identifier_codec.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/domain/sample_span_json.h"
#include "ludmark/domain/target_json.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::ListCodec;
using json::NonZeroCodec;
using json::OptionalCodec;
using json::Presence;

namespace {

// Every pitch field is required, so this placeholder never survives a successful read.
pitch::PitchHz blank_pitch() {
  // The dereference relies on from_hz accepting 1.0, which is finite and positive.
  return *pitch::PitchHz::from_hz(1.0f);
}

using pitch::Vibrato;
constexpr json::Field<Vibrato> kVibratoFields[] = {
    field<&Vibrato::onset>("onset"),
    field<&Vibrato::rate_hz>("rate_hz"),
    field<&Vibrato::depth_cents>("depth_cents"),
};
constexpr json::RecordTable<Vibrato> kVibrato{"Vibrato", kVibratoFields};

using pitch::Glide;
constexpr json::Field<Glide> kGlideFields[] = {
    field<&Glide::from, PitchHzCodec>("from"),
    field<&Glide::to, PitchHzCodec>("to"),
};
constexpr json::RecordTable<Glide> kGlide{"Glide", kGlideFields};

using pitch::NoteExpression;
// Vibrato and glide may be missing from the input, and the members then stay empty. The two cents
// figures have no such allowance.
constexpr json::Field<NoteExpression> kExpressionFields[] = {
    field<&NoteExpression::drift_cents>("drift_cents"),
    field<&NoteExpression::modulation_rms_cents>("modulation_rms_cents"),
    field<&NoteExpression::vibrato, OptionalCodec<VibratoCodec>>("vibrato", Presence::Default),
    field<&NoteExpression::glide, OptionalCodec<GlideCodec>>("glide", Presence::Default),
};
constexpr json::RecordTable<NoteExpression> kExpression{"NoteExpression", kExpressionFields};

using pitch::Note;
// The center key must stay required. With Presence::Default a missing key would pass, and the 1 Hz
// starting value from NoteCodec::read would end up in a real note.
constexpr json::Field<Note> kNoteFields[] = {
    field<&Note::id, NoteIdCodec>("id"),
    field<&Note::range, SampleSpanCodec>("range"),
    field<&Note::center, PitchHzCodec>("center"),
    field<&Note::confidence>("confidence"),
    field<&Note::source_curve, ListCodec<PitchPointCodec>>("source_curve"),
    field<&Note::expression, NoteExpressionCodec>("expression"),
};
constexpr json::RecordTable<Note> kNote{"Note", kNoteFields};

using pitch::NoteSequence;
// A rate of 0 is refused during the read, so a decoded sequence never carries one.
constexpr json::Field<NoteSequence> kSequenceFields[] = {
    field<&NoteSequence::rate, NonZeroCodec<std::uint32_t>>("rate"),
    field<&NoteSequence::source_frames>("source_frames"),
    field<&NoteSequence::notes, ListCodec<NoteCodec>>("notes"),
    field<&NoteSequence::next_id>("next_id"),
};
constexpr json::RecordTable<NoteSequence> kSequence{"NoteSequence", kSequenceFields};

constexpr json::Field<NoteFormant> kFormantFields[] = {
    field<&NoteFormant::note, NoteIdCodec>("note"),
    field<&NoteFormant::settings, FormantSettingsCodec>("settings"),
};
// An unknown key is an error here, unlike in the note tables above, so a key added to the written
// form is rejected by a reader whose table lacks it.
constexpr json::RecordTable<NoteFormant> kFormant{"NoteFormant", kFormantFields,
                                                  json::UnknownFields::Refuse};

constexpr json::Field<AnalysisResult> kAnalysisFields[] = {
    field<&AnalysisResult::asset, IdentifierCodec<AssetId>>("asset"),
    field<&AnalysisResult::fingerprint, AssetFingerprintCodec>("fingerprint"),
    field<&AnalysisResult::pitch, PitchTrackCodec>("pitch"),
    field<&AnalysisResult::notes, NoteSequenceCodec>("notes"),
};
constexpr json::RecordTable<AnalysisResult> kAnalysis{"AnalysisResult", kAnalysisFields,
                                                      json::UnknownFields::Refuse};

}  // namespace

std::expected<pitch::NoteId, JsonError> NoteIdCodec::read(const Value& v) {
  // Zero is not a valid note id and comes back as an error: 7 reads as NoteId{7}, 0 fails.
  auto id = json::read_nonzero<std::uint64_t>(v);
  if (!id) return std::unexpected(std::move(id.error()));
  return pitch::NoteId{*id};
}

std::expected<Vibrato, JsonError> VibratoCodec::read(const Value& v) {
  return json::read_record(v, kVibrato);
}
void VibratoCodec::write(Writer& w, const Vibrato& vibrato) {
  json::write_record(w, vibrato, kVibrato);
}

std::expected<Glide, JsonError> GlideCodec::read(const Value& v) {
  // A Glide needs both pitches from the start, so the read begins with placeholders that the table
  // then overwrites.
  return json::read_record(v, kGlide, Glide{blank_pitch(), blank_pitch()});
}
void GlideCodec::write(Writer& w, const Glide& glide) {
  json::write_record(w, glide, kGlide);
}

std::expected<NoteExpression, JsonError> NoteExpressionCodec::read(const Value& v) {
  return json::read_record(v, kExpression);
}
void NoteExpressionCodec::write(Writer& w, const NoteExpression& expression) {
  json::write_record(w, expression, kExpression);
}

std::expected<Note, JsonError> NoteCodec::read(const Value& v) {
  // The initializer goes by position, with blank_pitch in the slot of center. A member inserted
  // into Note ahead of it would shift every later value.
  return json::read_record(v, kNote, Note{{}, {}, blank_pitch(), 0.0f, {}, {}});
}
void NoteCodec::write(Writer& w, const Note& note) {
  json::write_record(w, note, kNote);
}

std::expected<NoteSequence, JsonError> NoteSequenceCodec::read(const Value& v) {
  return json::read_record(v, kSequence);
}
void NoteSequenceCodec::write(Writer& w, const NoteSequence& sequence) {
  json::write_record(w, sequence, kSequence);
}

std::expected<NoteFormant, JsonError> NoteFormantCodec::read(const Value& v) {
  return json::read_record(v, kFormant);
}
void NoteFormantCodec::write(Writer& w, const NoteFormant& formant) {
  json::write_record(w, formant, kFormant);
}

std::expected<AnalysisResult, JsonError> AnalysisResultCodec::read(const Value& v) {
  return json::read_record(v, kAnalysis);
}
void AnalysisResultCodec::write(Writer& w, const AnalysisResult& result) {
  json::write_record(w, result, kAnalysis);
}

}  // namespace ludmark
