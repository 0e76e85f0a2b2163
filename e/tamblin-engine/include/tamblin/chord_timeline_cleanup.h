#pragma once
// Cleaning a recognised chord list into the session's chord timeline: ordered,
// non-overlapping events that all have an end. Pure. [worker]

#include <vector>

#include "tamblin/chord_timeline_event.h"

namespace tamblin {

// Whether an event survives the first step: a non-blank name without "unknown" and
// a start before its end (start + 0.08 s without one; NaN drops it).
bool keep_chord_event(const ChordTimelineEvent& event);

// Filters, sorts by start (higher confidence first on equal starts), gives every
// event an end, resolves overlaps (same onset within 0.06 s: the more confident
// wins; otherwise the earlier is cut) and merges equal names at most 0.08 s apart.
std::vector<ChordTimelineEvent> clean_chord_timeline(std::vector<ChordTimelineEvent> events);
// The same on a stored timeline: a new list (so the harmony guide rebuilds), or
// an empty one for none.
ChordTimeline clean_chord_timeline(const ChordTimeline& timeline);

}  // namespace tamblin
