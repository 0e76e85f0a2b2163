#include "grumbolt/service/transcribe/single/energy_gate.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace grumbolt {
namespace {

DetectedNote at(std::uint64_t start) {
  DetectedNote n;
  n.start_ms = start;
  n.end_ms = start + 100;
  n.pitch = 40;
  return n;
}

TEST(EnergyGate, ThresholdFromThePeak) {
  struct Case {
    std::vector<float> samples;
    float threshold;
  };
  const Case cases[] = {{{0.1f, -0.05f}, 0.004f},
                        {{0.3f, -0.8f}, 0.02f},
                        {{}, 0.004f},
                        {{std::numeric_limits<float>::quiet_NaN(), 0.4f}, 0.01f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(energy_gate_threshold(c.samples), c.threshold);
}

// At 22050 Hz a note at 1000 ms reads samples 21719..24033: one loud sample
// keeps it only inside that window.
TEST(EnergyGate, AttackWindowBoundsInWholeSamples) {
  struct Case {
    std::size_t loud;
    bool kept;
  };
  for (const Case& c :
       {Case{21718, false}, Case{21719, true}, Case{24033, true}, Case{24034, false}}) {
    std::vector<float> samples(44100, 0.0f);
    samples[c.loud] = 1.0f;
    std::vector<DetectedNote> notes{at(1000)};
    gate_notes_by_energy(notes, samples, 22050, 0.02f);
    EXPECT_EQ(notes.size(), c.kept ? 1u : 0u) << c.loud;
  }
}

TEST(EnergyGate, EdgesOfTheTake) {
  std::vector<float> samples(22050, 0.0f);
  samples[0] = 1.0f;      // only a note whose window starts at 0 sees it
  samples[22049] = 1.0f;  // the last sample
  std::vector<DetectedNote> notes{at(10), at(16), at(995), at(1000), at(1200)};
  gate_notes_by_energy(notes, samples, 22050, 0.02f);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].start_ms, 10u);
  EXPECT_EQ(notes[1].start_ms, 995u);   // window runs past the end
  EXPECT_EQ(notes[2].start_ms, 1000u);  // likewise; 1200 ms starts beyond the take
}

TEST(EnergyGate, TakeWithoutSamplesOrRateLeavesNotesAlone) {
  for (const pcm::AudioBuffer& take :
       {pcm::AudioBuffer(pcm::ChannelLayout::mono(), {}, 22050),
        pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(100, 0.0f), 0)}) {
    std::vector<DetectedNote> notes{at(0), at(500)};
    gate_notes_by_take_energy(notes, take);
    EXPECT_EQ(notes.size(), 2u);
  }
  // Silence: threshold 0.004 and every note goes.
  std::vector<DetectedNote> notes{at(0), at(500)};
  gate_notes_by_take_energy(
      notes, pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(22050, 0.0f), 22050));
  EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace grumbolt
