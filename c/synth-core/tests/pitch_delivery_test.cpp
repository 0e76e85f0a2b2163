/*
 * Checks how a note's frequency, bend and two per-frame offsets become the frequency delivered for
 * each frame. retarget() sets the note and advance() steps one frame; in most glide tests a first
 * note is delivered before the second retarget, to fix where the glide starts. A glide is held as
 * a semitone offset from that start, moving towards a target. The Polyphonic law carries no glide
 * state, and its held answers are compared with those of newly built deliveries.
 */
#include "synth/pitch_delivery.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

// The unit of rise and fall depends on the law: semitones per second for Linear, time constants in
// milliseconds for Exponential. Application 0 lets any later note glide, while 1 asks for
// overlapping notes.
GlideSettings glide(GlideLaw law, float rise, float fall, std::uint8_t application) {
  GlideSettings s;
  s.glide_law = law;
  s.rise = rise;
  s.fall = fall;
  s.glide_application = application;
  return s;
}

TEST(PitchDelivery, FirstNoteSoundsAtOnce) {
  PitchDelivery p(48000.0f, glide(GlideLaw::Linear, 24.0f, 24.0f, 0));
  // Even as a legato note, the first one has no earlier pitch to glide from, so it starts settled
  // on its own frequency.
  p.retarget(57, 220.0, 0.0, true);
  EXPECT_EQ(p.advance(0.0, 0.0), 220.0);
  EXPECT_TRUE(p.glide()->settled);
}

TEST(PitchDelivery, LegatoOctaveGlidesLinearlyOverTheRate) {
  PitchDelivery p(48000.0f, glide(GlideLaw::Linear, 24.0f, 24.0f, 0));
  p.retarget(57, 220.0, 0.0, false);
  p.advance(0.0, 0.0);
  p.retarget(69, 440.0, 0.0, true);
  // The target is the distance from the starting pitch in semitones, not a note number: 12 x
  // log2(440 / 220) = 12.
  EXPECT_EQ(p.glide()->target, 12.0);
  double f = 0.0;
  // Twelve semitones at 24 per second take half a second, which is 24000 frames at 48 kHz. Frame
  // 12000 lies 6 semitones up, a factor of sqrt(2), and frame 23999 must not have arrived yet.
  for (int frame = 1; frame <= 24000; ++frame) {
    f = p.advance(0.0, 0.0);
    if (frame == 12000) {
      EXPECT_NEAR(f, 220.0 * std::sqrt(2.0), 1e-9);
    }
    if (frame == 23999) {
      EXPECT_LT(p.glide()->offset, 12.0);
    }
  }
  // The offset has to land on the target exactly; a remainder from adding small steps would leave
  // the glide unsettled and the frequency off 440.
  EXPECT_EQ(p.glide()->offset, 12.0);
  EXPECT_TRUE(p.glide()->settled);
  EXPECT_EQ(f, 440.0);                    // doubled
  EXPECT_EQ(p.advance(0.0, 0.0), 440.0);  // settled: the plain path
}

