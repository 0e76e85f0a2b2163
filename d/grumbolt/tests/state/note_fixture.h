#pragma once
// A played note for editor tests: standard tuning's pitch for the string and fret,
// velocity 90.

#include <string>
#include <utility>

#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"

namespace grumbolt::testing {

inline EditorNote note_at(std::string id, std::uint64_t start, std::uint64_t end,
                          std::size_t string, std::uint8_t fret = 3) {
  EditorNote n;
  n.id = std::move(id);
  n.startMs = start;
  n.endMs = end;
  n.string = string;
  n.fret = fret;
  n.pitch = Tuning(Tuning::Standard4).fret_pitch(string, fret);
  n.velocity = 90;
  return n;
}

}  // namespace grumbolt::testing
