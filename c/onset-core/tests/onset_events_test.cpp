#include "onset/onset_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "onset/hit_classification.h"

namespace onset {
namespace {

constexpr std::uint32_t kRate = 44100;

std::vector<std::size_t> frames_of(const std::vector<OnsetPeak>& peaks) {
  std::vector<std::size_t> out;
  for (const OnsetPeak& p : peaks) out.push_back(p.frame);
  return out;
}

// The frames of the candidates the detector gives for these band frames over silent
// samples of their length; with `snares_only`, of those that found a snare.
std::vector<std::size_t> candidate_frames(const std::vector<PercussionFrame>& frames,
                                          bool snares_only = false) {
  const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
  std::vector<std::size_t> out;
  for (const OnsetCandidate& c : detect_onset_candidates(samples, frames, kRate, 0.62f))
    if (!snares_only || c.context.snare_found) out.push_back(c.frame);
  return out;
}

TEST(OnsetPeaks, GapKeepsTheLargerOfTwoCloseKickPeaks) {
  // 40 ms at 44.1 kHz is 7 hops; the kick band's 64 ms gap is 11.
  struct Case {
    float first, second;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {0.5f, 0.8f, {27}},
      {0.8f, 0.5f, {20}},
      {0.8f, 0.8f, {20}},
  };
  for (const Case& c : cases) {
    std::vector<float> v(60, 0.0f);
    v[20] = c.first;
    v[27] = c.second;
    const auto peaks = pick_onset_peaks(v, kRate, 64.0, 0.62f, 1.05f * 0.86f, 0.14f);
    EXPECT_EQ(frames_of(peaks), c.want) << c.first << " then " << c.second;
  }
  std::vector<float> apart(60, 0.0f);  // 12 hops apart: both stay
  apart[20] = 0.5f;
  apart[32] = 0.8f;
  const auto both = pick_onset_peaks(apart, kRate, 64.0, 0.62f, 1.05f * 0.86f, 0.14f);
  EXPECT_EQ(frames_of(both), (std::vector<std::size_t>{20, 32}));
  EXPECT_EQ(both[0].strength, 0.98f);  // far above its threshold: the strength's top

  std::vector<float> quiet(60, 0.0f);  // everything below 0.015: no peaks
  quiet[20] = 0.0149f;
  EXPECT_TRUE(pick_onset_peaks(quiet, kRate, 64.0, 1.0f, 0.903f, 0.14f).empty());
  std::vector<float> nan_start(60, NAN);
  nan_start[20] = 0.5f;
  EXPECT_NO_THROW(pick_onset_peaks(nan_start, kRate, 34.0, 0.5f, 0.8084f, 0.06f));
}

TEST(OnsetPeaks, ASwellWithoutAnAttackNeverReplacesTheStrokesPeak) {
  // A stroke's peak at frame 20 and a larger one 7 hops later, inside the kick band's
  // gap: the larger one replaces it unless only the stroke rises as a stroke does.
  struct Case {
    bool first_rises, second_rises;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {true, false, {20}},   // the stroke's own decay swelling again
      {true, true, {27}},    // two strokes: the larger
      {false, false, {27}},  // neither rises: the larger
      {false, true, {27}},
  };
  for (const Case& c : cases) {
    std::vector<float> v(60, 0.0f);
    v[20] = 0.5f;
    v[27] = 0.8f;
    bool attack[60] = {};
    attack[20] = c.first_rises;
    attack[27] = c.second_rises;
    EXPECT_EQ(frames_of(pick_onset_peaks(v, kRate, 64.0, 0.62f, 1.05f * 0.86f, 0.14f,
                                         kLeastOnsetThreshold, {}, attack)),
              c.want)
        << c.first_rises << " " << c.second_rises;
  }
}

TEST(OnsetPeaks, ASwellWithoutTheStrokesClickNeverReplacesItsPeak) {
  // A stroke's peak at frame 20 (a beater's rise of 0.1) and a larger maximum that
  // rises as a stroke does `later` hops on, inside the kick band's 11-hop gap: past
  // the 4 hops a stroke's own kick-band peak may lag its click, it replaces the stroke
  // only where it clicks alike (0.6 of the stroke's beater or more), whether or not
  // the stroke itself rose as one does.
  constexpr float kStrokeBeater = 0.1f;
  struct Case {
    std::size_t later;
    float beater;  // the later maximum's; NAN: no beater given
    bool stroke_rises;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {10, 0.03f, true, {20}},   // the stroke's ring swelling again, 58 ms on
      {10, 0.08f, true, {30}},   // a stroke clicking alike: the larger
      {10, NAN, true, {30}},     // no beater read: the larger, as before
      {4, 0.03f, true, {24}},    // the stroke's own peak, lagging its click
      {10, 0.03f, false, {20}},  // a stroke struck into a ring, rising too little
  };
  for (const Case& c : cases) {
    std::vector<float> v(60, 0.0f);
    v[20] = 0.5f;
    v[20 + c.later] = 0.8f;
    bool attack[60] = {};
    attack[20] = c.stroke_rises;
    attack[20 + c.later] = true;
    std::vector<float> beater(60, 0.0f);
    beater[20] = kStrokeBeater;
    beater[20 + c.later] = c.beater;
    const std::span<const float> given = std::isnan(c.beater) ? std::span<const float>{} : beater;
    EXPECT_EQ(frames_of(pick_onset_peaks(v, kRate, 64.0, 0.62f, 1.05f * 0.86f, 0.14f,
                                         kLeastOnsetThreshold, {}, attack, given)),
              c.want)
        << c.later << " " << c.beater << " " << c.stroke_rises;
  }
}

TEST(OnsetPeaks, RingBeatsDoNotCarryTheGapIntoTheNextStroke) {
  // Strokes 14 hops (81 ms) apart, the first ringing on in two larger beats (5 and 8
  // hops on) that replace its peak inside the kick band's 11-hop gap. The next
  // stroke lies 14 hops after the first but only 6 after the beat kept: read from the
  // beat, the gap swallowed it. A beat without an attack past the gap stays in it.
  struct Case {
    bool second_rises;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {true, {28, 34, 48}},
      {false, {28, 48}},
  };
  for (const Case& c : cases) {
    std::vector<float> v(70, 0.0f);
    v[20] = 0.24f;
    v[25] = 0.247f;
    v[28] = 0.248f;
    v[34] = 0.31f;
    v[39] = 0.2f;
    v[43] = 0.2f;
    v[48] = 0.3f;
    bool attack[70];
    std::fill_n(attack, 70, true);
    attack[34] = c.second_rises;
    EXPECT_EQ(frames_of(pick_onset_peaks(v, kRate, 64.0, 0.62f, 1.05f * 0.86f, 0.14f,
                                         kLeastOnsetThreshold, {}, attack)),
              c.want)
        << c.second_rises;
  }
}

TEST(OnsetPeaks, ARingsBeatQuieterThanTheStrokeKeptDoesNotReplaceIt) {
  // A soft stroke's click at frame 20 whose head peaks in two larger maxima (25 and
  // 28) inside the kick band's 11-hop gap, the stroke's level at 28 reaching 0.31; a
  // larger maximum 6 hops on at 34, past the gap of frame 20 and with no attack (nor
  // any of the others), at `beat` in level (NAN: no level given); and the next stroke
  // 14 hops after 28. A ring's beat out of a deep trough, quieter than the stroke,
  // does not replace it and carry its gap over the next stroke. Inside the gap of the
  // click, the head's maxima replace it whatever the level read at the click (`click`).
  // Where the beaters' low-mid rises are given (`beat_click` at 34, the others 0.02;
  // NAN: none given), a maximum clicking at least as much as the peak kept is a beater
  // striking anew, and replaces it however quiet; a ring's beat clicks less.
  struct Case {
    const char* what;
    float beat, click, beat_click;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a beat quieter than the stroke", 0.24f, 0.3f, NAN, {28, 42}},
      {"as loud as the stroke: its own head", 0.35f, 0.3f, NAN, {34}},
      {"no level read: the larger, as before", NAN, 0.3f, NAN, {34}},
      {"the head peaking under the level at its click", 0.24f, 0.4f, NAN, {28, 42}},
      {"a quieter beat clicking less than the stroke", 0.24f, 0.3f, 0.015f, {28, 42}},
      {"a quieter stroke clicking as much: struck anew", 0.24f, 0.3f, 0.02f, {34}},
  };
  for (const Case& c : cases) {
    std::vector<float> v(70, 0.0f);
    v[20] = 0.24f;
    v[25] = 0.247f;
    v[28] = 0.248f;
    v[34] = 0.31f;
    v[42] = 0.3f;
    bool attack[70] = {};
    std::vector<float> level(70, 0.3f);
    level[20] = c.click;
    level[28] = 0.31f;
    level[34] = c.beat;
    std::vector<float> beater(70, 0.02f);
    beater[34] = c.beat_click;
    const std::span<const float> given = std::isnan(c.beat) ? std::span<const float>{} : level;
    const std::span<const float> clicks =
        std::isnan(c.beat_click) ? std::span<const float>{} : beater;
    EXPECT_EQ(frames_of(pick_onset_peaks(v, kRate, 64.0, 0.62f, 1.05f * 0.86f, 0.14f,
                                         kLeastOnsetThreshold, {}, attack, clicks, {}, given)),
              c.want)
        << c.what;
  }
}

TEST(OnsetPeaks, AStrokeLouderThanTheRingsBeatBeforeItReplacesThatBeat) {
  // A stroke at frame 20, then a maximum of its ring beating 11 hops on (just past the
  // kick band's gap) at 0.5 of its level, and the next stroke 6 hops after that beat:
  // the stroke rises out of the beat's trough with less flux (0.24 against 0.27) and
  // clicks less than the beat's low-mid swing, but reaches `level` (the beat 0.24).
  // Where the beat's head band does not rise (`beat_head` times the frames before), it
  // is a beat of the ring, and the louder stroke inside its gap replaces it when its
  // head band sounds well over the beat's (`head_level`, the beat 0.15: the stroke
  // 0.27) and rises over the frames before its own onset window (`rise`). The kick's
  // own ring swelling on, a low drum's body building or a soft kick's head building
  // slowly is as loud but lifts the head's band less (0.2, 0.235, 0.255), and stays
  // the one hit before; so does a swell as loud as the stroke whose head band has
  // been building for several frames, not rising at its own onset. A beat whose head
  // rises is a stroke of its own; a later maximum no louder than the beat, or read
  // with no head band at all, leaves it.
  struct Case {
    const char* what;
    float beat_head, level, head_level, rise;
    bool head_given;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a stroke after the ring's beat", 0.9f, 0.46f, 0.27f, 1.8f, true, {20, 37}},
      {"the ring swelling on after the beat", 0.9f, 0.46f, 0.2f, 1.8f, true, {20, 31}},
      {"a low drum's body building after the beat", 0.9f, 0.46f, 0.235f, 1.8f, true, {20, 31}},
      {"a slow head building 1.7 times the beat's", 0.9f, 0.46f, 0.255f, 1.8f, true, {20, 31}},
      {"a swell not rising at its own onset", 0.9f, 0.46f, 0.27f, 0.93f, true, {20, 31}},
      {"the beat's head rising: a stroke", 2.0f, 0.46f, 0.27f, 1.8f, true, {20, 31}},
      {"no louder than the beat", 0.9f, 0.2f, 0.27f, 1.8f, true, {20, 31}},
      {"no head band read", 0.9f, 0.46f, 0.27f, 1.8f, false, {20, 31}},
  };
  for (const Case& c : cases) {
    std::vector<float> v(70, 0.0f);
    v[20] = 0.42f;
    v[31] = 0.27f;
    v[37] = 0.24f;
    bool attack[70] = {};
    std::vector<float> level(70, 0.2f), beater(70, 0.02f), head(70, 1.0f),
        head_level(70, 0.1f);
    level[20] = 0.49f;
    level[31] = 0.24f;
    level[37] = c.level;
    beater[20] = 0.06f;
    beater[31] = 0.044f;
    beater[37] = 0.016f;
    head[20] = 2.3f;
    head[31] = c.beat_head;
    head[37] = c.rise;
    head_level[20] = 0.3f;
    head_level[31] = 0.15f;
    head_level[37] = c.head_level;
    const std::span<const float> heads =
        c.head_given ? std::span<const float>(head) : std::span<const float>{};
    const std::span<const float> head_levels =
        c.head_given ? std::span<const float>(head_level) : std::span<const float>{};
    EXPECT_EQ(frames_of(pick_onset_peaks(v, kRate, 64.0, 0.62f, 1.05f * 0.86f, 0.14f,
                                         kLeastOnsetThreshold, {}, attack, beater, {}, level,
                                         heads, head_levels)),
              c.want)
        << c.what;
  }
}

TEST(OnsetPeaks, ThresholdFollowsTheLocalMedian) {
  // A bed of 0.2 with one value of 0.5: the local gain at sensitivity 0 (0.903 x
  // 2.55 = 2.30) times the median 0.2 is 0.46 plus 0.55 x the global threshold.
  std::vector<float> v(60, 0.2f);
  v[30] = 0.5f;
  EXPECT_TRUE(pick_onset_peaks(v, kRate, 64.0, 0.0f, 0.903f, 0.14f).empty());
  EXPECT_EQ(frames_of(pick_onset_peaks(v, kRate, 64.0, 1.0f, 0.903f, 0.14f)),
            std::vector<std::size_t>{30});
}

TEST(OnsetPeaks, TheLocalThresholdReadsOnlyTheFramesMarkedOutside) {
  // A flat ring of 0.1 over frames 5-37 lifts the median over the maximum of 0.11
  // at frame 38 (14 of its 29 frames are ring) to the ring's level; read over the
  // frames outside the ring only, the threshold falls to the quiet bed's. The ring's
  // first frame, its own onset, is outside it.
  std::vector<float> v(80, 0.01f);
  for (std::size_t i = 5; i <= 37; ++i) v[i] = 0.1f;
  v[38] = 0.11f;
  bool outside[80];
  std::fill_n(outside, 80, true);
  std::fill(outside + 6, outside + 38, false);
  EXPECT_TRUE(pick_onset_peaks(v, kRate, 34.0, 1.0f, 0.8084f, 0.06f, 0.010f).empty());
  EXPECT_EQ(frames_of(pick_onset_peaks(v, kRate, 34.0, 1.0f, 0.8084f, 0.06f, 0.010f, outside)),
            (std::vector<std::size_t>{5, 38}));

  // Inside a run of marked frames (a kick spilling into the snare band on every
  // sixteenth note rings them all) one frame outside beside the maximum tells nothing
  // of the bed, and the whole window counts: a hat of 0.3 on a bed of 0.05.
  std::vector<float> run(80, 0.05f);
  run[40] = 0.3f;
  bool marked[80] = {};
  marked[39] = true;
  EXPECT_EQ(frames_of(pick_onset_peaks(run, kRate, 34.0, 0.62f, 0.8084f, 0.06f, 0.010f, marked)),
            frames_of(pick_onset_peaks(run, kRate, 34.0, 0.62f, 0.8084f, 0.06f, 0.010f)));
  EXPECT_EQ(frames_of(pick_onset_peaks(run, kRate, 34.0, 0.62f, 0.8084f, 0.06f, 0.010f, marked)),
            (std::vector<std::size_t>{40}));
}

TEST(OnsetCandidates, ThinsToMoreThanThreeFramesApart) {
  const std::vector<OnsetPeak> kick{{10, 1, 1}, {15, 1, 1}};
  const std::vector<OnsetPeak> snare{{12, 1, 1}, {10, 1, 1}};
  const std::vector<OnsetPeak> cymbal{{14, 1, 1}, {30, 1, 1}};
  EXPECT_EQ(onset_candidates(kick, snare, cymbal), (std::vector<std::size_t>{10, 14, 30}));
  const std::vector<OnsetPeak> near{
      {5, 0.4f, 0.5f}, {6, 0.7f, 0.6f}, {8, 0.7f, 0.7f}, {9, 0.9f, 0.8f}};
  EXPECT_EQ(strongest_peak_near(near, 6)->frame, 8u);  // equal values: the later one
  EXPECT_EQ(strongest_peak_near(near, 11)->frame, 9u);
  EXPECT_FALSE(strongest_peak_near(near, 12));
}

TEST(OnsetCandidates, AStrokesKickPeakIsReadOnFromTheSnarePeakMergedIntoIt) {
  // A stick's click opens on its cymbal-band peak a frame before its snare-band peak;
  // a floor tom's head fills the kick band up to eight frames (46 ms) after that. A
  // candidate without a snare peak reads its kick four frames on.
  struct Case {
    const char* what;
    std::vector<OnsetPeak> kick, snare, cymbal;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"eight after the snare peak a frame on", {{29, 1, 1}}, {{21, 1, 1}}, {{20, 1, 1}}, {20}},
      {"nine after it: a stroke of its own", {{30, 1, 1}}, {{21, 1, 1}}, {{20, 1, 1}}, {20, 30}},
      {"eight after the snare peak opening it", {{28, 1, 1}}, {{20, 1, 1}}, {}, {20}},
      {"no snare peak: a stroke of its own", {{24, 1, 1}}, {}, {{20, 1, 1}}, {20, 24}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(onset_candidates(c.kick, c.snare, c.cymbal), c.want) << c.what;

  // The same stroke read from frames, its kick-band peak seven frames after the snare
  // peak (a frame past the snare's 40 ms re-trigger gap): the candidate holds it.
  std::vector<PercussionFrame> frames(60);
  frames[20].hat_flux = 0.1f;
  frames[21].presence_rise = 0.05f;
  frames[21].snare_flux = 1.0f;
  for (std::size_t i = 20; i <= 34; ++i) frames[i].low_mid_mag = 0.5f;
  frames[28].kick_flux = 1.0f;
  for (std::size_t i = 27; i <= 34; ++i) frames[i].deep_mag = 0.5f;
  const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
  const std::vector<OnsetCandidate> found = detect_onset_candidates(samples, frames, kRate, 0.62f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].frame, 20u);
  EXPECT_TRUE(found[0].context.kick_found);
  EXPECT_TRUE(found[0].context.snare_found);
}

TEST(OnsetCandidates, AStrokeHoldsEveryPeakMergedIntoIt) {
  // A kick-band peak at frame 20 and, struck with it, a snare and a hat whose bands
  // peak some frames later (a miked kick swells into its peak; the wires crest after
  // the stick). A peak up to three frames on is merged into the kick's candidate, and
  // that candidate holds it; four frames on, it is a stroke of its own.
  struct Case {
    std::size_t snare_at, hat_at;
    std::vector<std::size_t> want;
    bool snare, hat;
  };
  const Case cases[] = {
      {22, 21, {20}, true, true},
      {23, 22, {20}, true, true},
      {23, 23, {20}, true, true},
      {24, 50, {20, 24, 50}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "snare at " << c.snare_at << ", hat at " << c.hat_at);
    std::vector<PercussionFrame> frames(80);
    frames[20].kick_flux = 1.0f;
    for (std::size_t i = 19; i <= 26; ++i) frames[i].deep_mag = 0.5f;
    frames[c.snare_at].snare_flux = 1.0f;
    for (std::size_t i = c.snare_at - 1; i <= c.snare_at + 3; ++i) frames[i].low_mid_mag = 0.5f;
    frames[c.hat_at].hat_flux = 0.2f;
    frames[c.hat_at + 1].presence_rise = 0.05f;
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(samples, frames, kRate, 0.62f);
    std::vector<std::size_t> at;
    for (const OnsetCandidate& candidate : found) at.push_back(candidate.frame);
    ASSERT_EQ(at, c.want);
    EXPECT_TRUE(found[0].context.kick_found);
    EXPECT_EQ(found[0].context.snare_found, c.snare);
    EXPECT_EQ(found[0].context.hat_found, c.hat);
  }
}

TEST(OnsetCandidates, HatsOfADarkRecordingAreFoundInTheirFaintCymbalBand) {
  // Lone hats after a kick, each a cymbal-band peak with its attack above. In a dark
  // take (a lowpassed mix) the band's loudest flux stays under the level at which a
  // band is read as silent, yet the hats are its strokes; a flux fainter still is none.
  // A single louder frame (a tom's stick in a fill) lifts the loudest flux over that
  // level while the hats stay as faint.
  struct Case {
    float hat_flux;
    float one_louder_frame;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {0.2f, 0.0f, {20, 40, 60}},
      {0.005f, 0.0f, {20, 40, 60}},
      {0.005f, 0.02f, {20, 40, 60}},
      {0.002f, 0.0f, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hat flux " << c.hat_flux << ", one frame "
                                    << c.one_louder_frame);
    std::vector<PercussionFrame> frames(90);
    // The band never falls silent between the strokes: their rings and the room.
    for (std::size_t i = 0; i < frames.size(); ++i) {
      frames[i].hat_flux = i % 2 ? 0.0012f : 0.0009f;
      frames[i].presence_mag = 0.01f;
    }
    frames[20].kick_flux = 1.0f;
    for (std::size_t i = 19; i <= 26; ++i) frames[i].deep_mag = 0.5f;
    for (std::size_t at : {40u, 60u}) {
      frames[at].hat_flux = c.hat_flux;
      frames[at + 1].presence_rise = 0.05f;
      for (std::size_t i = at; i <= at + 3; ++i) frames[i].presence_mag = 0.03f;
    }
    if (c.one_louder_frame > 0.0f) frames[75].hat_flux = c.one_louder_frame;
    EXPECT_EQ(candidate_frames(frames), c.want);
  }
}

TEST(OnsetCandidates, AHatLiftingTheKickBandFaintlyIsNoKick) {
  // Three loud kicks, then a hat whose kick band peaks as well: a mix driven into
  // saturation lifts the kick band under a loud hat by a small share of its kicks' level,
  // where a soft kick struck with the hat reaches far more of it. A snare struck with the
  // hat keeps its faint kick-band peak: the backbeat figures count it.
  struct Case {
    const char* what;
    float deep_at_the_hat;
    bool snare, kick;
  };
  const Case cases[] = {
      {"the kick band lifted under a lone hat", 0.04f, false, false},
      {"a soft kick struck with the hat", 0.15f, false, true},
      {"a snare's spill under the hat", 0.04f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PercussionFrame> frames(160);
    for (std::size_t at : {20u, 50u, 80u}) {
      frames[at].kick_flux = 1.0f;
      for (std::size_t i = at - 1; i <= at + 6; ++i) frames[i].deep_mag = 0.5f;
    }
    frames[110].hat_flux = 0.2f;
    frames[111].presence_rise = 0.05f;
    frames[110].kick_flux = 0.3f;
    for (std::size_t i = 109; i <= 116; ++i) frames[i].deep_mag = c.deep_at_the_hat;
    if (c.snare) {
      frames[110].snare_flux = 1.0f;
      for (std::size_t i = 109; i <= 113; ++i) frames[i].low_mid_mag = 0.5f;
    }
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(samples, frames, kRate, 0.62f);
    const auto hat = std::ranges::find(found, 110u, &OnsetCandidate::frame);
    ASSERT_NE(hat, found.end());
    EXPECT_TRUE(hat->context.hat_found);
    EXPECT_EQ(hat->context.snare_found, c.snare);
    EXPECT_EQ(hat->context.kick_found, c.kick);
  }
}

TEST(OnsetCandidates, ASnareOnAKickInTheSpillOfTheKickBeforeIsToldByItsWires) {
  // Four lone kicks (frames 20-80) bring 0.10 to the low mid and 0.05 to the upper
  // mid. At frame 100 a kick is struck while the kick before still spills 0.15 into
  // the snare band, so a snare struck with it cannot double the frames before; its
  // wires still lift the upper mid over the lone kicks' far more than the low mid.
  struct Case {
    const char* name;
    float low_mid, upper_mid, ring;
    bool snare;
  };
  const Case cases[] = {
      {"wires over the kicks' spill", 0.12f, 0.13f, 0.15f, true},
      {"a kick's body, no wires", 0.17f, 0.08f, 0.15f, false},
      {"the upper mid no higher than the lone kicks'", 0.125f, 0.065f, 0.15f, false},
      {"under the kicks' spill in the snare band", 0.10f, 0.075f, 0.15f, false},
      {"under the ring before", 0.12f, 0.13f, 0.30f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(140);
    const auto kick_at = [&](std::size_t at, float low_mid, float upper_mid) {
      frames[at].kick_flux = 1.0f;
      for (std::size_t i = at - 1; i <= at + 3; ++i) {
        frames[i].deep_mag = 0.5f;
        frames[i].low_mid_mag = low_mid;
        frames[i].upper_mid_mag = upper_mid;
      }
    };
    for (std::size_t at : {20, 40, 60, 80}) kick_at(at, 0.10f, 0.05f);
    for (std::size_t i = 92; i <= 98; ++i) frames[i].low_mid_mag = c.ring;
    kick_at(100, c.low_mid, c.upper_mid);
    frames[100].snare_flux = 1.0f;
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(samples, frames, kRate, 0.62f);
    const auto stroke = std::ranges::find(found, 100u, &OnsetCandidate::frame);
    ASSERT_NE(stroke, found.end());
    EXPECT_TRUE(stroke->context.kick_found);
    EXPECT_EQ(stroke->context.snare_found, c.snare);
  }
}

TEST(OnsetCandidates, ASnareOnAKickWhoseBodyFillsTheLowMidIsToldByItsWiresAlone) {
  // Four lone kicks (frames 20-80) whose body brings 0.30 to the low mid and 0.05 to
  // the upper mid. At frame 100 a kick is struck while the kick before still rings at
  // 0.22 in the snare band, so a snare struck with it cannot double the frames
  // before, and over the kick's body its whole snare level stands under 1.25 times
  // the kicks' spill; its wires still lift the upper mid to twice the lone kicks' and
  // more, where the body hardly rises.
  struct Case {
    const char* name;
    float upper_mid;
    bool kick, snare;
  };
  const Case cases[] = {
      {"wires clear of the kick's body", 0.12f, true, true},
      {"the upper mid under twice the lone kicks'", 0.095f, true, false},
      {"no kick struck with it", 0.12f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(140);
    const auto kick_at = [&](std::size_t at, float upper_mid, bool kick) {
      frames[at].kick_flux = kick ? 1.0f : 0.0f;
      for (std::size_t i = at - 1; i <= at + 3; ++i) {
        frames[i].deep_mag = 0.5f;
        frames[i].low_mid_mag = 0.30f;
        frames[i].upper_mid_mag = upper_mid;
      }
    };
    for (std::size_t at : {20, 40, 60, 80}) kick_at(at, 0.05f, true);
    for (std::size_t i = 92; i <= 98; ++i) frames[i].low_mid_mag = 0.22f;
    kick_at(100, c.upper_mid, c.kick);
    frames[100].snare_flux = 1.0f;
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(samples, frames, kRate, 0.62f);
    const auto stroke = std::ranges::find(found, 100u, &OnsetCandidate::frame);
    const bool snare = stroke != found.end() && stroke->context.snare_found;
    EXPECT_EQ(snare, c.snare);
    if (snare) {
      EXPECT_TRUE(stroke->context.snare_by_wires);
    }
  }
}

TEST(OnsetCandidates, ASnareOnAKickAndAHatIsToldByItsWiresWhereAHatClosesOnEveryKick) {
  // Sixteen kicks 20 frames (116 ms) apart, a hat closing on each (four on the floor),
  // so no kick stands alone. Their body brings 0.30 to the low mid, the kicks alone
  // 0.05 to the upper mid, and every other one is a backbeat whose snare, struck with
  // the kick, rises out of silence and lifts the upper mid to 0.12. The last backbeat
  // is struck while the kick before still rings at 0.22 in the snare band, so its snare
  // cannot double the frames before; its wires still lift the upper mid over what the
  // kicks and their hats bring there, read over all of them (half of them backbeats).
  // Struck with no hat, it is not read against the kicks with one: a cymbal's wash
  // ringing on into a kick holds its upper mid as wires would. Nor is a stroke whose low
  // mid, where the kick's body sounds, rises far over theirs (1.6 times, struck into a
  // louder ring): a kick struck louder lifts both bands.
  struct Case {
    const char* name;
    float upper_mid, low_mid, ring;
    bool hat, snare;
  };
  const Case cases[] = {
      {"wires clear of the kicks and hats", 0.12f, 0.30f, 0.22f, true, true},
      {"the upper mid under twice the kicks'", 0.095f, 0.30f, 0.22f, true, false},
      {"wires clear, but no hat with it", 0.12f, 0.30f, 0.22f, false, false},
      {"wires clear, but the body 1.6 times the kicks'", 0.12f, 0.48f, 0.32f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(360);
    const auto stroke_at = [&](std::size_t at, float upper_mid, float low_mid, bool snare,
                               bool hat) {
      frames[at].kick_flux = 1.0f;
      if (snare) frames[at].snare_flux = 1.0f;
      if (hat) {
        frames[at].hat_flux = 1.0f;
        frames[at].presence_rise = 0.1f;
      }
      for (std::size_t i = at - 1; i <= at + 3; ++i) {
        frames[i].deep_mag = 0.5f;
        frames[i].low_mid_mag = low_mid;
        frames[i].upper_mid_mag = upper_mid;
      }
    };
    for (std::size_t k = 0; k < 15; ++k) {
      const bool backbeat = k % 2 == 1;
      stroke_at(20 + 20 * k, backbeat ? 0.12f : 0.05f, 0.30f, backbeat, true);
    }
    for (std::size_t i = 313; i <= 318; ++i) frames[i].low_mid_mag = c.ring;
    stroke_at(320, c.upper_mid, c.low_mid, true, c.hat);
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(samples, frames, kRate, 0.62f);
    const auto stroke = std::ranges::find(found, 320u, &OnsetCandidate::frame);
    ASSERT_NE(stroke, found.end());
    EXPECT_TRUE(stroke->context.kick_found);
    EXPECT_EQ(stroke->context.snare_found, c.snare);
    EXPECT_EQ(stroke->context.snare_by_wires, c.snare);
  }
}

TEST(OnsetCandidates, KickAndSnarePeaksNeedTheirBandsOwnAttack) {
  // Band peaks of equal height; the band's level two frames before each peak, its
  // highest level from one frame before to three after, and for kicks the low-mid
  // rise of the beater in that window.
  struct Peak {
    std::size_t frame;
    float before, highest, beater = 0.0f;
  };
  const Peak kick[] = {
      {20, 0.05f, 0.5f}, {40, 0.4f, 0.6f, 0.1f}, {60, 0.3f, 0.6f, 0.03f}, {80, 0.3f, 0.6f, 0.02f}};
  const Peak snare[] = {{100, 0.05f, 0.5f}, {120, 0.4f, 0.6f}, {140, 0.3f, 0.6f}};
  std::vector<PercussionFrame> frames(200);
  for (const Peak& p : kick) {
    frames[p.frame].kick_flux = 1.0f;
    frames[p.frame].low_mid_rise = p.beater;
    frames[p.frame - 2].deep_mag = p.before;
    for (std::size_t i = p.frame - 1; i <= p.frame + 3; ++i) frames[i].deep_mag = p.highest;
  }
  for (const Peak& p : snare) {
    frames[p.frame].snare_flux = 1.0f;
    frames[p.frame - 2].low_mid_mag = p.before;
    for (std::size_t i = p.frame - 1; i <= p.frame + 3; ++i) frames[i].low_mid_mag = p.highest;
  }
  const std::vector<std::size_t> found = candidate_frames(frames);
  // A rise to 1.5 times the level before is a decay's swing; twice is an attack. A
  // kick rising less than tenfold also needs its beater: a low-mid rise of 0.085 of
  // its level's rise (0.03 of 0.3 is; 0.02 is a room's swell).
  EXPECT_EQ(found, (std::vector<std::size_t>{20, 60, 100, 140}));
}

TEST(OnsetCandidates, TheNextStrokeOfADoubleKickRisesOutOfTheFallingRing) {
  // A kick at frame 20 (level 0.5) whose ring falls from 0.45 to 0.35, 0.17 and 0.1
  // over the frames before a second kick-band peak `gap` frames later, which rises to
  // `second` with its beater. The higher of the two frames before its onset window
  // (0.35) holds the ring, not the level the new stroke rises from: where the ring
  // still falls there, it falls on into the window. 13-22 frames is a double kick at
  // 120-200 BPM; nearer, a second rise is the first stroke's own.
  struct Case {
    std::size_t gap;
    float second;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {15, 0.48f, {20, 35}},  // sixteenth notes at 180 BPM
      {15, 0.38f, {20}},      // below 0.8 of the first stroke: a swell of its ring
      {11, 0.48f, {20}},      // 64 ms on
      {26, 0.48f, {20}},      // 150 ms on: no double kick, a swell by its own attack
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    frames[20].kick_flux = 1.0f;
    for (std::size_t i = 19; i <= 23; ++i) frames[i].deep_mag = 0.5f;
    const std::size_t n = 20 + c.gap;
    for (std::size_t i = 24; i < n - 3; ++i) frames[i].deep_mag = 0.45f;
    frames[n - 3].deep_mag = 0.35f;
    frames[n - 2].deep_mag = 0.17f;
    frames[n - 1].deep_mag = 0.1f;
    frames[n].kick_flux = 1.0f;
    frames[n].low_mid_rise = 0.05f;
    for (std::size_t i = n; i <= n + 3; ++i) frames[i].deep_mag = c.second;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.gap << " " << c.second;
  }
}

TEST(OnsetCandidates, AKickStruckABeatIntoARingStillSoundingRisesOverItsEnvelope) {
  // A kick at frame 20 (level 0.5) whose unmuffled head rings on a whole beat later
  // (417 ms, 72 hops), beating between 0.4 and `trough` every 6 frames at `tone`, and a
  // soft kick-band peak with its beater rising from the ring's 0.3 to `second` in the
  // deep band (plus `low` in the low band): under twice the ring before it, but over 1.3
  // times the loudest level the ring held since its stroke's own attack. With `struck`,
  // a tom's stick strikes its body (the snare band) half a beat in, as in a fill.
  struct Case {
    const char* what;
    float trough, second, low, tone;
    std::vector<std::size_t> want;
    bool struck = false;
  };
  const Case cases[] = {
      {"a soft kick struck into the ring", 0.3f, 0.55f, 0.0f, 70.0f, {20, 92}},
      {"a beat of the ring giving back little more", 0.3f, 0.48f, 0.0f, 70.0f, {20}},
      {"the ring died out: the rise alone is read", 0.04f, 0.55f, 0.0f, 70.0f, {20}},
      {"a tom's ring, at a tom's tone", 0.3f, 0.55f, 0.0f, 180.0f, {20}},
      {"a snare's body rising above the head's pitch", 0.3f, 0.3f, 0.25f, 70.0f, {20}},
      {"a drum struck into the ring before it", 0.3f, 0.55f, 0.0f, 70.0f, {20}, true},
  };
  constexpr std::size_t kBeat = 72, kBeatFrames = 6;
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(130);
    frames[20].kick_flux = 1.0f;
    for (std::size_t i = 19; i <= 23; ++i) frames[i].deep_mag = 0.5f;
    const std::size_t n = 20 + kBeat;
    for (std::size_t i = 24; i < n - 1; ++i) {
      frames[i].deep_mag = (i / kBeatFrames) % 2 == 0 ? 0.4f : c.trough;
      frames[i].pitch_hz = c.tone;
    }
    if (c.struck)
      for (std::size_t i = 56; i <= 59; ++i) frames[i].low_mid_mag = 0.3f;
    frames[n - 3].deep_mag = frames[n - 2].deep_mag = 0.3f;
    frames[n].kick_flux = 1.0f;
    frames[n].low_mid_rise = 0.05f;
    for (std::size_t i = n - 1; i <= n + 3; ++i) {
      frames[i].deep_mag = c.second;
      frames[i].low_mag = c.low;
    }
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

// A kick stroke of a run at `at`: its kick-band peak, its beater's click (`click`, in
// the low mid) and its head at `level` in the deep band from the frame before it
// through three after.
void strike_run_kick(std::vector<PercussionFrame>& frames, std::size_t at, float level,
                     float click = 0.05f) {
  frames[at].kick_flux = 1.0f;
  frames[at].low_mid_rise = click;
  for (std::size_t i = at - 1; i <= at + 3; ++i) frames[i].deep_mag = level;
}

TEST(OnsetCandidates, ASofterStrokeOfARunRisesOutOfTheFallingRingWithItsBeater) {
  // A run of double kicks 15 frames apart (87 ms, sixteenths at 172 BPM): frame 20 at
  // 0.6, frame 35 at 0.55, and a softer third stroke at frame 50 rising to `third`
  // with a beater of `beater`. A miked kick's ring holds 0.45 between the strokes,
  // louder than the softer stroke, and falls (0.35, `fall`, 0.1) just before it.
  struct Case {
    const char* what;
    float third, fall, beater;
    bool first, hat_after;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a softer stroke out of a falling ring", 0.36f, 0.17f, 0.05f, true, false, {20, 35, 50}},
      {"the ring does not fall before it", 0.36f, 0.35f, 0.05f, true, false, {20, 35}},
      {"no beater's click", 0.36f, 0.17f, 0.0f, true, false, {20, 35}},
      {"under half the stroke before", 0.22f, 0.1f, 0.05f, true, false, {20, 35}},
      {"no run: one stroke before it", 0.36f, 0.17f, 0.05f, false, false, {35}},
      {"a hat's stick entering the frames after it", 0.36f, 0.17f, 0.05f, true, true, {20, 35, 55}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(90);
    const auto stroke = [&](std::size_t at, float level) { strike_run_kick(frames, at, level); };
    if (c.first) {
      stroke(20, 0.6f);
      for (std::size_t i = 24; i < 32; ++i) frames[i].deep_mag = 0.45f;
      frames[32].deep_mag = 0.35f;
      frames[33].deep_mag = 0.17f;
    }
    stroke(35, 0.55f);
    for (std::size_t i = 39; i < 47; ++i) frames[i].deep_mag = 0.45f;
    frames[47].deep_mag = 0.35f;
    frames[48].deep_mag = c.fall;
    frames[49].deep_mag = 0.1f;
    stroke(50, c.third);
    frames[50].low_mid_rise = c.beater;
    if (c.hat_after) {
      frames[55].hat_flux = 0.2f;
      frames[56].presence_rise = 0.01f;
    }
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

TEST(OnsetCandidates, AStrokeOfAnEvenRunStruckIntoAsLoudARingIsToldByItsHeadStruckAnew) {
  // A run of double kicks 15 frames apart (87 ms, sixteenths at 172 BPM) from frame
  // `from` to frame 50, each ringing on in the deep band (0.45) and falling before the
  // next, its head (the low band) at 0.3 and 0.2 in its ring. Before the last stroke
  // (frame 65) the deep ring swells back up to 0.6, louder than that stroke (0.4), so
  // the kick band does not rise there; its head falls to `dip` just before it and is
  // struck anew to 0.3. Out of so deep a dip only a beater striking the head rises.
  // Where the band rises again as a stroke does at `later` (41 ms on) with three times
  // that click, the stroke is read there, as wherever the head's rise is not told: read
  // at the head's rise in some grid phases and there in the others, it was lost.
  struct Case {
    const char* what;
    std::size_t from;
    float dip;
    std::size_t later;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"the head struck anew out of the ring", 20, 0.05f, 0, {20, 35, 50, 65}},
      {"the head swelling with the ring", 20, 0.2f, 0, {20, 35, 50}},
      {"no even run before it", 35, 0.05f, 0, {35, 50}},
      {"a later rise clicking as a stroke", 20, 0.05f, 72, {20, 35, 50, 72}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(90);
    const auto stroke = [&](std::size_t at, float level) {
      strike_run_kick(frames, at, level);
      for (std::size_t i = at - 1; i <= at + 3; ++i) frames[i].low_mag = 0.3f;
      for (std::size_t i = at + 4; i < at + 14; ++i) {
        frames[i].deep_mag = 0.45f;
        frames[i].low_mag = 0.2f;
      }
      frames[at + 12].deep_mag = 0.35f;
      frames[at + 13].deep_mag = 0.17f;
    };
    for (std::size_t at = c.from; at <= 50; at += 15) stroke(at, at == 20 ? 0.6f : 0.55f);
    frames[62].deep_mag = 0.6f;
    frames[63].deep_mag = 0.6f;
    frames[62].low_mag = c.dip;
    frames[63].low_mag = c.dip;
    strike_run_kick(frames, 65, 0.4f);
    for (std::size_t i = 64; i <= 68; ++i) frames[i].low_mag = 0.3f;
    if (c.later != 0) {
      frames[c.later - 2].deep_mag = frames[c.later - 1].deep_mag = 0.1f;
      strike_run_kick(frames, c.later, 0.8f, 0.15f);
      frames[c.later].kick_flux = 0.9f;
    }
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

TEST(OnsetCandidates, AStrokeAfterARunsAccentIsReadAgainstTheRunsSofterStroke) {
  // A run of double kicks 15 frames apart (87 ms, sixteenths at 172 BPM): frame 20 at
  // `first` (none: no run before the accent), frame 35 an accent at 0.6 (a stroke
  // summed with a snare, or landing in phase with the ring), and the next stroke at
  // frame 50 rising to `third` out of a ring that holds 0.3 and falls little (0.2,
  // 0.19) before it, each with its beater (the third's `click`). The stroke after the
  // accent is played alike the ones before it; a ring's swell clicks too little.
  struct Case {
    const char* what;
    float first, third, click;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"alike the stroke before the accent", 0.4f, 0.36f, 0.05f, {20, 35, 50}},
      {"under the share of the softer stroke", 0.4f, 0.26f, 0.05f, {20, 35}},
      {"a swell's click, under a stroke's share", 0.4f, 0.36f, 0.02f, {20, 35}},
      {"no accent: read against the run's level", 0.6f, 0.36f, 0.05f, {20, 35}},
      {"no run before it", 0.0f, 0.36f, 0.05f, {35}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    const auto stroke = [&](std::size_t at, float level) { strike_run_kick(frames, at, level); };
    const auto ring = [&](std::size_t after) {
      for (std::size_t i = after + 4; i < after + 12; ++i) frames[i].deep_mag = 0.3f;
      frames[after + 12].deep_mag = 0.2f;
      frames[after + 13].deep_mag = 0.19f;
    };
    if (c.first > 0.0f) {
      stroke(20, c.first);
      ring(20);
    }
    stroke(35, 0.6f);
    ring(35);
    stroke(50, c.third);
    frames[50].low_mid_rise = c.click;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

TEST(OnsetCandidates, AStrokeDroppedAfterARunsAccentStillCarriesTheRun) {
  // A run of double kicks 15 frames apart (87 ms, sixteenths at 172 BPM): frame 20 at
  // `first` (none: no run before the accent), an accent at frame 35 (0.6), a softer
  // stroke at frame 50 rising to `soft` with a click too weak to be read at the run's
  // level (so it is dropped), and a peak at frame 65 rising to `next` with a click of
  // `click`. Each rings on at 0.3 and falls a little (0.2, 0.19) just before the next.
  // Frame 65 lies past the accent's ring; read against the softer stroke dropped
  // before it, it rises out of that stroke's ring as a double kick's next stroke does.
  // With `last`, a peak at frame 80 rises to it out of a ring that holds 0.12 after a
  // soft frame 65 (and falls to 0.1, 0.095), with a beater's click: read against frame
  // 65, itself dropped after a dropped peak, it rises as a stroke; a dying ring's
  // swells carry no run.
  struct Case {
    const char* what;
    float first, soft, next, click, last;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a softer stroke after the accent", 0.45f, 0.33f, 0.36f, 0.05f, 0.0f, {20, 35, 65}},
      {"under half the accent: a swell of its ring", 0.45f, 0.27f, 0.36f, 0.05f, 0.0f, {20, 35}},
      {"no run before the accent", 0.0f, 0.33f, 0.36f, 0.05f, 0.0f, {35}},
      {"a second peak dropped carries no run", 0.45f, 0.33f, 0.2f, 0.01f, 0.16f, {20, 35}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(100);
    const auto ring = [&](std::size_t after, float hold, float fall, float last) {
      for (std::size_t i = after + 4; i < after + 12; ++i) frames[i].deep_mag = hold;
      frames[after + 12].deep_mag = fall;
      frames[after + 13].deep_mag = last;
    };
    if (c.first > 0.0f) {
      strike_run_kick(frames, 20, c.first);
      ring(20, 0.3f, 0.2f, 0.19f);
    }
    strike_run_kick(frames, 35, 0.6f);
    ring(35, 0.3f, 0.2f, 0.19f);
    strike_run_kick(frames, 50, c.soft, 0.01f);
    ring(50, 0.3f, 0.2f, 0.19f);
    strike_run_kick(frames, 65, c.next, c.click);
    if (c.last > 0.0f) {
      ring(65, 0.12f, 0.1f, 0.095f);
      strike_run_kick(frames, 80, c.last);
    }
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

TEST(OnsetCandidates, AStreamsStrokeRisesOutOfTheSwellOfTheKickBeforeFallenAway) {
  // A kick stream 14 frames apart (81 ms, sixteenths at 185 BPM) from frame 20: each
  // stroke's head at 0.3 over its onset window, then its swell 6-7 frames on at
  // `swell`, louder than the head, falling to `trough` over the two frames before the
  // next stroke. The stroke at frame 34 brings no kick-band peak of its own (lost in
  // the picker), so the stroke at 48 is read against its swell, as each later one is
  // against the swell of the stroke before. Every stroke clicks 0.05 in the low mid,
  // frame 48 `click`. A stroke played alike rises under that swell, but out of a band
  // fallen away before it, as the stream's strokes do; a click far off the stream's
  // (under half, over twice) is no stroke of that beater. A ring that is one loud frame
  // over a silent band is kept out by AKickInARingRisesAboveTheRingBeforeIt.
  struct Case {
    const char* what;
    float swell, trough, click;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"strokes alike out of a ring fallen away", 0.36f, 0.06f, 0.05f, {20, 48, 62, 76}},
      {"the ring does not fall away", 0.36f, 0.12f, 0.05f, {20}},
      {"a stroke clicking under half the stream's click", 0.36f, 0.06f, 0.022f, {20, 62, 76}},
      {"a stroke clicking over twice the stream's click", 0.36f, 0.06f, 0.12f, {20, 62, 76}},
      {"a ring half again louder than the kick before", 0.46f, 0.06f, 0.05f, {20}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(110);
    for (std::size_t at = 20; at <= 76; at += 14) {
      strike_run_kick(frames, at, 0.3f, at == 48 ? c.click : 0.05f);
      frames[at + 4].deep_mag = 0.25f;
      frames[at + 5].deep_mag = 0.3f;
      frames[at + 6].deep_mag = frames[at + 7].deep_mag = c.swell;
      frames[at + 8].deep_mag = 0.3f;
      frames[at + 9].deep_mag = 0.2f;
      frames[at + 10].deep_mag = 0.12f;
      frames[at + 11].deep_mag = 0.1f;
      frames[at + 12].deep_mag = frames[at + 13].deep_mag = c.trough;
    }
    frames[34].kick_flux = 0.0f;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

// A run of double kicks 15 frames apart (87 ms): frame 20 at 0.6 and frame 35 at
// 0.55, with their beaters. After the second stroke's own attack a miked kick's shell
// and room swell on to `swell`, louder than the stroke, and hold at 0.5 and 0.45 just
// before the third stroke at frame 50, rising to `third` with a beater of `beater`
// (twice the others', so the two are no one beater striking alike).
// With `stacked_mid`, every third stroke's mid rise (the clear strokes' is 0.02).
std::vector<PercussionFrame> run_into_swelling_rings(std::size_t runs, float swell, float third,
                                                     float beater, float stacked_mid = 0.02f) {
  std::vector<PercussionFrame> frames(20 + 60 * runs + 20);
  const auto stroke = [&](std::size_t at, float level, float click) {
    strike_run_kick(frames, at, level, click);
    frames[at].upper_mid_rise = 0.02f;
  };
  for (std::size_t r = 0; r < runs; ++r) {
    const std::size_t first = 20 + 60 * r;
    stroke(first, 0.6f, 0.05f);
    for (std::size_t i = first + 4; i < first + 12; ++i) frames[i].deep_mag = 0.45f;
    frames[first + 12].deep_mag = 0.35f;
    frames[first + 13].deep_mag = 0.17f;
    stroke(first + 15, 0.55f, 0.05f);
    for (std::size_t i = first + 19; i < first + 27; ++i) frames[i].deep_mag = swell;
    frames[first + 27].deep_mag = 0.5f;
    frames[first + 28].deep_mag = 0.45f;
    stroke(first + 30, third, beater);
    frames[first + 30].upper_mid_rise = stacked_mid;
  }
  return frames;
}

TEST(OnsetCandidates, AStrokeOfARunRisesOverTheSwellOfTheRingBeforeIt) {
  struct Case {
    const char* what;
    float swell, third, beater;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a stroke at 0.9 of the swell", 0.65f, 0.58f, 0.1f, {20, 35, 50}},
      {"under 0.6 of the swell", 1.0f, 0.58f, 0.1f, {20, 35}},
      {"no beater's click", 0.65f, 0.58f, 0.0f, {20, 35}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(candidate_frames(run_into_swelling_rings(1, c.swell, c.third, c.beater)), c.want)
        << c.what;
}

TEST(OnsetCandidates, KicksSummedOntoARingAreNoLoneKicksToReadSharesFrom) {
  // Four runs of three; every third stroke is summed onto its ring's swell, and what
  // it adds over the ring reads a mid share of nothing. The file's lone kicks are
  // read from the strokes that rise clear of their rings alone.
  const auto reference = [](float stacked_mid) {
    const std::vector<PercussionFrame> frames =
        run_into_swelling_rings(4, 0.65f, 0.58f, 0.1f, stacked_mid);
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(samples, frames, kRate, 0.62f);
    EXPECT_EQ(found.size(), 12u);
    return found.empty() ? 0.0f : found.front().context.lone_kick_mid_share;
  };
  const float clear = reference(0.02f);
  EXPECT_GT(clear, 0.0f);
  EXPECT_FLOAT_EQ(reference(0.0f), clear);
}

TEST(OnsetCandidates, AKickStruckAfterARingsSwellIsNotHiddenInItsGap) {
  // A floor tom at frame 20 (level 0.3 out of silence, its stick's click) whose ring
  // swells 15 frames on (87 ms) to a larger kick-band peak with no attack of its own,
  // then falls to 0.1; 9 frames after the swell (52 ms, inside its 11-frame gap) a
  // smaller peak rises to `second`. With the beater's click and five times the ring,
  // it is a kick struck into the ring; without, the ring's beat. Where the swell
  // clicks too (`swell_click`: a stroke whose rise was too small), a later rise with
  // less than twice its click is that stroke's own head beating.
  struct Case {
    float second, beater, swell_click;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {0.5f, 0.06f, 0.0f, {20, 44}},  // a kick: once hidden by the swell before it
      {0.12f, 0.0f, 0.0f, {20}},      // the ring beating again
      {0.5f, 0.06f, 0.1f, {20}},      // the swell clicked more than the rise after it
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    frames[20].kick_flux = 1.0f;
    frames[20].low_mid_rise = 0.05f;
    for (std::size_t i = 19; i <= 34; ++i) frames[i].deep_mag = 0.3f;
    frames[35].kick_flux = 0.8f;
    frames[35].low_mid_rise = c.swell_click;
    for (std::size_t i = 35; i <= 38; ++i) frames[i].deep_mag = 0.33f;
    for (std::size_t i = 39; i <= 43; ++i) frames[i].deep_mag = 0.1f;
    frames[44].kick_flux = 0.6f;
    frames[44].low_mid_rise = c.beater;
    for (std::size_t i = 44; i <= 47; ++i) frames[i].deep_mag = c.second;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.second << " " << c.swell_click;
  }
}

TEST(OnsetCandidates, AKickStruckIntoAFloorTomsRingIsNotLostUnderItsSwell) {
  // A floor tom's ring (kick level 0.3 in the deep band, at `tone` Hz) sounds on from
  // the start; at frame 40 a kick-band maximum adds 0.1 in the band over it (from
  // `over_before`) with a low-mid click of `click`, only 1.3 times the ring, and 8
  // frames later (46 ms) the two swell to a larger flux maximum with no attack of its
  // own, which the picker took in the stroke's place and keep_struck_kicks dropped.
  // `kick_before`: a kick struck `kick_before` frames earlier, the ring then a kick's.
  struct Case {
    const char* what;
    float tone, over_before, click;
    std::size_t kick_before;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a kick struck into the tom's ring", 60.0f, 0.05f, 0.06f, 0, {40}},
      {"the pitch band holds no tone", 43.0f, 0.05f, 0.06f, 0, {}},
      {"a higher tom's ring", 100.0f, 0.05f, 0.06f, 0, {}},
      {"the band over the ring lifts with it", 60.0f, 0.075f, 0.06f, 0, {}},
      {"no beater's click", 60.0f, 0.05f, 0.02f, 0, {}},
      {"struck into a kick's ring", 60.0f, 0.05f, 0.06f, 35, {5}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      frames[i].deep_mag = 0.3f;
      frames[i].low_mag = c.over_before;
      frames[i].pitch_hz = c.tone;
    }
    if (c.kick_before != 0) {
      const std::size_t k = 40 - c.kick_before;
      for (std::size_t i = 0; i + 1 < k; ++i) frames[i].deep_mag = 0.0f;
      frames[k].kick_flux = 1.0f;
      frames[k].low_mid_rise = 0.05f;
    }
    frames[40].kick_flux = 0.6f;
    frames[40].low_mid_rise = c.click;
    for (std::size_t i = 40; i <= 47; ++i) frames[i].low_mag = 0.1f;
    frames[48].kick_flux = 0.9f;
    for (std::size_t i = 48; i <= 51; ++i) frames[i].deep_mag = 0.42f;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

TEST(OnsetCandidates, ARoomsSwellUnderAHatIsNoKick) {
  // A kick at frame 20 (level 0.6) rings on at 0.06 into a room that swells again
  // when a hat is struck into it at frame 50: the kick band lifts from 0.03 with the
  // hat's onset and peaks two frames later, a peak the hat's candidate holds. Read
  // from the hat's onset it rises as a stroke would; at under a third of the kick
  // before, it is that kick's room.
  struct Case {
    const char* what;
    float lift, peak;
    bool kick;
  };
  const Case cases[] = {
      {"the room swelling under the hat", 0.06f, 0.1f, false},
      {"a kick struck with the hat", 0.13f, 0.25f, true},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(90);
    frames[20].kick_flux = 1.0f;
    frames[20].low_mid_rise = 0.05f;
    for (std::size_t i = 19; i <= 23; ++i) frames[i].deep_mag = 0.6f;
    for (std::size_t i = 24; i < frames.size(); ++i) frames[i].deep_mag = 0.06f;
    frames[47].deep_mag = frames[48].deep_mag = 0.03f;
    for (std::size_t i = 49; i <= 51; ++i) frames[i].deep_mag = c.lift;
    for (std::size_t i = 52; i <= 55; ++i) frames[i].deep_mag = c.peak;
    frames[50].hat_flux = 0.2f;
    frames[51].presence_rise = 0.05f;
    frames[50].low_mid_rise = 0.03f;
    frames[52].kick_flux = 0.5f;
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(samples, frames, kRate, 0.62f);
    const auto hat = std::ranges::find(found, 50u, &OnsetCandidate::frame);
    ASSERT_NE(hat, found.end()) << c.what;
    EXPECT_EQ(hat->context.kick_found, c.kick) << c.what;
  }
}

TEST(OnsetCandidates, ARoomsSwellOnItsOwnPeakIsNoKick) {
  // A kick at frame 20 (level 0.6, beater 0.15) rings on at 0.04 in a big room, which
  // swells again to 0.1 at frame 50: it rises 2.5 times over the tail, as a softer
  // stroke would, with a low-mid rise of `click`. Clicking for its level under what
  // the kick before did, it is that kick's room; a click a stroke's own is a stroke.
  struct Case {
    const char* what;
    float click;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"the room swelling without a beater", 0.01f, {20}},
      {"a beater clicking with the swell", 0.1f, {20, 50}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(90);
    frames[20].kick_flux = 1.0f;
    frames[20].low_mid_rise = 0.15f;
    for (std::size_t i = 19; i <= 23; ++i) frames[i].deep_mag = 0.6f;
    for (std::size_t i = 24; i < frames.size(); ++i) frames[i].deep_mag = 0.04f;
    for (std::size_t i = 50; i <= 53; ++i) frames[i].deep_mag = 0.1f;
    frames[50].kick_flux = 0.5f;
    frames[50].low_mid_rise = c.click;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }
}

TEST(OnsetCandidates, AStrokeHiddenInItsKicksSwellIsToldByALikeBeater) {
  // A kick at frame 20 (level 0.3, beater 0.05) that swells to 0.5 ten frames on and
  // rings at 0.35, and a second kick-band peak `gap` frames later that rises only to
  // 0.3 out of it (under the ring's swell): its level tells nothing, its beater does.
  struct Case {
    std::size_t gap;
    float beater;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {21, 0.05f, {20, 41}},  // 122 ms on, the same click: the beater struck again
      {21, 0.0f, {20}},       // no click: the ring's own beat
      {21, 0.25f, {20}},      // five times the click: no kick's beater
      {26, 0.05f, {20}},      // 150 ms on: past a double kick's ring
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    frames[20].kick_flux = 1.0f;
    frames[20].low_mid_rise = 0.05f;
    const std::size_t n = 20 + c.gap;
    for (std::size_t i = 19; i <= 23; ++i) frames[i].deep_mag = 0.3f;
    for (std::size_t i = 24; i < n - 2; ++i) frames[i].deep_mag = 0.35f;
    for (std::size_t i = 30; i <= 34; ++i) frames[i].deep_mag = 0.5f;
    frames[n - 2].deep_mag = 0.3f;
    frames[n - 1].deep_mag = 0.3f;
    frames[n].kick_flux = 1.0f;
    frames[n].low_mid_rise = c.beater;
    for (std::size_t i = n; i <= n + 3; ++i) frames[i].deep_mag = 0.3f;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.gap << " " << c.beater;
  }
}

TEST(OnsetCandidates, AKickInARingRisesAboveTheRingBeforeIt) {
  // Kick-band peaks of equal flux, each doubling the level two frames before it
  // (0.3 to 0.6) with a beater of 0.1 of that rise, and one frame further back at
  // the ring's loudest level. The ring is looked at back over the kick's 52 ms
  // re-trigger gap before the onset window: 9 hops, so frames N-2 ..= N-10.
  struct Peak {
    std::size_t frame, ring_back;
    float ring, before = 0.3f;
  };
  const Peak kick[] = {
      {30, 10, 0.62f},         // a ring's swell: it gives back no more than the ring had
      {60, 11, 0.62f},         // the louder ring lies before the re-trigger gap
      {90, 6, 0.58f},          // a stroke: above the ring
      {120, 6, 0.62f, 0.05f},  // a twelvefold rise out of a dip needs no beater and no ring test
  };
  std::vector<PercussionFrame> frames(160);
  for (const Peak& p : kick) {
    frames[p.frame].kick_flux = 1.0f;
    frames[p.frame].low_mid_rise = 0.1f * (0.6f - p.before);
    frames[p.frame - p.ring_back].deep_mag = p.ring;
    frames[p.frame - 2].deep_mag = p.before;
    for (std::size_t i = p.frame - 1; i <= p.frame + 3; ++i) frames[i].deep_mag = 0.6f;
  }
  const std::vector<std::size_t> found = candidate_frames(frames);
  EXPECT_EQ(found, (std::vector<std::size_t>{60, 90, 120}));
}

TEST(OnsetCandidates, AKickLateInTheRingBeforeRisesAboveTwoOfItsBeats) {
  // A kick at frame 20 (level `first`), then a kick-band peak `gap` frames later that
  // doubles the dip before it (0.04 to 0.09) with a beater, and one swell of the ring
  // (`ring`) `back` frames before it. Past 130 ms (22 hops) after the kick the ring
  // only beats, and is read back 100 ms (17 hops); within the re-trigger gap alone
  // (10 hops) it would hold only the dip.
  struct Case {
    const char* what;
    std::size_t gap, back;
    float ring, first;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a beat of the ring swelling back", 54, 16, 0.1f, 1.0f, {20}},
      {"the louder beat lies past two beats", 54, 18, 0.1f, 1.0f, {20, 74}},
      {"a stroke: above the beat before", 54, 16, 0.085f, 1.0f, {20, 74}},
      {"the swell lies in the falling ring", 30, 16, 0.1f, 1.0f, {20, 50}},
      {"a ring this loud is no beating ring", 54, 16, 0.1f, 0.2f, {20, 74}},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(120);
    frames[20].kick_flux = 1.0f;
    for (std::size_t i = 19; i <= 23; ++i) frames[i].deep_mag = c.first;
    const std::size_t n = 20 + c.gap;
    frames[n - c.back].deep_mag = c.ring;
    frames[n - 3].deep_mag = frames[n - 2].deep_mag = 0.04f;
    frames[n].kick_flux = 1.0f;
    frames[n].low_mid_rise = 0.01f;
    for (std::size_t i = n - 1; i <= n + 3; ++i) frames[i].deep_mag = 0.09f;
    EXPECT_EQ(candidate_frames(frames), c.want) << c.what;
  }

  // After a double kick (frames 20 and 35, 87 ms apart) each stroke rings into the
  // next, and the ring is not read back over its beats: the same swell, 12 hops
  // before a peak 34 hops after the second stroke, leaves it a stroke.
  std::vector<PercussionFrame> run(120);
  for (const std::size_t k : {20, 35}) {
    run[k].kick_flux = 1.0f;
    for (std::size_t i = k - 1; i <= k + 3; ++i) run[i].deep_mag = 1.0f;
  }
  constexpr std::size_t kAfterRun = 69;
  run[kAfterRun - 12].deep_mag = 0.1f;
  run[kAfterRun - 3].deep_mag = run[kAfterRun - 2].deep_mag = 0.04f;
  run[kAfterRun].kick_flux = 1.0f;
  run[kAfterRun].low_mid_rise = 0.01f;
  for (std::size_t i = kAfterRun - 1; i <= kAfterRun + 3; ++i) run[i].deep_mag = 0.09f;
  EXPECT_EQ(candidate_frames(run), (std::vector<std::size_t>{20, 35, kAfterRun}));
}

TEST(OnsetCandidates, AKickRingsBeatSwellingBackUnderItsEnvelopeIsNoStroke) {
  // Kick-band peaks as above (0.3 two frames before to 0.6, a beater of 0.1 of that
  // rise), each with the ring's last beat 6 frames back and its envelope further
  // back, 70-115 ms before the onset window (frames N-11 ..= N-20 at 44.1 kHz).
  struct Peak {
    std::size_t frame;
    float beat, envelope;
    std::size_t envelope_back = 15;
  };
  const Peak kick[] = {
      {30, 0.58f, 1.2f},       // a beat barely over the last, under 0.6 of the envelope
      {70, 0.58f, 0.9f},       // a stroke: over 0.6 of the envelope
      {110, 0.5f, 1.2f},       // a stroke: 1.2 times over the last beat
      {150, 0.58f, 1.2f, 22},  // the loud ring lies past the envelope's span
  };
  std::vector<PercussionFrame> frames(190);
  for (const Peak& p : kick) {
    frames[p.frame].kick_flux = 1.0f;
    frames[p.frame].low_mid_rise = 0.1f * (0.6f - 0.3f);
    frames[p.frame - p.envelope_back].deep_mag = p.envelope;
    frames[p.frame - 6].deep_mag = p.beat;
    frames[p.frame - 2].deep_mag = 0.3f;
    for (std::size_t i = p.frame - 1; i <= p.frame + 3; ++i) frames[i].deep_mag = 0.6f;
  }
  EXPECT_EQ(candidate_frames(frames), (std::vector<std::size_t>{70, 110, 150}));
}

TEST(OnsetCandidates, AKickStruckWithASnareStandsWhereItsBandRisesAsAStroke) {
  // A kick-band peak at frame 30 doubling the level two frames before it (`before`
  // to 0.6, with its beater), one frame further back at 0.62: a ring's swell by the
  // ring test (see AKickInARingRisesAboveTheRingBeforeIt). Three kicks later in the
  // file spill 0.1 into the snare band. With a snare peak at the stroke that rises as
  // a stroke does (`snare_before` to `snare`) and 1.25 times above the kicks' spill,
  // the kick band's rise is the kick struck with the snare, its head under the
  // snare's body; a snare band that only swings in a ring or holds no more than the
  // kicks' spill, or a kick band rising less than twofold, keeps the peak a swell.
  struct Case {
    float before, snare, snare_before;
    bool kick;
  };
  const Case cases[] = {
      {0.25f, 0.0f, 0.0f, false},   // no snare: the ring's swell
      {0.25f, 0.6f, 0.0f, true},    // a snare struck with it
      {0.25f, 0.6f, 0.4f, false},   // the snare band only swings (1.5 times)
      {0.25f, 0.11f, 0.0f, false},  // no louder than the kicks' spill
      {0.35f, 0.6f, 0.0f, false},   // the kick band rises 1.7 times
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.snare << " " << c.snare_before);
    constexpr std::size_t kStroke = 30;
    std::vector<PercussionFrame> frames(200);
    frames[kStroke].kick_flux = 1.0f;
    frames[kStroke].low_mid_rise = 0.1f * (0.6f - c.before);
    frames[kStroke - 6].deep_mag = 0.62f;
    frames[kStroke - 2].deep_mag = c.before;
    for (std::size_t i = kStroke - 1; i <= kStroke + 3; ++i) frames[i].deep_mag = 0.6f;
    if (c.snare > 0.0f) {
      frames[kStroke].snare_flux = 1.0f;
      frames[kStroke - 2].low_mid_mag = c.snare_before;
      for (std::size_t i = kStroke - 1; i <= kStroke + 3; ++i) frames[i].low_mid_mag = c.snare;
    }
    for (std::size_t k : {80, 120, 160}) {
      frames[k].kick_flux = 1.0f;
      for (std::size_t i = k - 1; i <= k + 3; ++i) {
        frames[i].deep_mag = 0.6f;
        frames[i].low_mid_mag = 0.1f;
      }
    }
    const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
    bool kick = false;
    for (const OnsetCandidate& k : detect_onset_candidates(samples, frames, kRate, 0.62f))
      kick = kick || (k.frame <= kStroke && k.context.kick_found);
    EXPECT_EQ(kick, c.kick);
  }
}

TEST(OnsetCandidates, ASnareInARingRisesAboveTheRingBeforeIt) {
  // Snare-band peaks, each doubling the snare level two frames before it (0.3 to
  // 0.6), with one frame further back at the ring's loudest level. The ring is
  // looked at over the snare's 40 ms re-trigger gap: 7 hops, so frames N-2 ..= N-7.
  // The loud peaks (0.5) are found by the first search; the quiet ones (0.05) only
  // by the search with the floor taken away from the kick at frame 20, whose spill
  // (1.0) sets the first search's floor above them.
  struct Peak {
    std::size_t frame;
    float flux;
    std::size_t ring_back;
    float ring;
  };
  const Peak snare[] = {
      {60, 0.5f, 7, 0.62f},    // a kick's ring beating: no more than the ring had
      {90, 0.5f, 8, 0.62f},    // the louder sound lies past the gap: a stroke of its own
      {120, 0.5f, 6, 0.58f},   // a stroke: above the ring
      {150, 0.05f, 7, 0.62f},  // the same three, quiet
      {180, 0.05f, 8, 0.62f}, {210, 0.05f, 6, 0.58f},
  };
  std::vector<PercussionFrame> frames(240);
  frames[20].kick_flux = 1.0f;
  frames[20].snare_flux = 1.0f;
  for (std::size_t i = 19; i <= 23; ++i) {
    frames[i].deep_mag = 0.5f;
    frames[i].low_mid_mag = 0.1f;
  }
  for (const Peak& p : snare) {
    frames[p.frame].snare_flux = p.flux;
    frames[p.frame - p.ring_back].low_mid_mag = p.ring;
    frames[p.frame - 2].low_mid_mag = 0.3f;
    for (std::size_t i = p.frame - 1; i <= p.frame + 3; ++i) frames[i].low_mid_mag = 0.6f;
  }
  const std::vector<std::size_t> found = candidate_frames(frames, true);
  EXPECT_EQ(found, (std::vector<std::size_t>{20, 90, 120, 180, 210}));
}

TEST(OnsetCandidates, AClapsBurstsBuildItsAttackOutOfSilence) {
  // Snare-band peaks whose onset window (0.6) stands only 1.33 times over the frames
  // before it (0.45 two frames back, the level falling back from there): no attack of
  // their own read so. A hand clap's bursts build that level out of silence within
  // 46 ms (8 hops), and the stroke is kept; a build out of a sound already ringing
  // (0.05), or one that began further back than a clap's bursts, is a swell.
  struct Case {
    const char* name;
    std::vector<float> before;  // the snare level at N-2, N-3, ...
    bool kept;
  };
  const Case cases[] = {
      {"a clap's bursts out of silence", {0.45f, 0.3f, 0.15f, 0.0f}, true},
      {"a build out of a ring", {0.45f, 0.3f, 0.15f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f}, false},
      {"a swell begun 70 ms before",
       {0.45f, 0.41f, 0.38f, 0.34f, 0.3f, 0.26f, 0.23f, 0.19f, 0.15f, 0.11f, 0.08f, 0.04f, 0.0f},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr std::size_t kPeak = 60;
    std::vector<PercussionFrame> frames(120);
    frames[kPeak].snare_flux = 0.5f;
    for (std::size_t i = kPeak - 1; i <= kPeak + 3; ++i) frames[i].low_mid_mag = 0.6f;
    for (std::size_t k = 0; k < c.before.size(); ++k)
      frames[kPeak - 2 - k].low_mid_mag = c.before[k];
    EXPECT_EQ(candidate_frames(frames, true).size(), c.kept ? 1u : 0u);
  }
}

TEST(OnsetCandidates, CymbalPeaksNeedTheLeastCymbalAttackAndQuietOnesCount) {
  // Cymbal-band peaks: their hat flux and the presence rise of their onset window.
  // The largest flux is 0.1, so the relative floor (0.06 x 0.947 x 0.1) lies below
  // the band's least threshold of 0.010.
  struct Peak {
    std::size_t frame;
    float flux, rise;
  };
  const Peak peaks[] = {
      {20, 0.1f, 0.05f},     // a hat
      {60, 0.012f, 0.01f},   // a quiet hat: under the kick and snare bands' 0.014
      {100, 0.05f, 0.001f},  // no cymbal attack: a flux swing in a decay
      {140, 0.05f, 0.003f},
  };
  std::vector<PercussionFrame> frames(200);
  for (const Peak& p : peaks) {
    frames[p.frame].hat_flux = p.flux;
    frames[p.frame + 1].presence_rise = p.rise;
  }
  const std::vector<std::size_t> found = candidate_frames(frames);
  EXPECT_EQ(found, (std::vector<std::size_t>{20, 60, 140}));
}

TEST(OnsetCandidates, TheFilesHatsAirCountsTheFaintHatsOfAKitFarUnderItsKick) {
  // Kicks, two loud lone hats (flux 0.05, air 0.1) and six soft closed hats (flux 0.007,
  // air 0.02) under the cymbal band's least value, as a kit mixed far under its kick
  // brings them: they are the file's hats too, and its hats' air is theirs.
  std::vector<PercussionFrame> frames(300);
  for (std::size_t at : {20u, 140u, 260u}) {
    frames[at].kick_flux = 1.0f;
    for (std::size_t i = at; i <= at + 4; ++i) frames[i].deep_mag = 1.0f;
  }
  const auto hat = [&](std::size_t at, float flux, float air) {
    frames[at].hat_flux = flux;
    frames[at].air_rms = air;
    frames[at + 1].presence_rise = 0.01f;
    for (std::size_t i = at; i <= at + 1; ++i) frames[i].presence_mag = 0.03f;
  };
  hat(50, 0.05f, 0.1f);
  hat(170, 0.05f, 0.1f);
  for (std::size_t at : {62u, 80u, 110u, 185u, 200u, 230u}) hat(at, 0.007f, 0.02f);
  const std::vector<float> samples(frames.size() * kPercussionHop + kPercussionFrameSize, 0.0f);
  const std::vector<OnsetCandidate> found = detect_onset_candidates(samples, frames, kRate, 0.62f);
  ASSERT_FALSE(found.empty());
  EXPECT_FLOAT_EQ(found.front().context.hat_level_median, 0.02f);
}

TEST(OnsetCandidates, SnaresUnderAHatRaiseTheBodyMoreThanTheFilesLoneHats) {
  // A kick whose snare-band spill (1.0) is twice the loudest snare (0.5) puts the
  // snare band's floor (0.085) above the ghosts (0.05); the floor taken away from
  // the kick (0.043) finds them. Under a hat a snare peak must raise the body
  // (low-mid rise over cymbal rise) 2.5 times as much as the file's lone hats do:
  // the ghost's 0.3 and the full stroke's 0.2 are enough where they bring 0.05, not
  // where they bring 0.4. The ghost under a hat has no snare peak of the first
  // search, so it counts as a lone hat too; with one more, two lone hats measure
  // nothing, so the full stroke stays and the ghost under a hat is not added. A
  // ghost with no hat needs no more.
  constexpr std::size_t kGhostUnderHat = 220;
  constexpr std::size_t kStrokeUnderHat = 260;
  constexpr std::size_t kGhostAlone = 300;
  struct Case {
    float lone_hat_body;
    std::size_t lone_hats;
    std::vector<std::size_t> snares;
  };
  const Case cases[] = {
      {0.05f, 3, {20, 60, kGhostUnderHat, kStrokeUnderHat, kGhostAlone}},
      {0.4f, 3, {20, 60, kGhostAlone}},
      {0.4f, 1, {20, 60, kStrokeUnderHat, kGhostAlone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lone_hat_body << " x " << c.lone_hats);
    std::vector<PercussionFrame> frames(400);
    const auto snare_attack = [&](std::size_t frame, float flux, float body) {
      frames[frame].snare_flux = flux;
      frames[frame].low_mid_rise = body * 0.01f;
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].low_mid_mag = 0.1f;
    };
    const auto hat = [&](std::size_t frame) {
      frames[frame].hat_flux = 0.2f;
      frames[frame + 1].presence_rise = 0.01f;
    };
    frames[20].kick_flux = 1.0f;
    frames[20].snare_flux = 1.0f;
    for (std::size_t i = 19; i <= 23; ++i) {
      frames[i].deep_mag = 0.5f;
      frames[i].low_mid_mag = 0.1f;  // the spill's own level in the snare band
    }
    snare_attack(60, 0.5f, 1.0f);
    for (std::size_t k = 0; k < c.lone_hats; ++k) {
      hat(100 + 40 * k);
      frames[100 + 40 * k].low_mid_rise = c.lone_hat_body * 0.01f;
    }
    hat(kGhostUnderHat);
    snare_attack(kGhostUnderHat, 0.05f, 0.3f);
    hat(kStrokeUnderHat);
    snare_attack(kStrokeUnderHat, 0.3f, 0.2f);
    snare_attack(kGhostAlone, 0.05f, 0.3f);
    const std::vector<std::size_t> snares = candidate_frames(frames, true);
    EXPECT_EQ(snares, c.snares);
  }
}

TEST(OnsetCandidates, ASnareUnderAHatIsReadAgainstTheLoneHatsInOrOutOfTheDrumsRings) {
  // Three kicks (frames 100, 160, 220) with a lone hat 10 frames (58 ms) into each
  // ring raising the body 0.4 of its cymbal rise (a miked kick's ring beating under
  // it), and `clear_hats` lone hats far from any drum raising 0.05. A snare peak
  // under a hat raising 0.3 outside the rings (a ghost) is a snare when at least three
  // hats outside measure what a hat brings there; a peak under a hat in a kick's ring
  // raising the same 0.3 is read against the hats in the rings, and is their spill.
  // With too few hats outside, all lone hats measure both.
  constexpr std::size_t kGhost = 460;
  constexpr std::size_t kInRing = 528;
  struct Case {
    std::size_t clear_hats;
    std::vector<std::size_t> snares;
  };
  const Case cases[] = {
      {3, {60, kGhost}},
      {2, {60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clear_hats << " hats outside the rings");
    std::vector<PercussionFrame> frames(600);
    const auto snare_attack = [&](std::size_t frame, float flux, float body) {
      frames[frame].snare_flux = flux;
      frames[frame].low_mid_rise = body * 0.01f;
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].low_mid_mag = 0.1f;
    };
    const auto hat = [&](std::size_t frame, float body) {
      frames[frame].hat_flux = 0.2f;
      frames[frame + 1].presence_rise = 0.01f;
      frames[frame].low_mid_rise = body * 0.01f;
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].low_mid_mag = 0.1f;
    };
    // The kicks and hats spill into the snare band as loud as the snares under a hat.
    const auto kick = [&](std::size_t frame) {
      frames[frame].kick_flux = 1.0f;
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) {
        frames[i].deep_mag = 0.5f;
        frames[i].low_mid_mag = 0.1f;
      }
    };
    snare_attack(60, 0.5f, 1.0f);
    for (std::size_t k = 0; k < 3; ++k) {
      kick(100 + 60 * k);
      hat(110 + 60 * k, 0.4f);
    }
    for (std::size_t k = 0; k < c.clear_hats; ++k) hat(300 + 40 * k, 0.05f);
    hat(kGhost, 0.0f);
    snare_attack(kGhost, 0.3f, 0.3f);
    kick(kInRing - 10);
    hat(kInRing, 0.0f);
    snare_attack(kInRing, 0.3f, 0.3f);
    const std::vector<std::size_t> snares = candidate_frames(frames, true);
    EXPECT_EQ(snares, c.snares);
  }
}

TEST(OnsetCandidates, ASnareUnderAHatLouderThanTheKicksAndHatsSpillIsStruck) {
  // Three kicks whose snare-band spill is `kick_spill`, three lone hats whose own is
  // `hat_spill`, all bringing as much body as the snare under a hat at frame 260 (so
  // its body share reads as the hats' spill). Where its snare level reaches 1.25
  // times the larger spill, the snare was struck with them: its wires and body ride
  // over both. With too few kicks to measure their spill, the body share decides. No
  // kick lies within 230 ms before it (the last of the three at frame 100, 930 ms
  // before): a kick mixed far over the kit cannot spill under it, and 3 times the hats'
  // level is a stroke. A kick a funk sixteenth after it (27 frames, 157 ms) spills
  // nothing into it; one as far before still rings under it.
  constexpr std::size_t kSnareUnderHat = 260;
  constexpr std::ptrdiff_t kSixteenth = 27;
  struct Case {
    float kick_spill, hat_spill, snare_level;
    std::size_t kicks;
    std::ptrdiff_t kick_from_snare;  // frames from the snare to one more kick; 0: none
    bool struck;
  };
  const Case cases[] = {
      {0.1f, 0.1f, 0.15f, 3, 0, true},             // 1.5 times both
      {0.1f, 0.1f, 0.11f, 3, 0, false},            // 1.1 times: the spill's own level
      {0.1f, 0.14f, 0.15f, 3, 0, false},           // above the kicks', not the hats'
      {0.14f, 0.1f, 0.15f, 3, 0, false},           // above the hats', not the kicks'
      {0.1f, 0.1f, 0.15f, 2, 0, false},            // two kicks measure nothing
      {1.0f, 0.1f, 0.35f, 3, 0, true},             // under the loud kicks', 3.5 times the hats'
      {1.0f, 0.1f, 0.25f, 3, 0, false},            // 2.5 times the hats': an accented hat's own
      {1.0f, 0.1f, 0.35f, 3, kSixteenth, true},    // the kick after it spills nothing
      {1.0f, 0.1f, 0.35f, 3, -kSixteenth, false},  // the kick before it rings under it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kick_spill << " " << c.hat_spill << " " << c.snare_level
                                    << " " << c.kicks << " " << c.kick_from_snare);
    std::vector<PercussionFrame> frames(300);
    const auto level_over = [&](std::size_t frame, float level) {
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].low_mid_mag = level;
    };
    const auto hat = [&](std::size_t frame) {
      frames[frame].hat_flux = 0.2f;
      frames[frame + 1].presence_rise = 0.01f;
      frames[frame].low_mid_rise = 0.004f;
    };
    const auto kick = [&](std::size_t frame) {
      frames[frame].kick_flux = 1.0f;
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].deep_mag = 0.5f;
      level_over(frame, c.kick_spill);
    };
    for (std::size_t k = 0; k < c.kicks; ++k) kick(20 + 40 * k);
    if (c.kick_from_snare != 0)
      kick(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kSnareUnderHat) +
                                    c.kick_from_snare));
    for (std::size_t k = 0; k < 3; ++k) {
      hat(140 + 40 * k);
      level_over(140 + 40 * k, c.hat_spill);
    }
    hat(kSnareUnderHat);
    frames[kSnareUnderHat].snare_flux = 0.3f;
    level_over(kSnareUnderHat, c.snare_level);
    const std::vector<std::size_t> snares = candidate_frames(frames, true);
    EXPECT_EQ(std::ranges::find(snares, kSnareUnderHat) != snares.end(), c.struck);
  }
}

TEST(OnsetCandidates, ASnareOnAKickLostInItsStreamIsToldByItsWiresOverTheStream) {
  // Three lone hats, then a kick stream 14 frames apart whose snare-band spill is 0.1
  // (0.02 of it in the upper mid), with a snare and a hat at frame 256 where the
  // stream's own kick peak was lost. Its body share reads as the hats' spill, and its
  // snare level stays under 1.25 times the spill. Where its upper mid rings 1.4 times
  // over the stream's strokes around it, and its level reaches 1.1 times the spill,
  // the snare was struck with the stream. A stream whose strokes kept only their
  // beaters' clicks in the snare band (three kicks well before it measure its spill)
  // holds a snare whose upper mid rings 1.8 times over those clicks, and so does one
  // whose strokes kept their kick peaks beside those clicks, under the stream's level.
  constexpr std::size_t kSnareUnderHat = 256;
  struct Case {
    const char* name;
    float upper, level;
    bool stream_near, struck;
    bool by_clicks = false;
    bool kicks_kept = false;
  };
  const Case cases[] = {
      {"wires over the stream", 0.04f, 0.115f, true, true},
      {"wires no higher than a stroke's beater", 0.025f, 0.115f, true, false},
      {"wires over the stream at the spill's own level", 0.04f, 0.105f, true, false},
      {"no stream around it", 0.04f, 0.115f, false, false},
      {"wires over a stream heard by its clicks", 0.04f, 0.115f, true, true, true},
      {"wires only 1.5 times over those clicks", 0.03f, 0.115f, true, false, true},
      {"wires over the clicks of a stream that kept its kicks", 0.04f, 0.105f, true, true, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(320);
    const auto level_over = [&](std::size_t frame, float low, float upper) {
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) {
        frames[i].low_mid_mag = low;
        frames[i].upper_mid_mag = upper;
      }
    };
    const auto hat = [&](std::size_t frame) {
      frames[frame].hat_flux = 0.2f;
      frames[frame + 1].presence_rise = 0.01f;
      frames[frame].low_mid_rise = 0.004f;
    };
    for (std::size_t k = 0; k < 3; ++k) {
      hat(20 + 40 * k);
      level_over(20 + 40 * k, 0.1f, 0.0f);
    }
    const auto stroke = [&](std::size_t frame, bool click) {
      (click ? frames[frame].snare_flux : frames[frame].kick_flux) = click ? 0.3f : 1.0f;
      if (click && c.kicks_kept) frames[frame].kick_flux = 1.0f;
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].deep_mag = 0.5f;
      level_over(frame, 0.08f, 0.02f);
    };
    if (c.by_clicks)
      for (std::size_t k = 0; k < 3; ++k) stroke(140 + 14 * k, false);
    const std::size_t stream_from = c.stream_near ? 200 : 140;
    for (std::size_t k = 0; k < 4; ++k) stroke(stream_from + 14 * k, c.by_clicks);
    if (c.stream_near) stroke(270, c.by_clicks);
    hat(kSnareUnderHat);
    frames[kSnareUnderHat].snare_flux = 0.3f;
    level_over(kSnareUnderHat, c.level - c.upper, c.upper);
    const std::vector<std::size_t> snares = candidate_frames(frames, true);
    EXPECT_EQ(std::ranges::find(snares, kSnareUnderHat) != snares.end(), c.struck);
  }
}

TEST(OnsetCandidates, ATomsStickUnderItsClickIsKeptWhereItsHeadFollows) {
  // Three kicks and three lone hats spilling 0.1 into the snare band, and a stroke at
  // frame 260 with a snare and a cymbal peak at that spill's level, raising the body
  // no more than the hats do (a tom's stick, its head ringing below the low-mid band).
  // Where a kick-band peak follows it past a kick beater's own lead (4 frames) and up
  // to a floor tom's head (8), the peak is that tom's head: the stick's snare peak is
  // kept, and the head is read as its stroke's, not as a kick of its own. Nearer, the
  // kick-band peak is a kick's whose click spilled; further, a stroke of its own.
  constexpr std::size_t kStroke = 260;
  struct Case {
    const char* name;
    std::size_t head;  // frames from the stick to the kick-band peak, 0 for none
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"no head: a hat's spill", 0, {kStroke}},
      {"a kick's beater leading it", 4, {kStroke, kStroke + 4}},
      {"a floor tom's head", 8, {kStroke}},
      {"a stroke past the head", 9, {kStroke, kStroke + 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(320);
    const auto level_over = [&](std::size_t frame, float level) {
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].low_mid_mag = level;
    };
    const auto hat = [&](std::size_t frame) {
      frames[frame].hat_flux = 0.2f;
      frames[frame + 1].presence_rise = 0.01f;
      frames[frame].low_mid_rise = 0.004f;
    };
    const auto kick = [&](std::size_t frame) {
      frames[frame].kick_flux = 1.0f;
      for (std::size_t i = frame - 1; i <= frame + 3; ++i) frames[i].deep_mag = 0.5f;
    };
    for (std::size_t k = 0; k < 3; ++k) {
      kick(20 + 40 * k);
      level_over(20 + 40 * k, 0.1f);
      hat(140 + 40 * k);
      level_over(140 + 40 * k, 0.1f);
    }
    hat(kStroke);
    frames[kStroke].snare_flux = 0.3f;
    level_over(kStroke, 0.1f);
    if (c.head > 0) kick(kStroke + c.head);
    std::vector<std::size_t> found;
    for (std::size_t f : candidate_frames(frames))
      if (f >= kStroke) found.push_back(f);
    EXPECT_EQ(found, c.want);
  }
}

TEST(OnsetCandidates, ABeatOfADrumsRingIsNoStrokeOfItsOwn) {
  // A stick at frame 20 (its click in the presence band) whose snare level swells on
  // to its loudest (1.0) at frame 28, as a miked floor tom's head does, dips to 0.2
  // and swells back to `beat` with a snare-band peak at frame 39, past the snare's
  // re-trigger gap. A swell back to no more than the ring had is the ring's beat;
  // louder, with a click of its own, or where the ring's loudest was a stroke's
  // attack (an electronic drum's, which clicks in no cymbal band), it is a stroke.
  constexpr std::size_t kBeat = 39;
  struct Case {
    const char* name;
    float beat;
    bool click, swells;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a beat of the ring", 0.8f, false, true, {20}},
      {"louder than the ring", 1.2f, false, true, {20, kBeat}},
      {"with a click of its own", 0.8f, true, true, {20, kBeat}},
      {"in the ring of a stroke's attack", 0.8f, false, false, {20, kBeat}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(80);
    frames[20].snare_flux = 0.5f;
    frames[21].presence_rise = 0.05f;
    const float ring[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.8f, 0.6f, 0.4f};
    for (std::size_t i = 0; i < std::size(ring); ++i)
      frames[20 + i].low_mid_mag = c.swells ? ring[i] : (i < 4 ? 1.0f : ring[i] * 0.6f);
    frames[19].low_mid_mag = 0.3f;
    for (std::size_t i = 32; i < kBeat - 1; ++i) frames[i].low_mid_mag = 0.2f;
    for (std::size_t i = kBeat - 1; i <= kBeat + 3; ++i) frames[i].low_mid_mag = c.beat;
    frames[kBeat].snare_flux = 0.3f;
    if (c.click) frames[kBeat + 1].presence_rise = 0.05f;
    EXPECT_EQ(candidate_frames(frames), c.want);
  }
}

TEST(OnsetCandidates, AQuietHatAfterASnareIsReadAboveTheFramesOutsideItsRing) {
  // A snare and hat at frame 20 whose cymbal-band flux rings at 0.05 for the
  // snare's 110 ms (frames 21-39), then a quiet hat (flux 0.022) at frame 45. The
  // ring lifts the window's mean, and with it the threshold, over the quiet hat; read
  // over the frames outside the snare's ring it is found, when its cymbal level
  // rises. A level that only falls is the ring's swing; a hat's ring with no snare
  // peak is no snare's ring and is read.
  struct Case {
    bool snare;
    bool level_rises;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {true, true, {20, 45}},
      {true, false, {20}},
      {false, true, {20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "snare " << c.snare << ", rises " << c.level_rises);
    std::vector<PercussionFrame> frames(120);
    if (c.snare) {
      frames[20].snare_flux = 0.3f;
      for (std::size_t i = 19; i <= 23; ++i) frames[i].low_mid_mag = 0.1f;
    }
    frames[20].hat_flux = 0.2f;
    frames[21].presence_rise = 0.05f;
    for (std::size_t i = 21; i <= 39; ++i) frames[i].hat_flux = 0.05f;
    for (std::size_t i = 40; i < 120; ++i) frames[i].hat_flux = 0.003f;
    for (std::size_t i = 20; i < 120; ++i) frames[i].presence_mag = 0.05f;
    frames[45].hat_flux = 0.022f;
    frames[46].presence_rise = 0.01f;
    for (std::size_t i = 44; i <= 48; ++i) frames[i].presence_mag = c.level_rises ? 0.08f : 0.04f;
    const std::vector<std::size_t> found = candidate_frames(frames);
    EXPECT_EQ(found, c.want);
  }
}

TEST(OnsetCandidates, ACymbalsSwellAsItBuildsAfterASnareIsNoHatOfItsOwn) {
  // A snare and cymbal at frame 20 whose cymbal-band flux rings at 0.05 for the
  // snare's 110 ms, with a swell (0.075) at frame `at`, its cymbal level rising. The
  // ring holds the whole window's threshold over the swell; read over the frames
  // outside the snare's ring it stands out. Where the cymbal still sounds at its
  // first level 100 ms on (a crash building), the swell is the crash's own; where
  // the level has died or falls by then (a closed hat), or past the crash's first
  // 100 ms, it is a stroke.
  struct Case {
    const char* name;
    std::size_t at;
    float early, late;  // the cymbal level after the stroke's frames, then from 60 ms on
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"a crash building", 27, 0.5f, 0.6f, {20}},
      {"a closed hat's level died", 27, 0.05f, 0.05f, {20, 27}},
      {"a hat's level falling", 27, 0.5f, 0.3f, {20, 27}},
      {"past the crash's build", 38, 0.5f, 0.6f, {20, 38}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(120);
    frames[20].snare_flux = 0.3f;
    for (std::size_t i = 19; i <= 23; ++i) frames[i].low_mid_mag = 0.1f;
    frames[20].hat_flux = 0.2f;
    frames[21].presence_rise = 0.05f;
    for (std::size_t i = 21; i <= 39; ++i) frames[i].hat_flux = 0.05f;
    for (std::size_t i = 40; i < 120; ++i) frames[i].hat_flux = 0.003f;
    for (std::size_t i = 20; i <= 22; ++i) frames[i].presence_mag = 0.5f;
    for (std::size_t i = 23; i < 120; ++i) frames[i].presence_mag = i <= 30 ? c.early : c.late;
    frames[c.at].hat_flux = 0.075f;
    frames[c.at + 1].presence_rise = 0.01f;
    for (std::size_t i = c.at - 1; i <= c.at + 3; ++i) frames[i].presence_mag *= 1.3f;
    EXPECT_EQ(candidate_frames(frames), c.want);
  }
}

TEST(OnsetCandidates, AnOpenHatsWashSwellingBackIsNoHatOfItsOwn) {
  // A hat struck open out of silence at frame 20 (level 0.5), its wash ringing at 0.3
  // and dipping to 0.25 before it swells back at frame 42 (128 ms on), a hat-flux
  // maximum of its own. Where the very top of the spectrum climbs into it hop by hop
  // and the wash rings on past it, it is the open hat's wash; a stick's tick jumps
  // there within a hop and a closed hat struck into the ring chokes it, and those are
  // strokes, as is a maximum louder than the stroke's first level or one after a
  // stroke struck with a kick.
  struct Case {
    const char* name;
    float step;   // the sheen's climb from one hop to the next into the maximum
    float ring;   // the cymbal level from the maximum's frames on
    float level;  // the cymbal level of the maximum's frames
    bool kick;    // a kick struck with the stroke at frame 20
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"the wash swelling back", 1.25f, 0.3f, 0.35f, false, {20}},
      {"a stick's tick", 2.0f, 0.3f, 0.35f, false, {20, 42}},
      {"a soft tick under the ring", 1.45f, 0.3f, 0.35f, false, {20, 42}},
      {"a closed hat leaving the ring at 0.6", 1.25f, 0.21f, 0.35f, false, {20, 42}},
      {"a closed hat choking the ring", 1.25f, 0.01f, 0.35f, false, {20, 42}},
      {"over the stroke's first level", 1.25f, 0.3f, 0.6f, false, {20, 42}},
      {"after a stroke with a kick", 1.25f, 0.3f, 0.35f, true, {20, 42}},
  };
  constexpr std::size_t kStroke = 20, kSwell = 42;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PercussionFrame> frames(120);
    if (c.kick) {
      frames[kStroke].kick_flux = 1.0f;
      frames[kStroke].deep_rise = 0.2f;
      for (std::size_t i = kStroke; i < kStroke + 17; ++i) frames[i].deep_mag = 0.1f;
    }
    frames[kStroke].hat_flux = 0.2f;
    frames[kStroke + 1].presence_rise = 0.05f;
    for (std::size_t i = kStroke + 1; i < 120; ++i) frames[i].hat_flux = 0.003f;
    for (std::size_t i = kStroke; i < 120; ++i) {
      float& level = frames[i].presence_mag;
      if (i <= kStroke + 2)
        level = 0.5f;
      else if (i < kSwell - 6)
        level = 0.3f;
      else if (i < kSwell)
        level = 0.25f;
      else if (i <= kSwell + 2)
        level = c.level;
      else
        level = c.ring;
      frames[i].sheen_mag = 0.01f;
    }
    for (std::size_t i = kSwell - 3; i <= kSwell + 2; ++i)
      frames[i].sheen_mag = frames[i - 1].sheen_mag * (i == kSwell ? c.step : 1.25f);
    frames[kSwell].hat_flux = 0.05f;
    frames[kSwell + 1].presence_rise = 0.01f;
    EXPECT_EQ(candidate_frames(frames), c.want);
  }
}

TEST(OnsetTime, FirstSampleAtEighteenPercentOfTheFramePeak) {
  std::vector<float> x(4096, 0.0f);
  x[1100] = 0.1f;
  x[1200] = -1.0f;
  x[1150] = 0.17f;
  x[1160] = 0.18f;
  EXPECT_EQ(refine_onset_time(x, 4, kRate), 26u);  // sample 1160 = 26.3 ms
  EXPECT_EQ(refine_onset_time(std::vector<float>(4096, 0.0f), 4, kRate), 23u);  // frame start
}

// Frames for hand-made hits: an onset function that peaks at the given frames and
// the frame values that make the classifier name the piece.
struct Pattern {
  std::vector<PercussionFrame> frames;
  std::vector<float> samples;

  explicit Pattern(std::size_t n) : frames(n), samples(256 * (n - 1) + 1024, 0.0f) {
    for (PercussionFrame& f : frames) f.centroid_hz = 8000.0f;
  }
  // An impulse at `sample`, which must lie in the frame's own samples.
  void snare(std::size_t n, std::size_t sample) {
    frames[n].snare_flux = 1.0f;
    frames[n].low_mid_rise = 0.1f;
    frames[n].low_mid_mag = 0.3f;
    samples[sample] = 1.0f;
  }
  void closed_hat(std::size_t n, std::size_t sample) {
    frames[n].hat_flux = 1.0f;
    frames[n].presence_rise = 0.1f;
    frames[n].presence_mag = 0.5f;
    samples[sample] = 1.0f;
  }
  // A closed hat at frame `n` whose stick stirs the low-mid and upper-mid bands: the
  // ghost tests' lone hats and the stroke they ask about.
  void hat_with_body(std::size_t n, float low_mid_rise, float upper_mid_rise, float low_mid_mag) {
    closed_hat(n, 256 * n + 1000);
    frames[n].low_mid_rise = low_mid_rise;
    frames[n].upper_mid_rise = upper_mid_rise;
    frames[n].low_mid_mag = low_mid_mag;
    frames[n].upper_mid_mag = 0.02f;
  }
  // The pieces written from frame `n` on.
  std::vector<DrumPiece> pieces_from(std::size_t n) const {
    std::vector<DrumPiece> found;
    for (const DrumScoreEvent& e : detect_drum_hits(samples, frames, kRate, 0.62f))
      if (e.timestampMs + 20 >= n * 256 * 1000 / kRate) found.push_back(e.piece);
    return found;
  }
  // The ghost tests' take: a backbeat at frame 20 sets the snare band's floor, then
  // six lone closed hats 40 frames apart from frame 60 (see hat_with_body). The stroke
  // asked about is struck at kGhostFrame, after them.
  static constexpr std::size_t kLoneHats = 6, kFirstHat = 60, kHatGap = 40;
  static constexpr std::size_t kGhostFrame = kFirstHat + kHatGap * kLoneHats;
  void lone_hats(float low_mid_rise, float upper_mid_rise, float low_mid_mag) {
    snare(20, 256 * 20 + 1000);
    for (std::size_t k = 0; k < kLoneHats; ++k)
      hat_with_body(kFirstHat + kHatGap * k, low_mid_rise, upper_mid_rise, low_mid_mag);
  }
  // That the stroke at kGhostFrame, its snare band stirred, writes one closed hat, and a
  // snare beside it where `snare`.
  void expect_ghost(bool snare) {
    frames[kGhostFrame].snare_flux = 0.05f;
    const std::vector<DrumPiece> at_ghost = pieces_from(kGhostFrame);
    EXPECT_EQ(std::ranges::count(at_ghost, DrumPiece::snare), snare ? 1 : 0);
    EXPECT_EQ(std::ranges::count(at_ghost, DrumPiece::closed_hat), 1);
  }
  // A cymbal at frame `n` that reads as a ride: a hat's peak with a ride's bright
  // presence over little air, its wash held 45 frames.
  void ride(std::size_t n) {
    closed_hat(n, 256 * n + 1000);
    frames[n].presence_rms = 1.0f;
    frames[n].air_rms = 0.1f;
    frames[n].air_rms_rise = 0.01f;
    for (std::size_t i = n + 1; i <= n + 45; ++i) {
      frames[i].presence_mag = 0.2f;
      frames[i].air_mag = 0.1f;
    }
  }
  void kick(std::size_t n, std::size_t sample) {
    frames[n].kick_flux = 1.0f;
    frames[n].deep_rise = 0.2f;
    for (std::size_t i = n; i < std::min(n + 17, frames.size()); ++i) {
      frames[i].deep_mag = 0.1f;
      frames[i].pitch_hz = 60.0f;
    }
    samples[sample] = 1.0f;
  }
};

TEST(OnsetCandidates, AStrokeIsTimedInTheFramesOfThePeaksMergedIntoIt) {
  // A kick-band peak at frame 20 and a snare struck three frames on, merged into its
  // candidate. Where the kick peak is only a beat of the ring before (frame 20's
  // samples hold that ring alone), the stroke is the snare's and timed at its first
  // sample, past frame 20's own; where the kick is struck in frame 20, the onset stays
  // at the kick even though the snare's stroke is louder.
  constexpr std::size_t kAt = 20;
  constexpr std::size_t kSnareSample = 256 * (kAt + 3) + 900;  // past frame 20's samples
  struct Case {
    float kick_stroke;  // the kick's impulse at frame 20 (0: the frame holds ring only)
    std::size_t want_sample;
  };
  const Case cases[] = {{0.0f, kSnareSample}, {0.5f, 256 * kAt + 300}};
  for (const Case& c : cases) {
    Pattern p(80);
    p.kick(kAt, 256 * kAt + 300);
    p.samples[256 * kAt + 300] = c.kick_stroke;
    p.snare(kAt + 3, kSnareSample);
    // The ring the candidate opens in, under 18 % of the snare's stroke.
    for (std::size_t i = 256 * (kAt - 4); i < kSnareSample; ++i)
      p.samples[i] = std::max(p.samples[i], 0.05f);
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 1u) << c.kick_stroke;
    EXPECT_EQ(found[0].frame, kAt);
    EXPECT_TRUE(found[0].context.snare_found);
    const auto want_ms = static_cast<std::uint64_t>(std::llround(c.want_sample * 1000.0 / kRate));
    EXPECT_EQ(found[0].time_ms, want_ms) << c.kick_stroke;
  }
}

TEST(OnsetCandidates, AKickWithAHatIsReadAgainstTheFilesKicksWithAHat) {
  // Pairs of kicks 20 frames (116 ms) apart, a closed hat on the first of `hat_pairs`
  // of the eight pairs: the hat spills into the mid band, so a kick with it reads its
  // mid share against the file's kicks with a hat (three times the lone kicks'), the
  // kicks alone against all the file's kicks. The body share, where a snare struck
  // with the kick adds its shell, stays all the kicks' (a hat's little spill there is
  // not taken in). Under three kicks with a hat, every kick is read against all.
  // Where every kick holds a snare peak and the kicks with the cymbal peak crack over
  // the others as the file's backbeats, those whose mid rises far over the lone kicks'
  // are a hand clap struck with the kick, its bursts spreading into the cymbal bands:
  // no hat's spill, so they are read against all the kicks too. A wash cracking so
  // with a hat's mid still reads against the kicks with it. Where an electronic
  // kick's beater leaves a cymbal peak on the other kick of some pairs, its air gone a
  // few frames on, those kicks are no kicks with a hat: the hat kicks' share is still
  // read from the kicks with the hat alone.
  constexpr float kLoneMid = 0.02f, kHatMid = 0.06f, kClapMid = 0.3f, kBeater = 0.02f,
                  kHatBody = 0.03f;
  struct Case {
    std::size_t hat_pairs;
    bool cracks;    // every kick holds a snare peak; the cymbal peak's cracks over them
    float hat_mid;  // the mid attack of the kicks with the cymbal peak
    float want_hat_kick_mid;  // the hat kicks' mid share, of the lone kicks'
    std::size_t click_pairs = 0;  // pairs whose other kick leaves a cymbal peak by its click
  };
  const Case cases[] = {{8, false, kHatMid, kHatMid / kLoneMid},
                        {2, false, kHatMid, 1.0f},
                        {8, true, kHatMid, kHatMid / kLoneMid},
                        {8, true, kClapMid, 1.0f},
                        {4, false, kHatMid, kHatMid / kLoneMid, 4}};
  for (const Case& c : cases) {
    Pattern p(520);
    for (std::size_t pair = 0; pair < 8; ++pair) {
      const std::size_t first = 20 + pair * 60;
      for (std::size_t n : {first, first + 20}) {
        p.kick(n, 256 * n + 100);
        if (c.cracks) p.snare(n, 256 * n + 100);
        p.frames[n].low_mid_rise = kBeater;
        p.frames[n].upper_mid_rise = kLoneMid;
      }
      if (pair < c.click_pairs) {
        p.closed_hat(first + 20, 256 * (first + 20) + 100);
        p.frames[first + 20].air_mag = 0.1f;
      }
      if (pair >= c.hat_pairs) continue;
      p.closed_hat(first, 256 * first + 100);
      p.frames[first].upper_mid_rise = c.hat_mid;
      p.frames[first].low_mid_rise = kHatBody;
    }
    std::vector<HitContext> hat_kick, lone_kick;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f)) {
      const bool clicks = (k.frame - 20) % 60 == 20 && (k.frame - 20) / 60 < c.click_pairs;
      if (k.context.kick_found && !clicks)
        (k.context.hat_found ? hat_kick : lone_kick).push_back(k.context);
    }
    ASSERT_EQ(hat_kick.size(), c.hat_pairs);
    ASSERT_EQ(lone_kick.size(), 16 - c.hat_pairs - c.click_pairs);
    const HitContext& lone = lone_kick.front();
    for (const HitContext& k : lone_kick) {
      EXPECT_FLOAT_EQ(k.lone_kick_mid_share, lone.lone_kick_mid_share);
      EXPECT_FLOAT_EQ(k.lone_kick_body_share, lone.lone_kick_body_share);
    }
    for (const HitContext& k : hat_kick) {
      EXPECT_EQ(k.snare_found && k.backbeat_crack > 0.0f, c.cracks) << c.hat_mid;
      EXPECT_NEAR(k.lone_kick_mid_share / lone.lone_kick_mid_share, c.want_hat_kick_mid, 0.01f)
          << c.hat_pairs << " " << c.hat_mid;
      EXPECT_FLOAT_EQ(k.lone_kick_body_share, lone.lone_kick_body_share) << c.hat_pairs;
    }
  }
}

TEST(OnsetCandidates, TheFilesKicksWiresAreReadAtTheirLowerQuarter) {
  // Sixteen kicks 20 frames (116 ms) apart, every other one (or every one) with a
  // snare's wires ringing on through its tail (frames 7-16 on): what the kicks alone
  // leave in the presence band, over the kick level and over the tail's air, is their
  // lower quarter, into every candidate.
  constexpr float kKickLevel = 0.1f, kPlain = 0.002f, kWired = 0.01f, kAir = 0.004f;
  struct Case {
    bool every_kick_wired;
    float want_presence;  // the tail's presence the file's kicks alone keep
  };
  const Case cases[] = {{false, kPlain}, {true, kWired}};
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      const float presence = c.every_kick_wired || k % 2 == 1 ? kWired : kPlain;
      for (std::size_t i = n + 7; i <= n + 16; ++i) {
        p.frames[i].presence_mag = presence;
        p.frames[i].air_mag = kAir;
      }
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u) << c.every_kick_wired;
    for (const OnsetCandidate& k : found) {
      EXPECT_NEAR(k.context.lone_kick_wires, c.want_presence / kKickLevel, 1e-4f);
      EXPECT_NEAR(k.context.lone_kick_wires_over_air, c.want_presence / kAir, 1e-4f);
    }
  }
}

TEST(OnsetCandidates, TheBackbeatsCrackIsReadWhereItStepsOverTheLoneKicks) {
  // Sixteen kicks 20 frames (116 ms) apart, each with a snare peak; the presence band
  // over the kick level (0.1) cracks at 0.5 on the backbeats, 0.04 on the lone kicks.
  // Where the backbeats step over the lone kicks as a group, the quietest of them is
  // the file's backbeat crack; too few of them, or shares rising in small steps, tell
  // none.
  constexpr float kKickLevel = 0.1f, kBackbeat = 0.5f, kLone = 0.04f;
  struct Case {
    std::size_t backbeat_every;  // 0: the shares rise from kLone in steps of 1.1
    float want;
  };
  const Case cases[] = {{4, kBackbeat}, {8, 0.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.snare(n, 256 * n + 100);
      const float share = c.backbeat_every == 0 ? kLone * std::pow(1.1f, float(k))
                          : k % c.backbeat_every == c.backbeat_every - 1 ? kBackbeat
                                                                         : kLone;
      p.frames[n].presence_mag = share * kKickLevel;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u) << c.backbeat_every;
    for (const OnsetCandidate& k : found) {
      ASSERT_TRUE(k.context.kick_found && k.context.snare_found);
      EXPECT_NEAR(k.context.backbeat_crack, c.want, 1e-4f) << c.backbeat_every;
    }
  }
}

TEST(OnsetCandidates, TheBackbeatsRiseIsReadWhereItStepsOverTheLoneKicks) {
  // Sixteen kicks 20 frames (116 ms) apart, each with a snare peak; their mid and body
  // attacks per unit of kick level (0.1) stand four times the lone kicks' on the
  // backbeats. Where the backbeats step over the lone kicks as a group, the quietest
  // of them is the file's backbeat rise; too few of them, or rises climbing in small
  // steps, tell none.
  constexpr float kLoneAttack = 0.001f, kBackbeat = 4.0f;
  struct Case {
    std::size_t backbeat_every;  // 0: the attacks rise in steps of 1.1
    float want;
  };
  const Case cases[] = {{4, kBackbeat}, {8, 0.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.snare(n, 256 * n + 100);
      const float rise = c.backbeat_every == 0                          ? std::pow(1.1f, float(k))
                         : k % c.backbeat_every == c.backbeat_every - 1 ? kBackbeat
                                                                        : 1.0f;
      p.frames[n].upper_mid_rise = rise * kLoneAttack;
      p.frames[n].low_mid_rise = rise * kLoneAttack;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u) << c.backbeat_every;
    for (const OnsetCandidate& k : found) {
      ASSERT_TRUE(k.context.kick_found && k.context.snare_found);
      EXPECT_NEAR(k.context.backbeat_rise, c.want, 1e-3f) << c.backbeat_every;
    }
  }
}

TEST(OnsetCandidates, TheBackbeatsMidIsReadWhereItStepsOverTheLoneKicks) {
  // Sixteen kicks 20 frames (116 ms) apart, each with a snare peak; their mid attack per
  // unit of kick level stands `step` times the lone kicks' on the backbeats, their body
  // attack as the lone kicks'. Where the backbeats' crack steps over the lone kicks as a
  // group, the quietest of them is the file's backbeat mid; too few of them, or a step
  // no wider than a kick's own strokes climb, tell none.
  constexpr float kLoneAttack = 0.001f;
  struct Case {
    std::size_t backbeat_every;
    float step;
    float want;
  };
  const Case cases[] = {{4, 6.0f, 6.0f}, {8, 6.0f, 0.0f}, {4, 1.4f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.backbeat_every << " " << c.step);
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.snare(n, 256 * n + 100);
      const bool backbeat = k % c.backbeat_every == c.backbeat_every - 1;
      p.frames[n].upper_mid_rise = (backbeat ? c.step : 1.0f) * kLoneAttack;
      p.frames[n].low_mid_rise = kLoneAttack;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u);
    for (const OnsetCandidate& k : found) {
      ASSERT_TRUE(k.context.kick_found && k.context.snare_found);
      EXPECT_NEAR(k.context.backbeat_mid, c.want, 1e-3f);
    }
  }
}

TEST(OnsetCandidates, TheHatBackbeatsRiseIsReadAtTheLowestStepOverTheHatKicks) {
  // Sixteen kicks 20 frames (116 ms) apart, each with a snare and a hat peak; their mid
  // and body attacks per unit of kick level stand `rises` times the kicks with a hat
  // alone (L, 1.0): backbeats (B, 1.5), soft backbeats (S, 1.25), crashes (C, 3.0),
  // louder hats (H, 1.25), or a climb in steps of 1.1 (empty). The backbeats struck with
  // a hat are the group above the lowest step over those kicks, wherever it lies: a
  // groove's backbeats and crashes may be most of its kicks with a cymbal peak, and the
  // crashes step further over the backbeats than the backbeats over the kicks. The group
  // lands as backbeats by its lower quarter, so its softest strokes need not reach a
  // snare's least rise, and a step among the backbeats does not cut them off. A group
  // that lands under that rise, or a climb in small steps, tells none.
  constexpr float kLoneAttack = 0.001f;
  struct Case {
    const char* rises;
    float want;
  };
  const Case cases[] = {
      {"LLLBLLLBLLLBLLLB", 1.5f},   // a backbeat on every fourth kick
      {"LLLLLBBBBBBBCCCC", 1.5f},   // backbeats and crashes the most
      {"LLLSLLLBLLLBLLLB", 1.25f},  // a soft backbeat under the group's step
      {"LLLLLLLLHHHHLLLL", 0.0f},   // a louder hat steps too little
      {"", 0.0f},
  };
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.snare(n, 256 * n + 100);
      p.closed_hat(n, 256 * n + 100);
      const char kind = c.rises[0] == '\0' ? ' ' : c.rises[k];
      const float rise = kind == 'B'   ? 1.5f
                         : kind == 'C' ? 3.0f
                         : kind == 'H' || kind == 'S' ? 1.25f
                         : kind == 'L' ? 1.0f
                                       : std::pow(1.1f, float(k));
      p.frames[n].upper_mid_rise = rise * kLoneAttack;
      p.frames[n].low_mid_rise = rise * kLoneAttack;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u) << c.rises;
    for (const OnsetCandidate& k : found) {
      ASSERT_TRUE(k.context.kick_found && k.context.snare_found && k.context.hat_found);
      EXPECT_NEAR(k.context.backbeat_hat_rise, c.want, 1e-3f) << c.rises;
    }
  }
}

TEST(OnsetCandidates, TheHatBackbeatsRiseLeavesOutTheSnaresToldByTheirWires) {
  // Sixteen kicks 20 frames (116 ms) apart, each with a snare and a hat peak, their mid
  // and body attacks rising as in the test above: kicks with a hat alone (L, 1.0),
  // backbeats (B, 1.5), crashes (C, 3.0), and four backbeats struck a sixteenth after a
  // loud kick (W) whose snare level doubles nothing over the ring before, told by
  // their wires alone (see keep_struck_snares), rising 1.1-1.4 among the kicks. Four
  // lone kicks follow. Read with them the rises climb to the crashes in small steps;
  // the backbeats' step is read over the others.
  constexpr float kLoneAttack = 0.001f;
  const char* const kinds = "LLLLLWWWWBBBBCCC";
  Pattern p(440);
  float climb = 1.0f;
  for (std::size_t k = 0; k < 20; ++k) {
    const std::size_t n = 20 + k * 20;
    p.kick(n, 256 * n + 100);
    const char kind = k < 16 ? kinds[k] : ' ';
    if (kind == ' ') {  // a lone kick: its beater's low and upper mid
      for (std::size_t i = n - 1; i <= n + 3; ++i) {
        p.frames[i].low_mid_mag = 0.1f;
        p.frames[i].upper_mid_mag = 0.02f;
      }
    } else {
      p.snare(n, 256 * n + 100);
      p.closed_hat(n, 256 * n + 100);
    }
    if (kind == 'W') {  // the kick before rings on in the low mid, the wires ring over it
      p.frames[n - 3].low_mid_mag = 0.2f;
      p.frames[n - 2].low_mid_mag = 0.2f;
      p.frames[n].low_mid_mag = 0.2f;
      p.frames[n].upper_mid_mag = 0.1f;
      climb += 0.1f;
    }
    const float rise = kind == 'B' ? 1.5f : kind == 'C' ? 3.0f : kind == 'W' ? climb : 1.0f;
    p.frames[n].upper_mid_rise = rise * kLoneAttack;
    p.frames[n].low_mid_rise = rise * kLoneAttack;
  }
  const std::vector<OnsetCandidate> found =
      detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
  ASSERT_EQ(found.size(), 20u);
  for (std::size_t k = 0; k < found.size(); ++k) {
    const HitContext& c = found[k].context;
    EXPECT_EQ(c.snare_by_wires, k < 16 && kinds[k] == 'W') << k;
    EXPECT_NEAR(c.backbeat_hat_rise, 1.5f, 1e-3f) << k;
  }
}

TEST(OnsetCandidates, TheSnaresBodyIsReadAtTheirUpperQuarter) {
  // Snares 20 frames (116 ms) apart whose body attacks climb 1, 2, ... units, and
  // closed hats between them with no snare peak. The file's snares' body is read at
  // the upper quarter of the snare peaks alone; under four snare peaks it is not read,
  // and that of the snares struck with no kick (all of them here) not under eight.
  constexpr float kUnit = 0.01f;
  struct Case {
    std::size_t snares;
    float want, lone;  // in units
  };
  const Case cases[] = {{8, 6.0f, 6.0f}, {12, 9.0f, 9.0f}, {4, 3.0f, 0.0f}, {3, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    Pattern p(20 + 40 * c.snares + 20);
    for (std::size_t k = 0; k < c.snares; ++k) {
      const std::size_t n = 20 + k * 40;
      p.snare(n, 256 * n + 100);
      p.frames[n].low_mid_rise = static_cast<float>(k + 1) * kUnit;
      p.closed_hat(n + 20, 256 * (n + 20) + 100);
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 2 * c.snares) << c.snares;
    for (const OnsetCandidate& f : found) {
      EXPECT_NEAR(f.context.snare_body_level, c.want * kUnit, 1e-6f) << c.snares;
      EXPECT_NEAR(f.context.lone_snare_body_level, c.lone * kUnit, 1e-6f) << c.snares;
    }
  }
}

TEST(OnsetCandidates, TheHatBackbeatsStandInAClearStepOverTheKicksUnderTheirHatKicks) {
  // Sixteen kicks with a hat alone (no snare peak) set what the kicks with a hat bring
  // to the mid and body bands (1.0); between them sixteen kicks with a snare and a hat
  // peak, eight rising `below` and eight `above` over them. Where the kicks that left a
  // snare peak lie under the kicks with a hat as a group, the backbeats stand over
  // them in a clear step though they land under a snare's least rise; a group far
  // under any kick (a fill's toms) or a small step tells none.
  constexpr float kLoneAttack = 0.001f;
  struct Case {
    const char* name;
    float below, above, want;
  };
  const Case cases[] = {
      {"backbeats in a clear step over the kicks", 0.8f, 1.15f, 1.15f},
      {"a group far under the kicks", 0.3f, 1.1f, 0.0f},
      {"a small step", 0.95f, 1.2f, 0.0f},
  };
  for (const Case& c : cases) {
    Pattern p(700);
    for (std::size_t k = 0; k < 32; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.closed_hat(n, 256 * n + 100);
      if (k % 2 == 1) p.snare(n, 256 * n + 100);
      const float rise = k % 2 == 0 ? 1.0f : k < 16 ? c.below : c.above;
      p.frames[n].upper_mid_rise = rise * kLoneAttack;
      p.frames[n].low_mid_rise = rise * kLoneAttack;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 32u) << c.name;
    for (const OnsetCandidate& k : found) {
      ASSERT_TRUE(k.context.kick_found && k.context.hat_found) << c.name;
      EXPECT_NEAR(k.context.backbeat_hat_rise, c.want, 1e-3f) << c.name;
    }
  }
}

TEST(OnsetCandidates, TheHatBackbeatsCrackIsReadOverTheBackbeatsNotTheCrashes) {
  // Sixteen kicks with a snare and a hat peak, as in the test above: kicks with a hat
  // (L), backbeats (B, rising 1.5 times them) and crashes (C, 3.0). Their presence
  // band over the kick level: 0.5, 1.0 and 4.0. The backbeats' crack is the median over
  // the group above the step, the backbeats' and not the crashes', which a groove
  // strikes with a kick less often; without a step it tells nothing.
  constexpr float kLoneAttack = 0.001f, kKickLevel = 0.1f;
  struct Case {
    const char* rises;
    float want;
  };
  const Case cases[] = {
      {"LLLLLLLLLBBBBBCC", 1.0f},
      {"LLLLLLLLLLLLLLLL", 0.0f},
  };
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.snare(n, 256 * n + 100);
      p.closed_hat(n, 256 * n + 100);
      const char kind = c.rises[k];
      const float rise = kind == 'B' ? 1.5f : kind == 'C' ? 3.0f : 1.0f;
      const float crack = kind == 'B' ? 1.0f : kind == 'C' ? 4.0f : 0.5f;
      p.frames[n].upper_mid_rise = rise * kLoneAttack;
      p.frames[n].low_mid_rise = rise * kLoneAttack;
      p.frames[n].presence_mag = crack * kKickLevel;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u) << c.rises;
    for (const OnsetCandidate& k : found) {
      ASSERT_TRUE(k.context.kick_found && k.context.snare_found && k.context.hat_found);
      EXPECT_NEAR(k.context.backbeat_hat_crack, c.want, 1e-3f) << c.rises;
    }
  }
}

TEST(OnsetCandidates, TheHatBackbeatsCrackFloorLeavesOutStrokesWhoseLowDiesAtOnce) {
  // Sixteen kicks with a snare and a hat peak, their presence band over the kick level
  // 0.5 (kicks with a hat, L) or 0.25 (U), rising alike. The strokes under them ring on
  // in the low bands as any kick does, or their low dies with the attack (T): a fill's
  // high tom whose stick raised a kick peak. Kicks under the kicks with a hat set the
  // floor of the backbeats' crack at the step over them; such toms are left out, and
  // the kicks with a hat alone step nowhere.
  constexpr float kKickLevel = 0.1f;
  struct Case {
    const char* kinds;
    float want;
  };
  const Case cases[] = {
      {"UUUUULLLLLLLLLLL", 0.5f},
      {"TTTTTLLLLLLLLLLL", 0.0f},
  };
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.snare(n, 256 * n + 100);
      p.closed_hat(n, 256 * n + 100);
      const char kind = c.kinds[k];
      p.frames[n].presence_mag = (kind == 'L' ? 0.5f : 0.25f) * kKickLevel;
      if (kind == 'T')
        for (std::size_t i = n + 4; i < n + 17; ++i) p.frames[i].deep_mag = 0.0f;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u) << c.kinds;
    for (const OnsetCandidate& k : found) {
      ASSERT_TRUE(k.context.kick_found && k.context.snare_found && k.context.hat_found);
      EXPECT_NEAR(k.context.backbeat_hat_crack_floor, c.want, 1e-4f) << c.kinds;
    }
  }
}

TEST(OnsetCandidates, TheFilesKicksAirIsReadWithAndWithoutACymbal) {
  // Sixteen kicks 20 frames (116 ms) apart, a closed hat on `hats` of them: the air
  // a kick alone brings (its beater, the room) and the air over a kick with a cymbal
  // peak are each read as the median of their own kicks, into every candidate; with
  // too few of either, that one is unknown (0). The share of the kicks with a cymbal
  // peak is read over all sixteen.
  constexpr float kLoneAir = 0.004f, kHatAir = 0.03f, kKickLevel = 0.2f;
  struct Case {
    std::size_t hats;
    float want_lone, want_hat;  // air per unit of kick level
    float want_cymbal_share;
  };
  const Case cases[] = {{8, kLoneAir / kKickLevel, kHatAir / kKickLevel, 0.5f},
                        {2, kLoneAir / kKickLevel, 0.0f, 0.125f},
                        {14, 0.0f, kHatAir / kKickLevel, 0.875f}};
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.frames[n].air_rise = kLoneAir;
      // Up to eight hats on every other kick, more on the kicks from the first on.
      const bool hat = c.hats > 8 ? k < c.hats : k % 2 == 0 && k / 2 < c.hats;
      if (!hat) continue;
      p.closed_hat(n, 256 * n + 100);
      p.frames[n].air_rise = kHatAir;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), 16u) << c.hats;
    for (const OnsetCandidate& k : found) {
      EXPECT_NEAR(k.context.lone_kick_air_share, c.want_lone, 1e-4f) << c.hats;
      EXPECT_NEAR(k.context.hat_kick_air_share, c.want_hat, 1e-4f) << c.hats;
      EXPECT_FLOAT_EQ(k.context.kick_cymbal_peak_share, c.want_cymbal_share) << c.hats;
    }
  }
}

TEST(OnsetCandidates, TheFilesKickStrokesAreReadForTheirLevelAndAttacks) {
  // `kicks` kicks 20 frames (116 ms) apart, every third struck at twice the others'
  // deep level, the k-th bringing (k + 1) units to the mid band and twice that to the
  // body band: the kicks' level is read at their upper quarter, their attacks at the
  // median, into every candidate; with too few kicks all three are unknown (0).
  constexpr float kUnit = 0.001f, kSoft = 0.1f;
  struct Case {
    std::size_t kicks;
    float want_level, want_mid;
  };
  const Case cases[] = {{16, 2.0f * kSoft, 9.0f * kUnit}, {4, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    Pattern p(360);
    for (std::size_t k = 0; k < c.kicks; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      if (k % 3 == 0)
        for (std::size_t i = n; i < n + 17; ++i) p.frames[i].deep_mag = 2.0f * kSoft;
      p.frames[n].upper_mid_rise = static_cast<float>(k + 1) * kUnit;
      p.frames[n].low_mid_rise = 2.0f * static_cast<float>(k + 1) * kUnit;
    }
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(found.size(), c.kicks);
    for (const OnsetCandidate& k : found) {
      EXPECT_NEAR(k.context.kick_level, c.want_level, 1e-6f) << c.kicks;
      EXPECT_NEAR(k.context.kick_mid_attack, c.want_mid, 1e-6f) << c.kicks;
      EXPECT_NEAR(k.context.kick_body_attack, 2.0f * c.want_mid, 1e-6f) << c.kicks;
    }
  }
}

TEST(OnsetCandidates, EachKnowsWhetherTheOneBeforeIsADoubleKicksFirst) {
  // A kick, a hat alone, a kick, a kick, 20 frames (116 ms) apart, and a last kick 30
  // frames (174 ms) on: only what follows a kick by a double kick's gap (140 ms at
  // most) was struck after one.
  Pattern p(150);
  for (std::size_t n : {20, 60, 80, 110}) p.kick(n, 256 * n + 100);
  p.closed_hat(40, 256 * 40 + 100);
  std::vector<bool> after;
  for (const OnsetCandidate& c : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
    after.push_back(c.context.after_a_kick);
  EXPECT_EQ(after, (std::vector<bool>{false, true, false, true, false}));
}

TEST(OnsetCandidates, AKickStruckWithoutItsBandsPeakIsADoubleKicksFirst) {
  // A hat peak at frame 20 over a stroke whose kick band kept no peak (struck into the
  // ring of the kick before it), then a hat `gap` frames on. Where most of the first
  // stroke's attack is in the deep band a kick was struck there, and the second is
  // read as following a double kick's first stroke; a hat's own attack is above it.
  struct Case {
    const char* what;
    float deep_rise;  // the first stroke's (its cymbal attack 0.1)
    std::size_t gap;  // frames, 5.8 ms each
    bool want_after;
  };
  const Case cases[] = {
      {"a kick under a hat", 0.3f, 20, true},
      {"a kick's attack at half the stroke's", 0.1f, 20, true},
      {"a hat with a trace of the low bands", 0.05f, 20, false},
      {"a hat alone", 0.0f, 20, false},
      {"a kick under a hat too long before", 0.3f, 30, false},
  };
  for (const Case& c : cases) {
    Pattern p(100);
    p.closed_hat(20, 256 * 20 + 100);
    p.frames[20].deep_rise = c.deep_rise;
    p.closed_hat(20 + c.gap, 256 * (20 + c.gap) + 100);
    std::vector<bool> after;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f)) {
      EXPECT_FALSE(k.context.kick_found) << c.what;
      after.push_back(k.context.after_a_kick);
    }
    EXPECT_EQ(after, (std::vector<bool>{false, c.want_after})) << c.what;
  }
}

TEST(OnsetCandidates, TheFilesKicksHeadsAreReadOverTheirWholeRise) {
  // Eight kicks 20 frames apart whose deep band rises to its peak `rise_frames` after
  // the onset: the onset window (to three frames on) reads it still rising, the head
  // (to kKickHeadFrames on) reads the peak, but nothing a later stroke brings.
  constexpr float kRising = 0.1f, kPeak = 0.25f;
  struct Case {
    std::size_t rise_frames;
    float want_head;
  };
  const Case cases[] = {{4, kPeak}, {5, kPeak}, {8, kRising}};
  for (const Case& c : cases) {
    Pattern p(200);
    for (std::size_t k = 0; k < 8; ++k) {
      const std::size_t n = 20 + k * 20;
      p.kick(n, 256 * n + 100);
      p.frames[n + c.rise_frames].deep_mag = kPeak;
    }
    const auto candidates = detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(candidates.size(), 8u) << c.rise_frames;
    for (const OnsetCandidate& k : candidates) {
      EXPECT_FLOAT_EQ(k.context.kick_deep_level, kRising) << c.rise_frames;
      EXPECT_FLOAT_EQ(k.context.kick_head_level, c.want_head) << c.rise_frames;
    }
  }
}

TEST(OnsetCandidates, TheFilesKicksRingIsReadOverItsKicksProper) {
  // Eight kicks 30 frames apart (the span past the tail, frames 16-22 after the onset,
  // read before the next one), four of them with their deep band at 0.1 ringing on at
  // kRing there, four shallower ones (0.06) ringing on at their onset level, as a fill's
  // floor toms found in the kick band do: the file's kicks' ring is the deep ones' only.
  constexpr float kRing = 0.02f;
  Pattern p(300);
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t n = 20 + k * 30;
    p.kick(n, 256 * n + 100);
    const bool shallow = k % 2 == 1;
    for (std::size_t i = n; i <= n + 22; ++i)
      p.frames[i].deep_mag = shallow ? 0.06f : (i > n + 16 ? kRing : 0.1f);
  }
  const auto candidates = detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
  ASSERT_EQ(candidates.size(), 8u);
  for (const OnsetCandidate& k : candidates)
    EXPECT_NEAR(k.context.kick_ring, (0.1f + 6.0f * kRing) / 7.0f / 0.1f, 1e-5f);
}

TEST(DrumHits, RetriggersInsideEachPiecesGapAreDropped) {
  struct Case {
    const char* piece;
    std::uint64_t after_ms;
    std::size_t want_events;
  };
  const Case cases[] = {
      {"snare", 30, 1}, {"snare", 40, 2}, {"closed_hat", 33, 1}, {"closed_hat", 34, 2}};
  for (const Case& c : cases) {
    Pattern p(80);
    const std::size_t first_sample = 256 * 20 + 1000;
    const std::uint64_t first_ms = 139;  // sample 6120 at 44.1 kHz
    const auto second_sample = static_cast<std::size_t>(
        std::ceil(static_cast<double>(first_ms + c.after_ms - 0.5) * kRate / 1000.0));
    const bool snare = std::string(c.piece) == "snare";
    if (snare) {
      p.snare(20, first_sample);
      p.snare(28, second_sample);
    } else {
      p.closed_hat(20, first_sample);
      p.closed_hat(28, second_sample);
    }
    const auto events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
    ASSERT_EQ(events.size(), c.want_events) << c.piece << " " << c.after_ms;
    EXPECT_EQ(events[0].piece, snare ? DrumPiece::snare : DrumPiece::closed_hat);
    if (events.size() == 2) {
      EXPECT_EQ(events[1].timestampMs - events[0].timestampMs, c.after_ms);
    }
  }
}

TEST(DrumHits, AGhostUnderAHatIsToldByItsShellOverTheFilesLoneHats) {
  // A backbeat snare (flux 1.0) sets the snare band's floor above a ghost struck with
  // a closed hat (flux 0.05), so no snare peak marks it. Six lone closed hats 40
  // frames (232 ms) apart raise the low-mid band 0.1 of their cymbal rise, under half
  // their upper-mid rise; the seventh hat is the case's. Raising the low-mid band
  // 0.4 of its cymbal rise (four times the lone hats') with the shell over the
  // upper-mid band, it holds a ghost snare; with the upper-mid band over the shell it
  // is a hat's spill, and a body share like the lone hats' is one of them. The hats
  // bring no air level of their own, so the snare's test of a cymbal beside it finds
  // none: the hat written before stays beside the ghost. Among lone hats thin below
  // their cymbal bands (low-mid a quarter of their upper-mid), a closed hat whose
  // low-mid rises under its upper-mid is still a hat: a soft hat after a loud drum
  // reads so from the drum's ring. Among lone hats ringing with a body of their own
  // (low-mid 0.3 of their cymbal rise), a ghost's shell adds to it: 0.4 holds a ghost
  // though it is under 1.7 times theirs, 0.35 is a hat. Among a dark kit's hats (low-mid
  // 0.7 of their cymbal rise) the same added 0.12 is a soft hat's spread, 1.17 times
  // theirs; a ghost's shell lifts it to 1.43 times.
  constexpr float kHats = 0.01f, kThinHats = 0.005f, kBodiedHats = 0.03f, kDarkHats = 0.07f;
  struct Case {
    const char* name;
    float hats_low_mid_rise;
    float low_mid_rise, upper_mid_rise;
    bool snare;
  };
  const Case cases[] = {
      {"a ghost's shell under the hat", kHats, 0.04f, 0.01f, true},
      {"the hat's spill over the upper-mid band", kHats, 0.04f, 0.08f, false},
      {"a body share like the lone hats'", kHats, 0.01f, 0.02f, false},
      {"a low-mid under the upper-mid among thin hats", kThinHats, 0.04f, 0.05f, false},
      {"a ghost's shell over hats with a body of their own", kBodiedHats, 0.04f, 0.02f, true},
      {"a hat's body a little over such hats'", kBodiedHats, 0.035f, 0.02f, false},
      {"a ghost's shell over a dark kit's hats", kDarkHats, 0.1f, 0.02f, true},
      {"a soft hat's body among a dark kit's hats", kDarkHats, 0.082f, 0.02f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    p.lone_hats(c.hats_low_mid_rise, 0.02f, 0.05f);
    p.hat_with_body(Pattern::kGhostFrame, c.low_mid_rise, c.upper_mid_rise, 0.05f);
    p.expect_ghost(c.snare);
  }
}

TEST(DrumHits, ASoftGhostUnderAHatIsReadAgainstTheTakesOwnGhosts) {
  // As above: a backbeat sets the snare band's floor, six lone closed hats raise the
  // low-mid band 0.1 of their cymbal rise and half their upper-mid rise. Three ghosts
  // struck with a hat between them bring their shell over the upper mid (4/3 of it)
  // and are written beside their hats. The seventh hat raises the low-mid band 0.4 of
  // its cymbal rise with its shell a little under its upper mid (0.89 of it): under
  // the shell bar of a ghost on its own, but nearer the take's ghosts than its hats,
  // so it is one of them. With no ghost written in the take, or with those strokes as
  // loud as the backbeat (no ghosts, but snares struck with the hat), the same stroke
  // is the hat alone; and a hat's spill over the upper mid (half of it, as the lone
  // hats bring) stays the hat among the take's ghosts.
  enum class Others : std::uint8_t { none, ghosts, loud_snares };
  struct Case {
    const char* name;
    Others others;
    float upper_mid_rise;  // the seventh hat's, against a low-mid rise of 0.04
    bool snare;
  };
  const Case cases[] = {
      {"the softest ghost among the take's ghosts", Others::ghosts, 0.045f, true},
      {"the same stroke where the take wrote no ghost", Others::none, 0.045f, false},
      {"the same stroke among loud snares with a hat", Others::loud_snares, 0.045f, false},
      {"a hat's spill among the take's ghosts", Others::ghosts, 0.08f, false},
  };
  constexpr std::size_t kOthers[] = {80, 120, 160};  // between the lone hats
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    p.lone_hats(0.01f, 0.02f, 0.05f);
    if (c.others != Others::none)
      for (std::size_t n : kOthers) {
        p.hat_with_body(n, 0.04f, 0.03f, c.others == Others::ghosts ? 0.05f : 0.3f);
        p.frames[n].snare_flux = 0.05f;
      }
    p.hat_with_body(Pattern::kGhostFrame, 0.04f, c.upper_mid_rise, 0.05f);
    p.expect_ghost(c.snare);
    // The backbeat and the other strokes are written as snares, whatever the seventh.
    const std::size_t before_ghost = (Pattern::kGhostFrame - 20) * 256 * 1000 / kRate;
    EXPECT_EQ(std::ranges::count_if(detect_drum_hits(p.samples, p.frames, kRate, 0.62f),
                                    [&](const DrumScoreEvent& e) {
                                      return e.piece == DrumPiece::snare &&
                                             e.timestampMs < before_ghost;
                                    }),
              c.others == Others::none ? 1 : 4);
  }
}

TEST(DrumHits, AFaintGhostsShellIsToldByItsRiseOutOfAQuietBand) {
  // As above: a backbeat sets the snare band's floor, six lone closed hats raise the
  // low-mid band 0.01 of their cymbal rise (0.1) and half their upper-mid rise. The
  // seventh hat raises the low-mid band four times their share with the shell over
  // the upper-mid band, but so faintly (0.004) that its body is under any floor a
  // loud stroke is read by; its upper mid rattles as a snare's wires do (flat), so no
  // hat's burst reads it. Struck into a quiet band it is a ghost's shell, however
  // faint; the same rise out of a low-mid band still sounding (a drum's ring through
  // the frames before the stroke, under a seventh of that rise no more) is the ring
  // stirred, and the hat alone. A ghost struck harder into that ring stands over any
  // floor and is read as before. A faint stroke whose low-mid rises under its upper
  // mid, told only by a low-mid ringing on after it (0.05 against a cymbal tail of
  // 0.1 over the frames 23-46 ms on), brings no shell to its attack: the floor holds.
  struct Case {
    const char* name;
    float low_mid_rise, upper_mid_rise;  // the seventh hat's
    float low_mid_before;                // the low-mid level the frames before it hold
    float low_mid_after;                 // its low-mid level 23-46 ms on
    bool snare;
  };
  const Case cases[] = {
      {"a faint shell out of a quiet band", 0.004f, 0.001f, 0.0f, 0.0f, true},
      {"a faint shell out of a drum's ring", 0.004f, 0.001f, 0.001f, 0.0f, false},
      {"a harder ghost in that ring", 0.04f, 0.01f, 0.001f, 0.0f, true},
      {"a faint stroke told only by its ring after", 0.004f, 0.005f, 0.0f, 0.05f, false},
  };
  constexpr std::size_t kTailFrom = 4, kTailTo = 8;  // 23-46 ms on
  constexpr std::size_t ghost = Pattern::kGhostFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    p.lone_hats(0.001f, 0.002f, 0.05f);
    p.frames[ghost].upper_mid_flatness = 0.85f;
    for (std::size_t i = kTailFrom; i < kTailTo; ++i) {
      p.frames[ghost + i].presence_mag = 0.1f;
      p.frames[ghost + i].low_mid_mag = c.low_mid_after;
    }
    for (std::size_t i = ghost - 3; i < ghost; ++i) p.frames[i].low_mid_mag = c.low_mid_before;
    p.hat_with_body(ghost, c.low_mid_rise, c.upper_mid_rise, 0.05f);
    p.expect_ghost(c.snare);
  }
}

TEST(DrumHits, AGhostUnderAHatIsToldByItsDrumRingingOnAfterTheStick) {
  // As above: a backbeat sets the snare band's floor, six lone closed hats raise the
  // low-mid band 0.1 of their cymbal rise and half their upper-mid rise, and their
  // low-mid dies with their stick (0.01 against a cymbal tail of 0.1 over the frames
  // 23-46 ms on). The seventh hat raises the low-mid band 0.4 of its cymbal rise but
  // less than its upper-mid rise, so its attack alone does not tell a ghost's shell
  // from a bright hat's spill. A ghost's shell rings on after the stick: its low-mid
  // holding five times the lone hats' share of the cymbal tail, over a band silent
  // before the stroke, holds a ghost snare. The same low-mid held from a drum's ring
  // sounding before the stroke, a low-mid dying with the stick as the lone hats'
  // does, or a tail ringing louder still in the low band below (a floor tom's head),
  // is the hat alone. A deep snare's shell rings as low as that tom's head, but its
  // wires rattle on in the upper mid (five times the lone hats' 0.01 there) out of a
  // quiet band: a ghost; the same wires over an upper mid already ringing at a fifth
  // of them are the hat alone.
  struct Case {
    const char* name;
    float low_mid_after;    // the seventh hat's low-mid level 23-46 ms on
    float low_mid_before;   // the low-mid level the frames before its stroke hold
    float low_after;        // its low level (84-156 Hz) 23-46 ms on
    float upper_mid_after;  // its upper-mid level 23-46 ms on
    float upper_mid_before; // the upper-mid level the frames before its stroke hold
    bool snare;
  };
  const Case cases[] = {
      {"a ghost's shell ringing on", 0.05f, 0.0f, 0.02f, 0.01f, 0.0f, true},
      {"a drum's ring held through the stroke", 0.05f, 0.05f, 0.02f, 0.01f, 0.0f, false},
      {"a low-mid dying with the stick", 0.01f, 0.0f, 0.0f, 0.01f, 0.0f, false},
      {"a floor tom's head ringing on", 0.05f, 0.0f, 0.08f, 0.01f, 0.0f, false},
      {"a deep snare's wires ringing on", 0.05f, 0.0f, 0.08f, 0.05f, 0.0f, true},
      {"wires stirred in a ringing upper mid", 0.05f, 0.0f, 0.08f, 0.05f, 0.01f, false},
  };
  constexpr std::size_t kTailFrom = 4, kTailTo = 8;  // 23-46 ms on
  constexpr std::size_t ghost = Pattern::kGhostFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    const auto tail = [&](std::size_t n, float low_mid_after, float low_after,
                          float upper_mid_after) {
      for (std::size_t i = n + kTailFrom; i < n + kTailTo; ++i) {
        p.frames[i].presence_mag = 0.1f;
        p.frames[i].low_mid_mag = low_mid_after;
        p.frames[i].low_mag = low_after;
        p.frames[i].upper_mid_mag = upper_mid_after;
      }
    };
    p.lone_hats(0.01f, 0.02f, 0.3f);
    for (std::size_t k = 0; k < Pattern::kLoneHats; ++k)
      tail(Pattern::kFirstHat + Pattern::kHatGap * k, 0.01f, 0.0f, 0.01f);
    for (std::size_t i = ghost - 3; i < ghost; ++i) {
      p.frames[i].low_mid_mag = c.low_mid_before;
      p.frames[i].upper_mid_mag = c.upper_mid_before;
    }
    p.hat_with_body(ghost, 0.04f, 0.05f, 0.3f);
    tail(ghost, c.low_mid_after, c.low_after, c.upper_mid_after);
    p.expect_ghost(c.snare);
  }
}

TEST(DrumHits, AHatInABackbeatsRingIsAGhostOnlyWhereItSoundsOverTheRing) {
  // As above: a backbeat sets the snare band's floor and six lone closed hats raise the
  // low-mid band 0.1 of their cymbal rise. A second backbeat 26 frames (151 ms) before
  // the seventh hat rings on in the low-mid (its shell) and upper-mid (its wires) bands
  // through the stroke. The seventh hat raises the low-mid band four times the lone
  // hats' share, over its upper-mid rise, and its snare band peaks three times the
  // ring's level, as a ghost's shell does; but in a drum's ring those rises may be the
  // ring's own beating. Where the low-mid band holds twice the
  // level it held before the stroke over the frames 23-46 ms on, or the upper-mid band
  // does (a ghost's wires), a new sound was struck: the ghost. Where both bands only
  // hold the ring's level, the hat alone stirred it.
  struct Case {
    const char* name;
    float low_mid_after, upper_mid_after;  // over the frames 23-46 ms on
    bool snare;
  };
  constexpr float kRingLowMid = 0.05f, kRingUpperMid = 0.02f;  // the ring's levels before
  const Case cases[] = {
      {"a ghost's shell over the ring", 2.0f * kRingLowMid, kRingUpperMid, true},
      {"a ghost's wires over the ring", kRingLowMid, 2.0f * kRingUpperMid, true},
      {"the ring stirred by the hat alone", kRingLowMid, kRingUpperMid, false},
  };
  constexpr std::size_t kTailFrom = 4, kTailTo = 8;  // 23-46 ms on
  constexpr std::size_t ghost = Pattern::kGhostFrame, backbeat = ghost - 26;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    p.lone_hats(0.01f, 0.02f, 0.05f);
    p.snare(backbeat, 256 * backbeat + 1000);
    for (std::size_t i = backbeat + 1; i < ghost + kTailTo; ++i) {
      p.frames[i].low_mid_mag = kRingLowMid;
      p.frames[i].upper_mid_mag = kRingUpperMid;
    }
    p.hat_with_body(ghost, 0.04f, 0.01f, 3.0f * kRingLowMid);
    for (std::size_t i = ghost + kTailFrom; i < ghost + kTailTo; ++i) {
      p.frames[i].presence_mag = 0.1f;
      p.frames[i].low_mid_mag = c.low_mid_after;
      p.frames[i].upper_mid_mag = c.upper_mid_after;
    }
    p.expect_ghost(c.snare);
  }
}

TEST(DrumHits, ASnaresHatIsReadAgainstTheLoneHatsWhoseBurstRaisedASnarePeak) {
  // Six closed hats struck alone, each burst spilling a trace into the body band with
  // partials over its upper mid, raise a snare peak of their own, so no cymbal peak
  // away from a snare tells the file's hat level. A snare struck with a hat whose air
  // stays under its upper mid but reaches the lone hats' air is written with the hat;
  // with no air of its own, the snare alone.
  struct Case {
    const char* name;
    float air;  // the snare stroke's air level
    bool hat;
  };
  const Case cases[] = {{"the lone hats' air", 0.006f, true}, {"no air", 0.0f, false}};
  constexpr std::size_t kLoneHats = 6, kFirstHat = 20, kHatGap = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    const auto stroke = [&](std::size_t n, float flatness) {
      p.closed_hat(n, 256 * n + 1000);
      p.frames[n].air_rise = 0.05f;
      p.frames[n].upper_mid_rise = 0.01f;
      p.frames[n].upper_mid_rms_rise = 0.01f;
      for (std::size_t i = n - 1; i <= n + 3; ++i) p.frames[i].upper_mid_flatness = flatness;
    };
    for (std::size_t k = 0; k < kLoneHats; ++k) {
      const std::size_t n = kFirstHat + kHatGap * k;
      stroke(n, 0.55f);
      p.frames[n].snare_flux = 1.0f;
      p.frames[n].low_mid_rise = 0.03f;
      p.frames[n].low_mid_mag = 0.1f;
      p.frames[n].air_rms = p.frames[n].air_rms_rise = 0.005f;
    }
    const std::size_t snare = kFirstHat + kHatGap * kLoneHats;
    stroke(snare, 0.85f);
    p.snare(snare, 256 * snare + 1000);
    p.frames[snare].air_rms = p.frames[snare].air_rms_rise = c.air;
    std::vector<DrumPiece> at_snare;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs + 20 >= snare * 256 * 1000 / kRate) at_snare.push_back(e.piece);
    std::vector<DrumPiece> want{DrumPiece::snare};
    if (c.hat) want.push_back(DrumPiece::closed_hat);
    EXPECT_EQ(at_snare, want);
  }
}

TEST(DrumHits, AGhostUnderAnOpenHatIsToldByItsShellOverTheFilesLoneClosedHats) {
  // As for a ghost under a closed hat (six lone closed hats raising the low-mid band 0.1
  // of their cymbal rise, a backbeat setting the snare band's floor), but the seventh
  // hat rings on open, its presence held over the frames after it, and a closed hat
  // follows. Its attack is still its stick's: with a ghost's shell there it holds a
  // ghost snare beside the open hat; an open hat whose body share is the closed hats'
  // holds none, and neither does one whose low-mid rise is its wash's spill under the
  // upper-mid band. Where the hat brings air of its own, the snare's test reads a
  // cymbal beside the ghost too; the ghost's shell ringing on 120-240 ms after the
  // stroke, as a snare's wires held under a closed hat would, leaves that open hat
  // open. An open hat read as a ride between the closed hats is the hi-hat struck
  // open, and the ghost under it leaves it so. Where the closed hats are thin below
  // their cymbal bands (low-mid a quarter of their upper-mid), a ghost's shell under
  // its upper-mid rise still stands above the hat's stick; among closed hats whose
  // low-mid matches their upper-mid the same stroke is the open hat alone. Among closed
  // hats with a body of their own (low-mid 1.25 of their upper-mid), a stroke whose shell
  // rises twice its upper mid holds a ghost though its body is only 1.6 times theirs:
  // the stick's spill falls away below its cymbal bands. The same body with the spill
  // over the shell, or a shell over the upper mid with about the closed hats' own body
  // (1.1 times it), is the open hat alone. Where the take keeps its time on the ride
  // (four rides after the last closed hat, a third of its cymbal strokes), its lone
  // "closed hats" are the ride's strokes read as hats and set no bar: the same open
  // stroke holds no ghost.
  constexpr float kHats = 0.01f, kThinHats = 0.005f, kFullHats = 0.02f, kBodiedHats = 0.025f;
  enum class Open : std::uint8_t { hat, hat_with_air, ride };
  struct Case {
    const char* name;
    float hats_low_mid_rise;
    float low_mid_rise, upper_mid_rise;
    Open open;
    bool snare;
    std::size_t rides_after = 0;
  };
  const Case cases[] = {
      {"a ghost's shell under the open hat", kHats, 0.04f, 0.01f, Open::hat, true},
      {"a ghost's shell ringing on under the open hat", kHats, 0.04f, 0.01f, Open::hat_with_air,
       true},
      {"a ghost under an open hat read as a ride", kHats, 0.04f, 0.01f, Open::ride, true},
      {"the open hat's spill over the upper-mid band", kHats, 0.04f, 0.08f, Open::hat, false},
      {"a body share like the lone closed hats'", kHats, 0.01f, 0.02f, Open::hat, false},
      {"a ghost's shell among thin closed hats", kThinHats, 0.04f, 0.05f, Open::hat, true},
      {"the open hat's spill among thin closed hats", kThinHats, 0.02f, 0.1f, Open::hat, false},
      {"the same ghost among full-bodied closed hats", kFullHats, 0.04f, 0.05f, Open::hat, false},
      {"a shell over the upper mid, a little over bodied closed hats'", kBodiedHats, 0.04f, 0.02f,
       Open::hat, true},
      {"the open hat's spill a little over bodied closed hats'", kBodiedHats, 0.04f, 0.05f,
       Open::hat, false},
      {"a shell over the upper mid with bodied closed hats' body", kBodiedHats, 0.0275f, 0.01f,
       Open::hat, false},
      {"a ghost's shell under the open hat, the time on the ride", kHats, 0.04f, 0.01f, Open::hat,
       false, 4},
      {"a ghost under a ride stroke, the time on the ride", kHats, 0.04f, 0.01f, Open::ride, false,
       4},
  };
  constexpr std::size_t kShellRingFrom = 20, kShellRingTo = 42;  // 116-244 ms on
  constexpr std::size_t kLoneHats = 6, kFirstHat = 60, kHatGap = 40, kOpenRing = 30;
  constexpr std::size_t kNextHat = 60;  // past a ride's wash
  constexpr std::size_t kRideGap = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(420 + kRideGap * c.rides_after);
    p.snare(20, 256 * 20 + 1000);
    const auto hat = [&](std::size_t n, float low_mid_rise, float upper_mid_rise) {
      p.frames[n].low_mid_rise = low_mid_rise;
      p.frames[n].upper_mid_rise = upper_mid_rise;
      p.frames[n].low_mid_mag = 0.05f;
      p.frames[n].upper_mid_mag = 0.02f;
    };
    for (std::size_t k = 0; k < kLoneHats; ++k) {
      const std::size_t n = kFirstHat + kHatGap * k;
      p.closed_hat(n, 256 * n + 1000);
      hat(n, c.hats_low_mid_rise, 0.02f);
    }
    const std::size_t ghost = kFirstHat + kHatGap * kLoneHats;
    if (c.open == Open::ride) {
      p.ride(ghost);
    } else {
      p.closed_hat(ghost, 256 * ghost + 1000);
      for (std::size_t i = ghost + 1; i <= ghost + kOpenRing; ++i) p.frames[i].presence_mag = 0.3f;
    }
    hat(ghost, c.low_mid_rise, c.upper_mid_rise);
    if (c.open == Open::hat_with_air) {
      p.frames[ghost].air_rms_rise = 0.01f;
      for (std::size_t i = ghost + kShellRingFrom; i <= ghost + kShellRingTo; ++i)
        p.frames[i].low_mid_mag = 0.05f;
    }
    p.frames[ghost].snare_flux = 0.05f;
    const std::size_t next = ghost + kNextHat;
    p.closed_hat(next, 256 * next + 1000);
    hat(next, c.hats_low_mid_rise, 0.02f);
    for (std::size_t k = 1; k <= c.rides_after; ++k) p.ride(next + kRideGap * k);
    std::vector<DrumPiece> at_ghost;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs + 20 >= ghost * 256 * 1000 / kRate &&
          e.timestampMs < next * 256 * 1000 / kRate)
        at_ghost.push_back(e.piece);
    EXPECT_EQ(std::ranges::count(at_ghost, DrumPiece::snare), c.snare ? 1 : 0);
    EXPECT_EQ(std::ranges::count(at_ghost, DrumPiece::open_hat), 1);
  }
}

TEST(DrumHits, AHatInAHarderKicksLongerRingIsNoSnare) {
  // Ten kicks 80 frames (464 ms) apart, each with a closed hat alone 26 frames
  // (151 ms) on, inside the kick's ring. Each kick's head rings at 300 Hz, in the band
  // a ghost snare under a hat is read in: six softer kicks (kick level 0.1) ring with
  // a decay time of 80 ms, four harder ones (level 0.2) 120 ms, as a harder beater
  // stroke's head rings longer. Predicted from every kick's ring scaled by its level,
  // a harder kick's ring is the softer kicks', so at the hat it rings on far over the
  // prediction and reads as a ghost snare; read against the ring as it sounds just
  // before the hat, the hat is a hat. A snare's shell (400 Hz, as loud as the ring)
  // struck with the hat in that ring still rises over it.
  constexpr std::size_t kKicks = 10, kFirst = 20, kGap = 80, kHatAfter = 26;
  constexpr std::array<bool, kKicks> kHarder{false, true, false, false, true,
                                             false, true, false, true, false};
  struct Case {
    const char* name;
    float shell;  // the shell's amplitude at the hat after the last harder kick
    bool snare;
  };
  const Case cases[] = {
      {"a hat alone in a harder kick's ring", 0.0f, false},
      {"a ghost's shell with the hat in that ring", 0.1f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(kFirst + kGap * kKicks + 40);
    for (PercussionFrame& f : p.frames) f.low_mag = 0.01f;  // the kicks' low ring
    const auto tone = [&](std::size_t from, float amplitude, double hz, double decay_ms) {
      for (std::size_t s = from; s < p.samples.size(); ++s) {
        const double t = static_cast<double>(s - from) / kRate;
        const double v = amplitude * std::exp(-t * 1000.0 / decay_ms);
        if (v < 1e-6) break;
        p.samples[s] += static_cast<float>(v * std::sin(2.0 * std::numbers::pi * hz * t));
      }
    };
    std::vector<std::size_t> hats;
    for (std::size_t k = 0; k < kKicks; ++k) {
      const std::size_t n = kFirst + kGap * k;
      p.kick(n, 256 * n + 1000);
      const float level = kHarder[k] ? 0.2f : 0.1f;
      for (std::size_t i = n; i < n + 17; ++i) p.frames[i].deep_mag = level;
      tone(256 * n + 1000, level, 300.0, kHarder[k] ? 120.0 : 80.0);
      const std::size_t h = n + kHatAfter;
      p.closed_hat(h, 256 * h + 1000);
      p.frames[h - 1].presence_mag = 0.05f;  // the stick's first touch
      p.frames[h + 1].presence_mag = 0.2f;   // the hat's short decay
      p.frames[h + 2].presence_mag = 0.05f;
      p.frames[h].low_mid_rise = 0.04f;
      p.frames[h].upper_mid_rise = 0.01f;
      p.frames[h].low_mid_mag = 0.05f;
      p.frames[h].upper_mid_mag = 0.02f;
      hats.push_back(h);
    }
    const std::size_t ghost = hats[8];
    tone(256 * ghost + 1000, c.shell, 400.0, 30.0);
    const auto events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
    for (const std::size_t h : hats) {
      const double ms = (256.0 * static_cast<double>(h) + 1000.0) * 1000.0 / kRate;
      const auto snares = std::ranges::count_if(events, [&](const DrumScoreEvent& e) {
        return e.piece == DrumPiece::snare &&
               std::abs(static_cast<double>(e.timestampMs) - ms) < 20.0;
      });
      EXPECT_EQ(snares, c.snare && h == ghost ? 1 : 0) << "the hat at frame " << h;
    }
  }
}

TEST(DrumHits, AGhostInAKicksRingIsToldByItsWiresRingingOnAfterTheHat) {
  // Ten kicks 80 frames (464 ms) apart, each ringing at 300 Hz, and a closed hat alone
  // 26 frames (151 ms) after each, inside the kick's ring; every hat reads the same to
  // the ring's prediction, so no shell shows over it. The hats' sticks die within two
  // frames, and over the frames 23-46 ms on their upper mid holds a tenth of their
  // cymbal level. A ghost's wires struck with one of them rattle on there, four times
  // the hats' share, out of an upper mid silent before the stroke: a snare with the
  // hat. The same tail where the upper mid already rings before the stroke (over a
  // third of the tail), or wires a little over the hats' share (1.2 times), is the hat
  // alone, and every other hat stays one.
  constexpr std::size_t kKicks = 10, kFirst = 20, kGap = 80, kHatAfter = 26;
  constexpr std::size_t kTailFrom = 4, kTailTo = 8;  // 23-46 ms on
  constexpr float kHatTail = 0.05f, kHatsWires = 0.005f;
  struct Case {
    const char* name;
    float wires;   // the asked hat's upper-mid level over its tail
    float before;  // its upper-mid level over the three frames before it
    bool snare;
  };
  const Case cases[] = {
      {"a ghost's wires ringing on after the hat", 0.02f, 0.0f, true},
      {"the same tail where the upper mid rang before", 0.02f, 0.01f, false},
      {"a tail a little over the hats'", 0.006f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(kFirst + kGap * kKicks + 40);
    for (PercussionFrame& f : p.frames) f.low_mag = 0.01f;  // the kicks' low ring
    std::vector<std::size_t> hats;
    for (std::size_t k = 0; k < kKicks; ++k) {
      const std::size_t n = kFirst + kGap * k;
      p.kick(n, 256 * n + 1000);
      for (std::size_t s = 256 * n + 1000; s < p.samples.size(); ++s) {
        const double t = static_cast<double>(s - (256 * n + 1000)) / kRate;
        const double v = 0.1 * std::exp(-t * 1000.0 / 80.0);
        if (v < 1e-6) break;
        p.samples[s] += static_cast<float>(v * std::sin(2.0 * std::numbers::pi * 300.0 * t));
      }
      const std::size_t h = n + kHatAfter;
      p.closed_hat(h, 256 * h + 1000);
      p.frames[h - 1].presence_mag = 0.05f;  // the stick's first touch
      p.frames[h + 1].presence_mag = 0.2f;   // the hat's short decay
      p.frames[h + 2].presence_mag = 0.05f;
      p.frames[h].low_mid_rise = 0.04f;
      p.frames[h].upper_mid_rise = 0.01f;
      p.frames[h].low_mid_mag = 0.05f;
      p.frames[h].upper_mid_mag = 0.02f;
      for (std::size_t i = h + kTailFrom; i < h + kTailTo; ++i) {
        p.frames[i].presence_mag = kHatTail;
        p.frames[i].upper_mid_mag = kHatsWires;
      }
      hats.push_back(h);
    }
    const std::size_t ghost = hats[6];
    for (std::size_t i = ghost + kTailFrom; i < ghost + kTailTo; ++i)
      p.frames[i].upper_mid_mag = c.wires;
    for (std::size_t i = ghost - 3; i < ghost; ++i) p.frames[i].upper_mid_mag = c.before;
    const auto events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
    for (const std::size_t h : hats) {
      const double ms = (256.0 * static_cast<double>(h) + 1000.0) * 1000.0 / kRate;
      const auto near = [&](DrumPiece piece) {
        return std::ranges::count_if(events, [&](const DrumScoreEvent& e) {
          return e.piece == piece && std::abs(static_cast<double>(e.timestampMs) - ms) < 20.0;
        });
      };
      EXPECT_EQ(near(DrumPiece::snare), c.snare && h == ghost ? 1 : 0) << "the hat at frame " << h;
      if (!(c.snare && h == ghost)) {
        EXPECT_EQ(near(DrumPiece::closed_hat), 1) << "the hat at frame " << h;
      }
    }
  }
}

TEST(DrumHits, TheHiHatIsOneInstrumentForItsRetriggerGap) {
  // A hat stroke at frame 20 whose sustain the next attack (frame 28) leaves unread,
  // so it is closed; that next hat rings on at an open hat's sustain. Its samples put
  // it 30 ms after the first (as the retrigger test places them): within the hats'
  // 34 ms gap it is the same hi-hat struck once, one hit, whichever articulation each
  // reads. 40 ms after, it is a stroke of its own.
  for (const auto& [after_ms, want] : {std::pair{30u, 1u}, std::pair{40u, 2u}}) {
    Pattern p(120);
    p.closed_hat(20, 256 * 20 + 1000);
    const auto second_sample =
        static_cast<std::size_t>(std::ceil((139.0 + after_ms - 0.5) * kRate / 1000.0));
    p.closed_hat(28, second_sample);
    for (std::size_t i = 29; i < 120; ++i) p.frames[i].presence_mag = 0.3f;
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    ASSERT_EQ(got.size(), want) << after_ms;
    EXPECT_EQ(got[0], DrumPiece::closed_hat) << after_ms;
    if (want == 2) {
      EXPECT_EQ(got[1], DrumPiece::open_hat);
    }
  }
}

TEST(DrumHits, AGhostInAKicksRingIsNoTomWhereTheRingIsTheKicks) {
  // As above: a backbeat sets the snare band's floor and six lone closed hats raise the
  // low-mid band 0.1 of their cymbal rise. A kick struck 26 frames (151 ms) before the
  // seventh hat rings on in the low band at a tom's pitch (85-115 Hz, wandering as a
  // low head's modes beat) long past the hat (a decay time of 120 frames). The seventh
  // hat raises the low-mid band four times the lone hats' share, over its upper-mid
  // rise, and the low band with it: read with a snare peak, the snare step's tom test
  // hears the kick's ring through its tail, but a stroke read first as the hat alone
  // in a kick's ring is the ghost. A hat with no shell in that ring is the hat alone,
  // and the same stroke under a ring no kick struck stays the hat its first reading
  // wrote: there the tom's test reads another stroke. So does a stroke whose snare
  // band sounds as loud as the backbeat's (a low-mid level of 0.3, the kick's ring as
  // loud with it): no ghost, but a fill's tom read as a hat.
  struct Case {
    const char* name;
    bool kick;           // the ring is struck by a kick peak 26 frames before
    float low_mid_rise;  // the seventh hat's, against an upper-mid rise of 0.01
    float low_mid_mag;   // the seventh hat's low-mid level
    bool snare;
  };
  const Case cases[] = {
      {"a ghost's shell in a kick's ring", true, 0.04f, 0.05f, true},
      {"a hat with no shell in that ring", true, 0.005f, 0.05f, false},
      {"the shell under a ring no kick struck", false, 0.04f, 0.05f, false},
      {"a stroke as loud as the backbeat in that ring", true, 0.04f, 0.3f, false},
  };
  constexpr float kWander[] = {85.0f, 100.0f, 115.0f, 100.0f};
  constexpr std::size_t ghost = Pattern::kGhostFrame, kick = ghost - 26;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    p.lone_hats(0.01f, 0.02f, 0.05f);
    if (c.kick) p.kick(kick, 256 * kick + 1000);
    for (std::size_t i = kick; i < p.frames.size(); ++i) {
      p.frames[i].low_mag = c.low_mid_mag * std::exp(-static_cast<float>(i - kick) / 120.0f);
      p.frames[i].pitch_hz = kWander[i % std::size(kWander)];
      p.frames[i].pitch_peakiness = 3.0f;
    }
    p.hat_with_body(ghost, c.low_mid_rise, 0.01f, c.low_mid_mag);
    p.frames[ghost].low_rise = 0.08f;
    p.expect_ghost(c.snare);
  }
}

TEST(DrumHits, AHatPeakInAFallingRingIsTheStrokeBefore) {
  // A stroke at frame 20 whose cymbal band rings on (presence falling by `decay` a
  // frame), and a hat-flux peak with its own presence rise 8 frames (46 ms, past the
  // hats' 34 ms re-trigger gap) later. Where the ring only decays there, the peak is
  // the stroke's hat read again; where it rises above the level before, it is a stroke.
  // A crash's slow ring (its stroke rising 0.6) keeps the open hat read in it: another
  // cymbal than the one the stroke wrote. An open hat's ring that stops at frame 40
  // reads as a closed hat at the second peak: the same hi-hat, so it is dropped. The
  // hi-hat's articulations are compared as one piece.
  struct Case {
    const char* name;
    bool cymbal_first;     // the stroke writes a cymbal (else a snare alone)
    float second_level;    // presence at the second peak; 0: the ring's own
    float decay;           // the ring's fall per frame
    float first_rise;      // the stroke's presence rise
    std::size_t ring_end;  // the ring's last frame
    std::vector<DrumPiece> want_families;
  };
  constexpr DrumPiece kHat = DrumPiece::closed_hat;
  const Case cases[] = {
      {"ring of a hat", true, 0.0f, 0.9f, 0.1f, 119, {kHat}},
      {"a stroke in the ring", true, 0.6f, 0.9f, 0.1f, 119, {kHat, kHat}},
      {"ring of a snare alone", false, 0.0f, 0.9f, 0.1f, 119, {DrumPiece::snare, kHat}},
      {"ring of a crash", true, 0.0f, 0.995f, 0.6f, 119, {DrumPiece::crash, kHat}},
      {"ring of an open hat", true, 0.0f, 0.97f, 0.1f, 40, {kHat}},
  };
  const auto family = [](DrumPiece piece) {
    return piece == DrumPiece::open_hat || piece == DrumPiece::pedal_hat ? DrumPiece::closed_hat
                                                                         : piece;
  };
  for (const Case& c : cases) {
    Pattern p(120);
    if (c.cymbal_first) {
      p.closed_hat(20, 256 * 20 + 1000);
      p.frames[20].presence_rise = c.first_rise;
    } else {
      p.snare(20, 256 * 20 + 1000);
    }
    for (std::size_t i = 21; i <= c.ring_end; ++i)
      p.frames[i].presence_mag = 0.5f * std::pow(c.decay, static_cast<float>(i - 20));
    p.frames[28].hat_flux = 1.0f;
    p.frames[28].presence_rise = 0.1f;
    if (c.second_level > 0.0f) p.frames[28].presence_mag = c.second_level;
    p.samples[256 * 28 + 1000] = 1.0f;
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(family(e.piece));
    EXPECT_EQ(got, c.want_families) << c.name;
  }
}

TEST(DrumHits, ACymbalsSecondSwellInASnaresRingWritesNoHat) {
  // A snare struck with a ride at frame 20, and a hat-flux peak with its own presence
  // rise 7 frames (40 ms) later, in the ride's wash. Where the cymbal level over the
  // peak's frames only falls from the frames before, the peak is the stroke's ring
  // swelling again and writes no hat; a hat struck there raises it and is written.
  struct Case {
    const char* name;
    float swell;             // the cymbal level of the peak's frames over the frames before
    std::size_t hats_after;  // hi-hats written after the stroke
  };
  const Case cases[] = {
      {"the ring carrying on", 0.85f, 0},
      {"a hat struck into the ring", 1.3f, 1},
  };
  constexpr std::size_t kStroke = 20, kSwell = 27;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(120);
    p.snare(kStroke, 256 * kStroke + 1000);
    p.ride(kStroke);
    p.frames[kSwell].hat_flux = 1.0f;
    p.frames[kSwell].presence_rise = 0.1f;
    for (std::size_t i = kSwell - 1; i <= kSwell + 3; ++i) {
      p.frames[i].presence_mag *= c.swell;
      p.frames[i].air_mag *= c.swell;
    }
    p.samples[256 * kSwell + 1000] = 1.0f;
    const std::vector<DrumScoreEvent> events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
    ASSERT_FALSE(events.empty());
    const std::size_t hats = static_cast<std::size_t>(
        std::ranges::count_if(events, [&](const DrumScoreEvent& e) {
          return e.timestampMs > events.front().timestampMs &&
                 (e.piece == DrumPiece::closed_hat || e.piece == DrumPiece::open_hat ||
                  e.piece == DrumPiece::pedal_hat);
        }));
    EXPECT_EQ(hats, c.hats_after);
  }
}

TEST(DrumHits, ALoneHatOfADarkRecordingIsTheSticksClosedHat) {
  // A kick, then lone hats that sound dark, short and with weak air over upper-mid: the
  // pedal's chick in a bright take. In a dark take (a lowpassed mix, the cymbal band's
  // flux faint) every hat sounds so, and the lone hats are the stick's closed hats.
  struct Case {
    const char* what;
    float hat_flux;
    DrumPiece want;
  };
  const Case cases[] = {
      {"a bright take", 0.2f, DrumPiece::pedal_hat},
      {"a dark take", 0.005f, DrumPiece::closed_hat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pattern p(90);
    // The band never falls silent between the strokes: their rings and the room.
    for (std::size_t i = 0; i < p.frames.size(); ++i) {
      p.frames[i].hat_flux = i % 2 ? 0.0012f : 0.0009f;
      p.frames[i].presence_mag = 0.001f;
    }
    p.frames[20].kick_flux = 1.0f;
    for (std::size_t i = 19; i <= 26; ++i) p.frames[i].deep_mag = 0.5f;
    p.samples[256 * 20 + 1000] = 1.0f;
    for (std::size_t at : {40u, 60u}) {
      p.frames[at].hat_flux = c.hat_flux;
      p.frames[at + 1].presence_rise = 0.05f;
      for (std::size_t i = at; i <= at + 3; ++i) {
        p.frames[i].presence_mag = 0.03f;
        p.frames[i].centroid_hz = 5000.0f;
        p.frames[i].air_rms = 0.1f;
        p.frames[i].upper_mid_rms = 1.0f;
      }
      p.samples[256 * at + 1000] = 1.0f;
    }
    EXPECT_EQ(p.pieces_from(40), (std::vector<DrumPiece>{c.want, c.want}));
  }
}

TEST(DrumHits, AHatStruckWithAKickOfADarkRecordingIsKept) {
  // Kicks, one struck with a hat whose attack is a faint trace of the kick's and brings
  // no air: in a bright take the kick's own beater in the cymbal bands. In a dark take (a
  // lowpassed mix, the cymbal band's flux faint) every hat over a kick reads so, and the
  // cymbal peak there is the hat.
  struct Case {
    const char* what;
    float hat_flux;
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a bright take", 0.2f, {DrumPiece::kick}},
      {"a dark take", 0.005f, {DrumPiece::kick, DrumPiece::closed_hat}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pattern p(90);
    // The band never falls silent between the strokes: their rings and the room.
    for (std::size_t i = 0; i < p.frames.size(); ++i) {
      p.frames[i].hat_flux = i % 2 ? 0.0012f : 0.0009f;
      p.frames[i].presence_mag = 0.001f;
    }
    for (std::size_t at : {20u, 60u}) p.kick(at, 256 * at + 1000);
    p.frames[60].hat_flux = c.hat_flux;
    p.frames[61].presence_rise = 0.005f;
    for (std::size_t i = 60; i <= 63; ++i) p.frames[i].presence_mag = 0.03f;
    EXPECT_EQ(p.pieces_from(60), c.want);
  }
}

TEST(DrumHits, AHatUnderACrashsWashRisesOutOfTheWashItself) {
  // A crash at frame 20 whose sizzle flux swings between 0.10 and 0.13 while its
  // ring decays by `decay` a frame, and a quiet hat at frame `at` (flux 0.27, 2.1
  // times the wash's flux, its cymbal level rising). The crash's flux (5.0) lifts
  // the band's floor over the hat; read against the wash it is a closed hat, its
  // sustain being the wash's. A swing of the wash's own flux, a level that only
  // falls, a ring that has died away (no wash) or the crash's own first 100 ms give
  // no hat. A level held on for 260 ms, which would read open, is the wash's too; so
  // is the air of a wash that brings some (`air`, its share of the level), where the
  // hat lifts it no more than its level. A hat barely over the wash whose air rings
  // on brighter than that (`air_gain`), the wash darkening as it decays, is the hat
  // struck open.
  struct Case {
    const char* name;
    std::size_t at;
    float flux;
    float level_gain;  // the hat's cymbal level over the ring's
    std::size_t held;  // the frames after `at` that keep that gain
    float decay;
    float air, air_gain;
    std::optional<DrumPiece> want;  // none: no hat
  };
  const Case cases[] = {
      {"a hat under the wash", 100, 0.27f, 1.2f, 2, 0.995f, 0.0f, 1.0f, DrumPiece::closed_hat},
      {"a hat whose level holds", 100, 0.27f, 2.0f, 45, 0.995f, 0.0f, 1.0f, DrumPiece::closed_hat},
      {"a held hat lifting the air as its level", 100, 0.27f, 1.2f, 45, 0.995f, 0.2f, 1.2f,
       DrumPiece::closed_hat},
      {"a held hat whose air rings bright", 100, 0.27f, 1.2f, 45, 0.995f, 0.2f, 1.6f,
       DrumPiece::open_hat},
      {"a swing of the wash", 100, 0.19f, 1.2f, 2, 0.995f, 0.0f, 1.0f, std::nullopt},
      {"a level that only falls", 100, 0.27f, 1.0f, 2, 0.995f, 0.0f, 1.0f, std::nullopt},
      {"a ring died away", 100, 0.27f, 1.2f, 2, 0.96f, 0.0f, 1.0f, std::nullopt},
      {"inside the crash's build", 34, 0.27f, 1.2f, 2, 0.995f, 0.0f, 1.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    Pattern p(200);
    p.closed_hat(20, 256 * 20 + 1000);
    p.frames[20].hat_flux = 5.0f;
    p.frames[20].presence_rise = 0.6f;
    for (std::size_t i = 21; i < 200; ++i) {
      p.frames[i].presence_mag = 0.5f * std::pow(c.decay, static_cast<float>(i - 20));
      p.frames[i].air_mag = c.air * p.frames[i].presence_mag;
      p.frames[i].hat_flux = i % 2 == 0 ? 0.10f : 0.13f;
    }
    p.frames[c.at].hat_flux = c.flux;
    p.frames[c.at].presence_rise = 0.05f;
    for (std::size_t i = c.at; i <= c.at + c.held; ++i) {
      p.frames[i].presence_mag *= c.level_gain;
      p.frames[i].air_mag *= c.air_gain;
    }
    p.samples[256 * c.at + 1000] = 0.5f;
    const std::uint64_t crash_ms = (256 * 20 + 1000) * 1000 / kRate;
    std::vector<DrumPiece> later;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs > crash_ms + 20) later.push_back(e.piece);
    EXPECT_EQ(later, c.want ? std::vector<DrumPiece>{*c.want} : std::vector<DrumPiece>{}) << c.name;
  }
}

TEST(DrumHits, ACrashOnAKickRingsOnPastTheNextKick) {
  // A cymbal on a kick at frame 60 (peak 0.5), a kick alone 87 ms on (frame 75) cutting
  // its hold, and a hat on a kick at frame 90. A crash's wash rings on through the next
  // kick far over the ring it was struck into: the crash. A closed hat's sizzle dies
  // before it, and a cymbal struck into a wash of its own level, as a cymbal ridden on
  // the beat is, stands no higher than that wash: both are left the closed hat. The
  // next kick's beater may lift a hat's peak over the wash (up to 2.3 times it) and the
  // crash is still read past it; a hat the stick strikes there (9 times it) is a stroke
  // of its own, and the crash is not read past it.
  struct Case {
    const char* name;
    float bed;    // the cymbal level sounding before the stroke
    float ring;   // its level from the frame after the stroke on
    float decay;  // a frame, of that level
    float click;  // the hat's peak written on the next kick; 0 for none
    DrumPiece want;
  };
  const Case cases[] = {
      {"a crash's wash", 0.05f, 0.35f, 1.0f, 0.0f, DrumPiece::crash},
      {"a crash's wash, a click on the next kick", 0.05f, 0.35f, 1.0f, 0.5f, DrumPiece::crash},
      {"a crash's wash, a click twice over it", 0.05f, 0.35f, 1.0f, 0.8f, DrumPiece::crash},
      {"a crash's wash, a hat struck on the next kick", 0.05f, 0.35f, 1.0f, 3.2f,
       DrumPiece::closed_hat},
      {"a closed hat's sizzle", 0.05f, 0.35f, 0.7f, 0.0f, DrumPiece::closed_hat},
      {"struck into its own wash", 0.3f, 0.35f, 1.0f, 0.0f, DrumPiece::closed_hat},
  };
  for (const Case& c : cases) {
    Pattern p(200);
    for (std::size_t i = 40; i < 60; ++i) p.frames[i].presence_mag = c.bed;
    for (std::size_t n : {60u, 90u}) {
      p.kick(n, 256 * n + 1000);
      p.closed_hat(n, 256 * n + 1000);
    }
    p.kick(75, 256 * 75 + 1000);
    // Each kick's ring falls away before the next one, so the next rises out of it.
    for (std::size_t n : {75u, 90u})
      for (std::size_t i = n - 4; i < n; ++i) p.frames[i].deep_mag = 0.01f;
    for (std::size_t i = 61; i < 90; ++i)
      p.frames[i].presence_mag =
          std::max(c.bed, c.ring * std::pow(c.decay, static_cast<float>(i - 61)));
    if (c.click > 0.0f) {
      p.closed_hat(75, 256 * 75 + 1000);
      p.frames[75].presence_mag = c.click;
    }
    const std::uint64_t at_ms = (256 * 60 + 1000) * 1000 / kRate;
    std::vector<DrumPiece> cymbals;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (is_cymbal(e.piece) && e.timestampMs + 20 >= at_ms && e.timestampMs <= at_ms + 20)
        cymbals.push_back(e.piece);
    EXPECT_EQ(cymbals, std::vector<DrumPiece>{c.want}) << c.name;
  }
}

TEST(DrumHits, AnOpenHatStruckIntoAClosedHatsRingIsOpen) {
  // A closed hat on a kick at frame 20 (peak 0.5) whose sizzle holds 0.25 for 87 ms
  // and falls away, leaving a long ring at 0.12 (decaying 0.999 a frame) with its flux
  // swinging between 0.10 and 0.13, as a long-ringing kit's closed hat does; a quiet
  // hat at frame 100 found only against that ring (flux 0.27, a ride's bright presence
  // over little air, so that the ring's sustain reads it as a ride), its level `gain`
  // times the ring's over the `held` frames after it. A hat that rings on well over the
  // closed hat's ring it was struck into is that hat struck open. One whose level holds
  // only as long as its attack is closed; so is one that barely rises over the ring
  // (the ring lends it its sustain), and any hat in a crash's wash. So it is where the
  // hat at frame 20 was struck with a snare, after a closed hat struck alone (frame 6):
  // the wires lend it a ride's sustain, and it is read as a ride until the cymbals
  // struck alone around it tell it the closed hat.
  struct Case {
    const char* name;
    float gain;
    std::size_t held;
    bool crash_before;  // the stroke at frame 20 is a crash, alone, ringing on
    DrumPiece want;
    bool snare = false;  // the stroke at frame 20 is a snare with the hat, no kick
  };
  const Case cases[] = {
      {"struck open", 3.0f, 45, false, DrumPiece::open_hat},
      {"struck closed", 3.0f, 2, false, DrumPiece::closed_hat},
      {"barely over the ring", 1.6f, 45, false, DrumPiece::closed_hat},
      {"in a crash's wash", 3.0f, 45, true, DrumPiece::closed_hat},
      {"struck open after a snare", 3.0f, 45, false, DrumPiece::open_hat, true},
  };
  const auto hat_ring = [](std::size_t i) {
    return i <= 35 ? 0.25f : 0.12f * std::pow(0.999f, static_cast<float>(i - 20));
  };
  const auto crash_ring = [](std::size_t i) {
    return 0.5f * std::pow(0.995f, static_cast<float>(i - 20));
  };
  for (const Case& c : cases) {
    Pattern p(200);
    p.closed_hat(20, 256 * 20 + 1000);
    if (!c.crash_before && !c.snare) p.kick(20, 256 * 20 + 1000);
    if (c.snare) {
      p.closed_hat(6, 256 * 6 + 1000);
      // A backbeat's crack and its wires ringing 60 ms, its hat bright over little air.
      p.snare(20, 256 * 20 + 1000);
      p.frames[20].low_mid_rise = 0.4f;
      p.frames[20].upper_mid_rise = 0.4f;
      p.frames[20].upper_mid_mag = 0.4f;
      p.frames[20].low_mid_mag = 0.4f;
      for (std::size_t i = 21; i <= 30; ++i) {
        p.frames[i].low_mid_mag = 0.2f;
        p.frames[i].upper_mid_mag = 0.2f;
      }
      p.frames[20].presence_rms = 1.0f;
      p.frames[20].air_rms = 0.1f;
      p.frames[20].air_rms_rise = 0.01f;
    }
    p.frames[20].hat_flux = 5.0f;
    p.frames[20].presence_rise = 0.6f;
    for (std::size_t i = 21; i < 200; ++i) {
      p.frames[i].presence_mag = c.crash_before ? crash_ring(i) : hat_ring(i);
      p.frames[i].hat_flux = i % 2 == 0 ? 0.10f : 0.13f;
    }
    p.frames[100].hat_flux = 0.27f;
    p.frames[100].presence_rise = 0.05f;
    p.frames[100].presence_rms = 1.0f;
    p.frames[100].air_rms = 0.1f;
    p.frames[100].air_rms_rise = 0.01f;
    for (std::size_t i = 100; i <= 100 + c.held; ++i) p.frames[i].presence_mag *= c.gain;
    p.samples[256 * 100 + 1000] = 0.5f;
    std::vector<DrumPiece> cymbals;
    const std::uint64_t first_ms = (256 * 20 + 1000) * 1000 / kRate;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (is_cymbal(e.piece) && e.timestampMs + 20 >= first_ms) cymbals.push_back(e.piece);
    ASSERT_EQ(cymbals.size(), 2u) << c.name;
    EXPECT_EQ(cymbals[0], c.crash_before ? DrumPiece::crash : DrumPiece::closed_hat) << c.name;
    EXPECT_EQ(cymbals[1], c.want) << c.name;
  }
}

TEST(DrumHits, AnOpenHatStruckAfterTheFootClosedItOnAKickIsOpen) {
  // A hat struck open alone at frame 20 (read as a ride) rings at 0.2 up to a kick at
  // frame 62 that brings no cymbal attack and cuts the ring off: the foot closed the hat
  // on the kick, written as a closed hat of no peak of its own. A long-ringing closed
  // hat's ring goes on at 0.12 (decaying 0.999 a frame, its flux swinging between 0.10
  // and 0.13), and a quiet hat at frame 110 is found only against it, its level 3 times
  // the ring's over the `held` frames after it. The ring it falls into is the closed
  // hat's on the kick, not the open hat's it choked: ringing on well over it, the hat is
  // struck open; dying with its attack, closed.
  struct Case {
    const char* name;
    std::size_t held;
    DrumPiece want;
  };
  const Case cases[] = {
      {"struck open", 45, DrumPiece::open_hat},
      {"struck closed", 2, DrumPiece::closed_hat},
  };
  constexpr std::size_t kKick = 62, kHat = 110;
  for (const Case& c : cases) {
    Pattern p(220);
    p.closed_hat(20, 256 * 20 + 1000);
    p.frames[20].hat_flux = 5.0f;
    p.frames[20].presence_rise = 0.6f;
    p.frames[20].presence_rms = 1.0f;
    p.frames[20].air_rms = 0.1f;
    p.frames[20].air_rms_rise = 0.01f;
    for (std::size_t i = 21; i <= kKick; ++i) {
      p.frames[i].presence_mag = 0.2f;
      p.frames[i].air_mag = 0.1f;
    }
    p.kick(kKick, 256 * kKick + 1000);
    for (std::size_t i = kKick + 1; i < 220; ++i) {
      p.frames[i].presence_mag = 0.12f * std::pow(0.999f, static_cast<float>(i - kKick));
      p.frames[i].hat_flux = i % 2 == 0 ? 0.10f : 0.13f;
    }
    p.frames[kHat].hat_flux = 0.27f;
    p.frames[kHat].presence_rise = 0.05f;
    p.frames[kHat].presence_rms = 1.0f;
    p.frames[kHat].air_rms = 0.1f;
    p.frames[kHat].air_rms_rise = 0.01f;
    for (std::size_t i = kHat; i <= kHat + c.held; ++i) p.frames[i].presence_mag *= 3.0f;
    p.samples[256 * kHat + 1000] = 0.5f;
    std::vector<DrumPiece> at_kick, at_hat;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      const std::uint64_t kick_ms = 1000 * (256 * kKick + 1000) / kRate;
      if (e.timestampMs + 20 >= kick_ms && e.timestampMs < kick_ms + 20) at_kick.push_back(e.piece);
      if (e.timestampMs + 20 >= 1000 * (256 * kHat + 1000) / kRate) at_hat.push_back(e.piece);
    }
    EXPECT_EQ(at_kick, (std::vector{DrumPiece::kick, DrumPiece::closed_hat})) << c.name;
    EXPECT_EQ(at_hat, std::vector{c.want}) << c.name;
  }
}

TEST(DrumHits, AQuietHatInAnAccentsWashIsToldByTheAirBandsTop) {
  // A crash at frame 20 (on a kick, or alone as an offbeat's open hat) whose sizzle
  // flux swings between 0.10 and 0.13, and a quiet hat at frame 100 whose flux rises
  // only `flux` (inside what a wash's swing may reach); its stick's tick lifts the
  // air band's top `tick` times over the wash's there. Only the tick in an accent's
  // wash tells the hat; a flux that stays at the wash's swing does not.
  struct Case {
    const char* name;
    bool kick_under_crash;
    float flux;
    float tick;
    bool want_hat;
  };
  const Case cases[] = {
      {"a tick in the accent's wash", true, 0.17f, 2.0f, true},
      {"no tick", true, 0.17f, 1.0f, false},
      {"a tick in an open hat's ring", false, 0.17f, 2.0f, false},
      {"a tick at the wash's swing", true, 0.13f, 2.0f, false},
  };
  for (const Case& c : cases) {
    Pattern p(200);
    p.closed_hat(20, 256 * 20 + 1000);
    p.frames[20].hat_flux = 5.0f;
    p.frames[20].presence_rise = 0.6f;
    if (c.kick_under_crash) p.kick(20, 256 * 20 + 1000);
    for (std::size_t i = 21; i < 200; ++i) {
      p.frames[i].presence_mag = 0.5f * std::pow(0.995f, static_cast<float>(i - 20));
      p.frames[i].hat_flux = i % 2 == 0 ? 0.10f : 0.13f;
      p.frames[i].top_air_mag = 0.1f;
    }
    p.frames[100].hat_flux = c.flux;
    p.frames[100].presence_rise = 0.05f;
    for (std::size_t i = 100; i <= 102; ++i) p.frames[i].presence_mag *= 1.2f;
    for (std::size_t i = 98; i <= 101; ++i) p.frames[i].top_air_mag *= c.tick;
    p.samples[256 * 100 + 1000] = 0.5f;
    const std::uint64_t crash_ms = (256 * 20 + 1000) * 1000 / kRate;
    std::vector<DrumPiece> later;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs > crash_ms + 20) later.push_back(e.piece);
    EXPECT_EQ(later,
              c.want_hat ? std::vector<DrumPiece>{DrumPiece::closed_hat} : std::vector<DrumPiece>{})
        << c.name;
  }
}

TEST(DrumHits, AQuietHatInACrashsWashIsToldByItsSheen) {
  // A cymbal on a kick at frame 180 (a crash, or a ride after four rides struck alone)
  // whose sizzle flux swings between 0.10 and 0.13 while its wash decays, and a quiet
  // hat at frame 260 whose flux and air band's top stay inside the wash's swings; only
  // its stick's sheen (the very top of the spectrum, where the wash has decayed) rises
  // `sheen` times over the wash's there for two frames. In a crash's wash that tells
  // the hat; a ride keeps its sheen and its ring swells there with nothing struck, and
  // without an accent (a lone cymbal, an offbeat's open hat) the wash's sheen is not
  // read at all. A hat struck alone four frames after a sheen in a ride's wash, within
  // the cymbals' re-trigger gap, is still found: the sheen, itself no hat there, must
  // not keep it out. A wash whose top band a lossy codec starved (`bed`, its sheen over
  // the air band's top) lends a trace there a rise it does not have. A loud hi-hat on
  // the kick (`hat`: no crash or ride written at all) rings on too: a soft hat's sheen
  // in that ring is the hat struck again, not the loud one's ring, though its cymbal
  // level stays under that ring; a ride played before the hats came back has no wash
  // there. Nor has a backbeat's hat struck with its snare after a hat struck alone
  // (`backbeat`, no kick, the crack alone stirring the kick band): the wires lend it a
  // ride's sustain and it reads as a ride until the hats around it are read, but it is
  // the hi-hat ringing, and a big room carries that ring into the soft hat after it.
  struct Case {
    const char* name;
    bool ride;
    bool kick_under_cymbal;
    float sheen;
    std::size_t struck;  // frames after the sheen a hat is struck alone (0: none)
    std::vector<DrumPiece> want_later;
    float bed = 0.1f;
    bool hat = false;
    bool rides_before = false;  // with `hat`: rides, then closed hats struck alone before
    bool backbeat = false;      // with `hat`: a closed hat alone, then the hat with a snare
  };
  const Case cases[] = {
      {"a sheen in a crash's wash", false, true, 2.5f, 0, {DrumPiece::closed_hat}},
      {"no sheen", false, true, 1.0f, 0, {}},
      {"a sheen under the wash's rise", false, true, 1.5f, 0, {}},
      {"a sheen in a ride's wash", true, true, 2.5f, 0, {}},
      {"a sheen in an open hat's ring", false, false, 2.5f, 0, {}},
      {"a hat struck alone beside a sheen in a ride's wash", true, true, 2.5f, 4,
       {DrumPiece::closed_hat}},
      {"a sheen out of a wash with its top band starved", false, true, 2.5f, 0, {}, 0.01f},
      {"a sheen in a loud hi-hat's ring", false, true, 2.5f, 0, {DrumPiece::closed_hat}, 0.1f,
       true},
      {"no sheen in a loud hi-hat's ring", false, true, 1.0f, 0, {}, 0.1f, true},
      {"a sheen in a loud hi-hat's ring, the ride played long before", false, true, 2.5f, 0,
       {DrumPiece::closed_hat}, 0.1f, true, true},
      {"a sheen in a backbeat hat's ring", false, false, 2.5f, 0, {DrumPiece::closed_hat}, 0.1f,
       true, false, true},
  };
  constexpr std::size_t kCymbal = 180, kHat = 260;
  for (const Case& c : cases) {
    Pattern p(340);
    if (c.ride) {
      for (std::size_t n = 20; n < kCymbal; n += 40) p.ride(n);
      p.ride(kCymbal);
    } else if (c.hat) {
      if (c.rides_before) {
        for (std::size_t n : {20, 60}) p.ride(n);
        for (std::size_t n : {110, 145}) p.closed_hat(n, 256 * n + 1000);
      }
      p.closed_hat(kCymbal, 256 * kCymbal + 1000);
      if (c.backbeat) {
        p.closed_hat(145, 256 * 145 + 1000);
        // The snare's crack and its wires ringing 60 ms, its hat bright over little air.
        p.snare(kCymbal, 256 * kCymbal + 1000);
        p.frames[kCymbal].low_mid_rise = 0.4f;
        p.frames[kCymbal].upper_mid_rise = 0.4f;
        p.frames[kCymbal].upper_mid_mag = 0.4f;
        p.frames[kCymbal].low_mid_mag = 0.4f;
        for (std::size_t i = kCymbal + 1; i <= kCymbal + 10; ++i) {
          p.frames[i].low_mid_mag = 0.2f;
          p.frames[i].upper_mid_mag = 0.2f;
        }
        p.frames[kCymbal].presence_rms = 1.0f;
        p.frames[kCymbal].air_rms = 0.1f;
        p.frames[kCymbal].air_rms_rise = 0.01f;
        // The crack stirs the kick band a little, no drum under it: an accent, no kick.
        p.frames[kCymbal].kick_flux = 0.3f;
      }
    } else {
      p.closed_hat(kCymbal, 256 * kCymbal + 1000);
      p.frames[kCymbal].hat_flux = 5.0f;
      p.frames[kCymbal].presence_rise = 0.6f;
    }
    if (c.kick_under_cymbal) p.kick(kCymbal, 256 * kCymbal + 1000);
    for (std::size_t i = kCymbal + 1; i < 340; ++i) {
      const float decay = std::pow(0.995f, static_cast<float>(i - kCymbal));
      // A ride's wash keeps its bright presence over little air.
      p.frames[i].presence_mag = (c.ride || c.backbeat ? 0.2f : 0.5f) * decay;
      if (c.ride || c.backbeat) p.frames[i].air_mag = 0.1f * decay;
      p.frames[i].hat_flux = i % 2 == 0 ? 0.10f : 0.13f;
      p.frames[i].top_air_mag = 0.1f;
      p.frames[i].sheen_mag = c.bed * p.frames[i].top_air_mag;
    }
    p.frames[kHat].hat_flux = 0.13f;
    p.frames[kHat].presence_rise = 0.05f;
    for (std::size_t i = kHat; i <= kHat + 1; ++i) p.frames[i].sheen_mag *= c.sheen;
    p.samples[256 * kHat + 1000] = 0.5f;
    if (c.struck > 0) {
      const std::size_t at = kHat + c.struck;
      p.frames[at].hat_flux = 0.17f;
      p.frames[at].presence_rise = 0.05f;
      for (std::size_t i = at; i <= at + 2; ++i) {
        p.frames[i].presence_mag *= 3.0f;
        p.frames[i].air_mag *= 3.0f;
      }
      p.samples[256 * at + 1000] = 0.5f;
    }
    const std::vector<DrumPiece> later = p.pieces_from(kCymbal + 10);
    EXPECT_EQ(later, c.want_later) << c.name;
    if (c.backbeat) {  // the backbeat's hat, once the hats around it are read, is closed
      std::vector<DrumPiece> want{DrumPiece::snare, DrumPiece::closed_hat};
      want.insert(want.end(), c.want_later.begin(), c.want_later.end());
      EXPECT_EQ(p.pieces_from(kCymbal - 10), want) << c.name;
    } else if (c.hat) {  // the loud hat itself rings on as a hi-hat struck open on its kick
      std::vector<DrumPiece> want{DrumPiece::kick, DrumPiece::open_hat};
      want.insert(want.end(), c.want_later.begin(), c.want_later.end());
      EXPECT_EQ(p.pieces_from(kCymbal - 10), want) << c.name;
    }
  }
}

TEST(DrumHits, ASheenInARidesWashBoundsNoRunOfRides) {
  // A take keeping time on the ride: four rides struck alone from frame 20, a ride on a
  // kick at frame 180 that reads as a ride at once (its air over its presence, a
  // tonal ping), whose wash's sizzle flux swings between 0.10 and 0.13; a stroke at
  // frame 215 in that wash lifting the cymbal level a little, then two rides struck
  // alone and a closed hat. A hat struck there (its flux rising out of the wash) bounds
  // the two rides with the closed hat: the figure of open hats between closed ones. A
  // rise of the ride's own sheen there is no hat, and must not bound them before it is
  // dropped: they stay rides. Nor does it end the ride's stroke before it: the ride at
  // 180 is read on to the next stroke struck (`next_after_ride`), as a hat struck
  // there ends it.
  struct Case {
    const char* name;
    float flux;
    float sheen;
    std::vector<DrumPiece> want_later;
    std::size_t next_after_ride;
  };
  const Case cases[] = {
      {"a hat struck in the ride's wash", 0.27f, 1.0f,
       {DrumPiece::closed_hat, DrumPiece::open_hat, DrumPiece::open_hat, DrumPiece::closed_hat},
       215},
      {"a sheen in the ride's wash", 0.13f, 2.5f,
       {DrumPiece::ride, DrumPiece::ride, DrumPiece::closed_hat}, 260},
  };
  constexpr std::size_t kRide = 180, kStroke = 215;
  for (const Case& c : cases) {
    Pattern p(420);
    for (std::size_t n = 20; n < kRide; n += 40) p.ride(n);
    p.ride(kRide);
    p.kick(kRide, 256 * kRide + 1000);
    p.frames[kRide].presence_rms = 0.3f;
    p.frames[kRide].air_rms = 1.0f;
    p.frames[kRide].presence_flatness = 0.3f;
    for (std::size_t i = kRide + 1; i < 255; ++i) p.frames[i].hat_flux = i % 2 == 0 ? 0.10f : 0.13f;
    for (PercussionFrame& f : p.frames) {
      f.top_air_mag = 0.1f;
      f.sheen_mag = 0.01f;
    }
    p.frames[kStroke].hat_flux = c.flux;
    p.frames[kStroke].presence_rise = 0.05f;
    for (std::size_t i = kStroke; i <= kStroke + 1; ++i) {
      p.frames[i].presence_mag *= 1.1f;
      p.frames[i].sheen_mag *= c.sheen;
    }
    p.samples[256 * kStroke + 1000] = 0.5f;
    p.ride(260);
    p.ride(300);
    p.closed_hat(340, 256 * 340 + 1000);
    EXPECT_EQ(p.pieces_from(kStroke - 5), c.want_later) << c.name;
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    const auto ride = std::ranges::find_if(found, [&](const OnsetCandidate& k) {
      return k.frame + 2 >= kRide && k.frame <= kRide + 2;
    });
    ASSERT_NE(ride, found.end()) << c.name;
    EXPECT_NEAR(static_cast<double>(ride->context.next_attack_frame),
                static_cast<double>(c.next_after_ride), 2.0)
        << c.name;
  }
}

// A kick at frame `kick_at` (its onset 1000 samples into the frame) and a ride read at
// frame `ride_at` that reads as a ride at once.
void add_kick_ride_stroke(Pattern& p, std::size_t kick_at, std::size_t ride_at) {
  p.ride(ride_at);
  p.kick(kick_at, 256 * kick_at + 1000);
  p.frames[ride_at].presence_rms = 0.3f;
  p.frames[ride_at].air_rms = 1.0f;
  p.frames[ride_at].presence_flatness = 0.3f;
}

// A ride groove of `strokes` kick + ride strokes `apart` frames apart from frame `first`
// (the kick's onset 1000 samples into its frame), the foot on every other one: every
// stroke's `cymbal` is written and `want` pedal hats, each within 20 ms of a foot's
// stroke.
void expect_pedals_on_the_foots_strokes(const Pattern& p, const char* name, std::size_t first,
                                        std::size_t apart, std::size_t strokes, std::size_t want,
                                        DrumPiece cymbal = DrumPiece::ride) {
  std::vector<std::uint64_t> pedals;
  std::size_t rides = 0;
  for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
    if (e.piece == DrumPiece::pedal_hat) pedals.push_back(e.timestampMs);
    if (e.piece == cymbal) ++rides;
  }
  EXPECT_EQ(rides, strokes) << name;
  ASSERT_EQ(pedals.size(), want) << name;
  for (std::size_t k = 0; k < pedals.size(); ++k) {
    const std::size_t n = first + apart * (2 * k + 1);
    EXPECT_NEAR(static_cast<double>(pedals[k]), (256.0 * n + 1000) * 1000 / kRate, 20.0) << name;
  }
}

TEST(DrumHits, TheFootsChickUnderARideOnAKickRingsOnInTheSheen) {
  // A ride groove: twelve strokes 40 frames apart, each a kick with a ride that reads as
  // a ride at once. On every other stroke the foot closes the hat too, its noise ringing
  // on in the sheen band 30-50 ms after the onset `chick` times over the take's other
  // strokes, where the ride's ping has gone. The foot's strokes are written with the
  // pedal hat beside the ride; a take whose strokes all ring alike writes none. A ride
  // struck hard with the kick on every beat rings on as long as a crash (its presence
  // held at `wash` for `rings` frames, its presence at the stroke as loud as its air)
  // and is read as one on every stroke: the foot is read under it all the same. A chick
  // landing late makes an onset of its own `chick_onset` frames on (19 ms after the
  // kick), read as the ride again inside its re-trigger gap, so it writes nothing: the
  // foot's ring is read on past it.
  struct Case {
    const char* name;
    float chick;
    std::size_t apart;
    float presence;  // the stroke's presence over its air
    float wash;      // presence level of the cymbal's ring
    std::size_t rings;
    DrumPiece cymbal;
    std::size_t chick_onset;  // 0: none
    std::size_t want_pedals;
  };
  const Case cases[] = {
      {"the foot on every other stroke", 3.0f, 40, 0.3f, 0.0f, 0, DrumPiece::ride, 0, 6},
      {"no foot", 1.0f, 40, 0.3f, 0.0f, 0, DrumPiece::ride, 0, 0},
      {"the foot under a cymbal read as a crash", 3.0f, 80, 1.0f, 0.5f, 60, DrumPiece::crash, 0,
       6},
      {"no foot under a cymbal read as a crash", 1.0f, 80, 1.0f, 0.5f, 60, DrumPiece::crash, 0,
       0},
      {"the foot's chick with an onset of its own", 3.0f, 40, 0.3f, 0.0f, 0, DrumPiece::ride, 6,
       6},
      {"an onset behind the stroke, no foot", 1.0f, 40, 0.3f, 0.0f, 0, DrumPiece::ride, 6, 0},
  };
  constexpr std::size_t kFirst = 20, kStrokes = 12;
  for (const Case& c : cases) {
    Pattern p(kFirst + c.apart * kStrokes + 60);
    for (PercussionFrame& f : p.frames) f.sheen_mag = 0.01f;
    for (std::size_t k = 0; k < kStrokes; ++k) {
      const std::size_t n = kFirst + c.apart * k;
      add_kick_ride_stroke(p, n, n);
      p.frames[n].presence_rms = c.presence;
      for (std::size_t i = n + 1; i <= n + c.rings && i < p.frames.size(); ++i)
        p.frames[i].presence_mag = c.wash;
      if (k % 2 == 1) {
        for (std::size_t i = n + 5; i <= n + 9; ++i) p.frames[i].sheen_mag *= c.chick;
        if (c.chick_onset != 0) {
          const std::size_t at = n + c.chick_onset;
          p.ride(at);
          p.samples[256 * at + 1000] = 0.0f;
          p.samples[256 * at + 300] = 1.0f;
        }
      }
    }
    expect_pedals_on_the_foots_strokes(p, c.name, kFirst, c.apart, kStrokes, c.want_pedals,
                                       c.cymbal);
  }
}

TEST(DrumHits, TheFootsChickHeardOnlyAboveTheSheenIsWrittenBesideTheRide) {
  // A ride groove: twelve strokes 40 frames apart, each a kick with a ride that reads as
  // a ride at once, the ride's wash a 10 kHz tone with a faint 21 kHz partial. On every
  // other stroke the foot closes the hat, its noise lifting the 21 kHz partial `chick`
  // times 9-16 frames on, the sheen band holding nothing of it. The foot's strokes are
  // written with the pedal hat beside the ride; a take whose strokes all ring alike
  // writes none, and so does one whose top keeps only a trace of a ring after a bright
  // attack (a lossy codec cut it: what is left reads over the wash at random).
  struct Case {
    const char* name;
    float chick;
    double top;  // the 21 kHz partial's level in the wash
    bool bright_attack;
    std::size_t want_pedals;
  };
  const Case cases[] = {{"the foot on every other stroke", 3.0f, 0.002, false, 6},
                        {"no foot", 1.0f, 0.002, false, 0},
                        {"a codec's trace of a ring", 3.0f, 5e-7, true, 0}};
  constexpr std::size_t kFirst = 20, kApart = 40, kStrokes = 12;
  for (const Case& c : cases) {
    Pattern p(kFirst + kApart * kStrokes + 60);
    for (std::size_t k = 0; k < kStrokes; ++k) {
      const std::size_t n = kFirst + kApart * k;
      add_kick_ride_stroke(p, n, n);
      for (std::size_t t = 256 * n + 1100; t < 256 * (n + kApart) && t < p.samples.size(); ++t) {
        const bool ringing = k % 2 == 1 && t >= 256 * (n + 9) && t < 256 * (n + 17) + 1024;
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(t) / kRate;
        p.samples[t] += static_cast<float>(0.01 * std::sin(10000.0 * phase) +
                                           c.top * (ringing ? c.chick : 1.0f) *
                                               std::sin(21000.0 * phase));
      }
      for (std::size_t t = 256 * n + 1000; c.bright_attack && t < 256 * n + 1400; ++t)
        p.samples[t] += static_cast<float>(
            0.01 * std::sin(2.0 * std::numbers::pi * 21000.0 * static_cast<double>(t) / kRate));
    }
    expect_pedals_on_the_foots_strokes(p, c.name, kFirst, kApart, kStrokes, c.want_pedals);
  }
}

TEST(DrumHits, TheFootsChickLandingBehindAKickAndRideIsWrittenAtTheStroke) {
  // A ride groove: sixteen strokes 40 frames apart, each a kick with a ride that reads as
  // a ride at once. On every other stroke the foot lands a little late: the ride is read
  // at the chick's own onset four frames on, and the chick raises the air band 5-9
  // frames after the stroke `chick` times over the ride's wash. The foot's strokes are
  // written at the stroke with the ride and the pedal hat, the chick's onset writing
  // nothing of its own; where the air holds only the wash, no pedal is written.
  struct Case {
    const char* name;
    float chick;
    std::size_t want_pedals;
  };
  const Case cases[] = {{"the foot landing late", 2.5f, 8}, {"no foot", 1.0f, 0}};
  constexpr std::size_t kFirst = 20, kApart = 40, kStrokes = 16, kLate = 4;
  for (const Case& c : cases) {
    Pattern p(kFirst + kApart * kStrokes + 60);
    for (std::size_t k = 0; k < kStrokes; ++k) {
      const std::size_t n = kFirst + kApart * k;
      const std::size_t at = k % 2 == 1 ? n + kLate : n;
      add_kick_ride_stroke(p, n, at);
      if (k % 2 == 1)
        for (std::size_t i = n + 5; i <= n + 9; ++i) p.frames[i].air_mag *= c.chick;
    }
    std::vector<std::uint64_t> pedals, rides;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.piece == DrumPiece::pedal_hat) pedals.push_back(e.timestampMs);
      if (e.piece == DrumPiece::ride) rides.push_back(e.timestampMs);
    }
    EXPECT_EQ(rides.size(), kStrokes) << c.name;
    ASSERT_EQ(pedals.size(), c.want_pedals) << c.name;
    for (std::size_t k = 0; k < pedals.size(); ++k) {
      const std::size_t n = kFirst + kApart * (2 * k + 1);
      EXPECT_NEAR(static_cast<double>(pedals[k]), (256.0 * n + 1000) * 1000 / kRate, 5.0)
          << c.name;
      EXPECT_NEAR(static_cast<double>(rides[2 * k + 1]), (256.0 * n + 1000) * 1000 / kRate, 5.0)
          << c.name;
    }
  }
}

TEST(DrumHits, TheFootsChickReadAsAHatBehindAKickIsWrittenAtTheStrokeWithTheRide) {
  // A ride groove: sixteen strokes 40 frames apart, each a kick with a ride that reads as
  // a ride at once. On every fourth stroke the foot closes the hat: its chick lands
  // `late` frames behind the kick loud enough to take the ride's ping under it, so its
  // onset reads as a closed hat and the stroke as the kick alone, while the ride's wash
  // rings on under both and the chick raises the air band 5-9 frames after the stroke
  // `chick` times over that wash. Those strokes are written at the kick with the ride and
  // the pedal hat. Where the air holds only the wash, or the hat lands past the reach of
  // a foot closing it with the kick, the closed hat stays. A louder wash lends the
  // chick's onset an open hat's sustain: the stroke is the same, and is written so.
  struct Case {
    const char* name;
    float chick;
    std::size_t late;
    std::size_t want_pedals;
    float wash = 0.2f;  // the ride's wash in the presence band over its first 30 frames
  };
  const Case cases[] = {{"the foot's chick behind the kick", 2.5f, 4, 4},
                        {"no chick in the air", 1.0f, 4, 0},
                        {"a hat a 32nd behind the kick", 2.5f, 7, 0},
                        {"the chick read as an open hat in the ride's wash", 2.5f, 4, 4, 0.3f},
                        {"an open hat with no chick in the air", 1.0f, 4, 0, 0.3f}};
  constexpr std::size_t kFirst = 20, kApart = 40, kStrokes = 16;
  for (const Case& c : cases) {
    Pattern p(kFirst + kApart * kStrokes + 60);
    for (std::size_t k = 0; k < kStrokes; ++k) {
      const std::size_t n = kFirst + kApart * k;
      if (k % 4 != 1) {
        add_kick_ride_stroke(p, n, n);
        continue;
      }
      p.kick(n, 256 * n + 1000);
      for (std::size_t i = n + 1; i <= n + 45; ++i) {  // the ride's wash
        p.frames[i].presence_mag = i <= n + 30 ? c.wash : 0.2f;
        p.frames[i].air_mag = 0.1f;
      }
      p.closed_hat(n + c.late, 256 * (n + c.late) + 1000);
      p.frames[n + c.late].kick_flux = 1.0f;  // the kick read again under the chick
      p.frames[n + c.late].deep_rise = 0.2f;
      for (std::size_t i = n + 5; i <= n + 9; ++i) p.frames[i].air_mag *= c.chick;
    }
    std::vector<std::uint64_t> pedals, rides;
    std::size_t closed = 0, open = 0;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.piece == DrumPiece::pedal_hat) pedals.push_back(e.timestampMs);
      if (e.piece == DrumPiece::ride) rides.push_back(e.timestampMs);
      if (e.piece == DrumPiece::closed_hat) ++closed;
      if (e.piece == DrumPiece::open_hat) ++open;
    }
    EXPECT_EQ(rides.size(), kStrokes - kStrokes / 4 + c.want_pedals) << c.name;
    EXPECT_EQ(closed + open, kStrokes / 4 - c.want_pedals) << c.name;
    ASSERT_EQ(pedals.size(), c.want_pedals) << c.name;
    for (std::size_t k = 0; k < pedals.size(); ++k) {
      const std::size_t n = kFirst + kApart * (4 * k + 1);
      EXPECT_NEAR(static_cast<double>(pedals[k]), (256.0 * n + 1000) * 1000 / kRate, 5.0)
          << c.name;
      EXPECT_NEAR(static_cast<double>(rides[4 * k + 1]), (256.0 * n + 1000) * 1000 / kRate, 5.0)
          << c.name;
    }
  }
}

TEST(DrumHits, ABackbeatUnderADoubleKicksHatsCracksAndRingsOnOverTheTakes) {
  // A double kick under closed hats: 32 strokes `apart` frames apart (14: 81 ms), each a
  // kick with a closed hat, over a bed of the presence and upper-mid bands. On every fourth stroke
  // a snare too soft to be read beside the beater cracks in the presence band 17-29 ms
  // on (`crack` times the bed) and rings on in the upper mid 23-52 ms on (`ring` over
  // the bed): written with the snare beside the kick and the hat. A snare tuned deep
  // cracks less, but its shell rings on in the low mid over the same window (`body`
  // over the bed) and is written too; cracking and ringing on as little without that
  // body is no snare. A hat struck harder (its crack alone, without the wires ringing
  // on) or a take whose strokes all sound alike writes none. Sixteenths at 180 BPM fall
  // 13 or 14 frames apart by the grid's phase: 13 (75 ms) leaves the reading (to 52 ms)
  // clear of the next kick's attack and the backbeats are written as at 14; 10 (58 ms)
  // brings that attack into it and the strokes are not read.
  struct Case {
    const char* name;
    float crack;
    float ring;
    float body;
    std::size_t apart;
    std::size_t want_snares;
  };
  const Case cases[] = {
      {"a backbeat on every fourth stroke", 3.0f, 2.0f, 0.0f, 14, 8},
      {"a backbeat on every fourth stroke, the next kick 13 frames on", 3.0f, 2.0f, 0.0f, 13, 8},
      {"a backbeat on every fourth stroke, the next kick 10 frames on", 3.0f, 2.0f, 0.0f, 10, 0},
      {"a deep backbeat on every fourth stroke", 1.4f, 1.2f, 2.0f, 14, 8},
      {"a soft crack and ring without the body", 1.4f, 1.2f, 0.0f, 14, 0},
      {"a hat struck harder on every fourth stroke", 3.0f, 0.0f, 0.0f, 14, 0},
      {"every stroke alike", 1.0f, 0.0f, 0.0f, 14, 0}};
  constexpr std::size_t kFirst = 20, kStrokes = 32;
  constexpr float kBed = 0.01f;
  for (const Case& c : cases) {
    Pattern p(kFirst + c.apart * kStrokes + 40);
    for (PercussionFrame& f : p.frames) {
      f.presence_mag = kBed;
      f.upper_mid_mag = kBed;
      f.low_mid_mag = kBed;
    }
    for (std::size_t k = 0; k < kStrokes; ++k) {
      const std::size_t n = kFirst + c.apart * k;
      p.kick(n, 256 * n + 1000);
      // Each kick's ring dies before the next stroke's beater.
      for (std::size_t i = n + c.apart - 3; i < n + c.apart; ++i) p.frames[i].deep_mag = 0.0f;
      p.closed_hat(n, 256 * n + 1000);
      if (k % 4 != 2) continue;
      for (std::size_t i = n + 3; i <= n + 5; ++i) p.frames[i].presence_mag *= c.crack;
      for (std::size_t i = n + 4; i <= n + 9; ++i) {
        p.frames[i].upper_mid_mag += c.ring * kBed;
        p.frames[i].low_mid_mag += c.body * kBed;
      }
    }
    std::vector<std::uint64_t> snares;
    std::size_t kicks = 0, hats = 0;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.piece == DrumPiece::snare) snares.push_back(e.timestampMs);
      if (e.piece == DrumPiece::kick) ++kicks;
      if (e.piece == DrumPiece::closed_hat) ++hats;
    }
    EXPECT_EQ(kicks, kStrokes) << c.name;
    EXPECT_EQ(hats, kStrokes) << c.name;
    ASSERT_EQ(snares.size(), c.want_snares) << c.name;
    for (std::size_t k = 0; k < snares.size(); ++k) {
      const std::size_t n = kFirst + c.apart * (4 * k + 2);
      EXPECT_NEAR(static_cast<double>(snares[k]), (256.0 * n + 1000) * 1000 / kRate, 20.0)
          << c.name;
    }
  }
}

TEST(OnsetCandidates, ASnareWhoseShellBloomsAfterItsCrackIsHeldAtTheCrack) {
  // Kicks 40 frames apart; at frame 100 a snare struck with the kick and the closed hat
  // cracks in the snare band (its flux `crack`, the band's level rising out of silence)
  // and its shell rings on at that level, the band's flux peaking again `late` frames on
  // (`bloom`) where the picker keeps that peak alone. The bloom has no attack of its own, but
  // the stroke holds its snare at the crack. A crack far under the bloom (a kick's
  // body blooming over its click), no kick at the crack, or no hat struck with it (a
  // fill's tom, its head ringing in the kick band) leaves no snare there.
  struct Case {
    const char* name;
    float crack;
    float bloom;
    std::size_t late;
    bool kick;
    bool hat;
    bool want_snare;
  };
  const Case cases[] = {
      {"a shell blooming after the crack", 0.7f, 1.0f, 4, true, true, true},
      {"a bloom far over the click", 0.3f, 1.0f, 4, true, true, false},
      {"no kick at the crack", 0.7f, 1.0f, 4, false, true, false},
      {"no hat at the crack", 0.7f, 1.0f, 4, true, false, false},
  };
  constexpr std::size_t kStroke = 100;
  for (const Case& c : cases) {
    Pattern p(240);
    for (std::size_t n = 20; n < 240; n += 40)
      if (n != kStroke || c.kick) p.kick(n, 256 * n + 1000);
    p.samples[256 * kStroke + 1001] = 1.0f;
    if (c.hat) p.closed_hat(kStroke, 256 * kStroke + 1002);
    for (std::size_t i = kStroke; i <= kStroke + c.late + 4; ++i) p.frames[i].low_mid_mag = 0.3f;
    p.frames[kStroke].snare_flux = c.crack;
    p.frames[kStroke].low_mid_rise = 0.1f;
    p.frames[kStroke + c.late].snare_flux = c.bloom;
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    const bool snare = std::ranges::any_of(found, [&](const OnsetCandidate& k) {
      return k.frame + 1 >= kStroke && k.frame <= kStroke + 1 && k.context.snare_found;
    });
    EXPECT_EQ(snare, c.want_snare) << c.name;
  }
}

TEST(OnsetCandidates, ACrashStillBuildingAfterItsDrumDoesNotCutTheDrumsReading) {
  // A kick struck with a snare peak at frame 100 and no cymbal peak of its own, a
  // crash with it: the cymbal bands climb from the stroke on and first peak as a hat's
  // peak `at` frames later. While the wash is still building from the drum's onset,
  // that peak is the drum's own crash, and the drum is read on past it (its next
  // attack is the kick at frame 140). A hat struck anew out of the stroke's decay, a
  // cymbal struck after the wash has built, or a stick cracking in the upper mid over
  // the drum's ring harder than the drum's own attack did, is the next attack.
  struct Case {
    const char* name;
    std::size_t at;             // frames from the stroke to the cymbal's peak
    std::vector<float> levels;  // presence from the stroke on, up to the peak
    float crack;                // the upper-mid rise at the cymbal's peak
    std::size_t want_next;      // frames from the stroke to its next attack
  };
  const std::vector<float> building = {0.1f, 0.08f, 0.2f, 0.3f};
  const Case cases[] = {
      {"the crash's wash building", 4, building, 0.0f, 40},
      {"a hat struck out of the stroke's decay", 4, {0.3f, 0.1f, 0.1f, 0.1f}, 0.0f, 4},
      {"a hat struck after the wash has built", 12,
       {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.3f, 0.3f, 0.35f, 0.4f, 0.4f, 0.4f, 0.45f}, 0.0f, 12},
      {"a stick cracking over the drum's ring", 4, building, 0.03f, 4},
  };
  constexpr std::size_t kStroke = 100;
  for (const Case& c : cases) {
    Pattern p(240);
    for (std::size_t n = 20; n < 240; n += 40)
      if (n != kStroke) p.kick(n, 256 * n + 1000);
    p.kick(kStroke, 256 * kStroke + 1000);
    p.snare(kStroke, 256 * kStroke + 1001);
    for (std::size_t i = 0; i < c.levels.size(); ++i)
      p.frames[kStroke + i].presence_mag = c.levels[i];
    p.closed_hat(kStroke + c.at, 256 * (kStroke + c.at) + 1000);
    p.frames[kStroke].upper_mid_rise = 0.01f;
    p.frames[kStroke + c.at].upper_mid_rise = c.crack;
    for (std::size_t i = kStroke + c.at + 1; i < kStroke + 50; ++i) p.frames[i].presence_mag = 0.4f;
    const std::vector<OnsetCandidate> found =
        detect_onset_candidates(p.samples, p.frames, kRate, 0.62f);
    const auto stroke = std::ranges::find_if(
        found, [&](const OnsetCandidate& k) { return k.frame + 1 >= kStroke && k.frame <= kStroke + 1; });
    ASSERT_NE(stroke, found.end()) << c.name;
    ASSERT_TRUE(stroke->context.kick_found && !stroke->context.hat_found) << c.name;
    EXPECT_EQ(stroke->context.next_attack_frame, kStroke + c.want_next) << c.name;
  }
}

TEST(DrumHits, ASwellInALargeCrashsBuildIsNoHat) {
  // A crash on a kick at frame 20 whose wash climbs to `build` times its first level
  // by frame 40 (116 ms) and then decays, its sizzle flux swinging between 0.10 and
  // 0.13, and a hat-flux maximum at frame `at` whose stick's tick lifts the air band's
  // top twice over the wash's there. A rise of 1.3 times the wash while the wash still
  // stands over its first level, within 125 ms of the crash, is a swell of the build:
  // no hat. A hat rising out of the wash as a stroke does, a tick after the build and a
  // tick in a wash that no longer builds are hats.
  struct Case {
    const char* name;
    float build;
    std::size_t at;
    float flux;
    bool want_hat;
  };
  const Case cases[] = {
      {"a swell in the crash's build", 1.5f, 39, 0.17f, false},
      {"a hat rising out of the building wash", 1.5f, 39, 0.27f, true},
      {"a tick past the build", 1.5f, 46, 0.17f, true},
      {"a tick in a wash that no longer builds", 1.0f, 39, 0.17f, true},
  };
  for (const Case& c : cases) {
    Pattern p(200);
    p.closed_hat(20, 256 * 20 + 1000);
    p.frames[20].hat_flux = 5.0f;
    p.frames[20].presence_rise = 0.6f;
    p.kick(20, 256 * 20 + 1000);
    for (std::size_t i = 21; i < 200; ++i) {
      const float climb = static_cast<float>(std::min<std::size_t>(i - 20, 20)) / 20.0f;
      const float decay = std::pow(0.995f, static_cast<float>(i > 40 ? i - 40 : 0));
      p.frames[i].presence_mag = 0.5f * (1.0f + (c.build - 1.0f) * climb) * decay;
      p.frames[i].hat_flux = i % 2 == 0 ? 0.10f : 0.13f;
      p.frames[i].top_air_mag = 0.1f;
    }
    p.frames[c.at].hat_flux = c.flux;
    p.frames[c.at].presence_rise = 0.05f;
    for (std::size_t i = c.at; i <= c.at + 2; ++i) p.frames[i].presence_mag *= 1.2f;
    for (std::size_t i = c.at - 2; i <= c.at + 1; ++i) p.frames[i].top_air_mag *= 2.0f;
    p.samples[256 * c.at + 1000] = 0.5f;
    const std::uint64_t crash_ms = (256 * 20 + 1000) * 1000 / kRate;
    std::vector<DrumPiece> later;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs > crash_ms + 20) later.push_back(e.piece);
    EXPECT_EQ(later,
              c.want_hat ? std::vector<DrumPiece>{DrumPiece::closed_hat} : std::vector<DrumPiece>{})
        << c.name;
  }
}

TEST(DrumHits, ARideUnderASnareBetweenHatsIsTheHat) {
  // A cymbal struck with a snare at frame 80 reads as a ride (its sustain held by
  // the snare); the cymbals struck alone at frames 20 and 140 are closed hats or
  // rides. Only between two hats is it the hat. Six frames on, a hat-flux peak in
  // the stroke's level ring reads as a ride too (12 ms after the stroke by its
  // samples): where the stroke is the hat, so is its ring, which is then not written.
  struct Case {
    bool ride_before, ride_after;
    DrumPiece want;
  };
  const Case cases[] = {
      {false, false, DrumPiece::closed_hat},
      {true, true, DrumPiece::ride},
      {false, true, DrumPiece::ride},
      {true, false, DrumPiece::ride},
  };
  for (const Case& c : cases) {
    Pattern p(200);
    const auto ride = [&](std::size_t n) { p.ride(n); };
    if (c.ride_before) {
      ride(20);
    } else {
      p.closed_hat(20, 256 * 20 + 1000);
    }
    ride(80);
    p.snare(80, 256 * 80 + 1000);
    p.frames[86].hat_flux = 1.0f;
    p.frames[86].presence_rise = 0.1f;
    p.frames[86].presence_rms = 1.0f;
    p.frames[86].air_rms = 0.1f;
    p.samples[256 * 86] = 1.0f;
    if (c.ride_after) {
      ride(140);
    } else {
      p.closed_hat(140, 256 * 140 + 1000);
    }
    std::vector<DrumPiece> at_stroke, around;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      (e.timestampMs > 400 && e.timestampMs < 600 ? at_stroke : around).push_back(e.piece);
    EXPECT_EQ(at_stroke, (std::vector<DrumPiece>{DrumPiece::snare, c.want}))
        << c.ride_before << c.ride_after;
    EXPECT_EQ(around,
              (std::vector<DrumPiece>{c.ride_before ? DrumPiece::ride : DrumPiece::closed_hat,
                                      c.ride_after ? DrumPiece::ride : DrumPiece::closed_hat}));
  }
}

TEST(DrumHits, ARidesWashSwellingJustAfterItsStrokeIsTheStrokesRide) {
  // A kick with a hi-hat at frame 80 (487 ms by its samples), and seven frames on a
  // lone cymbal that reads as a ride, its attack `at` samples into its frame. Within
  // the cymbal re-trigger gap of the stroke (its attack 25 ms on) it is the ride's wash
  // swelling after the stroke: the ride is the stroke's, written at its time, and the
  // hat it cut short is gone; so too where the stroke's kick is read again at the
  // swell. Further on (41 ms) it is a ride of its own; with no hat at the stroke, or a
  // snare struck with the swell, the ride stays where it was read.
  struct Case {
    const char* what;
    std::size_t at;
    bool hat;
    std::vector<std::pair<DrumPiece, std::uint64_t>> want;
    DrumPiece with = DrumPiece::ride;  // a drum read at the swell too, or none (ride)
  };
  const Case cases[] = {
      {"the swell 25 ms on", 300, true, {{DrumPiece::kick, 487}, {DrumPiece::ride, 487}}},
      {"the swell with the kick read again",
       300,
       true,
       {{DrumPiece::kick, 487}, {DrumPiece::ride, 487}},
       DrumPiece::kick},
      {"a snare with the swell",
       300,
       true,
       {{DrumPiece::kick, 487}, {DrumPiece::closed_hat, 487}, {DrumPiece::snare, 512},
        {DrumPiece::ride, 512}},
       DrumPiece::snare},
      {"a ride 41 ms on",
       1000,
       true,
       {{DrumPiece::kick, 487}, {DrumPiece::closed_hat, 487}, {DrumPiece::ride, 528}}},
      {"no hat at the stroke", 300, false, {{DrumPiece::kick, 487}, {DrumPiece::ride, 512}}},
  };
  constexpr std::size_t kSwell = 87;
  for (const Case& c : cases) {
    Pattern p(200);
    p.kick(80, 256 * 80 + 1000);
    if (c.hat) p.closed_hat(80, 256 * 80 + 1000);
    p.ride(kSwell);
    if (c.with == DrumPiece::kick) p.kick(kSwell, 256 * kSwell + 1000);
    if (c.with == DrumPiece::snare) p.snare(kSwell, 256 * kSwell + 1000);
    p.samples[256 * kSwell + 1000] = 0.0f;
    p.samples[256 * kSwell + c.at] = 1.0f;
    std::vector<std::pair<DrumPiece, std::uint64_t>> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.emplace_back(e.piece, e.timestampMs);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(DrumHits, ACrashOnAKickRingingNoLongerThanTheTakesRidesIsTheRide) {
  // A take keeping time on the ride: rides struck alone at frames 20, 120, 220, ...
  // (their wash holds 0.6 of their peak 120-240 ms on), and between them kicks with a
  // cymbal whose wash holds `wash` of the same peak, a crash's hold with the kick
  // under it. Where it rings no longer than the rides struck alone, it is the ride;
  // ringing on past them, or with too few rides struck alone to read, the crash.
  struct Case {
    const char* name;
    std::size_t lone_rides;
    float wash;  // presence level of the cymbal's ring; the rides' is 0.2
    DrumPiece want;
  };
  const Case cases[] = {
      {"the ride with the kick", 5, 0.12f, DrumPiece::ride},
      {"a crash ringing on past the rides", 5, 0.5f, DrumPiece::crash},
      {"too few rides struck alone", 2, 0.12f, DrumPiece::crash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(540);
    for (std::size_t r = 0; r < 5; ++r) {
      const std::size_t at = 20 + 100 * r;
      if (r < c.lone_rides) {
        p.ride(at);
      } else {
        p.closed_hat(at, 256 * at + 1000);
      }
      const std::size_t kick = at + 50;
      p.ride(kick);
      for (std::size_t i = kick + 1; i <= kick + 45; ++i) p.frames[i].presence_mag = c.wash;
      p.kick(kick, 256 * kick + 1000);
    }
    std::vector<DrumPiece> with_kicks;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (is_cymbal(e.piece) &&
          std::fmod(static_cast<double>(e.timestampMs) * kRate / 256000.0 - 5.0, 100.0) >= 50.0)
        with_kicks.push_back(e.piece);
    EXPECT_EQ(with_kicks, std::vector<DrumPiece>(5, c.want));
  }
}

TEST(DrumHits, ARideBetweenHatsWhoseSustainWasNotReadStaysTheRide) {
  // Rides struck alone at frames 20, 120, 220, ... and between them a kick with a
  // closed hat, a second attack (a snare) `gap` frames after it. Four frames on, that
  // attack leaves the hat's sustain unread: the hat was taken as closed for want of a
  // reading and says nothing of how long the take's closed hats ring, so no ride
  // outrings them as an open hat and each ride stays a ride. Twenty frames on, the hat's sustain is
  // read and the rides between the closed hats are the hat, struck open (they ring on past the
  // closed ones); the first, with no hat before it, stays a ride.
  struct Case {
    const char* name;
    std::size_t gap;
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"the hats' sustain unread", 4, std::vector<DrumPiece>(5, DrumPiece::ride)},
      {"the hats read closed",
       20,
       {DrumPiece::ride, DrumPiece::open_hat, DrumPiece::open_hat, DrumPiece::open_hat,
        DrumPiece::open_hat}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(540);
    for (std::size_t r = 0; r < 5; ++r) {
      const std::size_t at = 20 + 100 * r;
      p.ride(at);
      const std::size_t kick = at + 50;
      p.closed_hat(kick, 256 * kick + 1000);
      p.kick(kick, 256 * kick + 1000);
      p.snare(kick + c.gap, 256 * (kick + c.gap) + 1000);
    }
    std::vector<DrumPiece> lone;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (is_cymbal(e.piece) &&
          std::fmod(static_cast<double>(e.timestampMs) * kRate / 256000.0 - 5.0, 100.0) < 50.0)
        lone.push_back(e.piece);
    EXPECT_EQ(lone, c.want);
  }
}

TEST(DrumHits, ARideCutShortBeforeItsLateSpanBetweenRidesIsTheRide) {
  // Cymbals struck at frames 20, 80, 163 (with a kick), 220 and 280, and a ride's stroke
  // at frame 140 struck alone (a swung skip note) whose next stroke, 23 frames on, leaves
  // its 120-240 ms span only its first frame before that attack: its air hold goes
  // unread and the stroke alone reads as a closed hat. Between rides it is the ride;
  // between closed hats it stays the hat, the time kept on the hi-hat.
  struct Case {
    const char* name;
    bool rides_around;
    DrumPiece want;
  };
  const Case cases[] = {{"between rides", true, DrumPiece::ride},
                        {"between closed hats", false, DrumPiece::closed_hat}};
  constexpr std::size_t kSkip = 140;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(360);
    for (const std::size_t n : {20, 80, 163, 220, 280}) {
      if (c.rides_around)
        p.ride(n);
      else
        p.closed_hat(n, 256 * n + 1000);
    }
    p.kick(163, 256 * 163 + 1000);
    p.ride(kSkip);
    // The stroke after the skip rises clear of the skip's wash.
    p.frames[163].presence_mag = 0.7f;
    std::vector<DrumPiece> at_skip;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs + 20 >= kSkip * 256 * 1000 / kRate &&
          e.timestampMs < (kSkip + 10) * 256 * 1000 / kRate)
        at_skip.push_back(e.piece);
    EXPECT_EQ(at_skip, std::vector<DrumPiece>{c.want});
  }
}

TEST(DrumHits, ACymbalStruckAloneThatSoundsAsTheKicksCymbalIsThatCymbal) {
  // Eight kicks 83 frames apart from frame 20, each struck with a ride (its wash held
  // 45 frames, the air's top in it), and a stroke alone 60 frames after each of the
  // first seven, 23 frames before the next kick: the late span of its ring goes unread
  // and alone it reads as a closed hat. Where it is the take's cymbal, ringing as the
  // kicks' one does (its wash a little lower, the stroke cut short before the kick
  // after it), it is that cymbal; a closed hat that dies at once stays the hat.
  struct Case {
    const char* name;
    bool rings_as_the_kicks_cymbal;
  };
  const Case cases[] = {{"the kicks' cymbal", true}, {"a closed hat", false}};
  constexpr std::size_t kFirst = 20, kGap = 83, kKicks = 8, kAfter = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(kFirst + kGap * kKicks + 60);
    // The wash at `level` of the ride's, the air's top a half of its air.
    const auto cymbal = [&p](std::size_t n, float level) {
      p.ride(n);
      for (std::size_t i = n + 1; i <= n + 45; ++i) {
        p.frames[i].presence_mag *= level;
        p.frames[i].air_mag *= level;
        p.frames[i].top_air_mag = 0.5f * p.frames[i].air_mag;
      }
    };
    for (std::size_t k = 0; k < kKicks; ++k) {
      const std::size_t n = kFirst + kGap * k;
      cymbal(n, 1.0f);
      p.kick(n, 256 * n + 1000);
      if (k + 1 == kKicks) continue;
      if (c.rings_as_the_kicks_cymbal)
        cymbal(n + kAfter, 0.85f);
      else
        p.closed_hat(n + kAfter, 256 * (n + kAfter) + 1000);
    }
    const std::vector<DrumScoreEvent> events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
    const auto at = [&events](std::size_t n, bool cymbals) {
      std::vector<DrumPiece> found;
      for (const DrumScoreEvent& e : events)
        if (e.timestampMs + 20 >= n * 256 * 1000 / kRate &&
            e.timestampMs < (n + 10) * 256 * 1000 / kRate &&
            (!cymbals || (e.piece != DrumPiece::kick && !is_tom(e.piece))))
          found.push_back(e.piece);
      return found;
    };
    const std::vector<DrumPiece> kicks_cymbal = at(kFirst, true);
    ASSERT_EQ(kicks_cymbal.size(), 1u);
    ASSERT_TRUE(kicks_cymbal.front() == DrumPiece::ride ||
                kicks_cymbal.front() == DrumPiece::crash);
    const DrumPiece want =
        c.rings_as_the_kicks_cymbal ? kicks_cymbal.front() : DrumPiece::closed_hat;
    for (std::size_t k = 0; k + 1 < kKicks; ++k)
      EXPECT_EQ(at(kFirst + kGap * k + kAfter, false), std::vector<DrumPiece>{want});
  }
}

TEST(DrumHits, ASnareStrokeRingingOnAsTheKicksCymbalIsStruckWithThatCymbal) {
  // Eight kicks 83 frames apart from frame 20, each struck with a cymbal (its wash held
  // 45 frames, the air's top in it), and a snare with a hat's tick 50 frames after each
  // of the first seven: at the stroke it reads as snare + closed hat. Where the take's
  // cymbal rings on after it, at nearly the kicks' level, past the span where the wires
  // die, the hat is that cymbal; where only the wires' hiss is left there, the hat stays.
  struct Case {
    const char* name;
    float ring;  // the stroke's air on, over the kicks' cymbal's
    bool the_kicks_cymbal;
  };
  const Case cases[] = {{"the kicks' cymbal rings on", 0.85f, true},
                        {"the wires' hiss", 0.4f, false}};
  constexpr std::size_t kFirst = 20, kGap = 83, kKicks = 8, kAfter = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern p(kFirst + kGap * kKicks + 60);
    for (std::size_t k = 0; k < kKicks; ++k) {
      const std::size_t n = kFirst + kGap * k;
      p.ride(n);
      for (std::size_t i = n + 1; i <= n + 45; ++i) p.frames[i].top_air_mag = 0.05f;
      p.kick(n, 256 * n + 1000);
      if (k + 1 == kKicks) continue;
      const std::size_t m = n + kAfter;
      p.snare(m, 256 * m + 1000);
      p.closed_hat(m, 256 * m + 1000);
      p.frames[m].air_rms_rise = 0.05f;
      for (std::size_t i = m + 1; i < n + kGap; ++i) {
        p.frames[i].air_mag = 0.1f * c.ring;
        p.frames[i].top_air_mag = 0.05f * c.ring;
      }
    }
    const std::vector<DrumScoreEvent> events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
    const auto at = [&events](std::size_t n) {
      std::vector<DrumPiece> found;
      for (const DrumScoreEvent& e : events)
        if (e.timestampMs + 20 >= n * 256 * 1000 / kRate &&
            e.timestampMs < (n + 10) * 256 * 1000 / kRate && e.piece != DrumPiece::kick)
          found.push_back(e.piece);
      return found;
    };
    const std::vector<DrumPiece> kicks_cymbal = at(kFirst);
    ASSERT_EQ(kicks_cymbal.size(), 1u);
    ASSERT_TRUE(kicks_cymbal.front() == DrumPiece::ride ||
                kicks_cymbal.front() == DrumPiece::crash);
    const std::vector<DrumPiece> want{
        DrumPiece::snare, c.the_kicks_cymbal ? kicks_cymbal.front() : DrumPiece::closed_hat};
    for (std::size_t k = 0; k + 1 < kKicks; ++k)
      EXPECT_EQ(at(kFirst + kGap * k + kAfter), want) << "stroke " << k;
  }
}

TEST(DrumHits, ARidesSkipNotesCutShortLeaveItsRunsTheRide) {
  // A swung ride over four bars: strokes on the beats, 72 frames apart, and a skip note
  // 49 frames after the second and fourth, its next stroke 23 frames on. That stroke
  // cuts the skip before the span that tells a ride from a hat, and the skip alone
  // reads as a closed hat; the beats between the skips, read in full, stand in runs of
  // two between "hats", as open hats between closed ones would. Every hat of the take
  // was cut short while the rides rang out: it is the ride, skips and all.
  constexpr std::size_t kBeat = 72, kSkipAfter = 49, kFirst = 20, kBars = 4;
  Pattern p(kFirst + 4 * kBeat * kBars + 60);
  for (std::size_t b = 0; b < 4 * kBars; ++b) {
    const std::size_t at = kFirst + kBeat * b;
    p.ride(at);
    if (b % 2 == 1) p.ride(at + kSkipAfter);
  }
  // The stroke after each skip rises clear of the skip's wash.
  for (std::size_t b = 2; b < 4 * kBars; b += 2) p.frames[kFirst + kBeat * b].presence_mag = 0.7f;
  std::vector<DrumPiece> cymbals;
  for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
    if (is_cymbal(e.piece)) cymbals.push_back(e.piece);
  EXPECT_EQ(cymbals, std::vector<DrumPiece>(6 * kBars, DrumPiece::ride));
}

TEST(DrumHits, AClosedHatUnderASnareWithinARideIsTheRide) {
  // A cymbal struck with a snare at frame 170 reads as a closed hat (the wires bring
  // the attack, and its own ring is gone), or as an open hat where it rings on with
  // little presence over its air (`rings_open`); three cymbals struck alone before it
  // and three after, 50 frames apart, are rides (`R`) or closed hats (`h`), nearest last
  // before and first after. Within a ride played for a while it is the ride; with a
  // hat beside it, or only two rides on one side (an open hat's run), it is the hat.
  struct Case {
    const char* before;
    const char* after;
    DrumPiece want;
    bool rings_open = false;
  };
  const Case cases[] = {
      {"RRR", "RRR", DrumPiece::ride},
      {"hhh", "hhh", DrumPiece::closed_hat},
      {"RRh", "RRR", DrumPiece::closed_hat},
      {"RRR", "RRh", DrumPiece::closed_hat},
      // Read open under the snare: the ride within a ride played for a while, the
      // open hat in an open hat's run.
      {"RRR", "RRR", DrumPiece::ride, true},
      {"RRh", "RRR", DrumPiece::open_hat, true},
      // A closed hat on a kick (`k`, the foot's hat read so before the ride beside it
      // is) neither ends the ride's run nor counts in it.
      {"RRR", "kRRR", DrumPiece::ride, true},
      {"RRR", "kRRh", DrumPiece::open_hat, true},
      // Only two rides before it, but from the take's start (the hat on a kick left
      // out), and a ride played on for a while after it: the ride.
      {"kRR", "RRRRRRRRR", DrumPiece::ride},
  };
  constexpr std::size_t kStroke = 170, kApart = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.after);
    Pattern p(std::max<std::size_t>(420, kStroke + kApart * (std::strlen(c.after) + 1) + 60));
    const auto lone = [&](char piece, std::size_t n) {
      if (piece == 'R') {
        p.ride(n);
      } else {
        p.closed_hat(n, 256 * n + 1000);
        if (piece == 'k') p.kick(n, 256 * n + 1001);
      }
    };
    for (std::size_t k = 0; k < 3; ++k) lone(c.before[k], kStroke - kApart * (3 - k));
    for (std::size_t k = 0; c.after[k] != '\0'; ++k) lone(c.after[k], kStroke + kApart * (k + 1));
    p.ride(kStroke);
    p.snare(kStroke, 256 * kStroke + 1000);
    if (c.rings_open) {
      p.frames[kStroke].presence_rms = 0.3f;
      p.frames[kStroke].air_rms = 1.0f;
      p.frames[kStroke].presence_flatness = 0.8f;
    } else {
      for (std::size_t i = kStroke + 1; i <= kStroke + 45; ++i)
        p.frames[i].presence_mag = p.frames[i].air_mag = 0.0f;
    }
    const std::uint64_t stroke_ms = (256 * kStroke + 1000) * 1000 / kRate;
    std::vector<DrumPiece> at_stroke;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs + 20 > stroke_ms && e.timestampMs < stroke_ms + 20)
        at_stroke.push_back(e.piece);
    EXPECT_EQ(at_stroke, (std::vector<DrumPiece>{DrumPiece::snare, c.want}));
  }
}

TEST(DrumHits, AHatStruckAloneWithinARideIsTheRide) {
  // Cymbals struck alone 50 frames apart: rides (`R`), closed hats (`h`) and the closed
  // hat asked about (`x`). Where the take keeps time on the ride and the stroke stands
  // in a run of at most two hats within a ride played for a while, it is the ride; with
  // only two rides on one side, or in a take kept on the hi-hat, it stays the hat.
  struct Case {
    const char* strokes;
    DrumPiece want;
  };
  const Case cases[] = {
      {"RRRxRRR", DrumPiece::ride},
      {"RRRxhRRR", DrumPiece::ride},
      {"RRxRRR", DrumPiece::closed_hat},
      {"hhhhRRRxRRRhhhh", DrumPiece::closed_hat},
      // The take's start cuts the ride short before the stroke, not another cymbal: a
      // ride played on for a while after it keeps it the ride.
      {"RRxRRRRRRRRR", DrumPiece::ride},
  };
  constexpr std::size_t kFirst = 20, kApart = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strokes);
    const std::string strokes = c.strokes;
    Pattern p(kFirst + kApart * strokes.size() + 60);
    std::size_t asked = 0;
    for (std::size_t k = 0; k < strokes.size(); ++k) {
      const std::size_t n = kFirst + kApart * k;
      if (strokes[k] == 'R') {
        p.ride(n);
      } else {
        p.closed_hat(n, 256 * n + 1000);
      }
      if (strokes[k] == 'x') asked = n;
    }
    const std::uint64_t asked_ms = (256 * asked + 1000) * 1000 / kRate;
    std::vector<DrumPiece> at_stroke;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs + 20 > asked_ms && e.timestampMs < asked_ms + 20)
        at_stroke.push_back(e.piece);
    EXPECT_EQ(at_stroke, (std::vector<DrumPiece>{c.want}));
  }
}

// Closed hats struck alone at every other stroke, 60 frames apart (frames 20, 140, ...),
// and between them five snares (frames 80, 200, ...), each with a cymbal whose sustain
// reads as a ride's: its ring's presence level `ring[k]` over an air level of 0.1.
// `cut[k]` strikes a closed hat eight frames after snare k; without `hat_last` the take
// ends on the last snare.
Pattern snares_between_hats(const std::vector<float>& ring, const std::vector<bool>& cut,
                            bool hat_last) {
  Pattern p(700);
  for (std::size_t k = 0; k <= (hat_last ? 10u : 9u); ++k) {
    const std::size_t n = 20 + 60 * k;
    if (k % 2 == 0) {
      p.closed_hat(n, 256 * n + 1000);
      continue;
    }
    p.ride(n);
    p.snare(n, 256 * n + 1000);
    for (std::size_t i = n + 1; i <= n + 45; ++i) p.frames[i].presence_mag = ring[k / 2];
    if (cut[k / 2]) p.closed_hat(n + 8, 256 * (n + 8) + 1000);
  }
  return p;
}

TEST(DrumHits, AHatUnderASnareBetweenHatsIsOpenWhereItOutringsTheFilesHatsWithSnares) {
  // Five snares between closed hats struck alone (see snares_between_hats), each
  // cymbal's ring 0.4 of the stroke's peak at 0.1, 1.0 at 0.5. Between hats such a
  // cymbal is the hi-hat: open where it sustains twice the file's hats struck with a
  // snare (whose sustain the wires lend), closed otherwise, however short the hats
  // struck alone ring. Where the take ends on the
  // last snare (`hat_last` false), no hat bounds it: it is the hi-hat left to ring out
  // where it rings open, and stays a ride where it sustains as the hats with snares.
  struct Case {
    std::vector<float> ring;  // each snare's cymbal's ring
    std::vector<DrumPiece> want;
    bool hat_last = true;
  };
  constexpr DrumPiece kClosed = DrumPiece::closed_hat, kOpen = DrumPiece::open_hat,
                      kRide = DrumPiece::ride;
  const Case cases[] = {
      {{0.1f, 0.1f, 0.5f, 0.1f, 0.1f}, {kClosed, kClosed, kOpen, kClosed, kClosed}},
      {{0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {kClosed, kClosed, kClosed, kClosed, kClosed}},
      {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {kClosed, kClosed, kClosed, kClosed, kClosed}},
      {{0.1f, 0.1f, 0.1f, 0.1f, 0.5f}, {kClosed, kClosed, kClosed, kClosed, kOpen}, false},
      {{0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {kClosed, kClosed, kClosed, kClosed, kRide}, false},
  };
  for (const Case& c : cases) {
    const Pattern p = snares_between_hats(c.ring, std::vector<bool>(5, false), c.hat_last);
    std::vector<DrumPiece> with_snares;
    const std::vector<DrumScoreEvent> events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
    for (std::size_t e = 0; e + 1 < events.size(); ++e)
      if (events[e].piece == DrumPiece::snare) with_snares.push_back(events[e + 1].piece);
    EXPECT_EQ(with_snares, c.want) << c.ring[0] << " " << c.ring[2] << " " << c.ring[4];
  }
}

TEST(DrumHits, AHatUnderASnareIsNotOpenForTheSnaresWhoseSustainWentUnread) {
  // Five snares between closed hats struck alone (see snares_between_hats), each
  // cymbal ringing as the hats with snares do (0.1). Where a closed hat follows some of the snares eight frames
  // on, that attack leaves their sustains unread: they tell nothing of how long the
  // take's hats with snares ring (too few are left read to tell), so the snares' hats
  // that were read outring nothing as an open hat, and each is the closed hat, as
  // with nothing after the snares.
  struct Case {
    const char* name;
    std::vector<bool> cut;  // each snare followed by a hat eight frames on
  };
  const Case cases[] = {
      {"nothing after the snares", {false, false, false, false, false}},
      {"three of the five cut short", {true, false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pattern p = snares_between_hats(std::vector<float>(5, 0.1f), c.cut, true);
    std::vector<std::uint64_t> snares_ms;
    for (std::size_t n = 80; n < 680; n += 120) snares_ms.push_back((256 * n + 1000) * 1000 / kRate);
    std::vector<DrumPiece> with_snares;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (is_cymbal(e.piece) && std::ranges::any_of(snares_ms, [&](std::uint64_t ms) {
            return e.timestampMs + 15 > ms && e.timestampMs < ms + 15;
          }))
        with_snares.push_back(e.piece);
    EXPECT_EQ(with_snares, std::vector<DrumPiece>(5, DrumPiece::closed_hat));
  }
}

TEST(DrumHits, ASnaresCymbalIsReadFromTheCymbalsStruckAloneOnceTheyAreRead) {
  // A closed hat at frame 20, a cymbal struck with a snare at frame 80 that reads as
  // a ride, a lone cymbal at frame 140 that reads as a ride too, and a closed hat at
  // frame 200 or nothing. Between hats the lone ride is the hi-hat struck open; read
  // so, it puts the snare's cymbal between hats, where it is the closed hat. With no
  // hat after, the lone ride stays a ride, and so does the snare's.
  struct Case {
    bool hat_last;
    DrumPiece want;
  };
  const Case cases[] = {
      {true, DrumPiece::closed_hat},
      {false, DrumPiece::ride},
  };
  for (const Case& c : cases) {
    Pattern p(260);
    const auto ride = [&](std::size_t n) { p.ride(n); };
    p.closed_hat(20, 256 * 20 + 1000);
    ride(80);
    p.snare(80, 256 * 80 + 1000);
    ride(140);
    if (c.hat_last) p.closed_hat(200, 256 * 200 + 1000);
    const std::uint64_t from = 256 * 70 * 1000 / kRate, to = 256 * 90 * 1000 / kRate;
    std::vector<DrumPiece> at_snare;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs > from && e.timestampMs < to) at_snare.push_back(e.piece);
    EXPECT_EQ(at_snare, (std::vector<DrumPiece>{DrumPiece::snare, c.want})) << c.hat_last;
  }
}

TEST(DrumHits, ARideUnderASnareAfterACrashIsTheCymbalStruckAfterIt) {
  // A crash at frame 20 (its ring held to frame 70), then a cymbal struck with a
  // snare at frame 80 that reads as a ride, then a cymbal struck alone at frame 140.
  // The crash accents its stroke; the time comes back on the cymbal after it: the
  // stroke is the closed hat where that one is a hat, and stays a ride where it is a
  // ride or where no cymbal follows.
  enum class After { hat, ride, none };
  struct Case {
    After after;
    DrumPiece want;
  };
  const Case cases[] = {
      {After::hat, DrumPiece::closed_hat},
      {After::ride, DrumPiece::ride},
      {After::none, DrumPiece::ride},
  };
  for (const Case& c : cases) {
    Pattern p(200);
    const auto ride = [&](std::size_t n) { p.ride(n); };
    p.closed_hat(20, 256 * 20 + 1000);
    p.frames[20].presence_rise = 0.6f;
    for (std::size_t i = 21; i <= 70; ++i)
      p.frames[i].presence_mag = 0.5f * std::pow(0.995f, static_cast<float>(i - 20));
    ride(80);
    p.snare(80, 256 * 80 + 1000);
    if (c.after == After::ride) ride(140);
    if (c.after == After::hat) p.closed_hat(140, 256 * 140 + 1000);
    std::vector<DrumPiece> at_stroke, first;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.timestampMs < 200) first.push_back(e.piece);
      if (e.timestampMs > 400 && e.timestampMs < 600) at_stroke.push_back(e.piece);
    }
    EXPECT_EQ(first, std::vector<DrumPiece>{DrumPiece::crash});
    EXPECT_EQ(at_stroke, (std::vector<DrumPiece>{DrumPiece::snare, c.want}))
        << static_cast<int>(c.after);
  }
}

TEST(DrumHits, AHatInACrashsWashIsTheHatStruckAfterIt) {
  // A crash on a kick at frame 60, its wash ringing until frame `ring_to`; at frame
  // 120 a snare with a cymbal peak whose air never reads as a hat's, or a cymbal alone
  // that reads as a ride; then cymbals struck alone from frame 180 on, 60 frames
  // apart; before the crash, at frame 10, a closed hat or a ride. While the wash rings
  // and the time comes back on the hi-hat, the stroke's cymbal is the closed hat; it
  // stays as it read where the wash has died, where no hat follows, or where the time
  // was kept on the ride before the crash. The hats struck next in the wash read as
  // rides too: past a run of rides as short as one between hats the time is back on
  // the hi-hat, and those rides are the hi-hat; a longer run is the ride played. Such
  // a ride is the closed hat, or the open one where it sustains twice the take's closed
  // hats or more (those hats' sizzle held `hat_sizzle` for 12 frames).
  // Where the take's closed hats sustain nothing, the hat is taken as closed.
  enum class Cymbal { hat, ride, none };
  using Pieces = std::vector<DrumPiece>;
  using Cymbals = std::vector<Cymbal>;
  struct Case {
    const char* name;
    bool snare;
    Cymbal before;
    Cymbals after;
    std::size_t ring_to;
    Pieces want;
    Pieces want_next = {};  // at frame 180, where checked
    float hat_sizzle = 0.0f;
  };
  const Pieces snare_alone{DrumPiece::snare}, snare_hat{DrumPiece::snare, DrumPiece::closed_hat};
  const Pieces hat{DrumPiece::closed_hat}, ride{DrumPiece::ride};
  const Cymbal kHat = Cymbal::hat, kRide = Cymbal::ride;
  const Case cases[] = {
      {"a hat after the crash's accent", true, kHat, {kHat}, 170, snare_hat},
      {"the wash died away", true, kHat, {kHat}, 90, snare_alone},
      {"a ride after the accent", true, kHat, {kRide}, 170, snare_alone},
      {"no cymbal after", true, kHat, {Cymbal::none}, 170, snare_alone},
      {"the time kept on the ride", true, Cymbal::ride, {kHat}, 170, snare_alone},
      {"a lone ride after the accent", false, kHat, {kHat}, 170, hat},
      {"a lone ride, the wash died", false, kHat, {kHat}, 90, ride},
      {"a hat read as a ride, then the hat", true, kHat, {kRide, kHat}, 170, snare_hat, hat},
      {"two hats read as rides, then the hat", true, kHat, {kRide, kRide, kHat}, 170, snare_hat,
       hat},
      {"a lone ride and one more, then the hat", false, kHat, {kRide, kHat}, 170, hat, hat},
      {"a ride played after the accent", true, kHat, {kRide, kRide, kRide, kHat}, 170,
       snare_alone, ride},
      {"two rides after a lone ride", false, kHat, {kRide, kRide, kHat}, 170, ride, ride},
      {"an open hat read as a ride, then the hat", true, kHat, {kRide, kHat}, 170, snare_hat,
       Pieces{DrumPiece::open_hat}, 0.05f},
  };
  for (const Case& c : cases) {
    Pattern p(440);
    const auto cymbal = [&](Cymbal kind, std::size_t n) {
      if (kind == Cymbal::ride) p.ride(n);
      if (kind == Cymbal::hat) {
        p.closed_hat(n, 256 * n + 1000);
        for (std::size_t i = n + 1; i <= n + 12; ++i) p.frames[i].presence_mag = c.hat_sizzle;
      }
    };
    cymbal(c.before, 10);
    p.kick(60, 256 * 60 + 1000);
    p.closed_hat(60, 256 * 60 + 1000);
    p.frames[60].presence_rise = 0.9f;
    for (std::size_t i = 61; i <= c.ring_to; ++i)
      p.frames[i].presence_mag = 0.5f * std::pow(0.995f, static_cast<float>(i - 60));
    if (c.snare) {
      p.closed_hat(120, 256 * 120 + 1000);
      p.snare(120, 256 * 120 + 1000);
    } else {
      // Struck into the wash, the stroke rises twice over it and holds a ride's sustain.
      p.ride(120);
      p.frames[120].presence_mag = 0.8f;
    }
    for (std::size_t k = 0; k < c.after.size(); ++k) cymbal(c.after[k], 180 + 60 * k);
    const auto pieces_near = [&](std::size_t frame) {
      const std::uint64_t from = 256 * (frame - 10) * 1000 / kRate;
      const std::uint64_t to = 256 * (frame + 10) * 1000 / kRate;
      Pieces at;
      for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
        if (e.timestampMs > from && e.timestampMs < to) at.push_back(e.piece);
      return at;
    };
    EXPECT_EQ(pieces_near(120), c.want) << c.name;
    if (!c.want_next.empty()) {
      EXPECT_EQ(pieces_near(180), c.want_next) << c.name;
    }
  }
}

TEST(DrumHits, AHatOnAKickInACrashsWashIsToldByTheAirBandsTop) {
  // A crash on a kick at frame 60, its wash ringing until frame `ring_to`; at frame
  // 120 a kick with no cymbal peak whose top air band rises `rise` times over the
  // frames before it; kicks alone at frames 20, 200 and 230 whose top air rises
  // `lone_rise` times; a closed hat at frame 180 (or none). While the wash rings and
  // the time comes back on the hat, a kick whose top air rises as a stick's tick does
  // holds the closed hat. A rise no more than a kick's click alone, the take's own
  // kicks clicking as high, a wash died away, no hat after it, or a cymbal level
  // lifting as a cymbal struck anew (a crash missed on the kick) leave the kick alone.
  // The take's lone kicks are read by their lower quartile: the kicks whose hats were
  // missed lie among them. A stick that leaves the top air where the wash holds it
  // still brings the sheen band (the spectrum's very top) `sheen` times over its bed,
  // where the take's lone kicks bring it `lone_sheen` times: a sheen over twice theirs
  // holds the hat, one no higher than theirs (a kick clicking up there) does not.
  // Where the take's lone kicks click up to the top air's bed, a high rise with no
  // sheen over it is a click too (a kit tuned down); a stick there brings its sheen.
  // Away from any wash, or on a kick rising as an accent, the top air tells the hat
  // only where the stick left a hat-flux maximum of its own at the kick (`hat_flux`,
  // under the cymbal band's least value, as under a kick mixed far too loud), the top
  // air holds on after the attack as a stick's does, and the cymbal falls as a closed
  // hat does (a crash missed on the kick rings on).
  using Pieces = std::vector<DrumPiece>;
  struct Case {
    const char* name;
    float rise, lone_rise;
    std::size_t ring_to;
    bool hat_after;
    Pieces want;
    float cymbal_lift = 1.0f;     // the cymbal level of the kick's attack, of the wash's
    bool more_hat_kicks = false;  // kicks at frames 95 and 145 rising as the one at 120
    float ring_hold = 1.0f;       // the top air band 23-46 ms after the kick at 120, of its bed
    bool backbeat = false;        // a snare struck with the kick at 120
    bool snare_after = false;     // the hat at frame 180 struck with a snare
    float sheen = 1.0f, lone_sheen = 1.0f;
    float hat_flux = 0.0f;        // a hat-flux maximum at the kick at 120, with its attack
    bool rings_on = false;        // a cymbal struck with the kick at 120 ringing on past it
  };
  const Pieces kick_alone{DrumPiece::kick}, kick_hat{DrumPiece::kick, DrumPiece::closed_hat};
  const Pieces backbeat_alone{DrumPiece::kick, DrumPiece::snare},
      backbeat_hat{DrumPiece::kick, DrumPiece::snare, DrumPiece::closed_hat};
  const Case cases[] = {
      {"a stick's tick over the wash", 2.0f, 0.6f, 170, true, kick_hat},
      {"a kick's click alone", 1.0f, 0.6f, 170, true, kick_alone},
      {"the take's kicks click as high", 2.0f, 1.8f, 170, true, kick_alone},
      {"the wash died away", 2.0f, 0.6f, 90, true, kick_alone},
      {"no hat after the wash", 2.0f, 0.6f, 170, false, kick_alone},
      {"a cymbal struck anew on the kick", 2.0f, 0.6f, 170, true, kick_alone, 2.5f},
      {"half the take's lone kicks hold a hat", 2.0f, 0.6f, 170, true, kick_hat, 1.0f, true},
      // A soft hat's tick lifts the band less, but its stick rings on past the attack
      // where a click is over within its frame and the band falls back.
      {"a soft tick that rings on", 1.1f, 0.6f, 170, true, kick_hat},
      {"a soft rise that falls back", 1.1f, 0.6f, 170, true, kick_alone, 1.0f, false, 0.6f},
      {"a soft rise as the take's own kicks", 1.1f, 1.0f, 170, true, kick_alone},
      // A backbeat's hat is told as the kick's: the snare leaves the band's top alone.
      {"a stick's tick over a backbeat", 2.0f, 0.6f, 170, true, backbeat_hat, 1.0f, false, 1.0f,
       true},
      {"a backbeat's click alone", 1.0f, 0.6f, 170, true, backbeat_alone, 1.0f, false, 1.0f, true},
      // A backbeat's hat keeps the time as a lone hat does.
      {"the time back on a backbeat's hat", 2.0f, 0.6f, 170, true, kick_hat, 1.0f, false, 1.0f,
       false, true},
      {"a stick's sheen over the wash", 1.0f, 0.6f, 170, true, kick_hat, 1.0f, false, 1.0f, false,
       false, 2.5f},
      {"a sheen as the take's own kicks bring", 1.0f, 0.6f, 170, true, kick_alone, 1.0f, false,
       1.0f, false, false, 2.5f, 2.5f},
      {"a sheen in a wash died away", 1.0f, 0.6f, 90, true, kick_alone, 1.0f, false, 1.0f, false,
       false, 2.5f},
      {"a click with no sheen, the take's kicks clicking up there", 2.0f, 1.0f, 170, true,
       kick_alone},
      {"a tick with its sheen, the take's kicks clicking up there", 2.0f, 1.0f, 170, true, kick_hat,
       1.0f, false, 1.0f, false, false, 2.5f},
      {"a masked hat's flux where the wash died away", 2.0f, 0.6f, 90, true, kick_hat, 1.0f,
       false, 1.0f, false, false, 1.0f, 1.0f, 0.008f},
      {"a masked hat's flux rising as an accent", 2.0f, 0.6f, 170, true, kick_hat, 2.5f, false,
       1.0f, false, false, 1.0f, 1.0f, 0.008f},
      {"a masked flux over a kick's click alone", 1.0f, 0.6f, 90, true, kick_alone, 1.0f, false,
       1.0f, false, false, 1.0f, 1.0f, 0.008f},
      {"a masked flux where the take's kicks click as high", 2.0f, 1.8f, 90, true, kick_alone,
       1.0f, false, 1.0f, false, false, 1.0f, 1.0f, 0.008f},
      {"a masked flux whose top air falls back", 2.0f, 0.6f, 90, true, kick_alone, 1.0f, false,
       0.6f, false, false, 1.0f, 1.0f, 0.008f},
      {"a masked flux ringing on as a crash", 2.0f, 0.6f, 90, true, kick_alone, 1.0f, false,
       1.0f, false, false, 1.0f, 1.0f, 0.008f, true},
  };
  constexpr float kTopAirBed = 0.01f, kSheenBed = 0.05f * kTopAirBed;
  for (const Case& c : cases) {
    Pattern p(260);
    for (PercussionFrame& f : p.frames) {
      f.top_air_mag = kTopAirBed;
      f.sheen_mag = kSheenBed;
    }
    const auto kick = [&](std::size_t n, float rise, float sheen) {
      p.kick(n, 256 * n + 1000);
      for (std::size_t i = n; i <= n + 3; ++i) p.frames[i].top_air_mag = rise * kTopAirBed;
      for (std::size_t i = n; i <= n + 1; ++i) p.frames[i].sheen_mag = sheen * kSheenBed;
    };
    for (std::size_t n : {20, 200, 230}) kick(n, c.lone_rise, c.lone_sheen);
    kick(60, 1.0f, 1.0f);
    p.closed_hat(60, 256 * 60 + 1000);
    p.frames[60].presence_rise = 0.9f;
    for (std::size_t i = 61; i <= c.ring_to; ++i)
      p.frames[i].presence_mag = 0.5f * std::pow(0.995f, static_cast<float>(i - 60));
    kick(120, c.rise, c.sheen);
    if (c.backbeat) {  // a shell and a crack over the kick's attack
      p.snare(120, 256 * 120 + 1000);
      p.frames[120].low_mid_rise = p.frames[120].upper_mid_rise = 0.2f;
    }
    for (std::size_t i = 124; i <= 130; ++i) p.frames[i].top_air_mag = c.ring_hold * kTopAirBed;
    if (c.more_hat_kicks)
      for (std::size_t n : {95, 145}) kick(n, c.rise, c.sheen);
    for (std::size_t i = 120; i <= 122; ++i) p.frames[i].presence_mag *= c.cymbal_lift;
    if (c.hat_flux > 0.0f) {
      p.frames[120].hat_flux = c.hat_flux;
      p.frames[120].presence_rise = 0.01f;
    }
    if (c.rings_on)
      for (std::size_t i = 120; i <= 160; ++i) p.frames[i].presence_mag = 0.2f;
    if (c.hat_after) p.closed_hat(180, 256 * 180 + 1000);
    if (c.snare_after) {  // its air over upper-mid as a hat's
      p.snare(180, 256 * 180 + 1000);
      p.frames[180].air_rms_rise = 0.05f;
    }
    const std::uint64_t from = 256 * 110 * 1000 / kRate, to = 256 * 130 * 1000 / kRate;
    const std::uint64_t after_from = 256 * 170 * 1000 / kRate, after_to = 256 * 190 * 1000 / kRate;
    Pieces at_stroke, after;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.timestampMs > from && e.timestampMs < to) at_stroke.push_back(e.piece);
      if (e.timestampMs > after_from && e.timestampMs < after_to) after.push_back(e.piece);
    }
    EXPECT_EQ(at_stroke, c.want) << c.name;
    if (c.snare_after) {
      EXPECT_EQ(after, (Pieces{DrumPiece::snare, DrumPiece::closed_hat})) << c.name;
    }
  }
}

TEST(DrumHits, AKickInACrashsWashWhoseTopAirHoldsHasNoHat) {
  // A crash at frame 60, its wash ringing on; at frame `at` a kick with a
  // cymbal-band peak in the wash (a hat by its attack alone) whose top air band rises
  // `rise` times over the frames before it. A band that does not rise over its bed
  // holds no stick on a hat: the kick is written alone, in the crash's build (frame 74)
  // and after it (frame 120), where the take strikes kicks alone before the crash (at
  // frames 20 and 35, as a double kick does). A stick's tick keeps the hat, and so do
  // a kick away from any wash and a take with no kick struck alone (an electronic kit's
  // four-on-the-floor, its hats bringing no top air).
  // In the build the swelling wash lifts the band and rings on with any kick's click,
  // so even a rise as a stick's leaves the kick alone there. After the build, the top
  // air 23-46 ms on holds `ring_hold` of its bed: a soft rise that falls back under it
  // is a click, one rising as a hat's keeps its hat however the band falls after.
  // A stick whose top air stays at the wash's still brings the sheen band (the
  // spectrum's very top, where a beater's click never reaches) `sheen` times over its
  // bed: after the build it keeps its hat, in the build the kick stays alone.
  // A ring that dies at the kick is no crash's wash: the foot closed the hat struck
  // open there, and the kick keeps its hat.
  using Pieces = std::vector<DrumPiece>;
  struct Case {
    const char* name;
    std::size_t at;
    float rise;
    bool wash;
    Pieces want;
    bool lone_kicks = true;
    float ring_hold = 1.0f;
    float sheen = 1.0f;
    bool choked = false;  // the wash dies at the kick
  };
  const Pieces kick_alone{DrumPiece::kick}, kick_hat{DrumPiece::kick, DrumPiece::closed_hat};
  const Case cases[] = {
      {"a click in the wash", 120, 1.0f, true, kick_alone},
      {"a click in the crash's build", 74, 1.0f, true, kick_alone},
      {"a stick's tick in the wash", 120, 1.3f, true, kick_hat},
      {"a click away from any wash", 120, 1.0f, false, kick_hat},
      {"no kick struck alone in the take", 120, 1.0f, true, kick_hat, false},
      {"the build swelling over the kick", 74, 2.0f, true, kick_alone},
      {"a soft rise falling back with the wash", 120, 1.2f, true, kick_alone, true, 0.8f},
      {"a hat's rise over the wash's decay", 120, 2.0f, true, kick_hat, true, 0.8f},
      {"a soft rise falling back away from any wash", 120, 1.2f, false, kick_hat, true, 0.8f},
      {"a stick's sheen over a click in the wash", 120, 1.0f, true, kick_hat, true, 1.0f, 2.5f},
      {"a soft rise falling back with a stick's sheen", 120, 1.2f, true, kick_hat, true, 0.8f,
       2.5f},
      {"a sheen in the crash's build", 74, 1.0f, true, kick_alone, true, 1.0f, 2.5f},
      {"the ring cut off at the kick", 120, 1.0f, true, kick_hat, true, 1.0f, 1.0f, true},
  };
  constexpr float kTopAirBed = 0.01f, kSheenBed = 0.05f * kTopAirBed;
  for (const Case& c : cases) {
    Pattern p(200);
    for (PercussionFrame& f : p.frames) {
      f.top_air_mag = kTopAirBed;
      f.sheen_mag = kSheenBed;
    }
    for (std::size_t i = c.at; i <= c.at + 1; ++i) p.frames[i].sheen_mag = c.sheen * kSheenBed;
    if (c.lone_kicks)
      for (std::size_t n : {20, 35}) p.kick(n, 256 * n + 1000);
    p.closed_hat(60, 256 * 60 + 1000);
    p.frames[60].presence_rise = 0.9f;
    if (c.wash)
      for (std::size_t i = 61; i < 200; ++i)
        p.frames[i].presence_mag = 0.5f * std::pow(0.995f, static_cast<float>(i - 60));
    if (c.choked)
      for (std::size_t i = c.at + 1; i < 200; ++i) p.frames[i].presence_mag = 0.005f;
    p.kick(c.at, 256 * c.at + 1000);
    p.frames[c.at].hat_flux = 1.0f;
    p.frames[c.at].presence_rise = 0.1f;
    for (std::size_t i = c.at; i <= c.at + 3; ++i) p.frames[i].top_air_mag = c.rise * kTopAirBed;
    for (std::size_t i = c.at + 4; i <= c.at + 8; ++i)
      p.frames[i].top_air_mag = c.ring_hold * kTopAirBed;
    const std::uint64_t from = 256 * (c.at - 5) * 1000 / kRate;
    const std::uint64_t to = 256 * (c.at + 5) * 1000 / kRate;
    Pieces at_stroke;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs > from && e.timestampMs < to) at_stroke.push_back(e.piece);
    EXPECT_EQ(at_stroke, c.want) << c.name;
  }
}

TEST(DrumHits, ARideStruckAloneBetweenHatsIsTheHiHat) {
  // Cymbals struck alone 60 frames apart, each a closed hat (its sizzle gone by
  // 116 ms) or a stroke whose sustain reads as a ride. A ride with a hat on each
  // side, or one more such ride and then a hat, is the hi-hat: open where it
  // sustains twice the closed hats' 60-145 ms level (as an open hat read as a ride on
  // a sound font), closed where it does not (a closed hat in a room's reverb). A run
  // of rides is the ride played for a while. After the take's last hat a short run has
  // no hat to bound it (a groove ending on an open hat left to ring out): it is the
  // hi-hat where the take's last four runs of rides before it were, and stays the ride
  // where the take played the ride for a while (three rides in a row) among them or
  // showed that figure too few times.
  constexpr DrumPiece kClosed = DrumPiece::closed_hat, kRide = DrumPiece::ride,
                      kOpen = DrumPiece::open_hat;
  struct Case {
    std::vector<DrumPiece> struck;  // kClosed or kRide
    float ride_presence;            // the ride's presence level through its sustain
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {{kClosed, kRide, kClosed}, 0.2f, {kClosed, kOpen, kClosed}},
      {{kClosed, kRide, kClosed}, 0.1f, {kClosed, kClosed, kClosed}},
      {{kClosed, kRide, kRide, kClosed}, 0.2f, {kClosed, kOpen, kOpen, kClosed}},
      {{kClosed, kRide, kRide, kRide, kClosed}, 0.2f, {kClosed, kRide, kRide, kRide, kClosed}},
      {{kRide, kRide, kClosed}, 0.2f, {kRide, kRide, kClosed}},
      {{kClosed, kRide, kRide}, 0.2f, {kClosed, kRide, kRide}},
  };
  // `runs` times a closed hat and a ride, then a closed hat and `played` rides in a
  // row, `runs_after` times a closed hat and a ride, and a closed hat and `last` rides
  // ending the take.
  struct EndCase {
    std::size_t runs, last, played;
    float ride_presence;
    DrumPiece want_last;
    std::size_t runs_after = 0;
  };
  const EndCase ends[] = {
      {4, 1, 0, 0.2f, kOpen},    {4, 2, 0, 0.2f, kOpen}, {4, 1, 0, 0.1f, kClosed},
      {3, 1, 0, 0.2f, kRide},    {4, 3, 0, 0.2f, kRide}, {0, 1, 3, 0.2f, kOpen, 4},
      {2, 1, 3, 0.2f, kRide, 2},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const EndCase& e : ends) {
    Case c{{}, e.ride_presence, {}};
    const DrumPiece between = e.ride_presence > 0.15f ? kOpen : kClosed;
    const auto figure = [&](std::size_t runs) {
      for (std::size_t k = 0; k < runs; ++k) {
        c.struck.insert(c.struck.end(), {kClosed, kRide});
        c.want.insert(c.want.end(), {kClosed, between});
      }
    };
    figure(e.runs);
    if (e.played > 0) c.struck.push_back(kClosed), c.want.push_back(kClosed);
    for (std::size_t k = 0; k < e.played; ++k) c.struck.push_back(kRide), c.want.push_back(kRide);
    figure(e.runs_after);
    c.struck.push_back(kClosed), c.want.push_back(kClosed);
    for (std::size_t k = 0; k < e.last; ++k)
      c.struck.push_back(kRide), c.want.push_back(e.want_last);
    all.push_back(c);
  }
  for (const Case& c : all) {
    Pattern p(60 * c.struck.size() + 60);
    for (std::size_t k = 0; k < c.struck.size(); ++k) {
      const std::size_t n = 20 + 60 * k;
      p.closed_hat(n, 256 * n + 1000);
      if (c.struck[k] != kRide) {
        for (std::size_t i = n + 1; i <= n + 20; ++i) p.frames[i].presence_mag = 0.2f;
        continue;
      }
      p.frames[n].presence_rms = 1.0f;
      p.frames[n].air_rms = 0.1f;
      p.frames[n].air_rms_rise = 0.01f;
      for (std::size_t i = n + 1; i <= n + 45; ++i) {
        p.frames[i].presence_mag = c.ride_presence;
        p.frames[i].air_mag = 0.1f;
      }
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    std::string struck;
    for (DrumPiece piece : c.struck) struck += piece == kRide ? 'R' : 'H';
    EXPECT_EQ(got, c.want) << struck << " " << c.ride_presence;
  }
}

TEST(DrumHits, AHatOpeningIntoASwellIsReadOpenOverItsWholeRing) {
  // Closed hats struck alone 60 frames apart (their sizzle gone by 116 ms) and, between
  // two of them, a hat whose cymbals open under the stick: its onset at frame 80, then
  // its ring's swell 30 ms on, read as a second onset that sounds as a ride, the
  // ring held at `ring` up to the next hat. The swell is the stroke's (see
  // rides_swelling_after_their_stroke): the hat is open where its ring, read past the
  // swell, sustains twice the closed hats', closed where it fades as theirs.
  struct Case {
    float ring;
    DrumPiece want;
  };
  const Case cases[] = {{0.2f, DrumPiece::open_hat}, {0.05f, DrumPiece::closed_hat}};
  for (const Case& c : cases) {
    Pattern p(320);
    for (const std::size_t n : {20u, 140u, 200u, 260u}) {
      p.closed_hat(n, 256 * n + 1000);
      for (std::size_t i = n + 1; i <= n + 20; ++i) p.frames[i].presence_mag = 0.2f;
    }
    constexpr std::size_t kOpening = 80, kSwell = kOpening + 6;
    p.closed_hat(kOpening, 256 * kOpening + 200);
    p.ride(kSwell);
    p.samples[256 * kSwell + 1000] = 0.0f;
    p.samples[256 * kSwell + 10] = 1.0f;
    for (std::size_t i = kOpening + 1; i < 140; ++i)
      if (i != kSwell) p.frames[i].presence_mag = c.ring;
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    const std::vector<DrumPiece> want = {DrumPiece::closed_hat, c.want, DrumPiece::closed_hat,
                                         DrumPiece::closed_hat, DrumPiece::closed_hat};
    EXPECT_EQ(got, want) << c.ring;
  }
}

TEST(DrumHits, APedalHatClosedWithAKickBoundsNoRunOfRides) {
  // Strokes 60 frames apart: four kicks alone and a closed hat alone, then a ride
  // played with two kicks between its strokes, a hat closing on each. Closed by the foot,
  // the hat's chick fills the upper mid alone (eight times the kicks' beater spill
  // there, their body share): it is the pedal hat, and the hands ring on on the ride
  // around it. Struck by the stick with the kick (no more upper mid than the kicks'
  // spill), the closed hat bounds the rides between: they are the hi-hat struck open,
  // as the open offbeats of a four-on-the-floor groove read as rides. With the hands
  // on the hi-hat, no ride around it, the hat on the kick is the stick's. Where the
  // stroke on the kick also rings with a ride's wash (its ping at 1.0, 0.26 of it held
  // to 115 ms, 0.16 on, as over the kicks struck alone), the hands strike the ride while the foot closes the hat, and
  // both are written; with the hands on the hi-hat that wash is the stick's hat ringing,
  // and the closed hat alone is written.
  constexpr DrumPiece kKick = DrumPiece::kick, kRide = DrumPiece::ride,
                      kClosed = DrumPiece::closed_hat;
  constexpr float kSpill = 0.01f;  // the kicks' beater in the mid and body bands
  enum class Stroke { kick, hat, ride, kick_with_hat };
  constexpr Stroke kK = Stroke::kick, kH = Stroke::hat, kR = Stroke::ride,
                   kKH = Stroke::kick_with_hat;
  const std::vector<Stroke> played = {kK, kK, kK, kK, kH, kR, kKH, kR, kR, kKH, kR};
  struct Case {
    const char* what;
    float chick_mid;  // the hat's upper-mid rise over the kicks' spill
    DrumPiece hat_on_kick;
    DrumPiece between;      // the rides before the last kick with a hat
    bool no_rides = false;  // closed hats struck alone where the rides were
    bool wash_on_kick = false;  // the kick's stroke rings with a ride's wash
  };
  const Case cases[] = {
      {"closed by the foot", 8.0f, DrumPiece::pedal_hat, kRide},
      {"struck by the stick", 1.0f, kClosed, DrumPiece::open_hat},
      {"the chick with the hands on the hi-hat", 8.0f, kClosed, kClosed, true},
      {"closed by the foot under the ride's stroke", 8.0f, DrumPiece::pedal_hat, kRide, false,
       true},
      {"the chick and a wash with the hands on the hi-hat", 8.0f, kClosed, kClosed, true, true},
  };
  for (const Case& c : cases) {
    Pattern p(60 * played.size() + 60);
    std::vector<DrumPiece> want;
    const auto last_hat_on_kick = std::ranges::find(played.rbegin(), played.rend(), kKH);
    const std::size_t last = static_cast<std::size_t>(played.rend() - last_hat_on_kick) - 1;
    for (std::size_t k = 0; k < played.size(); ++k) {
      const std::size_t n = 20 + 60 * k;
      const Stroke at = played[k];
      if (at == kK || at == kKH) {
        p.kick(n, 256 * n + 1000);
        p.frames[n].upper_mid_rise = (at == kKH ? c.chick_mid : 1.0f) * kSpill;
        p.frames[n].low_mid_rise = kSpill;
        for (std::size_t i = n; i < n + 17; ++i) p.frames[i].presence_mag = kSpill;
        want.push_back(kKick);
      }
      if (at == kH || at == kKH) {
        p.frames[n].hat_flux = 1.0f;
        p.frames[n].presence_rise = 0.1f;
        p.frames[n].presence_mag = 0.5f;
        want.push_back(at == kH ? kClosed : c.hat_on_kick);
      }
      if (at == kKH && c.wash_on_kick) {
        p.frames[n].presence_rise = 0.05f;
        p.frames[n].air_mag = 0.05f;
        p.frames[n].air_rms_rise = 0.05f;
        p.frames[n].presence_mag = 1.0f;
        p.frames[n].presence_rms = 1.0f;
        p.frames[n].air_rms = 0.1f;
        for (std::size_t i = n + 1; i < n + 60; ++i)
          p.frames[i].presence_mag = i <= n + 20 ? 0.26f : 0.16f;
        if (!c.no_rides) want.push_back(kRide);
      } else if (at == kK && c.wash_on_kick) {
        // The ride's wash rings on over the kicks struck alone too.
        for (std::size_t i = n + 1; i < n + 60; ++i) p.frames[i].presence_mag = 0.16f;
      }
      if (at == kR && c.no_rides) {
        p.closed_hat(n, 256 * n + 1000);
        for (std::size_t i = n + 1; i <= n + 20; ++i) p.frames[i].presence_mag = 0.2f;
        want.push_back(kClosed);
      } else if (at == kR) {
        p.ride(n);
        want.push_back(k < last ? c.between : kRide);
      }
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(DrumHits, ACymbalWhoseLevelFallsAwayAsASizzleIsTheClosedHat) {
  // Four cymbals 60 frames apart, each reading a ride's (or, with a dark presence
  // band, an open hat's) 60-145 ms sustain: a level of 0.3 over frames 1-16 after the
  // onset, then `late` from frame 17 (100 ms) on. A ride's wash or an open hat's ring
  // holds there; a long-ringing closed hat's sizzle falls away, and a run of such
  // strokes is the hat, not a ride played for a while. Struck with a snare, whose
  // wires fill the early span, a ride is not read so; an open hat still is.
  constexpr DrumPiece kClosed = DrumPiece::closed_hat, kRide = DrumPiece::ride,
                      kOpen = DrumPiece::open_hat;
  struct Case {
    float late;   // the cymbal level from 100 ms after each onset on
    bool bright;  // a ride's presence band; else an open hat's
    DrumPiece want;
    bool snare = false;  // a snare struck with each cymbal
  };
  const Case cases[] = {
      {0.3f, true, kRide},     // the wash holds
      {0.22f, true, kRide},    // 0.73 of it: a ride's wash decaying
      {0.12f, true, kClosed},  // 0.4 of it: the sizzle dies
      {0.3f, false, kOpen},       {0.22f, false, kOpen},         {0.12f, false, kClosed},
      {0.12f, true, kRide, true}, {0.12f, false, kClosed, true},
  };
  for (const Case& c : cases) {
    Pattern p(300);
    std::vector<DrumPiece> want;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t n = 20 + 60 * k;
      p.ride(n);
      if (c.snare) {
        p.snare(n, 256 * n + 1000);
        want.push_back(DrumPiece::snare);
      }
      want.push_back(c.want);
      if (!c.bright) {
        p.frames[n].presence_rms = 0.05f;  // under the air: no ride's presence
        p.frames[n].presence_flatness = 0.9f;
      }
      for (std::size_t i = n + 17; i <= n + 45; ++i) p.frames[i].presence_mag = c.late - 0.1f;
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    EXPECT_EQ(got, want) << c.late << " bright " << c.bright << " snare " << c.snare;
  }
}

TEST(DrumHits, ARideToldByItsWashIsNoSizzleWherePingFadesIntoIt) {
  // Four cymbals 60 frames apart with a ride's presence, each peaking at 1 and
  // sustaining under a ride's 0.3 of it over 60-145 ms: a level `early` over frames
  // 1-16 after the onset, then `late` from frame 17 (100 ms) on. Falling by more than
  // 0.4 from 60-80 ms to 100-140 ms reads as a closed hat's sizzle dying; where the
  // later level still holds on to 240 ms as a ride's wash, the fall was the stick's
  // ping fading into that wash, and the strokes are a ride played for a while.
  constexpr DrumPiece kClosed = DrumPiece::closed_hat, kRide = DrumPiece::ride;
  struct Case {
    float early, late;
    DrumPiece want;
  };
  const Case cases[] = {
      {0.3f, 0.16f, kRide},    // the ping falls to 0.53 of it; the wash holds 0.72
      {0.25f, 0.17f, kRide},   // falls to 0.68 of it
      {0.4f, 0.06f, kClosed},  // the sizzle dies, and nothing holds
  };
  for (const Case& c : cases) {
    Pattern p(300);
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t n = 20 + 60 * k;
      p.ride(n);
      p.frames[n].presence_mag = 1.0f;
      for (std::size_t i = n + 1; i <= n + 45; ++i)
        p.frames[i].presence_mag = (i <= n + 16 ? c.early : c.late) - 0.1f;
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    EXPECT_EQ(got, std::vector<DrumPiece>(4, c.want)) << c.early << " then " << c.late;
  }
}

TEST(DrumHits, RidesBeforeAHatFoundInACrashsWashAreReadBetweenHats) {
  // A closed hat, then a crash on a kick at frame 60 whose wash rings on to frame 470;
  // in the wash a closed hat (frame 120), two strokes that read as rides (180, 240), a
  // snare with a hat (300) where `snare`, a third ride (360) and a closed hat (420).
  // Under the snare the time comes back on the hi-hat, so the ride after it is the hat
  // struck open; the two rides before it are then a short run between hats, the hat
  // struck open too. With no snare in the wash the three rides in a row are the ride
  // played, and stay.
  using Pieces = std::vector<DrumPiece>;
  constexpr DrumPiece kRide = DrumPiece::ride, kOpen = DrumPiece::open_hat;
  struct Case {
    const char* name;
    bool snare;
    Pieces want;  // at the three rides
  };
  const Case cases[] = {
      {"a snare in the wash", true, {kOpen, kOpen, kOpen}},
      {"three rides in a row", false, {kRide, kRide, kRide}},
  };
  constexpr std::size_t kRides[] = {180, 240, 360};
  for (const Case& c : cases) {
    Pattern p(520);
    p.closed_hat(10, 256 * 10 + 1000);
    p.kick(60, 256 * 60 + 1000);
    p.closed_hat(60, 256 * 60 + 1000);
    p.frames[60].presence_rise = 0.9f;
    for (std::size_t i = 61; i <= 470; ++i)
      p.frames[i].presence_mag = 0.5f * std::pow(0.995f, static_cast<float>(i - 60));
    // Each stroke in the wash rises over it.
    for (std::size_t n : {120, 420}) {
      p.closed_hat(n, 256 * n + 1000);
      p.frames[n].presence_mag = 0.8f;
    }
    for (std::size_t n : kRides) {
      p.ride(n);
      p.frames[n].presence_mag = 0.8f;
    }
    if (c.snare) {
      p.closed_hat(300, 256 * 300 + 1000);
      p.snare(300, 256 * 300 + 1000);
    }
    Pieces at_rides;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      for (std::size_t n : kRides)
        if (e.timestampMs > 256 * (n - 10) * 1000 / kRate &&
            e.timestampMs < 256 * (n + 10) * 1000 / kRate)
          at_rides.push_back(e.piece);
    EXPECT_EQ(at_rides, c.want) << c.name;
  }
}

TEST(DrumHits, HatsThatLeaveACrashsWashAsItWasAreClosedHatsThoughTheyReadAsRides) {
  // A closed hat, then a crash on a kick at frame 60 (its peak `crash`) whose wash
  // holds `early` to frame 100 where given, and otherwise starts at `wash` and falls by
  // `decay` a frame; in the wash a closed hat (frame 120), three strokes that read as
  // rides (180, 240, 360) and a closed hat (420). Where the wash still sounds under the
  // three as loud as what they hold after their stroke, they laid no wash of their own
  // over it: closed hats that the crash's wash lends a ride's sustain, though by the
  // last the wash has fallen far from the crash's peak. Where it has fallen away under
  // the later ones, their own wash rises over it: the ride played, which stays.
  using Pieces = std::vector<DrumPiece>;
  constexpr DrumPiece kRide = DrumPiece::ride, kClosed = DrumPiece::closed_hat;
  struct Case {
    const char* name;
    float crash, early, wash, decay;
    Pieces want;  // at the three rides
  };
  const Case cases[] = {
      {"the wash rings on under them", 0.5f, 0.0f, 0.3f, 1.0f, {kClosed, kClosed, kClosed}},
      {"the wash falls far from the crash's peak", 1.4f, 0.7f, 0.32f, 0.9993f,
       {kClosed, kClosed, kClosed}},
      {"the wash dies under them", 0.5f, 0.0f, 0.5f, 0.995f, {kRide, kRide, kRide}},
  };
  constexpr std::size_t kRides[] = {180, 240, 360};
  for (const Case& c : cases) {
    Pattern p(520);
    p.closed_hat(10, 256 * 10 + 1000);
    p.kick(60, 256 * 60 + 1000);
    p.closed_hat(60, 256 * 60 + 1000);
    p.frames[60].presence_rise = std::max(0.9f, c.crash);
    p.frames[60].presence_mag = c.crash;
    for (std::size_t i = 61; i <= 470; ++i)
      p.frames[i].presence_mag = i <= 100 && c.early > 0.0f
                                     ? c.early
                                     : c.wash * std::pow(c.decay, static_cast<float>(i - 60));
    // Each stroke in the wash rises over it.
    for (std::size_t n : {120, 420}) {
      p.closed_hat(n, 256 * n + 1000);
      p.frames[n].presence_mag = 0.8f;
    }
    for (std::size_t n : kRides) {
      p.ride(n);
      p.frames[n].presence_mag = 0.8f;
    }
    Pieces at_rides;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      for (std::size_t n : kRides)
        if (e.timestampMs > 256 * (n - 10) * 1000 / kRate &&
            e.timestampMs < 256 * (n + 10) * 1000 / kRate)
          at_rides.push_back(e.piece);
    EXPECT_EQ(at_rides, c.want) << c.name;
  }
}

// A take of `frames` frames opening on three closed hats whose sizzle dies at once,
// then a crash on a kick at frame 60 (its wash is the caller's to lay).
Pattern hats_then_a_crash_on_a_kick(std::size_t frames) {
  Pattern p(frames);
  for (std::size_t n : {10, 25, 40}) p.closed_hat(n, 256 * n + 1000);
  p.kick(60, 256 * 60 + 1000);
  p.closed_hat(60, 256 * 60 + 1000);
  p.frames[60].presence_rise = 0.9f;
  p.frames[60].presence_mag = 0.5f;
  return p;
}

TEST(DrumHits, AShortRunOfRidesThatLeavesACrashsWashAsItWasIsClosedHats) {
  // Three closed hats whose sizzle dies at once, then a crash on a kick at frame 60 whose
  // wash starts at `wash` and falls by `decay` a frame; in the wash closed hats at frames
  // 120 and 300 and, between them, one or two strokes that read as rides. Where the wash
  // still sounds under them as loud as what they hold after their stroke, they laid no
  // ring of their own over it: closed hats, though the wash lends them an open hat's
  // sustain over the take's closed hats. Where it has fallen away under them, what they
  // hold is their own ring: the hat struck open between the closed ones. So it is where
  // the crash (its peak `crash`) rang far louder than the wash left of it: after the
  // closed hat, a stroke that holds only that wash is a closed hat too.
  using Pieces = std::vector<DrumPiece>;
  constexpr DrumPiece kClosed = DrumPiece::closed_hat, kOpen = DrumPiece::open_hat;
  struct Case {
    const char* name;
    std::vector<std::size_t> rides;
    float wash, decay;
    Pieces want;  // at the rides
    float crash = 0.5f;
  };
  const Case cases[] = {
      {"one stroke, the wash rings on under it", {210}, 0.3f, 1.0f, {kClosed}},
      {"two strokes, the wash rings on under them", {180, 240}, 0.3f, 1.0f, {kClosed, kClosed}},
      {"one stroke, the wash dies under it", {210}, 0.5f, 0.98f, {kOpen}},
      {"two strokes, the wash dies under them", {180, 240}, 0.5f, 0.98f, {kOpen, kOpen}},
      {"one stroke, a wash fallen far from the crash's peak rings on under it", {210}, 0.3f,
       1.0f, {kClosed}, 2.0f},
  };
  for (const Case& c : cases) {
    Pattern p = hats_then_a_crash_on_a_kick(400);
    p.frames[60].presence_rise = std::max(0.9f, c.crash);
    p.frames[60].presence_mag = c.crash;
    for (std::size_t i = 61; i <= 350; ++i)
      p.frames[i].presence_mag = c.wash * std::pow(c.decay, static_cast<float>(i - 60));
    // Each stroke in the wash rises over it.
    for (std::size_t n : {120, 300}) {
      p.closed_hat(n, 256 * n + 1000);
      p.frames[n].presence_mag = 0.8f;
    }
    for (std::size_t n : c.rides) {
      p.ride(n);
      p.frames[n].presence_mag = 0.8f;
    }
    Pieces at_rides;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      for (std::size_t n : c.rides)
        if (e.timestampMs > 256 * (n - 10) * 1000 / kRate &&
            e.timestampMs < 256 * (n + 10) * 1000 / kRate)
          at_rides.push_back(e.piece);
    EXPECT_EQ(at_rides, c.want) << c.name;
  }
}

TEST(DrumHits, AFirstBackbeatUnderTheDownbeatsCrashKeepsItsSnare) {
  // Four on the floor: closed hats, then the downbeat's crash on a kick at frame 60
  // whose wash rings on to frame 250, and under it the first backbeat at frame 120, a
  // kick, a snare and the hi-hat whose sustain the wash lends a ride's; closed hats
  // follow at 180 and 240. The bars after it keep kicks with the closed hat, every
  // other one a backbeat whose mid and body rise 1.5 times the others' and whose
  // wires ring on. The first backbeat writes the hat, and its snare where it rises as
  // those backbeats do; where it rises only as the kicks with a hat, the snare peak is
  // the hat's spill and no snare is written.
  constexpr float kHatKickAttack = 0.01f, kBackbeatRise = 1.5f;
  using Pieces = std::vector<DrumPiece>;
  struct Case {
    const char* name;
    float rise;  // of the first backbeat, over the kicks with a hat
    Pieces want;  // at frame 120
  };
  const Case cases[] = {
      {"rises as the take's backbeats", kBackbeatRise,
       {DrumPiece::kick, DrumPiece::snare, DrumPiece::closed_hat}},
      {"rises as the kicks with a hat", 1.0f, {DrumPiece::kick, DrumPiece::closed_hat}},
  };
  for (const Case& c : cases) {
    Pattern p = hats_then_a_crash_on_a_kick(640);
    for (std::size_t i = 61; i <= 250; ++i) p.frames[i].presence_mag = 0.4f;
    p.kick(120, 256 * 120 + 1000);
    p.snare(120, 256 * 120 + 1000);
    p.ride(120);
    p.frames[120].presence_mag = 0.8f;
    p.frames[120].upper_mid_rise = c.rise * kHatKickAttack;
    p.frames[120].low_mid_rise = c.rise * kHatKickAttack;
    for (std::size_t n : {180, 240}) {
      p.closed_hat(n, 256 * n + 1000);
      p.frames[n].presence_mag = 0.8f;
    }
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t n = 300 + 20 * k;
      const bool backbeat = k % 2 == 1;
      p.kick(n, 256 * n + 100);
      p.snare(n, 256 * n + 100);
      p.closed_hat(n, 256 * n + 100);
      p.frames[n].upper_mid_rise = (backbeat ? kBackbeatRise : 1.0f) * kHatKickAttack;
      p.frames[n].low_mid_rise = (backbeat ? kBackbeatRise : 1.0f) * kHatKickAttack;
      for (std::size_t i = n + 1; i <= n + 17; ++i)
        p.frames[i].presence_mag = backbeat ? 0.05f : 0.01f;
    }
    Pieces at_backbeat;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs > 256 * 110 * 1000 / kRate && e.timestampMs < 256 * 130 * 1000 / kRate)
        at_backbeat.push_back(e.piece);
    std::ranges::sort(at_backbeat);
    EXPECT_EQ(at_backbeat, c.want) << c.name;
  }
}

TEST(DrumHits, ACrashStruckAloneBetweenHatsIsTheHiHatOpen) {
  // Cymbals 60 frames apart: closed hats, and strokes whose bright attack and long
  // ring read as a crash, or whose duller attack and long sustain read as a ride. A
  // crash with neither kick nor snare under it, alone or one of two between hats, is
  // the hi-hat struck open, and so is a ride beside it in such a run of two (the same
  // open hats, read now one way, now the other); a crash on a kick, one with no hat
  // before it, or a run of three stays a crash, and the ride of a run of three stays.
  constexpr DrumPiece kClosed = DrumPiece::closed_hat, kCrash = DrumPiece::crash,
                      kOpen = DrumPiece::open_hat, kKick = DrumPiece::kick,
                      kRide = DrumPiece::ride;
  struct Case {
    std::vector<DrumPiece> struck;  // kClosed, kCrash, kKick (a crash on a kick) or kRide
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {{kClosed, kCrash, kClosed}, {kClosed, kOpen, kClosed}},
      {{kClosed, kCrash, kCrash, kClosed}, {kClosed, kOpen, kOpen, kClosed}},
      {{kClosed, kKick, kClosed}, {kClosed, kKick, kCrash, kClosed}},
      {{kCrash, kClosed}, {kCrash, kClosed}},
      {{kClosed, kCrash, kCrash, kCrash, kClosed}, {kClosed, kCrash, kCrash, kCrash, kClosed}},
      {{kClosed, kRide, kCrash, kClosed}, {kClosed, kOpen, kOpen, kClosed}},
      {{kClosed, kCrash, kRide, kClosed}, {kClosed, kOpen, kOpen, kClosed}},
      {{kClosed, kRide, kCrash, kRide, kClosed}, {kClosed, kRide, kCrash, kRide, kClosed}},
      // After the take's last hat a crash has no hat to bound it (a groove ending on an
      // open hat left to ring out): it is the hi-hat where the take's last four runs
      // holding a crash were, and stays a crash after only three, or where a run of three
      // crashes (an accent's) lies among the last four.
      {{kClosed, kCrash, kClosed, kCrash, kClosed, kCrash, kClosed, kCrash, kClosed, kCrash},
       {kClosed, kOpen, kClosed, kOpen, kClosed, kOpen, kClosed, kOpen, kClosed, kOpen}},
      {{kClosed, kCrash, kClosed, kCrash, kClosed, kCrash, kClosed, kCrash},
       {kClosed, kOpen, kClosed, kOpen, kClosed, kOpen, kClosed, kCrash}},
      {{kClosed, kCrash, kCrash, kCrash, kClosed, kCrash, kClosed, kCrash, kClosed, kCrash,
        kClosed, kCrash},
       {kClosed, kCrash, kCrash, kCrash, kClosed, kOpen, kClosed, kOpen, kClosed, kOpen, kClosed,
        kCrash}},
  };
  for (const Case& c : cases) {
    Pattern p(60 * c.struck.size() + 60);
    for (std::size_t k = 0; k < c.struck.size(); ++k) {
      const std::size_t n = 20 + 60 * k;
      p.closed_hat(n, 256 * n + 1000);
      if (c.struck[k] == kClosed) continue;
      if (c.struck[k] == kRide) {
        p.frames[n].presence_rms = 1.0f;
        p.frames[n].air_rms = 0.1f;
        p.frames[n].air_rms_rise = 0.01f;
        for (std::size_t i = n + 1; i <= n + 45; ++i) {
          p.frames[i].presence_mag = 0.2f;
          p.frames[i].air_mag = 0.1f;
        }
        continue;
      }
      if (c.struck[k] == kKick) p.kick(n, 256 * n + 1000);
      p.frames[n].presence_rise = 0.5f;
      for (std::size_t i = n + 1; i <= n + 45; ++i) p.frames[i].presence_mag = 0.5f;
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    std::string struck;
    for (DrumPiece piece : c.struck) struck += piece == kClosed ? 'H' : piece == kRide ? 'R' : 'C';
    EXPECT_EQ(got, c.want) << struck;
  }
}

TEST(DrumHits, OffbeatHatsRingingOnOverTheTakesHatsOnKicksAreOpen) {
  // Ten beats 80 frames apart, each a kick with a closed hat (peak 0.5) whose sizzle
  // falls to `kick_ring` of it; an offbeat hat struck alone 40 frames on (peak 0.5)
  // holds `ring` of its attack up to the next beat, where `ringing` of every four
  // offbeats do so and the rest fall away as the kicks' hats do. The offbeat's hold is
  // under the fixed open-hat sustain, as a multi-sampled kit's open hat reads. Where
  // three in four of the hats struck alone ring on many times longer than the take's
  // hats on its kicks, they are the hat struck open; where the hats on the kicks ring
  // alike, or only a few offbeats ring, they stay closed.
  struct Case {
    const char* name;
    float ring;           // the offbeats' hold, of their peak
    float kick_ring;      // the kicks' hats' hold, of their peak
    std::size_t ringing;  // of every four offbeats
    DrumPiece want;       // at a ringing offbeat
  };
  const Case cases[] = {
      {"open offbeats over short hats on the kicks", 0.18f, 0.004f, 4, DrumPiece::open_hat},
      {"every hat rings alike", 0.18f, 0.18f, 4, DrumPiece::closed_hat},
      {"one offbeat in four rings", 0.18f, 0.004f, 1, DrumPiece::closed_hat},
  };
  constexpr std::size_t kBeats = 10, kFirst = 20, kBeat = 80, kOffbeat = 40, kHeld = 36;
  constexpr float kPeak = 0.5f, kFallen = 0.002f;
  for (const Case& c : cases) {
    Pattern p(kFirst + kBeats * kBeat + kBeat);
    for (std::size_t b = 0; b < kBeats; ++b) {
      const std::size_t beat = kFirst + b * kBeat, off = beat + kOffbeat;
      p.closed_hat(beat, 256 * beat + 1000);
      p.kick(beat, 256 * beat + 1000);
      p.frames[beat].hat_flux = 5.0f;
      p.frames[beat].presence_rise = 0.6f;
      p.closed_hat(off, 256 * off + 1000);
      const float ring = b % 4 < c.ringing ? c.ring : kFallen;
      for (std::size_t i = 1; i <= kHeld; ++i) {
        p.frames[beat + i].presence_mag = kPeak * c.kick_ring;
        p.frames[off + i].presence_mag = kPeak * ring;
      }
    }
    std::size_t ringing = 0, written = 0;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.piece == DrumPiece::kick) continue;
      const double frame = (e.timestampMs / 1000.0 * kRate - 1000.0) / 256.0;
      const auto b = static_cast<std::size_t>(std::lround((frame - kFirst) / kBeat - 0.5));
      const bool offbeat = std::lround(frame - kFirst) % kBeat == kOffbeat;
      if (!offbeat) {
        EXPECT_EQ(e.piece, DrumPiece::closed_hat) << c.name << " on the beat " << frame;
        continue;
      }
      ++written;
      if (b % 4 < c.ringing) {
        ++ringing;
        EXPECT_EQ(e.piece, c.want) << c.name << " at " << frame;
      } else {
        EXPECT_EQ(e.piece, DrumPiece::closed_hat) << c.name << " at " << frame;
      }
    }
    EXPECT_EQ(written, kBeats) << c.name;
    EXPECT_GT(ringing, 0u) << c.name;
  }
}

TEST(DrumHits, AHatOnAKickRingingNoLongerThanTheTakesClosedHatsIsClosed) {
  // Ten beats 80 frames apart, each a kick with a hat (peak 0.5) that holds 0.22 of it
  // up to the next stroke 40 frames on, as an open hat does; there a hat struck alone
  // holds `lone_hold` of its attack, under an open hat's early sustain. A long-ringing
  // kit's closed hat rings that long: where the hats on the kicks ring no longer than
  // twice the take's closed hats struck alone they are closed too; far over them they
  // are open.
  struct Case {
    float lone_hold;
    DrumPiece want;  // on the kicks
  };
  const Case cases[] = {{0.12f, DrumPiece::closed_hat}, {0.05f, DrumPiece::open_hat}};
  constexpr std::size_t kBeats = 10, kFirst = 20, kBeat = 80, kOffbeat = 40, kHeld = 36;
  constexpr float kPeak = 0.5f, kKickHatHold = 0.22f;
  for (const Case& c : cases) {
    Pattern p(kFirst + kBeats * kBeat + kBeat);
    for (std::size_t b = 0; b < kBeats; ++b) {
      const std::size_t beat = kFirst + b * kBeat, off = beat + kOffbeat;
      p.closed_hat(beat, 256 * beat + 1000);
      p.kick(beat, 256 * beat + 1000);
      p.frames[beat].hat_flux = 5.0f;
      p.frames[beat].presence_rise = 0.6f;
      p.closed_hat(off, 256 * off + 1000);
      for (std::size_t i = 1; i <= kHeld; ++i) {
        p.frames[beat + i].presence_mag = kPeak * kKickHatHold;
        p.frames[off + i].presence_mag = kPeak * c.lone_hold;
      }
    }
    std::size_t on_kicks = 0;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.piece == DrumPiece::kick) continue;
      const double frame = (e.timestampMs / 1000.0 * kRate - 1000.0) / 256.0;
      const bool offbeat = std::lround(frame - kFirst) % kBeat == kOffbeat;
      EXPECT_EQ(e.piece, offbeat ? DrumPiece::closed_hat : c.want)
          << c.lone_hold << " at " << frame;
      on_kicks += offbeat ? 0 : 1;
    }
    EXPECT_EQ(on_kicks, kBeats) << c.lone_hold;
  }
}

TEST(DrumHits, AHatStruckIntoAWashIsReadByTheRingAboveIt) {
  // Ten closed hats struck alone 40 frames apart (peak 0.5, holding 0.05 of it up to
  // the next), then a crash at frame 440 whose wash holds 0.17 up to a hat struck
  // alone at frame 490 (290 ms on). That hat's level decays smoothly from its attack
  // toward `floor` of it (its wash and sizzle together): its 60-145 ms sustain stands
  // over the wash as an open hat's does, and 120-240 ms on it still holds over a
  // quarter of its attack. Where that late level has fallen under the wash it was
  // struck into, the ring was the wash's and the hat was struck closed; an open hat
  // rings on over it.
  struct Case {
    const char* name;
    float floor;
    DrumPiece want;
  };
  const Case cases[] = {
      {"the wash falling under its level before", 0.1f, DrumPiece::closed_hat},
      {"an open hat ringing on over the wash", 0.5f, DrumPiece::open_hat},
  };
  constexpr std::size_t kLoneHats = 10, kFirst = 20, kGap = 40, kHeld = 36;
  constexpr std::size_t kCrash = 440, kHat = 490, kRing = 41;
  constexpr float kPeak = 0.5f, kLoneHold = 0.05f, kWash = 0.17f, kDecay = 0.946f;
  for (const Case& c : cases) {
    Pattern p(kHat + 90);
    for (std::size_t k = 0; k < kLoneHats; ++k) {
      const std::size_t hat = kFirst + k * kGap;
      p.closed_hat(hat, 256 * hat + 1000);
      for (std::size_t i = 1; i <= kHeld; ++i) p.frames[hat + i].presence_mag = kPeak * kLoneHold;
    }
    p.closed_hat(kCrash, 256 * kCrash + 1000);
    p.frames[kCrash].presence_rise = 0.5f;
    p.frames[kCrash].presence_rms = 1.0f;
    p.frames[kCrash].air_rms = 0.1f;
    for (std::size_t i = kCrash + 1; i < kHat; ++i) p.frames[i].presence_mag = kWash;
    p.closed_hat(kHat, 256 * kHat + 1000);
    for (std::size_t i = 1; i <= kRing; ++i)
      p.frames[kHat + i].presence_mag =
          kPeak * (c.floor + (1.0f - c.floor) * std::pow(kDecay, static_cast<float>(i)));
    EXPECT_EQ(p.pieces_from(kHat), std::vector{c.want}) << c.name;
  }
}

TEST(DrumHits, AKickThatCutsAnOpenHatsRingHoldsTheClosingHat) {
  // A cymbal struck alone at frame 20 whose sustain reads as a ride or an open hat (or,
  // with a brighter attack, as a crash) rings at `ring` until frame `ring_to`; a kick
  // at frame 62 (245 ms on) brings no cymbal attack of its own, and the cymbal band
  // may hold on after it to `held_to` (a snare's wires struck with it). Where the ring
  // sounds up to the kick and is gone once the wires die, the hat was closed on the
  // kick; where it rings on through the kick, or died well before it, the kick is
  // alone.
  struct Case {
    float ring;           // presence level of the ring, of a 0.5 peak
    std::size_t ring_to;  // the ring's last frame
    bool crash;
    std::size_t held_to;  // the band's last frame at the ring's level after the kick
    bool want_hat;
  };
  const Case cases[] = {
      {0.2f, 62, false, 0, true},    // cut at the kick
      {0.2f, 62, true, 0, true},     // a crash's ring cut at the kick
      {0.2f, 62, false, 80, true},   // cut, once the snare's wires have died
      {0.2f, 110, false, 0, false},  // rings on through the kick
      {0.2f, 40, false, 0, false},   // gone before the kick
      {0.03f, 62, false, 0, false},  // too faint to be a ring at the kick
  };
  constexpr std::size_t kCymbal = 20, kKick = 62;
  for (const Case& c : cases) {
    Pattern p(140);
    p.closed_hat(kCymbal, 256 * kCymbal + 1000);
    p.frames[kCymbal].presence_rms = 1.0f;
    p.frames[kCymbal].air_rms = 0.1f;
    if (c.crash)
      p.frames[kCymbal].presence_rise = 0.5f;
    else
      p.frames[kCymbal].air_rms_rise = 0.01f;
    for (std::size_t i = kCymbal + 1; i <= std::max(c.ring_to, c.held_to); ++i) {
      p.frames[i].presence_mag = c.ring;
      p.frames[i].air_mag = 0.5f * c.ring;
    }
    p.kick(kKick, 256 * kKick + 1000);
    std::vector<DrumPiece> got, at_kick;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      got.push_back(e.piece);
      if (e.timestampMs + 20 >= 1000 * (256 * kKick + 1000) / kRate) at_kick.push_back(e.piece);
    }
    // The ring cut off at the kick is a ride's or a crash's as written at its stroke.
    ASSERT_FALSE(got.empty());
    if (c.want_hat) {
      EXPECT_EQ(got[0], c.crash ? DrumPiece::crash : DrumPiece::ride) << c.crash;
    }
    const std::vector<DrumPiece> want = c.want_hat
                                            ? std::vector{DrumPiece::kick, DrumPiece::closed_hat}
                                            : std::vector{DrumPiece::kick};
    EXPECT_EQ(at_kick, want) << c.ring << " " << c.ring_to << " " << c.crash << " " << c.held_to;
  }
}

TEST(DrumHits, ARideOnAKickThatCutsAnOpenHatsRingIsTheClosingHat) {
  // A cymbal struck alone at frame 20 that reads as a ride or an open hat rings at
  // `ring` (of its 0.5 peak) up to a kick at frame 62 (245 ms on), struck with a
  // cymbal whose sustain and air read as a ride's: its presence holds 0.15 over the
  // 60-145 ms after it, then `late` up to 260 ms, its air at 0.05 throughout. Where
  // the ring still sounds at half its stroke's peak and the band falls away under it
  // once the kick's own stroke dies, the hat closed on the kick; a ring already fallen
  // to 0.3 of its peak before the kick, or a wash holding on, is the ride's.
  struct Case {
    float ring, late;
    DrumPiece want;
  };
  const Case cases[] = {
      {0.25f, 0.07f, DrumPiece::closed_hat},  // an open hat's ring, cut at the kick
      {0.15f, 0.03f, DrumPiece::ride},        // a ride's wash fallen low before the kick
      {0.25f, 0.15f, DrumPiece::ride},        // the wash rings on past the kick
  };
  constexpr std::size_t kCymbal = 20, kKick = 62;
  for (const Case& c : cases) {
    Pattern p(160);
    p.ride(kCymbal);
    for (std::size_t i = kCymbal + 1; i < kKick; ++i) {
      p.frames[i].presence_mag = 0.6f * c.ring;
      p.frames[i].air_mag = 0.4f * c.ring;
    }
    p.ride(kKick);
    for (std::size_t i = kKick + 1; i <= kKick + 45; ++i) {
      p.frames[i].presence_mag = i < kKick + 25 ? 0.15f : c.late;
      p.frames[i].air_mag = 0.05f;
    }
    p.kick(kKick, 256 * kKick + 1000);
    EXPECT_EQ(p.pieces_from(kKick), (std::vector{DrumPiece::kick, c.want}))
        << c.ring << " " << c.late;
  }
}

TEST(DrumHits, AKickInATomsRingSpanIsNoRingOfTheTom) {
  // A stroke at frame 20 with a tom's attack, pitch and peakiness and no air; its
  // body rings in the low band (84-156 Hz) and the low-mid band (156-320 Hz) to the
  // given frames. A kick whose body fills the low band follows at `kick_at`. The
  // ring span is 100-190 ms, frames 37-53: a kick within it is read as no ring, the
  // tom's ring is then read from the low-mid band alone.
  struct Case {
    const char* name;
    std::size_t low_until, low_mid_until, kick_at;
    DrumPiece want;
  };
  const Case cases[] = {
      {"a snare dying before a kick", 30, 30, 46, DrumPiece::snare},
      {"a tom ringing on into a kick", 119, 119, 46, DrumPiece::mid_tom},
      {"a low-band ring, the kick after the span", 119, 30, 60, DrumPiece::mid_tom},
  };
  for (const Case& c : cases) {
    Pattern p(120);
    p.snare(20, 256 * 20 + 1000);
    p.frames[20].low_mid_mag = 0.1f;
    p.frames[20].low_rise = 0.08f;
    p.frames[20].low_mid_rise = 0.08f;
    p.frames[20].pitch_peakiness = 3.0f;
    for (std::size_t i = 21; i < 120; ++i) {
      if (i <= c.low_until) p.frames[i].low_mag = 0.1f;
      if (i <= c.low_mid_until) p.frames[i].low_mid_mag = 0.1f;
      if (i <= std::max(c.low_until, c.low_mid_until)) p.frames[i].pitch_hz = 120.0f;
    }
    p.kick(c.kick_at, 256 * c.kick_at + 1000);
    p.frames[c.kick_at].low_mid_rise = 0.05f;  // its beater's click
    for (std::size_t i = c.kick_at; i < 120; ++i) {
      p.frames[i].deep_mag = 0.15f;
      p.frames[i].low_mag = 0.12f;
      p.frames[i].pitch_hz = 60.0f;
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    EXPECT_EQ(got, (std::vector<DrumPiece>{c.want, DrumPiece::kick})) << c.name;
  }
}

TEST(DrumHits, AStrokeInARunOfTomsIsReadUpToTheNextOne) {
  // Three strokes 26 frames (150 ms) apart with a tom's attack, pitch and peakiness
  // and no air; each one's body rings on at the given share of its onset's level. The
  // next stroke cuts each ring span (100-190 ms, frames 17-33 on) short at frame 24.
  // A stroke beside a tom that rings on at 0.18 is a tom of the same fill; beside
  // snares whose bodies die, it is a snare too.
  // A pure tone beside toms (an electronic tom, no air at all) is a tom however
  // short it rings; with its wires' air it is a snare. Every stroke's cymbal bands
  // keep half their onset level 30-60 ms on (see Onset::wires), so these read the
  // attack and ring-share rules, not the ring's tone.
  struct Case {
    std::array<float, 3> ring;  // each stroke's ring over its onset level
    DrumPiece want;             // of every stroke
    DrumPiece want_middle;
    float middle_air = 0.0f;  // the middle stroke's air rise
  };
  const Case cases[] = {
      {{0.4f, 0.18f, 0.4f}, DrumPiece::mid_tom, DrumPiece::mid_tom},
      {{0.05f, 0.18f, 0.05f}, DrumPiece::snare, DrumPiece::snare},
      {{0.4f, 0.05f, 0.4f}, DrumPiece::mid_tom, DrumPiece::mid_tom},
      {{0.4f, 0.05f, 0.4f}, DrumPiece::mid_tom, DrumPiece::snare, 0.01f},
  };
  for (const Case& c : cases) {
    Pattern p(140);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t n = 20 + 26 * k;
      p.snare(n, 256 * n + 1000);
      p.frames[n].low_mid_mag = 0.1f;
      p.frames[n].low_rise = 0.08f;
      p.frames[n].low_mid_rise = 0.08f;
      p.frames[n].pitch_peakiness = 3.0f;
      p.frames[n].centroid_hz = 1500.0f;  // a drum's head, not a cymbal
      if (k == 1) p.frames[n].air_rise = c.middle_air;
      p.frames[n].presence_mag = 0.1f;
      for (std::size_t i = n + 1; i <= n + 10; ++i) p.frames[i].presence_mag = 0.05f;
      // Each ring stops before the next stroke; the last rings to the end.
      const std::size_t until = k < 2 ? n + 24 : 139;
      for (std::size_t i = n + 1; i <= until; ++i) {
        const float level = i <= n + 3 ? 0.1f : 0.1f * c.ring[k];
        p.frames[i].low_mag = level;
        p.frames[i].low_mid_mag = level;
        p.frames[i].pitch_hz = 120.0f;
      }
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    EXPECT_EQ(got, (std::vector<DrumPiece>{c.want, c.want_middle, c.want}))
        << c.ring[1] << " " << c.middle_air;
  }
}

TEST(DrumHits, ATomStruckAgainIntoItsRingIsThatTom) {
  // A fill strikes one tom three times 26 frames (150 ms) apart, each stroke into the
  // ring of the one before, with a tom's attack, pitch (120 Hz) and peakiness; the first
  // and last ring on at 0.4 of their onset level. The middle stroke rises only `rise`
  // out of that ring in the low and low-mid bands each, rings on at `ring` (0.05: a
  // snare's body dies) and its tail at `pitch`, with `air` of air attack (a snare's
  // wires crack there): struck softly into the ring, it reads under a tom's least
  // attack.
  struct Case {
    const char* name;
    float rise, pitch, air;
    DrumPiece want_middle;
    float ring = 0.05f;
  };
  const Case cases[] = {
      {"the tom struck again", 0.04f, 120.0f, 0.0f, DrumPiece::mid_tom},
      {"the tom struck again at its ring's wander", 0.04f, 128.0f, 0.0f, DrumPiece::mid_tom},
      {"a snare's body above the tom", 0.04f, 200.0f, 0.0f, DrumPiece::snare},
      {"a snare at the tom's pitch, its wires cracking", 0.04f, 120.0f, 0.005f,
       DrumPiece::snare},
      {"another tom whose body rings on above the tom", 0.04f, 200.0f, 0.0f,
       tom_for_pitch(200.0f), 0.2f},
  };
  for (const Case& c : cases) {
    Pattern p(140);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t n = 20 + 26 * k;
      const float rise = k == 1 ? c.rise : 0.08f;
      const float ring = k == 1 ? c.ring : 0.4f;
      const float tone = k == 1 ? c.pitch : 120.0f;
      p.snare(n, 256 * n + 1000);
      p.frames[n].low_mid_mag = 0.1f;
      p.frames[n].low_rise = rise;
      p.frames[n].low_mid_rise = rise;
      p.frames[n].pitch_peakiness = 3.0f;
      p.frames[n].centroid_hz = 1500.0f;  // a drum's head, not a cymbal
      if (k == 1) p.frames[n].air_rise = c.air;
      p.frames[n].presence_mag = 0.1f;
      for (std::size_t i = n + 1; i <= n + 10; ++i) p.frames[i].presence_mag = 0.05f;
      const std::size_t until = k < 2 ? n + 24 : 139;
      for (std::size_t i = n + 1; i <= until; ++i) {
        const float level = i <= n + 3 ? 0.1f : 0.1f * ring;
        p.frames[i].low_mag = level;
        p.frames[i].low_mid_mag = level;
        p.frames[i].pitch_hz = tone;
      }
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      got.push_back(e.piece);
    EXPECT_EQ(got, (std::vector<DrumPiece>{DrumPiece::mid_tom, c.want_middle, DrumPiece::mid_tom}))
        << c.name;
  }
}

// A fill's tom struck at frame `n`: a tom's attack and peakiness, its stick rising
// `crack` in the upper mid, its body ringing at `pitch_hz` up to frame `until`.
void strike_fill_tom(Pattern& p, std::size_t n, std::size_t until, float pitch_hz, float crack) {
  p.snare(n, 256 * n + 1000);
  p.frames[n].low_mid_mag = 0.1f;
  p.frames[n].low_rise = 0.08f;
  p.frames[n].low_mid_rise = 0.08f;
  p.frames[n].upper_mid_rise = crack;
  p.frames[n].pitch_peakiness = 3.0f;
  p.frames[n].centroid_hz = 1500.0f;  // a drum's head, not a cymbal
  p.frames[n].presence_mag = 0.1f;
  for (std::size_t i = n + 1; i <= n + 10; ++i) p.frames[i].presence_mag = 0.05f;
  for (std::size_t i = n + 1; i <= until; ++i) {
    const float level = i <= n + 3 ? 0.1f : 0.04f;
    p.frames[i].low_mag = level;
    p.frames[i].low_mid_mag = level;
    p.frames[i].pitch_hz = pitch_hz;
  }
}

// A tom fill struck 26 frames (150 ms) apart at frames 20, 46 and 72, each stroke
// ringing at 120 Hz until the next (the last until frame 139), and the take's kicks
// every 20 frames from frame 150, their heads at a deep level of 0.1. `middle(p, n,
// until)` strikes the middle stroke at frame `n`, its ring lasting until `until`, in
// place of a tom. Returns the pieces written for the fill, before the kicks.
template <typename Middle>
std::vector<DrumPiece> fill_around(Middle middle) {
  Pattern p(240);
  for (std::size_t n = 150; n < 240; n += 20) p.kick(n, 256 * n + 1000);
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t n = 20 + 26 * k;
    const std::size_t until = k < 2 ? n + 24 : 139;
    if (k == 1) {
      middle(p, n, until);
      continue;
    }
    strike_fill_tom(p, n, until, 120.0f, 0.0f);
  }
  std::vector<DrumPiece> got;
  for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
    if (e.timestampMs < 256 * 150 * 1000 / kRate) got.push_back(e.piece);
  return got;
}

TEST(DrumHits, ATomsHeadAfterItsSticksClickIsThatTom) {
  // A fill strikes toms 26 frames (150 ms) apart, each with a tom's attack, pitch (120
  // Hz) and peakiness, ringing on at 0.4 of its onset level. The middle stroke's stick
  // clicks at frame 46 in the cymbal bands alone (no snare-band peak: the ring before
  // fills that band), and its head fills the kick band only `head` frames on, as its
  // pitch settles, with no click of its own. After the fill the take's kicks strike
  // every 20 frames, their heads at a deep level of 0.1. The click is the tom's stick,
  // the tom is written there and the head writes nothing; a click with no head after it
  // is a hat, and a head as deep as the take's kicks is a stroke of its own.
  struct Case {
    const char* name;
    std::size_t head;  // frames from the click to the head's kick-band peak (0: none)
    float deep;        // the head's deep level (the take's kicks after the fill: 0.1)
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"the head six frames after its stick", 6, 0.0f,
       {DrumPiece::mid_tom, DrumPiece::mid_tom, DrumPiece::mid_tom}},
      {"a hat with no head after it", 0, 0.0f,
       {DrumPiece::mid_tom, DrumPiece::closed_hat, DrumPiece::mid_tom}},
      {"a head as deep as the take's kicks, a stroke of its own", 6, 0.1f,
       {DrumPiece::mid_tom, DrumPiece::closed_hat, DrumPiece::mid_tom, DrumPiece::mid_tom}},
  };
  for (const Case& c : cases) {
    const auto middle = [&](Pattern& p, std::size_t n, std::size_t until) {
      p.closed_hat(n, 256 * n + 1000);
      for (std::size_t i = n; i <= until; ++i) {
        p.frames[i].low_mag = 0.002f;
        p.frames[i].low_mid_mag = 0.002f;
      }
      if (c.head == 0) return;
      const std::size_t h = n + c.head;
      p.frames[h].kick_flux = 1.0f;
      p.frames[h].low_rise = 0.08f;
      p.frames[h].low_mid_rise = 0.08f;
      p.frames[h].pitch_peakiness = 3.0f;
      for (std::size_t i = h; i <= until; ++i) {
        const float level = i <= h + 3 ? 0.1f : 0.04f;
        p.frames[i].low_mag = level;
        p.frames[i].low_mid_mag = level;
        p.frames[i].deep_mag = i <= h + 3 ? c.deep : 0.0f;
        p.frames[i].pitch_hz = 120.0f;
      }
    };
    EXPECT_EQ(fill_around(middle), c.want) << c.name;
  }
}

TEST(DrumHits, ATomsHeadBeforeItsBodyIsThatTom) {
  // A fill strikes toms 26 frames (150 ms) apart, each with a tom's attack, pitch (120
  // Hz) and peakiness, ringing on at 0.4 of its onset level. The middle stroke's head
  // fills the kick band at frame 46, with no snare-band peak, and its stick's crack
  // and its body peak in the snare band `body` frames on, past the frames a candidate
  // merges: the head's tail is cut off there and reads as a kick's. The two are one
  // tom, written at the head. A body further on than a kick-band peak may lead a
  // stroke's other peaks is a stroke of its own, and the head stays as it was read.
  struct Case {
    const char* name;
    std::size_t body;  // frames from the head to the body's snare-band peak
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"the body four frames after its head", 4,
       {DrumPiece::mid_tom, DrumPiece::mid_tom, DrumPiece::mid_tom}},
      {"a body six frames after the head, a stroke of its own", 6,
       {DrumPiece::mid_tom, DrumPiece::kick, DrumPiece::mid_tom, DrumPiece::mid_tom}},
  };
  for (const Case& c : cases) {
    const auto middle = [&](Pattern& p, std::size_t n, std::size_t until) {
      p.frames[n].kick_flux = 1.0f;
      p.frames[n].deep_rise = 0.1f;
      p.frames[n].low_rise = 0.08f;
      p.frames[n].low_mid_rise = 0.05f;
      for (std::size_t i = n; i <= n + c.body + 3; ++i) p.frames[i].deep_mag = 0.1f;
      p.frames[n].pitch_peakiness = 3.0f;
      for (std::size_t i = n; i < n + c.body; ++i) {
        p.frames[i].low_mag = 0.05f;
        p.frames[i].low_mid_mag = 0.05f;
        p.frames[i].pitch_hz = 120.0f;
      }
      p.samples[256 * n + 1000] = 1.0f;
      const std::size_t b = n + c.body;
      p.snare(b, 256 * b + 1000);
      p.frames[b].low_mid_mag = 0.1f;
      p.frames[b].low_rise = 0.08f;
      p.frames[b].low_mid_rise = 0.08f;
      p.frames[b].pitch_peakiness = 3.0f;
      for (std::size_t i = b + 1; i <= until; ++i) {
        const float level = i <= b + 3 ? 0.1f : 0.04f;
        p.frames[i].low_mag = level;
        p.frames[i].low_mid_mag = level;
        p.frames[i].pitch_hz = 120.0f;
      }
    };
    EXPECT_EQ(fill_around(middle), c.want) << c.name;
  }
}

TEST(DrumHits, ATomsStickReadAsALoneHatIsThatTomWhereItsAttackLiesLow) {
  // A fill strikes toms 26 frames (150 ms) apart, as in the test above. The middle
  // stroke is found by its click alone, in the cymbal bands, and reads as a lone hat;
  // its attack rises `low` in each of the low and low-mid bands over an air rise of
  // 0.01, under a full tom stroke's, and its head rings on with its `deep` level but
  // at no one pitch (the pitch read wanders over 110-170 Hz), so neither the
  // classifier's tom tests nor a reading in the run take it for a tom. After the fill
  // the take's kicks strike every 20 frames, their heads at a deep level of 0.1. A
  // tom's head rising with its stick is the tom its tail names; a hat's chick brings
  // little below its sizzle, and a head as deep as the take's kicks is no tom's.
  struct Case {
    const char* name;
    float low;   // the middle stroke's low and low-mid rise
    float deep;  // its head's deep level
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a head rising in the low bands with its stick", 0.03f, 0.0f,
       {DrumPiece::mid_tom, DrumPiece::mid_tom, DrumPiece::mid_tom}},
      {"a hat's chick under its sizzle", 0.004f, 0.0f,
       {DrumPiece::mid_tom, DrumPiece::closed_hat, DrumPiece::mid_tom}},
      {"a head as deep as the take's kicks", 0.03f, 0.1f,
       {DrumPiece::mid_tom, DrumPiece::closed_hat, DrumPiece::mid_tom}},
  };
  const float kWander[] = {110.0f, 130.0f, 150.0f, 170.0f, 150.0f, 130.0f};
  for (const Case& c : cases) {
    const auto middle = [&](Pattern& p, std::size_t n, std::size_t until) {
      p.closed_hat(n, 256 * n + 1000);
      p.frames[n].air_rise = 0.01f;
      p.frames[n].low_rise = c.low;
      p.frames[n].low_mid_rise = c.low;
      for (std::size_t i = n + 1; i <= until; ++i) {
        const float level = i <= n + 3 ? 0.02f : 0.01f;
        p.frames[i].low_mag = level;
        p.frames[i].low_mid_mag = level;
        p.frames[i].deep_mag = i <= n + 3 ? c.deep : 0.0f;
        p.frames[i].pitch_hz = kWander[(i - n) % std::size(kWander)];
      }
    };
    EXPECT_EQ(fill_around(middle), c.want) << c.name;
  }
}

TEST(DrumHits, ASnareWithAHatWithinATomsRingIsTheNextTomOfTheFill) {
  // A fill strikes toms 26 frames (150 ms) apart, as in the tests above. The middle
  // stroke, struck into the ring of the tom before, is heard first as its stick: a
  // snare's wires and, with the noise's rise in the air band (0.05), a hat's click. Its
  // head rises 0.04 in the low and low-mid bands and rings on at 0.04 and 200 Hz (its
  // own drum's pitch, no tom struck again). A snare and a hat take both hands, which
  // are on the toms within the tom's ring: the stroke is the tom its pitch tells.
  const auto middle = [](Pattern& p, std::size_t n, std::size_t until) {
    p.snare(n, 256 * n + 1000);
    p.closed_hat(n, 256 * n + 1000);
    p.frames[n].low_rise = 0.04f;
    p.frames[n].low_mid_rise = 0.04f;
    p.frames[n].air_rms_rise = 0.05f;
    for (std::size_t i = n + 1; i <= until; ++i) {
      const float level = i <= n + 3 ? 0.1f : 0.04f;
      p.frames[i].low_mag = level;
      p.frames[i].low_mid_mag = level;
      p.frames[i].pitch_hz = 200.0f;
    }
  };
  EXPECT_EQ(fill_around(middle), (std::vector<DrumPiece>{DrumPiece::mid_tom, tom_for_pitch(200.0f),
                                                         DrumPiece::mid_tom}));
}

TEST(DrumHits, AKickWithASnareAndAHatWithinATomsRingIsALowTomUnlessACrashHoldsItsAir) {
  // A fill strikes toms 26 frames (150 ms) apart, as in the tests above. The middle
  // stroke, a low tom struck into the ring of the tom before, fills the kick band with
  // its head, its stick cracks in the upper mid (a rise of 0.1) as a snare's wires and
  // clicks as a hat (an air level of 0.4): a kick, a snare and a hat. Its body rings
  // on at 90 Hz, and its air band holds `air` through the shell tail. A tom's stick
  // dies away there and the stroke is the low tom; a crash struck with a kick to end
  // the fill holds its wash as loud as struck, and the kick, snare and hat stay.
  struct Case {
    const char* name;
    float air;  // the middle stroke's air level over the ten frames after it
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a low tom's stick dying away",
       0.08f,
       {DrumPiece::mid_tom, tom_for_pitch(90.0f), DrumPiece::mid_tom}},
      {"a crash's wash holding its air",
       0.4f,
       {DrumPiece::mid_tom, DrumPiece::kick, DrumPiece::snare, DrumPiece::closed_hat,
        DrumPiece::mid_tom}},
  };
  for (const Case& c : cases) {
    const auto middle = [&](Pattern& p, std::size_t n, std::size_t until) {
      p.kick(n, 256 * n + 1000);
      p.snare(n, 256 * n + 1000);
      p.closed_hat(n, 256 * n + 1000);
      p.frames[n].air_mag = 0.4f;
      p.frames[n].upper_mid_rise = 0.1f;
      for (std::size_t i = n + 1; i <= until; ++i) {
        const float level = i <= n + 3 ? 0.1f : 0.04f;
        p.frames[i].low_mag = level;
        p.frames[i].low_mid_mag = level;
        p.frames[i].pitch_hz = 90.0f;
        if (i <= n + 10) p.frames[i].air_mag = c.air;
      }
    };
    EXPECT_EQ(fill_around(middle), c.want) << c.name;
  }
}

TEST(DrumHits, ATomStruckAgainAsDeepAsTheTakesKicksIsToldByItsSticksCrack) {
  // A fill strikes a floor tom three times 26 frames (150 ms) apart, each stroke into
  // the ring of the one before, ringing at `tone` with a tom's attack and peakiness
  // and its stick cracking in the upper mid (a rise of 0.03); after the fill the take's
  // kicks strike every 20 frames, their heads at a deep level of 0.1. The middle
  // stroke's head fills the kick band as deep as those kicks (a kick-band peak of its
  // own) and its stick's click reads as a hat: it was written as a kick and a hat.
  // Ringing on at the tom's pitch and cracking `crack` in the upper mid, as the tom
  // before, it is that tom; a kick and a hat struck there, whose beater brings little
  // to the upper mid, stay themselves.
  struct Case {
    const char* name;
    float crack;  // the middle stroke's upper-mid rise
    std::vector<DrumPiece> want_middle;
  };
  const Case cases[] = {
      {"the floor tom's stick cracking as before", 0.03f, {DrumPiece::low_tom}},
      {"a kick's beater with a hat", 0.003f, {DrumPiece::kick, DrumPiece::closed_hat}},
  };
  constexpr float kTone = 85.0f;
  for (const Case& c : cases) {
    Pattern p(240);
    for (std::size_t n = 150; n < 240; n += 20) p.kick(n, 256 * n + 1000);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t n = 20 + 26 * k;
      const std::size_t until = k < 2 ? n + 24 : 139;
      if (k == 1) {
        p.kick(n, 256 * n + 1000);
        p.closed_hat(n, 256 * n + 1000);
        p.frames[n].upper_mid_rise = c.crack;
        for (std::size_t i = n; i <= until; ++i) p.frames[i].pitch_hz = kTone;
        continue;
      }
      p.snare(n, 256 * n + 1000);
      p.frames[n].low_rise = 0.08f;
      p.frames[n].low_mid_rise = 0.08f;
      p.frames[n].upper_mid_rise = 0.03f;
      p.frames[n].pitch_peakiness = 3.0f;
      p.frames[n].centroid_hz = 1500.0f;  // a drum's head, not a cymbal
      p.frames[n].presence_mag = 0.1f;
      for (std::size_t i = n + 1; i <= n + 10; ++i) p.frames[i].presence_mag = 0.05f;
      for (std::size_t i = n; i <= until; ++i) {
        const float level = i <= n + 3 ? 0.1f : 0.04f;
        p.frames[i].low_mag = level;
        p.frames[i].low_mid_mag = level;
        p.frames[i].pitch_hz = kTone;
      }
    }
    std::vector<DrumPiece> want = {DrumPiece::low_tom};
    want.insert(want.end(), c.want_middle.begin(), c.want_middle.end());
    want.push_back(DrumPiece::low_tom);
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs < 256 * 150 * 1000 / kRate) got.push_back(e.piece);
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(DrumHits, AFloorTomAfterAHigherTomIsToldFromAKickByItsSticksCrack) {
  // A fill strikes a tom ringing at 120 Hz, with a tom's attack and peakiness and its
  // stick cracking in the upper mid (a rise of 0.03), and 26 frames (150 ms) on, into
  // its ring, its last stroke: a floor tom whose head fills the kick band (a kick-band
  // peak of its own, its head at `deep`) and rings at 85 Hz, its stick's click read as
  // a hat beside it, so it was written as a kick and a hat. After the fill the take's
  // kicks strike every 20 frames, their heads at a deep level of 0.2, their beaters
  // bringing a rise of 0.004 to the upper mid. Cracking `crack` in the upper mid as
  // the tom's stick before it did, with a head shallower than the take's kicks, it is
  // the floor tom; a kick and a hat there whose beater brings as little as the take's
  // kicks, or one as deep as the take's kicks, stay themselves. Where the take's kicks
  // are played with the hat (`hats`, its air ringing on at 0.05 for eight frames), the
  // last stroke's hat rises to 0.05 in the air and holds `air_tail` after: a floor tom
  // as deep as the take's kicks and cracking no more than they do is told by its
  // stick's click dying at once, where a kick's hat rings on as the take's do. Such a
  // floor tom's body rings on in the low-mid (`body`, a third of its head); an
  // electronic kick whose hat dies as quickly rings on in the deep band alone, and is
  // the kick and the hat. A kick struck with a crash cracks as a stick would, with the
  // crash's edge, but the wash holds its air (`air_tail` with the take's kicks played
  // without a hat) as loud as when struck: the kick and the cymbal read beside it.
  struct Case {
    const char* name;
    float crack;  // the last stroke's upper-mid rise
    float deep;   // its head's deep level
    bool hats;    // the take's kicks struck with a ringing hat, the last stroke's air
    float air_tail;
    std::vector<DrumPiece> want_last;
    float body = 0.0f;  // the last stroke's low-mid level ringing on with its head
  };
  const Case cases[] = {
      {"the floor tom's stick cracking", 0.03f, 0.1f, false, 0.0f, {DrumPiece::low_tom}},
      {"a kick's beater with a hat", 0.003f, 0.1f, false, 0.0f,
       {DrumPiece::kick, DrumPiece::closed_hat}},
      {"a kick as deep as the take's kicks", 0.03f, 0.2f, false, 0.0f,
       {DrumPiece::kick, DrumPiece::closed_hat}},
      {"a floor tom as deep as the kicks, its stick's click dying", 0.003f, 0.2f, true, 0.005f,
       {DrumPiece::low_tom}, 0.06f},
      {"a kick as deep as the kicks, its hat ringing on", 0.003f, 0.2f, true, 0.05f,
       {DrumPiece::kick, DrumPiece::closed_hat}},
      {"an electronic kick ringing in the deep band alone, its hat dying", 0.003f, 0.2f, true,
       0.005f, {DrumPiece::kick, DrumPiece::closed_hat}, 0.01f},
      {"a kick cracking with a crash's edge, its wash holding on", 0.03f, 0.1f, false, 0.06f,
       {DrumPiece::kick, DrumPiece::closed_hat}},
  };
  // The air of a stroke at frame `n`: 0.05 as it is struck, `tail` over the next eight.
  const auto air = [](Pattern& p, std::size_t n, float tail) {
    p.frames[n].air_mag = 0.05f;
    for (std::size_t i = n + 1; i <= n + 8; ++i) p.frames[i].air_mag = tail;
  };
  for (const Case& c : cases) {
    Pattern p(240);
    for (std::size_t n = 150; n < 240; n += 20) {
      p.kick(n, 256 * n + 1000);
      p.frames[n].upper_mid_rise = 0.004f;
      for (std::size_t i = n; i < n + 17 && i < 240; ++i) p.frames[i].deep_mag = 0.2f;
      if (!c.hats) continue;
      p.closed_hat(n, 256 * n + 1000);
      if (n + 8 < 240) air(p, n, 0.05f);
    }
    constexpr std::size_t kTom = 20, kLast = 46;
    p.snare(kTom, 256 * kTom + 1000);
    p.frames[kTom].low_rise = 0.08f;
    p.frames[kTom].low_mid_rise = 0.08f;
    p.frames[kTom].upper_mid_rise = 0.03f;
    p.frames[kTom].pitch_peakiness = 3.0f;
    p.frames[kTom].centroid_hz = 1500.0f;  // a drum's head, not a cymbal
    p.frames[kTom].presence_mag = 0.1f;
    for (std::size_t i = kTom + 1; i <= kTom + 10; ++i) p.frames[i].presence_mag = 0.05f;
    for (std::size_t i = kTom; i <= kTom + 24; ++i) {
      const float level = i <= kTom + 3 ? 0.1f : 0.04f;
      p.frames[i].low_mag = level;
      p.frames[i].low_mid_mag = level;
      p.frames[i].pitch_hz = 120.0f;
    }
    p.kick(kLast, 256 * kLast + 1000);
    p.closed_hat(kLast, 256 * kLast + 1000);
    p.frames[kLast].upper_mid_rise = c.crack;
    p.frames[kLast].low_mid_rise = 0.02f;
    for (std::size_t i = kLast; i < kLast + 17; ++i) {
      p.frames[i].deep_mag = c.deep;
      p.frames[i].low_mid_mag = c.body;
      p.frames[i].pitch_hz = 85.0f;
    }
    if (c.hats || c.air_tail > 0.0f) air(p, kLast, c.air_tail);
    std::vector<DrumPiece> want = {DrumPiece::mid_tom};
    want.insert(want.end(), c.want_last.begin(), c.want_last.end());
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs < 256 * 150 * 1000 / kRate) got.push_back(e.piece);
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(DrumHits, AKicksRingBeatingAfterItIsNoStroke) {
  // The take's kicks strike every 20 frames (116 ms), their heads at a deep level of
  // 0.2 and their beaters bringing a rise of 0.004 to the upper mid, the one at frame
  // 100 twice as deep. Forty frames (232 ms) after it, with nothing struck in between,
  // its ring beats up in the kick band alone, a kick-band peak whose head reaches
  // `deep` and whose upper mid rises `crack`. A beat giving back a fraction of the
  // loud kick's head with no beater's click writes nothing; a soft kick whose beater
  // clicks as the take's kicks do, one as deep as the take's kicks, or a soft stroke
  // a double kick's gap after a kick struck just before it (`after`), is a kick. Where
  // a crash was struck with the loud kick (`crash`), its wash lends every beat under
  // it the take's kicks' crack: a beat there writes nothing, nor does one after a beat
  // of that ring before it (`after` frames earlier, its head at `before_deep`), while
  // a soft stroke after a kick struck there is still a double kick's.
  struct Case {
    const char* name;
    float deep;         // the rise's head
    float crack;        // its upper-mid rise
    std::size_t after;  // frames after a kick struck before it (0: none)
    std::size_t want_kicks;
    bool crash = false;        // a crash struck with the loud kick rings over the beat
    float before_deep = 0.2f;  // the head of the stroke `after` frames before
  };
  const Case cases[] = {
      {"a beat of the loud kick's ring", 0.1f, 0.0f, 0, 0},
      {"a soft kick whose beater clicks", 0.1f, 0.004f, 0, 1},
      {"a kick as deep as the take's kicks", 0.2f, 0.0f, 0, 1},
      {"a soft stroke of a double kick", 0.1f, 0.0f, 17, 1},
      {"a beat under the crash's wash", 0.1f, 0.004f, 0, 0, true},
      {"a beat after a beat under the wash", 0.1f, 0.004f, 13, 0, true, 0.1f},
      {"a soft double kick's stroke under the wash", 0.1f, 0.004f, 13, 1, true},
  };
  constexpr std::size_t kLoud = 100, kBeat = 140;
  for (const Case& c : cases) {
    Pattern p(240);
    // A kick at frame `n` whose head sounds `length` frames.
    const auto kick = [&](std::size_t n, float deep, float crack, std::size_t length = 17) {
      p.kick(n, 256 * n + 1000);
      p.frames[n].upper_mid_rise = crack;
      for (std::size_t i = n; i < n + 17 && i < 240; ++i)
        p.frames[i].deep_mag = i < n + length ? deep : 0.0f;
    };
    for (std::size_t n = 20; n < 240; n += 20)
      if (n <= kLoud || n >= kBeat + 40) kick(n, n == kLoud ? 0.4f : 0.2f, 0.004f);
    if (c.crash) {
      p.closed_hat(kLoud, 256 * kLoud + 1000);
      p.frames[kLoud].hat_flux = 5.0f;
      p.frames[kLoud].presence_rise = 0.6f;
      for (std::size_t i = kLoud + 1; i < 240; ++i)
        p.frames[i].presence_mag = 0.5f * std::pow(0.995f, static_cast<float>(i - kLoud));
    }
    if (c.after > 0) kick(kBeat - c.after, c.before_deep, c.crack, c.after - 3);
    kick(kBeat, c.deep, c.crack);
    std::size_t kicks = 0;
    bool crash = false;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.piece == DrumPiece::crash) crash = true;
      if (e.piece == DrumPiece::kick && e.timestampMs + 20 >= kBeat * 256 * 1000 / kRate &&
          e.timestampMs < (kBeat + 20) * 256 * 1000 / kRate)
        ++kicks;
    }
    EXPECT_EQ(crash, c.crash) << c.name;
    EXPECT_EQ(kicks, c.want_kicks) << c.name;
  }
}

// A fill's toms at frames 20, 46 and 72 (see strike_fill_tom), each stick cracking in
// the upper mid, ringing at 85 Hz up to the next one, the last up to frame 139.
void strike_fill_toms(Pattern& p) {
  for (const std::size_t n : {std::size_t{20}, std::size_t{46}, std::size_t{72}})
    strike_fill_tom(p, n, n < 72 ? n + 24 : 139, 85.0f, 0.03f);
}

TEST(DrumHits, ATomsRingSwellingSoonAfterItIsNoStroke) {
  // A fill strikes its toms (see strike_fill_toms), and the take's kicks strike every
  // 20 frames from frame 150, their heads at a deep level of 0.1. Twelve frames (70 ms)
  // after the second tom its ring swells in the kick band at the tom's pitch, a
  // kick-band peak with no click: no stick struck it, and it writes nothing. A stroke
  // there cracking as the tom's stick is the tom struck again, and one as deep as the
  // take's kicks is a kick.
  struct Case {
    const char* name;
    float crack;  // the upper-mid rise at the swell
    float deep;   // its deep level
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"the ring swelling", 0.0f, 0.02f,
       {DrumPiece::low_tom, DrumPiece::low_tom, DrumPiece::low_tom}},
      {"the tom struck again", 0.03f, 0.02f,
       {DrumPiece::low_tom, DrumPiece::low_tom, DrumPiece::low_tom, DrumPiece::low_tom}},
      {"a kick", 0.0f, 0.1f,
       {DrumPiece::low_tom, DrumPiece::low_tom, DrumPiece::kick, DrumPiece::low_tom}},
  };
  for (const Case& c : cases) {
    Pattern p(240);
    for (std::size_t n = 150; n < 240; n += 20) p.kick(n, 256 * n + 1000);
    strike_fill_toms(p);
    constexpr std::size_t kSwell = 58;
    p.kick(kSwell, 256 * kSwell + 1000);
    p.frames[kSwell].low_rise = 0.1f;
    p.frames[kSwell].low_mid_rise = 0.03f;
    p.frames[kSwell].upper_mid_rise = c.crack;
    // Its head sounds over four frames and its tail rings loudest at the tom's pitch,
    // the pitch read wandering after (no steady ring of its own) up to the next tom.
    for (std::size_t i = kSwell; i < kSwell + 17; ++i) {
      if (i >= 72) {
        p.frames[i].deep_mag = 0.0f;
        p.frames[i].pitch_hz = 85.0f;
        continue;
      }
      p.frames[i].deep_mag = i <= kSwell + 3 ? c.deep : 0.0f;
      const bool head = i <= kSwell + 8;
      p.frames[i].low_mag = head ? (i <= kSwell + 3 ? 0.12f : 0.06f) : 0.04f;
      p.frames[i].pitch_hz = head ? 85.0f : (i % 2 == 0 ? 70.0f : 100.0f);
    }
    std::vector<DrumPiece> got;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f))
      if (e.timestampMs < 256 * 150 * 1000 / kRate) got.push_back(e.piece);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(DrumHits, AFloorTomsRingBeatingLongAfterItIsNoKick) {
  // A fill strikes its toms (see strike_fill_toms), the last one ringing on at 85 Hz up
  // to frame 139, and the take's kicks strike every 20 frames from frame 150, their
  // beaters bringing a rise of 0.004 to the upper mid.
  // Forty frames (232 ms) after the last tom, past the span a tom is struck again in,
  // a kick-band peak rises in its ring with nothing above it, its head at a deep level
  // of `deep` and its upper mid rising `crack`; where `again`, another rises 14 frames
  // (81 ms) after it. With no beater's click over it, it is a beat of the tom's ring
  // and writes nothing, and so is the beat after it; a kick whose beater clicks as the
  // take's kicks do, or one as deep as the take's kicks, is a kick.
  struct Case {
    const char* name;
    float crack;  // the upper-mid rise at the beats
    bool again;   // a second beat follows the first
    std::size_t want_kicks;
    float deep = 0.05f;  // the beats' deep level
  };
  const Case cases[] = {
      {"a beat of the tom's ring", 0.0f, false, 0},
      {"a beat after a beat of the tom's ring", 0.0f, true, 0},
      {"a kick whose beater clicks", 0.004f, false, 1},
      {"a kick as deep as the take's kicks", 0.0f, false, 1, 0.1f},
  };
  constexpr std::size_t kBeat = 112, kAgain = kBeat + 14;
  for (const Case& c : cases) {
    Pattern p(300);
    for (std::size_t n = 150; n < 300; n += 20) {
      p.kick(n, 256 * n + 1000);
      p.frames[n].upper_mid_rise = 0.004f;
    }
    strike_fill_toms(p);
    for (const std::size_t n : {kBeat, kAgain}) {
      if (n == kAgain && !c.again) continue;
      p.kick(n, 256 * n + 1000);
      p.frames[n].low_rise = 0.1f;
      p.frames[n].low_mid_rise = 0.03f;
      p.frames[n].upper_mid_rise = c.crack;
      for (std::size_t i = n; i < n + 14; ++i) {
        p.frames[i].deep_mag = i <= n + 3 ? c.deep : 0.0f;
        p.frames[i].low_mag = i <= n + 3 ? 0.12f : 0.04f;
      }
    }
    std::size_t kicks = 0, toms = 0;
    for (const DrumScoreEvent& e : detect_drum_hits(p.samples, p.frames, kRate, 0.62f)) {
      if (e.timestampMs >= 150 * 256 * 1000 / kRate) continue;
      if (e.piece == DrumPiece::kick) ++kicks;
      if (is_tom(e.piece)) ++toms;
    }
    EXPECT_EQ(toms, 3u) << c.name;
    EXPECT_EQ(kicks, c.want_kicks) << c.name;
  }
}

TEST(DrumHits, AKickWhoseBandSwellsAgainIsWrittenAtItsStroke) {
  // A kick at frame 20 whose kick-band flux swells 10 hops later above its stroke's
  // peak, inside the band's 64 ms gap, while its level only rings on (an electronic
  // kick sweeping into the band): the kick is written at its stroke.
  Pattern p(80);
  p.kick(20, 256 * 20 + 1000);
  p.frames[30].kick_flux = 1.5f;
  const auto events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].piece, DrumPiece::kick);
  EXPECT_EQ(events[0].timestampMs, refine_onset_time(p.samples, 20, kRate));
}

TEST(OnsetCandidates, AKickWhoseRingSwellsWithoutItsClickIsReadAtItsStroke) {
  // A long kick struck with a hat at frame 20 (its beater's low-mid rise 0.1) dips 40
  // ms on and swells again to 1.8 times its first peak, rising out of the dip `swell`
  // hops after the stroke with a larger kick-band flux: 10 hops (58 ms) on, inside the
  // kick band's gap, or 11 (64 ms), just past it. The kick is the stroke's candidate,
  // where its click and hat lie, and no second kick. A stroke clicking alike is a kick:
  // inside the gap the larger peak, past it a second one.
  constexpr float kStroke[] = {0.20f, 0.25f, 0.24f, 0.20f, 0.16f, 0.12f, 0.10f, 0.08f};
  constexpr float kSwell[] = {0.10f, 0.25f, 0.40f, 0.44f, 0.40f, 0.34f,
                              0.28f, 0.22f, 0.16f, 0.10f, 0.05f};  // from the frame before
  struct Case {
    std::size_t swell;
    float swell_beater;
    std::vector<std::size_t> want;  // the candidates holding a kick
  };
  const Case cases[] = {
      {10, 0.04f, {20}}, {10, 0.1f, {30}}, {11, 0.04f, {20}}, {11, 0.1f, {20, 31}}};
  for (const Case& c : cases) {
    Pattern p(80);
    p.closed_hat(20, 256 * 20 + 100);
    const std::size_t swell = 20 + c.swell;
    for (std::size_t i = 20; i + 1 < swell; ++i)
      p.frames[i].deep_mag = i - 20 < std::size(kStroke) ? kStroke[i - 20] : kStroke[7];
    for (std::size_t i = 0; i < std::size(kSwell); ++i)
      p.frames[swell - 1 + i].deep_mag = kSwell[i];
    p.frames[19].deep_mag = 0.01f;
    p.frames[20].kick_flux = 0.25f;
    p.frames[20].low_mid_rise = 0.1f;
    p.frames[swell].kick_flux = 0.3f;
    p.frames[swell].low_mid_rise = c.swell_beater;
    std::vector<std::size_t> kicks;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
      if (k.context.kick_found) kicks.push_back(k.frame);
    EXPECT_EQ(kicks, c.want) << c.swell << " " << c.swell_beater;
  }
}

TEST(OnsetCandidates, AHatStruckAloneIsFoundByItsRisingLevel) {
  // A loud hat at frame 20 sets the cymbal band's thresholds; an open hat at frame 60
  // builds over four frames (its flux 0.012-0.016 a frame, then its sustain's), far
  // under them. Its level rises 3.7 times out of the quiet before it: a candidate,
  // unless a stroke rang in the 100 ms before it or its level only rings on.
  enum class Before { quiet, snare, ringing };
  struct Case {
    Before before;
    std::vector<std::size_t> want;  // the candidates holding a cymbal peak
  };
  const Case cases[] = {{Before::quiet, {20, 60}}, {Before::snare, {20}}, {Before::ringing, {20}}};
  constexpr float kFlux[] = {0.003f, 0.014f, 0.016f, 0.014f, 0.012f};  // frames 58-62
  constexpr float kLevel[] = {0.006f, 0.01f, 0.015f, 0.02f, 0.022f};   // frames 58-62
  constexpr float kRise[] = {0.0f, 0.004f, 0.005f, 0.005f, 0.002f};    // frames 58-62
  for (const Case& c : cases) {
    Pattern p(120);
    p.closed_hat(20, 256 * 20 + 100);
    for (std::size_t i = 0; i < std::size(kFlux); ++i) {
      p.frames[58 + i].hat_flux = kFlux[i];
      p.frames[58 + i].presence_mag = kLevel[i];
      p.frames[58 + i].presence_rise = kRise[i];
    }
    for (std::size_t i = 63; i < 90; ++i) {
      p.frames[i].hat_flux = 0.008f;
      p.frames[i].presence_mag = 0.02f;
    }
    p.frames[57].presence_mag = 0.005f;
    if (c.before == Before::snare) p.snare(50, 256 * 50 + 100);
    if (c.before == Before::ringing)
      for (std::size_t i = 50; i < 58; ++i) p.frames[i].presence_mag = 0.02f;
    std::vector<std::size_t> hats;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
      if (k.context.hat_found) hats.push_back(k.frame);
    EXPECT_EQ(hats, c.want) << static_cast<int>(c.before);
  }
}

TEST(OnsetCandidates, AQuietHatOutOfSilenceIsFoundUnderTheBandsLeastFlux) {
  // A loud hat at frame 20 sets the cymbal band's thresholds; a hat at frame 60 peaks
  // under the band's least flux (0.010), as a kit's darker, quieter layer for harder
  // strokes does. Out of near silence its level rises far more than any ring's swell:
  // a candidate. Where the level before it rings on, or its flux is a swing on a
  // silent band, or a snare's noise stands just before it, it is none. Its own crack
  // in the snare band two frames before it (a kick at frame 100 spilling far louder
  // there, so only the quiet snare search reads it) is the hat's, under 2.75 times its
  // flux with no wires rising; a ghost's crack, louder, or as soft but with its wires
  // rising 0.4 of the hat's attack, still stands as a snare's.
  struct Case {
    const char* name;
    float flux;                     // at frame 60
    float before;                   // the cymbal level of frames 55-58
    bool snare;                     // a snare struck at frame 50
    std::vector<std::size_t> want;  // the candidates holding a cymbal peak
    float crack = 0.0f;             // the snare flux at frame 58, times the hat's flux
    float wires = 0.0f;             // the upper-mid rise at frame 59, times the presence rise
  };
  const Case cases[] = {
      {"out of silence", 0.009f, 0.001f, false, {20, 60}},
      {"over the least flux", 0.012f, 0.004f, false, {20, 60}},
      {"in a ring", 0.009f, 0.004f, false, {20}},
      {"a swing on a silent band", 0.005f, 0.001f, false, {20}},
      {"after a snare", 0.009f, 0.001f, true, {20}},
      {"with its own crack", 0.009f, 0.001f, false, {20, 60}, 2.0f},
      {"under a ghost's crack", 0.009f, 0.001f, false, {20}, 3.5f},
      {"under a soft ghost's crack", 0.009f, 0.001f, false, {20}, 2.0f, 0.4f},
  };
  constexpr float kLevel[] = {0.006f, 0.012f, 0.014f, 0.013f};  // frames 59-62
  constexpr float kRise[] = {0.005f, 0.004f, 0.001f, 0.0f};     // frames 59-62
  for (const Case& c : cases) {
    Pattern p(120);
    p.closed_hat(20, 256 * 20 + 100);
    for (std::size_t i = 55; i < 59; ++i) p.frames[i].presence_mag = c.before;
    for (std::size_t i = 0; i < std::size(kLevel); ++i) {
      p.frames[59 + i].presence_mag = kLevel[i];
      p.frames[59 + i].presence_rise = kRise[i];
      p.frames[59 + i].hat_flux = 0.5f * c.flux;
    }
    p.frames[60].hat_flux = c.flux;
    if (c.snare) p.snare(50, 256 * 50 + 100);
    if (c.crack > 0.0f) {
      p.kick(100, 256 * 100 + 100);
      p.frames[100].snare_flux = 1.0f;
      p.frames[58].snare_flux = c.crack * c.flux;
      for (std::size_t i = 58; i < 62; ++i) p.frames[i].low_mid_mag = 0.02f;
      p.frames[59].upper_mid_rise = c.wires * (kRise[0] + kRise[1] + kRise[2]);
    }
    std::vector<std::size_t> hats;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
      if (k.context.hat_found) hats.push_back(k.frame);
    EXPECT_EQ(hats, c.want) << c.name;
  }
}

TEST(OnsetCandidates, AQuietOpenHatIsFoundByItsRing) {
  // A loud hat at frame 20 sets the cymbal band's thresholds; an open hat at frame 60, as
  // on an offbeat, peaks at 0.004 (or 0.0025) of flux, under every floor the hats
  // struck alone are read from, its level rising 4.3 times, short of a rise out of
  // silence. It rings on at 0.95 of its first level: a candidate. Choked, or its flux a
  // swing under the ringing hat's floor, or after a snare, or swelling out of a ring, it
  // is none; and the ring is read only up to the next stroke, not into it.
  struct Case {
    const char* name;
    float flux;                     // at frame 60
    float before;                   // the cymbal level of frames 55-58
    float ring;                     // the level of frames 63-100, of the first level
    bool snare;                     // a snare struck at frame 50
    bool next_hat;                  // a hat struck at frame 70
    std::vector<std::size_t> want;  // the candidates holding a cymbal peak
  };
  const Case cases[] = {
      {"rings on open", 0.004f, 0.003f, 0.95f, false, false, {20, 60}},
      {"rings on open, fainter still", 0.0025f, 0.003f, 0.95f, false, false, {20, 60}},
      {"choked", 0.004f, 0.003f, 0.15f, false, false, {20}},
      {"a swing under the ringing hat's floor", 0.0015f, 0.003f, 0.95f, false, false, {20}},
      {"after a snare", 0.004f, 0.003f, 0.95f, true, false, {20}},
      {"swelling out of a ring", 0.004f, 0.008f, 0.95f, false, false, {20}},
      {"choked, the next hat soon after", 0.004f, 0.003f, 0.15f, false, true, {20, 70}},
  };
  constexpr float kLevel[] = {0.006f, 0.011f, 0.013f, 0.013f};  // frames 59-62
  constexpr float kRise[] = {0.005f, 0.004f, 0.001f, 0.0f};     // frames 59-62
  for (const Case& c : cases) {
    Pattern p(120);
    p.closed_hat(20, 256 * 20 + 100);
    for (std::size_t i = 55; i < 59; ++i) p.frames[i].presence_mag = c.before;
    for (std::size_t i = 0; i < std::size(kLevel); ++i) {
      p.frames[59 + i].presence_mag = kLevel[i];
      p.frames[59 + i].presence_rise = kRise[i];
      p.frames[59 + i].hat_flux = 0.5f * c.flux;
    }
    p.frames[60].hat_flux = c.flux;
    for (std::size_t i = 63; i <= 100; ++i) p.frames[i].presence_mag = c.ring * kLevel[2];
    if (c.snare) p.snare(50, 256 * 50 + 100);
    if (c.next_hat) p.closed_hat(70, 256 * 70 + 100);
    std::vector<std::size_t> hats;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
      if (k.context.hat_found) hats.push_back(k.frame);
    EXPECT_EQ(hats, c.want) << c.name;
  }
}

TEST(OnsetCandidates, AHatWhoseFluxClimbsOverFramesIsReadFromTheClimbsStart) {
  // A hat at frame 20, and 40 frames on, in its falling ring, a soft stick's hat whose
  // flux climbs to frame 60 over four frames: its level climbs 2.3 times out of the
  // ring at the climb's start, only 1.7 times over the frames two and three before the
  // maximum. Climbing over two frames, the same rise is the ring's swell: no candidate.
  struct Case {
    const char* name;
    std::vector<float> flux;        // frames 55-62
    std::vector<std::size_t> want;  // the candidates holding a cymbal peak
  };
  const Case cases[] = {
      {"climbs over four frames",
       {0.004f, 0.003f, 0.006f, 0.010f, 0.013f, 0.016f, 0.012f, 0.010f},
       {20, 60}},
      {"climbs over two frames",
       {0.004f, 0.003f, 0.006f, 0.005f, 0.013f, 0.016f, 0.012f, 0.010f},
       {20}},
  };
  constexpr float kLevel[] = {0.014f, 0.012f, 0.015f, 0.019f,
                              0.023f, 0.027f, 0.032f, 0.028f};  // frames 55-62
  for (const Case& c : cases) {
    Pattern p(120);
    p.closed_hat(20, 256 * 20 + 100);
    for (std::size_t i = 40; i < 55; ++i) p.frames[i].presence_mag = 0.03f - 0.001f * (i - 40);
    for (std::size_t i = 0; i < std::size(kLevel); ++i) {
      p.frames[55 + i].presence_mag = kLevel[i];
      p.frames[55 + i].hat_flux = c.flux[i];
    }
    for (std::size_t i = 58; i < 62; ++i) p.frames[i].presence_rise = 0.004f;
    std::vector<std::size_t> hats;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
      if (k.context.hat_found) hats.push_back(k.frame);
    EXPECT_EQ(hats, c.want) << c.name;
  }
}

TEST(OnsetCandidates, AQuietHatInARoomTailIsFoundByTheTakesHatShape) {
  // Hats at frames 20 and 40 set the take's cymbal shape (three eighths of the level in
  // the air band, an eighth in its top); a loud snare and hat at frame 60 leave a dark
  // tail falling through frame 86. A quiet hat a sixteenth on peaks at frame 87 under
  // the band's least flux, its level climbing only 1.4 times over the frames two and
  // three before it. As bright as the take's hats and rising 1.7 times or more out of
  // the tail's floor (frame 86), it is a candidate; a darker click (a kick's beater, a
  // tom's stick) or a rise of 1.3 times out of the floor is none.
  struct Case {
    const char* name;
    float air_share;                // of the quiet stroke's level, at its loudest frame
    std::array<float, 3> tail;      // the cymbal level of frames 84-86
    std::vector<std::size_t> want;  // the candidates holding a cymbal peak
  };
  const Case cases[] = {
      {"a hat over the tail's floor", 0.4f, {0.015f, 0.011f, 0.0079f}, {20, 40, 60, 87}},
      {"a hat over a tail falling slowly", 0.4f, {0.015f, 0.014f, 0.012f}, {20, 40, 60, 87}},
      {"a darker click", 0.2f, {0.015f, 0.011f, 0.0079f}, {20, 40, 60}},
      {"a rise too small", 0.4f, {0.017f, 0.0165f, 0.0158f}, {20, 40, 60}},
  };
  constexpr float kTakesAir = 0.3f, kTakesTopAir = 0.1f;            // over presence 0.5
  constexpr float kClimb[] = {0.0126f, 0.0165f, 0.0196f, 0.0205f};  // frames 87-90
  constexpr float kTopAirShare = 0.14f;
  for (const Case& c : cases) {
    Pattern p(140);
    for (std::size_t n : {20u, 40u, 60u}) {
      p.closed_hat(n, 256 * n + 100);
      p.frames[n].air_mag = kTakesAir;
      p.frames[n].top_air_mag = kTakesTopAir;
    }
    p.snare(60, 256 * 60 + 200);
    for (std::size_t i = 61; i < 84; ++i) {
      p.frames[i].presence_mag = 0.05f - 0.0015f * static_cast<float>(i - 61);
      p.frames[i].hat_flux = 0.004f;
    }
    for (std::size_t i = 0; i < c.tail.size(); ++i) p.frames[84 + i].presence_mag = c.tail[i];
    for (std::size_t i = 0; i < std::size(kClimb); ++i) {
      PercussionFrame& f = p.frames[87 + i];
      f.presence_mag = (1.0f - c.air_share) * kClimb[i];
      f.air_mag = c.air_share * kClimb[i];
      f.top_air_mag = kTopAirShare * kClimb[i];
      f.presence_rise = 0.002f;
      f.hat_flux = 0.009f;
    }
    p.frames[87].hat_flux = 0.0094f;
    std::vector<std::size_t> hats;
    for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
      if (k.context.hat_found) hats.push_back(k.frame);
    EXPECT_EQ(hats, c.want) << c.name;
  }
}

// A loud hat at frame 20 setting the cymbal band's thresholds, and a kick at frame 60
// whose hat flux (frames 59-62) peaks under the band's least value, its cymbal level
// climbing out of `before` (frames 55-58).
Pattern kick_with_quiet_hat_flux(std::size_t frames, float before) {
  constexpr float kFlux[] = {0.004f, 0.008f, 0.006f, 0.004f};
  constexpr float kLevel[] = {0.003f, 0.008f, 0.010f, 0.009f};
  Pattern p(frames);
  p.closed_hat(20, 256 * 20 + 100);
  p.kick(60, 256 * 60 + 100);
  for (std::size_t i = 55; i < 59; ++i) p.frames[i].presence_mag = before;
  for (std::size_t i = 0; i < std::size(kFlux); ++i) {
    p.frames[59 + i].hat_flux = kFlux[i];
    p.frames[59 + i].presence_mag = kLevel[i];
  }
  return p;
}

// The frames of the candidates that hold a cymbal peak.
std::vector<std::size_t> candidates_holding_a_cymbal(const Pattern& p) {
  std::vector<std::size_t> cymbals;
  for (const OnsetCandidate& k : detect_onset_candidates(p.samples, p.frames, kRate, 0.62f))
    if (k.context.hat_found) cymbals.push_back(k.frame);
  return cymbals;
}

TEST(OnsetCandidates, AQuietHatOnAKickOutOfSilenceIsToldFromTheClickByItsAir) {
  // A loud hat at frame 20 sets the cymbal band's thresholds; a kick at frame 60 out of
  // silence with hat flux under the band's least (0.010). A quiet hat struck with it
  // brings the air band a share of its cymbal attack; a beater's click alone stays in
  // the presence band, and a tom's stick brings it less. Out of a ring, the level does
  // not rise as out of silence.
  struct Case {
    const char* name;
    float presence_rise, air_rise;  // at frame 60
    float before;                   // the cymbal level of frames 55-58
    std::vector<std::size_t> want;  // the candidates holding a cymbal peak
  };
  const Case cases[] = {
      {"a hat with the kick", 0.003f, 0.002f, 0.0005f, {20, 60}},
      {"the kick's click alone", 0.005f, 0.0001f, 0.0005f, {20}},
      {"a tom's stick on its head", 0.003f, 0.001f, 0.0005f, {20}},
      {"a hat with the kick in a ring", 0.003f, 0.002f, 0.004f, {20}},
  };
  for (const Case& c : cases) {
    Pattern p = kick_with_quiet_hat_flux(120, c.before);
    p.frames[60].presence_rise = c.presence_rise;
    p.frames[60].air_rise = c.air_rise;
    EXPECT_EQ(candidates_holding_a_cymbal(p), c.want) << c.name;
  }
}

TEST(OnsetCandidates, ARideOnAKickInTheWashBeforeIsToldByItsRingingOn) {
  // A loud hat at frame 20 sets the cymbal band's thresholds; a kick at frame 60 struck
  // into the wash of the cymbal before (level 0.004), its hat flux under the band's
  // least and its level rising 2.5 times, not as out of silence. A ride struck with it
  // rings on (half its first level 60-145 ms on) and brings the air band a share of
  // its attack; the kick's click dies away, and a drum's ring stays in the presence band.
  struct Case {
    const char* name;
    float air_rise;                 // at frame 60, over a presence rise of 0.003
    float before;                   // the cymbal level of frames 55-58
    float after;                    // the cymbal level of frames 63-100
    std::vector<std::size_t> want;  // the candidates holding a cymbal peak
  };
  const Case cases[] = {
      {"a ride with the kick", 0.002f, 0.004f, 0.005f, {20, 60}},
      {"the kick's click dying away", 0.002f, 0.004f, 0.001f, {20}},
      {"a drum's ring without air", 0.0001f, 0.004f, 0.005f, {20}},
  };
  for (const Case& c : cases) {
    Pattern p = kick_with_quiet_hat_flux(140, c.before);
    for (std::size_t i = 63; i <= 100; ++i) p.frames[i].presence_mag = c.after;
    p.frames[60].presence_rise = 0.003f;
    p.frames[60].air_rise = c.air_rise;
    EXPECT_EQ(candidates_holding_a_cymbal(p), c.want) << c.name;
  }
}

TEST(DrumHits, AKickAndAHatOnOneCandidateComeAsTwoEventsKickFirst) {
  Pattern p(260);
  const std::size_t at = 55125;  // 1250 ms, inside frame 215
  p.kick(215, at);
  p.closed_hat(215, at);
  const auto events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].piece, DrumPiece::kick);
  EXPECT_EQ(events[1].piece, DrumPiece::closed_hat);
  EXPECT_EQ(events[0].timestampMs, 1250u);
  EXPECT_EQ(events[1].timestampMs, 1250u);
  EXPECT_EQ(events[0].id, "detected-1250-36");
  EXPECT_EQ(events[1].id, "detected-1250-42");
  for (const DrumScoreEvent& e : events) {
    EXPECT_EQ(e.source, HitSource::drum_stem);
    EXPECT_GE(e.velocity, 30);
    EXPECT_LE(e.velocity, 126);
    EXPECT_GE(e.confidence, 0.22f);
    EXPECT_LE(e.confidence, 0.98f);
    EXPECT_GE(e.durationMs, 28u);
  }
  EXPECT_TRUE(detect_drum_hits(p.samples, std::span(p.frames).first(2), kRate, 0.62f).empty());
  EXPECT_TRUE(detect_drum_hits(p.samples, Pattern(260).frames, kRate, 0.62f).empty());
}

TEST(DrumHits, ACymbalFluxSwingInAKicksDecayWritesNoSecondKick) {
  // A kick at frame 20 ringing on at 60 Hz; 87 ms later (beyond the kick's 52 ms
  // re-trigger gap) the hat flux swings on a near-silent cymbal band, with no
  // presence or air rise. Classified, that candidate would be the ringing kick.
  Pattern p(120);
  p.kick(20, 256 * 20 + 1000);
  for (std::size_t i = 37; i < 120; ++i) {
    p.frames[i].deep_mag = 0.1f;
    p.frames[i].pitch_hz = 60.0f;
  }
  p.frames[35].hat_flux = 0.05f;
  const auto events = detect_drum_hits(p.samples, p.frames, kRate, 0.62f);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].piece, DrumPiece::kick);
}

// One candidate at frame 20 of 80 frames with the given values.
struct Onset {
  std::vector<PercussionFrame> frames = std::vector<PercussionFrame>(80);
  PercussionFrame& at() { return frames[20]; }
  // The drum rings on with these values from the frame after the onset to frame
  // `until` (the last frame by default).
  void tail(float pitch_hz, float deep, float low, float low_mid, std::size_t until = 79) {
    for (std::size_t i = 21; i <= until; ++i) {
      frames[i].pitch_hz = pitch_hz;
      frames[i].deep_mag = deep;
      frames[i].low_mag = low;
      frames[i].low_mid_mag = low_mid;
    }
  }
  // The cymbal bands keep half their onset level 30-60 ms on (frames 25-30), as a
  // snare's wires or hats over a kick do, where a tom's stick attack has died. Where
  // a body rings at one pitch (as the tails here do), only this keeps it from
  // reading as a tom's ring, so the tests of the attack rules give every stroke it.
  void wires() {
    at().presence_mag = 0.1f;
    for (std::size_t i = 21; i <= 30; ++i) frames[i].presence_mag = 0.05f;
  }
  // The stroke's cymbal reads as a ride: bright presence over little air, its air
  // held on to 260 ms.
  void ride_wash() {
    at().presence_mag = 0.6f;
    at().presence_rms = 1.0f;
    at().air_rms = 0.1f;
    at().air_rms_rise = 0.01f;
    for (std::size_t i = 21; i <= 65; ++i) {
      frames[i].presence_mag = i <= 44 ? 0.2f : 0.0f;
      frames[i].air_mag = 0.1f;
    }
  }
  // The pieces classify_onset writes at the onset, every cymbal as the closed hat
  // (which cymbal is told elsewhere).
  std::vector<DrumPiece> pieces(const HitContext& context) const {
    std::vector<DrumPiece> out;
    for (const ClassifiedHit& h : classify_onset(frames, 20, context, 0.62f, kRate))
      out.push_back(is_cymbal(h.piece) ? DrumPiece::closed_hat : h.piece);
    return out;
  }
};

// A kick, and the closed hat where `hat`.
std::vector<DrumPiece> kick_and_hat(bool hat) {
  std::vector<DrumPiece> want{DrumPiece::kick};
  if (hat) want.push_back(DrumPiece::closed_hat);
  return want;
}

TEST(Classification, KicksNeedALowTailPitch) {
  struct Case {
    float tail_pitch;
    bool want_kick;
  };
  // Acoustic kicks ring at 40-80 Hz, electronic ones up to about 107 Hz.
  const Case cases[] = {
      {60.0f, true}, {106.0f, true}, {119.9f, true}, {120.0f, false}, {150.0f, false}};
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;  // a strong low attack
    o.at().deep_mag = 0.3f;
    o.tail(c.tail_pitch, 0.1f, 0.0f, 0.0f);
    const HitContext context{.kick_strength = 0.9f, .kick_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    bool kick = false;
    for (const ClassifiedHit& h : hits) kick = kick || h.piece == DrumPiece::kick;
    EXPECT_EQ(kick, c.want_kick) << c.tail_pitch;
    if (c.want_kick) {
      EXPECT_EQ(hits, (std::vector<ClassifiedHit>{{DrumPiece::kick, 0.9f}}));
    }
  }
}

TEST(Classification, AKicksTailRingsDeeperThanASnaresBody) {
  // A snare with a deep body (a Power kit's, ringing at 98 Hz) whose attack raised a
  // kick-band peak: its tail's deep band against the low-mid band decides whether the
  // kick found there is written, or the snare.
  struct Case {
    float tail_deep;  // against a low-mid tail of 0.06
    DrumPiece want;
  };
  // A miked acoustic kick rings at 65-108 Hz with a strong low-mid band: its tail
  // keeps 1.1-1.4 of it, a sound font's kick 1.6 and more.
  const Case cases[] = {
      {0.053f, DrumPiece::snare},  // 0.88: the snare's body
      {0.057f, DrumPiece::snare},  // 0.95, the deepest of those bodies
      {0.062f, DrumPiece::kick},   // 1.03: a miked kick
      {0.074f, DrumPiece::kick},   // 1.23
      {0.100f, DrumPiece::kick},   // 1.67, the shallowest sound-font kicks
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_mag = 0.185f;
    o.at().deep_rise = 0.15f;
    o.at().low_rise = 0.19f;
    o.at().low_mid_rise = 0.27f;
    o.at().upper_mid_rise = 0.11f;
    o.tail(98.0f, c.tail_deep, 0.057f, 0.06f);
    o.wires();
    const HitContext context{
        .kick_strength = 0.9f, .snare_strength = 0.9f, .kick_found = true, .snare_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), 1u) << c.tail_deep;
    EXPECT_EQ(hits[0].piece, c.want) << c.tail_deep;
  }
}

TEST(Classification, ASnareOnAStrokeOfAFastRunIsReadAgainstTheKicksLevel) {
  // A stroke of a fast double kick struck into the ring of the strokes before it rises
  // only over that ring (here a third of its level of 0.3), while a hat's spill or a
  // snare's crack in the mid band rises as it would over a lone kick. Read against that
  // rise alone, the spill stands at 0.6 of it and was written as a snare; against the
  // kick's level as it sounds it is a quarter of a snare's share. A backbeat struck with
  // the run, and a snare on a lone kick, still stand over it.
  struct Case {
    const char* what;
    float rise;  // the kick's low attack (its level 0.3)
    float mid;   // the mid band's attack
    float body;  // the body band's attack
    bool want_snare;
  };
  const Case cases[] = {
      {"a snare on a lone kick", 0.3f, 0.18f, 0.15f, true},
      {"a run's stroke with a hat's spill", 0.1f, 0.06f, 0.05f, false},
      {"a backbeat struck with the run", 0.1f, 0.09f, 0.07f, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_mag = 0.3f;
    o.at().deep_rise = c.rise;
    o.at().upper_mid_rise = c.mid;
    o.at().low_mid_rise = c.body;
    o.tail(60.0f, 0.1f, 0.0f, 0.01f);
    o.wires();
    const HitContext context{
        .kick_strength = 0.9f, .snare_strength = 0.9f, .kick_found = true, .snare_found = true};
    std::vector<DrumPiece> want{DrumPiece::kick};
    if (c.want_snare) want.push_back(DrumPiece::snare);
    EXPECT_EQ(o.pieces(context), want) << c.what;
  }
}

TEST(Classification, AKicksTailRingsDeeperThanItsTone) {
  // A loud stroke with a kick-band and a snare-band peak whose tail is pitched at
  // `pitch`: where the pitch lies above the deep band, a tom's tone leaks only a
  // share of itself there (0.651 of the low band at 105 Hz, 0.873 at 92 Hz), while a
  // kick's head sounds below its tail pitch and keeps more. A stroke that rings on
  // as a tom stays a tom however deep its tail.
  struct Case {
    float pitch;
    float depth;  // tail deep band over low band
    DrumPiece want;
    float peakiness = 0.0f;
  };
  const Case cases[] = {
      {105.0f, 0.88f, DrumPiece::kick},           // 1.35 times its tone: an Electronic kick
      {105.0f, 0.82f, DrumPiece::kick},           // 1.26
      {105.0f, 0.78f, DrumPiece::snare},          // 1.20: a tone, as a tom's is
      {105.0f, 0.88f, DrumPiece::low_tom, 3.0f},  // a tonal drum that rings on
      {92.0f, 0.88f, DrumPiece::snare},           // 1.01: a floor tom ringing at 92 Hz
      {92.0f, 0.90f, DrumPiece::kick},            // as deep as 0.9 of the low band
      {60.0f, 0.95f, DrumPiece::kick},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_mag = 0.16f;
    o.at().deep_rise = 0.15f;
    o.at().low_rise = 0.3f;
    o.at().low_mid_rise = 0.1f;
    o.at().upper_mid_rise = 0.1f;
    o.at().pitch_peakiness = c.peakiness;
    o.tail(c.pitch, c.depth * 0.16f, 0.16f, 0.05f);
    o.wires();
    const HitContext context{
        .kick_strength = 0.9f, .snare_strength = 0.9f, .kick_found = true, .snare_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), 1u) << c.pitch << " Hz, depth " << c.depth;
    EXPECT_EQ(hits[0].piece, c.want) << c.pitch << " Hz, depth " << c.depth;
  }
}

TEST(Classification, ASnareOnTheKickInAnEarlierCrashsRingIsWritten) {
  // A kick whose mid and body attacks rise far above the file's lone kicks': a snare
  // struck with it. A crash struck with them both rings on as a crash's modes, and
  // the snare test reads no snare under it, nor under a ride's wash renewed on the
  // kick; but a crash struck a beat before, ringing at the onset and decaying after
  // it, is no sustain of this stroke.
  struct Case {
    float before, peak, after;  // the cymbal level before, at and after the onset
    bool want_snare;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, true},    // no cymbal at all
      {0.3f, 0.4f, 0.2f, true},    // in the decaying ring of a crash struck before
      {0.3f, 0.6f, 0.3f, false},   // a ride's wash renewed on the kick
      {0.0f, 0.4f, 0.3f, false},   // a crash struck with it
      {0.02f, 0.4f, 0.3f, false},  // a crash struck with it, over a faint ring
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().upper_mid_rise = 0.02f;
    o.at().low_mid_rise = 0.02f;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 0; i < o.frames.size(); ++i)
      o.frames[i].presence_mag = i < 20 ? c.before : c.after;
    o.at().presence_mag = c.peak;
    o.at().presence_rise = c.peak - c.before;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .kick_found = true,
                             .snare_found = true,
                             .lone_kick_mid_share = 0.01f,
                             .lone_kick_body_share = 0.01f};
    bool snare = false;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      snare = snare || h.piece == DrumPiece::snare;
    EXPECT_EQ(snare, c.want_snare) << c.before << " " << c.peak;
  }
}

TEST(Classification, AHatAndASnareOnAKickUnderAWashAreToldFromACrashByAirAndHold) {
  // A kick whose mid and body attacks rise far above the file's lone kicks', its
  // cymbal bands ringing on as a crash's. Where the onset's air rises 1.5 times the
  // file's hats' and the bands hold under 0.6 of the onset 120-240 ms on (a snare's
  // room), or the next attack leaves that unread, the wires and a hat were struck with
  // the kick: the snare is written. A crash's air blooms only after the onset (0.9
  // of the hats'), and it rings on at 0.75 of it.
  constexpr std::size_t kNextAttackSoon = 36;  // the frame 93 ms after the onset's
  struct Case {
    float air, after;
    std::size_t next_attack;
    bool want_snare;
  };
  const Case cases[] = {
      {0.15f, 0.18f, SIZE_MAX, true},         // the wires' air, a room's hold
      {0.15f, 0.3f, SIZE_MAX, false},         // holds as a crash
      {0.09f, 0.18f, SIZE_MAX, false},        // a crash's air
      {0.15f, 0.4f, kNextAttackSoon, true},   // hold unread: the air tells
      {0.09f, 0.4f, kNextAttackSoon, false},  // hold unread, a crash's air
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.air << " " << c.after << " " << c.next_attack);
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().upper_mid_rise = 0.02f;
    o.at().low_mid_rise = 0.02f;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 21; i < o.frames.size(); ++i) o.frames[i].presence_mag = c.after;
    o.at().presence_mag = 0.4f;
    o.at().presence_rise = 0.4f;
    o.at().air_rms_rise = c.air;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_level_median = 0.1f,
                             .kick_found = true,
                             .snare_found = true,
                             .next_attack_frame = c.next_attack,
                             .lone_kick_mid_share = 0.01f,
                             .lone_kick_body_share = 0.01f};
    bool snare = false;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      snare = snare || h.piece == DrumPiece::snare;
    EXPECT_EQ(snare, c.want_snare);
  }
}

TEST(Classification, ASnareOnAKickWhoseRingFallsAwayIsNoCrashUnderItsHold) {
  // A kick whose mid and body attacks rise far above the file's lone kicks', its cymbal
  // bands holding 120-240 ms on over a crash's hold, and a hat under it raising the air
  // less than a hat over a snare's wires does. Where the bands 100-140 ms on fall to
  // half their level 60-80 ms on, the ring is a snare's wires dying: the snare is
  // written, with the hat's air at the onset. A crash's wash holding on or decaying
  // slowly, or a ring falling away with hardly any air at the onset (a crash whose
  // wash blooms after the stick), leaves no snare.
  struct Case {
    const char* what;
    float air, early, late;  // the onset's air rise, the bands up to 93 ms on and after
    bool want_snare;
  };
  const Case cases[] = {
      {"the wires' ring falling away", 0.09f, 0.3f, 0.15f, true},
      {"a crash's wash holding on", 0.09f, 0.3f, 0.3f, false},
      {"a crash's wash decaying slowly", 0.09f, 0.3f, 0.24f, false},
      {"falling away with no hat's air", 0.02f, 0.3f, 0.15f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().upper_mid_rise = 0.02f;
    o.at().low_mid_rise = 0.02f;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 21; i < o.frames.size(); ++i)
      o.frames[i].presence_mag = i <= 36 ? c.early : c.late;
    o.at().presence_mag = 0.4f;
    o.at().presence_rise = 0.4f;
    o.at().air_rms_rise = c.air;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_level_median = 0.1f,
                             .kick_found = true,
                             .snare_found = true,
                             .lone_kick_mid_share = 0.01f,
                             .lone_kick_body_share = 0.01f};
    bool snare = false;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      snare = snare || h.piece == DrumPiece::snare;
    EXPECT_EQ(snare, c.want_snare);
  }
}

TEST(Classification, ASnareOnAKickCrackingUnderALiftedTailIsNoCrash) {
  // A kick whose mid and body attacks rise far above the file's lone kicks', a hat
  // under it raising the air less than a hat over a snare's wires does, and the next
  // kick 93 ms on leaving the bands' hold unread while up to it they hold at the
  // onset's peak, as a crash's wash does (a bus compressor lifting the tail). Where the
  // mid band cracks 0.2 of the kick's low attack and 5 times the take's kick strokes'
  // mid, a snare and a closed hat were struck with the kick: both are written, and no
  // crash. A wash blooming over the onset, or a crack no harder than a kick stroke's
  // spill or faint beside its own kick, is a crash's.
  constexpr std::size_t kNextKick = 36;  // the frame 93 ms after the onset's
  struct Case {
    const char* what;
    float mid, after, kick_mid_attack;  // the onset's mid rise, the bands after it
    bool want_snare;
  };
  const Case cases[] = {
      {"the crack under a lifted tail", 0.1f, 0.42f, 0.02f, true},
      {"a crash's wash blooming", 0.1f, 0.6f, 0.02f, false},
      {"a crack no harder than the kick strokes'", 0.1f, 0.42f, 0.04f, false},
      {"a crack faint beside its kick", 0.03f, 0.42f, 0.005f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().upper_mid_rise = c.mid;
    o.at().low_mid_rise = 0.02f;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 21; i < o.frames.size(); ++i)
      o.frames[i].presence_mag = i <= 22 ? 0.4f : c.after;
    o.at().presence_mag = 0.4f;
    o.at().presence_rise = 0.4f;
    o.at().air_rms_rise = 0.09f;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_level_median = 0.1f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = true,
                             .next_attack_frame = kNextKick,
                             .lone_kick_mid_share = 0.01f,
                             .lone_kick_body_share = 0.01f,
                             .kick_mid_attack = c.kick_mid_attack};
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      pieces.push_back(h.piece);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0);
    if (c.want_snare) {
      EXPECT_EQ(std::ranges::count(pieces, DrumPiece::closed_hat), 1);
      EXPECT_EQ(std::ranges::count(pieces, DrumPiece::crash), 0);
    }
  }
}

TEST(Classification, ASnareOnAKickStandsAsTheFilesBackbeats) {
  // A kick whose mid and body attacks rise 6.7 times the file's lone kicks', its
  // presence band at a third of its kick level. Against backbeats cracking at 0.4 of
  // their kick's level, or rising 6 times the lone kicks, that is a snare struck with
  // the kick; against backbeats cracking at 1.5, or rising 10 times, it is a lone
  // kick's spill (or a crash's wash) under their step, whatever its attacks; where the
  // file's backbeats tell nothing (0), its attacks decide.
  struct Case {
    const char* what;
    float backbeat_crack, backbeat_rise;
    bool want_snare;
  };
  const Case cases[] = {
      {"cracks as the backbeats", 0.4f, 0.0f, true},
      {"cracks under the backbeats", 1.5f, 0.0f, false},
      {"rises as the backbeats", 0.0f, 6.0f, true},
      {"rises under the backbeats", 0.0f, 10.0f, false},
      {"the backbeats tell nothing", 0.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().upper_mid_rise = 0.02f;
    o.at().low_mid_rise = 0.02f;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .kick_found = true,
                             .snare_found = true,
                             .lone_kick_mid_share = 0.01f,
                             .lone_kick_body_share = 0.01f,
                             .backbeat_crack = c.backbeat_crack,
                             .backbeat_rise = c.backbeat_rise};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

TEST(Classification, ASnareOnAKickCracksInTheMidAsTheFilesBackbeats) {
  // A kick with a snare peak whose mid attack rises `mid` times the file's lone kicks'
  // and its body attack `body` times theirs (a kick's level of 0.3, their shares 0.01).
  // A loud stroke of a double kick lifts its body and its click over theirs: its mid and
  // body rise together reach a snare's, but against backbeats cracking at 6 times the
  // lone kicks' mid it is no snare. A snare struck with the kick cracks there as the
  // backbeats do; where the file's backbeats tell nothing (0), the rise decides.
  struct Case {
    const char* what;
    float mid, body, backbeat_mid;
    bool want_snare;
  };
  const Case cases[] = {
      {"a kick lifting its body, under the backbeats' crack", 2.5f, 4.5f, 6.0f, false},
      {"a kick lifting its body, the backbeats tell nothing", 2.5f, 4.5f, 0.0f, true},
      {"cracks as the backbeats", 6.7f, 6.7f, 6.0f, true},
  };
  constexpr float kKickLevel = 0.3f, kLoneShare = 0.01f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = c.mid * kLoneShare * kKickLevel;
    o.at().low_mid_rise = c.body * kLoneShare * kKickLevel;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .kick_found = true,
                             .snare_found = true,
                             .lone_kick_mid_share = kLoneShare,
                             .lone_kick_body_share = kLoneShare,
                             .backbeat_mid = c.backbeat_mid};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

// A kick's candidate with a snare peak whose mid and body attacks rise 2.5 times the
// file's lone kicks' shares (kLoneKickShare) of its level (kRisingKickLevel), over the
// 1.7 a snare struck with it must reach; its tail rings at 60 Hz with the wires, its
// low-mid band at `tail_low_mid`. kick_rising_context is the file it is read in.
constexpr float kRisingKickLevel = 0.3f, kLoneKickShare = 0.01f;

Onset kick_rising_over_the_lone_kicks(float tail_low_mid) {
  constexpr float kRise = 2.5f;
  Onset o;
  o.at().deep_rise = 0.5f;
  o.at().deep_mag = kRisingKickLevel;
  o.at().upper_mid_rise = kRise * kLoneKickShare * kRisingKickLevel;
  o.at().low_mid_rise = kRise * kLoneKickShare * kRisingKickLevel;
  o.tail(60.0f, 0.1f, 0.0f, tail_low_mid);
  o.wires();
  return o;
}

// kick_rising_over_the_lone_kicks with a tail whose air band rings too, so its wires
// show a share over the air.
Onset kick_rising_with_air_over_its_tail() {
  Onset o = kick_rising_over_the_lone_kicks(0.05f);
  for (std::size_t i = 21; i <= 30; ++i) o.frames[i].air_mag = 0.02f;
  return o;
}

HitContext kick_rising_context() {
  return HitContext{.kick_strength = 0.9f,
                    .snare_strength = 0.5f,
                    .kick_found = true,
                    .snare_found = true,
                    .lone_kick_mid_share = kLoneKickShare,
                    .lone_kick_body_share = kLoneKickShare};
}

// The kick is written, with a snare or without one as `snare` says.
void expect_the_kick(const std::vector<DrumPiece>& pieces, bool snare, const char* what) {
  EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), snare ? 1 : 0) << what;
  EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << what;
}

TEST(Classification, AHarderKickRisingOverTheLoneKicksHoldsNoSnareWhereTheBackbeatsTellNothing) {
  // A kick with a snare peak whose mid and body attacks rise 2.5 times the file's lone
  // kicks' shares of its level (0.3, their shares 0.01), over the 1.7 a snare struck
  // with it must reach; its mid and body attacks `mid` and `body` times the medians of
  // the file's kick strokes', its head `head` times the upper quarter of the file's
  // kicks' heads. A kick struck as hard as the file's louder kicks (a miked kit's
  // accented double kick) rises so by its click and shell alone, a little over the
  // median stroke: where the backbeats tell nothing, it holds no snare. A snare lifts
  // mid and body together far over the kicks', or its wires crack far over their click;
  // a kick struck softer rises so only with a snare; where the backbeats give a figure
  // it decides, and where the file's kick strokes are unknown the rise does.
  struct Case {
    const char* what;
    float mid, body, head, backbeat_rise;
    bool strokes_known;
    bool want_snare;
  };
  const Case cases[] = {
      {"a harder kick, the backbeats tell nothing", 1.2f, 1.2f, 1.0f, 0.0f, true, false},
      {"a harder kick lifting its click more than its shell", 1.6f, 0.9f, 0.9f, 0.0f, true, false},
      {"a snare over a harder kick", 1.6f, 1.6f, 1.0f, 0.0f, true, true},
      {"a snare's wires over a harder kick", 3.2f, 0.4f, 1.0f, 0.0f, true, true},
      {"a softer kick's head", 1.2f, 1.2f, 0.7f, 0.0f, true, true},
      {"a harder kick rising as the backbeats", 1.2f, 1.2f, 1.0f, 2.0f, true, true},
      {"the kick strokes unknown", 1.2f, 1.2f, 1.0f, 0.0f, false, true},
  };
  for (const Case& c : cases) {
    Onset o = kick_rising_over_the_lone_kicks(0.0f);
    const float mid_attack = o.at().upper_mid_rise / c.mid;
    const float body_attack = o.at().low_mid_rise / c.body;
    HitContext context = kick_rising_context();
    context.kick_head_level = kRisingKickLevel / c.head;
    context.backbeat_rise = c.backbeat_rise;
    context.kick_level = c.strokes_known ? kRisingKickLevel : 0.0f;
    context.kick_mid_attack = c.strokes_known ? mid_attack : 0.0f;
    context.kick_body_attack = c.strokes_known ? body_attack : 0.0f;
    expect_the_kick(o.pieces(context), c.want_snare, c.what);
  }
}

TEST(Classification, AKickRisingOverTheLoneKicksUnderTheBackbeatsCrackHoldsNoSnare) {
  // A kick with a snare peak whose mid and body attacks rise 2.5 times the file's lone
  // kicks' shares of its level, over the 1.7 a snare struck with it must reach, its head
  // softer than the file's louder kicks', where the backbeats give no figure over the
  // lone kicks' shares: its mid attack `mid` times the median of the file's kick
  // strokes' and `of_backbeats` times the quietest backbeat's mid attack (0: no step
  // found there). A compressed, roomy kit's double kick rises so with its click well
  // under the backbeats' crack and within the kick strokes': it holds no snare. A snare
  // cracks near the backbeats' or far over the kick strokes'; where the backbeats' mid
  // attacks show no step, or their shares give a figure, the rise decides as before.
  struct Case {
    const char* what;
    float mid, of_backbeats, backbeat_rise;
    bool want_snare;
  };
  const Case cases[] = {
      {"a kick's click under the backbeats' crack", 1.6f, 0.4f, 0.0f, false},
      {"a snare cracking near the backbeats", 1.6f, 0.7f, 0.0f, true},
      {"a snare's wires over the kick strokes", 3.2f, 0.4f, 0.0f, true},
      {"the backbeats' mid attacks show no step", 1.6f, 0.0f, 0.0f, true},
      {"the backbeats give a figure", 1.6f, 0.4f, 2.0f, true},
  };
  for (const Case& c : cases) {
    Onset o = kick_rising_over_the_lone_kicks(0.0f);
    HitContext context = kick_rising_context();
    context.kick_head_level = kRisingKickLevel / 0.7f;
    context.backbeat_rise = c.backbeat_rise;
    context.kick_level = kRisingKickLevel;
    context.kick_mid_attack = o.at().upper_mid_rise / c.mid;
    context.kick_body_attack = o.at().low_mid_rise / 1.2f;
    context.backbeat_mid_attack =
        c.of_backbeats > 0.0f ? o.at().upper_mid_rise / c.of_backbeats : 0.0f;
    expect_the_kick(o.pieces(context), c.want_snare, c.what);
  }
}

TEST(Classification, AKickRisingOverTheLoneKicksByItsBeaterAloneHoldsNoSnare) {
  // A kick with a snare peak, struck a double kick's gap after a kick, whose mid and body
  // attacks rise 2.5 times the file's lone kicks' shares of its level, over the 1.7 a
  // snare struck with it must reach, where the backbeats give no figure: its mid and body
  // attacks `mid` and `body` times the medians of the file's kick strokes', its head
  // `head` times the upper quarter of the file's kicks' heads, its tail's depth `depth`
  // times the kicks' and its tail's wires `wires` times the lone kicks'. A harder stroke
  // of a double kick rises so by its beater and its head alone, softer or as hard as the
  // louder kicks, and its tail rings as deep as theirs with no wires: it holds no snare.
  // A snare shows its shell in the attack or in the tail, or its wires' crack, or its
  // wires ringing on. Where no kick rings into the stroke, the backbeats give a figure or
  // the kicks' tails are unknown, the rise decides as before.
  struct Case {
    const char* what;
    float mid, body, head, depth, wires, backbeat_rise;
    bool after_a_kick, tails_known;
    bool want_snare;
  };
  const Case cases[] = {
      {"a harder stroke of a double kick", 1.6f, 1.2f, 1.0f, 1.0f, 1.0f, 0.0f, true, true, false},
      {"a softer stroke of a double kick", 1.2f, 1.2f, 0.7f, 1.0f, 1.0f, 0.0f, true, true, false},
      {"a snare's shell in the attack", 1.6f, 1.6f, 1.0f, 1.0f, 1.0f, 0.0f, true, true, true},
      {"a snare's shell in the tail", 1.6f, 1.2f, 0.7f, 0.5f, 1.0f, 0.0f, true, true, true},
      {"a snare's wires cracking", 3.2f, 1.2f, 0.7f, 1.0f, 1.0f, 0.0f, true, true, true},
      {"a snare's wires ringing on", 1.6f, 1.2f, 0.7f, 1.0f, 2.5f, 0.0f, true, true, true},
      {"no kick ringing into it", 1.6f, 1.2f, 1.0f, 1.0f, 1.0f, 0.0f, false, true, true},
      {"the backbeats give a figure", 1.6f, 1.2f, 1.0f, 1.0f, 1.0f, 2.0f, true, true, true},
      {"the kicks' tails unknown", 1.6f, 1.2f, 1.0f, 1.0f, 1.0f, 0.0f, true, false, true},
  };
  for (const Case& c : cases) {
    Onset o = kick_rising_over_the_lone_kicks(0.05f);
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, o.frames.size() - 1);
    ASSERT_GT(tail_wires(tail, o.at()), 0.0f);
    HitContext context = kick_rising_context();
    context.kick_head_level = kRisingKickLevel / c.head;
    context.kick_tail_depth = c.tails_known ? tail_depth(tail) / c.depth : 0.0f;
    context.lone_kick_wires = tail_wires(tail, o.at()) / c.wires;
    context.backbeat_rise = c.backbeat_rise;
    context.kick_level = kRisingKickLevel;
    context.kick_mid_attack = o.at().upper_mid_rise / c.mid;
    context.kick_body_attack = o.at().low_mid_rise / c.body;
    context.after_a_kick = c.after_a_kick;
    expect_the_kick(o.pieces(context), c.want_snare, c.what);
  }
}

TEST(Classification, ADoubleKicksStrokeRingingInThePresenceBandFarOverItsAirHoldsNoSnare) {
  // A kick with a snare peak, struck a double kick's gap after a kick, whose mid and body
  // attacks rise 2.5 times the file's lone kicks' shares of its level, over the 1.7 a
  // snare struck with it must reach, where the backbeats give no figure; its attacks a
  // little over the file's kick strokes' medians (no shell, no crack), its tail as deep
  // as the kicks', its tail's presence band 2.5 times the lone kicks' wires, that band
  // over the tail's air `over_air` times their share. A ring in the presence band alone,
  // far over the air (the hat struck on the stroke before, its top died away), is no
  // snare's wires: no snare. Wires rattling up into the air band are; where the lone
  // kicks' share over the air is unknown or no kick rings into the stroke, the rise
  // decides as before.
  struct Case {
    const char* what;
    float over_air;
    bool share_known, after_a_kick;
    bool want_snare;
  };
  const Case cases[] = {
      {"a ring far over the air", 2.5f, true, true, false},
      {"a snare's wires rattling into the air", 1.0f, true, true, true},
      {"the lone kicks' share over the air unknown", 2.5f, false, true, true},
      {"no kick ringing into it", 2.5f, true, false, true},
  };
  for (const Case& c : cases) {
    Onset o = kick_rising_with_air_over_its_tail();
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, o.frames.size() - 1);
    ASSERT_GT(tail_wires(tail, o.at()), 0.0f);
    ASSERT_GT(tail_wires_over_air(tail), 0.0f);
    HitContext context = kick_rising_context();
    context.kick_head_level = kRisingKickLevel / 0.7f;
    context.kick_tail_depth = tail_depth(tail);
    context.lone_kick_wires = tail_wires(tail, o.at()) / 2.5f;
    context.lone_kick_wires_over_air =
        c.share_known ? tail_wires_over_air(tail) / c.over_air : 0.0f;
    context.kick_level = kRisingKickLevel;
    context.kick_mid_attack = o.at().upper_mid_rise / 1.6f;
    context.kick_body_attack = o.at().low_mid_rise / 1.2f;
    context.after_a_kick = c.after_a_kick;
    expect_the_kick(o.pieces(context), c.want_snare, c.what);
  }
}

TEST(Classification, AKickStruckWithACrashOutOfSilenceHoldsNoSnare) {
  // A kick with a snare peak and no kick ringing into it, whose mid and body attacks rise
  // 2.5 times the file's lone kicks' shares of its level, over the 1.7 a snare struck with
  // it must reach, where the backbeats give no figure; its tail rings deeper in the
  // low-mid band than a kick's, its tail's wires `wires` times the lone kicks' and their
  // share over the tail's air `over_air` times theirs. A crash's wash rings on darker than
  // the hats over the lone kicks, no louder in the presence band than they do: no snare,
  // by the rise or by the tail. A snare's wires ring on over the kick; a hat's air over
  // the stroke, a kick ringing into it or backbeats giving a figure leave the rise to
  // decide.
  struct Case {
    const char* what;
    float wires, over_air, backbeat_rise;
    bool after_a_kick;
    bool want_snare;
  };
  const Case cases[] = {
      {"a crash's wash", 1.2f, 1.8f, 0.0f, false, false},
      {"a snare's wires ringing on", 2.5f, 1.8f, 0.0f, false, true},
      {"a hat's air over it", 1.2f, 1.0f, 0.0f, false, true},
      {"a kick ringing into it", 1.2f, 1.8f, 0.0f, true, true},
      {"the backbeats give a figure", 1.2f, 1.8f, 2.0f, false, true},
  };
  for (const Case& c : cases) {
    Onset o = kick_rising_with_air_over_its_tail();
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, o.frames.size() - 1);
    ASSERT_GT(tail_wires(tail, o.at()), 0.0f);
    ASSERT_GT(tail_wires_over_air(tail), 0.0f);
    HitContext context = kick_rising_context();
    context.kick_tail_depth = 2.0f * tail_depth(tail);
    context.lone_kick_wires = tail_wires(tail, o.at()) / c.wires;
    context.lone_kick_wires_over_air = tail_wires_over_air(tail) / c.over_air;
    context.backbeat_rise = c.backbeat_rise;
    context.kick_level = kRisingKickLevel;
    context.after_a_kick = c.after_a_kick;
    expect_the_kick(o.pieces(context), c.want_snare, c.what);
  }
}

TEST(Classification, ASnareOnAKickAndAHatStandsAsTheFilesHatBackbeats) {
  // A kick with a closed hat whose mid and body attacks rise 1.5 times the file's kicks
  // with a hat, under the 1.7 a snare must reach over the lone kicks, its tail holding
  // the wires' ring at twice the file's kicks'. Against backbeats struck with a hat
  // stepping over those kicks at 1.4, that is a snare struck with them; against a step
  // at 1.6, or no step, the hat's own spill; with the kicks' own wires in its tail, a
  // louder hat's tick, unless the next stroke cuts the tail short; under a ride's wash
  // the wash's swell, unless that wash is a crash's holding the sustain of the hat the
  // time is kept on. A softer snare under the kick keeps fewer wires, 1.5 times the
  // kicks', but they ring darker than the kicks' hats, twice their presence over air: a
  // louder hat keeping as many rings with its air as those hats do, and a tail with
  // only 1.2 times the kicks' wires holds none however dark it rings. Where the step in
  // the rise lies under the crashes (3.0), the stroke is a snare where its presence band
  // cracks over its kick level as the backbeats with a hat do, and the hat's spill where
  // it cracks under them. Under a kick mixed far over the kit the snare hardly raises the
  // attacks at all (1.0 times the kicks'): cracking so, it is still a snare where its
  // wires ring on darker than the kicks' hats, and the hat's spill where they ring with
  // their air.
  constexpr float kAttack = 0.02f, kKickLevel = 0.3f, kRise = 1.5f, kBackbeatCrack = 0.5f;
  struct Case {
    const char* what;
    float backbeat_hat_rise;
    float wires_of_the_kicks;  // the tail's wires over the file's kicks' lower quarter
    std::size_t next_attack;
    bool ride;
    bool want_snare;
    bool hat_in_a_crashs_wash = false;
    float crack = 0.0f;  // over the backbeats' crack; 0: the file's cracks tell nothing
    // The tail's presence over its air, over the file's kicks' share; 0: no air rings
    // on in the tail.
    float darker = 0.0f;
    float rise = kRise;  // the mid and body attacks over the file's kicks'
  };
  constexpr std::size_t kNextSixteenth = 34;  // 81 ms on: the tail read to 70 ms
  const Case cases[] = {
      {"rises as the hat backbeats", 1.4f, 2.0f, SIZE_MAX, false, true},
      {"softer wires ringing darker than the kicks' hats", 1.4f, 1.5f, SIZE_MAX, false, true,
       false, 0.0f, 2.0f},
      {"a louder hat ringing with its air as the kicks' hats", 1.4f, 1.5f, SIZE_MAX, false, false,
       false, 0.0f, 1.0f},
      {"too few wires however dark they ring", 1.4f, 1.2f, SIZE_MAX, false, false, false, 0.0f,
       2.0f},
      {"rises under the hat backbeats", 1.6f, 2.0f, SIZE_MAX, false, false},
      {"the file's backbeats tell nothing", 0.0f, 2.0f, SIZE_MAX, false, false},
      {"no wires ring on in its tail", 1.4f, 1.0f, SIZE_MAX, false, false},
      {"the next stroke cuts its tail", 1.4f, 1.0f, kNextSixteenth, false, true},
      {"a ride's wash", 1.4f, 2.0f, SIZE_MAX, true, false},
      {"the hat read as a ride in a crash's wash", 1.4f, 2.0f, SIZE_MAX, true, true, true},
      {"cracks as the hat backbeats", 3.0f, 2.0f, SIZE_MAX, false, true, false, 1.2f},
      {"cracks under the hat backbeats", 3.0f, 2.0f, SIZE_MAX, false, false, false, 0.5f},
      {"no rise, cracking with dark wires", 3.0f, 2.0f, SIZE_MAX, false, true, false, 1.2f, 2.0f,
       1.0f},
      {"no rise, cracking with wires ringing with their air", 3.0f, 2.0f, SIZE_MAX, false, false,
       false, 1.2f, 1.0f, 1.0f},
      {"no rise, dark wires cracking under the hat backbeats", 3.0f, 2.0f, SIZE_MAX, false, false,
       false, 0.5f, 2.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = kAttack;
    o.at().low_mid_rise = kAttack;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    o.at().presence_rise = 0.05f;
    o.at().air_mag = 0.05f;
    o.at().air_rms_rise = 0.05f;
    if (c.ride) o.ride_wash();
    if (c.crack > 0.0f) o.at().presence_mag = c.crack * kBackbeatCrack * kKickLevel;
    if (c.darker > 0.0f)
      for (std::size_t i = 21; i <= 30; ++i) o.frames[i].air_mag = 0.025f;
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, last_frame_before(c.next_attack));
    const float lone_share = kAttack / kKickLevel / c.rise;
    const HitContext context{
        .kick_strength = 0.9f,
        .snare_strength = 0.5f,
        .hat_strength = 0.5f,
        .hat_level_median = 0.05f,
        .hat_level_p90 = 0.05f,  // the hat as loud as the file's loud hats
        .kick_found = true,
        .snare_found = true,
        .hat_found = true,
        .next_attack_frame = c.next_attack,
        .lone_kick_mid_share = lone_share,
        .lone_kick_body_share = lone_share,
        .lone_kick_wires = tail_wires(tail, onset_summary(o.frames, 20)) / c.wires_of_the_kicks,
        .lone_kick_wires_over_air = c.darker > 0.0f ? tail_wires_over_air(tail) / c.darker : 0.0f,
        .backbeat_hat_rise = c.backbeat_hat_rise,
        .backbeat_hat_crack_floor = c.crack > 0.0f ? kBackbeatCrack : 0.0f,
        .hat_in_a_crashs_wash = c.hat_in_a_crashs_wash};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

TEST(Classification, AHatClosingWithAKickInTheUpperMidAloneIsNoSnare) {
  // A kick with a closed hat whose attacks rise well over the file's kicks (the
  // geometric mean of the mid and body shares over theirs past 1.7). A snare struck
  // with it raises its body share with the mid; a hat closing on the kick (a jazz
  // groove's pedal hat under the ride) fills the upper-mid band alone and leaves no
  // wires ringing on in the tail. Where wires ring on, or the next stroke cuts the tail
  // short before they could, the rise still holds a snare.
  constexpr float kAttack = 0.02f, kKickLevel = 0.3f;
  struct Case {
    const char* what;
    float mid, body;           // the shares over the file's kicks'
    float wires_of_the_kicks;  // the tail's wires over the file's kicks' lower quarter
    std::size_t next_attack;
    bool want_snare;
    bool ride = false;  // the stroke's cymbal read as a ride, its wash held on
  };
  constexpr std::size_t kNextSixteenth = 34;  // 81 ms on: the tail read to 70 ms
  const Case cases[] = {
      {"a snare's shell rises with its crack", 2.5f, 2.0f, 1.0f, SIZE_MAX, true},
      {"a hat's chick in the upper mid alone", 8.0f, 1.0f, 1.0f, SIZE_MAX, false},
      {"the chick with the kicks' wires nearly twice over", 8.0f, 1.0f, 1.8f, SIZE_MAX, false},
      {"the chick with wires ringing on", 8.0f, 1.0f, 3.0f, SIZE_MAX, true},
      {"the next stroke cuts its tail", 8.0f, 1.0f, 1.0f, kNextSixteenth, true},
      {"the chick under a ride taking the stroke's cymbal", 8.0f, 1.0f, 1.0f, SIZE_MAX, false,
       true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = c.mid * kAttack;
    o.at().low_mid_rise = c.body * kAttack;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    o.at().presence_rise = 0.05f;
    o.at().air_mag = 0.05f;
    o.at().air_rms_rise = 0.05f;
    if (c.ride) o.ride_wash();
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, last_frame_before(c.next_attack));
    const float lone_share = kAttack / kKickLevel;
    const HitContext context{
        .kick_strength = 0.9f,
        .snare_strength = 0.5f,
        .hat_strength = 0.5f,
        .hat_level_median = 0.05f,
        .hat_level_p90 = 0.05f,  // the hat as loud as the file's loud hats
        .kick_found = true,
        .snare_found = true,
        .hat_found = true,
        .next_attack_frame = c.next_attack,
        .lone_kick_mid_share = lone_share,
        .lone_kick_body_share = lone_share,
        .lone_kick_wires = tail_wires(tail, onset_summary(o.frames, 20)) / c.wires_of_the_kicks};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

TEST(Classification, AFeatheredKickUnderARideRisesByTheWashAlone) {
  // A kick whose mid and body attacks rise far over the file's lone kicks per unit of
  // its own kick level. The file's kick strokes bring kStroke to both bands with the
  // groove's cymbals over them. Under a ride a kick feathered to half their level that
  // brings no more than they do rises only by the wash, as loud over it as over them:
  // no snare. A snare struck with it adds its own attacks, or its shell's body alone;
  // at the kicks' level, or under a hat, the rise decides as before.
  constexpr float kAttack = 0.02f, kKickLevel = 0.3f, kStroke = 2.0f * kAttack;
  struct Case {
    const char* what;
    float level;      // the kick level over the file's kicks'
    float mid, body;  // the attacks over the file's kick strokes'
    bool ride;        // the stroke's cymbal read as a ride, else as a closed hat
    bool want_snare;
  };
  const Case cases[] = {
      {"a feathered kick under the ride's wash", 0.5f, 1.0f, 1.0f, true, false},
      {"a snare struck with the feathered kick", 0.5f, 2.0f, 2.0f, true, true},
      {"a snare's shell in the body band alone", 0.5f, 1.0f, 1.6f, true, true},
      {"a kick at the kicks' level under the ride", 1.0f, 1.0f, 1.0f, true, true},
      {"a feathered kick under a closed hat", 0.5f, 1.0f, 1.0f, false, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = c.level * kKickLevel;
    o.at().upper_mid_rise = c.mid * kStroke;
    o.at().low_mid_rise = c.body * kStroke;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    o.at().presence_rise = 0.05f;
    o.at().air_mag = 0.05f;
    o.at().air_rms_rise = 0.05f;
    if (c.ride) o.ride_wash();
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, o.frames.size() - 1);
    const float lone_share = kAttack / kKickLevel;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.05f,
                             .hat_level_p90 = 0.05f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = true,
                             .lone_kick_mid_share = lone_share,
                             .lone_kick_body_share = lone_share,
                             .lone_kick_wires = tail_wires(tail, onset_summary(o.frames, 20)),
                             .kick_level = kKickLevel,
                             .kick_mid_attack = kStroke,
                             .kick_body_attack = kStroke};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

TEST(Classification, AHatOnAFeatheredKickBringsNoSnare) {
  // A soft kick with a closed hat: the hat's spill into the mid sounds as loud over it
  // as over the file's louder kicks, so against the kick's own level and small low
  // attack it stands where a snare would. Where its mid attack stays near what the lone
  // kicks' share brings at the file's kick level, its body share with theirs, and its
  // tail rings as deep as theirs, the stroke is the kick and the hat alone. A snare
  // struck with it lifts the mid with its crack, or the body with its shell, or rings
  // its body into the tail; at the kicks' own level the same rise is read as before.
  constexpr float kLevel = 0.15f, kLoneShare = 0.25f, kLowAttack = 0.08f;
  struct Case {
    const char* what;
    float level;      // the kick level over the file's kicks'
    float mid, body;  // the attack shares of the kick's level over the lone kicks'
    float tail_body;  // the tail's low-mid level against its deep band's 0.1
    bool want_snare;
  };
  const Case cases[] = {
      {"the hat alone on a feathered kick", 0.75f, 1.5f, 1.0f, 0.01f, false},
      {"a snare's crack with it", 0.75f, 3.0f, 1.0f, 0.01f, true},
      {"a snare's shell with it", 0.75f, 1.5f, 1.6f, 0.01f, true},
      {"a snare's body ringing in the tail", 0.75f, 1.5f, 1.0f, 0.05f, true},
      {"the same rise at the kicks' level", 1.0f, 1.5f, 1.0f, 0.01f, true},
  };
  for (const Case& c : cases) {
    const auto stroke = [&](float tail_body) {
      Onset o;
      o.at().deep_rise = kLowAttack;
      o.at().deep_mag = kLevel;
      o.at().upper_mid_rise = c.mid * kLoneShare * kLevel;
      o.at().low_mid_rise = c.body * kLoneShare * kLevel;
      o.tail(60.0f, 0.1f, 0.0f, tail_body);
      o.wires();
      o.at().presence_rise = 0.05f;
      o.at().air_mag = 0.05f;
      o.at().air_rms_rise = 0.05f;
      return o;
    };
    const Onset o = stroke(c.tail_body);
    // The file's kicks ring as the plain stroke's tail does.
    const Onset plain = stroke(0.01f);
    const OnsetTail tail = onset_tail(plain.frames, 20, kRate, plain.frames.size() - 1);
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.05f,
                             .hat_level_p90 = 0.05f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = true,
                             .lone_kick_mid_share = kLoneShare,
                             .lone_kick_body_share = kLoneShare,
                             .kick_tail_depth = tail_depth(tail),
                             .lone_kick_wires = tail_wires(tail, onset_summary(plain.frames, 20)),
                             .kick_level = kLevel / c.level};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::closed_hat), 1) << c.what;
  }
}

// The stroke the tests of a kick's own stroke read: a kick-band peak whose tail rings
// for `tail_ms` too high for a kick's, so the kick step leaves it, with a soft snare's
// wires and a cymbal's rise, its mid and body attacks `mid` and `body` times the take's
// kick strokes' (kOwnStrokeAttack).
constexpr float kOwnStrokeDeep = 0.2f, kOwnStrokeAttack = 0.04f;
Onset kick_band_stroke(float mid, float body, float tail_ms) {
  Onset o;
  o.at().deep_rise = 0.5f * kOwnStrokeDeep;
  o.at().deep_mag = kOwnStrokeDeep;
  o.at().upper_mid_rise = mid * kOwnStrokeAttack;
  o.at().low_mid_rise = body * kOwnStrokeAttack;
  o.tail(tail_ms, 0.05f, 0.0f, 0.02f);
  o.wires();
  o.at().presence_rise = 0.05f;
  o.at().air_mag = 0.05f;
  o.at().air_rms_rise = 0.05f;
  return o;
}
// The take it is read in, whose kicks' head sounds 1 / `head` times the stroke's.
HitContext kick_band_stroke_context(float head) {
  return {.kick_strength = 0.9f,
          .snare_strength = 0.5f,
          .hat_strength = 0.5f,
          .hat_level_median = 0.05f,
          .hat_level_p90 = 0.05f,
          .kick_found = true,
          .snare_found = true,
          .hat_found = true,
          .kick_deep_level = kOwnStrokeDeep / head,
          .kick_head_level = kOwnStrokeDeep / head,
          .kick_mid_attack = kOwnStrokeAttack,
          .kick_body_attack = kOwnStrokeAttack};
}

TEST(Classification, AKicksOwnStrokeLeftUnwrittenBringsNoSnare) {
  // A stroke with a kick-band peak whose tail rings too high for a kick's, so the kick
  // step leaves it, its head at `head` of the file's kicks', its ring cut short by the
  // next attack 40 ms on. Where that head stands near theirs and the stroke brings to
  // the mid and body bands no more than the take's kick strokes do, it is such a
  // stroke with its cymbal (a feathered kick, the ride and the pedal's chick): the
  // spill of its head into the body band is no snare's shell. A snare deep enough to
  // sound its head so strikes its wires and shell over them; a snare whose head sounds
  // far under the kicks' is read as before.
  struct Case {
    const char* what;
    float head;     // the stroke's head over the file's kicks'
    float mid, body;  // its attacks over the take's kick strokes'
    bool want_snare;
  };
  const Case cases[] = {
      {"a feathered kick with its cymbal", 0.7f, 0.85f, 0.85f, false},
      {"a deep snare's wires struck over it", 0.7f, 1.8f, 1.0f, true},
      {"a snare whose head sounds far under the kicks'", 0.3f, 0.85f, 0.85f, true},
  };
  for (const Case& c : cases) {
    const Onset o = kick_band_stroke(c.mid, c.body, 150.0f);
    HitContext context = kick_band_stroke_context(c.head);
    context.next_attack_frame = 27;
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 0) << c.what;
  }
}

TEST(Classification, AKicksOwnStrokeUnderTheRideIsTheKick) {
  // A stroke with a kick-band peak whose tail rings too high for a kick's, so the kick
  // step leaves it, its head at 0.75 of the file's kicks', its ring running on. Under
  // the ride the wash and the pedal's chick lift its mid and body attacks over the take's
  // kick strokes' (most of them struck under a quieter wash): short of what a snare laid
  // on the kick brings, it is the kick with the ride, and no snare. With no ride over it,
  // a stroke that deep and that soft may be a lone snare of an electronic kit whose head
  // sounds as low as its kicks': the reading stands.
  constexpr float kHead = 0.75f;
  struct Case {
    const char* what;
    bool ride;
    float mid, body;  // the attacks over the take's kick strokes'
    bool want_kick;
  };
  const Case cases[] = {
      {"a kick under the ride, lifted by its wash", true, 1.15f, 1.15f, true},
      {"a snare laid on it, striking over the wash", true, 1.8f, 1.7f, false},
      {"a deep soft stroke with no ride over it", false, 0.85f, 0.85f, false},
  };
  for (const Case& c : cases) {
    Onset o = kick_band_stroke(c.mid, c.body, 400.0f);
    if (c.ride) o.ride_wash();
    const HitContext context = kick_band_stroke_context(kHead);
    const std::vector<ClassifiedHit> hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    const auto count = [&](DrumPiece p) {
      return std::ranges::count_if(hits, [p](const ClassifiedHit& h) { return h.piece == p; });
    };
    EXPECT_EQ(count(DrumPiece::kick), c.want_kick ? 1 : 0) << c.what;
    EXPECT_EQ(count(DrumPiece::snare), c.want_kick ? 0 : 1) << c.what;
    if (c.want_kick) {
      EXPECT_EQ(count(DrumPiece::ride), 1) << c.what;
    }
  }
}

TEST(Classification, AHatClosedByTheFootOnAKickIsThePedalHat) {
  // A kick with a hat peak whose chick fills the upper mid alone over the file's
  // kicks (eight times their mid share, their body share), no wires ringing on: the
  // hat closed by the foot, whatever the file's backbeats rise (a ride groove's
  // snares rise far over a pedal hat on the kick). The stick's closed hat on a kick
  // spills into the mid as the file's kicks with a hat do, and stays closed.
  constexpr float kAttack = 0.02f, kKickLevel = 0.3f;
  struct Case {
    const char* what;
    float mid;            // the mid share over the file's kicks'
    float backbeat_rise;  // the file's backbeats' rise over its kicks (0: none)
    DrumPiece want;
  };
  const Case cases[] = {
      {"the chick", 8.0f, 0.0f, DrumPiece::pedal_hat},
      {"the chick under backbeats rising far over it", 8.0f, 20.0f, DrumPiece::pedal_hat},
      {"the stick's hat", 1.0f, 0.0f, DrumPiece::closed_hat},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = c.mid * kAttack;
    o.at().low_mid_rise = kAttack;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    o.at().presence_rise = 0.05f;
    o.at().air_mag = 0.05f;
    o.at().air_rms_rise = 0.05f;
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, o.frames.size() - 1);
    const float lone_share = kAttack / kKickLevel;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.05f,
                             .hat_level_p90 = 0.05f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = true,
                             .lone_kick_mid_share = lone_share,
                             .lone_kick_body_share = lone_share,
                             .lone_kick_wires = tail_wires(tail, onset_summary(o.frames, 20)),
                             .backbeat_rise = c.backbeat_rise};
    std::vector<DrumPiece> got;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      got.push_back(h.piece);
    EXPECT_EQ(got, (std::vector<DrumPiece>{DrumPiece::kick, c.want})) << c.what;
  }
}

TEST(Classification, ARideToldByItsWashWhereTheFootsHatClosesOnAKickKeepsThePedalHatBesideIt) {
  // The kick of the test above with a cymbal that reads as a ride only by its wash: a
  // ride's bright presence, peaking at 1.05 and sustaining 0.22 of that over 60-145 ms,
  // its wash holding 0.7 of that on to 240 ms. Where its chick fills the upper mid over
  // the file's kicks, the foot's hat closed with the kick under the ride: the ride and
  // then the pedal hat; with the stick's spill alone it is the ride alone.
  constexpr float kAttack = 0.02f, kKickLevel = 0.3f;
  struct Case {
    const char* what;
    float mid;  // the mid share over the file's kicks'
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"the chick", 8.0f, {DrumPiece::kick, DrumPiece::ride, DrumPiece::pedal_hat}},
      {"the stick's spill", 1.0f, {DrumPiece::kick, DrumPiece::ride}},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = c.mid * kAttack;
    o.at().low_mid_rise = kAttack;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.at().presence_rise = 0.05f;
    o.at().air_mag = 0.05f;
    o.at().air_rms_rise = 0.05f;
    o.at().presence_mag = 1.0f;
    o.at().presence_rms = 1.0f;
    o.at().air_rms = 0.1f;
    for (std::size_t i = 21; i < 80; ++i) o.frames[i].presence_mag = i <= 40 ? 0.26f : 0.16f;
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, o.frames.size() - 1);
    const float lone_share = kAttack / kKickLevel;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.05f,
                             .hat_level_p90 = 0.05f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = true,
                             .lone_kick_mid_share = lone_share,
                             .lone_kick_body_share = lone_share,
                             .lone_kick_wires = tail_wires(tail, onset_summary(o.frames, 20))};
    ASSERT_LT(sustain_ratio(o.frames, 20, 60.0, 145.0, kRate).first, 0.3f);
    std::vector<DrumPiece> got;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      got.push_back(h.piece);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(Classification, ACrashOnAKickCracksOverTheFilesHatBackbeats) {
  // A kick with a cymbal peak read as a closed hat, its mid and body attacks rising
  // twice the file's lone kicks and its tail ringing with wires, as a snare struck with
  // the kick does. Its presence band cracks `crack` times the file's backbeats struck
  // with a hat: as loud as theirs, a snare; three times theirs, a crash's wash; where
  // the file's backbeats tell nothing, the rise decides.
  constexpr float kAttack = 0.02f, kKickLevel = 0.3f, kRise = 2.0f, kBackbeatCrack = 0.1f;
  struct Case {
    const char* what;
    float backbeat_hat_crack;
    float crack;  // the presence level over the kick level, over the backbeats'
    bool want_snare;
  };
  const Case cases[] = {
      {"cracks as the hat backbeats", kBackbeatCrack, 1.0f, true},
      {"cracks three times the hat backbeats", kBackbeatCrack, 3.0f, false},
      {"the file's backbeats tell nothing", 0.0f, 3.0f, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = kAttack;
    o.at().low_mid_rise = kAttack;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    o.at().presence_rise = 0.05f;
    o.at().presence_mag = c.crack * kBackbeatCrack * kKickLevel;
    o.at().air_mag = 0.05f;
    o.at().air_rms_rise = 0.05f;
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, SIZE_MAX);
    const float lone_share = kAttack / kKickLevel / kRise;
    const HitContext context{
        .kick_strength = 0.9f,
        .snare_strength = 0.5f,
        .hat_strength = 0.5f,
        .hat_level_median = 0.05f,
        .kick_found = true,
        .snare_found = true,
        .hat_found = true,
        .lone_kick_mid_share = lone_share,
        .lone_kick_body_share = lone_share,
        .lone_kick_wires = tail_wires(tail, onset_summary(o.frames, 20)) / 2.0f,
        .backbeat_hat_rise = 1.4f,
        .backbeat_hat_crack = c.backbeat_hat_crack};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

TEST(Classification, ASnareOnAKickToldByItsWiresAloneIsWritten) {
  // A kick with a closed hat whose mid and body attacks rise no further than the
  // file's kicks with a hat, under any backbeats' step. Where its snare peak was told
  // by its wires clear of the kick's body (see keep_struck_snares), a snare struck
  // with it; otherwise the hat's own spill. A crash's presence over the backbeats'
  // is still no snare.
  constexpr float kAttack = 0.02f, kKickLevel = 0.3f, kBackbeatCrack = 0.1f;
  struct Case {
    const char* what;
    bool by_wires;
    float crack;  // the presence level over the kick level, over the backbeats'
    bool want_snare;
  };
  const Case cases[] = {
      {"told by its wires", true, 1.0f, true},
      {"read by its attacks alone", false, 1.0f, false},
      {"cracks three times the hat backbeats", true, 3.0f, false},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = kAttack;
    o.at().low_mid_rise = kAttack;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.wires();
    o.at().presence_rise = 0.05f;
    o.at().presence_mag = c.crack * kBackbeatCrack * kKickLevel;
    o.at().air_mag = 0.05f;
    o.at().air_rms_rise = 0.05f;
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, SIZE_MAX);
    const float lone_share = kAttack / kKickLevel;
    const HitContext context{
        .kick_strength = 0.9f,
        .snare_strength = 0.5f,
        .hat_strength = 0.5f,
        .hat_level_median = 0.05f,
        .kick_found = true,
        .snare_found = true,
        .hat_found = true,
        .snare_by_wires = c.by_wires,
        .lone_kick_mid_share = lone_share,
        .lone_kick_body_share = lone_share,
        .lone_kick_wires = tail_wires(tail, onset_summary(o.frames, 20)) / 2.0f,
        .backbeat_hat_rise = 1.4f,
        .backbeat_hat_crack = kBackbeatCrack};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

TEST(Classification, AHatOpeningWithATraceOfBodyIsNoSnare) {
  // A stroke with no kick whose snare peak holds a body attack far under the file's
  // snares (a miked open hat's stand and room as its cymbals part), its cymbal bands
  // building on to `build` times their onset level 17-35 ms after it: a hat opening,
  // written as the cymbal it is, or nothing where no cymbal has sounded yet. Where the
  // cymbals peak at once, the body stands near the file's snares, or too few snares
  // were read, a snare. On a kit whose kick is mixed far over the snare, the kick's
  // body sets the file's snares' body: a ghost struck under a hat with no cymbal peak
  // found has a body over a tenth of the snares struck with no kick (`lone_body`) and
  // its wires over the hat's cymbal attack, and is a snare; a lone hat whose spill
  // made the snare peak brings less to the upper mid and stays nothing.
  constexpr float kTakesSnaresBody = 0.2f, kOnsetCymbal = 0.02f, kLoneSnaresBody = 0.05f;
  struct Case {
    const char* what;
    float body;   // over the file's snares' body
    float build;  // the cymbal level 17-35 ms on, over its onset level
    float takes_body;
    bool hat_peak;
    std::vector<DrumPiece> want;
    float air = 0.001f;  // the air's rms rise, the upper mid's 0.001
    float lone_body = 0.0f;  // the body of the snares struck with no kick
    float upper_mid = 0.007f;
    bool hat_struck = false;  // a cymbal attack with no cymbal peak
  };
  const Case cases[] = {
      {"a hat opening", 0.05f, 1.4f, kTakesSnaresBody, true, {DrumPiece::closed_hat}},
      {"its cymbals peak at once", 0.05f, 0.9f, kTakesSnaresBody, true, {DrumPiece::snare}},
      {"a body as the file's ghosts'", 0.2f, 1.4f, kTakesSnaresBody, true, {DrumPiece::snare}},
      {"too few snares read", 0.05f, 1.4f, 0.0f, true, {DrumPiece::snare}},
      {"the hat's cymbals yet to sound", 0.05f, 1.4f, kTakesSnaresBody, false, {}},
      {"a hat's air heard beside the snare",
       0.05f,
       1.4f,
       kTakesSnaresBody,
       true,
       {DrumPiece::snare, DrumPiece::closed_hat},
       0.004f},
      {"a ghost under a hat with no cymbal peak", 0.05f, 1.4f, kTakesSnaresBody, false,
       {DrumPiece::snare}, 0.001f, kLoneSnaresBody, 0.004f, true},
      {"a lone hat's spill with no cymbal peak", 0.05f, 1.4f, kTakesSnaresBody, false, {},
       0.001f, kLoneSnaresBody, 0.002f, true},
      {"too few snares struck with no kick", 0.05f, 1.4f, kTakesSnaresBody, false, {},
       0.001f, 0.0f, 0.004f, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.02f;
    o.at().low_mid_rise = c.body * kTakesSnaresBody;
    o.at().low_mid_rms_rise = 0.004f;
    o.at().upper_mid_rise = c.upper_mid;
    o.at().upper_mid_rms_rise = 0.001f;
    o.at().air_rms_rise = c.air;
    if (c.hat_peak) {
      o.at().presence_rise = 0.015f;
      o.at().air_rise = 0.01f;
      for (std::size_t i = 20; i <= 22; ++i) o.frames[i].presence_mag = kOnsetCymbal;
    }
    if (c.hat_struck) {
      o.at().presence_rise = 0.006f;
      o.at().air_rise = 0.004f;
    }
    for (std::size_t i = 23; i <= 26; ++i) o.frames[i].presence_mag = c.build * kOnsetCymbal;
    const HitContext context{.snare_strength = 0.5f,
                             .hat_strength = c.hat_peak ? 0.5f : 0.0f,
                             .snare_found = true,
                             .hat_found = c.hat_peak,
                             .snare_body_level = c.takes_body,
                             .lone_snare_body_level = c.lone_body};
    EXPECT_EQ(o.pieces(context), c.want) << c.what;
  }
}

// A stroke with no kick whose snare peak holds a body attack of `body` and an upper-mid
// rise of `upper_mid` under a noisy upper mid, beside presence and air attacks of
// `cymbal` each, its cymbals peaking at once (the presence band at `onset` for three
// frames, then just under it), its tail ringing on with `presence` and `air` past the
// onset: what a hat's wash, or a soft snare under it, brings to the snare step.
void hats_wash_stroke(Onset& o, float body, float upper_mid, float cymbal, float onset,
                      float presence, float air) {
  o.at().low_mid_rise = body;
  o.at().low_mid_rms_rise = 0.004f;
  o.at().upper_mid_rise = upper_mid;
  o.at().upper_mid_rms_rise = 0.001f;
  o.at().upper_mid_flatness = 0.85f;
  o.at().air_rms_rise = 0.001f;
  o.at().presence_rise = cymbal;
  o.at().air_rise = cymbal;
  for (std::size_t i = 20; i <= 22; ++i) o.frames[i].presence_mag = onset;
  for (std::size_t i = 23; i <= 26; ++i) o.frames[i].presence_mag = 0.9f * onset;
  for (std::size_t i = 27; i <= 45; ++i) {
    o.frames[i].presence_mag = presence;
    o.frames[i].air_mag = air;
  }
}

// A file with snares and hats found, its hats struck alone ringing on at `takes_hats`
// presence over air and its snares' body at `takes_body`.
HitContext hats_wash_context(float takes_hats, float takes_body) {
  return HitContext{.snare_strength = 0.5f,
                    .hat_strength = 0.5f,
                    .snare_found = true,
                    .hat_found = true,
                    .hat_tail_wires_over_air = takes_hats,
                    .snare_body_level = takes_body};
}

TEST(Classification, AHatsWashWithATraceOfBodyAndNoWiresIsNoSnare) {
  // A stroke with no kick whose snare peak holds a body attack far under the file's
  // snares beside a cymbal attack of `cymbal`, a noisy upper mid, its cymbals peaking
  // at once, its tail ringing on with `presence` and `air` past the onset: a miked
  // hat's wash (its stand and room give the trace of body) rings brightest in the air
  // band, as the file's hats struck alone do, and is the hat alone. A snare's wires
  // rattle on in the presence band over the air, or at least over the file's hats'
  // wash however softly struck; a ghost's head sounds its body over the hat's burst;
  // a body as the file's ghosts' is a snare's head whatever rings over it. Where the
  // file's hats themselves ring on brighter in the presence band, or too few snares or
  // hats were read, nothing is told by them. A ride's wash struck alone, its trace of
  // body under its cymbal attack and the file's snares, is no snare even where too few
  // hats were read; a soft snare's head under the ride sounds over it.
  constexpr float kTakesSnaresBody = 0.2f, kOnsetCymbal = 0.02f, kTakesHats = 0.6f;
  struct Case {
    const char* what;
    float body;    // over the file's snares' body
    float cymbal;  // the presence and air attacks, each
    float presence, air;
    float takes_body, takes_hats;
    std::vector<DrumPiece> want;
    bool ride = false;  // the stroke's cymbal read as a ride, its wash held on
  };
  const Case cases[] = {
      {"a hat's wash", 0.05f, 0.04f, 0.006f, 0.01f, kTakesSnaresBody, kTakesHats,
       {DrumPiece::closed_hat}},
      {"wires over the hat's wash", 0.05f, 0.04f, 0.012f, 0.01f, kTakesSnaresBody, kTakesHats,
       {DrumPiece::snare}},
      {"soft wires over the file's hats' wash", 0.05f, 0.04f, 0.007f, 0.01f, kTakesSnaresBody,
       kTakesHats, {DrumPiece::snare}},
      {"hats ringing on brighter in the presence band", 0.05f, 0.04f, 0.008f, 0.01f,
       kTakesSnaresBody, 0.8f, {DrumPiece::snare}},
      {"a ghost's head over the hat's burst", 0.05f, 0.01f, 0.006f, 0.01f, kTakesSnaresBody,
       kTakesHats, {DrumPiece::snare}},
      {"a body as the file's ghosts'", 0.2f, 0.04f, 0.006f, 0.01f, kTakesSnaresBody, kTakesHats,
       {DrumPiece::snare}},
      {"too few snares read", 0.05f, 0.04f, 0.006f, 0.01f, 0.0f, kTakesHats,
       {DrumPiece::snare}},
      {"too few hats read", 0.05f, 0.04f, 0.006f, 0.01f, kTakesSnaresBody, 0.0f,
       {DrumPiece::snare}},
      {"no air in the tail", 0.05f, 0.04f, 0.006f, 0.0f, kTakesSnaresBody, kTakesHats,
       {DrumPiece::snare}},
      {"a ride's wash where too few hats were read", 0.05f, 0.04f, 0.006f, 0.01f,
       kTakesSnaresBody, 0.0f, {DrumPiece::closed_hat}, true},
      {"a soft snare's head under the ride", 0.5f, 0.04f, 0.006f, 0.01f, kTakesSnaresBody, 0.0f,
       {DrumPiece::snare, DrumPiece::closed_hat}, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.02f;
    hats_wash_stroke(o, c.body * kTakesSnaresBody, 0.007f, c.cymbal, kOnsetCymbal, c.presence,
                     c.air);
    if (c.ride) o.ride_wash();
    EXPECT_EQ(o.pieces(hats_wash_context(c.takes_hats, c.takes_body)), c.want) << c.what;
  }
}

TEST(Classification, AHatStruckIntoAKicksRingWithNoShellOverItIsNoSnare) {
  // A stroke with no kick whose snare peak holds a body attack far under the file's
  // snares but 0.35 of its cymbal attack, struck while a kick's ring sounds on in the
  // low band past it, its tail's wash as the file's hats struck alone: a miked closed
  // hat lifting the kick's ring with it, and the hat alone. A ghost's shell rings on in
  // the low-mid over the ring, its wires lift the wash's presence however softly, and a
  // body over half the cymbal attack is a snare's head; with no ring under it the body
  // is read against the hat's burst alone.
  constexpr float kTakesSnaresBody = 0.2f, kBody = 0.014f, kTakesHats = 0.6f;
  constexpr float kRingLow = 0.018f;
  struct Case {
    const char* what;
    float body;      // over the cymbal attack
    float low_mid;   // the tail's low-mid over its low band
    float presence;  // the wash's presence over air, over the file's hats'
    float ring;      // the tail's low band
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a hat in the kick's ring", 0.35f, 0.25f, 1.0f, kRingLow, {DrumPiece::closed_hat}},
      {"a ghost's shell over the ring", 0.35f, 0.6f, 1.0f, kRingLow, {DrumPiece::snare}},
      {"soft wires over the hats' wash", 0.35f, 0.25f, 1.06f, kRingLow, {DrumPiece::snare}},
      {"a snare's head", 0.6f, 0.25f, 1.0f, kRingLow, {DrumPiece::snare}},
      {"no ring under it", 0.35f, 0.25f, 1.0f, 0.0f, {DrumPiece::snare}},
  };
  for (const Case& c : cases) {
    Onset o;
    o.tail(70.0f, c.ring, c.ring, c.low_mid * c.ring);
    o.at().low_rise = 0.05f;
    const float cymbal = kBody / c.body / 2.0f;  // the presence and air attacks, each
    hats_wash_stroke(o, kBody, 0.006f, cymbal, cymbal, c.presence * kTakesHats * 0.01f, 0.01f);
    EXPECT_EQ(o.pieces(hats_wash_context(kTakesHats, kTakesSnaresBody)), c.want) << c.what;
  }
}

TEST(Classification, AHatsBurstSpillingIntoTheSnareBandsIsNoSnare) {
  // A stroke with no kick whose snare peak holds a body attack of `body` times its
  // cymbal attack, its upper mid as flat as `flatness`, its cymbals peaking at once: a
  // hat's burst whose trace spills into the body band, with partials standing over its
  // upper mid, is the hat alone. A snare's wires rattle as flat noise there, and its
  // head gives its body a share of the stroke's attack. Struck in the ring of a kick
  // before, with no cymbal peak of its own, the burst is still the hat: the deep ring is
  // the kick's, unless the stroke brings most of its attack to the low bands itself.
  constexpr float kCymbalAttack = 0.1f;
  struct Case {
    const char* what;
    float body;
    float flatness;
    std::vector<DrumPiece> want;
    bool hat_peak = true;
    bool in_a_kicks_ring = false;
    float low = 0.0f;  // the stroke's own low rise
  };
  const Case cases[] = {
      {"a hat's burst", 0.15f, 0.55f, {DrumPiece::closed_hat}},
      {"a snare's wires under it", 0.15f, 0.85f, {DrumPiece::snare}},
      {"a snare's body under it", 0.5f, 0.55f, {DrumPiece::snare}},
      {"a hat's burst in a kick's ring", 0.15f, 0.55f, {DrumPiece::closed_hat}, false, true},
      {"a kick struck in the ring", 0.15f, 0.55f, {DrumPiece::kick}, false, true, 0.3f},
  };
  for (const Case& c : cases) {
    Onset o;
    if (c.in_a_kicks_ring) o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    o.at().low_rise = c.low;
    o.at().low_mid_rise = c.body * kCymbalAttack;
    o.at().low_mid_rms_rise = 0.004f;
    o.at().upper_mid_rise = 0.007f;
    o.at().upper_mid_rms_rise = 0.001f;
    o.at().air_rms_rise = 0.001f;
    o.at().presence_rise = kCymbalAttack / 2;
    o.at().air_rise = kCymbalAttack / 2;
    for (std::size_t i = 19; i <= 23; ++i) o.frames[i].upper_mid_flatness = c.flatness;
    for (std::size_t i = 20; i <= 22; ++i) o.frames[i].presence_mag = kCymbalAttack;
    const HitContext context{.snare_strength = 0.5f,
                             .hat_strength = c.hat_peak ? 0.5f : 0.0f,
                             .snare_found = true,
                             .hat_found = c.hat_peak};
    EXPECT_EQ(o.pieces(context), c.want) << c.what;
  }
}

TEST(Classification, AKickRisingInTheUpperMidAloneHoldsNoSnare) {
  // A kick whose upper-mid attack rises 5 times the file's lone kicks' share of its
  // level, well over the 1.7 a snare struck with it must reach. With its body band at
  // the lone kicks' own share and its tail at their depth, that is a crash's wash over
  // the kick; a snare's shell raises the body band, its body deepens the tail under the
  // kicks', and a hat struck with the kick and a snare leaves the body to the hat's
  // tests.
  constexpr float kKickLevel = 0.3f, kLoneShare = 0.02f, kMidOverLone = 5.0f;
  struct Case {
    const char* what;
    float body_over_lone;
    float tail_of_the_kicks;  // this tail's depth over the file's kicks'
    bool hat;
    bool want_snare;
  };
  const Case cases[] = {
      {"the kicks' own body and tail", 1.0f, 1.0f, false, false},
      {"a snare's shell in the body band", 2.0f, 1.0f, false, true},
      {"a snare's body deepens the tail", 1.0f, 0.5f, false, true},
      {"struck with a hat", 1.0f, 1.0f, true, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = kMidOverLone * kLoneShare * kKickLevel;
    o.at().low_mid_rise = c.body_over_lone * kLoneShare * kKickLevel;
    o.at().upper_mid_flatness = 0.3f;
    o.tail(60.0f, 0.1f, 0.02f, 0.0f);
    o.wires();  // reads as a closed hat where the file has hats
    const OnsetTail tail = onset_tail(o.frames, 20, kRate, last_frame_before(SIZE_MAX));
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.05f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = c.hat,
                             .lone_kick_mid_share = kLoneShare,
                             .lone_kick_body_share = kLoneShare,
                             .kick_tail_depth = tail_depth(tail) / c.tail_of_the_kicks};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::snare), c.want_snare ? 1 : 0) << c.what;
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), 1) << c.what;
  }
}

TEST(Classification, AHatClosingOnAKickIsKeptUnlessNegligible) {
  // A hat on a kick brings 0.06-0.2 of the kick's low attack; only a trace is dropped.
  struct Case {
    float high_share;
    std::size_t want_hits;
  };
  const Case cases[] = {{0.06f, 2}, {0.03f, 1}};
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().presence_rise = c.high_share * 0.5f;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    const HitContext context{
        .kick_strength = 0.9f, .hat_strength = 0.5f, .kick_found = true, .hat_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), c.want_hits) << c.high_share;
    EXPECT_EQ(hits[0].piece, DrumPiece::kick);
    if (c.want_hits == 2) {
      EXPECT_TRUE(is_cymbal(hits[1].piece));
    }
  }
}

TEST(Classification, AHatOnAKickIsToldByAirOverTheFilesLoneKicks) {
  // A closed hat struck with a loud kick, a trace by the kick share (its cymbal
  // attack 0.028 of the kick's low one) and far under the file's hats' level: it is
  // the hat where its air over the kick level stands above the file's kicks struck
  // alone, and is no small share of what its kicks with a cymbal peak bring (a kick
  // struck into the ring of the hat before brings twice a lone kick's air, where the
  // kit's hats over a kick bring twenty times it). A cymbal-band peak over the kick
  // share whose air stays under the lone kicks' is the beater's click.
  struct Case {
    const char* what;
    float air_share;       // the candidate's air attack over its kick level
    float lone, hat_kick;  // the file's kicks' (0: unknown)
    bool want_hat;
    float high_share = 0.028f;  // the cymbal attack over the kick level
  };
  const Case cases[] = {
      {"air over the lone kicks'", 0.016f, 0.008f, 0.02f, true},
      {"a lone kick's air", 0.008f, 0.008f, 0.02f, false},
      {"lone kicks unknown", 0.016f, 0.0f, 0.02f, false},
      {"a ring's air under the kit's hats over a kick", 0.016f, 0.008f, 0.16f, false},
      {"a beater's click under the lone kicks' air", 0.004f, 0.008f, 0.02f, false, 0.06f},
      {"a hat over the kick share", 0.016f, 0.008f, 0.02f, true, 0.06f},
      {"over the kick share, lone kicks unknown", 0.004f, 0.0f, 0.02f, true, 0.06f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().air_rise = c.air_share * 0.5f;
    o.at().presence_rise = c.high_share * 0.5f - o.at().air_rise;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    const HitContext context{.kick_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .kick_found = true,
                             .hat_found = true,
                             .lone_kick_air_share = c.lone,
                             .hat_kick_air_share = c.hat_kick};
    EXPECT_EQ(o.pieces(context), kick_and_hat(c.want_hat)) << c.what;
  }
}

TEST(Classification, AHatOnAKickWhoseAirStaysUnderTheLoneKicksIsToldByItsTopAirRingingOn) {
  // A short closed hat on a loud kick: its air over the kick level stays under the
  // file's kicks struck alone, as a beater's click does. It is still the hat where the
  // top air rings on 23-46 ms after the onset (frames 24-28) at 0.9 or more of the
  // level it rose from 46-29 ms before it (frames 12-15); a click's top air falls
  // back. On a kit whose clicks die at once, a peak whose own air dies at once is the
  // click however its top air stands against the dead hat before it.
  struct Case {
    const char* what;
    float top_after;  // the top air's level 23-46 ms on (0.02 before)
    bool want_hat;
    std::size_t next_attack = SIZE_MAX;
    bool dies_as_the_kits_clicks = false;
  };
  const Case cases[] = {
      {"the top air rings on", 0.024f, true},
      {"the top air rings on at a peak dying as the kit's clicks do", 0.024f, false, SIZE_MAX,
       true},
      {"the top air holds just over 0.9", 0.0185f, true},
      {"the top air falls back under 0.9", 0.017f, false},
      {"a click's top air falls away", 0.008f, false},
      {"the next attack leaves the ring unread", 0.024f, false, 25},
  };
  for (const Case& c : cases) {
    Onset o;
    for (std::size_t i = 0; i < o.frames.size(); ++i)
      o.frames[i].top_air_mag = i < 20 ? 0.02f : i < 24 ? 0.05f : c.top_after;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().air_rise = 0.004f * 0.5f;
    o.at().presence_rise = 0.06f * 0.5f - o.at().air_rise;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    HitContext context{.kick_strength = 0.9f,
                       .hat_strength = 0.5f,
                       .kick_found = true,
                       .hat_found = true,
                       .next_attack_frame = c.next_attack,
                       .lone_kick_air_share = 0.008f,
                       .hat_kick_air_share = 0.02f};
    context.hat_dies_at_once = c.dies_as_the_kits_clicks;
    context.kick_clicks_die_at_once = c.dies_as_the_kits_clicks;
    EXPECT_EQ(o.pieces(context), kick_and_hat(c.want_hat)) << c.what;
  }
}

TEST(Classification, OnAKitWhoseBeaterClicksAHatOnAKickIsToldByItsAirRingingOn) {
  // A kick with a cymbal-band peak over the kick share (a hat by that share, its air
  // share unknown). Where nearly all the file's kicks have such a peak, the beater
  // clicks into the cymbal bands: after a kick, the peak is a hat only where the air
  // band rings on 23-46 ms after the onset (frames 24-28) at 0.9 or more of the level
  // it rose from 46-29 ms before it (frames 12-15); a click's air falls back to it. A
  // closed hat choking an open one struck between the kicks falls under that level.
  // Where the kit's clicks die at once, a peak whose own air does not is a hat however
  // the air falls against the ring before it, unless its air falls to a tenth of that
  // ring's level or under: nothing struck there rings on.
  struct Case {
    const char* what;
    float after;              // the air band's level 23-46 ms on (0.02 before)
    float kick_cymbal_share;  // of the file's kicks (0: unknown)
    bool want_hat;
    std::size_t next_attack = SIZE_MAX;
    bool after_a_kick = true;
    // The file's clicks die at once (0: the peak's own air dies at once too).
    int clicks_die = 0;
  };
  const Case cases[] = {
      {"a click falls back on a clicking kit", 0.012f, 0.85f, false},
      {"a hat whose air outlasts the kit's dying clicks", 0.012f, 0.85f, true, SIZE_MAX, true, 1},
      {"a click after no kick as a ring before it dies", 0.001f, 0.85f, false, SIZE_MAX, false, 1},
      {"a peak dying at once on a kit whose clicks do", 0.012f, 0.85f, false, SIZE_MAX, true, -1},
      {"a cymbal struck alone before rings into it", 0.012f, 0.85f, true, SIZE_MAX, false},
      {"a hat rings on on a clicking kit", 0.03f, 0.85f, true},
      {"a hat ringing just under the level before", 0.019f, 0.85f, true},
      {"a hat ringing under the level before", 0.017f, 0.85f, false},
      {"the air falls back where few kicks have a peak", 0.012f, 0.5f, true},
      {"the share unknown", 0.012f, 0.0f, true},
      {"the next attack leaves the ring unread", 0.012f, 0.85f, true, 25},
  };
  for (const Case& c : cases) {
    Onset o;
    for (std::size_t i = 0; i < o.frames.size(); ++i)
      o.frames[i].air_mag = i < 20 ? 0.02f : i < 24 ? 0.05f : c.after;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().air_rise = 0.002f;
    o.at().presence_rise = 0.03f - o.at().air_rise;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    HitContext context{.kick_strength = 0.9f,
                       .hat_strength = 0.5f,
                       .kick_found = true,
                       .hat_found = true,
                       .next_attack_frame = c.next_attack,
                       .kick_cymbal_peak_share = c.kick_cymbal_share,
                       .after_a_kick = c.after_a_kick};
    context.kick_clicks_die_at_once = c.clicks_die != 0;
    context.hat_dies_at_once = c.clicks_die < 0;
    EXPECT_EQ(o.pieces(context), kick_and_hat(c.want_hat)) << c.what;
  }
}

TEST(Classification, ABeatersClickAtAKickLeftUnwrittenIsNoHat) {
  // A stroke after a kick whose kick was not written (no kick peak, no kick's tail),
  // with a cymbal-band peak. Where most of its attack is in the low bands on a kit
  // whose beater clicks into the cymbal bands, and its air falls back as a click's
  // does (frames 24-28 under 0.9 of frames 12-15), the peak is that kick's click, no
  // hat: nothing is written there. A hat ringing on, a hat's own attack, a stroke
  // after no kick and a kit that does not click keep the hat.
  struct Case {
    const char* what;
    float deep_rise;  // the cymbal attack is 0.03
    float after;      // the air band's level 23-46 ms on (0.02 before)
    float kick_cymbal_share;
    bool after_a_kick;
    bool want_hat;
  };
  const Case cases[] = {
      {"a click at a kick left unwritten", 0.5f, 0.012f, 0.85f, true, false},
      {"a hat ringing on there", 0.5f, 0.03f, 0.85f, true, true},
      {"a hat's attack over a trace of the low bands", 0.01f, 0.012f, 0.85f, true, true},
      {"no kick before it", 0.5f, 0.012f, 0.85f, false, true},
      {"a kit whose beater leaves the cymbal bands alone", 0.5f, 0.012f, 0.5f, true, true},
  };
  for (const Case& c : cases) {
    Onset o;
    for (std::size_t i = 0; i < o.frames.size(); ++i)
      o.frames[i].air_mag = i < 20 ? 0.02f : i < 24 ? 0.05f : c.after;
    o.at().deep_rise = c.deep_rise;
    o.at().air_rise = 0.002f;
    o.at().presence_rise = 0.03f - o.at().air_rise;
    const HitContext context{.hat_strength = 0.5f,
                             .hat_found = true,
                             .kick_cymbal_peak_share = c.kick_cymbal_share,
                             .after_a_kick = c.after_a_kick};
    const std::vector<DrumPiece> want =
        c.want_hat ? std::vector<DrumPiece>{DrumPiece::closed_hat} : std::vector<DrumPiece>{};
    EXPECT_EQ(o.pieces(context), want) << c.what;
  }
}

TEST(Classification, AClickInTheRingOfTheHatBeforeIsToldByItsTopAirFallingBack) {
  // A stroke after a kick with a cymbal-band peak, its air band held by the ring of the
  // hat before (frames 24-28 at the level of frames 12-15), so it does not fall back as
  // a click's does: a kick struck a double kick's gap on (its kick written), or one left
  // unwritten whose attack is not mostly low (a soft kick's head and low band swamped by
  // the ring before). On a kit whose beater clicks into the cymbal bands, the peak is
  // that kick's click where the top air falls back under 0.7 of the level it rose from:
  // no hat. A hat's top air rings on; after no kick, or on a kit that does not click,
  // the hat is kept.
  struct Case {
    const char* what;
    bool kick;        // the stroke's own kick is written
    float top_after;  // the top-air level 23-46 ms on (0.02 before)
    float kick_cymbal_share;
    bool after_a_kick;
    bool want_hat;
    bool clicks_die_at_once = false;  // the file's clicks do; this peak's air does not
  };
  const Case cases[] = {
      {"a kick's click whose top air falls back", true, 0.006f, 0.9f, true, false},
      {"a hat on a kick outlasting the kit's dying clicks", true, 0.006f, 0.9f, true, true,
       true},
      {"a hat on a kick whose top air rings on", true, 0.03f, 0.9f, true, true},
      {"a kick's top air just over the share", true, 0.015f, 0.9f, true, true},
      {"a kick after no kick", true, 0.006f, 0.9f, false, true},
      {"a kick on a kit whose beater leaves the cymbal bands alone", true, 0.006f, 0.5f, true,
       true},
      {"a click whose top air falls back", false, 0.008f, 0.85f, true, false},
      {"a hat whose top air rings on", false, 0.03f, 0.85f, true, true},
      {"a top air just over the share", false, 0.015f, 0.85f, true, true},
      {"no kick before it", false, 0.008f, 0.85f, false, true},
      {"a kit whose beater leaves the cymbal bands alone", false, 0.008f, 0.5f, true, true},
  };
  for (const Case& c : cases) {
    Onset o;
    for (std::size_t i = 0; i < o.frames.size(); ++i) {
      // Both bands die past 46 ms (frame 28), as a closed hat's ring does.
      const bool ring = i >= 24 && i <= 28;
      o.frames[i].air_mag = i < 20 ? 0.02f : i < 24 ? 0.05f : ring ? 0.02f : 0.0f;
      o.frames[i].top_air_mag = i < 20 ? 0.02f : i < 24 ? 0.05f : ring ? c.top_after : 0.0f;
    }
    o.at().air_rise = 0.002f;
    o.at().presence_rise = 0.03f - o.at().air_rise;
    HitContext context{.hat_strength = 0.5f,
                       .hat_found = true,
                       .kick_cymbal_peak_share = c.kick_cymbal_share,
                       .after_a_kick = c.after_a_kick};
    context.kick_clicks_die_at_once = c.clicks_die_at_once;
    std::vector<DrumPiece> want =
        c.want_hat ? std::vector<DrumPiece>{DrumPiece::closed_hat} : std::vector<DrumPiece>{};
    if (c.kick) {
      o.at().deep_rise = 0.5f;
      o.at().deep_mag = 0.3f;
      o.tail(60.0f, 0.1f, 0.0f, 0.0f);
      context.kick_strength = 0.9f;
      context.kick_found = true;
      want = kick_and_hat(c.want_hat);
    } else {
      o.at().deep_rise = 0.01f;
    }
    EXPECT_EQ(o.pieces(context), want) << c.what;
  }
}

TEST(Classification, ADoubleKicksSoftStrokeWithOnlyItsClicksPeakIsAKick) {
  // A soft stroke of a double kick struck into the ring of the one before: no kick
  // peak, only its beater's click's cymbal peak, a kick's tail and most of its attack
  // in the low bands, its head at 0.7 of the file's kicks' (under the share a head as
  // deep as theirs needs). On a kit whose beater clicks into the cymbal bands it is a
  // kick; a head under a kick's, a hat's own attack, a hat in a kick's ring (its deep
  // band at the head's level but risen a quarter of it) and a kit whose beater leaves
  // the cymbal bands alone write none.
  struct Case {
    const char* what;
    float head;       // the deep band at the onset and over the rise, of the kicks' heads
    float deep_rise;  // the cymbal attack is 0.03
    float kick_cymbal_share;
    bool want_kick;
  };
  const Case cases[] = {
      {"a soft stroke on a clicking kit", 0.7f, 0.5f, 0.85f, true},
      {"a head under a kick's", 0.5f, 0.5f, 0.85f, false},
      {"a hat's attack over a trace of the low bands", 0.7f, 0.01f, 0.85f, false},
      {"a hat in a kick's ring, the deep band barely risen", 0.7f, 0.05f, 0.85f, false},
      {"a kit whose beater leaves the cymbal bands alone", 0.7f, 0.5f, 0.5f, false},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = c.deep_rise;
    o.at().air_rise = 0.002f;
    o.at().presence_rise = 0.03f - o.at().air_rise;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = c.head * kKicksHead;
    const HitContext context{.kick_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_found = true,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead,
                             .kick_tail_depth = 3.0f,
                             .kick_cymbal_peak_share = c.kick_cymbal_share};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), c.want_kick ? 1 : 0) << c.what;
  }
}

TEST(Classification, ADoubleKicksNextStrokeUnderAHatIsToldByItsOwnDeepRise) {
  // A soft stroke of a double kick struck a sixteenth after a kick, on a kit whose
  // beater leaves the cymbal bands alone: no kick peak, only the hat struck with it
  // keeps one; a kick's tail, most of its attack in the low bands, its head at 0.7 of
  // the file's kicks' (deep band 0.21 at the onset). Where its deep band rises half its
  // level or more it is a kick. A smaller rise is what a hat struck into a kick's ring
  // keeps; no kick before it, a head under a kick's, a hat's own attack or a hat peak
  // that only a crash's wash raised write none. A stroke whose head stays under a
  // kick's over its rise is a kick where its onset sounds as deep as the kicks' onsets
  // do, theirs swelling on after it.
  struct Case {
    const char* what;
    float head;       // the deep band at the onset and over the rise, of the kicks' heads
    float deep_rise;  // the cymbal attack is 0.03
    bool after_a_kick;
    bool want_kick;
    bool under_wash = false;   // the hat peak rose only out of a cymbal's wash
    float kicks_onset = 1.0f;  // the kicks' deep band at their onsets, of their heads
  };
  const Case cases[] = {
      {"the next stroke of a double kick", 0.7f, 0.13f, true, true},
      {"a stroke as deep at its onset as the kicks, its head not swelling on", 0.5f, 0.13f,
       true, true, false, 0.6f},
      {"a crash's wash swelling after a kick", 0.7f, 0.13f, true, false, true},
      {"a deep band risen under half its level", 0.7f, 0.08f, true, false},
      {"no kick a double kick's gap before", 0.7f, 0.13f, false, false},
      {"a head under a kick's", 0.5f, 0.13f, true, false},
      {"a hat's attack over a trace of the low bands", 0.7f, 0.01f, true, false},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = c.deep_rise;
    o.at().air_rise = 0.002f;
    o.at().presence_rise = 0.03f - o.at().air_rise;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = c.head * kKicksHead;
    const HitContext context{.kick_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_found = true,
                             .kick_deep_level = c.kicks_onset * kKicksHead,
                             .kick_head_level = kKicksHead,
                             .kick_tail_depth = 3.0f,
                             .hat_under_wash = c.under_wash,
                             .kick_cymbal_peak_share = 0.3f,
                             .after_a_kick = c.after_a_kick};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), c.want_kick ? 1 : 0) << c.what;
  }
}

TEST(Classification, ADoubleKicksStrokeStruckIntoALoudRingIsToldByItsHeadHoldingOverTheRing) {
  // A stroke of a fast double kick struck into the ring of the loud kick before: no
  // kick peak, only the hat struck with it keeps one, its head at 0.9 of the file's
  // kicks' at the onset and over its rise, but the ring leaves its beater so little to
  // add that the hat brings most of the attack. The ring 29-46 ms before the onset
  // (frames 12-15) sounds at `ring` of the kicks' head. Where the head holds at that
  // level and the low band rises with the beater it is a kick; a hat over a kick's ring
  // falling away, or over a flat ring with no low band risen, writes none.
  struct Case {
    const char* what;
    float ring;      // the deep band 29-46 ms before, of the kicks' heads
    float low_rise;  // the low band's rise, of its level 0.1
    bool want_kick;
  };
  const Case cases[] = {
      {"a kick struck again into the ring", 0.95f, 0.4f, true},
      {"a hat over a kick's ring falling away", 1.4f, 0.4f, false},
      {"a hat over a flat ring, its low band not risen", 0.95f, 0.1f, false},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 12; i <= 15; ++i) o.frames[i].deep_mag = c.ring * kKicksHead;
    for (std::size_t i = 19; i <= 25; ++i) {
      o.frames[i].deep_mag = 0.9f * kKicksHead;
      o.frames[i].low_mag = 0.1f;
    }
    o.at().deep_rise = 0.01f;
    o.at().low_rise = c.low_rise * 0.1f;
    o.at().air_rise = 0.01f;
    o.at().presence_rise = 0.05f;
    const HitContext context{.kick_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_found = true,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead,
                             .kick_tail_depth = 3.0f,
                             .kick_cymbal_peak_share = 0.3f};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), c.want_kick ? 1 : 0) << c.what;
  }
}

TEST(Classification, AKickWhoseBodyBuildsLateUnderASnarePeakIsAKick) {
  // A kick struck with a crash at the end of a fill on a treble-boosted kick: no kick
  // peak, its click keeps a snare peak, a kick's tail, its head at half the file's kicks'
  // (under the head a kick must show there). Its body builds on 35-95 ms after the onset
  // to `late` times the kicks' head, its cymbal bands `cymbal` of its attack: a kick. A
  // body under the kicks' head there, or a stick's attack as bright as a floor tom's,
  // writes none.
  struct Case {
    const char* what;
    float late, cymbal;
    bool want_kick;
  };
  const Case cases[] = {
      {"a kick's body building late", 1.15f, 0.12f, true},
      {"a body under the kicks' head", 0.9f, 0.12f, false},
      {"a floor tom's bright stick", 1.15f, 0.24f, false},
  };
  constexpr float kKicksHead = 0.24f;
  for (const Case& c : cases) {
    Onset o;
    o.tail(60.0f, 0.1f, 0.1f, 0.02f);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = 0.5f * kKicksHead;
    for (std::size_t i = 26; i <= 36; ++i) o.frames[i].deep_mag = c.late * kKicksHead;
    o.at().deep_rise = 0.06f;
    o.at().low_rise = 0.1f;
    o.at().low_mid_rise = 0.1f;
    o.at().upper_mid_rise = 0.05f;
    const float rest = 0.31f;  // the attack below the cymbal bands
    o.at().presence_rise = c.cymbal / (1.0f - c.cymbal) * rest;
    o.wires();
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.5f,
                             .snare_found = true,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), c.want_kick ? 1 : 0) << c.what;
  }
}

TEST(Classification, ADoubleKicksStrokeWithItsOwnKickPeakIsToldByItsAttack) {
  // A stroke of a fast double kick with its own kick peak, a hat struck with it, and
  // its beater's click in the snare band (a snare peak): its head under the file's
  // kicks' deep level (0.67 of it), its tail cut by the run's next stroke and holding
  // the shell's low-mid ring over the head's, so neither its head nor its tail reads
  // as a kick's. Struck a double kick's gap after a kick, with most of its attack in
  // the low bands and its deep band risen 0.6 of its level, it is the run's kick; a
  // snare's crack (most of the attack above the low bands), a deep band barely risen
  // out of the ring before, no kick before it, or no kick peak write none.
  struct Case {
    const char* what;
    float deep_rise;  // the deep band is 0.2 at the onset
    float body_rise;  // the low-mid attack (the low band's rises 0.05 unless told)
    bool after_a_kick;
    bool want_kick;
    bool kick_found = true;
    float low_rise = 0.05f;
  };
  const Case cases[] = {
      {"a run's stroke whose beater clicks", 0.12f, 0.06f, true, true},
      {"a snare's crack after a kick", 0.12f, 0.3f, true, false},
      {"a deep band barely risen out of the ring before", 0.04f, 0.06f, true, false, true, 0.13f},
      {"no kick a double kick's gap before", 0.12f, 0.06f, false, false},
      {"no kick peak", 0.12f, 0.06f, true, false, false},
  };
  constexpr float kKicksDeep = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_mag = 0.2f;
    o.at().deep_rise = c.deep_rise;
    o.at().low_rise = c.low_rise;
    o.at().low_mid_rise = c.body_rise;
    o.at().upper_mid_rise = 0.01f;
    o.at().air_rise = 0.01f;
    o.at().presence_rise = 0.02f;
    o.tail(60.0f, 0.05f, 0.05f, 0.065f, 33);
    o.wires();
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.6f,
                             .hat_strength = 0.5f,
                             .kick_found = c.kick_found,
                             .snare_found = true,
                             .hat_found = true,
                             .next_attack_frame = 34,  // a sixteenth on at 180 BPM
                             .kick_deep_level = kKicksDeep,
                             .kick_head_level = kKicksDeep,
                             .kick_tail_depth = 3.0f,
                             .after_a_kick = c.after_a_kick};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    EXPECT_EQ(std::ranges::count(pieces, DrumPiece::kick), c.want_kick ? 1 : 0) << c.what;
  }
}

TEST(Classification, AHatStruckWithADoubleKicksSoftStrokeIsNoCrash) {
  // The stroke above (a double kick's soft stroke under a hat, no kick peak, a kick a
  // double kick's gap before) with the next stroke a sixteenth on at 180 BPM: its
  // cymbal bands hold their onset level up to it (the next hats and clicks), and the
  // presence band is nearly as loud as the air. Beside a kick that kept its peak that
  // is a crash's wash; beside the soft stroke it is the hat struck with it.
  struct Case {
    const char* what;
    bool kick_found;
    DrumPiece want;
  };
  const Case cases[] = {
      {"a kick with its own peak", true, DrumPiece::crash},
      {"a double kick's soft stroke", false, DrumPiece::closed_hat},
  };
  constexpr float kKicksHead = 0.3f;
  constexpr std::size_t kNextStroke = 34;  // 83 ms after the onset
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.13f;
    o.at().air_rise = 0.002f;
    o.at().presence_rise = 0.03f - o.at().air_rise;
    o.at().air_rms_rise = 0.01f;
    o.at().presence_rms = 0.07f;
    o.at().air_rms = 0.1f;
    o.at().presence_flatness = 0.7f;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = 0.7f * kKicksHead;
    for (std::size_t i = 20; i < o.frames.size(); ++i) o.frames[i].presence_mag = 0.1f;
    const HitContext context{.kick_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .kick_found = c.kick_found,
                             .hat_found = true,
                             .next_attack_frame = kNextStroke,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead,
                             .kick_tail_depth = 3.0f,
                             .kick_cymbal_peak_share = 0.3f,
                             .after_a_kick = true};
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      pieces.push_back(h.piece);
    EXPECT_EQ(pieces, (std::vector<DrumPiece>{DrumPiece::kick, c.want})) << c.what;
  }
}

TEST(Classification, AHatUnderALoudKickIsToldByTheFilesHatsAir) {
  // An electronic kick can dwarf the closed hat struck with it (a cymbal attack of
  // 0.03 of the kick's low one, a trace by that share): where its air rises as the
  // file's hats do it is the hat; a beater's own air stays far under theirs. Where
  // the file's cymbal peaks are mostly a louder ride, the hat's air is under theirs,
  // but it stands over the presence band the beater fills, where a beater's does not.
  struct Case {
    const char* what;
    float air_level_rise;
    float hats_air_median;  // 0: no hats known in the file
    bool want_hat;
    float presence_mag = 0.0f, air_mag = 0.0f;
  };
  const Case cases[] = {
      {"air as the file's hats", 0.004f, 0.004f, true},
      {"a beater's air", 0.0018f, 0.004f, false},
      {"no hats known", 0.004f, 0.0f, false},
      {"a hat under a ride's level", 0.002f, 0.004f, true, 0.1f, 0.06f},
      {"a beater's air under its click", 0.002f, 0.004f, false, 0.1f, 0.03f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().presence_rise = 0.015f;
    o.at().air_rms_rise = c.air_level_rise;
    o.at().presence_mag = c.presence_mag;
    o.at().air_mag = c.air_mag;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    const HitContext context{.kick_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_level_median = c.hats_air_median,
                             .kick_found = true,
                             .hat_found = true};
    EXPECT_EQ(o.pieces(context), kick_and_hat(c.want_hat)) << c.what;
  }
}

// A stroke struck with a snare, for the tests of a kick under it: the snare's crack and
// body at the onset (upper mid 0.1, low mid 0.06) and its wires, the deep band rising
// `deep_rise`, and a 60 Hz tail holding `tail_deep` in the deep band over the snare's
// body (`tail_low_mid`) in the low mid.
Onset snare_struck_on_a_kick(float deep_rise, float tail_deep = 0.1f, float tail_low_mid = 0.12f) {
  Onset o;
  o.at().deep_rise = deep_rise;
  o.at().upper_mid_rise = 0.1f;
  o.at().low_mid_rise = 0.06f;
  o.tail(60.0f, tail_deep, 0.0f, tail_low_mid);
  o.wires();
  return o;
}

// A file of kicks whose lone kicks' mid and body shares put that stroke's attacks, read
// over a deep band of `level` at the onset, `rise` times over theirs; their deep level,
// head and tail depth as given.
HitContext kicks_under_a_snare(float level, float rise, float deep_level, float head_level,
                               float tail_depth) {
  return {.kick_strength = 0.9f,
          .snare_strength = 0.9f,
          .kick_found = true,
          .snare_found = true,
          .lone_kick_mid_share = 0.1f / level / rise,
          .lone_kick_body_share = 0.06f / level / rise,
          .kick_deep_level = deep_level,
          .kick_head_level = head_level,
          .kick_tail_depth = tail_depth};
}

TEST(Classification, AKickUnderASnareIsToldByItsHeadReadOverItsWholeRise) {
  // A kick struck with a snare: the snare's body fills the tail (no kick's tail depth)
  // and the onset window (frames 19-23) reads the kick's head still rising, at half
  // the file's kicks'. Read on until the frame's window lies past the onset (frame 25),
  // the head is as deep as theirs, and where the stroke's attacks rise a snare's above
  // the kicks' it is both.
  struct Case {
    const char* what;
    float head;  // the deep band at frames 24-25, of the file's kicks' heads
    float rise;  // mid and body attacks over the file's kicks'
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a kick's head rising past the onset window",
       1.0f,
       2.0f,
       {DrumPiece::kick, DrumPiece::snare}},
      {"a snare's spill with no head after it", 0.5f, 2.0f, {DrumPiece::snare}},
      {"a head under a kick's own attacks", 1.0f, 1.2f, {DrumPiece::snare}},
  };
  constexpr float kKicksHead = 0.3f, kOnsetWindowDeep = 0.15f;
  for (const Case& c : cases) {
    Onset o = snare_struck_on_a_kick(0.3f);
    for (std::size_t i = 19; i <= 23; ++i) o.frames[i].deep_mag = kOnsetWindowDeep;
    for (std::size_t i = 24; i <= 25; ++i) o.frames[i].deep_mag = c.head * kKicksHead;
    const HitContext context =
        kicks_under_a_snare(kOnsetWindowDeep, c.rise, kKicksHead, kKicksHead, 4.0f);
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      pieces.push_back(h.piece);
    EXPECT_EQ(pieces, c.want) << c.what;
  }
}

TEST(Classification, AMikedKickUnderASnareIsToldByItsOnsetWindowNearTheKicks) {
  // A miked kick struck with a snare: the snare's body fills the tail, and the head,
  // read over its whole rise, stays under the file's kicks' heads (their room comes
  // later, 0.4 against 0.2 in their onset window). Where the onset window (frames
  // 19-25) holds 0.75 of the kicks' level there and the attacks rise a snare's above
  // theirs it is both.
  struct Case {
    const char* what;
    float window;  // the deep band at the onset, of the file's kicks' onset window
    float rise;    // mid and body attacks over the file's kicks'
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a head at 0.78 of the kicks' under a snare",
       0.78f,
       2.0f,
       {DrumPiece::kick, DrumPiece::snare}},
      {"a head at 0.7 of the kicks'", 0.7f, 2.0f, {DrumPiece::snare}},
      {"a head at 0.78 under a kick's own attacks", 0.78f, 1.2f, {DrumPiece::snare}},
  };
  constexpr float kKicksWindow = 0.2f, kKicksHead = 0.4f;
  for (const Case& c : cases) {
    const float window = c.window * kKicksWindow;
    Onset o = snare_struck_on_a_kick(0.3f);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = window;
    const HitContext context = kicks_under_a_snare(window, c.rise, kKicksWindow, kKicksHead, 4.0f);
    EXPECT_EQ(o.pieces(context), c.want) << c.what;
  }
}

TEST(Classification, ASoftKickInABackbeatsRingIsToldByItsAttackOverTheLoneKicks) {
  // A soft kick struck 150 ms after a backbeat: the snare's body still rings in the low
  // mid over the kick's deep band (no kick's tail depth), and its head sounds at a
  // quarter of the file's kicks'. Its attack is mostly low, and where it brings no more
  // crack or body over its low bands than the file's lone kicks do, it is a kick alone;
  // the snare's ring it was struck into is no snare.
  struct Case {
    const char* what;
    float rise;        // mid and body attacks over the file's lone kicks'
    float tail_pitch;  // the tail's tone, Hz
    float cymbal;      // presence attack
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a kick's own attacks", 0.75f, 58.0f, 0.014f, {DrumPiece::kick}},
      {"a kick's attacks to the full", 1.0f, 58.0f, 0.014f, {DrumPiece::kick}},
      {"attacks over a kick's", 1.5f, 58.0f, 0.014f, {DrumPiece::snare}},
      {"a tail at a tom's tone", 0.75f, 150.0f, 0.014f, {DrumPiece::snare}},
      {"an attack mostly in the cymbal bands", 0.75f, 58.0f, 0.2f, {DrumPiece::closed_hat}},
  };
  constexpr float kDeep = 0.036f, kLow = 0.052f, kBody = 0.024f, kMid = 0.002f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.035f;
    o.at().low_rise = 0.05f;
    o.at().low_mid_rise = kBody;
    o.at().upper_mid_rise = kMid;
    o.at().presence_rise = c.cymbal;
    o.at().deep_mag = kDeep;
    o.at().low_mag = kLow;
    o.tail(c.tail_pitch, 0.0027f, 0.0023f, 0.0056f);
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .kick_found = true,
                             .snare_found = true,
                             .lone_kick_mid_share = kMid / (kDeep + kLow) / c.rise,
                             .lone_kick_body_share = kBody / (kDeep + kLow) / c.rise,
                             .kick_deep_level = 0.145f,
                             .kick_head_level = 0.145f,
                             .kick_tail_depth = 2.0f};
    EXPECT_EQ(o.pieces(context), c.want) << c.what;
  }
}

TEST(Classification, ADoubleKicksNextStrokeUnderASnareIsToldByItsHeadAfterAKick) {
  // A kick struck with a snare a sixteenth after a kick (a metal backbeat in a double
  // kick): its own kick peak, the snare's body filling the tail, and its head, met by
  // the head still swinging from the stroke before, at 0.7 of the file's kicks' in the
  // onset window and over its whole rise (under the shares a kick alone needs), its
  // deep band risen only 0.4 of its level out of the ring before. Struck
  // a double kick's gap after a kick with the attacks rising a snare's above the
  // kicks', it is both. With no kick before it, a head under a kick's, no kick peak of
  // its own or the attacks of a kick alone, the snare is written alone.
  struct Case {
    const char* what;
    float head;  // the deep band at the onset and over the rise, of the kicks' heads
    float rise;  // mid and body attacks over the file's kicks'
    bool after_a_kick;
    std::vector<DrumPiece> want;
    bool kick_found = true;
  };
  const Case cases[] = {
      {"the next stroke of a double kick under a snare",
       0.7f,
       2.0f,
       true,
       {DrumPiece::kick, DrumPiece::snare}},
      {"no kick a double kick's gap before", 0.7f, 2.0f, false, {DrumPiece::snare}},
      {"a head under a kick's after a kick", 0.55f, 2.0f, true, {DrumPiece::snare}},
      {"a kick's own attacks after a kick", 0.7f, 1.2f, true, {DrumPiece::snare}},
      {"no kick peak of its own", 0.7f, 2.0f, true, {DrumPiece::snare}, false},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    const float head = c.head * kKicksHead;
    Onset o = snare_struck_on_a_kick(0.4f * head);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = head;
    HitContext context = kicks_under_a_snare(head, c.rise, kKicksHead, kKicksHead, 4.0f);
    context.kick_strength = c.kick_found ? 0.9f : 0.0f;
    context.kick_found = c.kick_found;
    context.after_a_kick = c.after_a_kick;
    EXPECT_EQ(o.pieces(context), c.want) << c.what;
  }
}

TEST(Classification, ADoubleKicksSofterStrokeUnderASnareIsToldByItsDeepBandAndTail) {
  // A kick struck softly with a snare a sixteenth after a kick (a metal backbeat on a
  // multi-layered kit): its own kick peak, its head at 0.3 of the file's loudest kicks'
  // (their room comes later, 0.4 against 0.2 in their onset window), under the share a
  // double kick's next stroke needs. Its deep band at the onset still holds 0.6 of the
  // kicks' there, and the head rings on under the snare's body (the tail at 0.4 of the
  // kicks' depth), while the snare's crack raises the attacks four times over the
  // kicks': it is both. A snare's body alone in the tail, a tom's stick rising less, a
  // deep band under the run's kicks or no kick a double kick's gap before is the snare
  // alone.
  struct Case {
    const char* what;
    float window;  // the deep band at the onset, of the file's kicks' onset window
    float tail;    // the tail's depth, of the file's kicks'
    float rise;    // mid and body attacks over the file's kicks'
    bool after_a_kick;
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a double kick's softer stroke under a snare",
       0.6f,
       0.4f,
       4.0f,
       true,
       {DrumPiece::kick, DrumPiece::snare}},
      {"a snare's body alone in the tail", 0.6f, 0.15f, 4.0f, true, {DrumPiece::snare}},
      {"attacks short of a snare's crack", 0.6f, 0.4f, 2.5f, true, {DrumPiece::snare}},
      {"a deep band under the run's kicks", 0.5f, 0.4f, 4.0f, true, {DrumPiece::snare}},
      {"no kick a double kick's gap before", 0.6f, 0.4f, 4.0f, false, {DrumPiece::snare}},
  };
  constexpr float kKicksWindow = 0.2f, kKicksHead = 0.4f, kKicksTailDepth = 2.0f;
  constexpr float kTailLowMid = 0.05f;
  for (const Case& c : cases) {
    const float window = c.window * kKicksWindow;
    Onset o =
        snare_struck_on_a_kick(0.5f * window, c.tail * kKicksTailDepth * kTailLowMid, kTailLowMid);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = window;
    HitContext context =
        kicks_under_a_snare(window, c.rise, kKicksWindow, kKicksHead, kKicksTailDepth);
    context.after_a_kick = c.after_a_kick;
    EXPECT_EQ(o.pieces(context), c.want) << c.what;
  }
}

TEST(Classification, AKickWithoutItsBandsPeakUnderASnareIsToldByItsHead) {
  // A snare peak with no kick-band peak (a kick struck with a snare in a double
  // kick's ring, its rise hidden): where the stroke's head sounds as deep as the
  // file's kicks' both in the onset window (frames 19-23) and over its whole rise
  // (frames 24-25), it is a kick and a snare; where either falls short it is a snare.
  struct Case {
    const char* what;
    float window, head;  // the deep band there, of the file's kicks'
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a kick's head all through", 1.0f, 1.0f, {DrumPiece::kick, DrumPiece::snare}},
      {"a head still rising in the onset window", 0.5f, 1.0f, {DrumPiece::snare}},
      {"a snare's spill with no head", 0.5f, 0.5f, {DrumPiece::snare}},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o = snare_struck_on_a_kick(0.3f);
    const float window = c.window * kKicksHead;
    for (std::size_t i = 19; i <= 23; ++i) o.frames[i].deep_mag = window;
    for (std::size_t i = 24; i <= 25; ++i) o.frames[i].deep_mag = c.head * kKicksHead;
    HitContext context = kicks_under_a_snare(window, 2.0f, kKicksHead, kKicksHead, 4.0f);
    context.kick_strength = 0.0f;
    context.kick_found = false;
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      pieces.push_back(h.piece);
    EXPECT_EQ(pieces, c.want) << c.what;
  }
}

TEST(Classification, AKickWithoutItsBandsPeakThatRingsAsAKickIsToldByALowerHead) {
  // The softer kick of a fast double kick, struck into the ring of the one before:
  // no kick-band peak, its beater's click a snare peak, its head (frames 19-25) under
  // the file's kicks'. Where its tail rings on as a kick's (deep, little low-mid) and
  // its head holds 0.65 of theirs it is a kick; a lower head, or a tail with a
  // snare's body, stays a snare.
  struct Case {
    const char* what;
    float head;     // the deep band at the onset and over the rise, of the kicks' heads
    float low_mid;  // the tail's low-mid band (its deep band is 0.1)
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"a kick's ring, a head at 0.7 of the kicks'", 0.7f, 0.01f, {DrumPiece::kick}},
      {"a kick's ring, a head at 0.5 of the kicks'", 0.5f, 0.01f, {DrumPiece::snare}},
      {"a snare's body in the tail", 0.7f, 0.12f, {DrumPiece::snare}},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.2f;
    o.at().upper_mid_rise = 0.03f;
    o.at().low_mid_rise = 0.02f;
    o.tail(55.0f, 0.1f, 0.05f, c.low_mid);
    o.wires();
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = c.head * kKicksHead;
    const HitContext context{.kick_strength = 0.0f,
                             .snare_strength = 0.9f,
                             .kick_found = false,
                             .snare_found = true,
                             .lone_kick_mid_share = 0.1f,
                             .lone_kick_body_share = 0.1f,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead,
                             .kick_tail_depth = 10.0f};
    EXPECT_EQ(o.pieces(context), c.want) << c.what;
  }
}

TEST(Classification, AKickWithoutItsBandsPeakUnderAHatIsToldByItsHead) {
  // A sixteenth double kick just after a kick + snare + hat: the kick rises too little
  // over the ring of the one before to keep a kick-band peak, and only its hat (or its
  // beater's click) keeps a peak. Where its head sounds as deep as the file's kicks'
  // in the onset window (frames 19-23) and over its whole rise (frames 24-25) it is a
  // kick; a softer head is what a hat struck in a kick's ring keeps, and stays a hat.
  struct Case {
    const char* what;
    float window, head;  // the deep band there, of the file's kicks'
    float air;           // the air band's rise: the hat's attack
    bool want_kick;
  };
  const Case cases[] = {
      {"a kick's head all through", 1.0f, 1.0f, 0.06f, true},
      {"a head at 0.7 of the kicks'", 0.7f, 0.7f, 0.06f, false},
      {"a head still rising in the onset window", 0.5f, 1.0f, 0.06f, false},
      {"a hat's attack over a kick's ring", 1.0f, 1.0f, 0.4f, false},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.2f;
    o.at().presence_rise = 0.04f;
    o.at().air_rise = c.air;
    o.tail(60.0f, 0.1f, 0.05f, 0.01f);
    o.wires();
    for (std::size_t i = 19; i <= 23; ++i) o.frames[i].deep_mag = c.window * kKicksHead;
    for (std::size_t i = 24; i <= 25; ++i) o.frames[i].deep_mag = c.head * kKicksHead;
    const HitContext context{.kick_strength = 0.0f,
                             .hat_strength = 0.9f,
                             .kick_found = false,
                             .snare_found = false,
                             .hat_found = true,
                             .lone_kick_mid_share = 0.1f,
                             .lone_kick_body_share = 0.1f,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead,
                             .kick_tail_depth = 10.0f};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    ASSERT_FALSE(pieces.empty()) << c.what;
    EXPECT_EQ(pieces.front() == DrumPiece::kick, c.want_kick) << c.what;
  }
}

TEST(Classification, ASnareUnderAMikedKicksDeepTailIsToldByItsWiresRingingOn) {
  // A kick struck with a snare on a kit whose kick rings with a strong low-mid band:
  // the tail keeps 0.75 of the file's kicks' depth and the attacks rise only 1.2
  // times theirs, so neither tells the snare. Its wires do: the presence band rings
  // on through the tail (frames 27-36) above what the file's kicks leave there, and
  // above the tail's air, where a cymbal's wash would ring as loud. They do too where
  // the kick's head reads softer than the kicks' (a snare a hair before the kick), as
  // long as it keeps a kick's head.
  struct Case {
    const char* what;
    float wires;     // the tail's presence over the kick level, of the kicks'
    float over_air;  // the tail's presence over its air, of the kicks'
    float depth;     // tail depth, of the kicks'
    float rise;      // mid and body attacks over the file's kicks'
    bool want_snare;
    float head = 1.0f;  // the kick's head, of the kicks' heads
  };
  const Case cases[] = {
      {"wires ringing on", 2.5f, 2.5f, 0.75f, 1.2f, true},
      {"wires ringing on over a head at 0.7 of the kicks'", 2.5f, 2.5f, 0.75f, 1.2f, true, 0.7f},
      {"wires ringing on over a head at 0.55 of the kicks'", 2.5f, 2.5f, 0.75f, 1.2f, false, 0.55f},
      {"a kick's beater over a head at 0.7 of the kicks'", 1.2f, 1.2f, 0.75f, 1.2f, false, 0.7f},
      {"a kick's beater and hat alone", 1.2f, 1.2f, 0.75f, 1.2f, false},
      {"a cymbal's wash, as loud in the air", 2.5f, 1.0f, 0.75f, 1.2f, false},
      {"a tail as deep as the kicks'", 2.5f, 2.5f, 1.0f, 1.2f, false},
      {"attacks under the kicks'", 2.5f, 2.5f, 0.75f, 0.8f, false},
      {"the file's kicks unknown", 0.0f, 0.0f, 0.75f, 1.2f, false},
  };
  constexpr float kKickLevel = 0.3f, kPresence = 0.06f, kAir = 0.03f;
  constexpr std::size_t kTailEnd = 36;  // 95 ms after the onset
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kKickLevel;
    o.at().upper_mid_rise = 0.1f;
    o.at().low_mid_rise = 0.06f;
    o.at().presence_mag = 0.1f;
    o.tail(60.0f, 0.1f, 0.0f, 0.1f / (c.depth * 4.0f));
    for (std::size_t i = 21; i <= kTailEnd; ++i) {
      o.frames[i].presence_mag = kPresence;
      o.frames[i].air_mag = kAir;
    }
    const auto share_of = [](float value, float over) { return over > 0.0f ? value / over : 0.0f; };
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .kick_found = true,
                             .snare_found = true,
                             .lone_kick_mid_share = 0.1f / kKickLevel / c.rise,
                             .lone_kick_body_share = 0.06f / kKickLevel / c.rise,
                             .kick_deep_level = kKickLevel / c.head,
                             .kick_head_level = kKickLevel / c.head,
                             .kick_tail_depth = 4.0f,
                             .lone_kick_wires = share_of(kPresence / kKickLevel, c.wires),
                             .lone_kick_wires_over_air = share_of(kPresence / kAir, c.over_air)};
    std::vector<DrumPiece> want{DrumPiece::kick};
    if (c.want_snare) want.push_back(DrumPiece::snare);
    EXPECT_EQ(o.pieces(context), want) << c.what;
  }
}

TEST(Classification, ASoftKickWhoseToneSitsInTheLowBandIsToldByHowItRingsOn) {
  // An electronic kit's kick rings at 100 Hz, its tone in the low band over the deep
  // one, so its tail never reads as a kick's by the deep band alone; a soft stroke of a
  // double kick also reads its head under the file's kicks' (0.3). Where its tail keeps
  // the kicks' depth (3.0) in a kick's range and its head 0.65 of theirs, it is a kick;
  // else its beater's click (a snare peak) is written as a snare.
  struct Case {
    const char* what;
    float head;      // the deep band at the onset and over the rise, of the kicks' heads
    float low_mid;   // the tail's low-mid band (deep 0.08, low 0.1)
    float pitch_hz;  // the tail's pitch
    DrumPiece want;
  };
  const Case cases[] = {
      {"as deep a tail, a head at 0.7 of the kicks'", 0.7f, 0.027f, 100.0f, DrumPiece::kick},
      {"as deep a tail, a head at 0.5 of the kicks'", 0.5f, 0.027f, 100.0f, DrumPiece::snare},
      {"a tail at half the kicks' depth", 0.7f, 0.055f, 100.0f, DrumPiece::snare},
      {"a tom's ring above a kick's range", 0.7f, 0.027f, 200.0f, DrumPiece::snare},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.2f;
    o.at().upper_mid_rise = 0.03f;
    o.at().low_mid_rise = 0.02f;
    o.wires();
    o.tail(c.pitch_hz, 0.08f, 0.1f, c.low_mid);
    for (std::size_t i = 19; i <= 25; ++i) o.frames[i].deep_mag = c.head * kKicksHead;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .kick_found = true,
                             .snare_found = true,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead,
                             .kick_tail_depth = 3.0f};
    EXPECT_EQ(o.pieces(context), std::vector<DrumPiece>{c.want}) << c.what;
  }
}

TEST(Classification, ASnareOnAFastDoubleKickIsReadInTheTailTheNextKickCuts) {
  // A kick struck with a snare, the next kick 14 frames (81 ms) later: the fixed
  // shares of the low attack drop the snare (its mid attack is a fifth of it), so it
  // is told against the file's kicks, their tails cut as short: its attacks over
  // theirs and its tail's depth against theirs (4.0), read up to the next kick. Its
  // head must sound as deep as theirs: where the onset window reads it still rising,
  // it is read on over its whole rise (frames 24-25). With a cymbal peak it is read
  // against the kicks with a hat, whose spill fills the mid band: a snare rises less,
  // and one whose shell sounds weak beside a loud kick leaves the tail nearly as deep
  // as a kick's with a hat alone (0.57 of the kicks' depth, under 0.6). A next
  // attack 8 frames (46 ms) on leaves the tail one frame: there only a body far
  // shallower than the kicks' tells the snare.
  struct Case {
    const char* what;
    float rise;        // mid and body attacks over the file's kicks'
    float depth;       // tail depth, of the kicks'
    std::size_t next;  // frames to the next kick
    bool want_snare;
    float window_deep = 1.0f;  // the deep band in the onset window, of the kicks'
    float head = 1.0f;         // the deep band at frames 24-25, of the kicks' heads
    bool hat = false;          // a cymbal peak: read against the file's kicks with a hat
  };
  const Case cases[] = {
      {"snare's body in the tail", 1.5f, 0.4f, 14, true},
      {"a kick's own tail", 1.5f, 0.7f, 14, false},
      {"a kick's own attack", 1.15f, 0.4f, 14, false},
      {"tail read to 52 ms only", 1.5f, 0.4f, 11, false},
      {"a tail read to 35 ms far under the kicks' depth", 1.5f, 0.15f, 8, true},
      {"a tail read to 35 ms, as deep as a double kick's", 1.5f, 0.4f, 8, false},
      {"a tail far under the kicks' depth read to 29 ms only", 1.5f, 0.15f, 7, false},
      {"a tail read to 35 ms far under, a kick's own attack", 1.15f, 0.15f, 8, false},
      {"a head rising past the onset window", 1.5f, 0.4f, 14, true, 0.6f},
      {"a head never as deep as the kicks'", 1.5f, 0.4f, 14, false, 0.6f, 0.6f},
      {"a snare over the kicks with a hat", 1.25f, 0.52f, 14, true, 1.0f, 1.0f, true},
      {"a weak shell beside a loud kick, with a hat", 1.25f, 0.57f, 14, true, 1.0f, 1.0f, true},
      {"a kick with a hat's own tail", 1.25f, 0.6f, 14, false, 1.0f, 1.0f, true},
      {"as much over the lone kicks", 1.25f, 0.52f, 14, false},
  };
  for (const Case& c : cases) {
    Onset o;
    const float window_deep = 0.3f * c.window_deep;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = window_deep;
    o.at().upper_mid_rise = 0.1f;
    o.at().low_mid_rise = 0.06f;
    o.tail(60.0f, 0.1f, 0.0f, 0.1f / (c.depth * 4.0f));
    for (std::size_t i = 24; i <= 25; ++i) o.frames[i].deep_mag = 0.3f * c.head;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = c.hat,
                             .next_attack_frame = 20 + c.next,
                             .lone_kick_mid_share = 0.1f / window_deep / c.rise,
                             .lone_kick_body_share = 0.06f / window_deep / c.rise,
                             .kick_deep_level = 0.3f,
                             .kick_head_level = 0.3f,
                             .kick_tail_depth = 4.0f};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : hits) pieces.push_back(h.piece);
    std::vector<DrumPiece> want{DrumPiece::kick};
    if (c.want_snare) want.push_back(DrumPiece::snare);
    EXPECT_EQ(pieces, want) << c.what;
  }
}

TEST(Classification, ASnareOnAKickNoKickRingsIntoIsToldByAShallowerTail) {
  // A kick struck with a weak snare, its mid and body attacks `rise` times the file's
  // kicks', under the 1.7 a snare must reach over them, its tail read in full at `depth`
  // of the kicks' depth (4.0). With no kick ringing into the stroke and no cymbal but a
  // hat, its tail holds only its own ring, and a snare's body that takes a third of the
  // kicks' depth is a snare. Struck a double kick's gap after a kick, or under a ride's
  // wash, a kick alone keeps that little under the kicks' depth, and the snare's body
  // must take more. A snare miked low under a loud kick adds no rise at all, but its
  // body takes half the kicks' depth and its wires ring on through the tail (frames
  // 21-36) at `wires` times the lone kicks': a snare, unless the kick brings far less
  // attack than the lone kicks (a fill's stroke into the ring before it).
  struct Case {
    const char* what;
    float rise;   // mid and body attacks over the file's kicks'
    float depth;  // tail depth, of the kicks'
    bool after_a_kick;
    bool want_snare;
    bool ride = false;   // a ride struck with it, its wash ringing on
    float wires = 0.0f;  // the tail's presence over the kick level, of the lone kicks'
  };
  const Case cases[] = {
      {"a weak snare's body, no kick before", 1.15f, 0.65f, false, true},
      {"a kick's own tail, no kick before", 1.15f, 0.8f, false, false},
      {"a kick's own attack, no kick before", 1.0f, 0.65f, false, false},
      {"as shallow after a kick", 1.15f, 0.65f, true, false},
      {"a snare's body after a kick", 1.15f, 0.5f, true, true},
      {"as shallow under a ride's wash", 1.15f, 0.65f, false, false, true},
      {"a snare's body under a ride's wash", 1.15f, 0.5f, false, true, true},
      {"a quiet snare's body and wires, no rise", 1.0f, 0.5f, false, true, false, 2.5f},
      {"a quiet snare's body, no wires", 1.0f, 0.5f, false, false, false, 1.2f},
      {"body and wires, far under the kicks' attack", 0.6f, 0.5f, false, false, false, 2.5f},
      {"body and wires after a kick, no rise", 1.0f, 0.5f, true, false, false, 2.5f},
  };
  for (const Case& c : cases) {
    Onset o;
    constexpr float kWindowDeep = 0.3f;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = kWindowDeep;
    o.at().upper_mid_rise = 0.1f;
    o.at().low_mid_rise = 0.06f;
    o.tail(60.0f, 0.1f, 0.0f, 0.1f / (c.depth * 4.0f));
    if (c.ride) o.ride_wash();
    constexpr float kTailPresence = 0.06f;
    if (c.wires > 0.0f)
      for (std::size_t i = 21; i <= 36; ++i) o.frames[i].presence_mag = kTailPresence;
    HitContext context{.kick_strength = 0.9f,
                       .snare_strength = 0.9f,
                       .kick_found = true,
                       .snare_found = true,
                       .hat_found = c.ride,
                       .lone_kick_mid_share = 0.1f / kWindowDeep / c.rise,
                       .lone_kick_body_share = 0.06f / kWindowDeep / c.rise,
                       .kick_deep_level = 0.3f,
                       .kick_head_level = 0.3f,
                       .kick_tail_depth = 4.0f};
    context.after_a_kick = c.after_a_kick;
    if (c.wires > 0.0f) context.lone_kick_wires = kTailPresence / kWindowDeep / c.wires;
    expect_the_kick(o.pieces(context), c.want_snare, c.what);
  }
}

TEST(Classification, ACrashOnAFastDoubleKickIsToldByItsWashUpToTheNextKick) {
  // A kick whose mid and body attacks rise twice the file's kicks', with a cymbal
  // peak: a snare and a hat, or a crash, whose modes fill those bands too. With the
  // next kick 14 frames (81 ms) on, the crash's hold (120-240 ms) lies past it, and
  // the cymbal level up to it tells the crash's swelling wash from dying wires.
  struct Case {
    float wash;        // cymbal level 21 frames on, of the onset's
    std::size_t next;  // frames to the next attack (SIZE_MAX: none)
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {1.2f, 14, {DrumPiece::kick, DrumPiece::crash}},
      {0.9f, 14, {DrumPiece::kick, DrumPiece::snare}},
      {0.5f, 14, {DrumPiece::kick, DrumPiece::snare}},
      {1.2f, SIZE_MAX, {DrumPiece::kick, DrumPiece::crash}},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.5f;
    o.at().deep_mag = 0.3f;
    o.at().upper_mid_rise = 0.1f;
    o.at().low_mid_rise = 0.06f;
    o.at().presence_rise = 0.05f;
    o.at().presence_rms = 0.1f;
    o.at().air_rms = 0.1f;
    o.tail(60.0f, 0.1f, 0.0f, 0.01f);
    o.at().presence_mag = 0.1f;
    for (std::size_t i = 21; i < 80; ++i) o.frames[i].presence_mag = 0.1f * c.wash;
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .kick_found = true,
                             .snare_found = true,
                             .hat_found = true,
                             .next_attack_frame = c.next == SIZE_MAX ? SIZE_MAX : 20 + c.next,
                             .lone_kick_mid_share = 0.1f / 0.3f / 2.0f,
                             .lone_kick_body_share = 0.06f / 0.3f / 2.0f};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : hits) pieces.push_back(h.piece);
    EXPECT_EQ(pieces, c.want) << c.wash << " " << c.next;
  }
}

TEST(Classification, AHatOnAKickAndASnareIsToldByItsAir) {
  // A kick and a snare struck together, with a cymbal-band peak: their beater and
  // wires fill the upper-mid band, so the hat's air never stands over it. A hat is
  // there where the air band holds a share of the presence band the beater and the
  // crack do not bring, and its air rises as the file's hats do; or where its air
  // attack over the kick level stands over the file's kicks struck alone (see
  // AHatOnAKickIsToldByAirOverTheFilesLoneKicks).
  struct Case {
    const char* what;
    bool kick;
    float air_mag;         // against a presence band of 0.1
    float air_level_rise;  // against the file's hats' 0.004
    bool want_hat;
    float air_share = 0.0f;              // the air attack over the kick level
    float lone = 0.0f, hat_kick = 0.0f;  // the file's kicks' (0: unknown)
  };
  const Case cases[] = {
      {"hat over kick and snare", true, 0.06f, 0.002f, true},
      {"kick and snare alone", true, 0.03f, 0.002f, false},
      {"faint air under them", true, 0.06f, 0.0005f, false},
      {"a lone snare's wires", false, 0.06f, 0.002f, false},
      {"a hat's air over the lone kicks'", true, 0.03f, 0.002f, true, 0.03f, 0.01f, 0.04f},
      {"a lone kick's air", true, 0.03f, 0.002f, false, 0.01f, 0.01f, 0.04f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.3f;
    o.at().deep_mag = 0.3f;
    o.at().low_mid_rise = 0.2f;
    o.at().upper_mid_rise = 0.2f;
    o.at().low_mid_rms_rise = 0.05f;
    o.at().upper_mid_rms_rise = 0.01f;
    o.at().presence_rise = 0.02f;
    o.at().presence_mag = 0.1f;
    o.at().air_mag = c.air_mag;
    o.at().air_rms_rise = c.air_level_rise;
    o.at().air_rise = c.air_share * o.at().deep_rise;
    o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.004f,
                             .kick_found = c.kick,
                             .snare_found = true,
                             .hat_found = true,
                             .lone_kick_air_share = c.lone,
                             .hat_kick_air_share = c.hat_kick};
    std::vector<DrumPiece> want;
    if (c.kick) want.push_back(DrumPiece::kick);
    want.push_back(DrumPiece::snare);
    if (c.want_hat) want.push_back(DrumPiece::closed_hat);
    EXPECT_EQ(o.pieces(context), want) << c.what;
  }
}

TEST(Classification, AHatStruckWithASnareIsReadClosed) {
  // A short, dark hat onset with weak air over upper-mid reads as a pedal hat alone;
  // struck with a snare, those are the snare's body and wires, and the hat is closed.
  struct Case {
    const char* what;
    bool snare;
    std::vector<DrumPiece> want;
  };
  const Case cases[] = {
      {"hat with a snare", true, {DrumPiece::snare, DrumPiece::closed_hat}},
      {"the same hat alone", false, {DrumPiece::pedal_hat}},
  };
  for (const Case& c : cases) {
    Onset o;
    o.wires();
    o.at().presence_rise = 0.02f;
    o.at().air_mag = 0.06f;
    o.at().air_rms_rise = 0.004f;
    o.at().air_rms = 0.1f;
    o.at().upper_mid_rms = 1.0f;
    o.at().centroid_hz = 5000.0f;
    if (c.snare) {
      o.at().deep_rise = 0.3f;
      o.at().deep_mag = 0.3f;
      o.at().low_mid_rise = 0.2f;
      o.at().upper_mid_rise = 0.2f;
      o.at().low_mid_rms_rise = 0.05f;
      o.at().upper_mid_rms_rise = 0.01f;
      o.tail(60.0f, 0.1f, 0.0f, 0.0f);
    }
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.004f,
                             .kick_found = false,
                             .snare_found = true,
                             .hat_found = true};
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      pieces.push_back(h.piece);
    EXPECT_EQ(pieces, c.want) << c.what;
  }
}

TEST(Classification, AnOpenHatStruckWithASnareHoldsOverTheShell) {
  // A snare's wires ring on in the cymbal bands as long as its shell rings, so a closed
  // hat struck with a snare whose shell rings long holds there as an open hat would. An
  // open hat's sustain stands over the shell's: its share of its peak 120-240 ms on
  // (frames 41-61) beats the shell's share of its own.
  struct Case {
    const char* what;
    bool snare;
    float cymbal_hold;  // presence + air 60-240 ms on, of the onset's
    float shell_hold;   // low-mid 60-240 ms on, of the onset's
    DrumPiece want_hat;
  };
  const Case cases[] = {
      {"wires as long as the shell", true, 0.25f, 0.2f, DrumPiece::closed_hat},
      {"an open hat over a ringing shell", true, 0.25f, 0.15f, DrumPiece::open_hat},
      {"an open hat over a short shell", true, 0.25f, 0.02f, DrumPiece::open_hat},
      {"an open hat alone", false, 0.25f, 0.2f, DrumPiece::open_hat},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().presence_mag = 0.1f;
    o.at().air_mag = 0.06f;
    o.at().presence_rise = 0.02f;
    o.at().air_rms_rise = 0.004f;
    o.at().air_rms = 0.1f;
    o.at().upper_mid_rms = 0.05f;
    o.at().centroid_hz = 8000.0f;
    o.at().low_mid_mag = 0.2f;
    if (c.snare) {
      o.at().deep_rise = 0.3f;
      o.at().deep_mag = 0.3f;
      o.at().low_mid_rise = 0.2f;
      o.at().upper_mid_rise = 0.2f;
      o.at().low_mid_rms_rise = 0.05f;
      o.at().upper_mid_rms_rise = 0.01f;
    }
    o.tail(60.0f, 0.1f, 0.0f, c.shell_hold * o.at().low_mid_mag);
    for (std::size_t i = 21; i < o.frames.size(); ++i)
      o.frames[i].presence_mag = c.cymbal_hold * (o.at().presence_mag + o.at().air_mag);
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.004f,
                             .kick_found = false,
                             .snare_found = true,
                             .hat_found = true};
    std::vector<DrumPiece> want;
    if (c.snare) want.push_back(DrumPiece::snare);
    want.push_back(c.want_hat);
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      pieces.push_back(h.piece);
    EXPECT_EQ(pieces, want) << c.what;
  }
}

TEST(Classification, ACrashStruckWithASnareRingsOnInTheTopAir) {
  // A deep snare's body and wires hold the cymbal bands 120-240 ms on (frames 41-61) as
  // a crash's wash would, but under the top air, where the closed hat's tick has died;
  // a crash's wash rings on there too.
  struct Case {
    const char* what;
    float top_air_hold;  // top air 60-240 ms on, of the onset's
    DrumPiece want_cymbal;
  };
  const Case cases[] = {
      {"a closed hat over a deep snare's ring", 0.1f, DrumPiece::closed_hat},
      {"a crash with the snare", 0.5f, DrumPiece::crash},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().presence_mag = 0.1f;
    o.at().air_mag = 0.06f;
    o.at().top_air_mag = 0.05f;
    o.at().presence_rise = 0.02f;
    o.at().air_rms_rise = 0.004f;
    o.at().air_rms = 0.1f;
    o.at().upper_mid_rms = 0.05f;
    o.at().centroid_hz = 8000.0f;
    o.at().low_mid_mag = 0.2f;
    o.at().deep_rise = 0.3f;
    o.at().deep_mag = 0.3f;
    o.at().low_mid_rise = 0.2f;
    o.at().upper_mid_rise = 0.2f;
    o.at().low_mid_rms_rise = 0.05f;
    o.at().upper_mid_rms_rise = 0.01f;
    o.tail(60.0f, 0.1f, 0.0f, 0.1f * o.at().low_mid_mag);
    for (std::size_t i = 21; i < o.frames.size(); ++i) {
      o.frames[i].presence_mag = 0.5f * (o.at().presence_mag + o.at().air_mag);
      o.frames[i].top_air_mag = c.top_air_hold * o.at().top_air_mag;
    }
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.9f,
                             .hat_strength = 0.5f,
                             .hat_level_median = 0.004f,
                             .kick_found = false,
                             .snare_found = true,
                             .hat_found = true};
    std::vector<DrumPiece> pieces;
    for (const ClassifiedHit& h : classify_onset(o.frames, 20, context, 0.62f, kRate))
      pieces.push_back(h.piece);
    EXPECT_EQ(pieces, (std::vector<DrumPiece>{DrumPiece::snare, c.want_cymbal})) << c.what;
  }
}

TEST(Classification, TomsBySizeAndSnaresOtherwise) {
  struct Case {
    float tail_pitch;
    float peakiness;
    DrumPiece want;
    float attack = 0.08f;  // low and low-mid rise each: a tom attack of twice this
    float air = 0.0f;      // air-band rise
  };
  const Case cases[] = {
      {109.0f, 3.0f, DrumPiece::low_tom},
      {110.0f, 3.0f, DrumPiece::mid_tom},
      {151.9f, 3.0f, DrumPiece::mid_tom},
      {152.0f, 3.0f, DrumPiece::high_tom},
      {185.0f, 3.0f, DrumPiece::high_tom},
      {186.0f, 3.0f, DrumPiece::snare, 0.08f, 0.002f},     // a snare's body rings higher than a tom
      {186.0f, 3.0f, DrumPiece::high_tom, 0.08f, 0.001f},  // unless a pure tone: no wires at all
      {250.0f, 3.0f, DrumPiece::high_tom},
      {79.0f, 3.0f, DrumPiece::snare},
      {120.0f, 2.1f, DrumPiece::snare},
      {120.0f, 3.0f, DrumPiece::mid_tom, 0.08f, 0.019f},  // air below 0.12 of 0.16
      {120.0f, 3.0f, DrumPiece::snare, 0.08f, 0.02f},     // the wires' air: a snare
      {120.0f, 3.0f, DrumPiece::mid_tom, 0.051f},         // tom attack 0.102
      {120.0f, 3.0f, DrumPiece::snare, 0.05f},            // a ghost stroke: a snare
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = c.attack;
    o.at().low_mid_rise = c.attack;
    o.at().air_rise = c.air;
    o.at().pitch_peakiness = c.peakiness;
    o.tail(c.tail_pitch, 0.0f, 0.1f, 0.1f);
    o.wires();
    const HitContext context{.kick_strength = 0.3f, .snare_strength = 0.4f, .snare_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), 1u) << c.tail_pitch;
    EXPECT_EQ(hits[0].piece, c.want) << c.tail_pitch << " peakiness " << c.peakiness;
    EXPECT_EQ(hits[0].confidence, c.want == DrumPiece::snare ? 0.55f : 0.4f);
  }
}

TEST(Classification, ALowSwellWithNothingOfTheWiresMovingIsNoSnare) {
  // A stroke only the snare band found, its body rising by 0.08 and its low by `low`,
  // under the upper bands' ring (0.05 over the two frames before). Where nothing of the
  // wires or the stick moves with it, the upper bands neither rising nor falling from a
  // click just before, it is the low end of a ring swelling, and no stroke; a ghost's
  // wires, a clap's body over its low, a stick lifting the upper bands or a beater's click
  // just before are strokes.
  struct Case {
    const char* what;
    float low;        // the deep and low bands' rise
    float upper_mid;  // the upper mid's rise
    float before;     // the upper bands over the two frames before
    float onset;      // the upper bands over the onset window
    bool want_snare;
  };
  const Case cases[] = {
      {"a swell of the ring's low end", 0.16f, 0.0f, 0.05f, 0.05f, false},
      {"a ghost's wires", 0.16f, 0.03f, 0.05f, 0.05f, true},
      {"a clap's body over its low", 0.03f, 0.0f, 0.05f, 0.05f, true},
      {"a stick lifting the upper bands", 0.16f, 0.0f, 0.05f, 0.1f, true},
      {"a beater's click just before", 0.16f, 0.0f, 0.2f, 0.05f, true},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = c.low;
    o.at().low_mid_rise = 0.08f;
    o.at().upper_mid_rise = c.upper_mid;
    o.tail(79.0f, 0.0f, 0.1f, 0.1f);
    o.wires();
    for (std::size_t i = 18; i <= 19; ++i) o.frames[i].presence_mag = c.before;
    for (std::size_t i = 20; i <= 22; ++i) o.frames[i].presence_mag = c.onset;
    const HitContext context{.kick_strength = 0.3f, .snare_strength = 0.4f, .snare_found = true};
    const std::vector<DrumPiece> want =
        c.want_snare ? std::vector<DrumPiece>{DrumPiece::snare} : std::vector<DrumPiece>{};
    EXPECT_EQ(o.pieces(context), want) << c.what;
  }
}

TEST(Classification, ATomsStickIsNoCymbalAgainstTheDrumsWholeAttack) {
  // A tom (low and low-mid rise 0.08 each) with a cymbal-band rise `high`: it is a
  // cymbal only from 0.32 of the drum's attack, a floor tom's deep rise included.
  struct Case {
    float deep_rise;
    float high;
    std::size_t want_hits;
  };
  const Case cases[] = {
      {0.0f, 0.06f, 2},   // 0.06 of 0.16: a hat with the tom
      {0.16f, 0.06f, 1},  // 0.06 of 0.32: the floor tom's stick
      {0.16f, 0.11f, 2},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = c.deep_rise;
    o.at().low_rise = 0.08f;
    o.at().low_mid_rise = 0.08f;
    o.at().presence_rise = c.high;
    o.at().pitch_peakiness = 3.0f;
    o.tail(100.0f, 0.0f, 0.1f, 0.1f);
    o.wires();  // a hat struck with the tom sounds on
    const HitContext context{.kick_strength = 0.3f,
                             .snare_strength = 0.4f,
                             .hat_strength = 0.5f,
                             .snare_found = true,
                             .hat_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), c.want_hits) << c.deep_rise << " " << c.high;
    EXPECT_EQ(hits[0].piece, DrumPiece::low_tom);
    if (c.want_hits == 2) {
      EXPECT_TRUE(is_cymbal(hits[1].piece));
    }
  }
}

TEST(Classification, ATomRingsOnWhereASnaresBodyDies) {
  // A stroke with a tom's pitch, attack and peakiness and no air: its body (low
  // plus low-mid, 0.2 from the frame after the onset) rings to frame `until`. The
  // 100-190 ms span is frames 37-53; a tom holds 0.22 of its peak there.
  struct Case {
    std::size_t until;
    DrumPiece want;
  };
  const Case cases[] = {
      {79, DrumPiece::mid_tom},
      {40, DrumPiece::mid_tom},  // 4 of the 17 frames: a mean of 0.24 of the peak
      {39, DrumPiece::snare},    // 3 of 17: 0.18, the body has died
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.08f;
    o.at().low_mid_rise = 0.08f;
    o.at().pitch_peakiness = 3.0f;
    o.tail(120.0f, 0.0f, 0.1f, 0.1f, c.until);
    o.wires();
    const HitContext context{.kick_strength = 0.3f, .snare_strength = 0.4f, .snare_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), 1u) << c.until;
    EXPECT_EQ(hits[0].piece, c.want) << "rings to frame " << c.until;
  }
}

TEST(Classification, AKickRingingAsATomUnderACrashsWashIsAKick) {
  // The stroke that ends a fill: a kick struck with the crash whose kick-band peak was
  // lost in the floor tom's ring before, so only a snare peak is left, and whose tail
  // (the kick's head under the crash's wash) rings at a tom's pitch. Its head is as
  // deep as the file's kicks', and the air band holds `wash` of its loudest from 23 to
  // 46 ms on (frames 24-27): a crash's wash holding there is a kick's stroke; a stick's
  // air dying there is the tom's, as is a head well under the kicks'.
  struct Case {
    const char* what;
    float head;  // the deep band at the onset, of the kicks' heads
    float wash;
    DrumPiece want;
  };
  const Case cases[] = {
      {"a kick under a crash's wash", 0.9f, 0.9f, DrumPiece::kick},
      {"a floor tom whose stick's air dies", 0.9f, 0.2f, DrumPiece::mid_tom},
      {"a head well under the kicks'", 0.4f, 0.9f, DrumPiece::mid_tom},
  };
  constexpr float kKicksHead = 0.3f;
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.08f;
    o.at().low_mid_rise = 0.08f;
    o.at().pitch_peakiness = 3.0f;
    o.tail(120.0f, 0.0f, 0.1f, 0.1f);
    o.wires();
    for (std::size_t i = 19; i <= 23; ++i) {
      o.frames[i].deep_mag = c.head * kKicksHead;
      o.frames[i].air_mag = 0.01f;
    }
    for (std::size_t i = 24; i <= 27; ++i) o.frames[i].air_mag = c.wash * 0.01f;
    const HitContext context{.kick_strength = 0.3f,
                             .snare_strength = 0.4f,
                             .snare_found = true,
                             .kick_deep_level = kKicksHead,
                             .kick_head_level = kKicksHead};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_FALSE(hits.empty()) << c.what;
    EXPECT_EQ(hits[0].piece, c.want) << c.what;
  }
}

TEST(Classification, ABodyRingingOnOnlyAsARidesWashHoldsIsNoTom) {
  // A stroke with a tom's pitch, attack and peakiness whose body (low plus low-mid, 0.3 at
  // the onset) holds 0.1 through the span a tom's ring is read in, struck into a bed whose
  // body sounds `bed_body` from the take's start. Under a ride's wash (`bed_cymbal`, the
  // cymbal bands sounding through the bed) the ring is what the stroke adds over the
  // wash, and a snare's body under the wash holds too little of its own to be a tom; a
  // bed of the drums' own ring, with no cymbal in it, lends the stroke no such reading.
  // The onset lies at frame 40, past the bed's spans (up to 120 ms, 21 frames, before).
  struct Case {
    const char* name;
    float bed_body;
    float bed_cymbal;
    DrumPiece want;
  };
  const Case cases[] = {
      {"struck out of silence", 0.0f, 0.0f, DrumPiece::mid_tom},
      {"struck under a ride's wash", 0.075f, 0.15f, DrumPiece::snare},
      {"struck into a drum's ring", 0.075f, 0.0f, DrumPiece::mid_tom},
      {"a wash too thin to hold the ring", 0.02f, 0.15f, DrumPiece::mid_tom},
  };
  constexpr std::size_t kAt = 40;
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(120);
    for (std::size_t i = 0; i < kAt; ++i) {
      frames[i].pitch_hz = 120.0f;
      frames[i].low_mag = 0.5f * c.bed_body;
      frames[i].low_mid_mag = 0.5f * c.bed_body;
      frames[i].presence_mag = c.bed_cymbal;
    }
    frames[kAt].low_rise = 0.08f;
    frames[kAt].low_mid_rise = 0.08f;
    frames[kAt].upper_mid_rise = 0.03f;  // the stick's crack
    frames[kAt].pitch_peakiness = 3.0f;
    frames[kAt].presence_mag = 0.1f;
    for (std::size_t i = kAt + 1; i < frames.size(); ++i) {
      const bool onset = i <= kAt + 3;
      frames[i].pitch_hz = 120.0f;
      frames[i].low_mag = onset ? 0.15f : 0.05f;
      frames[i].low_mid_mag = onset ? 0.15f : 0.05f;
      frames[i].presence_mag = i <= kAt + 10 ? 0.05f : c.bed_cymbal;  // the snare's wires
    }
    const HitContext context{.kick_strength = 0.3f, .snare_strength = 0.4f, .snare_found = true};
    const auto hits = classify_onset(frames, kAt, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, AFloorTomRingingAsDeepAsAKickIsATomWithoutTheKickBandsPeak) {
  // A floor tom tuned low: a tom's stick attack (low-mid rise 0.08, deep and low
  // rises `deep` and `low`) and a tail ringing on at 62 Hz, under the tones a tom is
  // told by, its deep band twice its low-mid band as a kick's. Without a kick-band
  // peak it is no kick; without wires, ringing on, its own head in the low bands and
  // its tail shallower than the file's kicks' (`kicks_depth`, 0: unknown), no snare.
  struct Case {
    const char* what;
    DrumPiece want;
    bool kick_found = false, wires = false;
    std::size_t rings_to = 79;
    float kicks_depth = 0.0f, deep = 0.05f, low = 0.08f;
    float kicks_head = 0.0f;  // the file's kicks' deep level (0: unknown)
  };
  const Case cases[] = {
      {"a floor tom", DrumPiece::low_tom},
      {"shallower than the kicks' 2.6", DrumPiece::low_tom, false, false, 79, 2.6f},
      {"wires sound on: a snare", DrumPiece::snare, false, true},
      {"the body dies: a snare", DrumPiece::snare, false, false, 30},
      {"the kick band found its head: a kick", DrumPiece::kick, true},
      {"as deep as the kicks' 2.4: no tom", DrumPiece::snare, false, false, 79, 2.4f},
      {"the low bands the ring's, not its own", DrumPiece::snare, false, false, 79, 0.0f, 0.0f,
       0.035f},
      {"its own kick-band peak, its head 0.5 of the kicks'", DrumPiece::low_tom, true, false, 79,
       2.6f, 0.05f, 0.08f, 0.4f},
      {"its own kick-band peak, its head 0.71 of the kicks'", DrumPiece::kick, true, false, 79,
       2.6f, 0.05f, 0.08f, 0.28f},
      {"its own kick-band peak, as deep as the kicks' tail", DrumPiece::kick, true, false, 79, 2.4f,
       0.05f, 0.08f, 0.4f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = c.deep;
    o.at().deep_mag = 0.2f;
    o.at().low_rise = c.low;
    o.at().low_mid_rise = 0.08f;
    o.at().pitch_peakiness = 1.9f;
    o.tail(62.0f, 0.1f, 0.08f, 0.05f, c.rings_to);
    if (c.wires) o.wires();
    const HitContext context{.kick_strength = c.kick_found ? 0.5f : 0.0f,
                             .snare_strength = 0.4f,
                             .kick_found = c.kick_found,
                             .snare_found = true,
                             .kick_deep_level = c.kicks_head,
                             .kick_tail_depth = c.kicks_depth};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_FALSE(hits.empty()) << c.what;
    EXPECT_EQ(hits[0].piece, c.want) << c.what;
    EXPECT_EQ(hits.size(), 1u) << c.what;
  }
}

TEST(Classification, AFloorTomRingingInTheLowMidInARunOfTomsIsATom) {
  // A miked floor tom ending a fill: a kick-band peak and a head (0.3) as deep as the
  // file's kicks' level (0.35), the snare's wires buzzing with it, its tail pitched at
  // 170 Hz with its low-mid band (0.1) over its deep band (0.03), and its low bands
  // ringing on past a kick's tail at 0.18 of their onset level, where the file's kicks
  // proper keep 0.05 of theirs.
  struct Case {
    const char* what;
    bool want_tom;
    bool in_tom_run = true;
    float pitch = 170.0f;
    float tail_deep = 0.03f;
    float kicks_ring = 0.05f;
  };
  const Case cases[] = {
      {"a floor tom in a run of toms", true},
      {"outside a run of toms", false, false},
      {"its tail pitched in a kick's range", false, true, 110.0f},
      {"its tail deeper than its low mid", false, true, 170.0f, 0.12f},
      {"a ring 2.5 times the kicks'", false, true, 170.0f, 0.03f, 0.072f},
      {"the kicks' ring unknown", false, true, 170.0f, 0.03f, 0.0f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.1f;
    o.at().low_rise = 0.1f;
    o.at().low_mid_rise = 0.08f;
    o.at().pitch_peakiness = 3.0f;
    o.at().deep_mag = 0.3f;
    o.at().low_mag = 0.2f;
    o.tail(c.pitch, c.tail_deep, 0.06f, 0.1f);
    o.wires();
    const HitContext context{.kick_strength = 0.5f,
                             .snare_strength = 0.4f,
                             .kick_found = true,
                             .snare_found = true,
                             .kick_deep_level = 0.35f,
                             .kick_tail_depth = 1.2f,
                             .kick_ring = c.kicks_ring,
                             .in_tom_run = c.in_tom_run};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    ASSERT_FALSE(pieces.empty()) << c.what;
    if (c.want_tom) {
      EXPECT_EQ(pieces.size(), 1u) << c.what;
      EXPECT_TRUE(is_tom(pieces[0])) << c.what;
    } else {
      EXPECT_EQ(pieces[0], DrumPiece::kick) << c.what;
      EXPECT_TRUE(std::ranges::none_of(pieces, is_tom)) << c.what;
    }
  }
}

TEST(Classification, ATomWhoseFundamentalWasCutRingsOnInItsOvertones) {
  // A low tom in a take high-passed near its fundamental: a tom's stick (low 0.06,
  // low-mid 0.16, its crack 0.05 in the mid band, no air, no wires), its body ringing
  // under a tom's share of its peak and its pitch leaping from its overtone to what is
  // left of its fundamental frame by frame; only its low-mid band rings on (0.1 of its
  // onset level), its tail shallow.
  struct Case {
    const char* what;
    bool want_tom;
    float ring = 0.02f;  // the low-mid band through the tail, of 0.2 at the onset
  };
  const Case cases[] = {
      {"its overtones ringing on", true},
      {"its overtones dying with the stroke", false, 0.005f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.01f;
    o.at().low_rise = 0.05f;
    o.at().low_mid_rise = 0.16f;
    o.at().upper_mid_rise = 0.05f;
    o.at().pitch_peakiness = 2.0f;
    o.at().low_mag = 0.1f;
    o.at().low_mid_mag = 0.2f;
    o.tail(205.0f, 0.005f, 0.01f, c.ring);
    const float leaps[] = {205.0f, 90.0f, 160.0f, 120.0f, 230.0f, 70.0f, 140.0f, 185.0f};
    for (std::size_t i = 21; i < o.frames.size(); ++i) o.frames[i].pitch_hz = leaps[i % 8];
    const HitContext context{.kick_strength = 0.3f, .snare_strength = 0.4f, .snare_found = true};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    if (c.want_tom) {
      ASSERT_EQ(pieces.size(), 1u) << c.what;
      EXPECT_TRUE(is_tom(pieces[0])) << c.what;
    } else {
      EXPECT_TRUE(std::ranges::none_of(pieces, is_tom)) << c.what;
    }
  }
}

TEST(Classification, AnElectronicTomsLowThumpWithAKickBandPeakIsATom) {
  // An electronic tom laying a 65 Hz thump under its tone: a kick-band peak, a tom's
  // stick attack with its own low attack (deep 0.15, low 0.1, low-mid 0.08), a tail
  // deep over low-mid as a kick's (depth 2) that dies within 100 ms, and its cymbal
  // bands keeping half their onset level 30-60 ms on. Against the file's kicks (tail
  // depth 15, deep level 0.4) its head (0.12) and its tail are a tom's.
  struct Case {
    const char* what;
    bool want_tom;
    float kicks_head = 0.4f, kicks_depth = 15.0f;
    float high = 0.003f;  // the cymbal bands' rise
    float deep = 0.15f, low = 0.1f;
  };
  const Case cases[] = {
      {"a tom's thump", true},
      {"its head 0.71 of the kicks'", false, 0.17f},
      {"its tail 0.35 of the kicks' depth", false, 0.4f, 5.7f},
      {"the kicks' depth unknown", false, 0.4f, 0.0f},
      {"a snare's noise in its attack, 0.06 of the tom attack", false, 0.4f, 15.0f, 0.011f},
      {"its low attack under half its body's", false, 0.4f, 15.0f, 0.003f, 0.0f, 0.035f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = c.deep;
    o.at().deep_mag = 0.12f;
    o.at().low_rise = c.low;
    o.at().low_mid_rise = 0.08f;
    o.at().presence_rise = c.high;
    o.at().pitch_peakiness = 3.0f;
    o.tail(65.0f, 0.04f, 0.02f, 0.02f, 36);
    o.wires();
    const HitContext context{.kick_strength = 0.5f,
                             .snare_strength = 0.4f,
                             .kick_found = true,
                             .snare_found = true,
                             .kick_deep_level = c.kicks_head,
                             .kick_tail_depth = c.kicks_depth};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    if (c.want_tom) {
      EXPECT_EQ(pieces, std::vector<DrumPiece>{DrumPiece::low_tom}) << c.what;
    } else {
      ASSERT_FALSE(pieces.empty()) << c.what;
      EXPECT_EQ(pieces[0], DrumPiece::kick) << c.what;
      EXPECT_TRUE(std::ranges::none_of(pieces, is_tom)) << c.what;
    }
  }
}

TEST(Classification, AFloorTomRingingOnPastAKicksTailIsATom) {
  // A miked floor tom in a fill: its head (0.3) as deep as the file's kicks' level
  // (0.35, their upper quarter raised by the fill's toms), its stick striking the low-mid
  // band as hard as the low ones, no wires, its ring pitch read at no one tone (its
  // modes beating in a short frame), and its low bands ringing on (0.14, 0.28 of its onset
  // level) past a kick's tail, where the file's kicks proper keep 0.15 of theirs.
  struct Case {
    const char* what;
    bool want_tom;
    float kicks_ring = 0.15f;
    float body = 0.1f;  // the low-mid rise, the low bands' 0.1
    float head = 0.3f;
    std::size_t next_attack = SIZE_MAX;
    bool wires = false;
    float attack = 1.0f;  // the stroke's rises, of a full stroke's
  };
  const Case cases[] = {
      {"a floor tom", true},
      {"the kicks' ring unknown", false, 0.0f},
      {"a ring 1.27 times the kicks'", false, 0.22f},
      {"a beater's attack, 0.7 of the low bands' in the body", false, 0.15f, 0.07f},
      {"a head at the kicks' level", false, 0.15f, 0.1f, 0.35f},
      {"the next attack cutting the span", false, 0.15f, 0.1f, 0.3f, 40},
      {"wires sound on", false, 0.15f, 0.1f, 0.3f, SIZE_MAX, true},
      // Struck softly its attack falls under a loud tom's (a tom attack of 0.075), but its
      // body rings on (0.55 of its onset level 100-190 ms on) as a quiet tom's does.
      {"a floor tom struck softly", true, 0.15f, 0.1f, 0.3f, SIZE_MAX, false, 0.5f},
      {"an attack under a quiet tom's", false, 0.15f, 0.1f, 0.3f, SIZE_MAX, false, 0.3f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = 0.05f * c.attack;
    o.at().low_rise = 0.05f * c.attack;
    o.at().low_mid_rise = c.body * c.attack;
    o.at().presence_rise = 0.01f * c.attack;
    o.at().pitch_peakiness = 3.0f;
    o.at().deep_mag = c.head;
    o.at().low_mag = 0.2f;
    o.tail(70.0f, 0.08f, 0.06f, 0.05f);
    constexpr float kWander[] = {70.0f, 43.0f, 190.0f, 110.0f, 150.0f};
    for (std::size_t i = 21; i < o.frames.size(); ++i) o.frames[i].pitch_hz = kWander[i % 5];
    if (c.wires) o.wires();
    const HitContext context{.kick_strength = 0.5f,
                             .snare_strength = 0.4f,
                             .kick_found = true,
                             .snare_found = true,
                             .next_attack_frame = c.next_attack,
                             .kick_deep_level = 0.35f,
                             .kick_tail_depth = 2.0f,
                             .kick_ring = c.kicks_ring};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    ASSERT_FALSE(pieces.empty()) << c.what;
    if (c.want_tom) {
      EXPECT_EQ(pieces.size(), 1u) << c.what;
      EXPECT_TRUE(is_tom(pieces[0])) << c.what;
    } else {
      EXPECT_EQ(pieces[0], DrumPiece::kick) << c.what;
      EXPECT_TRUE(std::ranges::none_of(pieces, is_tom)) << c.what;
    }
  }
}

TEST(Classification, AHighTomWhoseRingDiesWithItsStrokeIsATom) {
  // A high tom damped short: a stick attack (low-mid rise 0.1, deep and low rises 0.06
  // each: its own thump) and a 300 Hz tone gone by frame 28, under 50 ms, with no kick-
  // band peak. Without wires, air or a crack in the mid band it is a tom; a snare brings
  // one of them, an electronic snare's tone little low attack of its own.
  struct Case {
    const char* what;
    DrumPiece want;
    bool wires = false;
    float air = 0.01f, mid = 0.01f, low = 0.06f;
    float pitch = 300.0f;
    float body = 0.1f;  // the low-mid rise
  };
  const Case cases[] = {
      {"a high tom", DrumPiece::high_tom},
      {"wires sound on", DrumPiece::snare, true},
      {"a snare's air, 0.14 of the tom attack", DrumPiece::snare, false, 0.022f},
      {"a snare's crack, 0.5 of the tom attack", DrumPiece::snare, false, 0.01f, 0.08f},
      {"the low bands 0.4 of the body's", DrumPiece::snare, false, 0.01f, 0.01f, 0.02f},
      {"a tail pitch under a high tom's", DrumPiece::snare, false, 0.01f, 0.01f, 0.06f, 150.0f},
      {"a ghost stroke, tom attack 0.08", DrumPiece::snare, false, 0.005f, 0.01f, 0.03f, 300.0f,
       0.05f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_rise = c.low;
    o.at().low_rise = c.low;
    o.at().low_mid_rise = c.body;
    o.at().air_rise = c.air;
    o.at().upper_mid_rise = c.mid;
    o.at().pitch_peakiness = 3.0f;
    o.tail(c.pitch, 0.0f, 0.02f, 0.1f, 28);
    if (c.wires) o.wires();
    const HitContext context{.kick_strength = 0.3f, .snare_strength = 0.4f, .snare_found = true};
    EXPECT_EQ(o.pieces(context), std::vector<DrumPiece>{c.want}) << c.what;
  }
}

TEST(Classification, ABodyRingingOnAtOnePitchWithoutWiresIsATom) {
  // A loud stroke whose attack fails the tom's attack rules (its stick brings 0.2 of
  // the tom attack to the air band, its onset is not peaky): its body (low plus
  // low-mid) rings on at `pitch` to frame `until`, every other frame at `other` Hz
  // where that differs. A tom's body rings on at one pitch without wires, a kick's
  // head falls through the deep band; below 65 Hz a steady kick-like ring stays the
  // kick's.
  struct Case {
    const char* name;
    float pitch;
    DrumPiece want;
    bool kick = false;  // a kick-band peak and a deep, kick-like tail
    bool wires = false;
    std::size_t until = 79;
    float other = 0.0f;
    float click = 0.0f;  // a cymbal-band peak and rise
    float dying = 0.0f;  // from frame 22 on, the low-mid's level, the low band gone
  };
  const Case cases[] = {
      {"a tom", 120.0f, DrumPiece::mid_tom},
      {"a floor tom below 80 Hz", 66.0f, DrumPiece::low_tom},
      {"a steady ring below 65 Hz", 62.0f, DrumPiece::snare},
      {"a floor tom with a kick-band peak", 95.0f, DrumPiece::low_tom, true},
      {"an electronic low tom with a kick-band peak", 68.0f, DrumPiece::low_tom, true},
      {"a kick's steady ring", 60.0f, DrumPiece::kick, true},
      {"a kick's falling head", 95.0f, DrumPiece::kick, true, false, 79, 60.0f},
      {"a snare's wires", 120.0f, DrumPiece::snare, false, true},
      {"a ring wandering between two tones", 120.0f, DrumPiece::snare, false, false, 79, 180.0f},
      // Its modes beating in the short frame: every other frame 9 Hz (10 %) off,
      // within half a 21.5 Hz bin.
      {"a low tom's ring wandering within half a bin", 90.0f, DrumPiece::low_tom, false, false, 79,
       99.0f},
      {"a ring wandering by a bin", 90.0f, DrumPiece::snare, false, false, 79, 112.0f},
      {"a kick's head wandering within half a bin", 90.0f, DrumPiece::kick, true, false, 79, 99.0f},
      // A floor tom's ring read at its fundamental and its overtone by turns.
      {"a ring at a tom's fundamental and overtone", 66.0f, DrumPiece::low_tom, false, false, 79,
       190.0f},
      // The same ring with its overtone read on more frames: still the floor tom.
      {"a tom's overtone and fundamental", 190.0f, DrumPiece::low_tom, false, false, 79, 66.0f},
      {"two tones read on too few frames", 66.0f, DrumPiece::snare, false, false, 38, 190.0f},
      {"two tones further apart than a membrane's modes", 66.0f, DrumPiece::snare, false, false, 79,
       240.0f},
      {"8 frames of ring after the onset window", 120.0f, DrumPiece::mid_tom, false, false, 31},
      {"7 frames", 120.0f, DrumPiece::snare, false, false, 30},
      {"its stick's click, no cymbal", 120.0f, DrumPiece::mid_tom, false, false, 79, 0.0f, 0.1f},
      // A drum machine's snare: a pitched body gone before 100 ms under a noise burst
      // in the presence band, too short to sound on as wires.
      {"a body dying under a snare's noise", 170.0f, DrumPiece::snare, false, false, 31, 0.0f,
       0.1f},
      // An electronic kick whose head is a tone at a low tom's pitch, struck with that
      // snare: its body dies as fast under the snare's noise.
      {"a kick's tone dying under a snare's noise", 68.0f, DrumPiece::kick, true, false, 31, 0.0f,
       0.1f},
      {"an electronic snare's tone above the toms", 215.0f, DrumPiece::snare},
      // An electronic kick whose head is a tone at a low tom's pitch, struck alone: its
      // body dies at once while its head rings on in the deep band, ten times as deep
      // as the beater's overtones left in the low mid.
      {"a kick's tone ringing on in the deep band alone", 68.0f, DrumPiece::kick, true, false, 79,
       0.0f, 0.0f, 0.02f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.1f;
    o.at().low_mid_rise = 0.1f;
    o.at().air_rise = 0.04f;
    o.at().upper_mid_rise = 0.02f;
    o.at().pitch_peakiness = 2.0f;
    o.at().low_mag = 0.15f;
    o.at().low_mid_mag = 0.15f;
    if (c.kick) {
      o.at().deep_mag = 0.3f;
      o.at().deep_rise = 0.3f;
    }
    o.tail(c.pitch, c.kick ? 0.2f : 0.0f, 0.1f, 0.1f, c.until);
    if (c.other > 0.0f)
      for (std::size_t i = 22; i <= c.until; i += 2) o.frames[i].pitch_hz = c.other;
    if (c.dying > 0.0f)
      for (std::size_t i = 22; i <= c.until; ++i) {
        o.frames[i].low_mag = 0.0f;
        o.frames[i].low_mid_mag = c.dying;
      }
    if (c.wires) o.wires();
    o.at().presence_rise = c.click;
    // A kick-band stroke is as deep as the file's kicks and its tail as deep as
    // theirs: a tom's steady ring still rules the kick out.
    const HitContext context{.kick_strength = c.kick ? 0.9f : 0.0f,
                             .snare_strength = 0.4f,
                             .hat_strength = 0.5f,
                             .kick_found = c.kick,
                             .snare_found = true,
                             .hat_found = c.click > 0.0f,
                             .kick_deep_level = c.kick ? 0.3f : 0.0f,
                             .kick_tail_depth = c.kick ? 2.0f : 0.0f};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_FALSE(hits.empty()) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
    if (c.want != DrumPiece::kick) {
      EXPECT_EQ(hits.size(), 1u) << c.name;
    }
  }
}

// The file's kicks' head level and tail depth, as the soft-kick tests read them.
constexpr float kSoftKicksHead = 0.1f;
constexpr float kSoftKicksTailDepth = 0.35f;

// A stroke with a kick-band peak whose head sounds `head` of the file's kicks' (under
// the share a kick is told by alone), rising over the low and mid bands as a kick's.
Onset soft_kick_stroke(float head) {
  Onset o;
  o.at().deep_mag = head * kSoftKicksHead;
  o.at().deep_rise = head * kSoftKicksHead;
  o.at().low_rise = 0.05f;
  o.at().low_mid_rise = 0.03f;
  o.at().upper_mid_rise = 0.02f;
  o.at().pitch_peakiness = 2.0f;
  return o;
}

// Whether the stroke, read against the file's kicks with a snare peak beside the
// kick's, is written with exactly one kick.
bool written_as_one_kick(const Onset& o, bool hats = false) {
  HitContext context{.kick_strength = 0.9f,
                     .snare_strength = 0.4f,
                     .kick_found = true,
                     .snare_found = true,
                     .kick_deep_level = 0.1f,
                     .kick_head_level = kSoftKicksHead,
                     .kick_tail_depth = kSoftKicksTailDepth};
  if (hats) {
    context.hat_strength = 0.5f;
    context.hat_level_median = 0.05f;
    context.hat_level_p90 = 0.05f;
    context.hat_found = true;
  }
  return std::ranges::count(o.pieces(context), DrumPiece::kick) == 1;
}

TEST(Classification, ASoftKickUnderARidesWashRingsOnAsTheFilesKicks) {
  // A stroke with a kick-band peak whose head sounds 0.7 of the file's kicks' (under the
  // share a kick is told by alone) and whose tail keeps their depth, its pitch read at
  // `pitch`. A ride's wash over a feathered kick puts the tail's pitch at the pitch band's
  // top, where no drum's tone is read; a snare's body rings at its own pitch above a
  // kick's range. Under the wash a kick feathered softer still (its head `head` of the
  // kicks') is a kick too.
  const PercussionBands bands = PercussionBands::make(kRate);
  const float band_top = static_cast<float>(bands[PercussionBands::pitch].hi) * bands.bin_width_hz;
  struct Case {
    const char* name;
    float pitch;
    bool want_kick;
    float head = 0.7f;  // of the file's kicks' head
  };
  const Case cases[] = {
      {"the tail's pitch at the band's top", band_top, true},
      {"a snare's body ringing above a kick's range", 250.0f, false},
      {"a tone a bin under the band's top", band_top - bands.bin_width_hz, false},
      {"a feathered kick under the wash", band_top, true, 0.45f},
      {"a feathered head ringing at a tone", band_top - bands.bin_width_hz, false, 0.45f},
  };
  for (const Case& c : cases) {
    Onset o = soft_kick_stroke(c.head);
    o.tail(c.pitch, 0.04f, 0.04f, 0.12f);
    o.wires();  // the ride's wash sounds on
    EXPECT_EQ(written_as_one_kick(o), c.want_kick) << c.name;
  }
}

TEST(Classification, AFeatheredKickRingingAsDeepAsTheFilesKicksIsAKick) {
  // A stroke with a kick-band peak whose head sounds `head` of the file's kicks' (under the
  // share a kick is told by alone) and whose tail rings at the kick's own tone, its depth
  // `depth` of the file's kicks' tail depth. An unmuffled kick feathered under a ride keeps
  // its ring's depth however softly it is struck; a tail shallower than the kicks' holds
  // more low mid than a kick alone rings with, and tells nothing of its head.
  struct Case {
    const char* name;
    float head;   // of the file's kicks' head
    float depth;  // of the file's kicks' tail depth
    bool want_kick;
  };
  const Case cases[] = {
      {"a feathered kick ringing as deep as the kicks", 0.5f, 1.2f, true},
      {"a feathered kick ringing just as deep", 0.5f, 1.0f, true},
      {"a feathered head over a shallower tail", 0.5f, 0.9f, false},
      {"a head as the kicks' over a shallower tail", 0.7f, 0.9f, true},
  };
  constexpr float kTailLowMid = 0.12f;
  for (const Case& c : cases) {
    Onset o = soft_kick_stroke(c.head);
    o.tail(80.0f, c.depth * kSoftKicksTailDepth * kTailLowMid, 0.04f, kTailLowMid);
    o.wires();  // the ride's wash sounds on
    EXPECT_EQ(written_as_one_kick(o), c.want_kick) << c.name;
  }
}

TEST(Classification, ASofterKickUnderARidesWashKeepsLessOfTheKicksDepth) {
  // A stroke with a kick-band peak whose head sounds `head` of the file's kicks' (under the
  // share a kick is told by alone), its tail at the kick's own tone and `depth` of the
  // file's kicks' tail depth. The ride's wash fills the tail's low mid as loudly over a
  // feathered kick as over a loud one, so the softer kick keeps less of the kicks' depth;
  // a snare struck alone under the ride fills its tail's low mid with its body.
  struct Case {
    const char* name;
    float head;   // of the file's kicks' head
    float depth;  // of the file's kicks' tail depth
    bool want_kick;
    bool wash = true;  // the ride's wash sounds before the stroke, over the drums' ring
    // What sounds over the stroke: the wash alone, the file's hats with it, or the file's
    // hats and the ride's ping and sustain (the cymbal then reads as a ride).
    enum class Over { wash, hats, ride } over = Over::wash;
    float pitch = 80.0f;  // the tail's pitch: the kick's own tone
  };
  using enum Case::Over;
  const Case cases[] = {
      {"a feathered kick under the wash", 0.75f, 0.74f, true},
      {"a feathered kick whose tail keeps the depth of a softer head", 0.75f, 0.55f, false},
      {"a head at the least kick share, its depth followed down", 0.65f, 0.53f, true},
      {"a snare's body filling the tail", 0.75f, 0.25f, false},
      {"struck into a drum's ring, no wash", 0.75f, 0.74f, false, false},
      // Under the least share a kick is told by, a kick of a jazz groove feathered under
      // the ride still rings as deep as the kicks' would at that share; under a closed
      // hat, or struck into a drum's ring, the head decides as before.
      {"a kick feathered under the ride's ping", 0.5f, 0.7f, true, true, ride},
      {"a feathered head under the ride over a shallower tail", 0.5f, 0.55f, false, true, ride},
      {"a snare's body filling the tail under the ride", 0.5f, 0.25f, false, true, ride},
      {"a feathered head under a closed hat", 0.5f, 0.7f, false, true, hats},
      {"a feathered head under the ride, struck into a drum's ring", 0.5f, 0.7f, false, false,
       ride},
      // The pedal's chick closing with the ride takes the tail's pitch above a kick's
      // range; the depth still tells the kick from a snare's body.
      {"a kick feathered under the ride and the pedal's chick", 0.5f, 0.7f, true, true, ride,
       220.0f},
      {"a snare's body under the ride and the pedal's chick", 0.5f, 0.25f, false, true, ride,
       220.0f},
  };
  constexpr float kTailLowMid = 0.12f;
  constexpr float kBedBody = 0.01f;  // what rings before the stroke
  for (const Case& c : cases) {
    Onset o = soft_kick_stroke(c.head);
    o.tail(c.pitch, c.depth * kSoftKicksTailDepth * kTailLowMid, 0.04f, kTailLowMid);
    o.wires();  // the ride's wash sounds on
    if (c.over == ride) o.ride_wash();
    for (std::size_t i = 0; i < 20; ++i) {
      o.frames[i].low_mag = kBedBody;
      o.frames[i].presence_mag = c.wash ? kBedBody : 0.0f;
    }
    EXPECT_EQ(written_as_one_kick(o, c.over != wash), c.want_kick) << c.name;
  }
}

TEST(Classification, ADeepStrokeUnderARidesWashReadAsNothingElseIsAKick) {
  // A stroke with a kick-band peak, too soft and its tail too shallow to be read as the
  // file's kicks, that rises most in the deep band and is read as no other piece; its
  // tail's pitch read at `pitch`. Under a ride's wash the tail reads the pitch band's top,
  // no tone of its own: the stroke is the kick it rises as, as with a tail in a kick's
  // range. A tail ringing at a tone above a kick's range is the snare's body.
  const PercussionBands bands = PercussionBands::make(kRate);
  const float band_top = static_cast<float>(bands[PercussionBands::pitch].hi) * bands.bin_width_hz;
  struct Case {
    const char* name;
    float pitch;
    DrumPiece want;
  };
  const Case cases[] = {
      {"the tail's pitch at the band's top", band_top, DrumPiece::kick},
      {"a tail in a kick's range", 90.0f, DrumPiece::kick},
      {"a tone a bin under the band's top", band_top - bands.bin_width_hz, DrumPiece::snare},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().deep_mag = 0.08f;
    o.at().deep_rise = 0.08f;
    o.at().low_rise = 0.03f;
    o.at().low_mid_rise = 0.02f;
    o.at().upper_mid_rise = 0.01f;
    o.tail(c.pitch, 0.02f, 0.03f, 0.06f);
    const HitContext context{.kick_strength = 0.9f,
                             .kick_found = true,
                             .kick_deep_level = 0.2f,
                             .kick_head_level = 0.2f,
                             .kick_tail_depth = 1.0f};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, ABusCompressorsReleaseAfterTheBackbeatIsNoStroke) {
  // A candidate only the kick band found, read as no other piece (the snare of the
  // stroke above: a kick-band peak, too soft to be the file's kicks, its tail ringing at
  // a tone over a kick's range), 29 frames (168 ms) after a backbeat's snare (its snare
  // bands at 1.0, dying away), bringing `share` of that level to the snare bands. A bus
  // compressor squeezed down by the backbeat lets the room swell back up about then: a
  // fifth of the backbeat's level, where a ghost stroke struck there brings more.
  const PercussionBands bands = PercussionBands::make(kRate);
  const float band_top = static_cast<float>(bands[PercussionBands::pitch].hi) * bands.bin_width_hz;
  struct Case {
    const char* name;
    float share;
    bool want_snare;
  };
  const Case cases[] = {
      {"the release's swell at 0.21 of the backbeat", 0.21f, false},
      {"a ghost stroke at 0.30 of the backbeat", 0.30f, true},
  };
  constexpr std::size_t kAt = 50, kBackbeat = kAt - 29;
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(120);
    for (std::size_t i = kBackbeat; i < kAt; ++i) {
      const float ring = std::max(0.1f, 1.0f - 0.05f * static_cast<float>(i - kBackbeat));
      frames[i].low_mid_mag = 0.6f * ring;
      frames[i].upper_mid_mag = 0.4f * ring;
    }
    frames[kAt].deep_mag = 0.08f;
    frames[kAt].deep_rise = 0.08f;
    frames[kAt].low_rise = 0.03f;
    frames[kAt].low_mid_rise = 0.02f;
    frames[kAt].upper_mid_rise = 0.01f;
    frames[kAt].low_mid_mag = 0.6f * c.share;
    frames[kAt].upper_mid_mag = 0.4f * c.share;
    for (std::size_t i = kAt + 1; i < frames.size(); ++i) {
      frames[i].pitch_hz = band_top - bands.bin_width_hz;
      frames[i].deep_mag = 0.02f;
      frames[i].low_mag = 0.03f;
      frames[i].low_mid_mag = 0.06f;
    }
    const HitContext context{.kick_strength = 0.9f,
                             .kick_found = true,
                             .kick_deep_level = 0.2f,
                             .kick_head_level = 0.2f,
                             .kick_tail_depth = 1.0f};
    const auto hits = classify_onset(frames, kAt, context, 0.62f, kRate);
    if (!c.want_snare) {
      EXPECT_TRUE(hits.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].piece, DrumPiece::snare) << c.name;
  }
}

TEST(Classification, ALowRingCutShortByTheNextStrokeShowsNoTom) {
  // A stroke with a kick-band peak whose body rings on at `pitch`, the next attack at
  // frame 20 + `next_after` (a sixteenth at 180 BPM is about 14 frames). A kick's shell
  // rings as steadily as a floor tom's head for the few frames a double kick leaves it;
  // only a ring read on into a tom's span (100 ms, 17 frames, on) tells the tom.
  struct Case {
    const char* name;
    float pitch;
    std::size_t next_after;
    bool in_tom_run;
    DrumPiece want;
  };
  const Case cases[] = {
      {"a kick's ring cut by the next stroke a sixteenth on", 80.0f, 13, false, DrumPiece::kick},
      {"a floor tom ringing on into a tom's span", 80.0f, 25, false, DrumPiece::low_tom},
      {"a floor tom of a fill cut by the next tom", 80.0f, 13, true, DrumPiece::low_tom},
      {"a tom pitched above a kick's head, cut short", 150.0f, 13, false, DrumPiece::mid_tom},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.1f;
    o.at().low_mid_rise = 0.1f;
    o.at().air_rise = 0.04f;
    o.at().upper_mid_rise = 0.02f;
    o.at().pitch_peakiness = 2.0f;
    o.at().low_mag = 0.15f;
    o.at().low_mid_mag = 0.15f;
    o.at().deep_mag = 0.3f;
    o.at().deep_rise = 0.3f;
    o.tail(c.pitch, 0.2f, 0.1f, 0.1f, 79);
    const HitContext context{.kick_strength = 0.9f,
                             .snare_strength = 0.4f,
                             .hat_strength = 0.5f,
                             .kick_found = true,
                             .snare_found = true,
                             .next_attack_frame = 20 + c.next_after,
                             .kick_deep_level = 0.3f,
                             .kick_tail_depth = 2.0f,
                             .in_tom_run = c.in_tom_run};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_FALSE(hits.empty()) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, ASnaresWiresBuzzingWithATomsRingAreNoWiresOfItsOwn) {
  // A stroke whose body (low plus low-mid) rings on at one pitch, 0.2 from the frame
  // after the onset to frame `until`, and whose cymbal bands keep `buzz` of their
  // onset peak 30-60 ms on (frames 25-30). A miked tom sets the snare's wires
  // buzzing with its ring; a snare's body dies with its stroke while its wires sound
  // on over it. A pure tone's leakage into the cymbal bands dies with the tone as
  // wires would sound on, but at a trace of the body's level.
  struct Case {
    const char* name;
    float buzz;
    DrumPiece want;
    float onset_body = 0.15f;  // the low and low-mid levels at the onset, each
    std::size_t until = 79;
    bool kick = false;  // a kick-band peak, its head as deep as the file's kicks
    bool in_tom_run = false;
    float cymbal = 0.1f;  // the cymbal bands' onset level (the air attack 0.4 of it)
  };
  const Case cases[] = {
      {"a tom's ring buzzing the snare", 0.35f, DrumPiece::mid_tom},
      // A fill's toms keep the wires buzzing from tom to tom, louder than one tom alone;
      // outside a run that is a snare's wires, and in one a snare's still sound harder.
      {"a fill's tom buzzing the snare hard", 0.6f, DrumPiece::mid_tom, 0.15f, 79, false, true},
      {"the same buzz outside a run of toms", 0.6f, DrumPiece::snare},
      {"a snare's wires in a run of toms", 0.8f, DrumPiece::snare, 0.15f, 79, false, true},
      {"a run's stroke whose body is dead by 100 ms", 0.6f, DrumPiece::snare, 0.15f, 36, false,
       true},
      {"no buzz", 0.0f, DrumPiece::mid_tom},
      {"the body dead by 100 ms: a snare's wires", 0.35f, DrumPiece::snare, 0.15f, 36},
      // The body keeps 0.4 of its onset level 30-60 ms on, the cymbal bands more
      // than 0.7 of that.
      {"the cymbal bands outlasting the body", 0.35f, DrumPiece::snare, 0.25f},
      {"half the onset peak: wires", 0.5f, DrumPiece::snare, 0.1f},
      // A kick's head rings on too, and steady at 70 Hz; its beater and the hats
      // sound in the cymbal bands.
      {"a kick as deep as the file's kicks", 0.35f, DrumPiece::kick, 0.15f, 79, true},
      // An electronic tom's pure tone, its body dead by 100 ms, its cymbal bands 0.001
      // of its body; a snare's wires under a kick's loud body still reach 0.01 of it.
      {"a pure tone's leakage", 0.5f, DrumPiece::mid_tom, 0.15f, 36, false, false, 0.0003f},
      {"faint wires under a loud body", 0.5f, DrumPiece::snare, 0.15f, 36, false, false, 0.003f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.1f;
    o.at().low_mid_rise = 0.1f;
    o.at().air_rise = 0.4f * c.cymbal;
    o.at().upper_mid_rise = 0.02f;
    o.at().pitch_peakiness = 2.0f;
    o.at().low_mag = c.onset_body;
    o.at().low_mid_mag = c.onset_body;
    if (c.kick) {
      o.at().deep_mag = 0.3f;
      o.at().deep_rise = 0.3f;
    }
    o.tail(c.kick ? 70.0f : 120.0f, c.kick ? 0.2f : 0.0f, 0.1f, 0.1f, c.until);
    o.at().presence_mag = c.cymbal;
    for (std::size_t i = 21; i <= 30; ++i) o.frames[i].presence_mag = c.cymbal * c.buzz;
    const HitContext context{.kick_strength = c.kick ? 0.9f : 0.0f,
                             .snare_strength = 0.4f,
                             .kick_found = c.kick,
                             .snare_found = true,
                             .kick_deep_level = c.kick ? 0.3f : 0.0f,
                             .kick_tail_depth = c.kick ? 2.0f : 0.0f,
                             .in_tom_run = c.in_tom_run};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_FALSE(hits.empty()) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, ASoftSnaresNoiseUnderItsWiresIsNoTomsStick) {
  // A hands hit struck with little air and crack (0.05 and 0.1 of its tom attack, 0.2),
  // its body ringing on at 160 Hz, its cymbal bands keeping 0.8 of their onset peak
  // 30-60 ms on (wires) and rising by `presence` at the onset. A soft snare may strike as
  // a tom's stick does, but its head and wires bring a snare's noise into the cymbal
  // bands; a tom's stick brings a trace, and without wires the ring tells a tom.
  struct Case {
    const char* name;
    float presence;
    float held;  // of the cymbal bands' onset peak, 30-60 ms on
    DrumPiece want;
    float deep_rise = 0.0f;
    float attack = 0.1f;  // each of the low and low-mid rises
    bool wanders = false;  // the ring reads 120 and 180 Hz by turns: no one pitch
    float centroid_hz = 1500.0f;  // at the onset
    float wash = 0.0f;  // the presence band's level the hop before the onset
  };
  const Case cases[] = {
      {"a snare's noise under its wires", 0.03f, 0.8f, DrumPiece::snare},
      {"a stick's trace under wires", 0.005f, 0.8f, DrumPiece::high_tom},
      {"the same noise without wires", 0.03f, 0.0f, DrumPiece::high_tom},
      // A snare's head sounds above the deep band; a tom's may put its fundamental there.
      {"a tom's head rising in the deep band", 0.03f, 0.8f, DrumPiece::high_tom, 0.1f},
      // A ghost (tom attack 0.102) in the ring of a kick: a deep rise of 0.12 of its tom
      // attack, its noise 0.22 of it; a soft tom's stick brings a trace (0.13), and a
      // floor tom struck as softly rises in the deep band by its whole tom attack.
      {"a ghost's noise over a deep rise", 0.0125f, 0.8f, DrumPiece::snare, 0.0125f, 0.051f},
      {"a soft tom's trace over a deep rise", 0.0033f, 0.8f, DrumPiece::high_tom, 0.0125f,
       0.051f},
      {"a soft floor tom's head in the deep band", 0.0125f, 0.8f, DrumPiece::high_tom, 0.1f,
       0.051f},
      // A ghost struck with a hat in a big room: its noise 0.13 of its tom attack, the
      // room's bloom 0.15 in the deep band, and the room's tail ringing on at no one
      // pitch. Over a ring at one pitch the same attack is a soft tom's.
      {"a ghost's noise in a room's wandering tail", 0.0033f, 0.8f, DrumPiece::snare, 0.0153f,
       0.051f, true},
      {"the same noise over a ring at one pitch", 0.0033f, 0.8f, DrumPiece::high_tom, 0.0153f,
       0.051f},
      // A ghost whose hat struck a hop beside it took its attack away sounds as bright as
      // the hat and wires, whatever pitch the room's tail settles on.
      {"a bright ghost over a ring at one pitch", 0.0033f, 0.8f, DrumPiece::snare, 0.0153f,
       0.051f, false, 3700.0f},
      // Struck into a crash's wash the same stroke sounds as bright, but its cymbal
      // bands rise by a trace (0.13) of what was ringing there already.
      {"the same stroke in a crash's wash", 0.0033f, 0.8f, DrumPiece::high_tom, 0.0153f,
       0.051f, false, 3700.0f, 0.1f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = c.attack;
    o.at().low_mid_rise = c.attack;
    o.at().air_rise = 0.01f;
    o.at().upper_mid_rise = 0.02f;
    o.at().presence_rise = c.presence;
    o.at().deep_rise = c.deep_rise;
    o.at().pitch_peakiness = 2.5f;
    o.at().centroid_hz = c.centroid_hz;
    o.frames[19].presence_mag = c.wash;
    o.at().low_mag = 0.15f;
    o.at().low_mid_mag = 0.15f;
    o.tail(c.wanders ? 120.0f : 160.0f, 0.0f, 0.1f, 0.1f);
    if (c.wanders)
      for (std::size_t i = 22; i <= 79; i += 2) o.frames[i].pitch_hz = 180.0f;
    o.at().presence_mag = 0.1f;
    for (std::size_t i = 21; i <= 30; ++i) o.frames[i].presence_mag = 0.1f * c.held;
    const HitContext context{.snare_strength = 0.4f, .snare_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_FALSE(hits.empty()) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, AFillsTomBuzzingTheSnareWithoutACrackIsNoWires) {
  // A stroke whose body rings on at 120 Hz as a tom's (0.2 from the frame after the
  // onset to frame `until`) and whose cymbal bands keep 0.75 of their onset peak 30-60
  // ms on (frames 25-30), a snare's share even in a run of toms. A close-miked tom sets
  // the snare's wires buzzing that loud, but its attack brings almost nothing to the air band,
  // where a snare's wires crack with its stroke: in a fill's run of toms an air attack of 0.025 of
  // the tom attack is a tom's buzz, 0.2 a snare's crack. Outside a run, and where the body dies by
  // 100 ms, the cymbal bands stay wires.
  struct Case {
    const char* name;
    float air;
    bool in_tom_run;
    DrumPiece want;
    std::size_t until = 79;
  };
  const Case cases[] = {
      {"a fill's tom buzzing the snare", 0.005f, true, DrumPiece::mid_tom},
      {"a snare's crack in the air band", 0.04f, true, DrumPiece::snare},
      {"outside a run of toms", 0.005f, false, DrumPiece::snare},
      {"the body dead by 100 ms", 0.005f, true, DrumPiece::snare, 36},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.1f;
    o.at().low_mid_rise = 0.1f;
    o.at().air_rise = c.air;
    o.at().upper_mid_rise = 0.02f;
    o.at().pitch_peakiness = 2.0f;
    o.at().low_mag = 0.15f;
    o.at().low_mid_mag = 0.15f;
    o.tail(120.0f, 0.0f, 0.1f, 0.1f, c.until);
    o.at().presence_mag = 0.1f;
    for (std::size_t i = 21; i <= 30; ++i) o.frames[i].presence_mag = 0.075f;
    const HitContext context{
        .snare_strength = 0.4f, .snare_found = true, .in_tom_run = c.in_tom_run};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_FALSE(hits.empty()) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, ATomsAirFromTheSnaresBuzzIsNoWires) {
  // A tom stroke whose air attack (0.2 of its tom attack) is over a stick's share, as
  // a miked tom's is where the snare buzzes with it, and whose ring reads 120 and 180
  // Hz by turns (no one pitch, so only its attack, pitch and ring tell a tom). Its
  // cymbal bands rise 0.07 (0.35 of its tom attack) and keep `buzz` of their onset
  // peak 30-60 ms on.
  struct Case {
    const char* name;
    float buzz;
    DrumPiece want;
    std::size_t want_hits;
    float mid = 0.02f;  // the upper-mid attack (a snare's crack)
  };
  const Case cases[] = {
      {"the cymbal bands buzzing with the tom's ring", 0.35f, DrumPiece::mid_tom, 1},
      {"the cymbal bands dying at once", 0.0f, DrumPiece::mid_tom, 1},
      {"a snare's wires sounding on", 0.6f, DrumPiece::snare, 1},
      {"a miked tom's stick, 0.5 of the tom attack in the mid band", 0.35f, DrumPiece::mid_tom, 1,
       0.1f},
      {"a snare's crack, 0.7 of the tom attack", 0.35f, DrumPiece::snare, 1, 0.14f},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.1f;
    o.at().low_mid_rise = 0.1f;
    o.at().air_rise = 0.04f;
    o.at().presence_rise = 0.03f;
    o.at().upper_mid_rise = c.mid;
    o.at().pitch_peakiness = 3.0f;
    o.at().low_mag = 0.15f;
    o.at().low_mid_mag = 0.15f;
    o.tail(120.0f, 0.0f, 0.1f, 0.1f);
    for (std::size_t i = 22; i <= 79; i += 2) o.frames[i].pitch_hz = 180.0f;
    o.at().presence_mag = 0.1f;
    for (std::size_t i = 21; i <= 30; ++i) o.frames[i].presence_mag = 0.1f * c.buzz;
    const HitContext context{.kick_strength = 0.3f,
                             .snare_strength = 0.4f,
                             .hat_strength = 0.5f,
                             .snare_found = true,
                             .hat_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), c.want_hits) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, AQuietTomWhoseBodyRingsOnIsATom) {
  // A soft stroke (a tom attack of `attack`, under a full tom stroke's 0.1) whose
  // body rings on at 120 Hz without wires to frame `until`. A ghost snare's pitched
  // body may show no wires either, but it dies with its stroke.
  struct Case {
    const char* name;
    float attack;
    std::size_t until;
    DrumPiece want;
  };
  const Case cases[] = {
      {"a quiet tom ringing on", 0.07f, 79, DrumPiece::mid_tom},
      {"a quiet stroke whose body dies by 100 ms", 0.07f, 36, DrumPiece::snare},
      {"a ghost stroke ringing on", 0.04f, 79, DrumPiece::snare},
      {"a full tom stroke", 0.2f, 79, DrumPiece::mid_tom},
  };
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.5f * c.attack;
    o.at().low_mid_rise = 0.5f * c.attack;
    o.at().upper_mid_rise = 0.005f;
    o.at().pitch_peakiness = 2.0f;
    o.at().low_mag = 0.15f;
    o.at().low_mid_mag = 0.15f;
    o.tail(120.0f, 0.0f, 0.1f, 0.1f, c.until);
    const HitContext context{.kick_strength = 0.3f, .snare_strength = 0.4f, .snare_found = true};
    const auto hits = classify_onset(o.frames, 20, context, 0.62f, kRate);
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].piece, c.want) << c.name;
  }
}

TEST(Classification, AnElectronicTomWhoseToneIsSweptDownIsATom) {
  // An electronic tom: a stick's attack with a noise click in the cymbal bands (air
  // `air` of the 0.2 tom attack) that dies within 25 ms, and a body (low plus low-mid)
  // ringing on to frame `until` at a tone swept from `from` down to `to` Hz over the
  // 190 ms after the onset (frames 24-53), every other frame `wobble` Hz off the sweep
  // as a low tom's modes beat in the short frame. A tom whose tone glides down rings
  // at no one pitch; a snare's falling tone dies with its stroke, a kick's falls into
  // the deep band.
  struct Case {
    const char* name;
    float from, to;
    bool want_tom;
    float air = 0.03f;
    float wobble = 0.0f;
    std::size_t until = 79;
    bool wires = false;
    bool kick = false;        // a kick-band peak and a deep head and tail
    float kicks_deep = 0.0f;  // the file's kicks' deep level (0: unknown)
    float attack = 0.2f;      // the tom attack (low plus low-mid rise)
    float crest = 0.0f;       // the click building to this level 5 frames on (0: at once)
    float after = 0.0f;       // what the cymbal bands keep past that crest, to frame 45
  };
  const Case cases[] = {
      {"a high tom swept from 320 to 200 Hz", 320.0f, 200.0f, true},
      {"a high tom whose click brings 1.5 times its attack", 320.0f, 200.0f, true, 0.3f},
      {"a floor tom swept from 190 to 150 Hz", 190.0f, 150.0f, true, 0.03f, 9.0f},
      // A high tom's tone swept down into the body bands from above them brings them
      // a share of its stroke.
      {"a high tom bringing 0.04 to the body bands", 320.0f, 200.0f, true, 0.03f, 0.0f, 79, false,
       false, 0.0f, 0.04f},
      {"a stroke bringing 0.025 to them", 320.0f, 200.0f, false, 0.03f, 0.0f, 79, false, false,
       0.0f, 0.025f},
      {"a floor tom whose pitch wobbles by a bin", 190.0f, 150.0f, false, 0.03f, 30.0f},
      {"a snare's tone falling as its body dies", 320.0f, 160.0f, false, 0.3f, 0.0f, 36},
      {"a tone falling by less than a tom's sweep", 300.0f, 268.0f, false, 0.3f, 40.0f},
      {"an electronic kick swept into the deep band", 120.0f, 52.0f, false, 0.03f, 0.0f, 79, false,
       true},
      {"a kick as deep as the file's kicks, swept to 70 Hz", 120.0f, 70.0f, false, 0.03f, 0.0f, 79,
       false, true, 0.3f},
      {"a tone falling under a snare's wires", 190.0f, 150.0f, false, 0.03f, 0.0f, 79, true},
      // A floor tom's click building over the frames after the onset: 30-60 ms on it
      // still keeps most of what it held in the onset window, but it dies past its crest.
      {"a floor tom whose click crests 30 ms on", 190.0f, 150.0f, true, 0.03f, 0.0f, 79, false,
       false, 0.0f, 0.2f, 0.18f},
      {"a click building into wires that sound on past it", 190.0f, 150.0f, false, 0.03f, 0.0f, 79,
       false, false, 0.0f, 0.2f, 0.18f, 0.09f},
  };
  constexpr std::size_t kFirst = 24, kLast = 53;
  for (const Case& c : cases) {
    Onset o;
    o.at().low_rise = 0.5f * c.attack;
    o.at().low_mid_rise = 0.5f * c.attack;
    o.at().air_rise = c.air;
    o.at().presence_rise = c.air;
    o.at().upper_mid_rise = 0.03f;
    o.at().pitch_peakiness = 3.0f;
    o.at().low_mag = 0.15f;
    o.at().low_mid_mag = 0.15f;
    o.at().presence_mag = 0.1f;
    o.frames[21].presence_mag = 0.05f;  // the click, gone before wires would sound
    if (c.crest > 0.0f) {
      for (std::size_t i = 20; i <= 25; ++i)
        o.frames[i].presence_mag = c.crest * static_cast<float>(i - 19) / 6.0f;
      for (std::size_t i = 26; i <= 45; ++i)
        o.frames[i].presence_mag =
            std::max(c.crest * std::pow(0.7f, static_cast<float>(i - 25)), c.after);
    }
    o.tail(c.to, c.kick ? 0.2f : 0.0f, 0.1f, 0.1f, c.until);
    if (c.kick) {
      o.at().deep_rise = 0.3f;
      o.at().deep_mag = 0.3f;
    }
    for (std::size_t i = 21; i <= std::min(kLast, c.until); ++i) {
      const float along = static_cast<float>(std::max(i, kFirst) - kFirst) / (kLast - kFirst);
      o.frames[i].pitch_hz = c.from + (c.to - c.from) * along + (i % 2 == 0 ? c.wobble : 0.0f);
    }
    if (c.wires) o.wires();
    const HitContext context{.kick_strength = c.kick ? 0.9f : 0.3f,
                             .snare_strength = 0.4f,
                             .hat_strength = 0.5f,
                             .kick_found = c.kick,
                             .snare_found = true,
                             .hat_found = true,
                             .kick_deep_level = c.kicks_deep};
    const std::vector<DrumPiece> pieces = o.pieces(context);
    ASSERT_FALSE(pieces.empty()) << c.name;
    EXPECT_EQ(is_tom(pieces[0]), c.want_tom) << c.name;
    // The click is the tom's stick, no hat struck with it.
    if (c.want_tom) {
      EXPECT_EQ(pieces.size(), 1u) << c.name;
    }
  }
}

TEST(Classification, ArticulationsAndDurations) {
  std::vector<PercussionFrame> frames(80);
  struct Case {
    DrumPiece piece;
    std::uint8_t velocity;
    float presence_flatness;
    Articulation want;
  };
  const Case cases[] = {
      {DrumPiece::snare, 48, 1.0f, Articulation::ghost},
      {DrumPiece::snare, 49, 1.0f, Articulation::normal},
      {DrumPiece::snare, 112, 1.0f, Articulation::accent},
      {DrumPiece::kick, 48, 1.0f, Articulation::normal},
      {DrumPiece::kick, 111, 1.0f, Articulation::normal},
      {DrumPiece::ride, 120, 0.3f, Articulation::bell},
      {DrumPiece::ride, 120, 0.42f, Articulation::accent},
      {DrumPiece::crash, 60, 0.3f, Articulation::normal},
  };
  for (const Case& c : cases) {
    frames[20].presence_flatness = c.presence_flatness;
    EXPECT_EQ(hit_articulation(c.piece, c.velocity, frames, 20, kRate), c.want) << int(c.velocity);
  }

  // A hit on the last frame measures one hop and is raised to 28 ms; a ringing
  // kick runs to the end of its 210 ms window, one that dies at once lasts a hop.
  EXPECT_EQ(hit_duration_ms(DrumPiece::snare, frames, 79, kRate), 28u);
  std::vector<PercussionFrame> ringing(80);
  for (PercussionFrame& f : ringing) f.deep_mag = 1.0f;
  EXPECT_EQ(hit_duration_ms(DrumPiece::kick, ringing, 10, kRate), 203u);  // 35 hops
  EXPECT_EQ(hit_duration_ms(DrumPiece::kick, ringing, 77, kRate), 28u);   // 2 hops left: 12 ms
  std::vector<PercussionFrame> crash(200);
  for (PercussionFrame& f : crash) f.air_mag = 1.0f;
  EXPECT_EQ(hit_duration_ms(DrumPiece::crash, crash, 0, kRate), 644u);  // 111 hops
}

TEST(Classification, CymbalKindsBySustain) {
  // The summary's presence and air levels decide between ride and hi-hats once
  // the crash signature is absent; the sustain comes from the frames after it.
  struct Case {
    float sustain;  // presence + air level 60..145 ms after, over the onset's
    float centroid_hz;
    DrumPiece want;
    float presence_rms = 0.1f;    // q = 0.2: no ride by presence
    float late = -1.0f;           // the level from frame 41 on (-1: the sustain's)
    std::size_t last = SIZE_MAX;  // the last frame the sustains may read
    bool kick = false;            // struck with a kick
    float wash = 0.0f;            // the level before the onset (frames 12-19)
    float ring = 0.0f;            // a kick's boom before the onset (frames 12-19)
  };
  const Case cases[] = {
      {0.21f, 8000.0f, DrumPiece::open_hat},
      {0.05f, 5000.0f, DrumPiece::pedal_hat},
      {0.1f, 5000.0f, DrumPiece::closed_hat},
      {0.05f, 8000.0f, DrumPiece::closed_hat},
      // With the ride's presence (q = 1): a closed hat's sustain in a room's reverb
      // is no ride yet; a ride sustains 0.3 or more.
      {0.29f, 8000.0f, DrumPiece::open_hat, 0.5f},
      {0.3f, 8000.0f, DrumPiece::ride, 0.5f},
      // A closed hat's sizzle dies by 120-240 ms (frames 41-61) where an open hat's
      // still rings, however alike their 60-145 ms sustains (frames 30-45).
      {0.28f, 8000.0f, DrumPiece::closed_hat, 0.1f, 0.06f},
      {0.28f, 8000.0f, DrumPiece::open_hat, 0.1f, 0.2f},
      // A bright ride (its presence half its air, q = 0.5) sustains as an open hat, but
      // its ping stands over its wash, which holds on; an open hat's ring keeps its level.
      {0.24f, 8000.0f, DrumPiece::ride, 0.25f, 0.2f},
      {0.4f, 8000.0f, DrumPiece::open_hat, 0.25f, 0.3f},
      // A next attack at frame 27 leaves no sustain to read: no pedal hat is told by
      // a short sustain it did not read.
      {0.05f, 5000.0f, DrumPiece::closed_hat, 0.1f, -1.0f, 25},
      // Nor with a kick, whose sound is the onset's dark centroid and upper-mid.
      {0.05f, 5000.0f, DrumPiece::closed_hat, 0.1f, -1.0f, SIZE_MAX, true},
      // Struck into a crash's wash, a closed hat's sustain is the wash's; an open hat
      // keeps its own above it (0.21 of its rise here).
      {0.3f, 8000.0f, DrumPiece::closed_hat, 0.1f, -1.0f, SIZE_MAX, false, 0.3f},
      {0.45f, 8000.0f, DrumPiece::open_hat, 0.1f, -1.0f, SIZE_MAX, false, 0.3f},
      // A long kick's boom still ringing under the hat darkens its onset as a kick
      // struck with it does: the hat was struck closed. A pedal's chick over a kick's
      // faint ring is still the pedal's.
      {0.05f, 5000.0f, DrumPiece::closed_hat, 0.1f, -1.0f, SIZE_MAX, false, 0.0f, 1.0f},
      {0.05f, 5000.0f, DrumPiece::pedal_hat, 0.1f, -1.0f, SIZE_MAX, false, 0.0f, 0.2f},
      // A ride whose ping stands far over its wash (q = 1, a closed hat's sustain) still
      // rings when the next stroke comes, 80 frames (464 ms) on; a closed hat's sizzle
      // has died long before.
      {0.15f, 8000.0f, DrumPiece::ride, 0.5f, 0.08f, 100, true},
      {0.15f, 8000.0f, DrumPiece::closed_hat, 0.5f, 0.01f, 100, true},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(120);
    for (std::size_t i = 12; i < 20; ++i) frames[i].presence_mag = c.wash;
    for (std::size_t i = 12; i < 20; ++i) frames[i].deep_mag = c.ring;
    frames[20].presence_mag = 1.0f;
    for (std::size_t i = 21; i < 80; ++i)
      frames[i].presence_mag = i >= 41 && c.late >= 0.0f ? c.late : c.sustain;
    PercussionFrame summary = frames[20];
    summary.centroid_hz = c.centroid_hz;
    summary.upper_mid_rms = 1.0f;
    summary.air_rms = 0.5f;
    summary.presence_rms = c.presence_rms;
    summary.presence_flatness = 0.9f;
    EXPECT_EQ(cymbal_kind(frames, 20, summary, 0.02f, c.kick, kRate, c.last), c.want)
        << c.sustain << " " << c.last;
    if (c.last != SIZE_MAX) continue;
    if (c.late < 0.0f) {
      EXPECT_FLOAT_EQ(sustain_ratio(frames, 20, 60.0, 145.0, kRate).first, c.sustain);
    } else {
      ASSERT_GE(sustain_ratio(frames, 20, 60.0, 145.0, kRate).first, 0.2f);  // as an open hat's
      EXPECT_FLOAT_EQ(sustain_ratio(frames, 20, 120.0, 240.0, kRate).first, c.late);
    }
  }
}

TEST(Classification, AnOpenHatsHoldIsReadUpToThePedalsChoke) {
  // A hat at frame 20 (peak 1) ringing at 0.3 of it, the cymbal bands from frame
  // `cut` on falling by `fall` a frame: the pedal closes an open hat at once, with no
  // attack of its own, where a sizzle or a wash fades. The 120-240 ms hold (frames
  // 41-61) is read up to the choke.
  struct Case {
    const char* what;
    std::size_t cut;
    float fall;
    DrumPiece want;
  };
  const Case cases[] = {
      {"choked 160 ms on", 48, 0.0f, DrumPiece::open_hat},
      {"choked 140 ms on", 44, 0.2f, DrumPiece::open_hat},
      {"fading by a fifth a frame from 120 ms", 41, 0.8f, DrumPiece::closed_hat},
      {"choked before the hold is read", 38, 0.0f, DrumPiece::closed_hat},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    frames[20].presence_mag = 1.0f;
    float level = 0.3f;
    for (std::size_t i = 21; i < 80; ++i) {
      if (i >= c.cut) level *= c.fall;
      frames[i].presence_mag = level;
    }
    PercussionFrame summary = frames[20];
    summary.centroid_hz = 8000.0f;
    summary.upper_mid_rms = 1.0f;
    summary.presence_rms = 0.1f;  // q = 0.2: no ride by presence
    summary.air_rms = 0.5f;
    summary.presence_flatness = 0.9f;
    EXPECT_EQ(cymbal_kind(frames, 20, summary, 0.02f, false, kRate), c.want) << c.what;
  }
}

TEST(Classification, ARideUnderARidesSustainIsToldByItsWashHoldingOn) {
  // A cymbal at frame 20 (peak 1) with a ride's presence, whose 60-145 ms sustain
  // (frames 30-45) lies under a ride's 0.3, as where a ride's ping stands far over its
  // wash or a closed hat rings in a room: its level `early` over frames 21-40, `late`
  // from frame 41 (120 ms) on. A ride's wash holds on over 120-240 ms (frames 41-61);
  // a closed hat's sizzle dies. Cut short by a next attack (frame `last`), the span
  // keeps only its louder first part and is read against a higher share. Struck into
  // another cymbal's ring (frames 12-19 at `before`), what holds on is that ring's.
  struct Case {
    const char* what;
    float early, late;
    std::size_t last;
    DrumPiece want;
    float before = 0.0f;
    bool with_snare = false;
  };
  const Case cases[] = {
      {"the wash holds 0.71 of the sustain", 0.24f, 0.15f, SIZE_MAX, DrumPiece::ride},
      {"it holds 0.59, read to the span's end", 0.24f, 0.12f, SIZE_MAX, DrumPiece::ride},
      {"it holds 0.59, cut short", 0.24f, 0.12f, 47, DrumPiece::closed_hat},
      {"it holds 0.65, cut short", 0.24f, 0.135f, 47, DrumPiece::ride},
      {"the sizzle dies to 0.48 of it", 0.26f, 0.1f, SIZE_MAX, DrumPiece::closed_hat},
      {"too little sustain for a ride", 0.2f, 0.12f, SIZE_MAX, DrumPiece::closed_hat},
      {"struck into a ring as loud as its sustain", 0.24f, 0.15f, SIZE_MAX,
       DrumPiece::closed_hat, 0.22f},
      // Cut short, the span's head holds an open hat's ring: a ride struck into its
      // own wash keeps little of its own over it, an open hat lays its ring over it.
      {"cut short, little of its own over its wash", 0.26f, 0.2f, 47, DrumPiece::ride, 0.1f},
      {"cut short, its own ring over the wash", 0.3f, 0.29f, 47, DrumPiece::open_hat, 0.05f},
      // A snare's ring fills the level before and after a cymbal struck with it.
      {"cut short, little of its own, with a snare", 0.26f, 0.2f, 47, DrumPiece::open_hat, 0.1f,
       true},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    for (std::size_t i = 12; i < 20; ++i) frames[i].presence_mag = c.before;
    frames[20].presence_mag = 1.0f;
    for (std::size_t i = 21; i < 80; ++i) frames[i].presence_mag = i <= 40 ? c.early : c.late;
    PercussionFrame summary = frames[20];
    summary.centroid_hz = 8000.0f;
    summary.upper_mid_rms = 1.0f;
    summary.presence_rms = 0.5f;  // q = 1: a ride's presence
    summary.air_rms = 0.5f;
    summary.presence_flatness = 0.9f;
    const float sustain = sustain_ratio(frames, 20, 60.0, 145.0, kRate, c.last).first;
    ASSERT_LT(sustain, 0.3f) << c.what;
    EXPECT_EQ(cymbal_kind(frames, 20, summary, 0.02f, false, kRate, c.last, c.with_snare), c.want)
        << c.what;
  }
}

TEST(Classification, ACymbalFarOverTheTakesHatsIsACrashWhereItsHoldIsUnread) {
  // A cymbal at frame 20 whose wash holds `wash` of its onset's level (0.8, under what
  // a crash's wash holds up to the next attack); its presence-plus-air rise over the
  // take's loud cymbal attacks (their 90th percentile, `p90`).
  struct Case {
    const char* what;
    float rise, p90;
    std::size_t last;  // the last frame the sustains may read
    bool kick;
    DrumPiece want;
    float wash = 0.8f;
  };
  constexpr std::size_t kNextAttack = 35;  // 87 ms on: the 120-240 ms hold unread
  const Case cases[] = {
      {"twice the hats, a kick a sixteenth on", 0.04f, 0.02f, kNextAttack, true, DrumPiece::crash},
      {"twice the hats, on its own", 0.04f, 0.02f, kNextAttack, false, DrumPiece::crash},
      {"a loud hat, within the hats", 0.03f, 0.02f, kNextAttack, true, DrumPiece::closed_hat},
      // Where the hold is read, it decides: this one's sizzle is gone by 120 ms.
      {"twice the hats, its hold read", 0.04f, 0.02f, SIZE_MAX, true, DrumPiece::closed_hat},
      // A take of faint cymbals is read against a floor of 0.015.
      {"over faint hats", 0.02f, 0.005f, kNextAttack, true, DrumPiece::closed_hat},
      {"over the floor", 0.03f, 0.005f, kNextAttack, true, DrumPiece::crash},
      // A closed hat struck with a kick and a snare rises over the hats by their crack
      // and click, and dies with them before the next attack: no crash's wash.
      {"twice the hats, dying at once", 0.04f, 0.02f, kNextAttack, true, DrumPiece::closed_hat,
       0.08f},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    frames[20].presence_mag = 1.0f;
    for (std::size_t i = 21; i < 80; ++i) frames[i].presence_mag = i <= 40 ? c.wash : 0.05f;
    PercussionFrame summary = frames[20];
    summary.presence_rise = c.rise;
    summary.centroid_hz = 8000.0f;
    summary.upper_mid_rms = 1.0f;
    summary.presence_rms = 0.1f;  // q = 0.2: no ride, no crash by presence
    summary.air_rms = 0.5f;
    summary.presence_flatness = 0.9f;
    EXPECT_EQ(cymbal_kind(frames, 20, summary, c.p90, c.kick, kRate, c.last), c.want) << c.what;
  }
}

TEST(Classification, ARideHoldsItsAirWhereAClosedHatsDies) {
  // The presence band rings on at a ride's sustain (0.3 of the onset's level, as a
  // snare's ring or a room keeps it under a closed hat); the air band decides. Its
  // level over frames 21-40 and over 41 on: the 60-145 ms span (frames 30-45)
  // takes both, the 120-240 ms span (frames 41-61) the later one alone.
  struct Case {
    float air_early, air_late;
    DrumPiece want;
  };
  const Case cases[] = {
      {0.0f, 0.0f, DrumPiece::ride},        // no air at all: nothing decays
      {0.2f, 0.2f, DrumPiece::ride},        // a ride's wash holds
      {0.2f, 0.085f, DrumPiece::ride},      // of (11 x 0.2 + 5 x 0.085) / 16: 0.52
      {0.2f, 0.078f, DrumPiece::open_hat},  // 0.48: the sizzle dies
      {0.2f, 0.02f, DrumPiece::open_hat},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    frames[20].presence_mag = 2.0f;
    for (std::size_t i = 21; i < 80; ++i) {
      frames[i].presence_mag = 0.6f;
      frames[i].air_mag = i <= 40 ? c.air_early : c.air_late;
    }
    PercussionFrame summary = frames[20];
    summary.centroid_hz = 8000.0f;
    summary.presence_rms = 0.5f;  // q = 1: a ride's presence
    summary.air_rms = 0.5f;
    summary.upper_mid_rms = 1.0f;
    summary.presence_flatness = 0.9f;
    ASSERT_GE(sustain_ratio(frames, 20, 60.0, 145.0, kRate).first, 0.3f);
    EXPECT_EQ(cymbal_kind(frames, 20, summary, 0.02f, false, kRate), c.want)
        << c.air_early << " then " << c.air_late;
  }
}

TEST(Classification, ARideRisesOutOfTheWashBeforeIt) {
  // A ride's sustain and presence (as above, its air holding); the presence level of
  // frames 12-19 before its onset at frame 20, over the onset's peak of 2.
  struct Case {
    float before;
    DrumPiece want;
    std::size_t quiet_frame = 0;  // a frame at a tenth of the peak, when not 0
  };
  const Case cases[] = {
      {0.0f, DrumPiece::ride},
      {0.49f, DrumPiece::ride},  // the stroke before has faded
      // A hat inside a ring: no ride, and no open hat, its sustain under the ring
      // it was struck into.
      {0.51f, DrumPiece::closed_hat},
      {0.8f, DrumPiece::closed_hat},
      {0.8f, DrumPiece::ride, 12},        // the quiet before the stroke, 8 frames
      {0.8f, DrumPiece::closed_hat, 11},  // 9 frames before: too far
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(80);
    for (std::size_t i = 11; i < 20; ++i) frames[i].presence_mag = c.before * 2.0f;
    if (c.quiet_frame != 0) frames[c.quiet_frame].presence_mag = 0.2f;
    frames[20].presence_mag = 2.0f;
    for (std::size_t i = 21; i < 80; ++i) {
      frames[i].presence_mag = 0.6f;
      frames[i].air_mag = 0.2f;
    }
    PercussionFrame summary = frames[20];
    summary.centroid_hz = 8000.0f;
    summary.presence_rms = 0.5f;
    summary.air_rms = 0.5f;
    summary.upper_mid_rms = 1.0f;
    summary.presence_flatness = 0.9f;
    EXPECT_EQ(cymbal_kind(frames, 20, summary, 0.02f, false, kRate), c.want)
        << c.before << " quiet at " << c.quiet_frame;
  }
}

TEST(Classification, AnOpenHatBarelyOverACrashsWashIsToldByItsAirRingingBright) {
  // A hat struck at frame 40 into a crash's wash whose presence and air stand at 1.2
  // and 0.4 over frames 31-39, after `earlier` times that over frames 0-30. Past the
  // onset the cymbal level holds 1.5 on, under the level before, as the wash decays
  // under whatever the hat adds: its own sustain reads nothing. What the air holds
  // there tells an open hat's bright ring from a closed hat's sizzle dying into a
  // darkening wash.
  struct Case {
    float onset_presence;  // the onset's air is 0.5
    float air_after;       // the presence after is 1.5 less this
    float earlier;
    DrumPiece want;
    const char* what;
  };
  const Case cases[] = {
      {1.5f, 0.6f, 1.25f, DrumPiece::open_hat, "its ring brightens the wash: open"},
      {1.5f, 0.4f, 1.25f, DrumPiece::closed_hat, "the air as the wash's: closed"},
      {1.5f, 0.3f, 1.25f, DrumPiece::closed_hat, "the wash darkening: closed"},
      // A level holding before the hat is no crash's decaying wash.
      {1.5f, 0.6f, 1.0f, DrumPiece::closed_hat, "a level that holds: no wash to read"},
      // Rising 1.6 times the wash or more, the hat's own sustain is read over it, and
      // its air beside that wash's tells nothing more.
      {2.4f, 0.6f, 1.25f, DrumPiece::closed_hat, "a hat standing over the wash: its own sustain"},
  };
  for (const Case& c : cases) {
    std::vector<PercussionFrame> frames(100);
    for (std::size_t i = 0; i < 40; ++i) {
      const float scale = i <= 30 ? c.earlier : 1.0f;
      frames[i].presence_mag = 1.2f * scale;
      frames[i].air_mag = 0.4f * scale;
    }
    frames[40].presence_mag = c.onset_presence;
    frames[40].air_mag = 0.5f;
    for (std::size_t i = 41; i < 100; ++i) {
      frames[i].presence_mag = 1.5f - c.air_after;
      frames[i].air_mag = c.air_after;
    }
    PercussionFrame summary = frames[40];
    summary.centroid_hz = 8000.0f;
    summary.presence_rms = 0.5f;
    summary.air_rms = 0.5f;
    summary.upper_mid_rms = 1.0f;
    summary.presence_flatness = 0.9f;
    EXPECT_EQ(cymbal_kind(frames, 40, summary, 0.02f, false, kRate), c.want) << c.what;
  }
}

}  // namespace
}  // namespace onset

