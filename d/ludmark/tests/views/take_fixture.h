#pragma once
// A snapshot of an analysed take: `count` notes of 0.2 s every 0.3 s over a rising and
// falling line of pitches, with a voiced contour under them.

#include <cmath>
#include <cstdint>

#include "state/editor_snapshot.h"

namespace ludmark::editor::testing {

inline EditorSnapshot take_snapshot(std::size_t count, double duration) {
  EditorSnapshot s;
  s.title = "Lead Vocal";
  s.analysis_present = true;
  s.analysis.duration = duration;
  s.analysis.sample_rate = 48000;
  for (std::size_t i = 0; i < count; ++i) {
    NoteDisplay n;
    n.id = i + 1;
    n.start = std::fmod(0.3 * static_cast<double>(i), duration - 0.2);
    n.end = n.start + 0.2;
    n.start_frame = static_cast<std::uint64_t>(n.start * 48000.0);
    n.end_frame = static_cast<std::uint64_t>(n.end * 48000.0);
    n.pitch = 60.0f + 7.0f * std::sin(0.4f * static_cast<float>(i));
    n.measured = n.pitch + 0.3f;
    n.level = 0.6f;
    n.curve = {0.2f, 0.8f, 1.0f, 0.7f, 0.3f};
    s.analysis.notes.push_back(n);
    for (int k = 0; k < 4; ++k)
      s.analysis.original.push_back({1, n.measured, n.start + 0.05 * k, 1.0f});
  }
  s.analysis.note_count = count;
  return s;
}

}  // namespace ludmark::editor::testing
