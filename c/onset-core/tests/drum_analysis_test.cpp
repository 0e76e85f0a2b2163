#include "onset/drum_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace onset {
namespace {

constexpr std::uint32_t kRate = 44100;

DrumScoreEvent at(std::uint64_t ms, DrumPiece piece = DrumPiece::kick) {
  return DrumScoreEvent{.timestampMs = ms, .piece = piece};
}

using TimedPieces = std::vector<std::pair<std::uint64_t, DrumPiece>>;

// The agreed hits of a take, in the order the vote writes them.
std::vector<DrumScoreEvent> agreed_events(const TimedPieces& hits) {
  std::vector<DrumScoreEvent> events;
  for (const auto& [ms, piece] : hits) events.push_back(at(ms, piece));
  std::ranges::stable_sort(events, hit_order_less);
  return events;
}

// Kicks and snares alternating every `beat_ms` for eight seconds.
std::vector<DrumScoreEvent> steady(double beat_ms) {
  std::vector<DrumScoreEvent> events;
  for (int i = 0; i * beat_ms < 8000.0; ++i)
    events.push_back(at(static_cast<std::uint64_t>(std::lround(i * beat_ms)),
                        i % 2 == 0 ? DrumPiece::kick : DrumPiece::snare));
  return events;
}

TEST(TempoFusion, TableOfCases) {
  struct Case {
    std::optional<std::pair<float, float>> onset;
    std::optional<HistogramTempo> histogram;
    std::vector<DrumScoreEvent> events;
    std::optional<float> want;
  };
  // Hits every 500 ms: their own histogram, confident at 120, outvotes a 90 BPM beat
  // (only their two-second intervals fit it, as three beats). Hits every 666.7 ms
  // vote for 90 far above a histogram that is just confident at 120.
  const std::vector<DrumScoreEvent> at120 = steady(500.0), at90 = steady(60000.0 / 90.0);
  const HistogramTempo own120 = tempo_histogram(at120).value();
  ASSERT_EQ(own120.bpm, 120.0f);
  ASSERT_TRUE(own120.confident);
  ASSERT_LT(tempo_vote(at120, 90.0f), own120.score);
  const HistogramTempo confident120{120.0f, true, 3.0};
  ASSERT_GT(tempo_vote(at90, 90.0f), confident120.score);
  const Case cases[] = {
      {std::nullopt, confident120, {}, 120.0f},
      {std::nullopt, HistogramTempo{120.0f, false}, {}, std::nullopt},
      {std::nullopt, std::nullopt, {}, std::nullopt},
      {std::pair{97.0f, 0.1f}, HistogramTempo{120.0f, false}, {}, 97.0f},
      {std::pair{97.0f, 0.1f}, std::nullopt, {}, 97.0f},
      {std::pair{60.0f, 0.9f}, own120, at120, 120.0f},
      {std::pair{240.0f, 0.9f}, own120, at120, 120.0f},
      {std::pair{121.0f, 0.2f}, HistogramTempo{119.5f, true, 3.0}, at120, 120.25f},
      // A confident audio estimate the hits vote for wins the disagreement...
      {std::pair{90.0f, 0.5f}, confident120, at90, 90.0f},
      {std::pair{90.0f, 0.45f}, confident120, at90, 90.0f},
      {std::pair{90.0f, 0.4f}, confident120, at90, 120.0f},
      // ...but not one whose beat the hits never play, however sure the audio is.
      {std::pair{90.0f, 1.0f}, own120, at120, 120.0f},
      {std::pair{90.0f, 0.5f}, confident120, {}, 120.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fuse_tempo(c.onset, c.histogram, c.events), c.want)
        << "onset " << (c.onset ? c.onset->first : 0.0f) << " with " << c.events.size() << " hits";
}

TEST(TempoFusion, TripletHalfTimeKeepsTheHitsBeat) {
  // Detected kicks and snares of a 136 BPM triplet half-time groove. The audio's
  // autocorrelation peaks at lag 63 (82.03 BPM, five triplet eighths) with full
  // confidence; the hits vote for 68 BPM, half the played tempo, and 68 must stand:
  // on a 1/16 grid at 82 BPM the downbeats move by some 55 ms.
  std::vector<DrumScoreEvent> groove;
  const std::uint64_t kicks[] = {254,  982,  1722, 2017, 2753, 3784, 4518,
                                 5550, 6281, 7314, 8048, 9078, 9813, 10839};
  const std::uint64_t snares[] = {1134, 1858, 2891, 3634, 4665, 5397, 6431, 8196, 8930, 9946};
  for (std::uint64_t t : kicks) groove.push_back(at(t));
  for (std::uint64_t t : snares) groove.push_back(at(t, DrumPiece::snare));
  const auto histogram = tempo_histogram(groove);
  ASSERT_TRUE(histogram);
  EXPECT_EQ(histogram->bpm, 68.0f);
  EXPECT_TRUE(histogram->confident);
  EXPECT_EQ(fuse_tempo(std::pair{82.03125f, 1.0f}, histogram, groove), 68.0f);
}

TEST(TempoHistogram, VotesOfKicksAndSnares) {
  std::vector<DrumScoreEvent> steady;
  for (std::uint64_t t = 0; t < 8000; t += 500)
    steady.push_back(at(t, t % 1000 == 0 ? DrumPiece::kick : DrumPiece::snare));
  const auto tempo = tempo_histogram(steady);
  ASSERT_TRUE(tempo);
  EXPECT_EQ(tempo->bpm, 120.0f);
  EXPECT_TRUE(tempo->confident);

  EXPECT_FALSE(tempo_histogram(std::vector{at(0), at(500), at(1000)}));
  // Duplicated times count once: still only three.
  EXPECT_FALSE(tempo_histogram(std::vector{at(0), at(500), at(500), at(1000)}));
  // Fewer than four kicks and snares: the hats' times vote instead.
  std::vector<DrumScoreEvent> hats{at(0)};
  for (std::uint64_t t = 600; t < 6000; t += 600) hats.push_back(at(t, DrumPiece::closed_hat));
  EXPECT_EQ(tempo_histogram(hats)->bpm, 100.0f);
  // Intervals under 160 ms never vote: a flam-only take keeps the starting tempo.
  const auto flams = tempo_histogram(std::vector{at(0), at(50), at(100), at(150)});
  ASSERT_TRUE(flams);
  EXPECT_EQ(flams->bpm, 120.0f);
  EXPECT_FALSE(flams->confident);
}

TEST(DrumLevel, EveryTakeButANearSilentOneIsBroughtToTheAnalysisPeak) {
  struct Case {
    float peak;
    float want_gain;
  };
  // Hot takes are lowered as quiet ones are raised: a take at -1 dBFS must read as
  // the same take at -7 dBFS does.
  const Case cases[] = {
      {0.3f, 0.85f / 0.3f},   {0.7f, 0.85f / 0.7f},       {0.001f, 1.0f},           {0.002f, 1.0f},
      {0.65f, 0.85f / 0.65f}, {0.0021f, 0.85f / 0.0021f}, {0.891f, 0.85f / 0.891f}, {1.0f, 0.85f}};
  for (const Case& c : cases) {
    std::vector<float> x{0.0f, c.peak, -0.5f * c.peak, NAN};
    EXPECT_EQ(drum_level_gain(x), c.want_gain) << c.peak;
    normalize_drum_level(x);
    EXPECT_EQ(x[1], c.peak * c.want_gain) << c.peak;
    EXPECT_EQ(x[2], std::clamp(-0.5f * c.peak * c.want_gain, -1.0f, 1.0f)) << c.peak;
    EXPECT_TRUE(std::isnan(x[3]));
  }
}

TEST(DrumLevel, ATakeIsMeasuredByItsSignalsPeakNotItsSamples) {
  // A burst of a 11025 Hz tone: at 44.1 kHz its samples fall 45 degrees off its
  // crests and read 0.71 of them, at 96 kHz they come within 1 % of them. Brought to
  // the analysis level by its samples' peak the same take would read 3 dB louder at
  // 44.1 kHz; by the signal's peak it reads the same at both rates.
  const auto burst = [](double rate) {
    std::vector<float> x(static_cast<std::size_t>(0.05 * rate), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      x[i] = static_cast<float>(
          0.5 * std::exp(-t / 0.02) *
          std::sin(2.0 * std::numbers::pi * 11025.0 * t + 0.25 * std::numbers::pi));
    }
    return x;
  };
  const std::vector<float> at_44 = burst(44100.0), at_96 = burst(96000.0);
  EXPECT_NEAR(true_peak(at_44), 0.5f, 0.005f);
  EXPECT_NEAR(true_peak(at_96), 0.5f, 0.005f);
  EXPECT_NEAR(drum_level_gain(at_44), drum_level_gain(at_96), 0.01f * drum_level_gain(at_96));
}

// Eight bars at 120 BPM: a decaying 60 Hz burst on beats 1 and 3, a noise-like burst
// on beats 2 and 4. The noise is a fixed sum of 24 partials between 300 Hz and
// 12 kHz, so the groove is the same sound at every rate it is played at.
struct Groove {
  std::vector<float> mono;
  std::vector<double> onsets_ms;
  explicit Groove(std::uint32_t rate = kRate) : mono(static_cast<std::size_t>(16.5 * rate), 0.0f) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> partials;  // Hz, phase
    for (int k = 0; k < 24; ++k)
      partials.emplace_back(300.0 * std::pow(40.0, unit(rng)), 2.0 * std::numbers::pi * unit(rng));
    const auto burst = static_cast<std::size_t>(8000.0 * rate / kRate);
    for (int beat = 0; beat < 32; ++beat) {
      const double ms = 250.0 + 500.0 * beat;
      onsets_ms.push_back(ms);
      const auto start = static_cast<std::size_t>(ms * rate / 1000.0);
      for (std::size_t i = 0; i < burst; ++i) {
        const double t = static_cast<double>(i) / rate;
        double sample = 0.0;
        if (beat % 2 == 0) {
          sample = 0.9 * std::exp(-t * 18.0) * std::sin(2.0 * std::numbers::pi * 60.0 * t);
        } else {
          for (const auto& [hz, phase] : partials)
            sample += std::sin(2.0 * std::numbers::pi * hz * t + phase);
          sample *= 0.5 / 2.5 * std::exp(-t * 40.0);
        }
        mono[start + i] += static_cast<float>(sample);
      }
    }
  }
};

TEST(DrumAnalysisPass, FindsEveryBurstOfAGeneratedGrooveAndItsTempo) {
  const Groove groove;
  const auto result =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), groove.mono, kRate), 0.62f);
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->events.empty());
  const auto distance_to = [](double ms, const auto& list, auto time_of) {
    double best = 1e9;
    for (const auto& item : list) best = std::min(best, std::fabs(time_of(item) - ms));
    return best;
  };
  for (double onset : groove.onsets_ms) {
    EXPECT_LE(distance_to(onset, result->events,
                          [](const DrumScoreEvent& e) { return double(e.timestampMs); }),
              12.0)
        << "burst at " << onset;
  }
  for (const DrumScoreEvent& e : result->events) {
    EXPECT_LE(distance_to(double(e.timestampMs), groove.onsets_ms, [](double t) { return t; }),
              12.0)
        << e.id;
  }
  EXPECT_TRUE(result->tempo_found);
  EXPECT_NEAR(result->tempo_bpm, 120.0f, 1.0f);
  EXPECT_EQ(result->duration_ms, 16500u);
}

