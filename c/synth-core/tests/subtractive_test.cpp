/*
 * Tests the subtractive instrument at three levels: the model's fixed answers and limits, the
 * state of single voices seen through pool(), and the audio it renders. Notes and specs go in
 * between render calls, and envelopes, fades and the level glide advance as frames are rendered,
 * so many tests count frames to measure time. Some render one frame at a time to find the exact
 * frame of a change. drive() plays timed event lists, and one test puts the model behind
 * SustainHold.
 */
#include "synth/subtractive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr float kRate = 48000.0f;

// Kind and params have to agree: apply_spec ignores a spec whose kind is not Subtractive, whatever
// its params hold.
InstrumentSpec spec_with(const SubtractiveParams& p) {
  InstrumentSpec s;
  s.kind = InstrumentKind::Subtractive;
  s.params = p;
  return s;
}

// Plays a list of events the way the preview synthesizer does: render up to each
// event's frame, apply it, render on; ask is_idle before each piece and skip rendering
// while idle; pieces of at most 8192 frames into cleared scratch, mixed into the output.
struct Event {
  // Counted from the start of the output, not from the previous event. Events must be listed in
  // ascending order, because drive() never goes back: an event with an earlier frame would be
  // applied at the current position. No frame may exceed the length of the output.
  std::size_t frame;
  enum Kind { On, Off, Stop } kind;
  std::uint8_t note = 60;
  float velocity = 1.0f;
};

std::vector<float> drive(Instrument& inst, const std::vector<Event>& events, std::size_t frames) {
  std::vector<float> out(frames, 0.0f);
  std::vector<float> l(8192), r(8192);
  std::size_t at = 0;
  // Advances to `end` in pieces; a stretch of 25000 frames becomes three of 8192 and one of 424.
  // The position moves on while the instrument is idle too, so later events keep their place and
  // the skipped frames stay zero.
  const auto render_to = [&](std::size_t end) {
    while (at < end) {
      const std::size_t n = std::min<std::size_t>(8192, end - at);
      if (!inst.is_idle()) {
        std::fill_n(l.begin(), n, 0.0f);
        std::fill_n(r.begin(), n, 0.0f);
        inst.render(std::span<float>(l.data(), n), std::span<float>(r.data(), n));
        // Only the left channel is kept; the model writes the same mix to both.
        for (std::size_t i = 0; i < n; ++i) out[at + i] += l[i];
      }
      at += n;
    }
  };
  for (const Event& e : events) {
    render_to(e.frame);
    if (e.kind == Event::On) inst.note_on(std::min<std::uint8_t>(e.note, 127), 0.0f, e.velocity);
    if (e.kind == Event::Off) inst.note_off(std::min<std::uint8_t>(e.note, 127));
    if (e.kind == Event::Stop) inst.stop_all();
  }
  render_to(frames);
  return out;
}

TEST(SubtractiveContract, FixedModelDefaultsAndFreshState) {
  SubtractiveModel m(kRate, 0, {});
  EXPECT_FALSE(m.handle_voice_event({}, 0, 0));
  EXPECT_EQ(m.latency_samples(), 0.0f);
  EXPECT_FALSE(m.supports_expression());
  EXPECT_FALSE(m.supports_voice_events());
  EXPECT_FALSE(m.handles_sustain());
  EXPECT_TRUE(m.one_voice_per_note());
  EXPECT_FALSE(m.performance_controls().has_value());
  m.set_transport({});
  EXPECT_TRUE(m.is_idle());
  EXPECT_EQ(m.active_voice_count(), 0u);
  for (int n = 0; n < 128; ++n) EXPECT_FALSE(m.is_note_active(static_cast<std::uint8_t>(n)));
  EXPECT_EQ(m.pool().size(), 1u);  // polyphony 0 gives one voice
  EXPECT_EQ(SubtractiveModel(kRate, 500, {}).pool().size(), 64u);
  EXPECT_EQ(SubtractiveModel(NAN, 4, {}).sample_rate(), 48000.0f);
  EXPECT_EQ(SubtractiveModel(100.0f, 4, {}).sample_rate(), 8000.0f);
}

