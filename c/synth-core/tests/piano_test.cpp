/*
 * Drives the whole piano instrument through note, pedal, stop and settings calls and reads the
 * results from its voice pool. A valid bank gives sampled voices, with the zone map choosing the
 * layer; a missing or invalid one makes the instrument fall back to modal voices. The kind of
 * voice also decides whether a repeated note stacks or restrikes. A released voice stays in the
 * active count until it has faded, so tests look at the count and the key gate separately.
 */
#include "synth/piano.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace synth {
namespace {

// A two-layer bank: layer 0 (soft) below velocity step 64, layer 1 (loud) from it; each
// layer a decaying sine of `frames` frames at 48 kHz, root key 60.
std::shared_ptr<const PianoBank> two_layer_bank(std::size_t frames = 48000) {
  std::vector<PianoLayer> layers;
  for (int k = 0; k < 2; ++k) {
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      // The loud layer has twice the amplitude of the soft one, 0.8 against 0.4, and left equals
      // right, so any channel difference comes from the voice.
      l[i] = r[i] = static_cast<float>(std::sin(0.05 * i) * std::exp(-0.0001 * i)) * (k + 1) * 0.4f;
    }
    layers.push_back(PianoLayer{*SampleData::create(l, r, 48000), 0.0f, 1.0f, 60});
  }
  std::vector<std::uint16_t> zones(PianoBank::kZoneEntries);
  // An entry's index is note x 128 + velocity step, so the remainder is the step and the same
  // split holds for each note.
  for (std::size_t i = 0; i < zones.size(); ++i) zones[i] = (i % 128) >= 64 ? 1 : 0;
  auto bank = std::make_shared<PianoBank>();
  bank->layers = std::make_shared<const std::vector<PianoLayer>>(std::move(layers));
  bank->zone_map = std::make_shared<const std::vector<std::uint16_t>>(std::move(zones));
  return bank;
}

void render(PianoInstrument& p, std::size_t frames) {
  std::vector<float> l(frames), r(frames);
  p.render(l, r);
}

std::size_t sounding(const PianoInstrument& p) {
  return p.active_voice_count();
}

TEST(Piano, ZoneMapPicksTheLayerOfNoteAndVelocity) {
  // Entry 60 x 128 + 127 = 7807 names layer 1 alone.
  auto bank = std::make_shared<PianoBank>(*two_layer_bank());
  std::vector<std::uint16_t> zones(PianoBank::kZoneEntries, 0);
  zones[7807] = 1;
  bank->zone_map = std::make_shared<const std::vector<std::uint16_t>>(zones);
  PianoInstrument p(48000.0f, 4, bank, {});
  // The layer checks below mean something only for sampled voices, so the test stops here if the
  // bank was refused.
  ASSERT_TRUE(p.sampled());
  p.note_on(60, 0.0f, 1.0f);
  // Note 61 at full velocity reads entry 61 x 128 + 127 = 7935, and the softer strike below reads
  // 7806. Both neighbours of the marked entry name layer 0, so neither note nor velocity may be
  // ignored.
  p.note_on(61, 0.0f, 1.0f);
  p.note_on(60, 0.0f, 0.99f);  // step 126
  EXPECT_EQ(p.pool().voice(0).layer, 1);
  EXPECT_EQ(p.pool().voice(1).layer, 0);
  EXPECT_EQ(p.pool().voice(2).layer, 0);
  EXPECT_EQ(p.pool().voice(0).increment, 1.0);  // root key, same rate, no tune
  // One key above the root is 100 cents, an increment of about 1.0595.
  EXPECT_EQ(p.pool().voice(1).increment, std::exp2(100.0 / 1200.0));
}

TEST(Piano, RepeatedNotesStackWithABankAndRestrikeWithout) {
  PianoInstrument sampled(48000.0f, 4, two_layer_bank(), {});
  sampled.note_on(60, 0.0f, 0.8f);
  sampled.note_on(60, 0.0f, 0.8f);
  EXPECT_EQ(sounding(sampled), 2u);
  EXPECT_FALSE(sampled.one_voice_per_note());

  PianoInstrument modal(48000.0f, 4, nullptr, {});
  EXPECT_FALSE(modal.sampled());
  modal.note_on(60, 0.0f, 1.0f);
  // The excitation is saved before the second strike, because that strike changes the same voice
  // in place.
  const float first = modal.pool().voice(0).modal->partials[0].excitation;
  modal.note_on(60, 0.0f, 1.0f);
  EXPECT_EQ(sounding(modal), 1u);
  EXPECT_EQ(modal.pool().voice(0).modal->strike_count, 2u);
  // The second strike adds energy up to the caps (mode 1: 0.884 and 0.676).
  EXPECT_GE(modal.pool().voice(0).modal->partials[0].excitation, first);
  EXPECT_LE(modal.pool().voice(0).modal->partials[0].excitation, 0.884f);
  EXPECT_LE(modal.pool().voice(0).modal->partials[0].amplitude, 0.676f);
  EXPECT_TRUE(modal.one_voice_per_note());
}