TEST(DrumAnalysisPass, TheSameGrooveGivesTheSameHitsAtEveryRate) {
  const Groove reference_groove;
  const auto reference = analyze_drums(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), reference_groove.mono, kRate), 0.62f);
  ASSERT_TRUE(reference);
  ASSERT_EQ(reference->events.size(), reference_groove.onsets_ms.size());
  for (std::uint32_t rate : {48000u, 88200u, 96000u}) {
    const Groove groove(rate);
    const auto result =
        analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), groove.mono, rate), 0.62f);
    ASSERT_TRUE(result) << rate;
    ASSERT_EQ(result->events.size(), reference->events.size()) << rate;
    for (std::size_t i = 0; i < result->events.size(); ++i) {
      const DrumScoreEvent& e = result->events[i];
      const DrumScoreEvent& want = reference->events[i];
      EXPECT_EQ(e.piece, want.piece) << rate << " Hz, hit " << i;
      EXPECT_LE(
          std::max(e.timestampMs, want.timestampMs) - std::min(e.timestampMs, want.timestampMs), 1u)
          << rate << " Hz, hit " << i;
    }
    EXPECT_NEAR(result->tempo_bpm, reference->tempo_bpm, 0.5f) << rate;
    EXPECT_EQ(result->duration_ms, 16500u) << rate;
  }
}

TEST(GridPhaseVote, WhatMostReadingsWriteIsWritten) {
  using P = DrumPiece;
  struct Case {
    const char* name;
    // Per reading, its hits (time, piece); eight readings, five votes.
    std::vector<std::vector<std::pair<std::uint64_t, P>>> readings;
    std::vector<std::pair<std::uint64_t, P>> want;
  };
  const auto same = [](std::size_t n, std::vector<std::pair<std::uint64_t, P>> hits) {
    return std::vector<std::vector<std::pair<std::uint64_t, P>>>(n, hits);
  };
  const auto join = [](auto a, auto b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"five of eight", join(same(5, {{100, P::snare}}), same(3, {})), {{100, P::snare}}},
      {"four of eight", join(same(4, {{100, P::snare}}), same(4, {})), {}},
      // A stroke in another's ring timed at either of two places: one stroke, written
      // where the middle reading puts it.
      {"timed at two places",
       join(same(4, {{369, P::kick}}), same(4, {{381, P::kick}})),
       {{369, P::kick}}},
      {"the piece most readings name",
       join(same(3, {{200, P::open_hat}}),
            join(same(4, {{202, P::closed_hat}}), same(1, {{230, P::ride}}))),
       {{202, P::closed_hat}}},
      // A ride's wash is heard only in the readings whose frames catch it before the
      // next stroke, the others reading the stroke as a closed hat.
      {"the ride and the crash together outnumbering the hat",
       join(same(3, {{300, P::crash}}),
            join(same(2, {{301, P::ride}}), same(3, {{302, P::closed_hat}}))),
       {{300, P::crash}}},
      {"the hat most readings name over the ride",
       join(same(5, {{300, P::closed_hat}}), same(3, {{302, P::ride}})),
       {{300, P::closed_hat}}},
      // An even split is the cymbal the hands strike at the take's other strokes.
      {"an even split in a take kept on the ride",
       join(same(4, {{0, P::ride}, {300, P::ride}, {600, P::ride}}),
            same(4, {{0, P::ride}, {302, P::closed_hat}, {600, P::ride}})),
       {{0, P::ride}, {300, P::ride}, {600, P::ride}}},
      {"an even split in a take kept on the hat",
       join(same(4, {{0, P::closed_hat}, {300, P::ride}, {600, P::closed_hat}}),
            same(4, {{0, P::closed_hat}, {302, P::closed_hat}, {600, P::closed_hat}})),
       {{0, P::closed_hat}, {302, P::closed_hat}, {600, P::closed_hat}}},
      // On a kick the hat is left to the reading of the foot's hat under the ride.
      {"an even split on a kick",
       join(same(4, {{0, P::ride}, {300, P::kick}, {300, P::ride}, {600, P::ride}}),
            same(4, {{0, P::ride}, {300, P::kick}, {302, P::closed_hat}, {600, P::ride}})),
       {{0, P::ride}, {300, P::kick}, {302, P::closed_hat}, {600, P::ride}}},
      // Two strokes of one drum in every reading stay two; so do a kick and a snare
      // struck together, and a hat and a crash.
      {"a fast double kick", same(8, {{0, P::kick}, {41, P::kick}}), {{0, P::kick}, {41, P::kick}}},
      {"kick and snare together",
       same(8, {{500, P::kick}, {500, P::snare}}),
       {{500, P::kick}, {500, P::snare}}},
      {"two cymbals at once",
       same(8, {{500, P::closed_hat}, {500, P::crash}}),
       {{500, P::closed_hat}, {500, P::crash}}},
      // The ride every reading strikes stays however few of them hear the foot's hat
      // under it.
      {"the foot's hat under the ride in half the readings",
       join(same(4, {{500, P::pedal_hat}, {500, P::ride}}), same(4, {{500, P::ride}})),
       {{500, P::ride}}},
      // Where the readings agree on the foot's hat under a cymbal on a kick, those that
      // name the stroke's first cymbal a closed hat heard the foot's chick: the hat is
      // written once, as the pedal, beside the cymbal the other readings name. Where too
      // few agree on the pedal, the hat stays as voted.
      {"the foot's chick read as a hat beside the ride on a kick",
       join(same(3, {{300, P::kick}, {300, P::closed_hat}}),
            join(same(3, {{300, P::kick}, {300, P::pedal_hat}, {300, P::ride}}),
                 same(2, {{300, P::kick}, {300, P::pedal_hat}, {300, P::crash}}))),
       {{300, P::kick}, {300, P::pedal_hat}, {300, P::ride}}},
      {"the foot's hat agreed in too few readings",
       join(same(4, {{300, P::kick}, {300, P::closed_hat}}),
            join(same(2, {{300, P::kick}, {300, P::pedal_hat}, {300, P::ride}}),
                 same(2, {{300, P::kick}, {300, P::pedal_hat}, {300, P::crash}}))),
       {{300, P::kick}, {300, P::closed_hat}}},
      // A reading's second hit near the first is left to the next stroke.
      {"a flam in half the readings",
       join(same(4, {{100, P::snare}, {118, P::snare}}), same(4, {{104, P::snare}})),
       {{100, P::snare}}},
      // A deep snare struck with a kick: some readings time it at the stroke's onset,
      // others at the snare's own peak a candidate later. One stroke, as each reading
      // wrote it once; not so where a reading wrote both (two strokes), a sixteenth
      // apart, where the readings heard no kick with their snare, nor for a kick.
      {"a snare timed at its onset and at its own peak",
       join(same(3, {{100, P::kick}, {100, P::snare}}), same(2, {{100, P::kick}, {131, P::snare}})),
       {{100, P::kick}, {100, P::snare}}},
      {"two snares in some readings, one in others",
       join(join(same(3, {{100, P::kick}, {100, P::snare}, {131, P::snare}}),
                 same(1, {{100, P::kick}, {131, P::snare}})),
            same(1, {{100, P::kick}})),
       {{100, P::kick}}},
      {"snares a sixteenth apart",
       join(same(3, {{100, P::kick}, {100, P::snare}}), same(2, {{100, P::kick}, {183, P::snare}})),
       {{100, P::kick}}},
      {"no kick heard there", join(same(3, {{100, P::snare}}), same(2, {{131, P::snare}})), {}},
      {"early snares a sixteenth after their readings' kicks",
       join(same(3, {{17, P::kick}, {100, P::snare}}), same(2, {{131, P::kick}, {131, P::snare}})),
       {}},
      // Nearer than a click-miked kick's swell, so only the snares' joining could write it.
      {"a kick so", join(same(3, {{100, P::kick}}), same(2, {{120, P::kick}})), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<DrumScoreEvent>> readings;
    for (const auto& r : c.readings) {
      readings.emplace_back();
      for (const auto& [ms, piece] : r) readings.back().push_back(at(ms, piece));
      std::ranges::stable_sort(readings.back(), hit_order_less);
    }
    std::vector<std::pair<std::uint64_t, P>> got;
    for (const DrumScoreEvent& e : agreed_hits(readings, 5))
      got.emplace_back(e.timestampMs, e.piece);
    EXPECT_EQ(got, c.want);
  }
}

