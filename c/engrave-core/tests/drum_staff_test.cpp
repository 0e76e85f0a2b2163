#include "engrave/percussion/drum_staff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace engrave {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using onset::DrumScore;
using onset::DrumScoreEvent;

DrumScoreEvent hit(std::uint64_t ms, DrumPiece piece, Articulation art = Articulation::normal) {
  DrumScoreEvent e;
  e.id = "h" + std::to_string(ms) + "-" + std::to_string(int(piece));
  e.timestampMs = ms;
  e.piece = piece;
  e.articulation = art;
  return e;
}

DrumScore score_of(std::vector<DrumScoreEvent> events, std::uint64_t duration = 2000) {
  DrumScore s;
  s.durationMs = duration;
  s.events = std::move(events);
  s.normalize();
  return s;
}

// The tags of the outermost marked sections, in order.
std::vector<std::string> tags(const ContentOps& ops) {
  std::vector<std::string> out;
  int depth = 0;
  for (const auto& op : ops) {
    if (op.op == "BMC" && depth++ == 0) out.push_back(op.operands[0].text());
    if (op.op == "EMC") --depth;
  }
  return out;
}

std::size_t count_tag(const ContentOps& ops, std::string_view tag) {
  std::size_t n = 0;
  for (const auto& op : ops)
    if (op.op == "BMC" && op.operands[0].text() == tag) ++n;
  return n;
}

// The operations of the first section tagged `tag`, without its BMC and EMC.
ContentOps section(const ContentOps& ops, std::string_view tag, std::size_t nth = 0) {
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].op != "BMC" || ops[i].operands[0].text() != tag || nth-- != 0) continue;
    ContentOps out;
    int depth = 1;
    for (std::size_t j = i + 1; j < ops.size(); ++j) {
      if (ops[j].op == "BMC") ++depth;
      if (ops[j].op == "EMC" && --depth == 0) return out;
      out.push_back(ops[j]);
    }
  }
  return {};
}

std::vector<float> reals(const score_pdf::PdfOperation& op) {
  std::vector<float> out;
  for (const auto& v : op.operands) out.push_back(v.as_real());
  return out;
}

std::string ops_text(const ContentOps& ops) {
  std::string out;
  for (const auto& op : ops) out += op.op + " ";
  return out;
}

TEST(DrumStaff, PrimitivesAppendTheirOperations) {
  ContentOps ops;
  stroke_line(ops, 1, 2, 3, 4, 0, 0.5f);
  EXPECT_EQ(ops_text(ops), "q G w m l S Q ");
  EXPECT_EQ(reals(ops[3]), (std::vector<float>{1, 2}));
  EXPECT_EQ(reals(ops[2]), std::vector<float>{0.5f});
  ops.clear();
  fill_rect(ops, 1, 2, 3, 4);
  EXPECT_EQ(ops_text(ops), "q rg re f Q ");
  EXPECT_EQ(reals(ops[2]), (std::vector<float>{1, 2, 3, 4}));
  ops.clear();
  show_text(ops, "12", 5, 6, "F2", 12);
  EXPECT_EQ(ops_text(ops), "BT Tf Td Tj ET ");
  EXPECT_EQ(ops[1].operands[0].text(), "F2");
  EXPECT_EQ(ops[3].operands[0].text(), "12");
  ops.clear();
  draw_ellipse(ops, 10, 20, 4, 2, false, 0.9f);
  EXPECT_EQ(ops_text(ops), "q G w m c c c c S Q ");
  const float k = 0.5522848f;
  EXPECT_EQ(reals(ops[3]), (std::vector<float>{14, 20}));
  EXPECT_EQ(reals(ops[4]), (std::vector<float>{14, 20 + k * 2, 10 + k * 4, 22, 10, 22}));
  EXPECT_EQ(reals(ops[6]), (std::vector<float>{6, 20 - k * 2, 10 - k * 4, 18, 10, 18}));
  ops.clear();
  draw_ellipse(ops, 10, 20, 4, 2, true, 0);
  EXPECT_EQ(ops_text(ops), "q rg m c c c c f Q ");
  EXPECT_FLOAT_EQ(estimate_text_width("Page 1 of 1", 8), 8 * 11 * 0.52f);
}

