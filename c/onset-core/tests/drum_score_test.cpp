#include "onset/drum_score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "onset/drum_score_json.h"

namespace onset {
namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

DrumScoreEvent hit(std::string id, std::uint64_t at, DrumPiece piece = DrumPiece::snare) {
  DrumScoreEvent e;
  e.id = std::move(id);
  e.timestampMs = at;
  e.piece = piece;
  return e;
}

TEST(DrumScoreNormalize, ClampsTempoAndSignature) {
  struct Case {
    float tempo;
    TimeSignature signature;
    float want_tempo;
    TimeSignature want_signature;
  };
  const Case cases[] = {
      {400.0f, {4, 4}, 320.0f, {4, 4}},    {NAN, {4, 4}, 120.0f, {4, 4}},
      {-INFINITY, {4, 4}, 120.0f, {4, 4}}, {10.0f, {4, 4}, 20.0f, {4, 4}},
      {90.0f, {5, 6}, 90.0f, {4, 4}},      {90.0f, {0, 4}, 90.0f, {4, 4}},
      {90.0f, {3, 0}, 90.0f, {4, 4}},      {90.0f, {7, 8}, 90.0f, {7, 8}},
  };
  for (const Case& c : cases) {
    DrumScore s;
    s.tempoBpm = c.tempo;
    s.timeSignature = c.signature;
    s.normalize();
    EXPECT_EQ(s.tempoBpm, c.want_tempo) << c.tempo;
    EXPECT_EQ(s.timeSignature, c.want_signature)
        << int(c.signature.numerator) << "/" << int(c.signature.denominator);
  }
}

TEST(DrumScoreNormalize, ClampsEachHit) {
  struct Case {
    std::uint64_t duration;
    std::uint8_t velocity;
    float confidence;
    std::uint64_t want_duration;
    std::uint8_t want_velocity;
    float want_confidence;
  };
  const Case cases[] = {
      {0, 0, -0.5f, 1, 1, 0.0f},           {15000, 200, 1.5f, 10000, 127, 1.0f},
      {10000, 127, NAN, 10000, 127, 0.0f}, {1, 1, INFINITY, 1, 1, 0.0f},
      {500, 64, 0.25f, 500, 64, 0.25f},
  };
  for (const Case& c : cases) {
    DrumScore s;
    DrumScoreEvent e = hit("a", 0);
    e.durationMs = c.duration;
    e.velocity = c.velocity;
    e.confidence = c.confidence;
    s.events.push_back(e);
    s.normalize();
    EXPECT_EQ(s.events[0].durationMs, c.want_duration);
    EXPECT_EQ(s.events[0].velocity, c.want_velocity);
    EXPECT_EQ(s.events[0].confidence, c.want_confidence) << c.confidence;
  }
}

TEST(DrumScoreNormalize, LengthCoversTheLastHitWithoutOverflow) {
  DrumScore s;
  s.durationMs = 1000;
  DrumScoreEvent late = hit("late", 1900);
  late.durationMs = 200;
  s.events.push_back(late);
  s.normalize();
  EXPECT_EQ(s.durationMs, 2100u);

  DrumScore edge;
  edge.events.push_back(hit("edge", kMaxU64));
  edge.normalize();
  EXPECT_EQ(edge.durationMs, kMaxU64);

  DrumScore longer;
  longer.durationMs = 5000;
  longer.events.push_back(hit("early", 10));
  longer.normalize();
  EXPECT_EQ(longer.durationMs, 5000u);
}

TEST(DrumScoreNormalize, SortsByTimePieceThenIdBytesKeepingEqualKeysInOrder) {
  DrumScore s;
  s.events = {hit("ab", 10),
              hit("z", 10, DrumPiece::closed_hat),
              hit("a", 10),
              hit("a2", 10),
              hit("k", 10, DrumPiece::kick),
              hit("a1", 10),
              hit("first", 0, DrumPiece::high_tom)};
  DrumScoreEvent twin = hit("a", 10);
  twin.velocity = 7;  // same key as the earlier "a": stays behind it
  s.events.push_back(twin);
  s.normalize();
  std::vector<std::string> ids;
  for (const auto& e : s.events) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "k", "a", "a", "a1", "a2", "ab", "z"}));
  EXPECT_EQ(s.events[3].velocity, 7);

  DrumScore bytes;  // byte order: a high byte sorts after ASCII
  bytes.events = {hit("\xC3\xA9", 0), hit("z", 0)};
  bytes.normalize();
  EXPECT_EQ(bytes.events[0].id, "z");
}

