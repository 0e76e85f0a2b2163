#pragma once
// JSON forms of the reference guide's records and of MIDI guide notes, as the
// pitch project document stores them: objects with their keys in declaration
// order (optionals written as null), or arrays of their values in that order.
// Every record but ReferenceMatch refuses keys it does not have. [any thread]

#include <expected>

#include "base/json.h"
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

// A pitch of 128..=255 fails with "invalid pitch: MIDI note must be in 0..=127".
struct MidiGuideNoteCodec {
  static std::expected<pitch::MidiGuideNote, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::MidiGuideNote& note);
};

}  // namespace ludmark
