#include "zephyne/service/transcription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "drum_takes.h"

namespace zephyne {
namespace {

using onset::DrumPiece;
using onset::DrumScore;
using onset::DrumScoreEvent;

DrumScore score_of(float tempo, std::vector<std::pair<std::uint64_t, DrumPiece>> hits,
                   std::uint64_t duration_ms = 90) {
  DrumScore s;
  s.tempoBpm = tempo;
  int n = 0;
  for (auto [ms, piece] : hits) {
    DrumScoreEvent e;
    e.id = "h" + std::to_string(++n);
    e.timestampMs = ms;
    e.durationMs = duration_ms;
    e.piece = piece;
    s.events.push_back(e);
  }
  return s;
}

std::vector<std::uint64_t> times_of(const DrumScore& s) {
  std::vector<std::uint64_t> t;
  for (const DrumScoreEvent& e : s.events) t.push_back(e.timestampMs);
  return t;
}

TEST(PhaseAlignedQuantizer, SnapsToTheHitsPhaseUnlessItIsNearAGridLine) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    DrumScore score;
    std::uint8_t subdivisions;
    float strength;
    std::vector<std::uint64_t> times;
  };
  const Case cases[] = {
      {"3 ms after each line: plain grid",
       score_of(120, {{3, DrumPiece::kick}, {128, DrumPiece::snare}, {253, DrumPiece::closed_hat}}),
       4,
       1.0f,
       {0, 125, 250}},
      {"a 40 ms phase is kept",
       score_of(120, {{40, DrumPiece::kick}, {170, DrumPiece::snare}, {285, DrumPiece::kick}}),
       4,
       1.0f,
       {40, 165, 290}},
      {"kicks and snares weigh twice",
       score_of(120, {{30, DrumPiece::kick}, {155, DrumPiece::kick}, {60, DrumPiece::ride}}),
       4,
       1.0f,
       {35, 35, 160}},
      {"500 BPM quantizes at 320",
       score_of(500, {{0, DrumPiece::kick}, {190, DrumPiece::kick}, {370, DrumPiece::kick}}),
       1,
       1.0f,
       {0, 188, 375}},
      {"strength 0 keeps the times",
       score_of(120, {{3, DrumPiece::kick}, {130, DrumPiece::snare}, {40, DrumPiece::ride}}),
       4,
       0.0f,
       {3, 40, 130}},
      {"half strength moves half way to the 9 ms grid",
       score_of(120, {{3, DrumPiece::kick}, {140, DrumPiece::snare}}),
       4,
       0.5f,
       {6, 137}},
      {"a NaN strength counts as 1",
       score_of(120, {{3, DrumPiece::kick}, {128, DrumPiece::snare}}),
       4,
       nan,
       {0, 125}},
  };
  for (const Case& c : cases) {
    const auto out = quantize_phase_aligned(c.score, c.subdivisions, c.strength);
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(times_of(*out), c.times) << c.what;
  }
  const auto fast = quantize_phase_aligned(score_of(500, {{0, DrumPiece::kick}}), 1, 1.0f);
  EXPECT_EQ(fast->tempoBpm, 320.0f);
}

TEST(PhaseAlignedQuantizer, DurationsBecomeWholeStepsOfAtLeastOne) {
  struct Case {
    std::uint64_t duration;
    float strength;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0, 1.0f, 125}, {10, 1.0f, 125}, {300, 1.0f, 250}, {0, 0.5f, 63}, {200, 0.0f, 200}};
  for (const Case& c : cases) {
    const auto out = quantize_phase_aligned(
        score_of(120, {{40, DrumPiece::kick}, {165, DrumPiece::snare}}, c.duration), 4, c.strength);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->events[0].durationMs, c.expected) << c.duration << " at " << c.strength;
  }
}

TEST(PhaseAlignedQuantizer, RefusesSubdivisionsOutsideOneToSixteen) {
  for (std::uint8_t s : {0, 17, 255}) {
    const auto out = quantize_phase_aligned(score_of(120, {{3, DrumPiece::kick}}), s, 1.0f);
    ASSERT_FALSE(out) << int(s);
    EXPECT_EQ(out.error(), "quantization subdivisions must be between 1 and 16");
  }
  EXPECT_TRUE(quantize_phase_aligned(score_of(120, {}), 16, 1.0f));
}