TEST(DrumStaff, AnEmptyMeasureDrawsOnlyItsRest) {
  const DrumScore score = score_of({}, 0);
  const SheetLayout layout = SheetLayout::of(score);
  EXPECT_EQ(layout.measures, 1u);
  ContentOps ops;
  engrave_system(ops, score, layout, 0, 100);
  EXPECT_EQ(tags(ops),
            (std::vector<std::string>{"StaffLine", "StaffLine", "StaffLine", "StaffLine",
                                      "StaffLine", "PercussionClef", "TimeSignature", "MeasureBar",
                                      "MeasureNumber", "MeasureRest", "MeasureBar"}));
  const ContentOps rest = section(ops, "MeasureRest");
  ASSERT_EQ(ops_text(rest), "q rg re f Q ");
  EXPECT_EQ(reals(rest[2]), (std::vector<float>{(88 + 559) / 2.0f - 7, 113, 14, 3.5f}));
  EXPECT_EQ(reals(section(ops, "MeasureBar", 1)[2]), std::vector<float>{1.4f});  // final bar
  EXPECT_EQ(reals(section(ops, "MeasureBar", 0)[2]), std::vector<float>{0.9f});
  EXPECT_EQ(section(ops, "MeasureNumber")[3].operands[0].text(), "1");
}

TEST(DrumStaff, SystemsAfterTheFirstHaveNoTimeSignatureAndInnerBarsAreThin) {
  // Six bars: the second system holds two measures of 235.5 pt, the last one final.
  const DrumScore score = score_of({}, 12000);
  const SheetLayout layout = SheetLayout::of(score);
  EXPECT_EQ(layout.measures, 6u);
  EXPECT_EQ(layout.systems, 2u);
  ContentOps first, second;
  engrave_system(first, score, layout, 0, 100);
  engrave_system(second, score, layout, 1, 100);
  EXPECT_EQ(count_tag(first, "TimeSignature"), 1u);
  EXPECT_EQ(count_tag(second, "TimeSignature"), 0u);
  EXPECT_EQ(count_tag(first, "MeasureRest"), 4u);
  EXPECT_EQ(count_tag(second, "MeasureRest"), 2u);
  EXPECT_EQ(reals(section(first, "MeasureBar", 4)[2]), std::vector<float>{0.9f});
  EXPECT_EQ(reals(section(second, "MeasureBar", 2)[2]), std::vector<float>{1.4f});
  EXPECT_EQ(reals(section(second, "MeasureBar", 1)[3]), (std::vector<float>{88 + 235.5f, 100}));
  EXPECT_EQ(section(second, "MeasureNumber", 1)[3].operands[0].text(), "6");
}

TEST(DrumStaff, BeatRestsFillEmptyBeats) {
  struct Case {
    std::vector<DrumScoreEvent> hits;
    onset::TimeSignature meter;
    std::size_t rests;
  };
  const Case cases[] = {
      {{hit(0, DrumPiece::snare)}, {4, 4}, 3},
      {{hit(0, DrumPiece::snare), hit(1600, DrumPiece::kick)}, {4, 4}, 2},
      {{hit(100, DrumPiece::snare)}, {6, 8}, 5},  // six windows of a 6/8 bar
  };
  for (const Case& c : cases) {
    DrumScore score = score_of(c.hits);
    score.timeSignature = c.meter;
    ContentOps ops;
    engrave_measure(ops, score, SheetLayout::of(score), 0, 88, 559, 100);
    EXPECT_EQ(count_tag(ops, "BeatRest"), c.rests);
    EXPECT_EQ(count_tag(ops, "MeasureRest"), 0u);
  }
  DrumScore score = score_of({hit(0, DrumPiece::snare)});
  ContentOps ops;
  engrave_measure(ops, score, SheetLayout::of(score), 0, 88, 488, 100);
  const ContentOps rest = section(ops, "BeatRest");  // beat 1 of 4, centred at 88 + 1.5 x 100
  EXPECT_EQ(ops_text(rest), "q G w m l l l S Q ");
  EXPECT_EQ(reals(rest[3]), (std::vector<float>{239, 125}));
  EXPECT_EQ(reals(rest[6]), (std::vector<float>{236, 108}));
}

