/*
 * Builds an EditorNote from an id, times, pitch and position, with velocity fixed at 100 and
 * confidence at 0.9; string and fret are not checked against the pitch.
 */
#pragma once
// Small note lists for the bass domain tests.

#include <cstdint>
#include <string>

#include "grumbolt/domain/note/editor_note.h"

namespace grumbolt::test {

inline EditorNote note(std::string id, std::uint64_t start_ms, std::uint64_t end_ms,
                       std::int32_t pitch, std::size_t string = 0, std::uint8_t fret = 0) {
  EditorNote n;
  n.id = std::move(id);
  n.startMs = start_ms;
  n.endMs = end_ms;
  n.pitch = pitch;
  n.string = string;
  n.fret = fret;
  n.velocity = 100;
  n.confidence = 0.9f;
  return n;
}

}  // namespace grumbolt::test