TEST(DrumScoreTiming, BarsBeatsAndCounts) {
  struct Case {
    float tempo;
    TimeSignature signature;
    std::uint64_t duration;
    double want_ms_per_beat;
    double want_bar_ms;
    std::uint64_t want_bars;
  };
  const Case cases[] = {
      {120.0f, {4, 4}, 0, 500.0, 2000.0, 1},
      {120.0f, {4, 4}, 2000, 500.0, 2000.0, 1},
      {120.0f, {4, 4}, 2001, 500.0, 2000.0, 2},
      {120.0f, {6, 8}, 3000, 500.0, 1500.0, 2},
      {NAN, {4, 4}, 4001, 500.0, 2000.0, 3},
      {1000.0f, {4, 4}, 1, 187.5, 750.0, 1},
      {120.0f, {4, 4}, kMaxU64, 500.0, 2000.0, 9223372036854776ull},
  };
  for (const Case& c : cases) {
    DrumScore s;
    s.tempoBpm = c.tempo;
    s.timeSignature = c.signature;
    s.durationMs = c.duration;
    EXPECT_DOUBLE_EQ(s.ms_per_beat(), c.want_ms_per_beat);
    EXPECT_DOUBLE_EQ(s.bar_ms(), c.want_bar_ms);
    EXPECT_EQ(s.bar_count(), c.want_bars) << c.duration;
  }
  DrumScore broken;  // a signature not yet normalised never makes the count 0
  broken.timeSignature = {4, 0};
  EXPECT_EQ(broken.bar_count(), 1u);
}

TEST(DrumScoreTables, GeneralMidiNotesAndBlankScores) {
  struct Case {
    DrumPiece piece;
    Articulation articulation;
    std::uint8_t want;
  };
  const Case cases[] = {
      {DrumPiece::kick, Articulation::normal, 36},
      {DrumPiece::snare, Articulation::normal, 38},
      {DrumPiece::snare, Articulation::rimshot, 37},
      {DrumPiece::snare, Articulation::side_stick, 37},
      {DrumPiece::snare, Articulation::accent, 38},
      {DrumPiece::ride, Articulation::bell, 53},
      {DrumPiece::ride, Articulation::normal, 51},
      {DrumPiece::crash, Articulation::bell, 49},
      {DrumPiece::high_tom, Articulation::rimshot, 50},
  };
  for (const Case& c : cases) EXPECT_EQ(gm_note(c.piece, c.articulation), c.want);
  EXPECT_EQ(piece_info(DrumPiece::low_tom).label, "Floor Tom");
  EXPECT_EQ(piece_info(DrumPiece::pedal_hat).staff_step, -1);
  EXPECT_EQ(piece_info(DrumPiece::pedal_hat).voice, DrumVoice::feet);

  const DrumScore blank = DrumScore::blank("Untitled Groove", 120.0f, 8);
  EXPECT_EQ(blank.durationMs, 16000u);
  EXPECT_EQ(DrumScore::blank("x", 300.0f, 0).tempoBpm, 260.0f);
  EXPECT_EQ(DrumScore::blank("x", 300.0f, 0).durationMs, 923u);  // 240000 / 260 = 923.08
  EXPECT_EQ(DrumScore::blank("x", NAN, 1).durationMs, 2000u);
}

TEST(DrumScoreJson, WritesCompactlyInFieldOrderAndReadsItBackToTheSameBytes) {
  DrumScore s;
  s.title = "Groove";
  s.tempoBpm = 97.5f;
  s.timeSignature = {7, 8};
  s.durationMs = 4000;
  DrumScoreEvent a = hit("h1", 250, DrumPiece::ride);
  a.durationMs = 120;
  a.articulation = Articulation::bell;
  a.velocity = 99;
  a.confidence = 0.3f;
  a.source = HitSource::drum_stem;
  s.events = {hit("h0", 0, DrumPiece::kick), a};
  const auto text = drum_score_to_json(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"title":"Groove","tempoBpm":97.5,"timeSignature":{"numerator":7,"denominator":8},)"
            R"("durationMs":4000,"events":[{"id":"h0","timestampMs":0,"durationMs":90,)"
            R"("piece":"kick","articulation":"normal","velocity":100,"confidence":1.0,)"
            R"("source":"manual"},{"id":"h1","timestampMs":250,"durationMs":120,"piece":"ride",)"
            R"("articulation":"bell","velocity":99,"confidence":0.3,"source":"drum_stem"}]})");
  const auto back = drum_score_from_json(*text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(*drum_score_to_json(*back), *text);

  DrumScore nan_tempo;
  nan_tempo.tempoBpm = NAN;
  EXPECT_NE(drum_score_to_json(nan_tempo)->find(R"("tempoBpm":null)"), std::string::npos);
}

