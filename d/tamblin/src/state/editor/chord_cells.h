#pragma once
// The chord cells the display strip and the timeline show: one cell per recognised
// chord of the session, with its display name (the chord spelled in the transposed
// key, or its scale degree), its span in milliseconds and whether the playhead is in
// it. The list is rebuilt only when the chord timeline, the song length, the shift in
// whole semitones, the key or the notation change; `current` moves every frame.
//
// [ui thread] The cache belongs to the editor's workspace state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tamblin/chord_display.h"
#include "tamblin/practice_session.h"

namespace tamblin::editor {

struct ChordCell {
  std::string name;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;  // exclusive, > start_ms
  bool current = false;
};

class ChordCellCache {
 public:
  // The cells for this frame, `current` set on the one cell with start <= playhead <
  // end (none outside every cell).
  std::span<const ChordCell> refresh(const PracticeSession& session, ChordDisplay notation,
                                     std::uint64_t playhead_ms);
  std::span<const ChordCell> cells() const noexcept { return cells_; }
  // How many times the list was built (the cache's own bookkeeping; tests read it).
  std::uint64_t builds() const noexcept { return builds_; }

 private:
  struct Key {
    const void* timeline = nullptr;
    std::uint64_t length_ms = 0;
    int semitones = 0;
    std::optional<KeySignature> key;
    ChordDisplay notation = ChordDisplay::Absolute;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<Key> key_;
  ChordTimeline timeline_;  // keeps the timeline alive so its address stays unique
  std::vector<ChordCell> cells_;
  std::optional<std::size_t> current_;
  std::uint64_t builds_ = 0;
};

// The cells of a chord timeline: chords that sound (no-chord marks skipped), ordered
// by start; each ends at its own end, else at the next chord, else at the song's end
// (a song of 0 ms counts as 1 ms); empty and non-finite spans are dropped.
std::vector<ChordCell> build_chord_cells(const PracticeSession& session, ChordDisplay notation);

}  // namespace tamblin::editor
