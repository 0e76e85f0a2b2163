#pragma once
// NoteAnalysisError: the one error of the note layer (sequence checks and edits,
// the note builder, segmentation and the onset spectrum).

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace pitch {

struct NoteAnalysisError {
  // Declaration order is the documented order; the names are the debug names.
  enum class Kind : std::uint8_t {
    Invalid,    // text: "invalid vocal note input: {}"
    Missing,    // "note ID or range does not exist"
    Overlap,    // "vocal notes overlap"
    Exhausted,  // "vocal note ID range exhausted"
    Cancelled,  // "note analysis cancelled"
    Spectrum,   // text: "note spectrum analysis failed: {}"
  };

  Kind kind = Kind::Invalid;
  std::string text;  // Invalid, Spectrum

  static NoteAnalysisError invalid(std::string_view text);
  static NoteAnalysisError missing();
  static NoteAnalysisError overlap();
  static NoteAnalysisError exhausted();
  static NoteAnalysisError cancelled();
  static NoteAnalysisError spectrum(std::string text);

  friend bool operator==(const NoteAnalysisError&, const NoteAnalysisError&) = default;
};

// The display text, e.g. "vocal notes overlap". [any thread]
std::string error_text(const NoteAnalysisError& e);
std::string_view debug_name(NoteAnalysisError::Kind kind) noexcept;
std::ostream& operator<<(std::ostream& os, const NoteAnalysisError& e);

}  // namespace pitch
