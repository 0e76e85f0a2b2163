/*
 * Plays key, pedal and identified-note events into a monophonic voice state and checks which note
 * sounds and how it starts. The state keeps a table of held notes and picks one by priority; when
 * the pick changes it starts the voice again, with legato if notes overlap. A fake voice records
 * the starts, the gate and the values, and the tests read those records. The last test drives the
 * performance smoothers directly.
 */
#include "synth/mono_voice_state.h"

#include <gtest/gtest.h>

#include "fake_modular_voice.h"

namespace synth {
namespace {

using testing_voice::FakeVoice;
using State = MonoVoiceState<FakeVoice>;

// Glide stays off, so the tests vary only the legato settings and the priority, where 0 picks the
// last played note and 1 the highest key.
MonoControls controls(std::uint8_t priority, std::uint8_t legato = 1,
                      std::uint8_t legato_velocity = 0) {
  return MonoControls{GlideLaw::Off, 0.0f, 0.0f, legato, legato_velocity, 1, priority};
}

// A script of events; after each, the voice's note, or - when the voice is released.
struct Step {
  char op;  // n press, r release, p pedal down, u pedal up
  int note;
  const char* expect;  // note sounding ("64"), or "-" released
  int legato;          // -1: no new start expected; 0/1: the new start's legato flag
};

void run(State& s, std::initializer_list<Step> steps) {
  int i = 0;
  for (const Step& st : steps) {
    // The count before the event is the reference: a larger count afterwards means that the event
    // started the voice.
    const std::size_t starts = s.voice().starts.size();
    switch (st.op) {
      case 'n':
        s.note_on(static_cast<std::uint8_t>(st.note), 0.0f, 0.8f);
        break;
      case 'r':
        s.release(NoteIdentity::by_note(static_cast<std::uint8_t>(st.note)), false, 0);
        break;
      case 'p':
        s.set_sustain(true);
        break;
      case 'u':
        s.set_sustain(false);
        break;
    }
    // The current note is compared only while the gate is on; a released voice reads as "-"
    // whatever note it last had.
    const std::string now = s.voice().key_gated() ? std::to_string(s.current_note()) : "-";
    EXPECT_EQ(now, st.expect) << "step " << i;
    if (st.legato < 0) {
      EXPECT_EQ(s.voice().starts.size(), starts) << "step " << i;
    } else {
      // This must stop the script on failure, because back() on an empty list is undefined. It
      // leaves only this function, so the calling test goes on.
      ASSERT_EQ(s.voice().starts.size(), starts + 1) << "step " << i;
      EXPECT_EQ(s.voice().starts.back().legato, st.legato == 1) << "step " << i;
    }
    ++i;
  }
}

TEST(MonoVoiceState, LastPlayedFallsBackWithLegato) {
  State s(FakeVoice{}, controls(0));
  run(s, {{'n', 60, "60", 0},
          {'n', 64, "64", 1},
          {'n', 67, "67", 1},
          {'r', 67, "64", 1},
          {'r', 64, "60", 1},
          {'r', 60, "-", -1}});
}

TEST(MonoVoiceState, HighestKeyStaysOnTheTopNote) {
  State s(FakeVoice{}, controls(1));
  // Key 60 is held silently below 67 and causes no start. It takes over, with legato, once 67 is
  // released.
  run(s, {{'n', 67, "67", 0}, {'n', 60, "67", -1}, {'r', 67, "60", 1}, {'r', 60, "-", -1}});
}

TEST(MonoVoiceState, PedalKeepsReleasedNotesUntilItLifts) {
  State s(FakeVoice{}, controls(0));
  // The pedal keeps 62 as the last played note after its release, so no fallback to 60 occurs.
  // Lifting the pedal drops both notes together, without a short start of 60 in between.
  run(s, {{'p', 0, "-", -1},
          {'n', 60, "60", 0},
          {'r', 60, "60", -1},
          {'n', 62, "62", 1},
          {'r', 62, "62", -1},
          {'u', 0, "-", -1}});
  EXPECT_EQ(s.held().count(), 0u);
}

TEST(MonoVoiceState, RepressOfThePlayingKeyRestartsIt) {
  State s(FakeVoice{}, controls(0));
  run(s, {{'n', 60, "60", 0}, {'n', 60, "60", 1}});
  // The key is held once however often it is pressed, so one release empties the table and the
  // next press starts without legato.
  s.release(NoteIdentity::by_note(60), false, 0);
  run(s, {{'n', 60, "60", 0}});
}

TEST(MonoVoiceState, LegatoVelocityKeepsOrFollows) {
  for (std::uint8_t follow : {0, 1}) {
    State s(FakeVoice{}, controls(0, 1, follow));
    s.note_on(60, 0.0f, 0.9f);
    s.note_on(62, 0.0f, 0.3f);
    // Both notes overlap, so the second start is legato: with 0 the voice keeps 0.9 from the first
    // note, with 1 it takes 0.3.
    EXPECT_FLOAT_EQ(s.voice().velocity, follow ? 0.3f : 0.9f);
  }
  // With legato off, the second note is still reported as overlapping, but the envelope restarts
  // for it as well.
  State off(FakeVoice{}, controls(0, 0));
  off.note_on(60, 0.0f, 0.9f);
  off.note_on(62, 0.0f, 0.3f);
  EXPECT_FALSE(off.voice().starts.back().legato);
  EXPECT_TRUE(off.voice().starts.back().overlapping);
  EXPECT_EQ(off.voice().envelope_restarts, 2);
}

TEST(MonoVoiceState, TableLimits) {
  State s(FakeVoice{}, controls(0));
  for (int i = 0; i < 64; ++i) {
    // The 64 entries share note 60 and differ only in their identity, so equal note numbers do not
    // merge them.
    EXPECT_TRUE(s.start_identified({{}, static_cast<std::uint64_t>(100 + i), 0.0f, 0.5f, 60}, {}));
  }
  // The identified notes have their own limit of 64. The 128 plain notes still fit afterwards,
  // which makes 192 in all.
  EXPECT_FALSE(s.start_identified({{}, 999, 0.0f, 0.5f, 60}, {}));
  for (int i = 0; i < 128; ++i) EXPECT_TRUE(s.note_on(static_cast<std::uint8_t>(i), 0.0f, 0.5f));
  EXPECT_EQ(s.held().count(), 192u);
  // The 193rd held note is ignored: the voice stays where it was.
  const std::uint8_t playing = s.current_note();
  const std::size_t starts = s.voice().starts.size();
  EXPECT_FALSE(s.start_identified({{}, 5000, 0.0f, 0.5f, 2}, {}));
  EXPECT_EQ(s.current_note(), playing);
  EXPECT_EQ(s.voice().starts.size(), starts);
}

TEST(MonoVoiceState, IdentifiedStartsValuesAndZeroVelocity) {
  State s(FakeVoice{}, controls(0));
  // Values are limited at the start: 200 becomes 120, 2 becomes 1, NaN becomes 0, and note 200
  // becomes 127.
  ASSERT_TRUE(s.start_identified({{200.0f, 0.5f, 2.0f, NAN}, 7, 0.0f, 0.5f, 200},
                                 {0.0f, 0.25f, 0.0f, 0.0f}));
  EXPECT_EQ(s.current_note(), 127);
  ASSERT_TRUE(s.voice().starts.back().values);
  EXPECT_EQ(*s.voice().starts.back().values, (std::array<float, 4>{120.0f, 0.5f, 1.0f, 0.0f}));
  // A start sets the current expression at once, while a later change of the values, as below,
  // sets a target.
  EXPECT_EQ(s.voice().perf.second[1].current, 0.25);
  EXPECT_TRUE(s.voice().perf.expression_present);
  EXPECT_FALSE(s.start_identified({{}, 7, 0.0f, 0.5f, 60}, {}));  // already held

  EXPECT_TRUE(s.set_voice_values(7, {1.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(s.voice().perf.first[0].target, 1.0);
  // Four zeros count as no expression, so the flag falls again.
  EXPECT_TRUE(s.set_voice_expression(7, {0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(s.voice().perf.expression_present);
  EXPECT_FALSE(s.set_voice_values(8, {}));

  EXPECT_TRUE(s.start_identified({{}, 7, 0.0f, 0.0f, 60}, {}));  // velocity 0 releases 7
  EXPECT_FALSE(s.voice().key_gated());
  EXPECT_EQ(s.held().count(), 0u);
}

TEST(MonoVoiceState, HoldTagsKeepReleasedIdentities) {
  State s(FakeVoice{}, controls(0));
  s.start_identified({{}, 1, 0.0f, 0.5f, 60}, {});
  // The release leaves the note held under tag 4. Lifting tag 3 does nothing to it; lifting tag 4
  // ends the gate.
  EXPECT_TRUE(s.release(NoteIdentity::identified(1), true, 4));
  EXPECT_TRUE(s.voice().key_gated());  // the tag holds it
  s.release_hold_tag(3);
  EXPECT_TRUE(s.voice().key_gated());
  s.release_hold_tag(4);
  EXPECT_FALSE(s.voice().key_gated());
  // The note has left the held table, but the voice still belongs to identity 1, so its release is
  // recognised. Identity 2 is unknown.
  EXPECT_TRUE(s.release(NoteIdentity::identified(1), false, 0));  // playing still, ringing
  EXPECT_FALSE(s.release(NoteIdentity::identified(2), false, 0));
}

TEST(MonoVoiceState, ControlsAreCheckedAndThePriorityReappliesAtOnce) {
  State bad(FakeVoice{}, MonoControls{GlideLaw::Exponential, 0.0f, 0.0f, 0, 1, 0, 2});
  // Refused controls at construction give way to defaults, and the voice receives the same
  // defaults.
  EXPECT_EQ(bad.controls().glide_law, GlideLaw::Off);
  EXPECT_EQ(bad.controls().note_priority, 0);
  EXPECT_EQ(bad.voice().glide.glide_law, GlideLaw::Off);

  State s(FakeVoice{}, controls(0));
  s.note_on(70, 0.0f, 0.5f);
  s.note_on(50, 0.0f, 0.5f);
  EXPECT_EQ(s.current_note(), 50);
  // A refused set leaves the earlier controls in force: it asks for the highest key, yet 50 keeps
  // sounding over 70.
  s.set_controls(MonoControls{GlideLaw::Linear, 2e9f, 0.0f, 1, 0, 1, 1});  // refused
  EXPECT_EQ(s.current_note(), 50);
  // Both keys are still held, so the new priority moves the voice to 70 without a key event.
  s.set_controls(controls(1));
  EXPECT_EQ(s.current_note(), 70);
  EXPECT_EQ(s.voice().glide.note_priority, 1);
}

TEST(PerformanceSmoothers, VoiceStartsSetTheValueSets) {
  PerformanceSmoothers p;
  p.set_input(0, 0.5);
  p.set_input(1, NAN);
  // A start without legato jumps the global smoother to the input and latches that input. Without
  // voice values the set is not marked as set up.
  p.begin_voice_values(false, std::nullopt);
  EXPECT_EQ(p.global[0].current, 0.5);
  EXPECT_EQ(p.latched[0], 0.5);
  EXPECT_FALSE(p.set_up);
  // Setting an input only stores it; the smoothers take it up at a voice start.
  p.set_input(0, 0.9);
  // A legato takeover before any voice values: glide from the latched to the new input.
  p.begin_voice_values(true, std::array<float, 4>{1.0f, 2.0f, NAN, 4.0f});
  EXPECT_EQ(p.global[0].current, 0.5);
  EXPECT_EQ(p.global[0].target, 0.9);
  EXPECT_TRUE(p.set_up);
  EXPECT_EQ(p.first[1].current, 2.0);
  EXPECT_EQ(p.first[2].current, 0.0);
  // Once set up, another takeover leaves the global smoothers.
  p.set_input(0, 0.1);
  p.begin_voice_values(true, std::array<float, 4>{});
  EXPECT_EQ(p.global[0].target, 0.9);
  // A start without legato jumps to the stored 0.1 and latches it again, even after set-up.
  p.begin_voice_values(false, std::array<float, 4>{});
  EXPECT_EQ(p.global[0].current, 0.1);
  EXPECT_EQ(p.latched[0], 0.1);
}

}  // namespace
}  // namespace synth
