#include "onset/drum_tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string_view>
#include <vector>

namespace onset {
namespace {

constexpr std::uint32_t kRate = 44100;

// One lane of a bar: a character per step, 'X' a loud stroke, 'x' a medium one, 'g'
// a quiet one (a ghost, a feathered kick), '.' none.
struct Lane {
  DrumPiece piece;
  std::string_view steps;
};

struct Groove {
  const char* name;
  double bpm;
  std::vector<Lane> lanes;  // every lane has the bar's steps per bar
};

std::uint8_t velocity_of(char c) {
  return c == 'X' ? 110 : c == 'x' ? 70 : 35;
}

// Eight bars of 4/4 from 250 ms on, every stroke moved by up to +-4 ms (seeded), as the
// detector hands them over: sorted by time.
std::vector<DrumScoreEvent> played(const Groove& groove) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> error(-4.0, 4.0);
  const double bar_ms = 4.0 * 60000.0 / groove.bpm;
  std::vector<DrumScoreEvent> events;
  for (int bar = 0; bar < 8; ++bar)
    for (const Lane& lane : groove.lanes) {
      const double step_ms = bar_ms / static_cast<double>(lane.steps.size());
      for (std::size_t i = 0; i < lane.steps.size(); ++i) {
        if (lane.steps[i] == '.') continue;
        const double ms = 250.0 + bar * bar_ms + static_cast<double>(i) * step_ms + error(rng);
        events.push_back({.timestampMs = static_cast<std::uint64_t>(std::lround(ms)),
                          .piece = lane.piece,
                          .velocity = velocity_of(lane.steps[i])});
      }
    }
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.timestampMs < b.timestampMs; });
  return events;
}

using P = DrumPiece;

// Each groove is one a beat histogram reads as another level of its metre: the
// sixteenths of funk vote for a beat of three of them, the shuffle's triplet pairs
// for 3/2 of the tempo, the half-time snare for half of it, the sixteenth kicks of
// metal for half, the swung ride for the dotted beat.
const std::vector<Groove>& grooves() {
  static const std::vector<Groove> list = {
      {"rock", 100, {{P::kick, "X...X.x."}, {P::snare, "..X...X."}, {P::closed_hat, "Xxxxxxxx"}}},
      // Its eighths are 454 ms apart, a pulse slow enough to be a beat of 132: the
      // snares on 2 and 4 say otherwise.
      {"slow rock",
       66,
       {{P::kick, "X...X.x."}, {P::snare, "..X...X."}, {P::closed_hat, "Xxxxxxxx"}}},
      {"funk with ghosts",
       96,
       {{P::kick, "X.....X...X..x.."},
        {P::snare, "...gX..g.g..X.g."},
        {P::closed_hat, "Xxxxxxxxxxxxxxxx"}}},
      {"12/8 shuffle",
       76,
       {{P::kick, "X.....X...x."}, {P::snare, "...X.....X.."}, {P::closed_hat, "X.xX.xX.xX.x"}}},
      {"triplet half-time",
       136,
       {{P::kick, "X....X....x."}, {P::snare, "......X....g"}, {P::closed_hat, "Xxxxxxxxxxxx"}}},
      {"metal double kick",
       180,
       {{P::kick, "XXXXXXXXXXXXXXXX"},
        {P::snare, "....X.......X..."},
        {P::ride, "X...X...X...X..."}}},
      {"four on the floor",
       124,
       {{P::kick, "X.X.X.X."}, {P::snare, "..X...X."}, {P::open_hat, ".x.x.x.x"}}},
      {"jazz ride",
       132,
       {{P::ride, "X..X.xX..X.x"},
        {P::pedal_hat, "...X.....X.."},
        {P::kick, "g..g..g..g.."},
        {P::snare, "..........x."}}},
      {"quarter-note kick and snare", 120, {{P::kick, "X.X."}, {P::snare, ".X.X"}}},
  };
  return list;
}

TEST(DrumPassTempo, ReadsThePlayedTempoOfEveryGrooveNotAnotherLevelOfItsMetre) {
  const std::vector<float> silence(kRate, 0.0f);  // no audio estimate: the hits decide
  for (const Groove& groove : grooves()) {
    const std::vector<DrumScoreEvent> events = played(groove);
    const auto tempo = drum_pass_tempo(silence, kRate, events);
    ASSERT_TRUE(tempo) << groove.name;
    EXPECT_NEAR(*tempo / groove.bpm, 1.0, 0.02) << groove.name << " read " << *tempo;
    // The reading is exact enough for a grid over the whole take: eight bars drift
    // by less than a twentieth of a sixteenth.
    EXPECT_NEAR(*tempo / groove.bpm, 1.0, 1.0 / (20.0 * 4.0 * 32.0)) << groove.name;
  }
}

TEST(DrumPassTempo, HitsTooFewForAMetreFallBackToTheFusion) {
  const std::vector<float> silence(kRate, 0.0f);
  std::vector<DrumScoreEvent> five;
  for (std::uint64_t ms : {0, 500, 1000, 1500, 2000})
    five.push_back({.timestampMs = ms, .piece = P::kick, .velocity = 100});
  EXPECT_FALSE(metrical_tempo(five));
  EXPECT_EQ(drum_pass_tempo(silence, kRate, five), 120.0f);
  EXPECT_EQ(fuse_tempo(std::nullopt, tempo_histogram(five), five), 120.0f);
  EXPECT_FALSE(drum_pass_tempo(silence, kRate, {}));
}

}  // namespace
}  // namespace onset
