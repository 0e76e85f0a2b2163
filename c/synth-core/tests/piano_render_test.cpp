/*
 * Checks single piano voices frame by frame, both the modal kind, whose partials are rotating
 * phasors, and the sampled kind, which plays a bank layer through an envelope. The helpers write
 * voice fields directly instead of starting a note, so expected output can be worked out by hand.
 * render_add mixes into the caller's buffers and also advances the voice, so tests read the
 * buffers and then the state left behind. A modal voice ends by clearing its body's active flag, a
 * sampled one by turning Idle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/modal_piano.h"

namespace synth {
namespace {

// A sounding modal voice with one partial at a quarter turn per frame.
PianoVoice sounding_modal(float level) {
  PianoVoice v = PianoVoice::create(48000.0f, PianoSettings{});
  ModalPianoVoice& m = *v.modal;
  m.partial_count = 1;
  ModalPartial& p = m.partials[0];
  // A rotation with cosine 0 and sine 1 is a quarter turn forward for string A; the negated sine
  // turns string B backward.
  p.a_cos = 0.0, p.a_sin = 1.0;
  p.b_cos = 0.0, p.b_sin = -1.0;
  // These are per-frame decay factors, so 1 keeps the level constant and leaves rotation as the
  // only motion.
  p.prompt = p.aftersound = p.damper = 1.0f;
  // The order is cosine and sine part of string A, then the same for string B.
  p.state = {0.0, 1.0, 0.0, 1.0};
  p.level = p.amplitude = level;
  m.tone_coeff = 1.0f;  // output smoothing passes straight through
  m.coeff_smooth = 1.0f;
  m.gain_left = m.gain_right = 1.0f;
  m.active = true;
  return v;
}

// A one-layer bank of a constant 0.5 sample; every zone entry names the layer.
std::shared_ptr<const PianoBank> flat_bank(std::uint32_t rate, std::size_t frames,
                                           std::uint8_t root = 60, float tune = 0.0f) {
  auto data =
      SampleData::create(std::vector<float>(frames, 0.5f), std::vector<float>(frames, 0.5f), rate);
  auto bank = std::make_shared<PianoBank>();
  bank->layers = std::make_shared<const std::vector<PianoLayer>>(
      std::vector<PianoLayer>{PianoLayer{*data, tune, 1.0f, root}});
  // Each entry is 0, the index of the only layer, so the choice of note and velocity cannot
  // matter.
  bank->zone_map = std::make_shared<const std::vector<std::uint16_t>>(PianoBank::kZoneEntries, 0);
  return bank;
}

// A sampled voice on `bank` holding its note at full velocity.
PianoVoice sustained(std::shared_ptr<const PianoBank> bank) {
  PianoSettings settings;
  // Full spread makes the pan depend on the note alone, which the gain formula in the stage test
  // relies on.
  settings.spread = 1.0f;
  PianoVoice v = PianoVoice::create_sampled(48000.0f, std::move(bank), settings);
  // Kind, envelope and velocity are set by hand, since a newly created voice is idle and would add
  // nothing.
  v.kind = PianoVoiceKind::Sustain;
  v.envelope = 1.0f;
  v.velocity_squared = 1.0f;
  return v;
}

TEST(PianoVoiceRender, IdleAndSilentVoicesLeaveTheBuffersUntouched) {
  // Opposite nonzero values reveal a render that clears the buffers or swaps the channels, which
  // zeros would hide.
  std::vector<float> left(16, 0.25f), right(16, -0.25f);
  PianoVoice idle;
  idle.render_add(left, right);
  PianoVoice modal = PianoVoice::create(48000.0f, PianoSettings{});  // body not active
  modal.render_add(left, right);
  for (float x : left) EXPECT_EQ(x, 0.25f);
  for (float x : right) EXPECT_EQ(x, -0.25f);
}

TEST(PianoVoiceRender, ModalFramePansTheTwoStringsApart) {
  PianoVoice v = sounding_modal(1.0f);
  std::vector<float> left(2, 0.0f), right(2, 0.0f);
  v.render_add(left, right);
  // Frame 0: both sine parts 1. Then string A turns (0, 1) a quarter forward to (-1, 0)
  // and string B a quarter back to (1, 0): both sine parts are 0.
  EXPECT_FLOAT_EQ(left[0], 0.58f * 1.0f);
  EXPECT_FLOAT_EQ(right[0], 0.58f * 1.0f);
  EXPECT_NEAR(left[1], 0.0f, 1e-7f);
  // Unequal sine parts show the 0.64 / 0.36 split.
  PianoVoice w = sounding_modal(1.0f);
  // String A now has sine part 0 and string B has 1. The left channel gets 0.64 x 0 + 0.36 x 1 and
  // the right 0.36 x 0 + 0.64 x 1, before the common factor 0.58.
  w.modal->partials[0].state = {1.0, 0.0, 0.0, 1.0};
  std::vector<float> l(1, 0.0f), r(1, 0.0f);
  w.render_add(l, r);
  EXPECT_FLOAT_EQ(l[0], 0.58f * 0.36f);
  EXPECT_FLOAT_EQ(r[0], 0.58f * 0.64f);
}

TEST(PianoVoiceRender, QuietBodyWithoutBurstDeactivatesOnTheNextFrame) {
  // The levels 0.000009 here and 0.00002 below bracket the threshold at which a body without a
  // burst counts as silent. The output must be exactly 0, so the level too quiet to keep is not
  // heard even once.
  PianoVoice v = sounding_modal(0.000009f);
  v.modal->partials[0].excitation = 0.0f;
  std::vector<float> left(8, 0.0f), right(8, 0.0f);
  v.render_add(left, right);
  EXPECT_FALSE(v.modal->active);
  EXPECT_EQ(v.modal->partial_count, 0);
  for (float x : left) EXPECT_EQ(x, 0.0f);
  // Loud enough: it keeps sounding.
  PianoVoice loud = sounding_modal(0.00002f);
  loud.render_add(left, right);
  EXPECT_TRUE(loud.modal->active);
}

TEST(PianoVoiceRender, DampedPartialsDecayAtTheDamperRate) {
  PianoVoice v = sounding_modal(1.0f);
  // The reference points into the voice's own body, so it shows the values after each render.
  ModalPartial& p = v.modal->partials[0];
  p.excitation = 0.5f;
  p.prompt = 0.9f;
  p.aftersound = 0.8f;
  p.damper = 0.5f;
  std::vector<float> left(1), right(1);
  v.render_add(left, right);
  // The two parts decay separately: excitation by prompt, 0.5 x 0.9 = 0.45, and amplitude by
  // aftersound, 1 x 0.8 = 0.8.
  EXPECT_FLOAT_EQ(p.excitation, 0.45f);
  EXPECT_FLOAT_EQ(p.amplitude, 0.8f);
  v.modal->damped = true;
  v.render_add(left, right);
  // Once damped, the damper factor replaces both others instead of joining them: 0.45 x 0.5 =
  // 0.225 and 0.8 x 0.5 = 0.4. Applying prompt as well would give 0.2025.
  EXPECT_FLOAT_EQ(p.excitation, 0.225f);
  EXPECT_FLOAT_EQ(p.amplitude, 0.4f);
}

TEST(PianoVoiceRender, ReleaseFadeHalvesEachFrameAndResetsBelowAThousandth) {
  PianoVoice v = sounding_modal(1.0f);
  v.modal->partials[0].a_cos = v.modal->partials[0].b_cos = 1.0;  // hold still: s = 1
  v.modal->partials[0].a_sin = v.modal->partials[0].b_sin = 0.0;
  v.fading = true;
  v.fade_factor = 0.5f;
  std::vector<float> left(16, 0.0f), right(16, 0.0f);
  // The gain is applied before it is halved, so frame 0 sounds in full and frame i at 0.5^i. After
  // frame 8 it is about 0.00195, still above the limit; after frame 9 it is about 0.00098.
  v.render_add(left, right);
  float gain = 1.0f;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(left[i], 0.58f * gain);
    gain *= 0.5f;
  }
  // 0.5^10 < 0.001: reset on frame 9; the body is cleared and nothing follows.
  for (int i = 10; i < 16; ++i) EXPECT_EQ(left[i], 0.0f);
  EXPECT_FALSE(v.fading);
  // The gain returns to 1 so that the next note on this voice does not start faded.
  EXPECT_EQ(v.fade_gain, 1.0f);
  EXPECT_FALSE(v.modal->active);
}

TEST(PianoVoiceRender, HammerBurstWindowRisesAndFalls) {
  EXPECT_LT(hammer_window(0, 1000), 0.0001f);
  EXPECT_LT(hammer_window(999, 1000), 0.0001f);
  // The window peaks at the middle of its length, here frame 499 of 1000, and is nearly zero at
  // both ends.
  EXPECT_NEAR(hammer_window(499, 1000), 1.0f, 1e-5f);
  EXPECT_LT(hammer_window(250, 1000), hammer_window(400, 1000));
  // A running burst keeps a silent body alive and is band-passed noise.
  PianoVoice v = sounding_modal(0.0f);
  v.modal->burst.length = 64;
  v.modal->burst.gain = 1.0f;
  v.modal->burst.velocity = 1.0f;
  std::vector<float> left(64, 0.0f), right(64, 0.0f);
  v.render_add(left, right);
  // The frame on which the burst ends finds the body silent: it deactivates.
  EXPECT_FALSE(v.modal->active);
  EXPECT_EQ(left[63], 0.0f);
  float energy = 0.0f;
  for (float x : left) energy += x * x;
  EXPECT_GT(energy, 0.0f);
  // The burst is the same in both channels; unlike the strings it is not panned.
  EXPECT_EQ(left, right);
}

TEST(PianoVoiceReset, SampledVoiceTakesItsIncrementFromLayerZero) {
  struct Case {
    std::uint8_t root;
    std::uint32_t native;
    float out, tuning, fine;
    double increment;
  };
  // The increment is native / out x 2^(cents / 1200), with 100 cents per key from the root up to
  // note 60, plus the settings' tuning and the layer's own. Root 48 at 44100 Hz gives 0.91875 x 2
  // = 1.8375. In the last two rows 0.5 is halved twice, once for the root and once for either
  // tuning.
  const Case cases[] = {
      {48, 44100, 48000.0f, 0.0f, 0.0f, 1.8375},    {60, 48000, 48000.0f, 0.0f, 0.0f, 1.0},
      {60, 48000, 48000.0f, NAN, 0.0f, 1.0},   // non-finite cents count as 0
      {0, 48000, 48000.0f, 0.0f, 0.0f, 32.0},  // 6000 cents up, within the clamp
      {72, 24000, 48000.0f, -1200.0f, 0.0f, 0.125}, {72, 24000, 48000.0f, 0.0f, -1200.0f, 0.125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.root));
    PianoSettings settings;
    settings.fine_tune_cents = c.tuning;
    PianoVoice v =
        PianoVoice::create_sampled(c.out, flat_bank(c.native, 16, c.root, c.fine), settings);
    // The voice is dirtied first, so the checks below show that reset() restores each value rather
    // than finding it untouched.
    v.kind = PianoVoiceKind::Sustain;
    v.note = 71;
    v.position = 5.0;
    v.fading = true;
    v.fade_gain = 0.3f;
    const double inc = v.reset();
    EXPECT_DOUBLE_EQ(inc, c.increment);
    EXPECT_EQ(v.increment, inc);
    EXPECT_EQ(v.kind, PianoVoiceKind::Idle);
    EXPECT_EQ(v.note, 60);
    EXPECT_EQ(v.position, 0.0);
    EXPECT_FALSE(v.fading);
    EXPECT_EQ(v.fade_gain, 1.0f);
  }
}

TEST(PianoVoiceRender, SampledVoiceGoesIdleAtTheSampleEnd) {
  // Root 60 at the output rate advances one sample frame per output frame, so eight frames give
  // eight sounding outputs, then silence.
  PianoVoice v = sustained(flat_bank(48000, 8));
  std::vector<float> left(12, 0.0f), right(12, 0.0f);
  v.render_add(left, right);
  EXPECT_EQ(v.kind, PianoVoiceKind::Idle);
  EXPECT_EQ(v.envelope, 0.0f);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_GT(left[i], 0.0f) << i;
  for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(left[i], 0.0f) << i;
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(PianoVoiceRenderDeath, ModeCountPastTheTableIsABrokenInvariant) {
  PianoVoice v = PianoVoice::create(48000.0f, PianoSettings{});
  // An inactive body is left alone by render_add, so the flag must be set for the count to matter.
  v.modal->active = true;
  v.modal->partial_count = 21;
  std::vector<float> left(1), right(1);
  // EXPECT_DEATH runs the render in a child process and matches the text against its error output,
  // so the message wording is part of the test.
  EXPECT_DEATH(v.render_add(left, right), "partial count");
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(PianoSampledFrame, StagesAndPan) {
  // The sample is far longer than the frames rendered here, so its end cannot turn the voice idle
  // before the envelope does.
  PianoVoice v = sustained(flat_bank(48000, 100000));
  v.kind = PianoVoiceKind::Attack;
  v.envelope = 0.0f;
  v.attack_coeff = 0.5f;
  v.decay_coeff = 0.5f;
  v.sustain = 0.5f;
  v.release_coeff = 0.5f;
  v.note = 64;  // centred
  // Attack aims at 1.3: 0.65, then 0.975, then 1 and decay.
  std::array<float, 2> f = v.render_sampled_frame();
  EXPECT_EQ(v.kind, PianoVoiceKind::Attack);
  EXPECT_FLOAT_EQ(v.envelope, 0.65f);
  EXPECT_EQ(f[0], f[1]);
  // Each frame covers half the way to 1.3: 0.65, then 0.975, then 1.1375, which is cut to exactly
  // 1 as the stage changes.
  v.render_sampled_frame();
  v.render_sampled_frame();
  EXPECT_EQ(v.kind, PianoVoiceKind::Decay);
  EXPECT_EQ(v.envelope, 1.0f);
  // The limit of 40 frames keeps a stage that never ends from hanging the test. The decay may stop
  // at or slightly below the sustain level, hence the narrow window.
  for (int i = 0; i < 40 && v.kind == PianoVoiceKind::Decay; ++i) v.render_sampled_frame();
  EXPECT_EQ(v.kind, PianoVoiceKind::Sustain);
  EXPECT_LE(v.envelope, 0.5f);
  EXPECT_GT(v.envelope, 0.499f);
  v.kind = PianoVoiceKind::Release;
  for (int i = 0; i < 40 && v.kind == PianoVoiceKind::Release; ++i) v.render_sampled_frame();
  EXPECT_EQ(v.kind, PianoVoiceKind::Idle);
  EXPECT_EQ(v.envelope, 0.0f);
  // High notes lean right: gains sqrt(1 -+ (note - 64) / 64 x 0.28 x spread).
  v.kind = PianoVoiceKind::Sustain;
  v.envelope = 0.5f;
  v.note = 127;
  // The tone filter starts at the constant sample value 0.5, so it is already settled and the
  // output is just gain x sample x envelope.
  v.tone_state = {0.5f, 0.5f};
  f = v.render_sampled_frame();
  // For note 127 the lean is 63 / 64 x 0.28 = 0.275625, giving 1 - 0.275625 on the left and 1 +
  // 0.275625 on the right. The squared gains add up to 2, so the total power does not depend on
  // the note.
  EXPECT_FLOAT_EQ(f[0], std::sqrt(0.724375f) * 0.5f * 0.5f);
  EXPECT_FLOAT_EQ(f[1], std::sqrt(1.275625f) * 0.5f * 0.5f);
}

}  // namespace
}  // namespace synth
