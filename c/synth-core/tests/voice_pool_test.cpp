/*
 * Drives a voice pool with a minimal voice and checks which voice each note takes, what keeps it
 * held and when it is released. Notes are started either by number or by a caller's identity, and
 * a voice can be held by its key, by the pedal or by a tag. The pool learns whether a voice is
 * free by asking the voice, so tests end a sound by setting its state to idle. Scripts compare the
 * states of all voices after each step, and later tests cover value limits, queries and
 * allocation.
 */
#include "synth/voice_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

// A voice reduced to its three answers: idle, gated (key-held) or ringing (released).
struct TinyVoice {
  // The order matters: `states` uses the value as an index into its letters.
  enum State { Idle, Gated, Ringing } state = Idle;
  int starts = 0;
  std::array<float, 4> lanes{};
  std::array<float, 4> expression{};
  // Makes `start` leave the voice idle, to stand for a start that produces no sound.
  bool silent_start = false;

  bool sounding() const { return state != Idle; }
  bool key_gated() const { return state == Gated; }
  // A ringing voice never falls idle by itself here; a test has to set that.
  void release() { state = Ringing; }
  void start() {
    ++starts;
    state = silent_start ? Idle : Gated;
  }
};

using Pool = VoicePool<TinyVoice>;

// With `stack` set, a repeated note takes another voice instead of restarting the one it already
// has.
Pool pool_of(std::size_t n, bool stack = false) {
  return Pool(std::vector<TinyVoice>(n), stack);
}

std::optional<std::size_t> play(Pool& p, std::uint8_t note) {
  return p.note_on(note, [](TinyVoice& v) { v.start(); });
}

// The callback stores the lanes as the pool hands them over, so a test can see what limiting was
// applied.
bool start_id(Pool& p, std::uint64_t id, std::uint8_t note, std::array<float, 4> lanes = {}) {
  return p.start_identified(id, note, lanes,
                            [](TinyVoice& v, std::uint8_t, std::array<float, 4> l) {
                              v.start();
                              v.lanes = l;
                            });
}

std::string states(const Pool& p) {
  std::string s;
  for (const TinyVoice& v : p.voices()) s += "-GR"[v.state];
  return s;
}

// Each script is a sequence of steps on a fresh pool of four voices; after each step
// the voice states read as one letter each: - idle, G gated, R ringing (released).
struct Step {
  char op;  // n note on, f note off, p pedal down, u pedal up, i identified start,
            // r identified release, k release keeping tag 7, t release tag 7, x silence,
            // c clear, a release all
  int arg;
  std::string expect;
  // Left at -1, the step does not check which voice was taken.
  int voice = -1;  // the voice a note on took
};