// A 136 BPM half-time shuffle as the tempo estimate reads it, at 68 BPM: every hit
// on a triplet eighth of 136 (147 ms), hats on the shuffle, ghost snares on the
// middle triplets, kicks on the "let"s, the backbeat on beat 3, a few ms of human
// timing. On a straight 1/16 grid at 68 BPM (220.6 ms) the hits spread evenly over
// three phases, so their mean phase says nothing.
struct PlayedHit {
  double ms;
  DrumPiece piece;
  bool downbeat;
};
std::vector<PlayedHit> triplet_half_time_groove(int bars) {
  constexpr double kTriplet = 60000.0 / 136.0 / 3.0;
  const int jitter[] = {3, -2, 4, -4, 1, -3, 2, 0, -1, 4, -2, 3, 1};
  std::vector<PlayedHit> hits;
  int n = 0;
  const auto add = [&](int bar, int i, DrumPiece piece) {
    const double ms = (12 * bar + i) * kTriplet + 40.0 + jitter[n++ % 13];
    hits.push_back({ms, piece, i == 0 || i == 6});
  };
  for (int bar = 0; bar < bars; ++bar) {
    for (int i : {0, 2, 3, 5, 6, 8, 9, 11}) add(bar, i, DrumPiece::closed_hat);
    for (int i : {1, 4, 7, 10}) add(bar, i, DrumPiece::snare);  // ghosts
    for (int i : {0, 5, 11}) add(bar, i, DrumPiece::kick);
    add(bar, 6, DrumPiece::snare);
  }
  return hits;
}

DrumScore score_of_played(float tempo, const std::vector<PlayedHit>& played) {
  DrumScore s;
  s.tempoBpm = tempo;
  for (std::size_t i = 0; i < played.size(); ++i) {
    DrumScoreEvent e;
    e.id = "p" + std::to_string(i);
    e.timestampMs = static_cast<std::uint64_t>(std::llround(played[i].ms));
    e.durationMs = 90;
    e.piece = played[i].piece;
    s.events.push_back(e);
  }
  return s;
}

// How far each played hit lies from the nearest quantized hit of its piece, ms.
std::vector<double> hit_moves(const std::vector<PlayedHit>& played, const DrumScore& out) {
  std::vector<double> moves;
  for (const PlayedHit& p : played) {
    double best = 1e9;
    for (const DrumScoreEvent& e : out.events)
      if (e.piece == p.piece) best = std::min(best, std::abs(double(e.timestampMs) - p.ms));
    moves.push_back(best);
  }
  return moves;
}

TEST(PhaseAlignedQuantizer, TripletsReadAtHalfTempoKeepTheirBeatsOnTheDefaultGrid) {
  const std::vector<PlayedHit> played = triplet_half_time_groove(4);
  const AnalysisOptions defaults;
  const auto out =
      quantize_phase_aligned(score_of_played(68.0f, played),
                             steps_per_beat(defaults.quantize_grid()), defaults.quantizeStrength);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->events.size(), played.size());
  const std::vector<double> moves = hit_moves(played, *out);
  for (std::size_t i = 0; i < played.size(); ++i) {
    // The triplets are not folded onto the straight sixteenths (two hats of one
    // step would land on one time), and the downbeats stay where they were played.
    EXPECT_LE(moves[i], 20.0) << "hit " << i << " at " << played[i].ms;
  }
  const auto is_downbeat = [](const PlayedHit& p) { return p.downbeat; };
  EXPECT_EQ(std::count_if(played.begin(), played.end(), is_downbeat), 4 * 4);
}

TEST(PhaseAlignedQuantizer, StraightSixteenthsStayOnTheStraightGrid) {
  // A funk bar at 100 BPM (16ths of 150 ms), a little late and loose: the triplet
  // twin fits it worse, so the user's 1/16 grid with its 20 ms phase holds.
  std::vector<std::pair<std::uint64_t, DrumPiece>> hits;
  const int jitter[] = {2, -3, 4, 0, -2, 3, -4, 1};
  for (int i = 0; i < 16; ++i)
    hits.push_back({std::uint64_t(20 + 150 * i + jitter[i % 8]), DrumPiece::closed_hat});
  for (int i : {0, 3, 6, 10}) hits.push_back({std::uint64_t(20 + 150 * i), DrumPiece::kick});
  for (int i : {4, 12}) hits.push_back({std::uint64_t(20 + 150 * i), DrumPiece::snare});
  const auto out = quantize_phase_aligned(score_of(100, hits), 4, 1.0f);
  ASSERT_TRUE(out);
  for (const DrumScoreEvent& e : out->events) EXPECT_EQ((e.timestampMs - 20) % 150, 0u) << e.id;
}

