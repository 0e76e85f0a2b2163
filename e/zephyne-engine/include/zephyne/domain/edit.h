#pragma once
// The editor's score edits. Each changes the score in place and says whether (or
// how much) it changed, so that the editor records an undo step only when
// something happened; the ones that can move hits or lengths end with the score
// normalisation. Selections are lists of hit ids compared as whole texts. [ui thread]

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "onset/drum_score.h"

namespace zephyne {

using Selection = std::span<const std::string>;

// Appends a manual hit (duration at least 40 ms, velocity 1..127, confidence 1) and
// normalises; returns its id.
std::string add_hit(onset::DrumScore& score, std::string id, std::uint64_t timestamp_ms,
                    onset::DrumPiece piece, onset::Articulation articulation, std::uint8_t velocity,
                    std::uint64_t duration_ms);
// Number of hits removed.
std::size_t delete_hits(onset::DrumScore& score, Selection selection);
// Removes the hits of the 0-based bar `bar`; number removed.
std::size_t clear_bar(onset::DrumScore& score, std::uint64_t bar);
// Copies of the selected hits `offset_ms` later, named "{prefix}-{n}" after the
// source's position n in the score; their ids in score order.
std::vector<std::string> duplicate_hits(onset::DrumScore& score, Selection selection,
                                        std::uint64_t offset_ms, std::string_view prefix);
bool set_piece(onset::DrumScore& score, Selection selection, onset::DrumPiece piece);
// Moves the selected hits `rows` places up the staff order (negative: down), held
// at its ends.
bool shift_piece(onset::DrumScore& score, Selection selection, std::int32_t rows);
// Moves the selected hits by `delta_ms`, stopping at 0.
bool nudge_hits(onset::DrumScore& score, Selection selection, std::int64_t delta_ms);
bool set_velocity(onset::DrumScore& score, Selection selection, std::uint8_t velocity);
// An accent raises a velocity of 107 or less to 118, a ghost lowers one above 58 to 44.
bool set_articulation(onset::DrumScore& score, Selection selection,
                      onset::Articulation articulation);

// Undo and redo of whole scores. A snapshot may be empty (no score), which undo
// and redo treat as nothing to restore.
class ScoreHistory {
 public:
  static constexpr std::size_t kMaxUndo = 100;
  using Snapshot = std::optional<onset::DrumScore>;

  // Keeps the score as it was before an edit; drops the oldest beyond 100 and
  // forgets every redo step.
  void record(Snapshot before);
  // The score to restore, or nothing; the current score becomes a redo step.
  Snapshot undo(const onset::DrumScore& current);
  Snapshot redo(const onset::DrumScore& current);
  bool can_undo() const noexcept { return !undo_.empty(); }
  bool can_redo() const noexcept { return !redo_.empty(); }

 private:
  std::deque<Snapshot> undo_;
  std::vector<Snapshot> redo_;
};

}  // namespace zephyne
