/*
 * Drives a single guitar string model through notes, pedal changes, stops, new layouts and resets,
 * and checks both the state it reports and the audio it renders. Control calls show in the
 * reported state at once, while fades, the tail countdown and decay progress as frames are
 * rendered, so the tests alternate calls with rendering. A string sounds one note at a time: a
 * different note moves the old sound into a short tail, and several tests follow that handover.
 */
#include "synth/guitar_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "string_signal.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// At this rate 48 frames last one millisecond, which is how the frame counts below translate into
// time: 144 frames are 3 ms and 2400 are 50 ms.
constexpr float kRate = 48000.0f;

GuitarStringParams params(std::uint8_t open, std::uint8_t capo) {
  GuitarStringParams p;
  p.open_note = open;
  p.capo = capo;
  return p;
}

InstrumentSpec spec_with(const GuitarStringParams& p) {
  InstrumentSpec s;
  s.kind = InstrumentKind::GuitarString;
  s.params = p;
  return s;
}

// Renders both channels but returns the left one. The model keeps its state, so successive calls
// give consecutive stretches of sound.
std::vector<float> play(GuitarStringModel& m, std::size_t frames) {
  std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
  m.render(l, r);
  return l;
}

TEST(GuitarString, PlaysOnlyTheFrettedRange) {
  struct Case {
    std::uint8_t note;
    bool plays;
    StringPosition position;
  };
  // Open note 40 with the capo at 2 makes 42 the lowest playable note. The top stays at 64, which
  // is 24 frets above the open note, so the capo narrows the range instead of shifting it.
  const Case cases[] = {
      {41, false, StringPosition::None},   {42, true, StringPosition::AtCapo},
      {43, true, StringPosition::Fretted}, {64, true, StringPosition::Fretted},
      {65, false, StringPosition::None},   {127, false, StringPosition::None},
  };
  for (const Case& c : cases) {
    GuitarStringModel m(kRate, params(40, 2));
    m.note_on(c.note, 0.0f, 0.8f);
    EXPECT_EQ(m.is_note_active(c.note), c.plays) << int(c.note);
    EXPECT_EQ(m.position(), c.position) << int(c.note);
    if (c.plays) {
      // Frets count from the capo: note 64 reports 64 - 42 = 22.
      EXPECT_EQ(m.fret(), c.note - 42);
    }
  }
  GuitarStringModel open(kRate, params(40, 0));
  open.note_on(40, 0.0f, 0.8f);
  EXPECT_EQ(open.position(), StringPosition::Open);
  // Unplayable strings and offsets are ignored without a word.
  for (GuitarStringParams bad : {params(23, 0), params(97, 0), params(40, 13)}) {
    GuitarStringModel m(kRate, bad);
    // Trying all 128 MIDI notes shows that a bad layout leaves no pitch playable.
    for (int n = 0; n < 128; ++n) m.note_on(static_cast<std::uint8_t>(n), 0.0f, 1.0f);
    EXPECT_TRUE(m.is_idle());
  }
  GuitarStringModel m(kRate, params(40, 0));
  // A NaN detune or a NaN velocity drops the note before it can start the string.
  m.note_on(50, NAN, 1.0f);
  m.note_on(50, 0.0f, NAN);
  EXPECT_TRUE(m.is_idle());
}

TEST(GuitarString, FretTableInterpolates) {
  using S = StringPosition;
  const FretFactors row7{1.08f, -0.025f, 0.92f}, row12{1.02f, 0.01f, 1.04f};
  // Mirrors the interpolation between two table rows; the results are compared exactly, so the
  // order of operations matters.
  const auto at = [](const FretFactors& a, const FretFactors& b, float t) {
    return FretFactors{a.decay + (b.decay - a.decay) * t,
                       a.damping_offset + (b.damping_offset - a.damping_offset) * t,
                       a.attack + (b.attack - a.attack) * t};
  };
  EXPECT_EQ(GuitarStringModel::fret_factors(S::Open, 0, 0), FretFactors{});
  EXPECT_EQ(GuitarStringModel::fret_factors(S::AtCapo, 0, 3), (FretFactors{1.04f, 0.025f, 1.08f}));
  EXPECT_EQ(GuitarStringModel::fret_factors(S::Fretted, 1, 0), (FretFactors{0.88f, 0.065f, 1.22f}));
  // Fret 10 lies between the rows for 7 and 12, at (10 - 7) / (12 - 7) = 0.6.
  EXPECT_EQ(GuitarStringModel::fret_factors(S::Fretted, 10, 0), at(row7, row12, 0.6f));
  // The capo offset is added before the lookup, so fret 7 above a capo at 3 reads the table at 10
  // as well.
  EXPECT_EQ(GuitarStringModel::fret_factors(S::Fretted, 7, 3), at(row7, row12, 0.6f));
  EXPECT_EQ(GuitarStringModel::fret_factors(S::Fretted, 24, 0),
            (FretFactors{0.92f, 0.045f, 1.14f}));
}

