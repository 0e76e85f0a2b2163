#pragma once
// JSON forms of the reference guide's records and of MIDI guide notes, as the
// pitch project document stores them: objects with their keys in declaration
// order (optionals written as null), or arrays of their values in that order.
// Every record but ReferenceMatch and the source refuses keys it does not have.
// [any thread]

#include <expected>

#include "base/json.h"
#include "ludmark/domain/reference_track.h"
#include "pitch/voices/midi_guide.h"
#include "pitch/voices/reference_alignment.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

// Every key may be missing (the defaults); ranges are not checked here.
struct AlignmentConfigCodec {
  static std::expected<pitch::AlignmentConfig, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::AlignmentConfig& config);
};

struct MelodyObservationCodec {
  static std::expected<pitch::MelodyObservation, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::MelodyObservation& observation);
};

struct ReferenceMatchCodec {
  static std::expected<pitch::ReferenceMatch, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::ReferenceMatch& match);
};

// The only way a saved alignment is read: the record, then check_saved_alignment,
// whose failure text becomes the reading error.
struct SavedAlignmentCodec {
  static std::expected<pitch::SavedAlignment, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::SavedAlignment& alignment);
};

// An object tagged by "kind" ("vocal" {"asset"} or "midi" {"path", "track",
// "fingerprint"}), the tag found wherever it stands and written first; keys the
// variant does not have are skipped. Writing a MIDI path that is not UTF-8 fails.
struct ReferenceSourceCodec {
  static std::expected<ReferenceSource, JsonError> read(const Value& v);
  static void write(Writer& w, const ReferenceSource& source);
};

// {"source_id", "reference_id"}: a missing reference id is none; the array form
// needs both values.
struct ManualMatchCodec {
  static std::expected<ManualMatch, JsonError> read(const Value& v);
  static void write(Writer& w, const ManualMatch& match);
};

// {"source", "settings", "manual"}: only the source is required, also in the
// array form.
struct ReferenceTrackCodec {
  static std::expected<ReferenceTrack, JsonError> read(const Value& v);
  static void write(Writer& w, const ReferenceTrack& track);
};

// A pitch of 128..=255 fails with "invalid pitch: MIDI note must be in 0..=127".
struct MidiGuideNoteCodec {
  static std::expected<pitch::MidiGuideNote, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::MidiGuideNote& note);
};

}  // namespace ludmark