TEST(PhaseAlignedQuantizer, HitsThatShareNoPhaseKeepThePlainGrid) {
  // On a 1/4 grid at 120 BPM (500 ms) these hits sit at a third and two thirds of a
  // step as well as on it: their weighted mean points a quarter step late (125 ms),
  // where no hit is, and they agree on it only 0.19 of the way. Shifting the grid
  // there would move the downbeat kick to 125 ms.
  const DrumScore score = score_of(120, {{0, DrumPiece::kick},
                                         {333, DrumPiece::ride},
                                         {1000, DrumPiece::ride},
                                         {1167, DrumPiece::kick},
                                         {1333, DrumPiece::ride},
                                         {2167, DrumPiece::kick}});
  const auto out = quantize_phase_aligned(score, 1, 1.0f);
  ASSERT_TRUE(out);
  // The kick at 1167 would land on the ride at 1000: it stops half way there, less
  // half an event's width (1167 - (167 - 45) / 2 = 1106).
  EXPECT_EQ(times_of(*out), (std::vector<std::uint64_t>{0, 500, 1000, 1106, 1500, 2000}));
}

TEST(PhaseAlignedQuantizer, SeparateStrokesNeverMergeNorMovePastHalfTheirGap) {
  struct Case {
    const char* what;
    DrumScore score;
    std::uint8_t subdivisions;
    float strength;
  };
  std::vector<std::pair<std::uint64_t, DrumPiece>> metal, roll;
  for (int i = 0; i < 48; ++i) {  // 16th kicks at 180 BPM, 83.3 ms apart
    metal.push_back({std::uint64_t(std::lround(250.0 + 1000.0 / 12.0 * i)), DrumPiece::kick});
    if (i % 8 == 4)
      metal.push_back({std::uint64_t(std::lround(250.0 + 1000.0 / 12.0 * i)), DrumPiece::snare});
  }
  for (int i = 0; i < 16; ++i)  // a 32nd-note snare roll at 120 BPM, 62.5 ms apart
    roll.push_back({std::uint64_t(std::lround(1000.0 + 62.5 * i)), DrumPiece::snare});
  const Case cases[] = {
      // A tempo read at half the played one: every other kick lies half a step off.
      {"metal read at 90 BPM, the defaults", score_of(90, metal), 4, 0.85f},
      {"metal read at 90 BPM, full strength", score_of(90, metal), 4, 1.0f},
      {"a 32nd roll on a 1/16 grid", score_of(120, roll), 4, 1.0f},
      {"two strokes 60 ms apart across a line, a hat beside its kick",
       score_of(120, {{220, DrumPiece::snare},
                      {280, DrumPiece::snare},
                      {500, DrumPiece::kick},
                      {505, DrumPiece::closed_hat},
                      {560, DrumPiece::closed_hat}}),
       4, 1.0f},
  };
  for (const Case& c : cases) {
    const auto out = quantize_phase_aligned(c.score, c.subdivisions, c.strength);
    ASSERT_TRUE(out) << c.what;
    ASSERT_EQ(out->events.size(), c.score.events.size()) << c.what;
    const auto moved_to = [&](const DrumScoreEvent& e) {
      for (const DrumScoreEvent& q : out->events)
        if (q.id == e.id) return static_cast<double>(q.timestampMs);
      return -1.0;
    };
    for (const DrumScoreEvent& a : c.score.events) {
      const auto t = static_cast<double>(a.timestampMs);
      const double to = moved_to(a);
      for (const DrumScoreEvent& b : c.score.events) {
        const double gap = static_cast<double>(b.timestampMs) - t;
        if (gap <= 45.0) continue;  // b is a separate stroke, later by more than one event
        EXPECT_GE(moved_to(b) - to, 45.0) << c.what << ": " << a.id << " and " << b.id;
        EXPECT_LE(to - t, gap / 2.0) << c.what << ": " << a.id << " toward " << b.id;
        EXPECT_LE(static_cast<double>(b.timestampMs) - moved_to(b), gap / 2.0)
            << c.what << ": " << b.id << " toward " << a.id;
      }
    }
  }
  // Hits of one event (a flam, a stroke heard twice) still snap together.
  const auto together = quantize_phase_aligned(score_of(120, {{3, DrumPiece::kick},
                                                              {8, DrumPiece::closed_hat},
                                                              {128, DrumPiece::snare},
                                                              {160, DrumPiece::snare}}),
                                               4, 1.0f);
  const std::vector<std::uint64_t> t = times_of(*together);
  EXPECT_EQ(t[0], t[1]);
  EXPECT_EQ(t[2], t[3]);
  EXPECT_EQ(t[2] - t[0], 125u);
}

