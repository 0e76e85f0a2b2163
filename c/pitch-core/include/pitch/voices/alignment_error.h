#pragma once
// AlignmentError: the error of the reference-melody alignment and of the checks of
// its settings.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "resample/stretch_error.h"

namespace pitch {

struct AlignmentError {
  // In the documented order; the names are the debug names.
  enum class Kind : std::uint8_t {
    Invalid,      // "invalid reference alignment: {}"
    Budget,       // "reference alignment exceeds the {}-cell DTW budget"
    Capacity,     // "cannot allocate the bounded reference alignment lattice"
    Unreachable,  // "DTW band is too narrow for this note sequence and anchors"
    Stale,        // "alignment no longer describes the observations outside the requested region"
    Cancelled,    // "reference alignment cancelled"
    Timing,       // the StretchError's own text
  };

  Kind kind = Kind::Cancelled;
  std::string_view message;  // Invalid: a static text
  std::uint64_t cells = 0;   // Budget: the lattice cells allowed
  resample::StretchError timing;

  static AlignmentError invalid(std::string_view text) { return {Kind::Invalid, text, 0, {}}; }
  static AlignmentError budget(std::uint64_t cells) { return {Kind::Budget, {}, cells, {}}; }
  static AlignmentError of(Kind kind) { return {kind, {}, 0, {}}; }
  static AlignmentError stretch(resample::StretchError e) { return {Kind::Timing, {}, 0, e}; }

  friend bool operator==(const AlignmentError&, const AlignmentError&) = default;
};

// The display text. [any thread]
std::string error_text(const AlignmentError& e);
// The variant name, followed by its payload in parentheses: "Budget(4000000)",
// "Invalid(\"…\")", "Timing(Cancelled)", "Capacity".
std::string debug_text(const AlignmentError& e);
std::ostream& operator<<(std::ostream& os, const AlignmentError& e);

}  // namespace pitch