TEST(GridPhaseVote, AKicksReadingsSplitBetweenItsClickAndItsSwellAreOneStroke) {
  using P = DrumPiece;
  using Reading = std::vector<std::uint64_t>;  // a reading's kicks
  struct Case {
    const char* name;
    std::vector<Reading> readings;
    std::vector<std::uint64_t> want;
  };
  const auto same = [](std::size_t n, const Reading& kicks) {
    return std::vector<Reading>(n, kicks);
  };
  const auto join = [](auto a, const auto& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      // Half the readings hear the beater's click, the others only the swell 40 ms on.
      {"a stroke read at its click or at its swell", join(same(4, {100}), same(4, {140})), {100}},
      {"a double kick's strokes 85 ms apart, each read so",
       join(same(4, {100, 185}), same(4, {140, 225})),
       {100, 185}},
      {"the click in three readings, the swell in five",
       join(same(3, {100}), same(5, {143})),
       {143}},
      // Where most readings write the stroke, the few that also write its swell stay
      // one stroke.
      {"a swell after a stroke most readings write",
       join(same(3, {100, 140}), same(5, {100})),
       {100}},
      {"its ring read twice, by half the readings each",
       join(same(4, {100, 125}), same(4, {100, 150})),
       {100}},
      // Readings that write both hear two strokes; and 80 ms on lies the next stroke.
      {"too few readings sharing both",
       join(same(3, {100, 140}), join(same(1, {100}), same(1, {140}))),
       {}},
      {"two strokes 80 ms apart, each in half the readings",
       join(same(4, {100}), same(4, {180})),
       {}},
      {"a ring's beat read at two places 20 ms apart", join(same(2, {100}), same(4, {120})), {}},
      {"a lone reading's kick 30 ms after too few others",
       join(same(4, {100}), same(1, {130})),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<DrumScoreEvent>> readings;
    for (const Reading& r : c.readings) {
      readings.emplace_back();
      for (const std::uint64_t ms : r) readings.back().push_back(at(ms, P::kick));
    }
    std::vector<std::uint64_t> got;
    for (const DrumScoreEvent& e : agreed_hits(readings, 5)) {
      EXPECT_EQ(e.piece, P::kick);
      got.push_back(e.timestampMs);
    }
    EXPECT_EQ(got, c.want);
  }
  // A floor tom's body read as a kick at its stroke and at its swell, where other
  // readings name the stroke a tom, is the tom's.
  std::vector<std::vector<DrumScoreEvent>> tom(8);
  for (std::size_t r = 0; r < 8; ++r) {
    if (r < 2)
      tom[r] = {at(100, P::kick)};
    else if (r < 6)
      tom[r] = {at(140, P::kick)};
    else
      tom[r] = {at(100, P::low_tom)};
  }
  EXPECT_TRUE(std::ranges::none_of(agreed_hits(tom, 5),
                                   [](const DrumScoreEvent& e) { return e.piece == P::kick; }));
}

TEST(GridPhaseVote, AHatOnAKickBetweenRidesIsTheRideAndTheFootsHat) {
  using P = DrumPiece;
  using Hits = TimedPieces;
  // A double kick, the stick on the hat with each kick and a crash at 500 and 833.
  Hits kick_hats_between_crashes;
  for (const std::uint64_t ms : {0, 167, 333, 500, 667, 833, 1000, 1167, 1333}) {
    kick_hats_between_crashes.emplace_back(ms, P::kick);
    kick_hats_between_crashes.emplace_back(ms, ms == 500 || ms == 833 ? P::crash : P::closed_hat);
  }
  struct Case {
    const char* name;
    Hits hits, want;
  };
  const Case cases[] = {
      {"a closed hat on a kick between rides",
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {600, P::ride}},
       {{0, P::ride}, {300, P::kick}, {300, P::pedal_hat}, {300, P::ride}, {600, P::ride}}},
      {"an open hat so, its kick a few ms before it",
       {{0, P::ride}, {296, P::kick}, {300, P::open_hat}, {600, P::ride}},
       {{0, P::ride}, {296, P::kick}, {300, P::pedal_hat}, {300, P::ride}, {600, P::ride}}},
      {"rides struck with a kick and with the pedal hat around it",
       {{0, P::kick}, {0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {600, P::kick},
        {600, P::pedal_hat}, {600, P::ride}},
       {{0, P::kick}, {0, P::ride}, {300, P::kick}, {300, P::pedal_hat}, {300, P::ride},
        {600, P::kick}, {600, P::pedal_hat}, {600, P::ride}}},
      // The foot closes the hat on 300 and 900: on the beat between it leaves the hat.
      {"a hat on a kick a beat from the foot's strokes",
       {{0, P::kick}, {0, P::ride}, {300, P::kick}, {300, P::pedal_hat}, {300, P::ride},
        {600, P::kick}, {600, P::closed_hat}, {900, P::kick}, {900, P::pedal_hat},
        {900, P::ride}, {1200, P::kick}, {1200, P::ride}},
       {{0, P::kick}, {0, P::ride}, {300, P::kick}, {300, P::pedal_hat}, {300, P::ride},
        {600, P::kick}, {600, P::ride}, {900, P::kick}, {900, P::pedal_hat}, {900, P::ride},
        {1200, P::kick}, {1200, P::ride}}},
      // The ride struck with a kick into the ring of the stroke before reads as a closed
      // hat as the foot's chick does: three such kicks running, the foot's on its beat.
      {"hats on kicks running between rides",
       {{0, P::kick}, {0, P::pedal_hat}, {0, P::ride}, {450, P::kick}, {450, P::closed_hat},
        {900, P::kick}, {900, P::pedal_hat}, {900, P::ride}, {1350, P::kick},
        {1350, P::closed_hat}, {1800, P::kick}, {1800, P::closed_hat}, {2250, P::kick},
        {2250, P::closed_hat}, {2700, P::kick}, {2700, P::pedal_hat}, {2700, P::ride}},
       {{0, P::kick}, {0, P::pedal_hat}, {0, P::ride}, {450, P::kick}, {450, P::ride},
        {900, P::kick}, {900, P::pedal_hat}, {900, P::ride}, {1350, P::kick}, {1350, P::ride},
        {1800, P::kick}, {1800, P::pedal_hat}, {1800, P::ride}, {2250, P::kick},
        {2250, P::ride}, {2700, P::kick}, {2700, P::pedal_hat}, {2700, P::ride}}},
      // No pedal stroke gives the foot's beat to tell the two apart.
      {"hats on kicks running between rides, no pedal written",
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {600, P::kick},
        {600, P::closed_hat}, {900, P::ride}},
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {600, P::kick},
        {600, P::closed_hat}, {900, P::ride}}},
      // The hands keep time on the hi-hat: the hat on the kick is the stick's.
      {"a hat struck alone before it",
       {{0, P::ride}, {150, P::closed_hat}, {300, P::kick}, {300, P::closed_hat}, {600, P::ride}},
       {{0, P::ride}, {150, P::closed_hat}, {300, P::kick}, {300, P::closed_hat}, {600, P::ride}}},
      {"struck with a snare",
       {{0, P::ride}, {300, P::kick}, {300, P::snare}, {300, P::closed_hat}, {600, P::ride}},
       {{0, P::ride}, {300, P::kick}, {300, P::snare}, {300, P::closed_hat}, {600, P::ride}}},
      // The hands struck the crash there.
      {"struck with a crash",
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {300, P::crash}, {600, P::ride}},
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {300, P::crash}, {600, P::ride}}},
      // The foot's hat alone: the hands may strike the ride around it, not on it.
      {"the pedal hat alone on a kick",
       {{0, P::ride}, {300, P::kick}, {300, P::pedal_hat}, {600, P::ride}},
       {{0, P::ride}, {300, P::kick}, {300, P::pedal_hat}, {600, P::ride}}},
      {"no ride after it", {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}},
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}}},
      // A kit whose one cymbal, a crash, is struck for the ride's pattern, the foot's hat
      // on 2 and 4.
      {"between strokes of a crash kept as the ride",
       {{0, P::kick}, {0, P::crash}, {450, P::kick}, {450, P::closed_hat}, {750, P::crash},
        {900, P::kick}, {900, P::crash}, {1350, P::kick}, {1350, P::closed_hat},
        {1650, P::crash}},
       {{0, P::kick}, {0, P::crash}, {450, P::kick}, {450, P::pedal_hat}, {450, P::crash},
        {750, P::crash}, {900, P::kick}, {900, P::crash}, {1350, P::kick}, {1350, P::pedal_hat},
        {1350, P::crash}, {1650, P::crash}}},
      // No pedal written yet: the foot's two chicks a bar apart, the kick on the beat
      // between struck with the cymbal (its wash read as an open hat), block each other
      // unless each looks past the other.
      {"the foot's strokes with a kick between, no pedal written",
       {{0, P::kick}, {0, P::crash}, {450, P::kick}, {450, P::closed_hat}, {750, P::snare},
        {750, P::crash}, {900, P::kick}, {900, P::open_hat}, {1350, P::kick},
        {1350, P::closed_hat}, {1650, P::crash}},
       {{0, P::kick}, {0, P::crash}, {450, P::kick}, {450, P::pedal_hat}, {450, P::crash},
        {750, P::snare}, {750, P::crash}, {900, P::kick}, {900, P::open_hat}, {1350, P::kick},
        {1350, P::pedal_hat}, {1350, P::crash}, {1650, P::crash}}},
      // Past the foot's next stroke the hands strike the hat: the hat on the kick is theirs.
      {"the foot's strokes with a kick between, a hat struck alone beyond",
       {{0, P::kick}, {0, P::crash}, {450, P::kick}, {450, P::closed_hat}, {900, P::kick},
        {1350, P::kick}, {1350, P::closed_hat}, {1500, P::closed_hat}, {1650, P::crash}},
       {{0, P::kick}, {0, P::crash}, {450, P::kick}, {450, P::closed_hat}, {900, P::kick},
        {1350, P::kick}, {1350, P::closed_hat}, {1500, P::closed_hat}, {1650, P::crash}}},
      // A double kick leaves no foot for the hat: the hats are the stick's.
      {"between crashes with hats on kicks a sixteenth apart",
       kick_hats_between_crashes, kick_hats_between_crashes},
      // The cymbal on the next kick read as an open hat: the ride is found past it.
      {"an open hat on a kick before the next ride",
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {600, P::kick}, {600, P::open_hat},
        {900, P::ride}},
       {{0, P::ride}, {300, P::kick}, {300, P::pedal_hat}, {300, P::ride}, {600, P::kick},
        {600, P::open_hat}, {900, P::ride}}},
      {"an open hat struck alone after it",
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {450, P::open_hat}, {600, P::ride}},
       {{0, P::ride}, {300, P::kick}, {300, P::closed_hat}, {450, P::open_hat}, {600, P::ride}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DrumScoreEvent> events = agreed_events(c.hits);
    rides_over_the_foots_hat(events);
    Hits got;
    for (const DrumScoreEvent& e : events) got.emplace_back(e.timestampMs, e.piece);
    EXPECT_EQ(got, c.want);
  }
}