// Hats on a straight 1/16 grid at 100 BPM (150 ms), on its triplet twin (100 ms) or on
// both, one a beat: how well they fit either grid is set by how many sit on each.
DrumScore hats_on_grids(int on_both, int straight_only, int triplet_only) {
  std::vector<std::pair<std::uint64_t, DrumPiece>> hits;
  std::uint64_t beat = 0;
  const auto add = [&](std::uint64_t at) {
    hits.push_back({600 * beat++ + at, DrumPiece::closed_hat});
  };
  for (int i = 0; i < on_both; ++i) add(i % 2 == 0 ? 0 : 300);
  for (int i = 0; i < straight_only; ++i) add(i % 2 == 0 ? 150 : 450);
  constexpr std::uint64_t kTripletOnly[] = {100, 200, 400, 500};
  for (int i = 0; i < triplet_only; ++i) add(kTripletOnly[i % 4]);
  return score_of(100, hits);
}

// The length of the hits' mean phase vector on a grid of `step` ms.
double agreement(const DrumScore& s, double step) {
  double c = 0.0, sn = 0.0;
  for (const DrumScoreEvent& e : s.events) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(e.timestampMs) / step;
    c += std::cos(angle);
    sn += std::sin(angle);
  }
  return std::hypot(c, sn) / static_cast<double>(s.events.size());
}

TEST(PhaseAlignedQuantizer, TheTripletTwinTakesOverOnlyWhenItFitsClearlyBetter) {
  struct Case {
    const char* what;
    DrumScore score;
    double fit_gain;  // twin minus straight agreement, as built
    double step;      // the grid every hit ends on
  };
  const Case cases[] = {
      {"twin a little better, within the margin", hats_on_grids(70, 12, 18), 0.03, 150.0},
      {"twin a little worse, within the margin", hats_on_grids(74, 12, 14), -0.03, 150.0},
      {"twin clearly better", hats_on_grids(66, 4, 30), 0.37, 100.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(agreement(c.score, 100.0) - agreement(c.score, 150.0), c.fit_gain, 1e-9) << c.what;
    const auto out = quantize_phase_aligned(c.score, 4, 1.0f);
    ASSERT_TRUE(out) << c.what;
    for (const DrumScoreEvent& e : out->events)
      EXPECT_EQ(std::fmod(static_cast<double>(e.timestampMs), c.step), 0.0)
          << c.what << " " << e.id;
  }
}

TEST(PhaseAlignedQuantizer, AHostClockPutsTheGridOnTheHostsBeats) {
  // Hits 30 ms after each sixteenth of a host at 96 BPM (156.25 ms) whose take began
  // at beat 2.1: the host's lines lie 93.75 ms past multiples of a step.
  std::vector<std::pair<std::uint64_t, DrumPiece>> hits;
  for (int i = 0; i < 32; ++i)
    hits.push_back({std::uint64_t(std::lround(93.75 + 156.25 * i + 30.0)),
                    i % 4 == 0 ? DrumPiece::kick : DrumPiece::closed_hat});
  const DrumScore score = score_of(96, hits);
  const auto host = quantize_phase_aligned(score, 4, 1.0f, 2.1);
  const auto own = quantize_phase_aligned(score, 4, 1.0f);
  ASSERT_TRUE(host && own);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const double line = 93.75 + 156.25 * static_cast<double>(i);
    EXPECT_NEAR(static_cast<double>(host->events[i].timestampMs), line, 0.5) << i;
    // Their own phase keeps the 30 ms the hits agree on.
    EXPECT_NEAR(static_cast<double>(own->events[i].timestampMs), line + 30.0, 1.0) << i;
  }
  // A take that sits 0.4 of a step from the host's lines was not played to them: it
  // keeps its own phase at the host's tempo rather than every hit moving 62 ms.
  DrumScore off_beat = score;
  for (DrumScoreEvent& e : off_beat.events) e.timestampMs += 32;
  const auto kept = quantize_phase_aligned(off_beat, 4, 1.0f, 2.1);
  ASSERT_TRUE(kept);
  for (std::size_t i = 0; i < hits.size(); ++i)
    EXPECT_NEAR(static_cast<double>(kept->events[i].timestampMs),
                93.75 + 156.25 * static_cast<double>(i) + 62.0, 1.0)
        << i;
  // Hits that share no phase on a 1/4 grid at 120 BPM (four on its lines, three a third
  // and three two thirds past them: agreement 0.1) go to the host's lines, 350 ms past
  // every 500 with the take begun at beat 0.3, wherever their mean phase points.
  constexpr std::uint64_t kPhases[] = {0, 167, 333};
  std::vector<std::pair<std::uint64_t, DrumPiece>> spread;
  for (std::uint64_t k = 0; k < 10; ++k)
    spread.push_back({1000 * (k + 1) + kPhases[k < 4 ? 0 : 1 + k % 2], DrumPiece::ride});
  const auto lines = quantize_phase_aligned(score_of(120, spread), 1, 1.0f, 0.3);
  ASSERT_TRUE(lines);
  for (const DrumScoreEvent& e : lines->events) EXPECT_EQ(e.timestampMs % 500, 350u) << e.id;
}

