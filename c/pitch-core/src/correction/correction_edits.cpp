/*
 * Checks a whole set of pitch edits against the note sequence it belongs to, and reads the drawn
 * offset at one position of a checked curve. Validation stops at the first error and puts settings
 * and notes before the edits that refer to them. The strict point order it enforces is what the
 * interpolation relies on for its search and its division.
 */
#include "pitch/correction/correction_edits.h"

#include <algorithm>
#include <cmath>

#include "note_index.h"

namespace pitch {

namespace {

// Points must lie inside the note's half-open range and strictly ascend; an empty curve passes.
bool valid_drawn_curve(const Note& note, std::span<const DrawnPoint> curve) noexcept {
  for (std::size_t k = 0; k < curve.size(); ++k) {
    const DrawnPoint& d = curve[k];
    if (d.position < note.range.start || d.position >= note.range.end) return false;
    // Written as a negated test so that NaN fails as well.
    if (!(std::abs(d.offset_cents) <= 4800.0f)) return false;
    if (k > 0 && d.position <= curve[k - 1].position) return false;
  }
  return true;
}

}  // namespace

std::expected<void, CorrectionError> CorrectionEdits::validate(const NoteSequence& sequence) const {
  if (auto ok = global.validate(); !ok) return ok;
  // Ranges are per field, so a patch that passes over the defaults also stays in range when merged
  // over other checked settings.
  if (auto ok = CorrectionParams::from_patch(track); !ok) return std::unexpected(ok.error());
  if (auto ok = sequence.validate(); !ok) {
    return std::unexpected(CorrectionError::from_notes(ok.error()));
  }
  const detail::NoteIndex index(sequence);
  std::vector<bool> edited(sequence.notes.size(), false);
  for (const NoteEdit& edit : notes) {
    if (auto ok = CorrectionParams::from_patch(edit.parameters); !ok) {
      return std::unexpected(ok.error());
    }
    const std::optional<std::size_t> at = index.find(edit.id);
    if (!at) return std::unexpected(CorrectionError::invalid("unknown target note"));
    // A second edit of the same note finds its flag set and fails; NaN in the cents or gain fails
    // its comparison.
    const bool good = !edited[*at] && std::abs(edit.manual_cents) <= 4800.0f &&
                      edit.gain_db >= -24.0f && edit.gain_db <= 12.0f &&
                      valid_drawn_curve(sequence.notes[*at], edit.curve);
    if (!good) {
      return std::unexpected(CorrectionError::invalid("invalid, duplicate or unordered note edit"));
    }
    edited[*at] = true;
  }
  for (const SelectionEdit& selection : selections) {
    if (auto ok = CorrectionParams::from_patch(selection.parameters); !ok) {
      return std::unexpected(ok.error());
    }
    if (!(selection.range.start < selection.range.end &&
          selection.range.end <= sequence.source_frames)) {
      return std::unexpected(CorrectionError::invalid("selection has an invalid source range"));
    }
  }
  return {};
}

double drawn_offset_at(std::span<const DrawnPoint> curve, std::uint64_t position) noexcept {
  if (curve.empty()) return 0.0;
  if (position <= curve.front().position) return curve.front().offset_cents;
  if (position >= curve.back().position) return curve.back().offset_cents;
  // The first point after `position`; it has a predecessor at or before it.
  const auto after =
      std::upper_bound(curve.begin(), curve.end(), position,
                       [](std::uint64_t p, const DrawnPoint& d) { return p < d.position; });
  const DrawnPoint& a = *(after - 1);
  const DrawnPoint& b = *after;
  if (position == a.position) return a.offset_cents;
  // Between offsets 0 at 100 and 40 at 200, position 125 gives share 0.25 and 10 cents.
  const double share =
      static_cast<double>(position - a.position) / static_cast<double>(b.position - a.position);
  return a.offset_cents + (static_cast<double>(b.offset_cents) - a.offset_cents) * share;
}

}  // namespace pitch
