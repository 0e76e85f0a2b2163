// Candidate scores, evidence smoothing, frame scoring and the song-level prior.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonality/chord_candidate.h"
#include "tonality/evidence_smoothing.h"
#include "tonality/frame_scoring.h"

namespace tonality {
namespace {

FrameAnalysis frame_with(PitchProfile chroma, PitchProfile bass = {}, float rms = 0.1f) {
  FrameAnalysis f;
  f.chroma = chroma;
  f.bass = bass;
  f.rms = rms;
  f.time = 1.0f;
  f.end_time = 1.1f;
  return f;
}

PitchProfile triad(int a, int b, int c) {
  PitchProfile p{};
  p[a] = p[b] = p[c] = 1.0f / 3.0f;
  return p;
}

TEST(CandidateScore, MatchesWorkedValues) {
  const SpectralChordConfig config;
  PitchProfile bass{};
  bass[0] = 1.0f;
  const FrameAnalysis c_major = frame_with(triad(0, 4, 7), bass);
  const float expected = 0.82f * (2.85f / 3.0f) / 2.85f + 0.3f + 0.08f / 3.0f + 0.08f + 0.09f;
  EXPECT_NEAR(candidate_score(c_major, 0, ChordType::Major, config), expected, 1e-5);
  EXPECT_EQ(candidate_score(c_major, 0, ChordType::NoChord, config), 0.0f);

  const FrameAnalysis silent = frame_with({}, bass);
  EXPECT_NEAR(candidate_score(silent, 0, ChordType::Major, config), 0.055f, 1e-6);
  // Sevenths pay the complexity penalty: 0.09 - 0.017 - 0.035.
  EXPECT_NEAR(candidate_score(silent, 0, ChordType::Dominant7, config), 0.038f, 1e-6);
  EXPECT_EQ(candidate_score(silent, 0, ChordType::Thirteen, config), 0.0f);
}

TEST(CandidateScore, AnAddedToneCountsOnlyBeyondItsOvertoneShare) {
  // E major with D#: a major seventh when D# sounds, a plain triad when all of it
  // is G#'s 3rd harmonic (a bright or overdriven E chord).
  const SpectralChordConfig config;
  PitchProfile chroma{};
  chroma[4] = chroma[8] = chroma[11] = 0.85f / 3.0f;
  chroma[3] = 0.15f;
  PitchProfile bass{};
  bass[4] = 1.0f;
  FrameAnalysis f = frame_with(chroma, bass);
  EXPECT_GT(candidate_score(f, 4, ChordType::Major7, config),
            candidate_score(f, 4, ChordType::Major, config));
  f.overtone[3] = 0.15f;
  EXPECT_GT(candidate_score(f, 4, ChordType::Major, config),
            candidate_score(f, 4, ChordType::Major7, config));
  // A triad tone keeps its full value whatever overtone share it carries.
  FrameAnalysis fifth = frame_with(triad(4, 8, 11), bass);
  const float plain = candidate_score(fifth, 4, ChordType::Major, config);
  fifth.overtone[11] = 1.0f / 3.0f;
  EXPECT_EQ(candidate_score(fifth, 4, ChordType::Major, config), plain);
}

TEST(CandidateScore, AMajorThirdOnALowerTonesFifthHarmonicCountsLess) {
  // D minor over a bright D bass, whose 5th harmonic puts an F# above the F that
  // sounds: D minor once the F# is known to be that overtone, D major otherwise.
  const SpectralChordConfig config;
  PitchProfile chroma{};
  chroma[2] = chroma[9] = 0.3f;
  chroma[5] = 0.18f;
  chroma[6] = 0.22f;
  PitchProfile bass{};
  bass[2] = 1.0f;
  FrameAnalysis f = frame_with(chroma, bass);
  EXPECT_GT(candidate_score(f, 2, ChordType::Major, config),
            candidate_score(f, 2, ChordType::Minor, config));
  f.overtone[6] = 0.22f;
  EXPECT_GT(candidate_score(f, 2, ChordType::Minor, config),
            candidate_score(f, 2, ChordType::Major, config));
}

TEST(CandidateScore, AFaintMajorThirdOnTheBassOvertoneWeighsLittle) {
  // A loud C bass alone under a minor chord whose upper tones have died away: its
  // 5th harmonic leaves a faint E that may only weigh as a tone outside the minor
  // chord (the decoder keeps the minor chord heard before), while a real major
  // third as loud as an overtone share still reads major.
  const SpectralChordConfig config;
  struct Case {
    const char* name;
    float third;          // chroma at E, all of it explained as an overtone
    float major_lead_lo;  // bounds of score(C) - score(Cm)
    float major_lead_hi;
  };
  const Case cases[] = {
      {"faint E on the bass's 5th harmonic", 0.02f, 0.0f, 0.009f},
      {"real E of a bright triad", 0.25f, 0.05f, 1.0f},
  };
  for (const Case& c : cases) {
    PitchProfile chroma{};
    chroma[0] = 0.74f;
    chroma[7] = 0.22f;
    chroma[4] = c.third;
    PitchProfile bass{};
    bass[0] = 1.0f;
    FrameAnalysis f = frame_with(chroma, bass);
    f.overtone[4] = c.third;
    f.overtone[7] = 0.22f;
    const float lead = candidate_score(f, 0, ChordType::Major, config) -
                       candidate_score(f, 0, ChordType::Minor, config);
    EXPECT_GT(lead, c.major_lead_lo) << c.name;
    EXPECT_LT(lead, c.major_lead_hi) << c.name;
  }
}

TEST(CandidateScore, EmissionOrderPutsNaNFirstAndKeepsTies) {
  std::vector<ChordCandidate> list = {{0.5f, 0.0f, ChordType::Major, 0},
                                      {0.4f, 1.0f, ChordType::Minor, 2},
                                      {0.5f, 0.0f, ChordType::Major, 5},
                                      {NAN, 0.0f, ChordType::Major, 7},
                                      {0.9f, 1.0f, ChordType::NoChord, 0}};
  sort_by_emission(list);
  EXPECT_EQ(list[0].root, 7);
  EXPECT_EQ(list[1].chord_type, ChordType::NoChord);  // 0.9 alone
  EXPECT_EQ(list[2].root, 2);                         // 0.4 + 0.18
  EXPECT_EQ(list[3].root, 0);
  EXPECT_EQ(list[4].root, 5);
}

TEST(EvidenceSmoothing, WeighsNeighboursBySimilarity) {
  // Frames 0..11 with C-major chroma, frame 12 orthogonal (D, F#, A): the
  // orthogonal frame neither gives nor takes.
  std::vector<FrameAnalysis> frames(13, frame_with(triad(0, 4, 7)));
  frames[12] = frame_with(triad(2, 6, 9));
  frames[3].chroma[0] = 0.5f;  // a louder root in one frame
  const auto before = frames;
  smooth_evidence(frames, 1.0f);
  for (std::size_t p = 0; p < 12; ++p) EXPECT_FLOAT_EQ(frames[12].chroma[p], before[12].chroma[p]);
  EXPECT_GT(frames[0].chroma[0], 1.0f / 3.0f);          // frame 3 is within 5 of frame 0
  EXPECT_NEAR(frames[9].chroma[0], 1.0f / 3.0f, 1e-6);  // 9 - 3 > 5
  float sum = 0.0f;
  for (float v : frames[0].chroma) sum += v;
  EXPECT_NEAR(sum, 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(frames[0].rms, before[0].rms);
}

TEST(EvidenceSmoothing, ZeroChromaStaysZeroAndSingleNoteNeedsAgreement) {
  std::vector<FrameAnalysis> zero(3, frame_with({}));
  zero[1].bass[3] = 1.0f;
  smooth_evidence(zero, 1.0f);
  for (float v : zero[1].chroma) EXPECT_EQ(v, 0.0f);
  for (float v : zero[1].bass) EXPECT_EQ(v, 0.0f);

  struct Case {
    std::vector<int> dominant;
    bool keeps;
  } cases[] = {{{0, 0, 4}, true}, {{0, 4, 7}, false}};
  for (const Case& c : cases) {
    std::vector<FrameAnalysis> frames;
    for (int d : c.dominant) {
      PitchProfile p{};
      p[d] = 0.6f;
      p[(d + 1) % 12] = 0.4f;
      frames.push_back(frame_with(p));
    }
    frames[1].single_note = true;
    smooth_evidence(frames, 0.1f);  // radius 1: the window is all three frames
    EXPECT_EQ(frames[1].single_note, c.keeps);
    EXPECT_FALSE(frames[0].single_note);
  }
}

TEST(FrameScoring, FramesWithoutChordGiveOnlyNoChord) {
  const SpectralChordConfig config;
  PitchProfile two{};
  two[0] = 0.5f;
  two[7] = 0.5f;
  FrameAnalysis single = frame_with(triad(0, 4, 7), two);
  single.single_note = true;
  const FrameAnalysis cases[] = {frame_with(triad(0, 4, 7), two, 0.001f), single,
                                 frame_with(two, {})};
  for (const FrameAnalysis& f : cases) {
    const auto list = score_frame_candidates(f, config, {});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (ChordCandidate{0.0f, 0.0f, ChordType::NoChord, 0}));
  }
  // Three strong values with no bass are scored.
  EXPECT_EQ(score_frame_candidates(frame_with(triad(0, 4, 7), {}), config, {}).size(), 253u);
}

TEST(FrameScoring, KeyContextConfirmationAndNoChordScore) {
  const SpectralChordConfig config;
  PitchProfile bass{};
  bass[0] = 1.0f;
  const FrameAnalysis f = frame_with(triad(0, 4, 7), bass);
  const auto plain = score_frame_candidates(f, config, {});
  const KeySegment c_major{"k", 0.0f, 2.0f, 1.0f, KeyMode::Major, 0};
  const auto keyed = score_frame_candidates(f, config, std::vector<KeySegment>{c_major});
  ASSERT_EQ(plain.size(), 253u);
  EXPECT_EQ(plain.front().root, 0);
  EXPECT_EQ(plain.front().chord_type, ChordType::Major);
  EXPECT_EQ(plain.back().chord_type, ChordType::NoChord);
  // The tone sum is 1: every score of the frame is tripled.
  const float raw = candidate_score(f, 0, ChordType::Major, config);
  EXPECT_NEAR(plain.front().score, 3.0f * raw, 1e-5);
  auto find = [](const std::vector<ChordCandidate>& list, PitchClass root, ChordType type) {
    for (const auto& c : list) {
      if (c.root == root && c.chord_type == type) return c;
    }
    return ChordCandidate{};
  };
  EXPECT_NEAR(find(keyed, 2, ChordType::Minor).score - find(plain, 2, ChordType::Minor).score,
              3.0f * 0.018f, 1e-5);
  EXPECT_NEAR(find(keyed, 1, ChordType::Major).score - find(plain, 1, ChordType::Major).score,
              3.0f * -0.004f, 1e-5);
  const float clarity = f.clarity;
  const float e = candidate_emission(plain.front());
  EXPECT_NEAR(plain.back().score, e + 0.2f * (0.5f - clarity) + 0.6f * (0.56f - 1.0f), 1e-5);
}

TEST(FrameScoring, OvertonesOutsideTheChordDoNotSpeakForNoChord) {
  // Over half of the profile lies on C, E and G, the rest on pitch classes that the
  // peak evidence marks as partials of lower notes (a bright chord, the ring of
  // its own strings). Counted against the chord, that rest made the frame no chord.
  const SpectralChordConfig config;
  PitchProfile chroma{};
  chroma[0] = 0.3f;
  chroma[4] = 0.12f;
  chroma[7] = 0.13f;
  for (std::size_t p : {1, 3, 6, 8}) chroma[p] = 0.1125f;
  PitchProfile bass{};
  bass[0] = 1.0f;
  FrameAnalysis f = frame_with(chroma, bass);
  f.clarity = 0.4f;
  const auto counted = score_frame_candidates(f, config, {});
  for (std::size_t p : {1, 3, 6, 8}) f.overtone[p] = 0.1125f;
  const auto explained = score_frame_candidates(f, config, {});
  for (const auto* list : {&counted, &explained}) {
    ASSERT_GT(list->size(), 1u);
    EXPECT_EQ(list->front().root, 0);
    EXPECT_EQ(list->front().chord_type, ChordType::Major);
  }
  EXPECT_GT(counted.back().score, candidate_emission(counted.front()));
  EXPECT_LT(explained.back().score, candidate_emission(explained.front()));
}

TEST(ChordTypePrior, BoostsTheDominantTypeOfARoot) {
  PitchProfile g7{};
  g7[7] = g7[11] = g7[2] = g7[5] = 0.25f;
  PitchProfile g{};
  g[7] = g[11] = g[2] = 1.0f / 3.0f;
  std::vector<FrameAnalysis> frames;
  std::vector<std::vector<ChordCandidate>> lists;
  for (int i = 0; i < 14; ++i) {
    const bool seventh = i < 10;
    frames.push_back(frame_with(seventh ? g7 : g));
    lists.push_back({{1.0f, 0.9f, seventh ? ChordType::Dominant7 : ChordType::Major, 7},
                     {0.5f, 0.0f, seventh ? ChordType::Major : ChordType::Dominant7, 7},
                     {0.2f, 0.0f, ChordType::Minor, 7},
                     {0.1f, 0.0f, ChordType::NoChord, 0}});
  }
  const auto before = lists;
  apply_chord_type_prior(frames, lists);
  EXPECT_NEAR(lists[0][0].score - before[0][0].score, 0.08f, 1e-6);
  EXPECT_NEAR(lists[0][1].score - before[0][1].score, 0.08f * std::sqrt(0.4f), 1e-6);
  EXPECT_FLOAT_EQ(lists[0][2].score, before[0][2].score);
  EXPECT_FLOAT_EQ(lists[0][3].score, before[0][3].score);

  // Four confident detections are not enough.
  frames.resize(4);
  lists = std::vector(before.begin(), before.begin() + 4);
  apply_chord_type_prior(frames, lists);
  EXPECT_EQ(lists, std::vector(before.begin(), before.begin() + 4));
}

}  // namespace
}  // namespace tonality
