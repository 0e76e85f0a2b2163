/*
 * Plays notes through PreviewSynth and checks which bank sample each key picks, how voices are
 * taken and ended, and what render adds to the buffers. note_on fills a voice with a bank index
 * and a gain; render advances the active voices and mixes them, keeping the sum within full scale;
 * set_rate rebuilds the bank when the rate changes. The tests read voices and samples directly,
 * and kBankEntries says what each index stands for, so it must keep the bank's order.
 */
#include "zephyne/service/preview_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "onset/gm_drum_map.h"
#include "testing/allocation_counter.h"
#include "zephyne/infra/drum_synth.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumPiece;

std::size_t active_voices(const PreviewSynth& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < PreviewSynth::kVoices; ++i) n += s.voice(i).active ? 1 : 0;
  return n;
}

// The bank's entries, in their order.
constexpr std::pair<DrumPiece, Articulation> kBankEntries[] = {
    {DrumPiece::kick, Articulation::normal},       {DrumPiece::snare, Articulation::normal},
    {DrumPiece::closed_hat, Articulation::normal}, {DrumPiece::open_hat, Articulation::normal},
    {DrumPiece::pedal_hat, Articulation::normal},  {DrumPiece::ride, Articulation::normal},
    {DrumPiece::crash, Articulation::normal},      {DrumPiece::high_tom, Articulation::normal},
    {DrumPiece::mid_tom, Articulation::normal},    {DrumPiece::low_tom, Articulation::normal},
    {DrumPiece::snare, Articulation::rimshot},     {DrumPiece::ride, Articulation::bell},
};

// Each entry must equal, sample for sample, the audition hit at velocity 118 and the same rate.
// Rates are held to 8000..384000, so 1000 becomes 8000.
TEST(PreviewSynth, BankHoldsTheTwelveAuditionSamples) {
  const PreviewSynth synth(48000);
  ASSERT_EQ(synth.bank_size(), 12u);
  const auto& entries = kBankEntries;
  for (std::size_t i = 0; i < 12; ++i) {
    const auto expected = audition_hit(entries[i].first, entries[i].second, 118, 48000).samples;
    const auto got = synth.bank_sample(i);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin(), expected.end())) << i;
  }
  EXPECT_EQ(PreviewSynth(1000).rate(), 8000u);
  EXPECT_EQ(PreviewSynth(1'000'000).rate(), 384000u);
}

// Keys without an entry of their own, such as 0, 60 and 127, fall back to the snare at index 1.
TEST(PreviewSynth, NotesPickTheirBankEntries) {
  struct Case {
    std::uint8_t note;
    std::size_t index;
  };
  const Case cases[] = {{35, 0}, {36, 0}, {37, 10}, {38, 1}, {40, 1},  {41, 9}, {43, 9}, {42, 2},
                        {44, 4}, {45, 9}, {47, 8},  {46, 3}, {48, 7},  {50, 7}, {49, 6}, {52, 6},
                        {55, 6}, {57, 6}, {51, 5},  {59, 5}, {53, 11}, {0, 1},  {60, 1}, {127, 1}};
  for (const Case& c : cases) EXPECT_EQ(preview_bank_index(c.note), c.index) << int(c.note);
}

TEST(PreviewSynth, EveryKeySoundsTheHitACaptureReadsItAs) {
  // Tries all 256 byte values, not only the 128 MIDI keys. The key is an int because a uint8_t
  // would wrap after 255 and never end the loop.
  for (int key = 0; key < 256; ++key) {
    const onset::DrumKeyHit hit = onset::hit_for_drum_key(static_cast<std::uint8_t>(key));
    const auto [piece, articulation] =
        kBankEntries[preview_bank_index(static_cast<std::uint8_t>(key))];
    EXPECT_EQ(piece, hit.piece) << key;
    EXPECT_EQ(articulation, hit.articulation) << key;
  }
}