TEST(GridPhaseVote, ALoneOpenHatBetweenTheHandsCymbalIsThatCymbal) {
  using P = DrumPiece;
  using Hits = TimedPieces;
  // A swung ride groove, a beat of 450 ms: the hands' cymbal (`hands`) with the kick on
  // 1 and 3, the foot's chick with the kick on 2 and 4 (`foot`, read as a closed hat), the
  // skip note struck alone a swung eighth after each chick. The skip note at 2550 is
  // written as an open hat.
  struct Take {
    P hands = P::crash;
    std::optional<P> foot = P::closed_hat;  // none: the chick goes unheard
    bool kick_just_before = false;          // a kick 25 ms before the skip note at 2550
  };
  const auto ride_groove = [](const Take& t) {
    Hits hits;
    for (std::uint64_t ms = 0; ms < 8000; ms += 450) {
      hits.emplace_back(ms, P::kick);
      if (ms % 900 == 0) {
        hits.emplace_back(ms, t.hands);
      } else {
        if (t.foot) hits.emplace_back(ms, *t.foot);
        hits.emplace_back(ms + 300, ms + 300 == 2550 ? P::open_hat : t.hands);
      }
    }
    if (t.kick_just_before) hits.emplace_back(2525, P::kick);
    return hits;
  };
  // Four on the floor: the kick and a closed hat on every beat, the open hat on every
  // offbeat, a crash on the first beat of each bar. The open hat at 2250 stays open.
  Hits four;
  for (std::uint64_t ms = 0; ms < 8000; ms += 500) {
    four.emplace_back(ms, P::kick);
    four.emplace_back(ms, ms % 2000 == 0 ? P::crash : P::closed_hat);
    four.emplace_back(ms + 250, P::open_hat);
  }
  struct Case {
    const char* name;
    Hits hits;
    std::uint64_t at;
    P want;
  };
  const Case cases[] = {
      // A kit whose one cymbal is a crash struck for the ride's pattern.
      {"between strokes of a crash kept as the ride", ride_groove({}), 2550, P::crash},
      {"between strokes of the ride", ride_groove({.hands = P::ride}), 2550, P::ride},
      // The hands keep time on the hi-hat: the open hat is theirs.
      {"the hands on the hat", ride_groove({.hands = P::closed_hat}), 2550, P::open_hat},
      // No foot heard on the hat: nothing says the hat is held by the foot.
      {"no chick of the foot", ride_groove({.foot = std::nullopt}), 2550, P::open_hat},
      // A kick just before it: the hat may be that kick's pedal hat, split by the vote.
      {"a kick just before it", ride_groove({.kick_just_before = true}), 2550, P::open_hat},
      {"an offbeat open hat of four on the floor", four, 2250, P::open_hat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DrumScoreEvent> events = agreed_events(c.hits);
    lone_open_hats_among_the_hands_cymbal(events);
    std::vector<P> at_stroke;
    for (const DrumScoreEvent& e : events)
      if (e.timestampMs == c.at) at_stroke.push_back(e.piece);
    EXPECT_EQ(at_stroke, std::vector<P>{c.want});
  }
}

TEST(GridPhaseVote, AnOpenHatOnTheBeatTheFootLeavesIsTheKitsOneCymbal) {
  using P = DrumPiece;
  using Hits = TimedPieces;
  // A ride groove on a kit with one cymbal: the cymbal on every eighth (225 ms), the
  // kick with it on the beats the foot leaves (1 and 3), the foot's chick with the kick
  // on 2 and 4 (`foot`, read as the closed hat or the pedal hat) with no cymbal heard
  // over it. The stroke at `at` is written as `written`, with a kick.
  struct Take {
    P foot = P::closed_hat;
    P hands = P::ride;  // what the hands strike between the kicks
    std::uint64_t at = 1800;
    std::vector<P> written = {P::kick, P::open_hat};
    bool foot_left_unheard = false;  // the foot's stroke at 2250 is not written
  };
  const auto take = [](const Take& t) {
    Hits hits;
    for (std::uint64_t ms = 0; ms < 8000; ms += 225) {
      if (ms == t.at) {
        for (const P p : t.written) hits.emplace_back(ms, p);
      } else if (ms % 900 == 450) {
        if (t.foot_left_unheard && ms == 2250) continue;
        hits.emplace_back(ms, P::kick);
        hits.emplace_back(ms, t.foot);
      } else if (ms % 900 == 0) {
        hits.emplace_back(ms, P::kick);
        hits.emplace_back(ms, P::crash);
      } else {
        hits.emplace_back(ms, t.hands);
      }
    }
    return hits;
  };
  struct Case {
    const char* name;
    Take take;
    P want;  // written at `at` beside the kick
  };
  const Case cases[] = {
      {"halfway between the foot's closed hats", {}, P::ride},
      {"halfway between the foot's pedal hats", {.foot = P::pedal_hat}, P::ride},
      // A kit whose one cymbal, a crash, keeps the ride's pattern: it stays the crash.
      {"the hands on a crash", {.hands = P::crash}, P::crash},
      // An open hat on the offbeat: a groove that keeps time on the hat opens it there.
      {"an eighth after the foot's stroke", {.at = 1575}, P::open_hat},
      // The hands keep time on the hi-hat: the open hat is theirs.
      {"the hands on the hat", {.hands = P::closed_hat}, P::open_hat},
      // The foot's own stroke written open, the one before and after it a gap each side:
      // no beat the foot leaves.
      {"the foot's stroke written open", {.at = 2250, .foot_left_unheard = true}, P::open_hat},
      {"struck with a snare", {.written = {P::kick, P::snare, P::open_hat}}, P::open_hat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DrumScoreEvent> events = agreed_events(take(c.take));
    cymbals_between_the_foots_strokes(events);
    std::vector<P> at_stroke;
    for (const DrumScoreEvent& e : events)
      if (e.timestampMs == c.take.at && e.piece != P::kick && e.piece != P::snare)
        at_stroke.push_back(e.piece);
    EXPECT_EQ(at_stroke, std::vector<P>{c.want});
  }
}

TEST(GridPhaseVote, ALoneSnaresHatIsItsNoiseWhereTheFootKeepsTheHat) {
  using P = DrumPiece;
  using Hits = TimedPieces;
  // A kick every `step` ms, a hat with those `hat_every` ms apart, and a snare struck
  // alone at `snare` with a closed hat written beside it between them (by default the
  // swung eighth after the foot's hat at 900).
  const auto take = [](std::uint64_t step, std::uint64_t hat_every, std::optional<P> lone,
                       std::uint64_t snare = 1200) {
    Hits hits;
    for (std::uint64_t ms = 0; ms < 8000; ms += step) {
      hits.emplace_back(ms, P::kick);
      if (ms % hat_every == 0) hits.emplace_back(ms, P::closed_hat);
    }
    hits.emplace_back(snare, P::snare);
    hits.emplace_back(snare, P::closed_hat);
    if (lone) hits.emplace_back(2475, *lone);
    return hits;
  };
  struct Case {
    const char* name;
    Hits hits;
    bool hat_kept;
    std::uint64_t snare = 1200;
  };
  const Case cases[] = {
      {"the foot's chick on 2 and 4", take(450, 900, std::nullopt), false},
      {"a ride struck alone too", take(450, 900, P::ride), true},
      // A kit whose one cymbal, a crash, is struck for the ride's pattern.
      {"a crash struck alone is no hat of the hands'", take(450, 900, P::crash), false},
      {"a hat struck alone too", take(450, 900, P::closed_hat), true},
      {"the pedal hat alone is the foot's too", take(450, 900, P::pedal_hat), false},
      // Hats closing with kicks an eighth apart are the hands' stick.
      {"hats with every eighth's kick", take(150, 150, std::nullopt, 1275), true, 1275},
      // Quarter-note hats, the kick on 1 and 3 and the snare on 2 and 4: the snare's
      // hat carries on the hats' pulse.
      {"a hat on every beat", take(900, 900, std::nullopt, 1350), true, 1350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DrumScoreEvent> events = agreed_events(c.hits);
    snares_noise_under_the_foots_hat(events);
    Hits at_snare;
    for (const DrumScoreEvent& e : events)
      if (e.timestampMs == c.snare) at_snare.emplace_back(e.timestampMs, e.piece);
    Hits want{{c.snare, P::snare}};
    if (c.hat_kept) want.emplace_back(c.snare, P::closed_hat);
    EXPECT_EQ(at_snare, want);
  }
}

TEST(DrumAnalysisPass, AHitOnTheFirstSampleIsOneHitAtZero) {
  // The groove's first kick moved to sample 0, and the same kick after 1.5 s.
  const Groove groove;
  const std::size_t kick_start = 250 * kRate / 1000;
  const std::vector<float> kick(groove.mono.begin() + kick_start,
                                groove.mono.begin() + kick_start + kRate / 2);
  std::vector<float> late(3 * kRate / 2, 0.0f);
  late.insert(late.end(), kick.begin(), kick.end());
  const auto first =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), kick, kRate), 0.62f);
  const auto later =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), late, kRate), 0.62f);
  ASSERT_TRUE(first && later);
  ASSERT_EQ(later->events.size(), 1u);
  ASSERT_EQ(first->events.size(), 1u);
  EXPECT_EQ(first->events[0].timestampMs, 0u);
  EXPECT_EQ(first->events[0].piece, later->events[0].piece);
  EXPECT_EQ(later->events[0].timestampMs, 1500u);
}