TEST(DrumStaff, PlacementsFollowTimeAndPiece) {
  const DrumScore score = score_of(
      {hit(0, DrumPiece::kick), hit(1000, DrumPiece::crash), hit(1999, DrumPiece::pedal_hat)});
  std::vector<const DrumScoreEvent*> hits;
  for (const auto& e : score.events) hits.push_back(&e);
  const auto p = place_notes(hits, 0, SheetLayout::of(score), 100, 300, 50);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].x, 108.0f);  // the measure start sits 8 pt in
  EXPECT_EQ(p[0].headY, 54.0f);
  EXPECT_TRUE(p[0].stemDown);
  EXPECT_EQ(p[0].stemEndY, 27.0f);
  EXPECT_EQ(p[1].x, 108.0f + 0.5f * 184.0f);
  EXPECT_EQ(p[1].headY, 90.0f);
  EXPECT_FALSE(p[1].stemDown);
  EXPECT_EQ(p[1].stemEndY, 119.0f);
  EXPECT_EQ(p[2].headY, 46.0f);
  EXPECT_TRUE(p[2].stemDown);
}

std::vector<BeamGroup> beams_of(const DrumScore& score, std::vector<NotePlacement>* out = nullptr) {
  std::vector<const DrumScoreEvent*> hits;
  for (const auto& e : score.events) hits.push_back(&e);
  auto p = place_notes(hits, 0, SheetLayout::of(score), 88, 559, 100);
  auto groups = group_beams(p, 0, score.ms_per_beat());
  if (out) *out = p;
  return groups;
}

TEST(DrumStaff, BeamsGatherUpStemNotesPerBeat) {
  struct Case {
    const char* what;
    std::vector<DrumScoreEvent> hits;
    std::vector<int> beam_counts;
  };
  const Case cases[] = {
      {"100 ms apart: two beams",
       {hit(0, DrumPiece::closed_hat), hit(100, DrumPiece::closed_hat)},
       {2}},
      {"150 ms is still 0.3 of a beat", {hit(0, DrumPiece::snare), hit(150, DrumPiece::ride)}, {2}},
      {"200 ms apart: one beam", {hit(0, DrumPiece::closed_hat), hit(200, DrumPiece::snare)}, {1}},
      {"a chord is not a beam", {hit(0, DrumPiece::closed_hat), hit(0, DrumPiece::open_hat)}, {}},
      {"kicks are never beamed", {hit(0, DrumPiece::kick), hit(100, DrumPiece::kick)}, {}},
      {"other beats are other groups",
       {hit(0, DrumPiece::snare), hit(250, DrumPiece::snare), hit(500, DrumPiece::snare),
        hit(600, DrumPiece::snare), hit(1000, DrumPiece::snare)},
       {1, 2}},
  };
  for (const Case& c : cases) {
    const auto groups = beams_of(score_of(c.hits));
    std::vector<int> counts;
    for (const BeamGroup& g : groups) counts.push_back(g.beamCount);
    EXPECT_EQ(counts, c.beam_counts) << c.what;
  }
  // Hat over snare: the beam sits 31 pt above the higher head, 4 pt right of the heads.
  std::vector<NotePlacement> p;
  const auto groups = beams_of(score_of({hit(0, DrumPiece::snare), hit(0, DrumPiece::closed_hat),
                                         hit(200, DrumPiece::snare)}),
                               &p);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].y, 100 + 36 + 31.0f);
  EXPECT_EQ(groups[0].x0, p[0].x + 4);
  EXPECT_EQ(groups[0].x1, p[2].x + 4);
  for (const NotePlacement& n : p) {
    EXPECT_TRUE(n.beamed);
    EXPECT_EQ(n.stemEndY, groups[0].y);
  }
}

TEST(DrumStaff, FlagsFollowTheNextNoteOfTheSameStem) {
  struct Case {
    std::uint64_t next;  // ms of the following up-stem hit, in the next beat
    std::size_t flags;
  };
  const Case cases[] = {{700, 1}, {550, 2}, {900, 0}};
  for (const Case& c : cases) {
    // The second hit rings to the bar's end (1300 ms or more): no flag of its own.
    const DrumScore score = score_of(
        {hit(400, DrumPiece::snare), hit(c.next, DrumPiece::snare), hit(450, DrumPiece::kick)});
    ContentOps ops;
    engrave_measure(ops, score, SheetLayout::of(score), 0, 88, 559, 100);
    // The kick at 450 rings to the end of the bar: no flag either.
    EXPECT_EQ(count_tag(ops, "Flag"), c.flags) << c.next;
    EXPECT_EQ(count_tag(ops, "Beam"), 0u);
  }
  // A chord of two hats in one beat keeps two stems, each with its own flags.
  const DrumScore chord = score_of(
      {hit(0, DrumPiece::closed_hat), hit(0, DrumPiece::ride), hit(250, DrumPiece::kick)}, 500);
  ContentOps ops;
  engrave_measure(ops, chord, SheetLayout::of(chord), 0, 88, 559, 100);
  EXPECT_EQ(count_tag(ops, "StemUp"), 2u);
  EXPECT_EQ(count_tag(ops, "StemDown"), 1u);
  EXPECT_EQ(count_tag(ops, "Beam"), 0u);
}

