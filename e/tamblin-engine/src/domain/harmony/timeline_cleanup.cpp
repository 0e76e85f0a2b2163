// Chord timeline cleanup.

#include <algorithm>
#include <cmath>

#include "harmony/note_text.h"
#include "tamblin/chord_timeline_cleanup.h"
#include "text_util.h"
#include "total_order.h"

namespace tamblin {
namespace {

// These four share the unit of the event timestamps.
constexpr float kMinLength = 0.001f;
constexpr float kAssumedLength = 0.08f;
constexpr float kOnsetTolerance = 0.06f;
constexpr float kMergeGap = 0.08f;

float confidence_of(const ChordTimelineEvent& e) {
  return e.confidence.value_or(0.0f);
}
float larger(float a, float b) {
  return b > a ? b : a;
}

}  // namespace

// Rejects blank names, names containing "unknown" in any letter case, and events that do not end
// after they start. A NaN on either side makes the last comparison false and drops the event too.
bool keep_chord_event(const ChordTimelineEvent& e) {
  if (harmony::trim_white_space(e.chordName).empty()) return false;
  if (ascii_lower(e.chordName).find("unknown") != std::string::npos) return false;
  const float end = e.endTimestamp ? *e.endTimestamp : e.timestamp + kAssumedLength;
  return e.timestamp < end;
}

std::vector<ChordTimelineEvent> clean_chord_timeline(std::vector<ChordTimelineEvent> events) {
  std::erase_if(events, [](const ChordTimelineEvent& e) { return !keep_chord_event(e); });
  // Equal starts put the more confident event first, and the stable sort keeps input order for
  // full ties. The loop below relies on ascending starts, as it compares an event only with the
  // last one kept.
  std::stable_sort(events.begin(), events.end(),
                   [](const ChordTimelineEvent& a, const ChordTimelineEvent& b) {
                     const auto sa = total_order_key(a.timestamp);
                     const auto sb = total_order_key(b.timestamp);
                     if (sa != sb) return sa < sb;
                     return total_order_key(confidence_of(a)) > total_order_key(confidence_of(b));
                   });
  std::vector<ChordTimelineEvent> out;
  out.reserve(events.size());
  for (ChordTimelineEvent& e : events) {
    // From here on the event has an end, which the dereferences below depend on. A start of 2.0
    // without an end gets 2.001.
    float end = e.timestamp + kMinLength;
    if (e.endTimestamp && *e.endTimestamp > end) end = *e.endTimestamp;
    e.endTimestamp = end;

    if (!out.empty()) {
      ChordTimelineEvent& p = out.back();
      const float p_end = *p.endTimestamp;
      if (e.timestamp < p_end) {
        // Nearly equal starts count as one onset, and the more confident event wins. With
        // 1.00-2.00 at 0.5 and then 1.04-1.80 at 0.9, the second replaces the first but spans
        // 1.00-2.00. On equal confidence the earlier one stays.
        if (std::fabs(e.timestamp - p.timestamp) <= kOnsetTolerance) {
          if (confidence_of(e) > confidence_of(p)) {
            e.timestamp = p.timestamp;
            e.endTimestamp = larger(p_end, end);
            p = std::move(e);
          }
          continue;
        }
        // A later onset cuts the previous chord short: 1.0-3.0 followed by 2.0-4.0 becomes
        // 1.0-2.0.
        const float cut = std::min(p_end, e.timestamp);
        p.endTimestamp = cut;
        if (p.timestamp >= cut) out.pop_back();
      }
    }
    // Looks at the back again, since the step above may have trimmed or removed it. The same name
    // within the gap is joined: 0-1.0 and 1.05-2.0 become 0-2.0.
    if (!out.empty()) {
      ChordTimelineEvent& q = out.back();
      if (q.chordName == e.chordName && e.timestamp <= *q.endTimestamp + kMergeGap) {
        q.endTimestamp = larger(*q.endTimestamp, end);
        q.confidence = larger(confidence_of(q), confidence_of(e));
        continue;
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// A null timeline gives an empty list, not null. The shared list is const, so the cleanup works on
// a copy.
ChordTimeline clean_chord_timeline(const ChordTimeline& timeline) {
  std::vector<ChordTimelineEvent> events;
  if (timeline) events = *timeline;
  return std::make_shared<const std::vector<ChordTimelineEvent>>(
      clean_chord_timeline(std::move(events)));
}

}  // namespace tamblin
