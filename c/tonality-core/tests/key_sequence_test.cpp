// Key estimation, chord sequence decoding and bass stabilization.

#include <gtest/gtest.h>

#include <vector>

#include "tonality/chord_analysis.h"
#include "tonality/chord_sequence.h"
#include "tonality/key_estimation.h"

namespace tonality {
namespace {

// Only the C major scale has weight, with C, E and G far above the rest. Strength and coverage are
// full, so tests that need an unreliable profile lower the strength themselves.
KeyProfile c_major_template() {
  KeyProfile p;
  p.weights = {1.0f, 0.0f, 0.2f, 0.0f, 0.9f, 0.18f, 0.0f, 0.95f, 0.0f, 0.16f, 0.0f, 0.14f};
  p.strength = 1.0f;
  p.coverage = 1.0f;
  return p;
}

TEST(KeyEstimation, ScoresAndBestKeyOfAProfile) {
  const KeyProfile p = c_major_template();
  EXPECT_NEAR(key_score(p, 0, KeyMode::Major), 2.126f, 2e-3);
  EXPECT_NEAR(key_score(p, 9, KeyMode::Minor), 1.643f, 2e-3);
  EXPECT_EQ(key_score(p, 0, KeyMode::None), 0.0f);
  const KeyEstimate best = key_from_profile(p, "key-tracker-v2");
  EXPECT_EQ(best.mode, KeyMode::Major);
  EXPECT_EQ(best.tonic, 0);
  // The value equals the relative margin between the two scores above: (2.126 - 1.643) / 2.126 =
  // 0.227.
  EXPECT_NEAR(best.confidence, 0.227f, 2e-3);
  // A default profile yields no key, but the label passed in is still carried into the result.
  EXPECT_EQ(key_from_profile(KeyProfile{}, "l"), KeyEstimate::none("l"));
}

TEST(KeyEstimation, Windows) {
  struct Case {
    float duration;
    std::vector<std::pair<float, float>> want;
  } cases[] = {
      {4.0f, {{0.0f, 4.0f}}},
      {4.5f, {{0.0f, 4.0f}, {2.0f, 4.5f}, {4.0f, 4.5f}}},
  };
  // Windows start every 2 s, half their length, and are cut at the song's end. A song of exactly 4
  // s gets a single window, without a second one at 2 s, while 4.5 s already gives three.
  for (const Case& c : cases) EXPECT_EQ(make_key_windows(c.duration, 4.0f), c.want);
  const auto thirty = make_key_windows(30.0f, 4.0f);
  // Starts run 0, 2, ... 28, which makes 15 windows; the last is cut from 32 s to 30 s.
  ASSERT_EQ(thirty.size(), 15u);
  EXPECT_EQ(thirty.back(), std::make_pair(28.0f, 30.0f));
}

TEST(KeyEstimation, DecoderStaysInKeyThroughAWeakChange) {
  auto window = [](harmony::PitchClass tonic, float confidence) {
    std::vector<KeyCandidate> list;
    // State k encodes tonic k / 2, with even k for major and odd for minor. G major (tonic 7) is
    // therefore state 14, and the entry without a key follows as state 24.
    for (int k = 0; k < 24; ++k) {
      const auto t = static_cast<harmony::PitchClass>(k / 2);
      const KeyMode m = k % 2 == 0 ? KeyMode::Major : KeyMode::Minor;
      list.push_back({"l", 0, 0, (t == tonic && m == KeyMode::Major) ? confidence : 0.0f, m, t});
    }
    list.push_back({"l", 0, 0, 0.0f, KeyMode::None, 0});
    return list;
  };
  for (float middle : {0.55f, 0.65f}) {
    const std::vector<std::vector<KeyCandidate>> lists = {window(0, 0.5f), window(7, middle),
                                                          window(0, 0.5f)};
    const auto path = decode_key_sequence(lists);
    ASSERT_EQ(path.size(), 3u);
    // Visiting G major for one window means two key changes, out and back, which its confidence
    // has to pay for. At 0.55 the path stays in C major (state 0); at 0.65 it moves to state 14.
    EXPECT_EQ(path[1], middle < 0.6f ? 0u : 14u) << middle;
    const std::vector<std::pair<float, float>> windows = {{0, 4}, {2, 6}, {4, 8}};
    const auto segments = merge_key_segments(windows, lists, path, "l");
    // Neighbouring windows with the same key merge into one segment, so the steady path gives one
    // and the detour gives three. Either way the segments reach from the first window's start to
    // the last one's end, although the windows overlap.
    EXPECT_EQ(segments.size(), middle < 0.6f ? 1u : 3u);
    EXPECT_EQ(segments.front().start, 0.0f);
    EXPECT_EQ(segments.back().end, 8.0f);
  }
}

TEST(KeyEstimation, SongKeyFromSegments) {
  // Length times confidence is 1.0 for both the first segment (2 s at 0.5) and the second (1 s at
  // 1.0); the earlier one is expected to win.
  const std::vector<KeySegment> tie = {{"first", 0, 2, 0.5f, KeyMode::Major, 7},
                                       {"second", 2, 3, 1.0f, KeyMode::Minor, 9},
                                       {"third", 3, 4, 0.0f, KeyMode::None, 0}};
  const auto key = key_from_segments(tie);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->label, "first");
  EXPECT_EQ(key->tonic, 7);
  // A segment without a key cannot supply the song key, even when it is the only one.
  EXPECT_FALSE(key_from_segments(std::vector<KeySegment>{tie[2]}));
}

// Returns the same profile for every window and a separate one for the whole song, so a test can
// make the windows fail while the whole song still has a clear key.
class ConstantSource : public KeyProfileSource {
 public:
  ConstantSource(KeyProfile window, KeyProfile whole, float duration)
      : window_(window), whole_(whole), duration_(duration) {}
  float duration() const override { return duration_; }
  KeyProfile profile(float, float) const override { return window_; }
  KeyProfile whole_song_profile() const override { return whole_; }

