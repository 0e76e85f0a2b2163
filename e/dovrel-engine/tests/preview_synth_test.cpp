/*
 * Plays notes through PreviewSynth and checks both the rendered samples and the voice fields.
 * note_on() fills a voice from the note, the velocity and the current patch; render() then adds
 * sound to two buffers and advances the age of the voice until it releases and stops. Spectra are
 * measured with a single-frequency magnitude, and the harmonics are compared relative to the
 * fundamental so that loudness drops out.
 */
#include "dovrel/service/preview_synth.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace dovrel {
namespace {

// The magnitude of one frequency in a stretch of samples (a single DFT bin).
float magnitude(const std::vector<float>& x, float hz, float rate) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += x[i] * std::cos(w);
    im -= x[i] * std::sin(w);
  }
  // Scaling by 2/N turns the sum into an amplitude: a sine of amplitude A over whole periods gives
  // A.
  return static_cast<float>(std::hypot(re, im) * 2.0 / static_cast<double>(x.size()));
}

// Harmonics 2..5 of a 220 Hz note relative to its fundamental, 50 to 150 ms after the
// note starts (22 whole periods).
std::array<float, 4> harmonic_profile(PreviewPatch patch) {
  // The patch has to be set before note_on(), since the voice takes it at that moment. Note 57 is
  // an octave below A4, so 220 Hz.
  PreviewSynth synth;
  synth.patch = patch;
  synth.note_on(57, 100);
  std::vector<float> l(7200, 0.0f), r(7200, 0.0f);
  synth.render(l, r, 1.0f);
  // At 48 kHz, 2400 samples are 50 ms and the remaining 4800 are 100 ms. With whole periods in the
  // window, one harmonic leaks little into the next one's bin.
  const std::vector<float> window(l.begin() + 2400, l.end());
  const float fundamental = magnitude(window, 220.0f, 48000.0f);
  std::array<float, 4> profile{};
  for (std::size_t h = 0; h < profile.size(); ++h)
    profile[h] = magnitude(window, 220.0f * static_cast<float>(h + 2), 48000.0f) / fundamental;
  return profile;
}

TEST(PreviewSynth, NoteOnFrequencyAndGain) {
  struct Case {
    std::uint8_t note, velocity;
    float hz, gain;
  };
  // The gains fit 0.25 + 0.55 * f, where f is velocity / 127 held between 0.12 and 1. Velocity 0
  // gives 0.25 + 0.066 = 0.316, and 255 gives 0.80.
  const Case cases[] = {{69, 127, 440.0f, 0.80f},
                        {60, 0, 261.626f, 0.316f},
                        {81, 255, 880.0f, 0.80f},
                        {57, 64, 220.0f, 0.25f + 0.55f * 64 / 127}};
  for (const Case& c : cases) {
    PreviewSynth synth;
    synth.note_on(c.note, c.velocity);
    EXPECT_NEAR(synth.voices[0].frequency, c.hz, 0.01f);
    EXPECT_NEAR(synth.voices[0].gain, c.gain, 1e-5f);
    EXPECT_TRUE(synth.voices[0].active);
  }
}

TEST(PreviewSynth, RepeatsReleaseAndFullBanksSteal) {
  PreviewSynth synth;
  synth.note_on(60, 100);
  synth.note_on(60, 100);
  // The first voice fades out while the second one starts, so a repeated note does not cut off
  // abruptly.
  EXPECT_TRUE(synth.voices[0].releasing);
  EXPECT_TRUE(synth.voices[1].active);
  EXPECT_FALSE(synth.voices[1].releasing);

  PreviewSynth full;
  // The bank holds 24 voices, and this fills it. Later notes take voices in turn from index 0.
  for (int i = 0; i < 24; ++i) full.note_on(static_cast<std::uint8_t>(30 + i), 100);
  full.note_on(90, 100);
  EXPECT_EQ(full.voices[0].note, 90);
  full.note_on(91, 100);
  EXPECT_EQ(full.voices[1].note, 91);
  // These 22 take voices 2 to 23. The old voices with the same pitches have been overwritten by
  // the time they come up again, so each note steals.
  for (int i = 0; i < 22; ++i) full.note_on(static_cast<std::uint8_t>(30 + i), 100);
  full.note_on(99, 100);  // the 49th
  EXPECT_EQ(full.voices[0].note, 99);
  // 2 + 22 + 1 steals. The counter does not wrap at 24, and the 25th steal lands on voice 0 again.
  EXPECT_EQ(full.steal_counter, 25u);
}

TEST(PreviewSynth, BlockGainThresholdAndShorterBuffer) {
  // A gain of 0.0001 itself still counts as silence.
  for (auto [gain, sounds] : {std::pair{0.0001f, false}, {0.00011f, true}}) {
    PreviewSynth synth;
    synth.note_on(69, 100);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    synth.render(l, r, gain);
    bool any = false;
    for (float x : l) any = any || x != 0.0f;
    EXPECT_EQ(any, sounds) << gain;
  }
  PreviewSynth synth;
  synth.note_on(69, 100);
  // With unequal buffers the shorter length decides: ten samples are written to both, and the
  // voice ages by ten samples, not twenty.
  std::vector<float> l(10, 0.0f), r(20, 0.0f);
  synth.render(l, r, 1.0f);
  EXPECT_NE(r[9], 0.0f);
  EXPECT_EQ(r[10], 0.0f);
  EXPECT_NEAR(synth.voices[0].age, 10.0f / 48000.0f, 1e-7f);
}

