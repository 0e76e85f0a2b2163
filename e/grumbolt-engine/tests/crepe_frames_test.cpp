/*
 * Tests the steps around the CREPE model without running it. A window mask picks the 10 ms slots
 * worth analysing, activations are decoded into frames with pitch, confidence and level, a median
 * smooths the pitch, and frame levels set note velocities. Inputs are small hand-made grids,
 * frames and notes, so the expected slots and medians can be worked out on paper. The frames built
 * by the frame helper have the shape that decoding gives, which lets the median and velocity tests
 * stand apart from the decoder.
 */
#include "grumbolt/service/transcribe/crepe/crepe_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace grumbolt {
namespace {

DetectedNote detected(std::uint64_t start, std::uint64_t end, std::uint8_t pitch = 40) {
  DetectedNote n;
  n.start_ms = start;
  n.end_ms = end;
  n.pitch = pitch;
  // An unusual starting velocity, so a test can see whether it was left alone or replaced.
  n.velocity = 99;
  return n;
}

pitch::BasicPitchOutput empty_grid(std::size_t frames) {
  return {std::vector<float>(frames * 88, 0.0f), std::vector<float>(frames * 88, 0.0f)};
}

std::vector<std::size_t> marked(const std::vector<std::uint8_t>& mask) {
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i]) slots.push_back(i);
  return slots;
}

// Both ends are included, as in the slot ranges quoted by the tests.
std::vector<std::size_t> range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> v;
  for (std::size_t i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(CrepeWindowMask, NotesAndStrongActivationsMarkTheirSlots) {
  const auto grid = empty_grid(10);
  struct Case {
    const char* label;
    std::uint64_t duration;
    std::vector<DetectedNote> notes;
    std::size_t slots;
    std::vector<std::size_t> marked;
  };
  // There is one slot per 10 ms plus four spare, so 2500 ms gives 254. A note marks its span
  // widened by 30 ms on both sides: 100..300 becomes 70..330, slots 7..33. The widened range is
  // cut at slot 0 and at the last slot, as the second and third cases show.
  const Case cases[] = {
      {"100..300 ms", 2500, {detected(100, 300)}, 254, range(7, 33)},
      {"starting at 10 ms", 2500, {detected(10, 40)}, 254, range(0, 7)},
      {"near the end", 100, {detected(90, 200)}, 14, range(6, 13)},
      {"no notes", 0, {}, 4, {}},
  };
  for (const Case& c : cases) {
    const auto mask = crepe_window_mask(c.duration, grid, c.notes, 28, 60);
    EXPECT_EQ(mask.size(), c.slots) << c.label;
    EXPECT_EQ(marked(mask), c.marked) << c.label;
  }

  // Frame 5 (58 ms) holds 0.16 at pitch 45: slots 3..7 (38..78 ms). Below 0.16,
  // or outside the range, nothing is marked.
  struct Strong {
    std::uint8_t pitch;
    float value;
    std::vector<std::size_t> marked;
  };
  // The threshold 0.16 and the lowest pitch 28 both count as inside.
  for (const Strong& s : {Strong{45, 0.16f, range(3, 7)}, Strong{45, 0.15f, {}},
                          Strong{61, 0.9f, {}}, Strong{28, 0.5f, range(3, 7)}}) {
    auto g = empty_grid(10);
    g.notes[5 * 88 + (s.pitch - 21)] = s.value;
    EXPECT_EQ(marked(crepe_window_mask(1000, g, {}, 28, 60)), s.marked)
        << int(s.pitch) << " at " << s.value;
  }
}

// The bin nearest a MIDI pitch.
std::size_t bin_of(double midi) {
  // The strict comparison keeps the lower bin when two are equally near.
  std::size_t best = 0;
  for (std::size_t b = 1; b < kCrepeBins; ++b)
    if (std::fabs(crepe_bin_to_midi(b) - midi) < std::fabs(crepe_bin_to_midi(best) - midi))
      best = b;
  return best;
}

TEST(DecodeCrepeFrames, BestBinInRangeWeightedPitchAndRms) {
  // CREPE bins lie 20 cents apart, so the nearest one is at most about 0.1 semitone away.
  EXPECT_NEAR(crepe_bin_to_midi(bin_of(33.0)), 33.0, 0.11);
  EXPECT_NEAR(crepe_bin_to_midi(0),
              12.0 * std::log2(10.0 * std::exp2(1997.379408437619 / 1200.0) / 440.0) + 69.0, 1e-9);

  std::vector<float> activations(4 * kCrepeBins, 0.0f);
  // Frame 0: a clean peak at pitch 40 with equal neighbours: the mean is the bin.
  const std::size_t b40 = bin_of(40.0);
  // Equal weights on either side cancel out, so averaging around the peak must not shift the
  // pitch.
  activations[b40] = 0.9f;
  activations[b40 - 1] = 0.3f;
  activations[b40 + 1] = 0.3f;
  // Frame 1: all zeros. Frame 2: peak at pitch 55 outside 28..50, a weaker one at 45.
  activations[2 * kCrepeBins + bin_of(55.0)] = 0.95f;
  activations[2 * kCrepeBins + bin_of(45.0)] = 0.4f;
  // Frame 3: activation above 1.
  activations[3 * kCrepeBins + bin_of(30.0)] = 1.7f;

  std::vector<float> samples(16000, 0.0f);
  // Frame 3 is centred on sample 480 and its window is 400..560, of which the first 120 samples
  // are loud. Frame 0 sees only silence.
  std::fill(samples.begin() + 400, samples.begin() + 520, 0.5f);  // 120 of the 160 around 30 ms
  const pcm::AudioBuffer take(pcm::ChannelLayout::mono(), samples, 16000);
  const auto frames = decode_crepe_frames(activations, take, 28, 50);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].time, 0u);
  EXPECT_EQ(frames[3].time, 30u);
  EXPECT_NEAR(frames[0].pitch, crepe_bin_to_midi(b40), 1e-4);
  EXPECT_FLOAT_EQ(frames[0].confidence, 0.9f);

  // The last in-range bin among equal zeros.
  std::size_t last_in_range = 0;
  // The search reaches half a semitone past the top pitch, hence 50.5 for a limit of 50. With all
  // activations equal, a later bin replaces an earlier one.
  for (std::size_t b = 0; b < kCrepeBins; ++b)
    if (crepe_bin_to_midi(b) <= 50.5) last_in_range = b;
  EXPECT_EQ(frames[1].confidence, 0.0f);
  EXPECT_NEAR(frames[1].pitch, crepe_bin_to_midi(last_in_range), 1e-4);

  EXPECT_NEAR(frames[2].pitch, 45.0f, 0.11f);
  EXPECT_FLOAT_EQ(frames[2].confidence, 0.4f);
  // The raw 1.7 is limited to 1.
  EXPECT_EQ(frames[3].confidence, 1.0f);

  // 10 ms windows: 80 samples either side of the centre.
  EXPECT_EQ(frames[0].rms, 0.0f);
  EXPECT_FALSE(frames[0].voiced);
  EXPECT_FLOAT_EQ(frames[3].rms, 0.5f * std::sqrt(120.0f / 160.0f));
  EXPECT_TRUE(frames[3].voiced);

  // A stereo take mixes both channels in one mean.
  std::vector<float> stereo(2 * 16000, 0.0f);
  // Only the left channel sounds, so half of the squared values are zero and the level is 0.6 *
  // sqrt(1/2), about 0.42.
  for (std::size_t i = 0; i < 16000; ++i) stereo[2 * i] = 0.6f;
  const auto mixed = decode_crepe_frames(
      activations, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), stereo, 16000), 28, 50);
  EXPECT_FLOAT_EQ(mixed[2].rms, 0.6f * std::sqrt(0.5f));
}