// The buffers start at 5.0 so that an untouched sample can be told apart. More than 50 of 60 is
// enough, since a sample near a zero crossing may add too little to change 5.0.
TEST(SubtractiveContract, RenderTouchesOnlyTheShorterLength) {
  SubtractiveModel m(kRate, 4, {});
  m.note_on(60, 0.0f, 1.0f);
  std::vector<float> left(100, 5.0f), right(60, 5.0f);
  // Past the first piece of 256 frames so the note is sounding loudly.
  std::vector<float> warm(600), warm2(600);
  m.render(warm, warm2);
  m.render(left, right);
  int touched = 0;
  for (int i = 0; i < 60; ++i) touched += left[i] != 5.0f ? 1 : 0;
  EXPECT_GT(touched, 50);
  for (int i = 60; i < 100; ++i) EXPECT_EQ(left[i], 5.0f);
  EXPECT_EQ(warm, warm2);  // one mono mix in both channels
}

TEST(SubtractiveContract, SilentRenderWritesNothingButSettlesTheLevel) {
  SubtractiveModel m(kRate, 4, {});
  SubtractiveParams p;
  p.level = 2.0f;
  m.apply_spec(spec_with(p));
  // Applying a spec sets only the target of the glide; the value moves when frames are rendered.
  EXPECT_EQ(m.level().value, 1.0f);
  std::vector<float> left(4800, 0.25f), right(4800, 0.25f);
  // With a 720-frame time constant, 4800 frames leave about 0.13 % of the step from 1 to 2. The
  // glide has to run without any voice, or the next note would start at an outdated level.
  m.render(left, right);  // 100 ms: more than six time constants
  for (float x : left) EXPECT_EQ(x, 0.25f);
  EXPECT_NEAR(m.level().value, 2.0f, 0.01f);
}

TEST(SubtractiveModel, EnvelopeRisesInFiveMillisecondsThenDecaysTowardsSustain) {
  SubtractiveModel m(kRate, 4, {});
  m.note_on(60, 0.0f, 1.0f);
  const SubtractiveVoice& v = m.pool().voice(0);
  std::vector<float> l(1), r(1);
  int frames = 0;
  // Rendering a single frame per turn makes the count exact to the frame. The limit of 2000 ends
  // the loop if the attack never does.
  while (v.amp_envelope().stage() == AdsrStage::Attack && frames < 2000) {
    m.render(l, r);
    ++frames;
  }
  EXPECT_NEAR(frames, 240, 2);  // 5 ms at 48 kHz
  std::vector<float> big(48000), big2(48000);
  m.render(big, big2);  // one second: far past the 150 ms decay
  const auto& env = std::get<AdsrLaw32>(v.amp_envelope().law);
  EXPECT_EQ(v.amp_envelope().stage(), AdsrStage::Sustain);
  EXPECT_NEAR(env.level, 0.7f, 0.002f);
  // The output follows: its peak over the last 10 ms against the peak just after the
  // attack.
  SubtractiveModel fresh(kRate, 4, {});
  // Needs a model of its own, because the note in `m` has already reached its sustain level.
  const std::vector<float> out = drive(fresh, {{0, Event::On}}, 48000);
  float early = 0.0f, late = 0.0f;
  for (int i = 240; i < 480; ++i) early = std::max(early, std::fabs(out[i]));
  for (int i = 47520; i < 48000; ++i) late = std::max(late, std::fabs(out[i]));
  EXPECT_GT(early, 0.3f);
  EXPECT_LT(late, early);
}