TEST(DrumScoreJson, ReadsEveryAcceptedForm) {
  struct Case {
    const char* text;
    DrumScoreEvent want;
  };
  DrumScoreEvent plain = hit("a", 5, DrumPiece::snare);
  plain.velocity = 80;
  DrumScoreEvent full = plain;
  full.durationMs = 30;
  full.articulation = Articulation::ghost;
  full.confidence = 0.5f;
  full.source = HitSource::midi;
  const Case cases[] = {
      // The four optional keys missing: 90 ms, normal, 1.0, manual.
      {R"({"id":"a","timestampMs":5,"piece":"snare","velocity":80})", plain},
      {R"({"velocity":80,"piece":"snare","timestampMs":5,"id":"a","other":[1,{}]})", plain},
      {R"(["a",5,90,"snare","normal",80])", plain},
      {R"(["a",5,30,{"snare":null},{"ghost":null},80,0.5,"midi"])", full},
      {R"({"id":"a","timestampMs":5,"durationMs":30,"piece":"snare","articulation":"ghost",)"
       R"("velocity":80,"confidence":0.5,"source":{"midi":null}})",
       full},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"title":"t","tempoBpm":120,"durationMs":0,)") +
                             R"("events":[)" + c.text + "]}";
    const auto s = drum_score_from_json(text);
    ASSERT_TRUE(s) << c.text << ": " << s.error().text();
    ASSERT_EQ(s->events.size(), 1u);
    EXPECT_EQ(s->events[0], c.want) << c.text;
    EXPECT_EQ(s->timeSignature, (TimeSignature{4, 4}));
  }
  const auto positional = drum_score_from_json(R"(["t",90,[3,4],10])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->timeSignature, (TimeSignature{3, 4}));
  EXPECT_TRUE(positional->events.empty());
}

TEST(DrumScoreJson, RefusesWithTheReadersTexts) {
  struct Case {
    const char* text;
    const char* want;  // the start of the error text
  };
  const Case cases[] = {
      {R"({"title":"t","durationMs":0})", "missing field `tempoBpm`"},
      {R"({"title":"t","tempoBpm":1,"tempoBpm":2,"durationMs":0})", "duplicate field `tempoBpm`"},
      {R"(["t",120,{"numerator":4,"denominator":4}])",
       "invalid length 3, expected struct DrumScore with 5 elements"},
      {R"(["t",120,[4],0])", "invalid length 1, expected struct TimeSignature with 2 elements"},
      {R"(["t",120,[4,4],0,[["a",0,90,"kick","normal"]]])",
       "invalid length 5, expected struct DrumScoreEvent with 8 elements"},
      {R"(["t",120,[4,4],0,[["a",0,90,"Kick","normal",1]]])", "unknown variant `Kick`"},
      {R"(["t",120,[4,4],0,[["a",-1,90,"kick","normal",1]]])", "invalid value: integer `-1`"},
      {R"(["t",120,[4,4],0,[["a",1.5,90,"kick","normal",1]]])",
       "invalid type: floating point `1.5`"},
      {R"(["t",120,[4,4],0,[["a",0,90,"kick","normal",256]]])", "invalid value: integer `256`"},
      {R"({"title":"t","tempoBpm":null,"durationMs":0})", "invalid type: null, expected f32"},
  };
  for (const Case& c : cases) {
    const auto s = drum_score_from_json(c.text);
    ASSERT_FALSE(s) << c.text;
    EXPECT_TRUE(s.error().message.starts_with(c.want)) << c.text << ": " << s.error().text();
  }
}

}  // namespace
}  // namespace onset
