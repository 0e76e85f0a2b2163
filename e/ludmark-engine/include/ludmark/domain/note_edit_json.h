#pragma once
// JSON forms of the user's corrections on a clip's notes: NoteTarget ("keep",
// "bypass" or {"tune": hz}), DrawnPoint {"position", "offset_cents"} (other keys
// skipped), NoteEdit {"id", "target", "parameters", "manual_cents", "gain_db",
// "curve"} (only "id" required, other keys refused; its array form needs only the
// id) and SelectionEdit {"range", "parameters"} (both required, other keys refused).
// The reader checks no edit against the notes: CorrectionEdits::validate does.
// [any thread]

#include <expected>

#include "base/json.h"
#include "pitch/correction/correction_edits.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

// Also {"keep": null} and {"bypass": null}; "tune" as a bare string is "invalid
// type: …, expected newtype variant".
struct NoteTargetCodec {
  static std::expected<pitch::NoteTarget, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::NoteTarget& target);
};

struct DrawnPointCodec {
  static std::expected<pitch::DrawnPoint, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::DrawnPoint& point);
};

// Always writes all six keys ("target": null, "parameters": {}, "curve": []).
struct NoteEditCodec {
  static std::expected<pitch::NoteEdit, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::NoteEdit& edit);
};

struct SelectionEditCodec {
  static std::expected<pitch::SelectionEdit, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::SelectionEdit& edit);
};

}  // namespace ludmark
