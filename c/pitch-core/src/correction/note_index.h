#pragma once
// Notes of a sequence found by id: the sequence keeps its notes ordered by
// position, not by id, so the ids are sorted once beside their note indexes.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "pitch/notes/sequence/note_sequence.h"

namespace pitch::detail {

class NoteIndex {
 public:
  explicit NoteIndex(const NoteSequence& sequence) {
    by_id_.reserve(sequence.notes.size());
    for (std::size_t i = 0; i < sequence.notes.size(); ++i) {
      by_id_.emplace_back(sequence.notes[i].id, i);
    }
    std::sort(by_id_.begin(), by_id_.end());
  }

  // The position of the note with `id` in the sequence. [any thread]
  std::optional<std::size_t> find(NoteId id) const noexcept {
    const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), id,
                                     [](const auto& entry, NoteId v) { return entry.first < v; });
    if (it == by_id_.end() || it->first != id) return std::nullopt;
    return it->second;
  }

 private:
  std::vector<std::pair<NoteId, std::size_t>> by_id_;
};

}  // namespace pitch::detail
