#pragma once
// JSON forms of the analysed notes of a recording and of the records that bind
// them to it: Note, NoteExpression, Vibrato, Glide, NoteSequence (keys they do not
// have are skipped), NoteFormant and AnalysisResult (other keys refused). Every key
// is required except an expression's "vibrato" and "glide"; every record also reads
// from the array of all its values in key order. The notes' bytes are their
// content identity in render caches (base::json::to_digest). [any thread]

#include <expected>

#include "base/json.h"
#include "fx/formant/settings.h"
#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/identifiers.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

// Formant settings bound to one note of a clip's sequence; the project check, not
// the reader, demands that the note exists and is named once.
struct NoteFormant {
  pitch::NoteId note;
  fx::FormantSettings settings;
  friend bool operator==(const NoteFormant&, const NoteFormant&) = default;
};

// The complete analysis of one audio asset, with the file identity it was made of.
struct AnalysisResult {
  AssetId asset;
  AssetFingerprint fingerprint;
  pitch::PitchTrack pitch;
  pitch::NoteSequence notes;

  // Made of `asset`: its id, fingerprint, rate and length ("analysis does not match
  // the original audio asset"), then the pitch track's and the notes' own checks
  // (Invalid with their texts). [any thread]
  std::expected<void, ProjectError> validate_for(const AudioAsset& asset) const;
  friend bool operator==(const AnalysisResult&, const AnalysisResult&) = default;
};

// A JSON integer other than 0 ("a nonzero u64").
struct NoteIdCodec {
  static std::expected<pitch::NoteId, JsonError> read(const Value& v);
  static void write(Writer& w, pitch::NoteId id) { w.integer(id.value); }
};

struct VibratoCodec {
  static std::expected<pitch::Vibrato, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::Vibrato& vibrato);
};

struct GlideCodec {
  static std::expected<pitch::Glide, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::Glide& glide);
};

struct NoteExpressionCodec {
  static std::expected<pitch::NoteExpression, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::NoteExpression& expression);
};

// Order, overlaps and unique ids are the note model's rules, not the reader's.
struct NoteCodec {
  static std::expected<pitch::Note, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::Note& note);
};

// "rate" must not be 0; "next_id" may be.
struct NoteSequenceCodec {
  static std::expected<pitch::NoteSequence, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::NoteSequence& sequence);
};

struct NoteFormantCodec {
  static std::expected<NoteFormant, JsonError> read(const Value& v);
  static void write(Writer& w, const NoteFormant& formant);
};

struct AnalysisResultCodec {
  static std::expected<AnalysisResult, JsonError> read(const Value& v);
  static void write(Writer& w, const AnalysisResult& result);
};

}  // namespace ludmark