// The open hat sits at index 3. Keys 42 and 44 must end its voice at once, before any render,
// which leaves one active voice; the ride and the snare leave both.
TEST(PreviewSynth, HiHatsChokeTheOpenHat) {
  struct Case {
    std::uint8_t note;
    bool open_hat_rings;
  };
  const Case cases[] = {{42, false}, {44, false}, {51, true}, {38, true}};
  for (const Case& c : cases) {
    PreviewSynth synth(48000);
    synth.note_on(46, 100);
    synth.note_on(c.note, 100);
    bool open_hat = false;
    for (std::size_t i = 0; i < PreviewSynth::kVoices; ++i)
      open_hat = open_hat || (synth.voice(i).active && synth.voice(i).bank_index == 3);
    EXPECT_EQ(open_hat, c.open_hat_rings) << int(c.note);
    EXPECT_EQ(active_voices(synth), c.open_hat_rings ? 2u : 1u) << int(c.note);
  }
}

// Sixteen kicks fill the voices, so the snare takes voice 0 and the crash voice 1, while voice 2
// still holds a kick.
TEST(PreviewSynth, SeventeenthNoteTakesVoicesInTurn) {
  PreviewSynth synth(48000);
  for (int i = 0; i < 16; ++i) synth.note_on(36, 100);
  synth.note_on(38, 100);
  EXPECT_EQ(synth.voice(0).bank_index, 1u);
  EXPECT_EQ(synth.voice(0).position, 0u);
  synth.note_on(49, 100);
  EXPECT_EQ(synth.voice(1).bank_index, 6u);
  EXPECT_EQ(synth.voice(2).bank_index, 0u);
  EXPECT_EQ(active_voices(synth), 16u);
}

// The gains follow (velocity / 127)^0.85 with the velocity held to 1..127: 64 gives 0.504^0.85 =
// 0.5585, and 0 counts as 1.
TEST(PreviewSynth, VelocityShapesTheGain) {
  struct Case {
    std::uint8_t velocity;
    float gain;
  };
  const Case cases[] = {{127, 1.0f}, {200, 1.0f}, {64, 0.5585f}, {0, 0.01628f}};
  for (const Case& c : cases) {
    PreviewSynth synth(48000);
    synth.note_on(36, c.velocity);
    EXPECT_NEAR(synth.voice(0).gain, c.gain, 1e-4) << int(c.velocity);
  }
}

TEST(PreviewSynth, RenderMixesTheSampleAndEndsTheVoice) {
  PreviewSynth synth(8000);
  synth.note_on(38, 64);
  const auto sample = synth.bank_sample(1);
  const std::size_t frames = sample.size() / 2;
  const float gain = synth.voice(0).gain;
  // The left buffer starts at 0.25 and is ten frames longer, which shows that render adds to what
  // is there and leaves the surplus frames alone.
  std::vector<float> left(frames + 10, 0.25f), right(frames, 0.0f);  // the shorter length counts
  synth.render(left, right, 0.5f);
  for (std::size_t j : {std::size_t{0}, std::size_t{100}, frames - 1}) {
    EXPECT_FLOAT_EQ(left[j], 0.25f + sample[2 * j] * gain * 0.5f) << j;
    EXPECT_FLOAT_EQ(right[j], sample[2 * j + 1] * gain * 0.5f) << j;
  }
  EXPECT_EQ(left[frames], 0.25f);
  EXPECT_FALSE(synth.voice(0).active);

  // A level near zero or NaN must leave both the buffers and the voice's position alone, so the
  // voice still starts from its first frame once the level is raised.
  PreviewSynth quiet(8000);
  quiet.note_on(36, 100);
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  quiet.render(l, r, 0.0001f);
  quiet.render(l, r, std::nanf(""));
  EXPECT_EQ(l, std::vector<float>(64, 0.0f));
  EXPECT_EQ(quiet.voice(0).position, 0u);
  quiet.render(l, r, 1.0f);
  EXPECT_EQ(quiet.voice(0).position, 64u);
}