TEST(DrumAnalysisPass, AKickWhoseDecayBeatsIsOneKick) {
  // Four kicks a second apart whose two low partials beat at 13 Hz: the decay swells
  // again about 77 and 154 ms after each attack, with no attack of its own.
  std::vector<float> take(5 * kRate, 0.0f);
  for (int k = 0; k < 4; ++k) {
    const std::size_t start = (250 + 1000 * k) * kRate / 1000;
    for (std::size_t i = 0; i < kRate * 6 / 10; ++i) {
      const double t = static_cast<double>(i) / kRate;
      take[start + i] = static_cast<float>(0.5 * std::exp(-t * 6.0) *
                                           (std::sin(2.0 * std::numbers::pi * 55.0 * t) +
                                            0.35 * std::sin(2.0 * std::numbers::pi * 68.0 * t)));
    }
  }
  const auto result =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), take, kRate), 0.62f);
  ASSERT_TRUE(result);
  std::vector<std::uint64_t> kicks;
  for (const DrumScoreEvent& e : result->events)
    if (e.piece == DrumPiece::kick) kicks.push_back(e.timestampMs);
  ASSERT_EQ(kicks.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(double(kicks[k]), 250.0 + 1000.0 * k, 5.0) << k;

  // A second kick 125 ms into the first one's decay has an attack of its own: its
  // beater and its head's pitch falling from 200 Hz rise above the kick band. The same
  // rise in the kick band alone is how a kit's room swells again after a kick; the
  // first kick rises from silence and needs no beater.
  const auto kicks_of_pair = [](bool struck) {
    std::vector<float> pair(kRate, 0.0f);
    for (std::size_t start : {kRate / 4, kRate * 3 / 8}) {
      for (std::size_t i = 0; start + i < pair.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // 55 Hz, from 200 Hz falling with a 12 ms time constant when struck.
        const double cycles =
            55.0 * t + (struck ? 145.0 * 0.012 * (1.0 - std::exp(-t / 0.012)) : 0.0);
        pair[start + i] += static_cast<float>(0.4 * std::exp(-t * 6.0) *
                                              std::sin(2.0 * std::numbers::pi * cycles));
      }
    }
    const auto both =
        analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), pair, kRate), 0.62f);
    std::vector<std::uint64_t> times;
    if (both)
      for (const DrumScoreEvent& e : both->events)
        if (e.piece == DrumPiece::kick) times.push_back(e.timestampMs);
    return times;
  };
  kicks = kicks_of_pair(true);
  ASSERT_EQ(kicks.size(), 2u);
  EXPECT_NEAR(double(kicks[0]), 250.0, 5.0);
  // The onset refinement reads the first kick's loud decay under the second and
  // places it a little early.
  EXPECT_NEAR(double(kicks[1]), 375.0, 20.0);
  kicks = kicks_of_pair(false);
  ASSERT_EQ(kicks.size(), 1u);
  EXPECT_NEAR(double(kicks[0]), 250.0, 5.0);
}

