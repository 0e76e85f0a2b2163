/*
 * Runs the same behavioural checks on the pluck and guitar instruments through the common
 * Instrument interface, then checks what is particular to each one. Tests build an instrument at
 * 48 kHz, send note events, render blocks and measure peak, pitch or decay on the resulting
 * samples. Rendering advances the instrument, so the order and length of play calls decide which
 * moment of the sound is measured. The last test repeats the note, render, settings and reset
 * calls under an allocation counter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "string_signal.h"
#include "synth/guitar.h"
#include "synth/pluck.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr float kRate = 48000.0f;

// The settings type must belong to the given kind, because nothing here checks that the two agree.
InstrumentSpec spec_of(InstrumentKind kind, const auto& settings) {
  InstrumentSpec s;
  s.kind = kind;
  s.params = settings;
  return s;
}

struct Stereo {
  std::vector<float> left, right;
};

// Buffers start at zero, so the result holds only what this call produced. Successive calls
// continue the same sound, and tests also call it just to let time pass.
Stereo play(Instrument& m, std::size_t frames) {
  Stereo s{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
  m.render(s.left, s.right);
  return s;
}

std::unique_ptr<Instrument> make(InstrumentKind kind, std::uint64_t voices) {
  if (kind == InstrumentKind::Pluck) {
    return std::make_unique<PluckInstrument>(kRate, voices, PluckSettings{});
  }
  return std::make_unique<GuitarInstrument>(kRate, voices, GuitarSettings{});
}

const InstrumentKind kKinds[] = {InstrumentKind::Pluck, InstrumentKind::Guitar};

TEST(PluckAndGuitar, VelocityZeroOnANewInstrumentLeavesItIdle) {
  for (InstrumentKind kind : kKinds) {
    auto m = make(kind, 4);
    m->note_on(60, 0.0f, 0.0f);
    EXPECT_TRUE(m->is_idle());
    EXPECT_FALSE(m->is_note_active(60));
    const Stereo s = play(*m, 480);
    EXPECT_EQ(testing_signal::peak(s.left), 0.0);
  }
}

TEST(PluckAndGuitar, PlayTheNotesPitch) {
  struct Case {
    std::uint8_t note;
    float cents;
    double hz;
  };
  // The last case checks the cents argument: 440 Hz raised by 50 cents is 440 x 2^(0.5 / 12) =
  // 452.893 Hz.
  const Case cases[] = {{45, 0.0f, 110.0}, {57, 0.0f, 220.0}, {69, 50.0f, 452.893}};
  for (InstrumentKind kind : kKinds) {
    for (const Case& c : cases) {
      auto m = make(kind, 2);
      m->note_on(c.note, c.cents, 1.0f);
      const Stereo s = play(*m, 9600);
      // Skips the first 50 ms, so the onset does not disturb the estimate. The search range of a
      // factor 1.5 each way leaves out the octaves above and below.
      const double f = testing_signal::pitch_hz(std::span<const float>(s.left).subspan(2400), kRate,
                                                c.hz / 1.5, c.hz * 1.5);
      // A relative error of 3e-3 is about 5 cents.
      EXPECT_NEAR(f / c.hz, 1.0, 3e-3) << int(kind) << " " << int(c.note);
    }
  }
}

TEST(PluckAndGuitar, ARepeatedRingingNoteReExcitesItsOwnVoice) {
  for (InstrumentKind kind : kKinds) {
    auto m = make(kind, 4);
    m->note_on(60, 0.0f, 0.6f);
    play(*m, 2400);
    m->note_on(60, 0.0f, 0.6f);
    EXPECT_EQ(m->active_voice_count(), 1u) << int(kind);
    m->note_on(64, 0.0f, 0.6f);
    EXPECT_EQ(m->active_voice_count(), 2u);
  }
  // The voice count alone would not show whether the string was struck again, so this part
  // compares the energy of voice 0 around the second note-on and checks that voice 1 stayed
  // unused.
  PluckInstrument p(kRate, 4, {});
  p.note_on(60, 0.0f, 0.6f);
  play(p, 2400);
  const float before = p.pool().voice(0).string().energy();
  p.note_on(60, 0.0f, 0.6f);
  EXPECT_GT(p.pool().voice(0).string().energy(), before);
  EXPECT_FALSE(p.pool().voice(1).sounding());
}

TEST(PluckAndGuitar, ReleaseRingsOutAndApplySpecDoesNotLengthenIt) {
  struct Case {
    InstrumentKind kind;
    double seconds;
  };
  for (const Case c : {Case{InstrumentKind::Pluck, 0.08}, Case{InstrumentKind::Guitar, 0.11}}) {
    // The respec pass sends a 20 second decay after the note-off. The released note must still
    // fade at its release rate, so both passes expect the same time.
    for (bool respec : {false, true}) {
      auto m = make(c.kind, 2);
      m->note_on(57, 0.0f, 1.0f);
      play(*m, 4800);
      m->note_off(57);
      if (respec) {
        if (c.kind == InstrumentKind::Pluck) {
          PluckSettings s;
          s.decay_seconds = 20.0f;
          m->apply_spec(spec_of(c.kind, s));
        } else {
          GuitarSettings s;
          s.decay_seconds = 20.0f;
          m->apply_spec(spec_of(c.kind, s));
        }
      }
      const Stereo s = play(*m, 14400);
      const double t = testing_signal::decay_seconds_60(s.left, kRate, 480, 480, 40.0);
      EXPECT_NEAR(t / c.seconds, 1.0, 0.15) << int(c.kind) << " " << respec;
      // The 0.3 s measured above need not reach silence, so another second passes before the voice
      // has to be free.
      play(*m, 48000);
      EXPECT_TRUE(m->is_idle());
    }
  }
}

TEST(PluckAndGuitar, StopAllSilencesWithinThreeMilliseconds) {
  for (InstrumentKind kind : kKinds) {
    auto m = make(kind, 4);
    m->note_on(50, 0.0f, 1.0f);
    m->note_on(62, 0.0f, 1.0f);
    play(*m, 960);
    m->stop_all();
    const Stereo s = play(*m, 480);
    EXPECT_TRUE(m->is_idle()) << int(kind);
    // Three milliseconds are 144 frames at 48 kHz; starting at 146 leaves two frames of slack.
    // From there the output must be exactly zero, not merely quiet.
    EXPECT_EQ(testing_signal::peak(std::span<const float>(s.left).subspan(146)), 0.0);
    m->note_on(50, 0.0f, 1.0f);  // starts cleanly
    EXPECT_EQ(m->active_voice_count(), 1u);
  }
}

TEST(PluckAndGuitar, TwinsRenderAlikeAndResetGivesANewInstrument) {
  for (InstrumentKind kind : kKinds) {
    // Covers a detuned note, a release and a repeat of a ringing note at another tuning. The
    // result joins the left channel of the first block to the right channel of the second.
    const auto drive = [](Instrument& m) {
      m.note_on(48, 0.0f, 0.8f);
      m.note_on(55, 12.0f, 0.6f);
      std::vector<float> out = play(m, 1200).left;
      m.note_off(48);
      m.note_on(55, 0.0f, 0.5f);
      const std::vector<float> more = play(m, 1200).right;
      out.insert(out.end(), more.begin(), more.end());
      return out;
    };
    auto a = make(kind, 4), b = make(kind, 4);
    const std::vector<float> first = drive(*a);
    EXPECT_EQ(first, drive(*b));
    a->reset();
    EXPECT_TRUE(a->is_idle());
    // Exact equality means that state surviving reset, such as a noise position or a filter
    // memory, would fail here if it changed even one sample.
    EXPECT_EQ(drive(*a), first) << int(kind);
  }
}

TEST(Pluck, SettingsAreSanitized) {
  struct Case {
    PluckSettings in, out;
  };
  // The rows cover an excessive first value, finite values outside both ends of the ranges, and
  // non-finite values. Infinity falls back to the default like NaN instead of being clamped to the
  // upper limit.
  const Case cases[] = {
      {{100.0f, 0.35f, 0.8f, 0.2f, 1.0f}, {20.0f, 0.35f, 0.8f, 0.2f, 1.0f}},
      {{0.0f, 2.0f, -1.0f, -0.5f, 9.0f}, {0.05f, 1.0f, 0.0f, 0.0f, 4.0f}},
      {{NAN, NAN, INFINITY, NAN, NAN}, PluckSettings{}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.in.sanitized(), c.out);
}

TEST(Pluck, NotesAboveTheRangePlayTheHighestFrequency) {
  PluckInstrument m(kRate, 1, {});
  // Pitch 157 would be about 71 kHz, far above what a 48 kHz rate can carry, so the string stops
  // at 6000 Hz.
  m.note_on(127, 3000.0f, 1.0f);  // pitch 157
  EXPECT_EQ(m.pool().voice(0).string().frequency(), 6000.0f);
}

TEST(Guitar, PanIsConstantPower) {
  GuitarSettings centre;
  centre.output_gain = 1.0f;
  GuitarSettings right = centre;
  right.pan = 1.0f;
  GuitarInstrument a(kRate, 2, centre), b(kRate, 2, right);
  for (GuitarInstrument* m : {&a, &b}) m->note_on(52, 0.0f, 0.9f);
  const Stereo x = play(a, 4800), y = play(b, 4800);
  EXPECT_EQ(x.left, x.right);
  EXPECT_EQ(testing_signal::peak(y.left), 0.0);
  for (std::size_t i = 0; i < x.left.size(); ++i) {
    // Equal-power panning gives each channel 1 / sqrt(2) at the centre and one channel the full
    // signal at the edge, hence the factor sqrt(2).
    ASSERT_NEAR(y.right[i], std::sqrt(2.0f) * x.left[i], 1e-6f) << i;
  }
}

TEST(Guitar, FreshNoteFadesInOverTheAttack) {
  GuitarInstrument m(kRate, 2, {});
  m.note_on(52, 0.0f, 1.0f);
  const GuitarVoice& v = m.pool().voice(0);
  // 28.8 frames are 0.6 ms at 48 kHz.
  EXPECT_FLOAT_EQ(v.ramp_step(), 1.0f / 28.8f);
  const Stereo first = play(m, 1);
  // The gain is applied before it steps, so the first frame is multiplied by 0.
  EXPECT_EQ(first.left[0], 0.0f);
  play(m, 27);
  // After 28 frames the ramp is 28 / 28.8, about 0.97. Frame 29 would pass 1 and is held there.
  EXPECT_LT(v.ramp(), 1.0f);
  play(m, 1);
  EXPECT_EQ(v.ramp(), 1.0f);
  m.note_on(52, 0.0f, 1.0f);  // the same ringing note: no new fade-in
  EXPECT_EQ(v.ramp(), 1.0f);
  m.note_on(53, 0.0f, 1.0f);
  EXPECT_EQ(m.pool().voice(1).ramp(), 0.0f);
}

TEST(Guitar, SeedZeroIsTheDefaultSeed) {
  GuitarSettings zero, named;
  named.seed = kGuitarDefaultSeed;
  GuitarInstrument a(kRate, 3, zero), b(kRate, 3, named);
  for (GuitarInstrument* m : {&a, &b}) {
    m->note_on(40, 0.0f, 0.9f);
    m->note_on(47, 0.0f, 0.7f);
  }
  EXPECT_EQ(play(a, 2400).left, play(b, 2400).left);
  EXPECT_EQ(GuitarVoice::noise_seed(0, 0), (1u * 0x9E3779B9u) ^ kGuitarDefaultSeed);
  // Here the XOR cancels to 0, and the string generator's default seed takes the place of that
  // zero.
  EXPECT_EQ(GuitarVoice::noise_seed(0, 0x9E3779B9u), StringGenerator::kDefaultSeed);
  GuitarSettings other;
  other.seed = 17;
  GuitarInstrument c(kRate, 3, other);
  c.note_on(40, 0.0f, 0.9f);
  c.note_on(47, 0.0f, 0.7f);
  // The reset returns a to its starting state with its own seed, so the two renders below differ
  // only by seed.
  a.reset();
  a.note_on(40, 0.0f, 0.9f);
  a.note_on(47, 0.0f, 0.7f);
  EXPECT_NE(play(a, 2400).left, play(c, 2400).left);
}

TEST(Guitar, SettingsAreSanitized) {
  GuitarSettings wild{NAN, 3.0f, -1.0f, 0.9f, 0.0f, 1000.0f, 2.0f, 0.1f, -5.0f, NAN, 9};
  const GuitarSettings s = wild.sanitized();
  const GuitarSettings want{4.2f, 1.0f, 0.0f, 0.48f, 0.1f, 500.0f, 1.0f, 0.7f, -1.0f, 0.75f, 9};
  EXPECT_EQ(s, want);
}

TEST(PluckAndGuitar, AudioThreadOperationsDoNotAllocate) {
  for (InstrumentKind kind : kKinds) {
    auto m = make(kind, 16);
    std::vector<float> l(1000), r(1000);
    PluckSettings ps;
    ps.damping = 0.7f;
    GuitarSettings gs;
    gs.seed = 5;
    gs.body_size = 1.3f;
    const InstrumentSpec spec =
        kind == InstrumentKind::Pluck ? spec_of(kind, ps) : spec_of(kind, gs);
    // The counter starts after the instrument, buffers and spec exist, so only the calls below are
    // counted.
    testing_support::AllocationCounter counter;
    for (int round = 0; round < 3; ++round) {
      // Twenty notes on sixteen voices also exercise the path where no voice is free.
      for (std::uint8_t n = 40; n < 60; ++n) m->note_on(n, 3.0f, 0.7f);
      m->render(l, r);
      m->apply_spec(spec);
      for (std::uint8_t n = 40; n < 50; ++n) m->note_off(n);
      m->render(l, r);
      m->release_all();
      m->stop_all();
      m->render(l, r);
      m->reset();
    }
    EXPECT_EQ(counter.allocations(), 0u) << int(kind);
  }
}

}  // namespace
}  // namespace synth