TEST(DrumStaff, NoteheadsAndMarksByPieceAndArticulation) {
  struct Case {
    DrumScoreEvent e;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {hit(0, DrumPiece::snare), {"NoteheadNormal", "StemUp"}},
      {hit(0, DrumPiece::snare, Articulation::side_stick), {"NoteheadX", "StemUp"}},
      {hit(0, DrumPiece::snare, Articulation::ghost),
       {"NoteheadNormal", "GhostParentheses", "StemUp"}},
      {hit(0, DrumPiece::open_hat, Articulation::accent),
       {"NoteheadX", "Accent", "OpenHatMarker", "StemUp"}},
      {hit(0, DrumPiece::crash, Articulation::choke), {"NoteheadX", "Choke", "StemUp"}},
      {hit(0, DrumPiece::ride, Articulation::bell), {"NoteheadX", "Bell", "StemUp"}},
      {hit(0, DrumPiece::kick, Articulation::rimshot), {"NoteheadX", "StemDown"}},
      {hit(0, DrumPiece::high_tom), {"NoteheadNormal", "StemUp"}},
  };
  for (const Case& c : cases) {
    NotePlacement p{&c.e, 200, 120, 149, c.e.piece == DrumPiece::kick, true};
    if (p.stemDown) p.stemEndY = 93;
    ContentOps ops;
    engrave_note(ops, p, 500, 2000);
    EXPECT_EQ(tags(ops), c.tags) << onset::kDrumPieceNames[int(c.e.piece)];
  }
  const DrumScoreEvent crash = hit(0, DrumPiece::crash, Articulation::choke);
  ContentOps ops;
  engrave_note(ops, NotePlacement{&crash, 200, 120, 149, false, true}, 500, 2000);
  const ContentOps plus = section(ops, "Choke");
  EXPECT_EQ(plus[3].operands[0].text(), "+");
  EXPECT_EQ(reals(plus[2]), (std::vector<float>{197, 129}));
  const ContentOps stem = section(ops, "StemUp");
  EXPECT_EQ(reals(stem[3]), (std::vector<float>{204.2f, 120}));
  EXPECT_EQ(reals(stem[4]), (std::vector<float>{204.2f, 149}));

  const DrumScoreEvent open = hit(0, DrumPiece::open_hat, Articulation::accent);
  ops.clear();
  engrave_note(ops, NotePlacement{&open, 200, 120, 149, false, true}, 500, 2000);
  // The accent stands over the stem's end (149 + 7), clear of the open circle.
  EXPECT_EQ(reals(section(ops, "Accent")[3]), (std::vector<float>{204.2f - 4.5f, 158}));
  EXPECT_EQ(reals(section(ops, "OpenHatMarker")[3]), (std::vector<float>{203, 132}));
}

// The points of every path operation ("m", "l", "c") of a section, as (x, y).
std::vector<std::pair<float, float>> path_points(const ContentOps& ops) {
  std::vector<std::pair<float, float>> out;
  for (const auto& op : ops) {
    if (op.op != "m" && op.op != "l" && op.op != "c") continue;
    const std::vector<float> v = reals(op);
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) out.emplace_back(v[i], v[i + 1]);
  }
  return out;
}

