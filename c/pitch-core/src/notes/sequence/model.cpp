/*
 * Holds the checks, error texts and size estimate behind a note sequence. The error factories pair
 * a kind with an optional text, error_text turns that into a message, and the stream operator puts
 * the kind's name in front. validate() walks the notes once in list order and stops at the first
 * broken rule; the edits that take a track run it before they search or change the list.
 */
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "base/saturate.h"
#include "pitch/notes/sequence/note_analysis_error.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

NoteAnalysisError NoteAnalysisError::invalid(std::string_view text) {
  return {Kind::Invalid, std::string(text)};
}
NoteAnalysisError NoteAnalysisError::missing() {
  return {Kind::Missing, {}};
}
NoteAnalysisError NoteAnalysisError::overlap() {
  return {Kind::Overlap, {}};
}
NoteAnalysisError NoteAnalysisError::exhausted() {
  return {Kind::Exhausted, {}};
}
NoteAnalysisError NoteAnalysisError::cancelled() {
  return {Kind::Cancelled, {}};
}
NoteAnalysisError NoteAnalysisError::spectrum(std::string text) {
  return {Kind::Spectrum, std::move(text)};
}

// Only the Invalid and Spectrum messages include the stored text.
std::string error_text(const NoteAnalysisError& e) {
  using Kind = NoteAnalysisError::Kind;
  switch (e.kind) {
    case Kind::Invalid:
      return "invalid vocal note input: " + e.text;
    case Kind::Missing:
      return "note ID or range does not exist";
    case Kind::Overlap:
      return "vocal notes overlap";
    case Kind::Exhausted:
      return "vocal note ID range exhausted";
    case Kind::Cancelled:
      return "note analysis cancelled";
    case Kind::Spectrum:
      return "note spectrum analysis failed: " + e.text;
  }
  // Reached only by a kind that matches no case above.
  return {};
}

std::string_view debug_name(NoteAnalysisError::Kind kind) noexcept {
  using Kind = NoteAnalysisError::Kind;
  switch (kind) {
    case Kind::Invalid:
      return "Invalid";
    case Kind::Missing:
      return "Missing";
    case Kind::Overlap:
      return "Overlap";
    case Kind::Exhausted:
      return "Exhausted";
    case Kind::Cancelled:
      return "Cancelled";
    case Kind::Spectrum:
      return "Spectrum";
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const NoteAnalysisError& e) {
  return os << debug_name(e.kind) << ": " << error_text(e);
}

std::string debug_text(NoteId id) {
  return fmt::format("NoteId({})", id.value);
}

std::ostream& operator<<(std::ostream& os, NoteId id) {
  return os << debug_text(id);
}

namespace {

// NaN fails both comparisons and is refused too.
bool unit_interval(float v) noexcept {
  return v >= 0.0f && v <= 1.0f;
}

// Positions must rise strictly and stay within the half-open range. An empty curve passes.
bool curve_inside(const Note& note) noexcept {
  const std::vector<PitchPoint>& curve = note.source_curve;
  for (std::size_t k = 0; k < curve.size(); ++k) {
    const std::uint64_t p = curve[k].position;
    if (p < note.range.start || p >= note.range.end) return false;
    if (k > 0 && p <= curve[k - 1].position) return false;
  }
  return true;
}

}  // namespace

std::expected<void, NoteAnalysisError> NoteSequence::validate() const {
  const auto bad = [] {
    return std::unexpected(NoteAnalysisError::invalid("invalid note, analysis data or identifier"));
  };
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(notes.size());
  for (std::size_t k = 0; k < notes.size(); ++k) {
    const Note& n = notes[k];
    if (n.range.start >= n.range.end || n.range.end > source_frames) return bad();
    if (!unit_interval(n.confidence)) return bad();
    if (!std::isfinite(n.expression.drift_cents) ||
        !std::isfinite(n.expression.modulation_rms_cents)) {
      return bad();
    }
    // Ids below next_id guarantee that the next one handed out is new.
    if (!seen.insert(n.id.value).second || n.id.value >= next_id) return bad();
    if (!curve_inside(n)) return bad();
    // Checking the previous note is enough: ranges are non-empty, so ends rise along with starts.
    if (k > 0 && n.range.start < notes[k - 1].range.end) {
      return std::unexpected(NoteAnalysisError::overlap());
    }
  }
  // Seen only with an empty list, because with next_id at 0 any note already fails the id check
  // above.
  if (next_id == 0) return std::unexpected(NoteAnalysisError::exhausted());
  return {};
}

// An estimate from fixed slot sizes, counting reserved capacity rather than used elements. Ten
// notes in a list of capacity 10, each with room for 50 points, give 1040 + 10 * 800 = 9040. Sums
// and products saturate instead of wrapping.
std::uint64_t NoteSequence::retained_bytes() const noexcept {
  constexpr std::uint64_t kNoteSlot = 104;
  constexpr std::uint64_t kPointSlot = 16;
  std::uint64_t total = base::saturating_mul<std::uint64_t>(notes.capacity(), kNoteSlot);
  for (const Note& n : notes) {
    total = base::saturating_add(
        total, base::saturating_mul<std::uint64_t>(n.source_curve.capacity(), kPointSlot));
  }
  return total;
}

}  // namespace pitch