// Eight kicks 625 ms apart, each struck with a hat and followed by three more hats a
// 16th note apart (156 ms at 96 BPM). The kick is the same sound every time: a
// decaying 55 Hz body and a long ring of partials at 250, 268 and 410 Hz that beat,
// and, where `click` is given, a beater's click (190, 380 and 560 Hz, gone within
// 40 ms). Into one ring, with its first hat, comes a quiet stroke in the ring's own
// band (185, 330 and 520 Hz, as loud there as the ring), that hat three times
// louder, or another kick (`again_ms` after the ring's kick, `again_gain` as loud,
// with a hat of its own where it comes before the first hat), or, instead of that
// hat, an open cymbal ringing on (bright noise and partials at 480 and 590 Hz decaying over
// 400 ms); or that ring's kick is struck with a crash (broadband noise ringing for a
// second, and inharmonic modes at 233-587 Hz) instead of its hat.
struct RingingKicks {
  enum Slot { hat_only, stroke, loud_hat, kick_again, open_cymbal, noise_wash };
  std::vector<float> mono;
  static constexpr double kSlotMs = 250.0 + 625.0 * 5 + 156.0;  // the fifth ring's first hat
  RingingKicks(std::uint32_t rate, Slot slot, bool crash = false, double gain = 1.0,
               double click = 0.0, double again_ms = 156.0, double again_gain = 1.0)
      : mono(static_cast<std::size_t>(6.0 * rate), 0.0f) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double pi = std::numbers::pi;
    const auto add = [&](double ms, double seconds, auto sound) {
      const auto start = static_cast<std::size_t>(ms / 1000.0 * rate);
      const auto length = static_cast<std::size_t>(seconds * rate);
      for (std::size_t i = 0; i < length && start + i < mono.size(); ++i)
        mono[start + i] += static_cast<float>(gain * sound(static_cast<double>(i) / rate));
    };
    const auto kick = [&](double t) {
      return 0.4 * std::exp(-t / 0.12) * std::sin(2 * pi * 55 * t) +
             0.03 * std::exp(-t / 0.5) *
                 (std::sin(2 * pi * 250 * t) + std::sin(2 * pi * 268 * t + 1.0) +
                  0.6 * std::sin(2 * pi * 410 * t + 2.0)) +
             click * std::exp(-t / 0.012) *
                 (std::sin(2 * pi * 190 * t) + std::sin(2 * pi * 380 * t + 0.4) +
                  std::sin(2 * pi * 560 * t + 0.9));
    };
    const auto snare = [&](double t) {
      return 0.025 * std::exp(-t / 0.06) *
             (std::sin(2 * pi * 185 * t) + 0.7 * std::sin(2 * pi * 330 * t + 0.5) +
              0.5 * std::sin(2 * pi * 520 * t + 1.3));
    };
    // A hat: noise differenced three times (its energy lies in the air band).
    const auto hat = [&](double ms, double level) {
      std::array<double, 3> last{};
      add(ms, 0.12, [&](double t) {
        double x = unit(rng);
        for (double& previous : last) {
          const double rise = x - previous;
          previous = x;
          x = rise;
        }
        return level * std::exp(-t / 0.03) * x;
      });
    };
    for (int k = 0; k < 8; ++k) {
      const double ms = 250.0 + 625.0 * k;
      add(ms, 0.6, kick);
      if (k == 5 && crash)
        add(ms, 1.5, [&](double t) {
          return 0.05 * std::exp(-t / 1.0) * unit(rng) +
                 0.02 * std::exp(-t / 0.3) *
                     (std::sin(2 * pi * 233 * t) + std::sin(2 * pi * 347 * t + 1.1) +
                      std::sin(2 * pi * 461 * t + 2.1) + std::sin(2 * pi * 587 * t + 0.3));
        });
      else
        hat(ms, 0.05);
      for (int j = 1; j <= 3; ++j)
        if (!(k == 5 && j == 1 && (slot == open_cymbal || slot == noise_wash)))
          hat(ms + 156.0 * j, k == 5 && j == 1 && slot == loud_hat ? 0.09 : 0.03);
      // A cymbal struck alone in the ring rings on open, its wash reaching down into
      // the band the kicks ring in (above the snare's).
      if (k == 5 && (slot == open_cymbal || slot == noise_wash)) {
        double previous = 0.0;  // its noise differenced once: a cymbal's sound is bright
        add(ms + 156.0, 0.45, [&](double t) {
          const double x = unit(rng);
          const double bright = slot == noise_wash ? x : x - previous;
          previous = x;
          return std::exp(-t / 0.4) * (0.03 * bright + 0.02 * (std::sin(2 * pi * 480 * t) +
                                                               std::sin(2 * pi * 590 * t + 0.7)));
        });
      }
      if (k == 5 && slot == stroke) add(ms + 156.0, 0.25, snare);
      if (k == 5 && slot == kick_again) {
        add(ms + again_ms, 0.6, [&](double t) { return again_gain * kick(t); });
        if (again_ms < 156.0) hat(ms + again_ms, 0.03);
      }
    }
  }
};

TEST(DrumAnalysisPass, AQuietStrokeInsideARepeatedKicksRingIsASnare) {
  using R = RingingKicks;
  struct Case {
    const char* name;
    std::uint32_t rate;
    R::Slot slot;
    bool crash;
    double gain;
    std::optional<std::size_t> kicks;  // unset: not counted (the second kick may be missed)
    double click = 0.0;
    double again_ms = 156.0;
    double again_gain = 1.0;
  };
  const Case cases[] = {
      {"stroke", kRate, R::stroke, false, 1.0, 8},
      {"stroke at 96 kHz", 96000, R::stroke, false, 1.0, 8},
      {"stroke at -24 dB", kRate, R::stroke, false, 0.063, 8},
      {"ring and hats alone", kRate, R::hat_only, false, 1.0, 8},
      {"a louder hat", kRate, R::loud_hat, false, 1.0, 8},
      // Its own wash, not a snare, fills the band after it.
      {"an open cymbal struck in the ring", kRate, R::open_cymbal, false, 1.0, 8},
      {"a kick struck into the ring", kRate, R::kick_again, false, 1.0, 9},
      // The crash's modes fill the band that the kicks' ring is read in.
      {"a crash ringing with the kick", kRate, R::hat_only, true, 1.0, 8},
      // A fast double: the second kick, four of the body's cycles after the first,
      // doubles the kick band, and its click lifts the ring's band further still.
      {"a clicking kick struck again 73 ms after", kRate, R::kick_again, false, 1.0, std::nullopt,
       0.1, 72.7, 1.0},
      // Struck against the first's body (50 ms after), the kick band does not double,
      // but it rises more than the band above it.
      {"a louder clicking kick struck again 50 ms after", kRate, R::kick_again, false, 1.0,
       std::nullopt, 0.05, 50.0, 1.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RingingKicks groove(c.rate, c.slot, c.crash, c.gain, c.click, c.again_ms, c.again_gain);
    const auto result =
        analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), groove.mono, c.rate), 0.62f);
    ASSERT_TRUE(result);
    std::size_t kicks = 0, snares = 0, hats_at_slot = 0;
    for (const DrumScoreEvent& e : result->events) {
      const double off = std::fabs(static_cast<double>(e.timestampMs) - RingingKicks::kSlotMs);
      if (e.piece == DrumPiece::kick) ++kicks;
      if (e.piece == DrumPiece::snare) {
        ++snares;
        EXPECT_LE(off, 20.0);
      }
      const bool slot_hat =
          c.slot == R::open_cymbal ? is_cymbal(e.piece) : e.piece == DrumPiece::closed_hat;
      if (slot_hat && off <= 20.0) ++hats_at_slot;
    }
    if (c.kicks) {
      EXPECT_EQ(kicks, *c.kicks);
    }
    EXPECT_EQ(snares, c.slot == R::stroke ? 1u : 0u);
    if (!c.crash) {
      EXPECT_EQ(hats_at_slot, 1u);  // a crash's wash covers that hat
    }
  }
}

// A struck kick: a 55 Hz head whose pitch falls from 200 Hz (12 ms time constant),
// decaying with `decay_s`, and a beater's click; t in seconds.
double struck_kick(double t, double decay_s = 0.15) {
  const double pi = std::numbers::pi;
  const double cycles = 55.0 * t + 145.0 * 0.012 * (1.0 - std::exp(-t / 0.012));
  return 0.5 * std::exp(-t / decay_s) * std::sin(2.0 * pi * cycles) +
         0.08 * std::exp(-t / 0.004) * std::sin(2.0 * pi * 2500.0 * t);
}

// A kick head's second swell: 55 Hz rising over 8 ms, decaying with `decay_s`; t in
// seconds from its start.
double swelling_head(double t, double decay_s) {
  return 0.5 * std::exp(-t / decay_s) * (1.0 - std::exp(-t / 0.008)) *
         std::sin(2.0 * std::numbers::pi * 55.0 * t);
}