TEST(Piano, TinyVelocityReleasesAndStartsNothing) {
  for (bool with_bank : {true, false}) {
    PianoInstrument p(48000.0f, 4, with_bank ? two_layer_bank() : nullptr, {});
    p.note_on(60, 0.0f, 0.8f);
    // A velocity of 0.003 acts as a note-off. The voice still counts as sounding while it
    // releases, but its gate is open no longer; on the unused note 62 the same velocity starts
    // nothing.
    p.note_on(60, 0.0f, 0.003f);
    EXPECT_FALSE(p.key_down(60));
    EXPECT_EQ(sounding(p), 1u);
    EXPECT_FALSE(p.pool().voice(0).key_gated()) << with_bank;
    p.note_on(62, 0.0f, 0.003f);
    EXPECT_EQ(sounding(p), 1u);
  }
}

TEST(Piano, PedalHoldsReleasedKeys) {
  PianoInstrument p(48000.0f, 4, two_layer_bank(), {});
  p.set_sustain(true);
  p.note_on(60, 0.0f, 0.8f);
  p.note_off(60);
  // key_down() follows the key alone, while a voice's gate also stays on while the pedal is held.
  EXPECT_FALSE(p.key_down(60));
  EXPECT_TRUE(p.pool().voice(0).key_gated());
  p.set_sustain(true);  // no change
  EXPECT_TRUE(p.pool().voice(0).key_gated());
  p.note_on(62, 0.0f, 0.8f);
  // Lifting the pedal releases only voices whose key is already up: note 60 goes, note 62 stays
  // until its own note_off.
  p.set_sustain(false);
  EXPECT_FALSE(p.pool().voice(0).key_gated());
  EXPECT_TRUE(p.pool().voice(1).key_gated());  // still held by its key
  p.note_off(62);
  EXPECT_FALSE(p.pool().voice(1).key_gated());
}

TEST(Piano, PansDetunesAndPolyphony) {
  PianoSettings wide;
  wide.spread = 1.0f;
  // A requested voice count of 0 gives 32 voices. The 32 distinct notes from 40 to 71 then fill
  // the pool in order, with none taken from another.
  PianoInstrument p(48000.0f, 0, two_layer_bank(), wide);
  EXPECT_EQ(p.pool().size(), 32u);
  for (std::uint8_t n = 40; n < 72; ++n) p.note_on(n, 0.0f, 0.8f);
  EXPECT_EQ(sounding(p), 32u);
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(p.pool().voice(i).note, 40 + i);

  PianoInstrument q(48000.0f, 2, two_layer_bank(), wide);
  q.note_on(127, 5000.0f, 1.0f);
  // The detune of 5000 cents is held to one octave.
  EXPECT_EQ(q.pool().voice(0).detune_cents, 1200.0f);
  PianoVoice& v = q.pool().voice(0);
  v.kind = PianoVoiceKind::Sustain;
  v.envelope = 1.0f;
  v.tone_state = {0.3f, 0.3f};
  v.position = 1000.0;
  // A zero increment freezes the playback position, and both tone states are equal. Sample, filter
  // and envelope therefore cancel in the ratio, which leaves the pan gains of note 127, about
  // 1.327.
  v.increment = 0.0;
  const auto f = v.render_sampled_frame();
  EXPECT_NEAR(f[1] / f[0], std::sqrt(1.275625f / 0.724375f), 1e-5f);
}

TEST(Piano, StopAllIsSilentAfterAboutThreeMilliseconds) {
  for (float rate : {8000.0f, 48000.0f, 96000.0f}) {
    for (bool with_bank : {true, false}) {
      // The long sample keeps a sampled voice from reaching its end during the test, which would
      // look like a finished stop.
      PianoInstrument p(rate, 8, with_bank ? two_layer_bank(480000) : nullptr, {});
      for (std::uint8_t n = 50; n < 56; ++n) p.note_on(n, 0.0f, 1.0f);
      render(p, 256);
      p.stop_all();
      // At 48 kHz this renders 134 frames, during which the fade must still be running; the next
      // call adds 19 + 2, reaching 155 frames or about 3.2 ms. The two extra frames make up for
      // the fractions cut off by the casts.
      render(p, static_cast<std::size_t>(rate * 0.0028f));
      EXPECT_FALSE(p.is_idle()) << rate;
      render(p, static_cast<std::size_t>(rate * 0.0004f) + 2);
      EXPECT_TRUE(p.is_idle()) << rate << " " << with_bank;
    }
  }
}