TEST(SubtractiveModel, StopAllIsIdleWithinThreeMilliseconds) {
  SubtractiveModel m(kRate, 8, {});
  for (std::uint8_t n = 60; n < 66; ++n) m.note_on(n, 0.0f, 0.8f);
  std::vector<float> l(1000), r(1000);
  m.render(l, r);
  m.stop_all();
  // stop_all starts a fade instead of cutting the voices, so all six still count as active until
  // frames are rendered.
  EXPECT_EQ(m.active_voice_count(), 6u);
  // The fade falls by 60 dB in 3 ms (144 frames); rounding of the per-frame factor may
  // leave one frame more.
  std::vector<float> one(1), two(1);
  int frames = 0;
  while (!m.is_idle() && frames < 1000) {
    m.render(one, two);
    ++frames;
  }
  EXPECT_GE(frames, 144);
  EXPECT_LE(frames, 145);
}

TEST(SubtractiveModel, LevelGlidesOverFifteenMilliseconds) {
  SubtractiveModel m(kRate, 4, {});
  m.note_on(60, 0.0f, 1.0f);
  SubtractiveParams p;
  p.level = 0.5f;
  m.apply_spec(spec_with(p));
  std::vector<float> l(720), r(720);  // 15 ms: one time constant
  m.render(l, r);
  // After one time constant 1/e of the distance remains: from 1.0 towards 0.5 that is 0.5 + 0.5 x
  // 0.368 = 0.684.
  EXPECT_NEAR(m.level().value, 0.5f + 0.5f * std::exp(-1.0f), 0.002f);
  // A spec of another kind changes nothing.
  InstrumentSpec fm;
  fm.kind = InstrumentKind::Fm;
  SubtractiveParams loud;
  loud.level = 4.0f;
  // The params are subtractive ones with a level that would show, so the kind alone must cause the
  // spec to be ignored.
  fm.params = loud;
  m.apply_spec(fm);
  EXPECT_EQ(m.params().level, 0.5f);
  EXPECT_EQ(m.level().target, 0.5f);
}

TEST(SubtractiveModel, NoteEntryRules) {
  SubtractiveModel m(kRate, 4, {});
  // A detune that is not a number counts as none, which leaves the pitch at exactly 60.
  m.note_on(60, NAN, 0.0f);  // velocity 0: a silent voice that counts as active
  EXPECT_EQ(m.active_voice_count(), 1u);
  EXPECT_TRUE(m.is_note_active(60));
  EXPECT_EQ(m.pool().voice(0).pitch(), 60.0f);
  std::vector<float> l(512, 0.0f), r(512, 0.0f);
  m.render(l, r);
  for (float x : l) EXPECT_EQ(x, 0.0f);
  // The detune is in cents: 50 of them are half a semitone, hence pitch 60.5.
  m.note_on(60, 50.0f, 2.0f);  // same note, same voice; velocity clamped
  EXPECT_EQ(m.active_voice_count(), 1u);
  EXPECT_EQ(m.pool().voice(0).pitch(), 60.5f);
  EXPECT_EQ(m.pool().voice(0).velocity(), 1.0f);
  m.note_off(60);
  EXPECT_EQ(m.pool().voice(0).amp_envelope().stage(), AdsrStage::Release);
  // Far above the audible range: limited to 0.45 of the rate.
  m.note_on(127, 9000.0f, 1.0f);
  m.render(l, r);
  // Note 60 is still releasing in voice 0, so the new note is in voice 1. 9000 cents put it 90
  // semitones above note 127, at more than 2 MHz, so the limit is what holds the increment down.
  for (int k = 0; k < 2; ++k) EXPECT_LE(m.pool().voice(1).oscillator(k).increment, 0.45f);
}

TEST(SubtractiveModel, ReleaseAllAndReset) {
  SubtractiveModel m(kRate, 4, {});
  m.note_on(60, 0.0f, 1.0f);
  m.note_on(64, 0.0f, 1.0f);
  m.release_all();
  EXPECT_EQ(m.pool().voice(0).amp_envelope().stage(), AdsrStage::Release);
  EXPECT_EQ(m.pool().voice(1).filter_envelope().stage(), AdsrStage::Release);
  m.reset();
  EXPECT_TRUE(m.is_idle());
  m.note_on(70, 0.0f, 1.0f);
  EXPECT_EQ(m.pool().stamps()[0], 1u);  // the clock started over
  // A release ends in idle.
  std::vector<float> l(48000), r(48000);
  m.note_off(70);
  m.render(l, r);
  EXPECT_TRUE(m.is_idle());
}