TEST(DrumStaff, FlagsStandRightOfTheStemInBothDirections) {
  struct Case {
    DrumPiece piece;
    bool down;
    float stem_end;
  };
  const Case cases[] = {{DrumPiece::kick, true, 93},
                        {DrumPiece::pedal_hat, true, 85},
                        {DrumPiece::snare, false, 149}};
  for (const Case& c : cases) {
    const DrumScoreEvent e = hit(0, c.piece);
    ContentOps ops;
    engrave_note(ops, NotePlacement{&e, 200, 120, c.stem_end, c.down, false}, 500, 100);
    ASSERT_EQ(count_tag(ops, "Flag"), 2u);
    const float sx = c.down ? 195.8f : 204.2f;
    for (std::size_t k = 0; k < 2; ++k) {
      const auto points = path_points(section(ops, "Flag", k));
      ASSERT_EQ(points.size(), 4u);
      EXPECT_FLOAT_EQ(points[0].first, sx);  // from the stem
      for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_GT(points[i].first, sx) << onset::kDrumPieceNames[int(c.piece)] << " flag " << k;
      // A flag runs from the stem's end back along it, towards the head.
      const float toward = c.down ? 1.0f : -1.0f;
      EXPECT_GT((points.back().second - points[0].second) * toward, 0.0f);
    }
  }
}

TEST(DrumStaff, AccentsStandBeyondTheStemsOutsideTheStaff) {
  // Bottom line at 100: the staff spans 100..132. An accented kick (down stem), an
  // accented snare under a beamed hat pair, an accented pedal hi-hat, and a lone
  // accented snare under a hat (an unbeamed chord).
  const DrumScore score = score_of(
      {hit(0, DrumPiece::kick, Articulation::accent),
       hit(0, DrumPiece::snare, Articulation::accent), hit(0, DrumPiece::closed_hat),
       hit(250, DrumPiece::closed_hat, Articulation::accent),
       hit(500, DrumPiece::pedal_hat, Articulation::accent),
       hit(1000, DrumPiece::snare, Articulation::accent), hit(1000, DrumPiece::closed_hat)});
  ContentOps ops;
  engrave_measure(ops, score, SheetLayout::of(score), 0, 88, 559, 100);
  const std::size_t accents = count_tag(ops, "Accent");
  ASSERT_EQ(accents, 5u);
  // Up stems end at the beam (136 + 31) or at the hat's stem (136 + 29); down stems
  // 27 pt below their heads.
  std::vector<NotePlacement> placed;
  {
    std::vector<const DrumScoreEvent*> hits;
    for (const auto& e : score.events) hits.push_back(&e);
    placed = place_notes(hits, 0, SheetLayout::of(score), 88, 559, 100);
  }
  const auto x_of = [&](std::uint64_t ms, DrumPiece piece) {
    for (const NotePlacement& p : placed)
      if (p.event->timestampMs == ms && p.event->piece == piece) return p.x;
    return -1.0f;
  };
  struct Want {
    float stem_x, stem_end;
    bool down;
  };
  const Want wants[] = {
      {x_of(0, DrumPiece::kick) - 4.2f, 104 - 27, true},
      {x_of(0, DrumPiece::snare) + 4.2f, 167, false},  // the beam: 2.8 pt thick
      {x_of(250, DrumPiece::closed_hat) + 4.2f, 167, false},
      {x_of(500, DrumPiece::pedal_hat) - 4.2f, 96 - 27, true},
      {x_of(1000, DrumPiece::snare) + 4.2f, 165, false},  // the hat's stem end
  };
  for (std::size_t i = 0; i < accents; ++i) {
    const auto points = path_points(section(ops, "Accent", i));
    ASSERT_EQ(points.size(), 4u);
    float lo = 1e9f, hi = -1e9f, left = 1e9f, right = -1e9f;
    for (auto [x, y] : points) {
      lo = std::min(lo, y), hi = std::max(hi, y);
      left = std::min(left, x), right = std::max(right, x);
    }
    const Want& w = wants[i];
    EXPECT_TRUE(hi < 100 || lo > 132) << "accent " << i << " inside the staff at " << lo;
    EXPECT_FLOAT_EQ((left + right) / 2, w.stem_x) << "accent " << i << " centred on its stem";
    if (w.down) {
      EXPECT_LT(hi, w.stem_end - 1) << "accent " << i << " below the stem";
      EXPECT_GT(lo, w.stem_end - 12) << "accent " << i << " near the stem";
    } else {
      EXPECT_GT(lo, w.stem_end + 2.8f + 1) << "accent " << i << " above the stem and beam";
      EXPECT_LT(hi, w.stem_end + 12) << "accent " << i << " near the stem";
    }
  }
}

