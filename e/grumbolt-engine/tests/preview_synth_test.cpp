/*
 * Renders single notes through PreviewSynth and compares them sample by sample with a reference
 * computed straight from the voice's formula. The first test holds a note for one second, releases
 * it on an exact sample and renders on until the voice has died away, using a different block size
 * in each case so that state carried between calls is covered too. The second test strikes one
 * pitch twice and looks at the voice slots.
 */
#include "grumbolt/service/plugin/preview_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace grumbolt {
namespace {

// The voice sample by sample from its closed form, in double precision but
// for the phase.
std::vector<double> reference_voice(std::uint8_t pitch, std::uint8_t velocity, double rate,
                                    std::size_t samples, double level, std::size_t release_at) {
  const double frequency = 440.0 * std::exp2((pitch - 69.0) / 12.0);
  // Velocities up to 19 share the 0.15 floor; 20 gives 20 / 127 = 0.157 and a level of about 0.46,
  // and 127 gives 0.90.
  const double voice_level = 0.38 + 0.52 * std::clamp(velocity / 127.0, 0.15, 1.0);
  const double dt = 1.0 / rate;
  // Per-sample factor of a decay with a 45 ms time constant: the amplitude falls below 0.0001
  // after 0.045 x ln(10000), about 0.41 s, well within the second rendered after the release.
  const double release = std::exp(-dt / 0.045);
  // The phase is kept in single precision, as the voice keeps it.
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  const float advance = two_pi * static_cast<float>(frequency) * static_cast<float>(dt);
  float phase_f = 0.0f;
  double time = 0.0, amplitude = 1.0, smoothing = 0.0;
  std::vector<double> out;
  for (std::size_t j = 0; j < samples; ++j) {
    // The phase moves before the sample is taken. One subtraction is enough to wrap it, because
    // the advance is below a full turn at these pitches.
    phase_f += advance;
    if (phase_f >= two_pi) phase_f -= two_pi;
    const double phase = phase_f;
    const double attack = std::min(time / 0.0045, 1.0);
    const double envelope = 0.28 * std::exp(-4.2 * time) + 0.72 * std::exp(-0.55 * time);
    if (j >= release_at) {
      amplitude *= release;
      // Leaving before the push makes the vector short; its length is the sample at which the
      // voice ends.
      if (amplitude < 0.0001) break;
    }
    const double wave = std::sin(phase) +
                        (0.24 + 0.34 * std::exp(-2.6 * time)) * std::sin(2 * phase) +
                        (0.10 + 0.16 * std::exp(-4.4 * time)) * std::sin(3 * phase);
    smoothing += (wave * attack * envelope * amplitude - smoothing) * 0.34;
    out.push_back(std::tanh(smoothing * 1.9 * voice_level) * 0.55 * level);
    time += dt;
  }
  return out;
}

TEST(PreviewSynth, VoiceFollowsItsClosedFormAcrossBlocksAndRelease) {
  struct Case {
    std::uint8_t pitch;
    std::uint8_t velocity;
    std::uint32_t rate;
    std::size_t block;
  };
  // In each case the release falls inside a block: 48000 = 93 x 512 + 384, so that block is
  // rendered as 384 and then 128 frames.
  for (const Case c :
       {Case{28, 100, 48000, 512}, Case{67, 20, 44100, 37}, Case{40, 127, 8000, 4096}}) {
    SCOPED_TRACE(static_cast<int>(c.pitch));
    PreviewSynth synth;
    synth.set_sample_rate(c.rate);
    synth.note_on(c.pitch, c.velocity);
    const std::size_t release_at = c.rate;  // one second of sound, then the release
    const std::size_t total = 2 * c.rate;
    std::vector<float> left(total, 0.0f), right(total, 0.0f);
    for (std::size_t at = 0; at < total; at += c.block) {
      const std::size_t n = std::min(c.block, total - at);
      if (at <= release_at && release_at < at + n) {
        // Split the block so that the release starts on its sample.
        synth.render(std::span(left).subspan(at, release_at - at),
                     std::span(right).subspan(at, release_at - at), 0.8f);
        synth.note_off(c.pitch);
        synth.render(std::span(left).subspan(release_at, at + n - release_at),
                     std::span(right).subspan(release_at, at + n - release_at), 0.8f);
      } else {
        synth.render(std::span(left).subspan(at, n), std::span(right).subspan(at, n), 0.8f);
      }
    }
    const auto want = reference_voice(c.pitch, c.velocity, c.rate, total, 0.8, release_at);
    ASSERT_LT(want.size(), total);  // the release ended the voice
    for (std::size_t j = 0; j < total; ++j) {
      const double w = j < want.size() ? want[j] : 0.0;
      ASSERT_NEAR(left[j], w, 2e-4) << "sample " << j;
      ASSERT_EQ(left[j], right[j]);
    }
    EXPECT_FALSE(synth.voices()[0].active);
  }
}

TEST(PreviewSynth, SamePitchReleasesTheOldVoiceAndStartsAnother) {
  PreviewSynth synth;
  synth.note_on(40, 100);
  synth.note_on(40, 100);
  // The first voice keeps slot 0 while it fades, so the second strike takes slot 1.
  EXPECT_TRUE(synth.voices()[0].releasing);
  EXPECT_TRUE(synth.voices()[1].active);
  EXPECT_FALSE(synth.voices()[1].releasing);
}

}  // namespace
}  // namespace grumbolt