CrepeFrame frame(std::uint64_t time, float pitch, float confidence, float rms = 0.1f) {
  // Passing rms 0 is how a test makes an unvoiced frame, whatever its confidence.
  return {time, pitch, confidence, rms, rms > 1e-7f};
}

TEST(CrepePitchMedian, ConfidentVoicedNeighbours) {
  // Pitches are rounded before the median, 40.6 to 41. Being usable takes more confidence than
  // being a neighbour: frame 2 at 0.5 is not usable itself but still lends its 52 to others, while
  // frame 3 at 0.2 does neither.
  const std::vector<CrepeFrame> frames{frame(0, 40.2f, 0.9f),  frame(10, 40.6f, 0.9f),
                                       frame(20, 52.0f, 0.5f), frame(30, 41.0f, 0.2f),
                                       frame(40, 41.4f, 0.8f), frame(50, 45.0f, 0.9f, 0.0f),
                                       frame(60, 62.0f, 0.9f)};
  const auto m = crepe_pitch_median(frames, 28, 60);
  // frame 0: {40, 41, 52} -> 41; frame 1: {40, 41, 52, 41} -> sorted 40 41 41 52 -> 41.
  EXPECT_TRUE(m[0].usable);
  EXPECT_EQ(m[0].median, 41);
  EXPECT_EQ(m[1].median, 41);
  EXPECT_FALSE(m[2].usable);  // confidence below 0.75
  EXPECT_FALSE(m[3].usable);
  EXPECT_TRUE(m[4].usable);  // {52, 41, 62}: frame 3 unconfident, frame 5 unvoiced
  EXPECT_EQ(m[4].median, 52);
  EXPECT_FALSE(m[5].usable);  // unvoiced
  // The neighbours that count are 41 and 62. With an even number the upper middle value is taken,
  // which puts the median out of range.
  EXPECT_FALSE(m[6].usable);  // median 62 above 60
}

TEST(NoteLevels, EarlyPeakAndMeanOfTheFramesInside) {
  const std::vector<CrepeFrame> frames{frame(100, 40, 0.9f, 0.2f), frame(200, 40, 0.9f, 0.4f),
                                       frame(300, 40, 0.9f, 0.8f)};
  // 100..300: early peak 0.4 (at 200 <= 230), mean square (0.04 + 0.16 + 0.64) / 3.
  const float mean = std::sqrt((0.04f + 0.16f + 0.64f) / 3.0f);
  EXPECT_NEAR(note_level_db(detected(100, 300), frames),
              20.0f * std::log10(0.65f * 0.4f + 0.35f * mean), 1e-4f);
  // With no frame inside the note there is nothing to measure, and -100 dB takes the place of a
  // logarithm of zero.
  EXPECT_EQ(note_level_db(detected(400, 500), frames), -100.0f);

  std::vector<DetectedNote> notes{detected(100, 300), detected(400, 500)};
  assign_note_velocities(notes, {});
  // An empty frame list leaves the velocities as they were.
  EXPECT_EQ(notes[0].velocity, 99);
  assign_note_velocities(notes, frames);
  EXPECT_EQ(notes[0].velocity, 125);
  EXPECT_EQ(notes[1].velocity, 50);  // -100 dB is the take's p10 and p95
}

}  // namespace
}  // namespace grumbolt