TEST(PitchDelivery, EachDirectionGlidesAtItsOwnRate) {
  // Rise and fall differ, so a glide that took the other direction's rate lands elsewhere.
  // Linear rates are semitones per second; exponential ones time constants in ms, after
  // n frames the offset has covered 1 - exp(-n / (tau * rate)) of the way.
  constexpr double kRate = 48000.0;
  auto exponential_share = [](double frames, double tau_ms) {
    // expm1 keeps its precision when the exponent is small, where 1 - exp(x) would lose digits.
    // For 480 frames, or 10 ms, a time constant of 10 ms gives a share of about 0.632 and one of
    // 40 ms about 0.221.
    return -std::expm1(-frames * 1000.0 / (tau_ms * kRate));
  };
  // In the linear rows 12000 frames are 0.25 s, so rising at 24 per second covers 6 semitones and
  // falling at 12 per second covers 3.
  struct Case {
    const char* name;
    GlideSettings settings;
    double from_hz, to_hz;
    int frames;
    double offset;  // semitones after that many frames
  } cases[] = {
      {"linear up at 24 st/s", glide(GlideLaw::Linear, 24.0f, 12.0f, 0), 220.0, 440.0, 12000, 6.0},
      {"linear down at 12 st/s", glide(GlideLaw::Linear, 24.0f, 12.0f, 0), 440.0, 220.0, 12000,
       -3.0},
      {"exponential up over 10 ms", glide(GlideLaw::Exponential, 10.0f, 40.0f, 0), 220.0, 440.0,
       480, 12.0 * exponential_share(480, 10.0)},
      {"exponential down over 40 ms", glide(GlideLaw::Exponential, 10.0f, 40.0f, 0), 440.0, 220.0,
       480, -12.0 * exponential_share(480, 40.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PitchDelivery p(static_cast<float>(kRate), c.settings);
    // Both retargets name note 60 while the frequencies differ, so the glide must follow the
    // frequency and not the note number.
    p.retarget(60, c.from_hz, 0.0, false);
    p.advance(0.0, 0.0);
    p.retarget(60, c.to_hz, 0.0, true);
    double f = 0.0;
    for (int frame = 0; frame < c.frames; ++frame) f = p.advance(0.0, 0.0);
    EXPECT_NEAR(p.glide()->offset, c.offset, 1e-9);
    EXPECT_NEAR(f, c.from_hz * std::exp2(c.offset / 12.0), 1e-6);
  }
}

TEST(PitchDelivery, ApplicationAndLawDecideWhetherANoteGlides) {
  struct Case {
    GlideSettings settings;
    bool legato;
    bool glides;
  } cases[] = {
      {glide(GlideLaw::Linear, 24.0f, 24.0f, 1), false,
       false},  // overlapping notes only, not overlapping
      {glide(GlideLaw::Linear, 24.0f, 24.0f, 1), true, true},
      {glide(GlideLaw::Linear, 24.0f, 24.0f, 0), false, true},
      {glide(GlideLaw::Off, 24.0f, 24.0f, 0), true, false},
      {glide(GlideLaw::Exponential, 0.001f, 10.0f, 0), true, false},  // invalid: law 0
  };
  for (const Case& c : cases) {
    PitchDelivery p(48000.0f, c.settings);
    p.retarget(57, 220.0, 0.0, false);
    p.advance(0.0, 0.0);
    p.retarget(69, 440.0, 0.0, c.legato);
    // One frame is enough to tell the cases apart: a linear glide has moved only 24 / 48000 =
    // 0.0005 semitones from 220 Hz, while a note that does not glide is at 440 at once.
    const double f = p.advance(0.0, 0.0);
    EXPECT_EQ(f == 440.0, !c.glides)
        << std::to_underlying(c.settings.glide_law) << " " << c.legato << " " << f;
  }
}

TEST(PitchDelivery, InvalidExponentialRatesFallBackToLawZeroWithDefaults) {
  // Only the rise is unusable, yet the pair of slew controls and the application are replaced
  // together. The fall of 10 does not survive as a control value.
  PitchDelivery p(48000.0f, glide(GlideLaw::Exponential, 0.001f, 10.0f, 0));
  const GlideState& g = *p.glide();
  EXPECT_EQ(g.law, GlideLaw::Off);
  EXPECT_EQ(g.slew.rise_control, 24.0f);
  EXPECT_EQ(g.slew.fall_control, 36.0f);
  EXPECT_EQ(g.slew.mode, SlewMode::Linear);
  EXPECT_EQ(g.rise, 0.001f);  // kept for readers
  EXPECT_EQ(g.glide_application, 1);
  // The Polyphonic law has no glide state at all, unlike Off, which keeps one that does not move
  // the pitch.
  EXPECT_FALSE(PitchDelivery(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0)).glide().has_value());
}

TEST(PitchDelivery, BadInputsTakeTheirDefaults) {
  // The pitch is the note plus the bend, with the bend held to 96 semitones either way: 60 + 96 =
  // 156 and 127 - 96 = 31. An infinite bend counts as 0, and a frequency that is zero, not a
  // number or too high becomes 440.
  struct Case {
    std::uint8_t note;
    double frequency, bend;
    std::uint8_t note_out;
    double pitch, delivered_frequency;
  } cases[] = {
      {60, 261.0, 200.0, 60, 156.0, 261.0},
      {200, std::numeric_limits<double>::quiet_NaN(), -300.0, 127, 31.0, 440.0},
      {60, 0.0, std::numeric_limits<double>::infinity(), 60, 60.0, 440.0},
      {60, 2e6, 0.0, 60, 60.0, 440.0},
  };
  for (const Case& c : cases) {
    PitchDelivery p(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
    EXPECT_EQ(p.retarget(c.note, c.frequency, c.bend, false), c.note_out);
    EXPECT_EQ(p.pitch(), c.pitch);
    EXPECT_EQ(p.frequency(), c.delivered_frequency);
  }
  PitchDelivery p(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
  p.retarget(69, 440.0, 0.0, false);
  // A non-finite offset counts as 0, so the note's own frequency comes out.
  EXPECT_EQ(p.advance(std::numeric_limits<double>::infinity(), 0.0), 440.0);
  EXPECT_EQ(p.advance(12.0, 0.0), 880.0);
  EXPECT_EQ(p.advance(12.0, 0.0), 880.0);  // cached
  // The two offsets add up: 24 semitones are two octaves, 440 x 4 = 1760.
  EXPECT_EQ(p.advance(12.0, 12.0), 1760.0);
  EXPECT_EQ(p.advance(1000.0, 0.0), 1e6);  // clamped
}

// Without a glide a held delivery answers from what it took last; each step changes one
// thing its frequency follows and must give what a fresh delivery gives.
TEST(PitchDelivery, AHeldDeliveryFollowsEachChangeAsAFreshOneDoes) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Where retarget is false, frequency and bend repeat the values in force, because the fresh
  // delivery needs them to reach the same state.
  struct Step {
    const char* what;
    bool retarget;
    double frequency, bend, a, b;
  } steps[] = {
      {"first note", true, 220.0, 0.0, 0.0, 0.0},
      {"held", false, 220.0, 0.0, 0.0, 0.0},
      {"offset a", false, 220.0, 0.0, 1.0, 0.0},
      {"offset b", false, 220.0, 0.0, 1.0, -0.5},
      {"the bend alone", true, 220.0, 2.0, 1.0, -0.5},
      {"the frequency alone", true, 330.0, 2.0, 1.0, -0.5},
      {"the same note again", true, 330.0, 2.0, 1.0, -0.5},
      {"a non-finite offset", false, 330.0, 2.0, kNaN, -0.5},
      {"offset a back to 1", false, 330.0, 2.0, 1.0, -0.5},
      {"a negative zero", false, 330.0, 2.0, -0.0, -0.5},
      {"no bend", true, 330.0, 0.0, -0.0, -0.5},
  };
  // This one delivery lives through the whole table, so each step meets the answer held from the
  // step before.
  PitchDelivery held(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.retarget) held.retarget(57, s.frequency, s.bend, false);
    PitchDelivery fresh(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
    fresh.retarget(57, s.frequency, s.bend, false);
    const double want = fresh.advance(s.a, s.b);
    // Bits are compared because == would accept a zero of the wrong sign and reject equal NaNs.
    // With the bend at 2, a at 1 and b at -0.5, the 220 Hz note sounds 2.5 semitones up, at about
    // 254.2 Hz.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(held.advance(s.a, s.b)),
              std::bit_cast<std::uint64_t>(want));
    // Twice: the second answer is the held one.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(held.advance(s.a, s.b)),
              std::bit_cast<std::uint64_t>(want));
  }
}