// Reads right up to left's length, so both must be equally long.
float peak_of(const std::vector<float>& left, const std::vector<float>& right) {
  float peak = 0.0f;
  for (std::size_t j = 0; j < left.size(); ++j)
    peak = std::max({peak, std::abs(left[j]), std::abs(right[j])});
  return peak;
}

// Renders `notes` struck together at full velocity and full level, a block at a time,
// for the longest sample's length; returns the output's peak.
float chord_peak(PreviewSynth& synth, std::span<const std::uint8_t> notes, std::size_t block) {
  for (std::uint8_t note : notes) synth.note_on(note, 127);
  // Index 6 is the crash; the extra block carries the render past its end.
  const std::size_t frames = synth.bank_sample(6).size() / 2 + block;
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  for (std::size_t at = 0; at < frames; at += block) {
    const std::size_t n = std::min(block, frames - at);
    synth.render(std::span(left).subspan(at, n), std::span(right).subspan(at, n), 1.0f);
  }
  return peak_of(left, right);
}

TEST(PreviewSynth, StackedVoicesStayWithinFullScale) {
  struct Case {
    std::vector<std::uint8_t> notes;
    std::uint32_t rate;
    std::size_t block;
  };
  // Block sizes from 1 to 512 make the bound hold however the sound is cut up. In the 16-note
  // stack 42 comes before 46, since the other way round it would choke the open hat and free a
  // voice.
  const Case cases[] = {
      {{36, 49, 42}, 44100, 512},  // kick, crash and hat: the downbeat of a groove
      {{36, 49, 42}, 48000, 1},
      {{36, 38, 49, 57, 51, 53, 42, 46, 50, 45, 41, 37, 36, 49, 38, 36}, 48000, 64},  // 16 at once
      {{36, 36, 36, 36}, 8000, 333},
  };
  for (const Case& c : cases) {
    PreviewSynth synth(c.rate);
    EXPECT_LE(chord_peak(synth, c.notes, c.block), 1.0f) << c.notes.size() << " at " << c.rate;
  }
}

TEST(PreviewSynth, TheLimiterLetsGoOnceTheStackHasDecayed) {
  // Kick, crash and hat pass full scale in their first milliseconds; 600 ms later
  // only the crash rings, far under the ceiling, and plays as it would alone.
  PreviewSynth synth(8000);
  for (std::uint8_t note : {36, 49, 42}) synth.note_on(note, 127);
  std::vector<float> left(8000, 0.0f), right(8000, 0.0f);
  synth.render(left, right, 1.0f);
  const auto crash = synth.bank_sample(6);
  // At 8000 Hz frame 4800 is 600 ms. Velocity 127 and level 1 give a gain of 1, so the output must
  // equal the raw sample.
  for (std::size_t j : {std::size_t{4800}, std::size_t{7999}}) {
    EXPECT_FLOAT_EQ(left[j], crash[2 * j]) << j;
    EXPECT_FLOAT_EQ(right[j], crash[2 * j + 1]) << j;
  }
}

TEST(PreviewSynth, SameRateKeepsVoicesAndANewRateSilencesThem) {
  PreviewSynth synth(48000);
  synth.note_on(49, 100);
  const float* bank = synth.bank_sample(6).data();
  synth.set_rate(48000);
  EXPECT_TRUE(synth.voice(0).active);
  EXPECT_EQ(synth.bank_sample(6).data(), bank);
  synth.set_rate(44100);
  EXPECT_EQ(active_voices(synth), 0u);
  // 1200 ms at 44.1 frames a millisecond in two channels: 105,840 floats.
  EXPECT_EQ(synth.bank_sample(6).size(), 2u * 1200 * 441 / 10);
}

TEST(PreviewSynth, NoteOnAndRenderDoNotAllocate) {
  PreviewSynth synth(48000);
  std::vector<float> left(512, 0.0f), right(512, 0.0f);
  // Counting starts after the buffers are made. Twenty notes exceed the 16 voices, so taking over
  // a used voice is covered too.
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) synth.note_on(static_cast<std::uint8_t>(35 + i), 100);
  synth.render(left, right, 0.78f);
  synth.silence();
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace zephyne