TEST(Piano, ShortSampleEndsWithoutRelease) {
  PianoInstrument p(48000.0f, 2, two_layer_bank(100), {});
  // The root key at the sample's own rate steps one frame at a time, so output 99 is the last
  // sample frame and output 100 falls past it.
  p.note_on(60, 0.0f, 1.0f);
  std::vector<float> l(101), r(101);
  p.render(l, r);
  EXPECT_TRUE(p.is_idle());  // no release tail: the frame after the last is silent
  EXPECT_NE(l[99], 0.0f);
  EXPECT_EQ(l[100], 0.0f);
}

TEST(Piano, BrokenBanksBuildModalVoices) {
  auto good = two_layer_bank(64);
  // Each entry is a copy of the good bank with one part replaced. Copies share the untouched parts
  // through their pointers, so replacing a pointer leaves the good bank as it was.
  std::vector<std::shared_ptr<PianoBank>> broken;
  auto no_layers = std::make_shared<PianoBank>(*good);
  no_layers->layers = std::make_shared<const std::vector<PianoLayer>>();
  broken.push_back(no_layers);
  auto short_map = std::make_shared<PianoBank>(*good);
  // 16383 is one entry short of 128 notes x 128 velocity steps.
  short_map->zone_map = std::make_shared<const std::vector<std::uint16_t>>(16383, 0);
  broken.push_back(short_map);
  auto past_layers = std::make_shared<PianoBank>(*good);
  std::vector<std::uint16_t> zones(PianoBank::kZoneEntries, 0);
  // Two layers allow the indices 0 and 1. A single entry of 2 spoils the bank, even for notes that
  // never read it.
  zones[100] = 2;
  past_layers->zone_map = std::make_shared<const std::vector<std::uint16_t>>(zones);
  broken.push_back(past_layers);
  auto empty_sample = std::make_shared<PianoBank>(*good);
  std::vector<PianoLayer> layers = *good->layers;
  auto zero = std::make_shared<SampleData>();
  zero->sample_rate = 48000;
  layers[1].sample = zero;
  empty_sample->layers = std::make_shared<const std::vector<PianoLayer>>(layers);
  broken.push_back(empty_sample);
  auto zero_rate = std::make_shared<PianoBank>(*good);
  auto norate = std::make_shared<SampleData>();
  // The frames are borrowed from the good layer, so the zero rate is the only thing wrong with
  // this sample.
  norate->left = norate->right = good->layers->at(0).sample->left;
  norate->sample_rate = 0;
  // The list is taken afresh from the good bank, because layers[1] still holds the empty sample
  // from the case before.
  layers = *good->layers;
  layers[0].sample = norate;
  zero_rate->layers = std::make_shared<const std::vector<PianoLayer>>(layers);
  broken.push_back(zero_rate);
  auto no_map = std::make_shared<PianoBank>(*good);
  no_map->zone_map = nullptr;
  broken.push_back(no_map);
  for (std::size_t i = 0; i < broken.size(); ++i) {
    EXPECT_FALSE(broken[i]->valid()) << i;
    PianoInstrument p(48000.0f, 4, broken[i], {});
    EXPECT_FALSE(p.sampled()) << i;
    for (std::uint8_t n = 0; n < 128; n += 9) p.note_on(n, 0.0f, 1.0f);
    // The good bank has 64 frames, which last 64 x 32 = 2048 output frames even at note 0, five
    // octaves below the root. Sound after 4096 frames therefore has to come from modal voices.
    render(p, 4096);
    EXPECT_FALSE(p.is_idle()) << i;
  }
  EXPECT_TRUE(good->valid());
}

TEST(Piano, SettingsAndReset) {
  PianoInstrument p(48000.0f, 2, two_layer_bank(), {});
  p.note_on(60, 0.0f, 1.0f);
  InstrumentSpec spec;
  spec.kind = InstrumentKind::Piano;
  PianoSettings s;
  s.fine_tune_cents = 100.0f;
  // A release time that is not a number is replaced by 650 ms instead of reaching the envelope.
  s.release_ms = NAN;
  s.output_gain = 2.0f;
  spec.params = s;
  p.apply_spec(spec);
  EXPECT_EQ(p.settings().release_ms, 650.0f);
  EXPECT_EQ(p.level().target, 2.0f);
  // Applying settings retunes a voice that is already sounding, here by 100 cents, without
  // restarting it: it is still in its attack.
  EXPECT_EQ(p.pool().voice(0).increment, std::exp2(100.0 / 1200.0));
  EXPECT_EQ(p.pool().voice(0).kind, PianoVoiceKind::Attack);
  p.reset();
  EXPECT_TRUE(p.is_idle());
  // reset() brings the level straight to its target, so the new gain applies in full from the next
  // frame.
  EXPECT_EQ(p.level().value, 2.0f);
  EXPECT_EQ(p.pool().voice(0).note, 60);
}

}  // namespace
}  // namespace synth