// What a held delivery answers from: a glide whose start is the new note's own frequency
// still moves with the same offsets and bend, and a checkpoint copied between a note
// start and the next frame answers for the copied note, not for the receiver's last one.
TEST(PitchDelivery, HeldAnswersComeOnlyFromTheStateTheyWereTakenFrom) {
  PitchDelivery gliding(48000.0f, glide(GlideLaw::Linear, 24.0f, 24.0f, 0));
  gliding.retarget(69, 440.0, 0.0, false);
  EXPECT_EQ(gliding.advance(0.0, 0.0), 440.0);
  // Note and frequency stay the same and only the bend differs, so an answer held from the last
  // frame would look valid although the pitch has to rise by 0.0005 semitones per frame.
  gliding.retarget(69, 440.0, 12.0, true);  // up an octave from 440 Hz, at 24 st/s
  const double first = gliding.advance(0.0, 0.0);
  const double second = gliding.advance(0.0, 0.0);
  EXPECT_GT(first, 440.0);
  EXPECT_GT(second, first);

  PitchDelivery source(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
  source.retarget(57, 220.0, 0.0, false);
  (void)source.advance(1.0, 0.0);
  // The source is copied before its next advance: its last answer belongs to bend 0, its note
  // already to bend 2. The twin must answer for the latter, 2 + 1 semitones above 220 Hz, about
  // 261.6 Hz.
  source.retarget(57, 220.0, 2.0, false);
  PitchDelivery twin(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
  twin.retarget(57, 220.0, 2.0, false);
  (void)twin.advance(1.0, 0.0);
  twin.copy_from_checkpoint(source);
  PitchDelivery fresh(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
  fresh.retarget(57, 220.0, 2.0, false);
  EXPECT_EQ(twin.advance(1.0, 0.0), fresh.advance(1.0, 0.0));
}

TEST(PitchDelivery, ACentStepHasNoCancellationError) {
  PitchDelivery p(48000.0f, glide(GlideLaw::Linear, 24.0f, 24.0f, 0));
  p.retarget(69, 440.0, 0.0, false);
  p.advance(0.0, 0.0);
  p.retarget(69, 440.0 * std::exp2(0.01 / 12.0), 0.0, true);
  // The tolerance rules out subtracting two pitches near 69, where neighbouring doubles are about
  // 1.4e-14 apart. The step has to come from the frequency ratio itself.
  EXPECT_NEAR(p.glide()->target, 0.01, 1e-15);
}

TEST(PitchDelivery, AdvanceDoesNotAllocateAndCheckpointsCopy) {
  PitchDelivery p(48000.0f, glide(GlideLaw::Linear, 24.0f, 24.0f, 0));
  p.retarget(57, 220.0, 0.0, false);
  p.retarget(69, 440.0, 0.0, true);
  PitchDelivery twin(48000.0f, glide(GlideLaw::Linear, 24.0f, 24.0f, 0));
  // The counter starts after construction and the note starts, so it covers just the per-frame
  // work and the checkpoint copy.
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 100; ++i) p.advance(0.0, 0.0);
  twin.copy_from_checkpoint(p);
  EXPECT_EQ(counter.allocations(), 0u);
  // Both deliveries take their next frame from the same point in the glide, so equal results show
  // that the copy carried the running offset along.
  EXPECT_EQ(twin.advance(0.0, 0.0), p.advance(0.0, 0.0));
  PitchDelivery plain(48000.0f, glide(GlideLaw::Polyphonic, 0, 0, 0));
  // One side has a glide state and the other has none, so the copy must abort instead of changing
  // the receiver's shape.
  EXPECT_DEATH(plain.copy_from_checkpoint(p), "one pitch topology owns the cold checkpoint shape");
}

}  // namespace
}  // namespace synth
