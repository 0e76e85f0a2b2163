#pragma once
// The harmony guide: the chord boxes along the timeline, in milliseconds, labelled
// as names or degrees, transposed with the pitch shift, with the box under the
// playhead marked; and its per-frame cache. [ui thread]

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harmony/german_names.h"
#include "tamblin/chord_timeline_event.h"
#include "tamblin/key_signature.h"

namespace tamblin {

struct GuideItem {
  std::string label;        // what the box shows
  std::string degreeLabel;  // degree in the guide's key; empty without one
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;  // exclusive, > startMs
  float confidence = 0.0f;
  std::uint16_t pitchClasses = 0;  // bit n = pitch class n: chord tones and bass
  bool current = false;            // the playhead lies in [startMs, endMs)

  friend bool operator==(const GuideItem&, const GuideItem&) = default;
};

// Ordered by startMs, pairwise disjoint; shared and read-only.
using GuideItems = std::shared_ptr<const std::vector<GuideItem>>;

// The uncached builder; chord names are written in `naming`'s note letters (degree
// labels have none).
std::vector<GuideItem> build_guide(std::span<const ChordTimelineEvent> chords,
                                   std::uint64_t durationMs, float pitchShift,
                                   const std::optional<KeySignature>& key, bool degreeMode,
                                   std::uint64_t playheadMs,
                                   harmony::NoteNaming naming = harmony::NoteNaming::English);

// Rebuilds only when the timeline (by identity), duration, rounded shift, mode, key or
// note naming changed; otherwise moves the current mark (a binary search, and a copy of the list
// only when the mark moves while a reader still holds the list).
class HarmonyGuide {
 public:
  GuideItems items(const ChordTimeline& chords, std::uint64_t durationMs, float pitchShift,
                   const std::optional<KeySignature>& key, bool degreeMode,
                   std::uint64_t playheadMs,
                   harmony::NoteNaming naming = harmony::NoteNaming::English);

  bool has_current() const noexcept { return hasCurrent_; }
  std::size_t current_index() const noexcept { return currentIndex_; }

 private:
  bool hasCurrent_ = false;
  std::size_t currentIndex_ = 0;
  std::optional<KeySignature> key_;
  ChordTimeline chords_;
  std::uint64_t durationMs_ = 0;
  int transpose_ = 0;
  bool degreeMode_ = false;
  harmony::NoteNaming naming_ = harmony::NoteNaming::English;
  bool built_ = false;  // no inputs yet
  std::shared_ptr<std::vector<GuideItem>> items_;
};

}  // namespace tamblin
