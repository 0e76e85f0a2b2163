// The harmony guide and its cache.

#include "tamblin/harmony_guide.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "tamblin/harmony_notation.h"
#include "total_order.h"

namespace tamblin {
namespace {

// Overlapping items whose starts lie at most this far apart compete for one place instead of
// following each other.
constexpr std::uint64_t kSameOnsetMs = 60;

// Seconds to milliseconds in 32-bit float arithmetic; NaN and negatives give 0.
std::uint64_t seconds_to_ms(float seconds) {
  const float s = seconds > 0.0f ? seconds : 0.0f;
  return base::saturating_round<std::uint64_t>(s * 1000.0f);
}

// The larger confidence; a NaN never wins over a number.
float larger_confidence(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}

}  // namespace

// Works in three passes: label and clamp the events, sort them by start, then resolve overlaps and
// join repeats. The result is ordered by start and free of overlaps, which the binary search in
// HarmonyGuide::items depends on.
std::vector<GuideItem> build_guide(std::span<const ChordTimelineEvent> chords,
                                   std::uint64_t durationMs, float pitchShift,
                                   const std::optional<KeySignature>& key, bool degreeMode,
                                   std::uint64_t playheadMs, harmony::NoteNaming naming) {
  const int t = rounded_semitones(pitchShift);
  std::optional<KeySignature> guide_key;
  // A given key counts when its tonic can be read; otherwise the chords supply an estimate. If
  // that fails too, degrees stay empty and roots take sharp names.
  if (key && note_pitch_class(key->tonic)) {
    guide_key = key;
  } else {
    guide_key = estimate_key_from_chords(chords);
  }
  const std::optional<harmony::SpellingKey> spelling =
      guide_key ? key_spelling(*guide_key, t) : std::nullopt;
  // A zero duration becomes 1 ms, so a chord at time 0 still gets the range 0 to 1 instead of
  // being dropped.
  const std::uint64_t limit = durationMs == 0 ? 1 : durationMs;

  std::vector<GuideItem> items;
  items.reserve(chords.size());
  for (const ChordTimelineEvent& e : chords) {
    if (e.is_no_chord()) continue;
    std::string absolute = chord_absolute_label(e, t, spelling);
    std::string degree = guide_key ? chord_degree_label(e, guide_key) : std::string();
    // The pitch classes are read from the English name; only what shows is German.
    const std::uint16_t pitch_classes = chord_pitch_class_mask(absolute);
    if (naming == harmony::NoteNaming::German) absolute = harmony::german_chord_letters(absolute);
    std::string label = degreeMode && !degree.empty() ? degree : absolute;
    if (label.empty()) continue;
    const std::uint64_t start = std::min(seconds_to_ms(e.timestamp), limit);
    const std::uint64_t end_candidate = e.endTimestamp ? seconds_to_ms(*e.endTimestamp) : 0;
    // A missing or too early end yields a 1 ms item: start 2000 without an end gives 2000 to 2001.
    // A chord starting at or past the limit has both ends clamped to it and is dropped below.
    const std::uint64_t end =
        std::min(limit, std::max(end_candidate, base::saturating_add<std::uint64_t>(start, 1)));
    if (start >= end) continue;
    items.push_back(GuideItem{std::move(label), std::move(degree), start, end,
                              e.confidence.value_or(0.0f), pitch_classes, false});
  }

  std::stable_sort(items.begin(), items.end(), [](const GuideItem& a, const GuideItem& b) {
    if (a.startMs != b.startMs) return a.startMs < b.startMs;
    // Raw float comparison would break the strict weak ordering that stable_sort requires as soon
    // as a confidence is NaN.
    return total_order_key(a.confidence) > total_order_key(b.confidence);
  });

  std::vector<GuideItem> out;
  out.reserve(items.size());
  for (GuideItem& item : items) {
    if (!out.empty() && item.startMs < out.back().endMs) {
      GuideItem& last = out.back();
      // The subtraction cannot wrap, because the items are sorted and a replacement inherits the
      // earlier start.
      if (item.startMs - last.startMs <= kSameOnsetMs) {
        // The stronger item takes over the whole range: 1000 to 2000 at 0.5 and 1040 to 3000 at
        // 0.8 leave the second one at 1000 to 3000. On a tie the earlier one stays, and the
        // loser's end is discarded.
        if (item.confidence > last.confidence) {
          item.startMs = last.startMs;
          item.endMs = std::max(item.endMs, last.endMs);
          last = std::move(item);
        }
        continue;
      }
      // A later onset cuts the previous item short: 1000 to 3000 followed by 1500 to 4000 becomes
      // 1000 to 1500, then 1500 to 4000.
      last.endMs = item.startMs;
      if (last.startMs >= item.startMs) out.pop_back();
    }
    // At this point the previous item ends at or before this start, so the end test means the two
    // touch. 1000 to 2000 and 2000 to 3000 join when label and pitch classes agree; a gap of 1 ms
    // keeps them apart.
    if (!out.empty() && out.back().label == item.label &&
        out.back().pitchClasses == item.pitchClasses && out.back().endMs >= item.startMs) {
      GuideItem& last = out.back();
      last.endMs = std::max(last.endMs, item.endMs);
      last.confidence = larger_confidence(last.confidence, item.confidence);
      continue;
    }
    out.push_back(std::move(item));
  }
  // The range is half-open, so at a shared boundary the later item alone is current.
  for (GuideItem& item : out) item.current = item.startMs <= playheadMs && playheadMs < item.endMs;
  return out;
}

GuideItems HarmonyGuide::items(const ChordTimeline& chords, std::uint64_t durationMs,
                               float pitchShift, const std::optional<KeySignature>& key,
                               bool degreeMode, std::uint64_t playheadMs,
                               harmony::NoteNaming naming) {
  const int transpose = rounded_semitones(pitchShift);
  // The timeline is compared by address, so an equal one stored elsewhere forces a rebuild. The
  // shift is compared after rounding, so moves within the same semitone keep the list.
  const bool valid = built_ && chords.get() == chords_.get() && durationMs == durationMs_ &&
                     transpose == transpose_ && degreeMode == degreeMode_ && key == key_ &&
                     naming == naming_;
  if (valid) {
    const std::vector<GuideItem>& list = *items_;
    // Finds the first item ending after the playhead. If it has not begun yet, the playhead is in
    // a gap and nothing is current.
    const auto after =
        std::partition_point(list.begin(), list.end(),
                             [playheadMs](const GuideItem& g) { return g.endMs <= playheadMs; });
    const auto i = static_cast<std::size_t>(after - list.begin());
    const bool found = i < list.size() && playheadMs >= list[i].startMs;
    if (found != hasCurrent_ || i != currentIndex_) {
      // Readers keep their own reference; the mark moves on a private copy.
      if (items_.use_count() > 1) items_ = std::make_shared<std::vector<GuideItem>>(*items_);
      if (hasCurrent_ && currentIndex_ < items_->size()) (*items_)[currentIndex_].current = false;
      if (found) (*items_)[i].current = true;
      hasCurrent_ = found;
      currentIndex_ = i;
    }
    return items_;
  }
  built_ = true;
  chords_ = chords;
  durationMs_ = durationMs;
  transpose_ = transpose;
  degreeMode_ = degreeMode;
  naming_ = naming;
  key_ = key;
  const std::span<const ChordTimelineEvent> events =
      chords ? std::span<const ChordTimelineEvent>(*chords) : std::span<const ChordTimelineEvent>();
  items_ = std::make_shared<std::vector<GuideItem>>(
      build_guide(events, durationMs, pitchShift, key, degreeMode, playheadMs, naming));
  // The cached index must agree with the marks build_guide just set, or the next playhead move
  // would clear the wrong item.
  const auto first =
      std::find_if(items_->begin(), items_->end(), [](const GuideItem& g) { return g.current; });
  hasCurrent_ = first != items_->end();
  currentIndex_ = hasCurrent_ ? static_cast<std::size_t>(first - items_->begin()) : 0;
  return items_;
}

}  // namespace tamblin