TEST(PreviewSynth, PanByPitch) {
  for (auto [note, left_weight] : {std::pair<std::uint8_t, float>{108, 0.325f}, {21, 0.675f}}) {
    PreviewSynth synth;
    synth.note_on(note, 100);
    std::vector<float> l(200, 0.0f), r(200, 0.0f);
    synth.render(l, r, 1.0f);
    // Both channels carry the same waveform, so the ratio cancels it and leaves the pan weight.
    // High notes lean right and low notes lean left.
    EXPECT_NEAR(l[150] / (l[150] + r[150]), left_weight, 1e-4f) << int(note);
  }
}

TEST(PreviewSynth, EachPatchHasItsOwnSpectrumAndAVoiceKeepsItsPatch) {
  const PreviewPatch patches[] = {PreviewPatch::Acoustic, PreviewPatch::Electric,
                                  PreviewPatch::Synth};
  std::array<std::array<float, 4>, 3> profiles{};
  for (std::size_t i = 0; i < 3; ++i) profiles[i] = harmonic_profile(patches[i]);
  for (std::size_t a = 0; a < 3; ++a)
    for (std::size_t b = a + 1; b < 3; ++b) {
      // Two patches count as different if at least one harmonic differs clearly; the others may be
      // close.
      float largest = 0.0f;
      for (std::size_t h = 0; h < 4; ++h)
        largest = std::max(largest, std::abs(profiles[a][h] - profiles[b][h]));
      EXPECT_GT(largest, 0.05f) << "patches " << a << " and " << b;
    }
  // The synth patch is odd harmonics only; the acoustic one has a second harmonic.
  EXPECT_LT(profiles[2][0], 0.01f);
  // Index 0 is the second harmonic, so index 1 is the third.
  EXPECT_GT(profiles[2][1], 0.2f);
  EXPECT_GT(profiles[0][0], 0.05f);

  PreviewSynth synth;
  synth.note_on(60, 100);
  // Changing the patch affects later notes and leaves the sounding voice alone.
  synth.patch = PreviewPatch::Synth;
  synth.note_on(64, 100);
  EXPECT_EQ(synth.voices[0].patch, PreviewPatch::Acoustic);
  EXPECT_EQ(synth.voices[1].patch, PreviewPatch::Synth);
  EXPECT_EQ(preview_patch_from(2), PreviewPatch::Synth);
  EXPECT_EQ(preview_patch_from(3), PreviewPatch::Acoustic);
}

TEST(PreviewSynth, TheSynthPatchDropsHarmonicsAboveNyquist) {
  // C8's seventh harmonic (29.3 kHz) would fold back to 18.7 kHz at 48 kHz.
  PreviewSynth synth;
  synth.patch = PreviewPatch::Synth;
  synth.note_on(108, 100);
  std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
  synth.render(l, r, 1.0f);
  const float f0 = 440.0f * std::exp2((108.0f - 69.0f) / 12.0f);
  const std::vector<float> window(l.begin() + 960, l.end());
  // The fifth harmonic, about 20.9 kHz, is below the 24 kHz limit and must remain. Without this
  // check a synth that dropped every overtone would pass.
  EXPECT_GT(magnitude(window, 5.0f * f0, 48000.0f), 0.001f);
  EXPECT_LT(magnitude(window, 48000.0f - 7.0f * f0, 48000.0f),
            0.01f * magnitude(window, f0, 48000.0f));
}

TEST(PreviewSynth, HeldVoiceReleasesAfterFourAndAHalfSeconds) {
  PreviewSynth synth;
  // At 1000 Hz a one-sample block is one millisecond, so the age is observed at each step.
  synth.sample_rate = 1000.0f;
  synth.note_on(60, 100);
  std::vector<float> l(1, 0.0f), r(1, 0.0f);
  float released_at = -1.0f, stopped_at = -1.0f;
  for (int ms = 0; ms < 7000 && synth.voices[0].active; ++ms) {
    synth.render(l, r, 1.0f);
    if (released_at < 0 && synth.voices[0].releasing) released_at = synth.voices[0].age;
    if (!synth.voices[0].active) stopped_at = synth.voices[0].age;
  }
  EXPECT_NEAR(released_at, 4.5f, 0.002f);
  // The release decays with a time constant of 0.08 s and the voice stops at 1/10000 of its level:
  // 0.08 * ln(10000) is about 0.737 s.
  EXPECT_NEAR(stopped_at - released_at, 0.08f * std::log(10000.0f), 0.003f);
}

}  // namespace
}  // namespace dovrel
