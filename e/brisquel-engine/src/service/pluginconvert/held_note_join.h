#pragma once
// The walk the melody road's joining steps share: notes in start order, each offered
// to the latest kept note that could hold it. [worker]

#include <algorithm>
#include <utility>
#include <vector>

#include "brisquel/service/pluginconvert/melody_road.h"

namespace brisquel {

// The notes sorted by start (stably), each either absorbed into the latest kept note
// that `holds` it (`absorbs` answers true and has changed that note) or kept.
// `holds(kept, next)` picks the candidate; `absorbs(held, next)` decides.
template <class Holds, class Absorbs>
std::vector<MidiNote> join_into_held_notes(std::vector<MidiNote> notes, Holds holds,
                                           Absorbs absorbs) {
  std::stable_sort(notes.begin(), notes.end(),
                   [](const MidiNote& a, const MidiNote& b) { return a.startS < b.startS; });
  std::vector<MidiNote> out;
  out.reserve(notes.size());
  for (MidiNote& n : notes) {
    const auto held = std::find_if(out.rbegin(), out.rend(),
                                   [&](const MidiNote& kept) { return holds(kept, n); });
    if (held != out.rend() && absorbs(*held, n)) continue;
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace brisquel
