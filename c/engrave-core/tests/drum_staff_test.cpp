#include "engrave/percussion/drum_staff.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(reals(section(ops, "Accent")[3]), (std::vector<float>{195.5f, 134}));
  EXPECT_EQ(reals(section(ops, "OpenHatMarker")[3]), (std::vector<float>{203, 132}));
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