TEST(VoicePoolScripts, AllocationStealingAndHolds) {
  struct Script {
    const char* name;
    bool stack;
    std::vector<Step> steps;
  };
  // In the tag script, voice 0 outlives its release because tag 7 holds it, and it rings once the
  // tag goes. Identity 6 then takes idle voice 1 ahead of the ringing one. With pedal and tag both
  // holding voice 1, dropping the tag changes nothing and only the pedal going up releases it. In
  // the least-recently-used script, note 62 takes voice 2 although 0 and 1 are silent too, because
  // those were used later than it; `clear` resets that order but leaves the sounding voice alone.
  const Script scripts[] = {
      {"fills in order, a fifth note steals the oldest",
       false,
       {{'n', 60, "G---", 0},
        {'n', 62, "GG--", 1},
        {'n', 64, "GGG-", 2},
        {'n', 65, "GGGG", 3},
        {'n', 67, "GGGG", 0}}},
      {"a released voice is taken before a held one",
       false,
       {{'n', 60, "G---"},
        {'n', 62, "GG--"},
        {'n', 64, "GGG-"},
        {'n', 65, "GGGG"},
        {'f', 64, "GGRG"},
        {'n', 70, "GGGG", 2}}},
      {"a repeated note restarts its voice", false, {{'n', 60, "G---", 0}, {'n', 60, "G---", 0}}},
      {"stacked repeats take a new voice; note offs release newest first",
       true,
       {{'n', 60, "G---", 0}, {'n', 60, "GG--", 1}, {'f', 60, "GR--"}, {'f', 60, "RR--"}}},
      {"pedal keeps a released key until it goes up",
       false,
       {{'p', 0, "----"},
        {'n', 60, "G---"},
        {'f', 60, "G---"},
        {'u', 0, "R---"},
        {'u', 0, "R---"}}},
      {"tag 7 holds until released, the pedal as a second holder",
       false,
       {{'i', 5, "G---"},
        {'k', 5, "G---"},
        {'t', 7, "R---"},
        {'i', 6, "RG--"},
        {'p', 0, "RG--"},
        {'k', 6, "RG--"},
        {'t', 7, "RG--"},
        {'u', 0, "RR--"}}},
      {"a free voice is least recently used; clear starts over at voice 0",
       false,
       {{'n', 60, "G---", 0},
        {'n', 61, "GG--", 1},
        {'x', 0, "----"},
        {'n', 62, "--G-", 2},
        {'c', 0, "--G-"},
        {'x', 0, "----"},
        {'n', 63, "G---", 0}}},
      {"release all releases every gated voice and lifts the pedal",
       false,
       {{'n', 60, "G---"}, {'p', 0, "G---"}, {'n', 61, "GG--"}, {'a', 0, "RR--"}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    Pool pool = pool_of(4, s.stack);
    int index = 0;
    for (const Step& step : s.steps) {
      SCOPED_TRACE(index++);
      // Stays empty for every step but a note on, so an expected voice makes sense only there.
      std::optional<std::size_t> took;
      switch (step.op) {
        case 'n':
          took = play(pool, static_cast<std::uint8_t>(step.arg));
          break;
        case 'f':
          pool.note_off(static_cast<std::uint8_t>(step.arg));
          break;
        case 'p':
          pool.set_sustain(true);
          break;
        case 'u':
          pool.set_sustain(false);
          break;
        case 'i':
          EXPECT_TRUE(start_id(pool, static_cast<std::uint64_t>(step.arg), 60));
          break;
        case 'r':
          pool.release_identified(static_cast<std::uint64_t>(step.arg), false, 0);
          break;
        case 'k':
          EXPECT_TRUE(pool.release_identified(static_cast<std::uint64_t>(step.arg), true, 7));
          break;
        case 't':
          pool.release_hold_tag(static_cast<std::uint8_t>(step.arg));
          break;
        case 'x':
          // The pool is not told, so the next allocation has to notice the silence from the voices
          // themselves.
          for (TinyVoice& v : pool.voices()) v.state = TinyVoice::Idle;
          break;
        case 'c':
          pool.clear();
          break;
        case 'a':
          pool.release_all();
          break;
      }
      EXPECT_EQ(states(pool), step.expect);
      if (step.voice >= 0) { EXPECT_EQ(took, static_cast<std::size_t>(step.voice)); }
    }
  }
}

TEST(VoicePoolIdentities, StartsReleasesAndLanes) {
  Pool pool = pool_of(2);
  // Out-of-range input is limited, not refused: note 200 becomes 127, and the lanes become 120, 1,
  // 0 for the NaN and 0 for the -1.
  EXPECT_TRUE(start_id(pool, 9, 200, {200.0f, 2.0f, NAN, -1.0f}));
  EXPECT_EQ(pool.notes()[0], 127);
  EXPECT_EQ(pool.voice(0).lanes, (std::array<float, 4>{120.0f, 1.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(start_id(pool, 9, 60));  // still sounding: refused
  EXPECT_TRUE(pool.is_identity_active(9));
  EXPECT_FALSE(pool.is_note_active(127));  // identified voices are not notes
  // Identified starts never reuse a voice by note.
  play(pool, 64);
  // The plain note took the free voice 1, which therefore has no identity.
  EXPECT_FALSE(pool.identity(1).has_value());
  pool.release_identified(9, false, 0);
  EXPECT_EQ(states(pool), "RG");
  pool.voice(0).state = TinyVoice::Idle;
  EXPECT_TRUE(start_id(pool, 9, 60));  // silent again: starts anew
  EXPECT_FALSE(pool.release_identified(77, false, 0));
  // The first lane is limited to 120 either way, so -500 arrives as -120.
  EXPECT_TRUE(pool.set_voice_values(9, {-500.0f, 0.5f, 0.5f, 0.5f},
                                    [](TinyVoice& v, auto l) { v.lanes = l; }));
  EXPECT_EQ(pool.voice(0).lanes[0], -120.0f);
  EXPECT_TRUE(pool.set_voice_expression(9, {1.0f, NAN, 0.25f, 4.0f},
                                        [](TinyVoice& v, auto l) { v.expression = l; }));
  EXPECT_EQ(pool.voice(0).expression, (std::array<float, 4>{1.0f, 0.0f, 0.25f, 1.0f}));
  // No voice carries identity 123, so nothing is set and the call reports false.
  EXPECT_FALSE(pool.set_voice_values(123, {}, [](TinyVoice&, auto) {}));
}

TEST(VoicePoolIdentities, StartWithExpressionAndZeroVelocity) {
  Pool pool = pool_of(2);
  const auto start = [](TinyVoice& v, std::uint8_t, std::array<float, 4>) { v.start(); };
  const auto express = [](TinyVoice& v, std::array<float, 4> e) { v.expression = e; };
  // Expression is limited like the other values: NaN gives 0, 3 gives 1 and -2 gives 0.
  EXPECT_TRUE(pool.start_identified_with_expression(3, 60, 1.0f, {}, {NAN, 3.0f, 0.5f, -2.0f}, 0,
                                                    start, express));
  EXPECT_EQ(pool.voice(0).expression, (std::array<float, 4>{0.0f, 1.0f, 0.5f, 0.0f}));
  // Velocity 0.003 rounds to step 0 of 127: a release of that identity.
  EXPECT_TRUE(pool.start_identified_with_expression(3, 60, 0.003f, {}, {}, 0, start, express));
  EXPECT_EQ(states(pool), "R-");
  // Identity 4 is not sounding, so the same zero velocity finds nothing to release and reports
  // false.
  EXPECT_FALSE(pool.start_identified_with_expression(4, 60, 0.003f, {}, {}, 0, start, express));
  // A start that does not sound is accepted and takes no expression.
  pool.voice(1).silent_start = true;
  // The nines mark the voice: had the expression been applied, they would have turned into ones.
  // Voice 0 is still ringing, so the start goes to voice 1.
  pool.voice(1).expression = {9, 9, 9, 9};
  EXPECT_TRUE(
      pool.start_identified_with_expression(5, 61, 0.5f, {}, {1, 1, 1, 1}, 0, start, express));
  EXPECT_EQ(pool.voice(1).expression, (std::array<float, 4>{9, 9, 9, 9}));
}

TEST(VoicePoolQueries, FindVoiceByQuery) {
  Pool pool = pool_of(3);
  play(pool, 60);
  start_id(pool, 42, 61);
  play(pool, 62);
  pool.note_off(62);
  // Newest goes by the latest start and includes released voices, so note 62 on voice 2 is found
  // though its key is up.
  const auto newest = pool.find_voice({VoiceQueryKind::Newest});
  ASSERT_TRUE(newest.has_value());
  EXPECT_EQ(newest->index, 2);
  EXPECT_TRUE(newest->released);
  const auto by_id = pool.find_voice({VoiceQueryKind::ByIdentity, 0, 42});
  ASSERT_TRUE(by_id.has_value());
  EXPECT_EQ(by_id->index, 1);
  EXPECT_EQ(by_id->identity, 42u);
  EXPECT_EQ(by_id->note, 61);
  EXPECT_FALSE(pool.find_voice({VoiceQueryKind::ByIndex, 3}).has_value());
  // An index within the pool still finds nothing when its voice is silent.
  pool.voice(0).state = TinyVoice::Idle;
  EXPECT_FALSE(pool.find_voice({VoiceQueryKind::ByIndex, 0}).has_value());
  EXPECT_FALSE(pool_of(0).choose_voice(60, true).has_value());
}

// Both stacked voices of note 60 lose their key in one call, where `note_off` would release one at
// a time. The pedal keeps them gated until it goes up, and note 61 stays gated after that because
// its key is still down.
TEST(VoicePoolQueries, NoteOffAllReleasesEveryKeyHeldVoiceOfTheNote) {
  Pool pool = pool_of(3, true);
  play(pool, 60);
  play(pool, 60);
  play(pool, 61);
  pool.set_sustain(true);
  pool.note_off_all(60, [](const TinyVoice& v) { return v.key_gated(); });
  EXPECT_EQ(states(pool), "GGG");
  EXPECT_FALSE(pool.holds()[0].key_down);
  pool.set_sustain(false);
  EXPECT_EQ(states(pool), "RRG");
}

// The bookkeeping size must equal the number of voices; 3 voices with a size of 4 abort.
TEST(VoicePoolDeath, BankSizeMismatchIsABrokenInvariant) {
  EXPECT_EQ(Pool::with_voices(std::vector<TinyVoice>(3), 3).size(), 3u);
  EXPECT_DEATH(Pool::with_voices(std::vector<TinyVoice>(3), 4), "bookkeeping size");
}

TEST(VoicePoolQueries, OperationsDoNotAllocate) {
  Pool pool = pool_of(64);
  // Created after the pool, so the memory the pool takes when built is not counted.
  testing_support::AllocationCounter counter;
  for (int round = 0; round < 20; ++round) {
    // 80 different notes on 64 voices force the pool to steal, so that path is covered by the
    // count as well.
    for (int n = 0; n < 80; ++n) play(pool, static_cast<std::uint8_t>(n));
    pool.set_sustain(true);
    for (int n = 0; n < 80; ++n) pool.note_off(static_cast<std::uint8_t>(n));
    // Each round uses a new identity, so the start cannot be refused as still sounding.
    start_id(pool, 1000 + static_cast<std::uint64_t>(round), 60);
    pool.release_identified(1000 + static_cast<std::uint64_t>(round), true, 3);
    pool.release_hold_tag(3);
    pool.set_sustain(false);
    pool.find_voice({});
    pool.release_all();
    pool.clear();
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
