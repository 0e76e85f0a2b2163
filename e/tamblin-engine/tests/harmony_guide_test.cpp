/*
 * Checks how a chord timeline becomes the labelled boxes of the guide and how those boxes are
 * cached. The build_guide checks pass in events timed in seconds and compare labels, spans in
 * milliseconds, pitch-class masks and the mark of the current box. The calls on a HarmonyGuide
 * object depend on their order, because the object remembers its last inputs and list from one
 * call to the next.
 */
#include "tamblin/harmony_guide.h"

#include <gtest/gtest.h>

namespace {

using tamblin::ChordTimelineEvent;
using tamblin::GuideItem;
using tamblin::KeySignature;

ChordTimelineEvent ev(const char* name, float start, std::optional<float> end,
                      std::optional<float> confidence = std::nullopt) {
  ChordTimelineEvent e;
  e.chordName = name;
  e.timestamp = start;
  e.endTimestamp = end;
  e.confidence = confidence;
  return e;
}

// Each call allocates a new vector, so two timelines with equal events still differ by pointer;
// the cache test uses that to offer the same chords as a new input.
tamblin::ChordTimeline timeline(std::vector<ChordTimelineEvent> events) {
  return std::make_shared<const std::vector<ChordTimelineEvent>>(std::move(events));
}

struct Box {
  std::string label;
  std::uint64_t start, end;
};

// ASSERT_EQ leaves just this helper, not the calling test. It has to come first: with fewer boxes
// than items the loop would read past the end of boxes.
void expect_boxes(const std::vector<GuideItem>& items, const std::vector<Box>& boxes) {
  ASSERT_EQ(items.size(), boxes.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].label, boxes[i].label) << i;
    EXPECT_EQ(items[i].startMs, boxes[i].start) << i;
    EXPECT_EQ(items[i].endMs, boxes[i].end) << i;
  }
}

const KeySignature kCMajor{"C", "major", 0.9f};