TEST(DrumStaff, ChordsWithoutBeamsShareTheLongestStem) {
  // A quarter-note hat over the snare and a kick with a pedal hi-hat: each note keeps
  // its stem, and both reach the chord's far end, so the snare's flag is not drawn
  // halfway up the hat's stem.
  const DrumScore score =
      score_of({hit(0, DrumPiece::snare), hit(0, DrumPiece::closed_hat), hit(0, DrumPiece::kick),
                hit(0, DrumPiece::pedal_hat), hit(250, DrumPiece::kick), hit(600, DrumPiece::ride)},
               2000);
  ContentOps ops;
  engrave_measure(ops, score, SheetLayout::of(score), 0, 88, 559, 100);
  ASSERT_EQ(count_tag(ops, "StemUp"), 3u);
  ASSERT_EQ(count_tag(ops, "StemDown"), 3u);
  const auto stem_end = [&](std::string_view tag, std::size_t nth) {
    return reals(section(ops, tag, nth)[4])[1];
  };
  // Score order: kick, snare, closed_hat, pedal_hat at 0 ms.
  EXPECT_EQ(stem_end("StemUp", 0), 136 + 29.0f);  // the snare's, as long as the hat's
  EXPECT_EQ(stem_end("StemUp", 1), 136 + 29.0f);
  EXPECT_EQ(stem_end("StemDown", 0), 96 - 27.0f);  // the kick's, as long as the pedal's
  EXPECT_EQ(stem_end("StemDown", 1), 96 - 27.0f);
  EXPECT_EQ(stem_end("StemDown", 2), 104 - 27.0f);  // the lone kick at 250 ms keeps its own
}

TEST(DrumStaff, MeasureNumbersClearTheCrashOnTheDownbeat) {
  // A crash (cross 4 pt round its centre 40 pt up, stem 4.2 pt right) on every
  // downbeat, choked in bar 2, a ride bell beside it in bar 3.
  const DrumScore score =
      score_of({hit(0, DrumPiece::crash), hit(2000, DrumPiece::crash, Articulation::choke),
                hit(4000, DrumPiece::crash), hit(4000, DrumPiece::ride, Articulation::bell),
                hit(6000, DrumPiece::crash, Articulation::accent)},
               8000);
  const SheetLayout layout = SheetLayout::of(score);
  ASSERT_EQ(layout.measures, 4u);
  {
    ContentOps ops;
    engrave_system(ops, score, layout, 0, 100);
    for (std::size_t m = 0; m < 4; ++m) {
      const ContentOps number = section(ops, "MeasureNumber", m);
      ASSERT_EQ(number.size(), 5u);
      const std::string text = number[3].operands[0].text();
      const std::vector<float> at = reals(number[2]);
      const float w = estimate_text_width(text, 7.5f);
      const float bar = 88 + 117.75f * static_cast<float>(m);
      EXPECT_FLOAT_EQ(at[0] + w / 2, bar) << "centred on the bar line " << m;
      // Digits stand on the baseline and reach 0.72 of the size up.
      const float top = at[1] + 0.72f * 7.5f;
      const float crash_x = bar + 8;
      // Clear of the crash's cross (and its line width), its stem and the marks
      // drawn on it (choke "+" and bell "b" start at least 2 pt right of its centre
      // less 3).
      EXPECT_GT(at[1], 100 + 40 + 4 + 0.7f) << "above the cross " << m;
      EXPECT_LT(at[0] + w, crash_x - 4) << "left of the cross and its marks " << m;
      EXPECT_LT(top, 100 + 40 + 31.0f) << "below the beams " << m;
    }
  }
}

TEST(DrumStaff, BeamsDrawOneOrTwoBars) {
  for (std::uint8_t count : {1, 2}) {
    ContentOps ops;
    engrave_beam(ops, BeamGroup{100, 150, 160, count});
    EXPECT_EQ(tags(ops), std::vector<std::string>{"Beam"});
    const ContentOps inner = section(ops, count == 2 ? "BeamSixteenth" : "BeamEighth");
    EXPECT_EQ(inner.size(), 5u * count);
    EXPECT_EQ(reals(inner[2]), (std::vector<float>{100, 160, 50, 2.8f}));
    if (count == 2) {
      EXPECT_EQ(reals(inner[7]), (std::vector<float>{100, 155, 50, 2.8f}));
    }
  }
}

}  // namespace
}  // namespace engrave
