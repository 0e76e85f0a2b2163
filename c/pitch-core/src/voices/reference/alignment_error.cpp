/*
 * Turns an AlignmentError into text, as a readable sentence for messages and stream output or as a
 * compact form for debugging. Both forms switch on the kind, read just the payload that belongs to
 * it, and leave timing errors to the resample library's own text functions.
 */
#include "pitch/voices/alignment_error.h"

#include <fmt/format.h>

namespace pitch {

std::string error_text(const AlignmentError& e) {
  using Kind = AlignmentError::Kind;
  switch (e.kind) {
    case Kind::Invalid:
      return fmt::format("invalid reference alignment: {}", e.message);
    case Kind::Budget:
      return fmt::format("reference alignment exceeds the {}-cell DTW budget", e.cells);
    case Kind::Capacity:
      return "cannot allocate the bounded reference alignment lattice";
    case Kind::Unreachable:
      return "DTW band is too narrow for this note sequence and anchors";
    case Kind::Stale:
      return "alignment no longer describes the observations outside the requested region";
    case Kind::Cancelled:
      return "reference alignment cancelled";
    case Kind::Timing:
      return resample::error_text(e.timing);
  }
  // Each case returns, so this is reached only by a kind without a case. With no default label,
  // compilers can warn about an unhandled enumerator.
  return "unknown reference alignment error";
}

std::string debug_text(const AlignmentError& e) {
  using Kind = AlignmentError::Kind;
  switch (e.kind) {
    case Kind::Invalid:
      return fmt::format("Invalid(\"{}\")", e.message);
    case Kind::Budget:
      return fmt::format("Budget({})", e.cells);
    case Kind::Capacity:
      return "Capacity";
    case Kind::Unreachable:
      return "Unreachable";
    case Kind::Stale:
      return "Stale";
    case Kind::Cancelled:
      return "Cancelled";
    case Kind::Timing:
      // Prints the nested error's kind alone, where error_text gives its full text.
      return fmt::format("Timing({})", resample::debug_name(e.timing.kind));
  }
  return "Unknown";
}

std::ostream& operator<<(std::ostream& os, const AlignmentError& e) {
  return os << error_text(e);
}

}  // namespace pitch