TEST(GuitarString, PlaysTheNotesPitch) {
  for (std::uint8_t note : {40, 52, 64}) {
    GuitarStringModel m(kRate, params(40, 0));
    m.note_on(note, 0.0f, 1.0f);
    const std::vector<float> out = play(m, 9600);
    // Equal temperament from A4: note 52 gives 440 * 2^(-17/12), about 164.8 Hz.
    const double hz = 440.0 * std::exp2((note - 69) / 12.0);
    // The first 50 ms are skipped to keep the attack out of the measurement. Searching a factor of
    // 1.5 either way excludes the octaves at half and twice the pitch.
    const double f = testing_signal::pitch_hz(std::span<const float>(out).subspan(2400), kRate,
                                              hz / 1.5, hz * 1.5);
    // A ratio error of 0.003 is about 5 cents.
    EXPECT_NEAR(f / hz, 1.0, 3e-3) << int(note);
  }
}

TEST(GuitarString, SameNoteReplucksAndAnotherHandsOver) {
  GuitarStringModel m(kRate, params(40, 0));
  EXPECT_EQ(m.tail_length(), 192u);
  m.note_on(52, 0.0f, 0.8f);
  play(m, 2400);
  m.note_on(52, 0.0f, 0.8f);
  // Replucking the same note keeps the string in place, so no tail starts.
  EXPECT_EQ(m.tail_left(), 0u);
  m.note_on(52, 20.0f, 0.8f);  // another detune is another note
  EXPECT_EQ(m.tail_left(), 192u);
  const std::vector<float> a = play(m, 96);
  EXPECT_EQ(m.tail_left(), 96u);
  m.note_on(55, 0.0f, 0.8f);
  // The previous tail still had 96 frames to go; a new handover restarts the count at the full 192
  // instead of adding to it.
  EXPECT_EQ(m.tail_left(), 192u);
  EXPECT_TRUE(m.is_note_active(55));
  EXPECT_FALSE(m.is_note_active(52));
  // The handed-over sound carries on: the output does not drop to the fresh pluck's start.
  const std::vector<float> b = play(m, 4);
  EXPECT_GT(testing_signal::peak(b), 0.0);
}

TEST(GuitarString, PedalHoldsTheNoteUntilItLifts) {
  GuitarStringModel m(kRate, params(40, 0)), held_key(kRate, params(40, 0));
  ASSERT_TRUE(m.handles_sustain());
  m.set_sustain(true);
  // Both models get identical calls up to the key release, which lets their output be compared
  // sample for sample.
  for (GuitarStringModel* s : {&m, &held_key}) {
    s->note_on(52, 0.0f, 1.0f);
    play(*s, 2400);
  }
  m.note_off(52);
  EXPECT_FALSE(m.releasing());
  // With the pedal down the released note rings exactly as one whose key is held.
  EXPECT_EQ(play(m, 9600), play(held_key, 9600));
  // Lifting the pedal carries out the release that the earlier note_off left pending.
  m.set_sustain(false);
  EXPECT_TRUE(m.releasing());
  EXPECT_FLOAT_EQ(m.string().decay_seconds(), 0.11f);
  const std::vector<float> after = play(m, 9600);
  const std::span<const float> a(after);
  // Compares the last 50 ms with the first 50 ms after the pedal lifts; a ratio below 0.01 means a
  // drop of more than 40 dB.
  EXPECT_LT(testing_signal::rms(a.subspan(7200)) / testing_signal::rms(a.subspan(0, 2400)), 0.01);
}

TEST(GuitarString, VelocityZeroReleasesTheHeldNote) {
  GuitarStringModel m(kRate, params(40, 0));
  m.note_on(47, 0.0f, 1.0f);
  m.note_on(48, 0.0f, 0.0f);  // not the held note
  EXPECT_FALSE(m.releasing());
  // Zero velocity acts as a note-off, and only for the note that is held.
  m.note_on(47, 0.0f, 0.0f);
  EXPECT_TRUE(m.releasing());
  play(m, 48000);
  EXPECT_TRUE(m.is_idle());
}

