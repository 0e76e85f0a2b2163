/*
 * Tests how a separated keyboard stem is used to judge transcribed notes against the full mix.
 * KeyboardEvidence flags time blocks by the level of the stem, classify judges a note by its
 * start, pitch and confidence, and evidence_verdict maps the measurements to Keep, Confirm or
 * Reject. Synthetic signals of known level and frequency let the expected results be worked out by
 * hand.
 */
#include "dovrel/service/keyboard_evidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace dovrel {
namespace {

constexpr std::uint32_t kRate = 22050;

std::vector<float> tone(float hz, std::size_t n, float amp) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / kRate));
  return x;
}

std::vector<float> constant(std::size_t n, float v) { return std::vector<float>(n, v); }

pitch::TranscribedNote note_at(std::uint64_t start_ms, std::uint8_t pitch, float confidence) {
  pitch::TranscribedNote n;
  n.start_ms = start_ms;
  n.end_ms = start_ms + 200;
  n.pitch = pitch;
  n.confidence = confidence;
  return n;
}

TEST(KeyboardEvidence, BlockFlagsFollowTheStemLevel) {
  // 22050 / 4 is cut to 5512, and four such blocks cover 22048 samples; the two left over still
  // get a flag of their own.
  const std::size_t n = kRate;  // four blocks of 5512 samples and a short fifth
  const auto mix = constant(n, 0.1f);  // m = 0.01
  const KeyboardEvidence silent(mix, constant(n, 0.0f), kRate);
  EXPECT_EQ(silent.block_length(), 5512u);
  EXPECT_EQ(silent.flags().size(), 5u);
  EXPECT_FALSE(silent.any_flag());

  // -29 dB: k = 0.00126 m; -31 dB: k = 0.00079 m.
  const KeyboardEvidence loud(mix, constant(n, std::sqrt(0.00126f * 0.01f)), kRate);
  const KeyboardEvidence quiet(mix, constant(n, std::sqrt(0.00079f * 0.01f)), kRate);
  EXPECT_EQ(loud.flags()[0], 1);
  EXPECT_EQ(quiet.flags()[0], 0);
  EXPECT_TRUE(KeyboardEvidence(mix, {}, kRate).flags().empty());
}

TEST(KeyboardEvidence, VerdictTable) {
  struct Case {
    float share;
    bool active, flagged;
    float confidence;
    EvidenceVerdict verdict;
  };
  // tau is the 0.5 passed below. At share 0.3 an active note needs a confidence of 0.58, so 0.9
  // passes and 0.55 fails. At share 0.05 the block flag alone decides between Confirm and Reject
  // for the same 0.75.
  const Case cases[] = {
      {0.8f, false, true, 0.1f, EvidenceVerdict::Keep},
      {0.8f, false, false, 0.9f, EvidenceVerdict::Reject},
      {0.8f, true, false, 0.1f, EvidenceVerdict::Keep},  // steps 8-9: share >= 0.5
      {0.3f, true, true, 0.9f, EvidenceVerdict::Keep},   // 0.9 >= tau + 0.08
      {0.3f, true, true, 0.55f, EvidenceVerdict::Reject},
      {0.05f, true, true, 0.75f, EvidenceVerdict::Confirm},
      {0.05f, true, false, 0.75f, EvidenceVerdict::Reject},
      {0.3f, false, true, 0.99f, EvidenceVerdict::Reject},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(evidence_verdict(c.share, c.active, c.flagged, c.confidence, 0.5f), c.verdict)
        << c.share << " " << c.active << c.flagged << " " << c.confidence;
  }
}

TEST(KeyboardEvidence, NoteInTheStemIsKeptAndOneInTheRestRejected) {
  // Both signals last 44100 samples, two seconds. A4 (note 69) is in stem and mix, C6 (note 84) in
  // the mix alone, so equal confidence has to give opposite verdicts. A start of 2100 ms is sample
  // 46305, past the end, where even 0.9 cannot keep the note.
  const std::size_t n = 2 * kRate;
  const auto a4 = tone(440.0f, n, 0.3f);
  auto mix = a4;
  const auto c6 = tone(1046.5f, n, 0.3f);
  for (std::size_t i = 0; i < n; ++i) mix[i] += c6[i];
  const KeyboardEvidence evidence(mix, a4, kRate);
  EXPECT_EQ(evidence.classify(note_at(1000, 69, 0.5f), 0.5f), EvidenceVerdict::Keep);
  EXPECT_EQ(evidence.classify(note_at(1000, 84, 0.5f), 0.5f), EvidenceVerdict::Reject);
  // Past the last block of the shorter signal.
  EXPECT_EQ(evidence.classify(note_at(2100, 69, 0.9f), 0.5f), EvidenceVerdict::Reject);
  // 1000 ms is sample 22050, block 4.
  EXPECT_EQ(22050u / evidence.block_length(), 4u);
}

TEST(HarmonicEnergy, HarmonicsPastTheSpectrumAddNothing) {
  // With each bin at 1 the result counts the bins read, divided by the harmonic number h. 1025
  // bins belong to a 2048-point transform, so 1000 Hz falls at 1000 * 2048 / 22050 = 92.9, rounded
  // to 93.
  std::vector<float> x(1025, 1.0f);
  // f0 = 1000 Hz at 22050 Hz: c = 93 per harmonic step; bins c-1..c+1 give 3 / h.
  EXPECT_FLOAT_EQ(harmonic_energy(x, 1000.0f, kRate, 1, 2), 3.0f + 1.5f);
  // Note 108 (4186 Hz): the 3rd harmonic's c = 1166 lies past 1025 bins, and so the 4th.
  const float f108 = 440.0f * std::exp2((108.0f - 69.0f) / 12.0f);
  EXPECT_FLOAT_EQ(harmonic_energy(x, f108, kRate, 1, 4), 3.0f + 1.5f);
  EXPECT_FLOAT_EQ(harmonic_energy(x, 0.0f, kRate, 1, 1), 2.0f);  // c = 0: bins 0..1
}

}  // namespace
}  // namespace dovrel
