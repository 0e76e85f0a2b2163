#pragma once
// CorrectionError: the one error of the correction settings, edits and curves.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "pitch/contour/analysis_error.h"
#include "pitch/notes/sequence/note_analysis_error.h"

namespace pitch {

struct CorrectionError {
  // Declaration order is the documented order; the names are the debug names.
  enum class Kind : std::uint8_t {
    Invalid,    // text: "invalid correction setting or edit: {}"
    Notes,      // the note error's own text
    Cancelled,  // "correction cancelled"
    Pitch,      // the pitch error's own text
  };

  Kind kind = Kind::Invalid;
  std::string text;          // Invalid: a fixed text or a field name
  NoteAnalysisError notes;   // Notes
  PitchAnalysisError pitch;  // Pitch

  static CorrectionError invalid(std::string_view text);
  static CorrectionError from_notes(NoteAnalysisError error);
  static CorrectionError cancelled();
  static CorrectionError from_pitch(PitchAnalysisError error);

  friend bool operator==(const CorrectionError&, const CorrectionError&) = default;
};

// The display text, e.g. "invalid correction setting or edit: retune_ms". [any thread]
std::string error_text(const CorrectionError& e);
std::string_view debug_name(CorrectionError::Kind kind) noexcept;
std::ostream& operator<<(std::ostream& os, const CorrectionError& e);

}  // namespace pitch