TEST(GuitarString, StopAllIsSilentWithinThreeMilliseconds) {
  GuitarStringModel m(kRate, params(40, 0));
  m.note_on(45, 0.0f, 1.0f);
  play(m, 960);
  m.stop_all();
  const std::vector<float> out = play(m, 480);
  EXPECT_TRUE(m.is_idle());
  // Sound in the first 1.5 ms shows that the stop fades rather than cuts. From 3 ms on, the
  // samples must be exactly zero.
  EXPECT_GT(testing_signal::peak(std::span<const float>(out).subspan(0, 72)), 0.0);
  EXPECT_EQ(testing_signal::peak(std::span<const float>(out).subspan(144)), 0.0);
  m.note_on(45, 0.0f, 1.0f);
  EXPECT_TRUE(m.is_note_active(45));
}

TEST(GuitarString, NewStringLayoutHandsTheSoundOverAndFreesTheKey) {
  GuitarStringModel m(kRate, params(40, 0));
  m.note_on(50, 0.0f, 1.0f);
  play(m, 480);
  GuitarStringParams same = params(40, 0);
  same.settings.body_size = 1.3f;
  m.apply_spec(spec_with(same));  // settings only: the note stays placed
  EXPECT_TRUE(m.is_note_active(50));
  EXPECT_EQ(m.tail_left(), 0u);
  GuitarStringParams capo = params(40, 3);
  capo.settings.seed = 11;
  m.apply_spec(spec_with(capo));
  // Moving the capo changes the pitch layout, so the old sound goes to the tail at full length and
  // no note stays placed on the string.
  EXPECT_EQ(m.tail_left(), m.tail_length());
  EXPECT_EQ(m.position(), StringPosition::None);
  EXPECT_FALSE(m.is_note_active(50));
  // The new seed takes effect together with the layout.
  EXPECT_EQ(m.string().initial_seed(), GuitarVoice::noise_seed(0, 11));
  EXPECT_TRUE(m.mono_voice_sounding());  // the tail and the body still ring
  play(m, 24000);
  EXPECT_TRUE(m.is_idle());
}

TEST(GuitarString, NoteDuringAStopFadesBackIn) {
  GuitarStringModel m(kRate, params(40, 0));
  m.note_on(50, 0.0f, 1.0f);
  play(m, 960);
  m.stop_all();
  play(m, 72);  // half way down
  // This note arrives with the stop fade still running, and the end of that fade must not silence
  // it.
  m.note_on(52, 0.0f, 1.0f);
  play(m, 480);
  EXPECT_TRUE(m.is_note_active(52));
  // Measured 10 ms after the new note, well past the 3 ms fade, so the level cannot come from the
  // stopped one.
  const std::vector<float> later = play(m, 480);
  EXPECT_GT(testing_signal::rms(later), 1e-3);
}

TEST(GuitarString, TwinsRenderAlikeAndResetGivesANewString) {
  GuitarStringParams p = params(45, 1);
  p.string_index = 3;
  p.settings.pan = -0.3f;
  // The second note lands while the first still rings, so the comparison covers a handover as well
  // as a plain pluck.
  const auto drive = [](GuitarStringModel& m) {
    m.note_on(50, 0.0f, 0.9f);
    std::vector<float> out = play(m, 1500);
    m.note_on(53, 0.0f, 0.7f);
    const std::vector<float> more = play(m, 1500);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  GuitarStringModel a(kRate, p), b(kRate, p);
  const std::vector<float> first = drive(a);
  EXPECT_EQ(first, drive(b));
  a.reset();
  EXPECT_TRUE(a.is_idle());
  // Exact equality requires reset to restore everything that shapes the samples, including the
  // state behind the pluck noise.
  EXPECT_EQ(drive(a), first);
}

TEST(GuitarString, AudioThreadOperationsDoNotAllocate) {
  GuitarStringModel m(kRate, params(40, 0));
  std::vector<float> l(1000), r(1000);
  GuitarStringParams q = params(38, 3);
  q.settings.seed = 4;
  const InstrumentSpec spec = spec_with(q);
  // Counting starts after the model, buffers and spec exist, so their own allocations stay out of
  // the total.
  testing_support::AllocationCounter counter;
  for (int round = 0; round < 3; ++round) {
    // Eighteen notes without rendering in between force handovers while an earlier tail is still
    // pending.
    for (std::uint8_t n = 42; n < 60; ++n) m.note_on(n, 0.0f, 0.7f);
    m.render(l, r);
    m.apply_spec(spec);
    m.set_sustain(true);
    m.note_off(59);
    m.set_sustain(false);
    m.render(l, r);
    m.release_all();
    m.stop_all();
    m.render(l, r);
    m.reset();
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