TEST(SubtractiveModel, TriangleSwitchStartsTheIntegratorFromThePhase) {
  SubtractiveModel m(kRate, 1, {});
  m.note_on(60, 0.0f, 1.0f);
  std::vector<float> l(37), r(37);
  m.render(l, r);
  const float phase = m.pool().voice(0).oscillator(0).phase;
  SubtractiveParams p;
  p.osc1_waveform = Waveform::Triangle;
  m.apply_spec(spec_with(p));
  // The triangle is -1 at phase 0 and 1 at phase 0.5; a phase of 0.2 gives 1 - 4 x 0.3 = -0.2.
  // Starting from this value lets the wave continue where the phase stands. Oscillator 1 was not
  // switched and keeps its -1.
  EXPECT_FLOAT_EQ(m.pool().voice(0).oscillator(0).triangle_state,
                  1.0f - 4.0f * std::fabs(phase - 0.5f));
  EXPECT_EQ(m.pool().voice(0).oscillator(1).triangle_state, -1.0f);
}

TEST(SubtractiveModel, ThroughTheSustainLayerAZeroVelocityIsARelease) {
  SustainHold hold(std::make_unique<SubtractiveModel>(kRate, 4, SubtractiveParams{}));
  hold.note_on(60, 0.0f, 1.0f);
  // 0.003 is not exactly zero, yet the layer treats it as zero velocity and releases the note. The
  // model alone would start a silent voice for velocity 0.
  hold.note_on(60, 0.0f, 0.003f);
  auto& model = static_cast<SubtractiveModel&>(hold.model());
  EXPECT_EQ(model.pool().voice(0).amp_envelope().stage(), AdsrStage::Release);
  hold.set_sustain(true);
  hold.note_on(62, 0.0f, 1.0f);
  hold.note_off(62);
  // Nothing has been rendered, so the voice is still in its attack; the held note-off reaches it
  // when the pedal goes up.
  EXPECT_EQ(model.pool().voice(1).amp_envelope().stage(), AdsrStage::Attack);
  hold.set_sustain(false);
  EXPECT_EQ(model.pool().voice(1).amp_envelope().stage(), AdsrStage::Release);
}

TEST(SubtractiveModel, AudioThreadOperationsDoNotAllocate) {
  SubtractiveModel m(kRate, 16, {});
  std::vector<float> l(1000), r(1000);
  SubtractiveParams p;
  p.level = 0.8f;
  p.osc2_waveform = Waveform::Pulse;
  const InstrumentSpec spec = spec_with(p);
  testing_support::AllocationCounter counter;
  for (int round = 0; round < 4; ++round) {
    // Twenty notes on 16 voices also cover the case where no voice is free.
    for (std::uint8_t n = 40; n < 60; ++n) m.note_on(n, 3.0f, 0.7f);
    m.render(l, r);
    m.apply_spec(spec);
    for (std::uint8_t n = 40; n < 50; ++n) m.note_off(n);
    m.render(l, r);
    m.release_all();
    m.stop_all();
    m.render(l, r);
    m.reset();
    m.render(l, r);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(SubtractiveModel, PreviewDriverPlaysNotesInOrder) {
  SubtractiveModel m(kRate, 4, {});
  const std::vector<float> out =
      drive(m, {{100, Event::On, 57}, {5000, Event::Off, 57}, {30000, Event::On, 69, 0.5f}}, 40000);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(out[i], 0.0f);
  float before = 0.0f;
  for (int i = 28000; i < 30000; ++i) before = std::max(before, std::fabs(out[i]));
  EXPECT_EQ(before, 0.0f);  // the first note's 250 ms release has ended
  float after = 0.0f;
  for (int i = 30300; i < 31000; ++i) after = std::max(after, std::fabs(out[i]));
  EXPECT_GT(after, 0.05f);
}

}  // namespace
}  // namespace synth