TEST(HarmonyGuide, ResolvesOverlapsAndMergesEqualChords) {
  struct Case {
    const char* what;
    std::vector<ChordTimelineEvent> events;
    std::uint64_t duration;
    std::vector<Box> boxes;
  };
  // Onsets 0.04 s apart compete by confidence, while onsets 1 s apart both survive. In the first
  // kind G at 0.8 beats C at 0.5 and takes over its start, so the box runs from 0 to 2000 ms, not
  // from 40.
  const Case cases[] = {
      {"empty", {}, 10000, {}},
      {"close onsets: the more confident wins with the first start",
       {ev("C", 0.0f, 1.0f, 0.5f), ev("G", 0.04f, 2.0f, 0.8f)},
       10000,
       {{"G", 0, 2000}}},
      {"close onsets: the less confident disappears",
       {ev("C", 0.0f, 1.0f, 0.8f), ev("G", 0.04f, 2.0f, 0.5f)},
       10000,
       {{"C", 0, 1000}}},
      {"distant onsets cut the earlier",
       {ev("A", 0.0f, 2.0f), ev("B", 1.0f, 3.0f)},
       10000,
       {{"A", 0, 1000}, {"B", 1000, 3000}}},
      {"equal consecutive chords merge",
       {ev("G", 0.0f, 1.0f), ev("G", 1.0f, 2.0f)},
       10000,
       {{"G", 0, 2000}}},
      {"no end gives one millisecond", {ev("C", 1.5f, {})}, 10000, {{"C", 1500, 1501}}},
      {"duration 0 limits spans to [0, 1)",
       {ev("C", 0.0f, 3.0f), ev("D", 2.0f, 4.0f)},
       0,
       {{"C", 0, 1}}},
      {"no-chord events and unlabelled names are skipped",
       {ev("N.C.", 0.0f, 1.0f), ev("xyz", 1.0f, 2.0f), ev("Am", 2.0f, 3.0f)},
       10000,
       {{"Am", 2000, 3000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_boxes(tamblin::build_guide(c.events, c.duration, 0.0f, kCMajor, false, 0), c.boxes);
  }
}

TEST(HarmonyGuide, LabelsTransposesAndMasksChords) {
  const std::vector<ChordTimelineEvent> events = {ev("Am", 0.0f, 1.0f, 0.9f),
                                                  ev("G7", 1.0f, 2.0f, 0.9f)};
  // 2.6 rounds to 3 semitones, so A (9) moves to 12, which wraps to C (0). The key moves along,
  // which is why the degree stays 6m.
  const auto shifted = tamblin::build_guide(events, 10000, 2.6f, kCMajor, false, 0);
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(shifted[0].label, "Cm");  // +3 semitones, spelled in E-flat major
  EXPECT_EQ(shifted[0].degreeLabel, "6m");
  EXPECT_EQ(shifted[0].pitchClasses, (1u << 0) | (1u << 3) | (1u << 7));
  EXPECT_FLOAT_EQ(shifted[0].confidence, 0.9f);
  EXPECT_TRUE(shifted[0].current);
  // At 1500 ms the playhead lies in G7, which runs from 1000 to 2000 ms, and the label itself is
  // now the degree.
  const auto degrees = tamblin::build_guide(events, 10000, 0.0f, kCMajor, true, 1500);
  EXPECT_EQ(degrees[1].label, "5(7)");
  EXPECT_FALSE(degrees[0].current);
  EXPECT_TRUE(degrees[1].current);
  // Without a usable key the guide estimates one from the chords.
  const auto estimated =
      tamblin::build_guide(events, 10000, 0.0f, KeySignature{"?", "major", 0}, true, 0);
  EXPECT_FALSE(estimated[0].degreeLabel.empty());
}

// German readers take "B" for B flat: the boxes write B natural as "H" while the pitch
// classes stay those of the chord, and the cache rebuilds when the naming changes.
TEST(HarmonyGuide, WritesChordNamesInGermanLetters) {
  const std::vector<ChordTimelineEvent> events = {
      ev("B", 0.0f, 1.0f, 0.9f), ev("Bb6", 1.0f, 2.0f, 0.9f), ev("G/B", 2.0f, 3.0f, 0.9f)};
  const KeySignature f_major{"F", "major", 0.9f};
  const auto german =
      tamblin::build_guide(events, 10000, 0.0f, f_major, false, 0, harmony::NoteNaming::German);
  expect_boxes(german, {{"H", 0, 1000}, {"B6", 1000, 2000}, {"G/H", 2000, 3000}});
  // B, D sharp and F sharp. A mask built from the German reading of "B" would have bit 10 as its
  // root.
  EXPECT_EQ(german[0].pitchClasses, (1u << 11) | (1u << 3) | (1u << 6));
  const auto english = tamblin::build_guide(events, 10000, 0.0f, f_major, false, 0);
  expect_boxes(english, {{"B", 0, 1000}, {"Bb6", 1000, 2000}, {"G/B", 2000, 3000}});

  tamblin::HarmonyGuide guide;
  const auto chords = timeline(events);
  // The English call fills the cache first; the German one repeats the other arguments, so a cache
  // that ignored the naming would answer "B" again.
  EXPECT_EQ(guide.items(chords, 10000, 0.0f, f_major, false, 0)->front().label, "B");
  EXPECT_EQ(guide.items(chords, 10000, 0.0f, f_major, false, 0, harmony::NoteNaming::German)
                ->front()
                .label,
            "H");
}

TEST(HarmonyGuide, CacheMovesTheMarkAndRebuildsOnlyOnNewInputs) {
  // F ends at 2 s and G starts at 3 s, which leaves the gap that the call at 2500 ms falls into.
  const auto chords = timeline({ev("C", 0.0f, 1.0f), ev("F", 1.0f, 2.0f), ev("G", 3.0f, 4.0f)});
  tamblin::HarmonyGuide guide;
  auto first = guide.items(chords, 10000, 2.6f, kCMajor, false, 500);
  ASSERT_EQ(first->size(), 3u);
  EXPECT_TRUE((*first)[0].current);
  EXPECT_EQ(guide.current_index(), 0u);

  // The playhead at an item's end belongs to the next item; the old list is untouched.
  auto second = guide.items(chords, 10000, 2.9f, kCMajor, false, 1000);
  EXPECT_NE(second.get(), first.get());
  EXPECT_TRUE((*first)[0].current);
  EXPECT_FALSE((*second)[0].current);
  EXPECT_TRUE((*second)[1].current);
  EXPECT_EQ((*second)[0].label, (*first)[0].label);  // 2.6 and 2.9 both round to 3

  // Same span again: no copy; the gap: nothing current.
  EXPECT_EQ(guide.items(chords, 10000, 2.9f, kCMajor, false, 1500).get(), second.get());
  // The test now holds no list when the mark moves next, unlike the move from first to second,
  // where the old list had to survive.
  first.reset();
  second.reset();
  auto gap = guide.items(chords, 10000, 2.9f, kCMajor, false, 2500);
  EXPECT_FALSE(guide.has_current());
  for (const GuideItem& g : *gap) EXPECT_FALSE(g.current);

  // Equal contents under a new identity rebuild.
  const auto copy = timeline(*chords);
  auto rebuilt = guide.items(copy, 10000, 0.0f, kCMajor, false, 3500);
  EXPECT_EQ((*rebuilt)[2].label, "G");
  EXPECT_TRUE(guide.has_current());
  EXPECT_EQ(guide.current_index(), 2u);
  auto degree = guide.items(copy, 10000, 0.0f, kCMajor, true, 3500);
  EXPECT_EQ((*degree)[2].label, "5");
  // Just the key differs from the previous call: G is the fifth degree of C major and the first of
  // G major.
  auto other_key = guide.items(copy, 10000, 0.0f, KeySignature{"G", "major", 0.9f}, true, 3500);
  EXPECT_EQ((*other_key)[2].label, "1");
}

}  // namespace
