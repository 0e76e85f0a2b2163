// The model-free pieces of the audio road: gate, onset check, direct pitch.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "brisquel/service/pluginconvert/melody_road.h"

namespace brisquel {
namespace {

constexpr std::uint32_t kRate = 22050;

std::vector<float> sine(std::size_t samples, double hz, float amplitude, std::uint32_t rate = kRate) {
  std::vector<float> x(samples);
  for (std::size_t i = 0; i < samples; ++i)
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return x;
}

TEST(MelodyGate, OneLoudFrameHoldsTenAndOpensTheTwoBefore) {
  std::vector<float> levels(30, 0.0f);
  levels[8] = 1.0f;
  const std::vector<std::uint8_t> mask = gate_mask(levels, 0.5f);
  for (std::size_t f = 0; f < levels.size(); ++f) {
    const bool open = f >= 6 && f <= 18;
    EXPECT_EQ(mask[f], open ? 1 : 0) << f;
  }
  // A level between 0.55 x and 1 x the threshold holds the gate 5 frames more.
  levels[12] = 0.3f;
  const std::vector<std::uint8_t> held = gate_mask(levels, 0.5f);
  EXPECT_EQ(held[17], 1);
  EXPECT_EQ(held[18], 0);
  // It cannot open a closed gate.
  std::vector<float> soft(10, 0.0f);
  soft[4] = 0.3f;
  for (std::uint8_t m : gate_mask(soft, 0.5f)) EXPECT_EQ(m, 0);
}

TEST(MelodyGate, BackgroundLevelAndThreshold) {
  const pcm::CancelToken token;
  // RMS of a sine is its amplitude / sqrt 2.
  auto faint = noise_gate(sine(kRate, 440.0, 0.004f * std::numbers::sqrt2_v<float>), kRate, token);
  ASSERT_TRUE(faint.has_value());
  EXPECT_FALSE(faint->has_value());
  auto audible = noise_gate(sine(kRate, 440.0, 0.2f), kRate, token);
  ASSERT_TRUE(audible.has_value() && audible->has_value());
  const GatedSignal& g = **audible;
  EXPECT_NEAR(g.gate_threshold, 0.045f * 0.2f / std::numbers::sqrt2_v<float>, 1e-4f);
  ASSERT_EQ(g.samples.size(), static_cast<std::size_t>(kRate));
  EXPECT_EQ(g.samples[0], 0.0f);  // the gain starts at 0 and rises over 10 ms
  const std::vector<float> x = sine(kRate, 440.0, 0.2f);
  EXPECT_EQ(g.samples[kRate / 2], x[kRate / 2]);
  EXPECT_FALSE(noise_gate({}, kRate, token)->has_value());

  pcm::CancelToken cancelled;
  cancelled.cancel();
  EXPECT_EQ(noise_gate(x, kRate, cancelled).error(), "Cancelled");
}

TEST(MelodyGate, OnsetEnergyWindow) {
  std::vector<float> gated(kRate, 0.0f);
  for (std::size_t i = kRate / 2; i < kRate / 2 + 500; ++i) gated[i] = 0.1f;
  EXPECT_TRUE(onset_has_energy(gated, kRate, 0.5, 0.01f));
  EXPECT_FALSE(onset_has_energy(gated, kRate, 0.2, 0.01f));
  EXPECT_FALSE(onset_has_energy(gated, kRate, 1.5, 0.0f));  // starts past the end
  EXPECT_TRUE(onset_has_energy(gated, kRate, 0.2, 0.0f));
  GatedSignal g{gated, 0.05f};
  std::vector<MidiNote> notes(2);
  notes[0].id = 1;
  notes[0].startS = 0.2;
  notes[1].id = 2;
  notes[1].startS = 0.5;
  const std::vector<MidiNote> kept = keep_notes_with_onset(notes, g, kRate);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].id, 2u);
}

TEST(MelodyDirectPitch, ToneBecomesOneNote) {
  const pcm::CancelToken token;
  std::vector<float> x = sine(kRate / 2, 440.0, 0.5f);
  const std::vector<float> high = sine(kRate / 2, 880.0, 0.5f);
  x.insert(x.end(), high.begin(), high.end());
  auto notes = direct_pitch_notes(x, kRate, token);
  ASSERT_TRUE(notes.has_value());
  ASSERT_GE(notes->size(), 2u);
  EXPECT_EQ((*notes)[0].id, 1u);
  EXPECT_EQ((*notes)[0].midiPitch, 69);
  EXPECT_EQ((*notes)[0].startS, 0.0);
  EXPECT_EQ((*notes)[0].velocity, 85);  // 0.354 x 240
  EXPECT_EQ(notes->back().midiPitch, 81);
  EXPECT_EQ(notes->back().id, notes->size());
  EXPECT_TRUE((*notes)[0].bend.empty());
}

TEST(MelodyDirectPitch, AHarmonicRichNoteIsNotReadOctavesLow) {
  // Middle C with eight harmonics: its period of 84.3 samples is matched more
  // closely by four periods (337 samples) than by one.
  std::vector<float> x(kRate, 0.0f);
  for (int h = 1; h <= 8; ++h) {
    const std::vector<float> partial = sine(kRate, 261.6256 * h, 0.3f / h);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += partial[i];
  }
  auto notes = direct_pitch_notes(x, kRate, pcm::CancelToken{});
  ASSERT_TRUE(notes.has_value());
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ((*notes)[0].midiPitch, 60);
}

TEST(MelodyDirectPitch, ThreeHopsSurviveTwoDoNot) {
  const pcm::CancelToken token;
  // Windows of 1102 samples every 551: a tone of 1550 samples voices three
  // frames (0.075 s), one of 1000 samples two (0.05 s, below 0.06 s).
  std::vector<float> three = sine(1550, 440.0, 0.05f);
  three.resize(kRate, 0.0f);
  auto kept = direct_pitch_notes(three, kRate, token);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_NEAR((*kept)[0].endS - (*kept)[0].startS, 3 * 551.0 / kRate, 1e-12);
  std::vector<float> two = sine(1000, 440.0, 0.05f);
  two.resize(kRate, 0.0f);
  EXPECT_TRUE(direct_pitch_notes(two, kRate, token)->empty());
}

TEST(MelodyDirectPitch, EdgesAndCancel) {
  const pcm::CancelToken token;
  EXPECT_TRUE(direct_pitch_notes(std::vector<float>(1101, 0.5f), kRate, token)->empty());
  EXPECT_TRUE(direct_pitch_notes(std::vector<float>(kRate, 0.0f), kRate, token)->empty());
  pcm::CancelToken cancelled;
  cancelled.cancel();
  EXPECT_EQ(direct_pitch_notes(sine(kRate, 440.0, 0.5f), kRate, cancelled).error(), "Cancelled");
}

TEST(MelodyFingerprint, ThreeDecimals) {
  EXPECT_EQ(source_fingerprint(7.0), "plugin-7.000");
  EXPECT_EQ(source_fingerprint(12.3456), "plugin-12.346");
}

}  // namespace
}  // namespace brisquel