struct AnalysisRun {
  std::expected<DrumScore, AnalysisFailure> result;
  std::vector<float> fractions;
};

AnalysisRun transcribe(const pcm::AudioBuffer& audio, AnalysisOptions options = {},
                       bool cancel = false) {
  pcm::CancelToken token;
  if (cancel) token.cancel();
  AnalysisRun run{std::unexpected(AnalysisFailure::cancelled()), {}};
  run.result = transcribe_drum_audio(audio, true, "Take", options, token,
                                     [&](float f) { run.fractions.push_back(f); });
  return run;
}

TEST(TranscribeDrumAudio, ATakeBecomesAQuantizedScore) {
  const testing::DrumTake take = testing::make_drum_take(8);
  AnalysisOptions options;
  options.set_grid(QuantizeGrid::eighth);
  options.quantizeStrength = 1.0f;
  const AnalysisRun run =
      transcribe(pcm::AudioBuffer(pcm::ChannelLayout::mono(), take.mono, take.rate), options);
  ASSERT_TRUE(run.result) << run.result.error().message;
  EXPECT_EQ(run.fractions, (std::vector<float>{0.6f, 0.84f, 1.0f}));
  const DrumScore& s = *run.result;
  EXPECT_EQ(s.title, "Take");
  EXPECT_NEAR(s.tempoBpm, 120.0f, 1.0f);
  EXPECT_EQ(s.timeSignature, (onset::TimeSignature{4, 4}));
  EXPECT_GE(s.durationMs, 4500u);
  ASSERT_FALSE(s.events.empty());
  for (const DrumScoreEvent& e : s.events) {
    const double step = 60000.0 / s.tempoBpm / 2.0;
    const double k = std::round(static_cast<double>(e.timestampMs) / step);
    EXPECT_LE(std::fabs(static_cast<double>(e.timestampMs) - k * step), 1.0) << e.id;
  }
}

TEST(TranscribeDrumAudio, FailuresCarryTheirTexts) {
  const pcm::AudioBuffer silence(pcm::ChannelLayout::mono(), std::vector<float>(44100, 0.0f),
                                 44100);
  const AnalysisRun quiet = transcribe(silence);
  ASSERT_FALSE(quiet.result);
  EXPECT_EQ(quiet.result.error().message, kNoOnsetsText);
  EXPECT_EQ(quiet.result.error().kind, AnalysisFailure::Kind::no_onsets);  // what a retry reads
  EXPECT_EQ(quiet.fractions, std::vector<float>{0.6f});

  const AnalysisRun no_rate =
      transcribe(pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(4096, 0.1f), 0));
  ASSERT_FALSE(no_rate.result);
  EXPECT_EQ(no_rate.result.error().message,
            "Drum analysis failed: invalid input: sample rate must be greater than zero");

  const AnalysisRun cancelled = transcribe(silence, {}, true);
  ASSERT_FALSE(cancelled.result);
  EXPECT_EQ(cancelled.result.error(), AnalysisFailure::cancelled());
  EXPECT_TRUE(cancelled.fractions.empty());
}

}  // namespace
}  // namespace zephyne