TEST(DrumAnalysisPass, ATakeMovedByPartOfAHopGivesTheSameHits) {
  // Where the hop grid falls against the strokes is chance. A wash of plain noise in a
  // kick's ring (as dark as a snare, ringing on as a cymbal) reads as one or the other
  // as the grid falls; the take started a few samples later must still read the same.
  const RingingKicks groove(kRate, RingingKicks::noise_wash);
  const auto reference =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), groove.mono, kRate), 0.62f);
  ASSERT_TRUE(reference);
  for (const std::size_t delay : {7u, 32u, 101u, 200u}) {
    std::vector<float> moved(delay, 0.0f);
    moved.insert(moved.end(), groove.mono.begin(), groove.mono.end());
    const auto result =
        analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), moved, kRate), 0.62f);
    ASSERT_TRUE(result) << delay;
    ASSERT_EQ(result->events.size(), reference->events.size()) << delay;
    const double shift_ms = static_cast<double>(delay) * 1000.0 / kRate;
    for (std::size_t i = 0; i < result->events.size(); ++i) {
      EXPECT_EQ(result->events[i].piece, reference->events[i].piece) << delay << ", hit " << i;
      EXPECT_NEAR(static_cast<double>(result->events[i].timestampMs) - shift_ms,
                  static_cast<double>(reference->events[i].timestampMs), 3.0)
          << delay << ", hit " << i;
    }
  }
}

TEST(DrumAnalysisPass, FastDoubleKicksAreKicksAndNoTom) {
  constexpr double kSwellS = 0.05;
  // Sixteenth-note kicks at 180 BPM (83.3 ms apart) and at 144 BPM (104 ms): each
  // next stroke comes inside the windows that read how the one before rings (its
  // tail 38-95 ms after it, a tom's ring 100-190 ms). Read past the next attack, the
  // next beater's falling pitch made the tail a tom's; every stroke is one kick.
  // A kick whose ring is still at half its level or more by the next stroke (a
  // 150 ms ring at 76 and 90 ms gaps, an 80 ms one at 90 ms) comes in phase with that
  // ring, so each stroke rises little above it, and its kick-band peak comes after a
  // beat's dip, four frames after its click: those strokes were dropped and their
  // clicks written as snares.
  // Every fourth stroke accented, and a kick whose head swells again 50 ms after its
  // stroke (a Power kit's): the stroke after an accent peaks under its level and
  // under the accent's swell, and once it was dropped, every later stroke of the run
  // lay past the ring of the last kick kept and was dropped too.
  struct Case {
    double gap_ms, decay_s;
    double swell = 0.0;   // the head's second swell, of the stroke's gain
    double accent = 1.0;  // every fourth stroke's gain
  };
  for (const Case c : {Case{83.3, 0.15}, Case{104.2, 0.15}, Case{76.0, 0.15}, Case{90.0, 0.08},
                       Case{90.0, 0.15}, Case{83.3, 0.08, 0.0, 1.5}, Case{83.3, 0.03, 0.9, 1.5}}) {
    SCOPED_TRACE(testing::Message() << c.gap_ms << " ms apart, ringing " << c.decay_s
                                    << " s, swelling " << c.swell << ", accents " << c.accent);
    constexpr int kStrokes = 32;
    std::vector<float> take(
        static_cast<std::size_t>((0.5 + kStrokes * c.gap_ms / 1000.0 + 1.0) * kRate), 0.0f);
    for (int k = 0; k < kStrokes; ++k) {
      const auto start = static_cast<std::size_t>((250.0 + k * c.gap_ms) / 1000.0 * kRate);
      const double gain = k % 4 == 0 ? c.accent : 1.0;
      for (std::size_t i = 0; i < kRate / 2 && start + i < take.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = struck_kick(t, c.decay_s);
        if (t >= kSwellS) v += c.swell * swelling_head(t - kSwellS, c.decay_s);
        take[start + i] += static_cast<float>(gain * v);
      }
    }
    const auto result =
        analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), take, kRate), 0.62f);
    ASSERT_TRUE(result);
    std::size_t kicks = 0, others = 0;
    for (const DrumScoreEvent& e : result->events) (e.piece == DrumPiece::kick ? kicks : others)++;
    EXPECT_EQ(kicks, static_cast<std::size_t>(kStrokes));
    EXPECT_EQ(others, 0u);
  }
}

// Sixteenth-note kicks `gap_ms` apart with a closed hat on every other stroke, whose
// head fills the kick band only `late_ms` after the click the hat marks, while the
// lone kick after it peaks at once.
std::vector<float> double_kicks_with_hats(int strokes, double gap_ms, double decay_s,
                                          double late_ms) {
  const double pi = std::numbers::pi;
  std::vector<float> take(static_cast<std::size_t>((0.5 + strokes * gap_ms / 1000.0 + 1.0) * kRate),
                          0.0f);
  const auto late = static_cast<std::size_t>(late_ms / 1000.0 * kRate);
  for (int k = 0; k < strokes; ++k) {
    const auto start = static_cast<std::size_t>((250.0 + k * gap_ms) / 1000.0 * kRate);
    const bool with_hat = k % 2 == 0;
    for (std::size_t i = 0; i < kRate / 2 && start + i < take.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double v = 0.0;
      if (!with_hat) v = struck_kick(t, decay_s);
      if (with_hat && i >= late) v = struck_kick(static_cast<double>(i - late) / kRate, decay_s);
      if (with_hat)
        for (const double hz : {7100.0, 8300.0, 9700.0, 11300.0})
          v += 0.04 * std::exp(-t / 0.012) * std::sin(2.0 * pi * hz * t);
      take[start + i] += static_cast<float>(v);
    }
  }
  return take;
}

TEST(DrumAnalysisPass, FastDoubleKicksWithAHatOnEveryOtherStrokeAreAllKicks) {
  // Double kicks with a hat on every other stroke (see double_kicks_with_hats; a head
  // whose pitch falls into the kick band). Read from kick peak to kick peak, the lone
  // kick lay under 75 ms after the one before though struck 83 ms after it, was not
  // read in its ring, and was dropped with the rest of the run.
  struct Case {
    double gap_ms, decay_s, late_ms;
  };
  constexpr int kStrokes = 32;
  for (const Case c : {Case{83.3, 0.08, 9.0}, Case{83.3, 0.08, 10.0}, Case{83.3, 0.08, 11.0},
                       Case{86.0, 0.1, 12.0}, Case{86.0, 0.12, 11.0}}) {
    SCOPED_TRACE(testing::Message() << c.gap_ms << " ms apart, ringing " << c.decay_s
                                    << " s, filling the band " << c.late_ms << " ms late");
    const auto result = analyze_drums(
        pcm::AudioBuffer(pcm::ChannelLayout::mono(),
                         double_kicks_with_hats(kStrokes, c.gap_ms, c.decay_s, c.late_ms), kRate),
        0.62f);
    ASSERT_TRUE(result);
    EXPECT_EQ(std::ranges::count(result->events, DrumPiece::kick, &DrumScoreEvent::piece),
              kStrokes);
  }
}

TEST(DrumAnalysisPass, AStrokeDroppedInARunOfDoubleKicksCostsOnlyItself) {
  // The same run with a longer ring and the head filling the kick band later: now
  // and then a lone kick still lies under 75 ms after the click the hat read early
  // and is dropped. The strokes after it ring into its ring, not the ring of the last
  // kick kept; read against that one, each lay past its ring, needed twice the level
  // before it, and was dropped up to the end of the run (19 and 9 of the 32 kept).
  struct Case {
    double decay_s, late_ms;
  };
  constexpr double kGapMs = 83.3;
  constexpr int kStrokes = 32;
  constexpr std::ptrdiff_t kMostLost = 2;
  for (const Case c : {Case{0.08, 12.0}, Case{0.1, 12.0}}) {
    SCOPED_TRACE(testing::Message()
                 << "ringing " << c.decay_s << " s, filling the band " << c.late_ms << " ms late");
    const auto result = analyze_drums(
        pcm::AudioBuffer(pcm::ChannelLayout::mono(),
                         double_kicks_with_hats(kStrokes, kGapMs, c.decay_s, c.late_ms), kRate),
        0.62f);
    ASSERT_TRUE(result);
    EXPECT_GE(std::ranges::count(result->events, DrumPiece::kick, &DrumScoreEvent::piece),
              kStrokes - kMostLost);
  }
}