 private:
  KeyProfile window_, whole_;
  float duration_;
};

TEST(KeyEstimation, WeakSegmentsFallBackToWholeSong) {
  KeyProfile weak = c_major_template();
  weak.strength = 0.02f;  // below 0.03: every window has no key
  const ConstantSource source(weak, c_major_template(), 12.0f);
  const KeyAnalysis a = analyze_key(source, KeyConfig{}, "key-tracker-v2");
  for (const KeySegment& s : a.segments) EXPECT_EQ(s.mode, KeyMode::None);
  EXPECT_EQ(a.key.mode, KeyMode::Major);
  EXPECT_EQ(a.key.tonic, 0);
  // With a NaN duration the result is no key, even though the whole-song profile alone would give
  // C major.
  const ConstantSource none(weak, c_major_template(), NAN);
  EXPECT_EQ(analyze_key(none, KeyConfig{}, "l").key, KeyEstimate::none("l"));
}

ChordCandidate chord(PitchClass root, ChordType type, float score) {
  return {score, 0.0f, type, root};
}

TEST(ChordSequence, PrefersStayingOnAChord) {
  const std::vector<std::vector<ChordCandidate>> frames = {
      {chord(0, ChordType::Major, 1.0f), chord(7, ChordType::Major, 0.2f)},
      {chord(7, ChordType::Major, 1.0f), chord(0, ChordType::Major, 0.5f)}};
  // The path holds positions in each frame's list, not chords. Position 1 of the second frame is C
  // major, so staying must outweigh G major's higher score of 1.0 against 0.5.
  EXPECT_EQ(decode_chord_sequence(frames), (std::vector<std::size_t>{0, 1}));
}

TEST(ChordSequence, DegenerateInputsAndTies) {
  EXPECT_TRUE(decode_chord_sequence({}).empty());
  const std::vector<std::vector<ChordCandidate>> with_empty = {{chord(0, ChordType::Major, 1)}, {}};
  // One frame without candidates empties the whole path, not just that frame's entry.
  EXPECT_TRUE(decode_chord_sequence(with_empty).empty());
  // One frame: the last of equal emissions.
  const std::vector<std::vector<ChordCandidate>> one = {
      {chord(0, ChordType::Major, 0.5f), chord(2, ChordType::Minor, 0.5f)}};
  EXPECT_EQ(decode_chord_sequence(one), (std::vector<std::size_t>{1}));
  // The same chord twice with equal scores: the back pointer takes the earlier one.
  const std::vector<std::vector<ChordCandidate>> twice = {
      {chord(0, ChordType::Major, 0.5f), chord(0, ChordType::Major, 0.5f)},
      {chord(0, ChordType::Major, 1.0f)}};
  EXPECT_EQ(decode_chord_sequence(twice), (std::vector<std::size_t>{0, 0}));
  // The cost grows with the distance between roots on the circle of semitones: a tritone, 6 steps,
  // costs the full 0.026 and a single semitone a sixth of it.
  EXPECT_NEAR(chord_transition(chord(0, ChordType::Major, 0), chord(6, ChordType::Major, 0)),
              -0.026f, 1e-7);
  EXPECT_NEAR(chord_transition(chord(0, ChordType::Major, 0), chord(1, ChordType::Major, 0)),
              -0.026f / 6.0f, 1e-7);
}

TEST(ChordSequence, GroupsAgreeWithExhaustiveSearch) {
  // Pseudo-random lists: the grouped decoder must find the path an exhaustive
  // Viterbi over all pairs finds.
  std::uint32_t seed = 7;
  // Unsigned arithmetic wraps, so the fixed seed gives the same lists on every run. The shift
  // drops the low bits, which repeat with short periods in a generator modulo a power of two.
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<std::vector<ChordCandidate>> frames(30);
  for (auto& list : frames) {
    for (int i = 0; i < 12; ++i) {
      const auto type = static_cast<ChordType>(next() % 22);
      // Draws happen in a fixed order, since a braced list is evaluated left to right: type,
      // score, then root. NoChord takes root 0 and skips the last draw.
      list.push_back({static_cast<float>(next() % 1000) / 997.0f, 0.0f, type,
                      static_cast<PitchClass>(type == ChordType::NoChord ? 0 : next() % 12)});
    }
  }
  std::vector<float> path;
  for (const auto& c : frames[0]) path.push_back(candidate_emission(c));
  std::vector<std::vector<std::size_t>> back(frames.size());
  for (std::size_t t = 1; t < frames.size(); ++t) {
    std::vector<float> nxt;
    for (const auto& c : frames[t]) {
      float best = -INFINITY;
      std::size_t arg = 0;
      for (std::size_t l = 0; l < frames[t - 1].size(); ++l) {
        const float v = path[l] + candidate_emission(c) + chord_transition(frames[t - 1][l], c);
        // The strict comparison keeps the earliest of equal predecessors, while the choice of the
        // final state below uses >= and keeps the last. Both must match the decoder's tie rules,
        // because the paths are compared index by index.
        if (v > best) {
          best = v;
          arg = l;
        }
      }
      nxt.push_back(best);
      back[t].push_back(arg);
    }
    path = nxt;
  }
  std::size_t state = 0;
  for (std::size_t j = 0; j < path.size(); ++j) {
    if (path[j] >= path[state]) state = j;
  }
  std::vector<std::size_t> want(frames.size());
  // Walks back from the last frame; the test before the decrement lets the unsigned counter end at
  // 0. Frame 0 has no back pointers, hence the guard on t.
  for (std::size_t t = frames.size(); t-- > 0;) {
    want[t] = state;
    if (t > 0) state = back[t][state];
  }
  EXPECT_EQ(decode_chord_sequence(frames), want);
}

// Builds E minor events that differ only in bass. Each event starts at exactly the float value
// where the previous one ended, so they form one unbroken run.
std::vector<ChordEvent> run_of(std::vector<std::pair<float, PitchClass>> stretches) {
  std::vector<ChordEvent> events;
  float t = 0.0f;
  for (auto [length, bass] : stretches) {
    ChordEvent e;
    e.start = t;
    e.end = t + length;
    e.root = 4;
    e.chord_type = ChordType::Minor;
    e.bass = bass;
    events.push_back(e);
    t += length;
  }
  return events;
}

TEST(BassStabilization, ShortBassTakesTheAcceptedNeighbour) {
  struct Case {
    std::vector<std::pair<float, PitchClass>> run;
    std::vector<PitchClass> want;
  } cases[] = {
      {{{2.5f, 4}, {0.3f, 7}, {1.2f, 4}}, {4, 4, 4}},
      {{{0.45f, 0}, {0.55f, 4}}, {4, 4}},
      // C returns three times for 0.4 s: its total of 1.2 s accepts every stretch.
      {{{0.4f, 0}, {0.6f, 4}, {0.4f, 0}, {0.6f, 4}, {0.4f, 0}}, {0, 4, 0, 4, 0}},
      {{{0.3f, 0}, {0.3f, 7}, {0.3f, 0}, {0.3f, 7}, {0.3f, 0}}, {12, 12, 12, 12, 12}},
      {{{3.0f, 9}}, {9}},
  };
  for (const Case& c : cases) {
    auto events = run_of(c.run);
    // Bass values are rewritten in place, and the number of events stays the same. In the fourth
    // case C totals only 0.9 s and G 0.6 s, so no bass is accepted and every event gets 12, a
    // value outside the pitch classes 0 to 11.
    stabilize_bass(events, 0.25f);
    std::vector<PitchClass> got;
    for (const auto& e : events) got.push_back(e.bass);
    EXPECT_EQ(got, c.want);
  }
}

TEST(BassStabilization, GapsSplitRunsAndNoChordIsLeftAlone) {
  auto events = run_of({{0.3f, 7}, {2.0f, 4}});
  // Without the gap the 0.3 s of bass 7 would be a short stretch next to 2 s of bass 4 and could
  // be absorbed, as in the first case of the table above.
  events[1].start += 0.1f;  // a gap: two runs
  ChordEvent none;
  none.start = 2.5f;
  none.end = 2.6f;
  none.bass = 3;  // never touched
  events.push_back(none);
  stabilize_bass(events, 0.25f);
  EXPECT_EQ(events[0].bass, 7);  // a run of its own, as long as its whole run
  EXPECT_EQ(events[1].bass, 4);
  EXPECT_EQ(events[2].bass, 3);
}

}  // namespace
}  // namespace tonality