TEST(DrumAnalysisPass, AKickAndASnareStruckTogetherAreBothWritten) {
  // Four-on-the-floor at 120 BPM for four bars: a kick on every beat, and on 2 and 4
  // a snare struck with it (a 190 Hz shell and its wires' noise, 24 partials from
  // 300 Hz to 12 kHz). The loud kick's low attack hides the snare's attack from
  // fixed shares of it; read against this take's own kicks alone, it is a snare.
  // Where the shell rings on over the kick's tail, the tail reads as a snare's body
  // (low-mid over deep); the kick's head still sounds as deep as the take's kicks.
  // A weak snare (a quiet shell, few wires) adds too little attack to read over the
  // take's kicks; its shell ringing in the kick's tail tells it.
  struct Case {
    double shell, shell_decay_s, wires;
  };
  for (const Case c : {Case{0.25, 0.05, 0.03}, Case{0.7, 0.12, 0.03}, Case{0.15, 0.12, 0.01},
                       Case{0.3, 0.2, 0.005}}) {
    SCOPED_TRACE(c.shell);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> wires;  // Hz, phase
    for (int k = 0; k < 24; ++k)
      wires.emplace_back(300.0 * std::pow(40.0, unit(rng)), 2.0 * std::numbers::pi * unit(rng));
    const double pi = std::numbers::pi;
    std::vector<float> take(static_cast<std::size_t>(9.0 * kRate), 0.0f);
    constexpr int kBeats = 16;
    for (int beat = 0; beat < kBeats; ++beat) {
      const auto start = static_cast<std::size_t>((250.0 + 500.0 * beat) / 1000.0 * kRate);
      for (std::size_t i = 0; i < kRate / 2; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double x = struck_kick(t, 0.08);
        if (beat % 2 == 1) {
          double noise = 0.0;
          for (const auto& [hz, phase] : wires) noise += std::sin(2.0 * pi * hz * t + phase);
          x += c.shell * std::exp(-t / c.shell_decay_s) * std::sin(2.0 * pi * 190.0 * t) +
               c.wires * std::exp(-t / 0.06) * noise;
        }
        take[start + i] += static_cast<float>(x);
      }
    }
    const auto result =
        analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), take, kRate), 0.62f);
    ASSERT_TRUE(result);
    for (int beat = 0; beat < kBeats; ++beat) {
      const double at_ms = 250.0 + 500.0 * beat;
      std::size_t kicks = 0, snares = 0;
      for (const DrumScoreEvent& e : result->events) {
        if (std::fabs(static_cast<double>(e.timestampMs) - at_ms) > 20.0) continue;
        kicks += e.piece == DrumPiece::kick;
        snares += e.piece == DrumPiece::snare;
      }
      EXPECT_EQ(kicks, 1u) << "beat " << beat;
      EXPECT_EQ(snares, beat % 2 == 1 ? 1u : 0u) << "beat " << beat;
    }
  }
}

TEST(DrumAnalysisPass, StereoIsAveragedWhateverItsOrder) {
  const Groove groove;
  const std::size_t frames = groove.mono.size() / 4;  // four seconds are enough
  std::vector<float> interleaved, planar(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    interleaved.push_back(1.5f * groove.mono[i]);
    interleaved.push_back(0.5f * groove.mono[i]);
    planar[i] = 1.5f * groove.mono[i];
    planar[frames + i] = 0.5f * groove.mono[i];
  }
  const auto a =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), interleaved, kRate), 0.62f);
  const auto b =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), planar, kRate, true), 0.62f);
  const auto m = analyze_drums(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(),
                       std::vector<float>(groove.mono.begin(), groove.mono.begin() + frames),
                       kRate),
      0.62f);
  ASSERT_TRUE(a && b && m);
  EXPECT_EQ(a->events, b->events);
  EXPECT_EQ(a->events, m->events);
  EXPECT_EQ(a->tempo_bpm, m->tempo_bpm);
}

TEST(DrumAnalysisPass, BadInputAndEdges) {
  struct Case {
    std::size_t samples;
    std::uint32_t rate;
    float sensitivity;
    std::optional<DrumAnalysisError> error;
    std::uint64_t duration_ms;
  };
  const Case cases[] = {
      {44100, 0, 0.5f, DrumAnalysisError::zero_sample_rate, 0},
      {1023, kRate, 0.5f, DrumAnalysisError::shorter_than_one_frame, 0},
      {1024, kRate, 0.5f, std::nullopt, 23},
      {44100, kRate, NAN, std::nullopt, 1000},
      {44100, kRate, 1.7f, std::nullopt, 1000},
  };
  for (const Case& c : cases) {
    const auto r = analyze_drums(
        pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(c.samples, 0.0f), c.rate),
        c.sensitivity);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->events.empty());  // silence is no error
    EXPECT_FALSE(r->tempo_found);
    EXPECT_EQ(r->duration_ms, c.duration_ms);
  }
  EXPECT_EQ(error_text(DrumAnalysisError::zero_sample_rate),
            "sample rate must be greater than zero");
  EXPECT_EQ(error_text(DrumAnalysisError::shorter_than_one_frame),
            "audio is shorter than one drum analysis frame");
  EXPECT_EQ(error_text(DrumAnalysisError::rate_conversion_failed),
            "audio could not be converted to the analysis rate");
  // The frame is 1024 samples at the analysis rate: 1024 samples at 96 kHz are 470.
  const auto short_fast = analyze_drums(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(1024, 0.0f), 96000), 0.5f);
  ASSERT_FALSE(short_fast);
  EXPECT_EQ(short_fast.error(), DrumAnalysisError::shorter_than_one_frame);
  // A slower rate is raised to the analysis rate: 1024 samples at 22.05 kHz give frames.
  EXPECT_TRUE(analyze_drums(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(1024, 0.0f), 22050), 0.5f));

  // The sensitivity limits: NaN acts as 0.62, 1.7 as 1, -0.2 as 0.
  const Groove groove;
  const pcm::AudioBuffer take(pcm::ChannelLayout::mono(),
                              std::vector<float>(groove.mono.begin(), groove.mono.begin() + 88200),
                              kRate);
  EXPECT_EQ(analyze_drums(take, NAN)->events, analyze_drums(take, 0.62f)->events);
  EXPECT_EQ(analyze_drums(take, 1.7f)->events, analyze_drums(take, 1.0f)->events);
  EXPECT_EQ(analyze_drums(take, -0.2f)->events, analyze_drums(take, 0.0f)->events);
  std::vector<float> with_nan = take.samples;
  with_nan[5000] = NAN;
  EXPECT_TRUE(analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), with_nan, kRate), 0.62f));
}

TEST(DrumAnalysisPass, AClickingBeaterOnEveryBeatIsNoHat) {
  // A kick on every beat at 120 BPM, the foot's closed hat with it on 2 and 4 (a ride
  // groove on a kit with no ride). The beater clicks into the cymbal bands on every
  // stroke: a burst of bright noise over within a few ms, some 20 dB under the hat.
  // No kick follows a kick, and every kick has a cymbal peak, so the clicks are told
  // only by how fast they die: the kicks on 1 and 3 are written alone.
  constexpr int kBeats = 32;
  constexpr double kBeatMs = 500.0;
  std::vector<float> take(static_cast<std::size_t>((kBeats * kBeatMs / 1000.0 + 1.0) * kRate),
                          0.0f);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // Noise differenced three times: its energy lies in the air band.
  const auto bright_noise = [&](std::size_t start, double seconds, double level, double decay_s) {
    std::array<double, 3> last{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * kRate); ++i) {
      double x = unit(rng);
      for (double& previous : last) {
        const double rise = x - previous;
        previous = x;
        x = rise;
      }
      const double t = static_cast<double>(i) / kRate;
      if (start + i < take.size())
        take[start + i] += static_cast<float>(level * std::exp(-t / decay_s) * x);
    }
  };
  for (int b = 0; b < kBeats; ++b) {
    const auto start = static_cast<std::size_t>((250.0 + b * kBeatMs) / 1000.0 * kRate);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.4 * kRate) && start + i < take.size();
         ++i)
      take[start + i] += static_cast<float>(struck_kick(static_cast<double>(i) / kRate));
    bright_noise(start, 0.02, 0.02, 0.0015);
    if (b % 2 == 1) bright_noise(start, 0.12, 0.05, 0.03);
  }
  const auto result =
      analyze_drums(pcm::AudioBuffer(pcm::ChannelLayout::mono(), take, kRate), 0.62f);
  ASSERT_TRUE(result);
  std::size_t kicks = 0, hats_on_2_and_4 = 0, hats_on_1_and_3 = 0;
  for (const DrumScoreEvent& e : result->events) {
    if (e.piece == DrumPiece::kick) ++kicks;
    if (e.piece != DrumPiece::closed_hat) continue;
    const double beat = (static_cast<double>(e.timestampMs) - 250.0) / kBeatMs;
    const long nearest = std::lround(beat);
    if (std::fabs(beat - static_cast<double>(nearest)) > 0.05) continue;
    ++(nearest % 2 == 1 ? hats_on_2_and_4 : hats_on_1_and_3);
  }
  EXPECT_EQ(kicks, static_cast<std::size_t>(kBeats));
  EXPECT_EQ(hats_on_2_and_4, static_cast<std::size_t>(kBeats / 2));
  EXPECT_EQ(hats_on_1_and_3, 0u);
}

}  // namespace
}  // namespace onset
