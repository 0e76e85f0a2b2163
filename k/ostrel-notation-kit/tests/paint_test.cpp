// The painters on the shapes they record before tessellation, with the real music
// font: ledger lines, stems, flags, dots, beams, grace notes, clefs, and tie curves
// across a system break; and a few pixels of a rendered staff read back.

#include "ostrel/notation/staff/paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/utf8.h"
#include "score/grand_staff.h"
#include "engrave/staff/layout.h"
#include "ostrel/notation/staff/engraving.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ostrel/notation/staff/paint_curves.h"
#include "recorded_shapes.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::notation {
namespace {

// Calls the painters one at a time with hand-built placements and compares the recorded shapes
// with coordinates worked out from the staff space. Most cases put a head at a round position,
// record one frame through record(), then pick out the wanted glyphs by code point or the lines by
// colour. Two colours keep roles apart: one for ink, the other for ledger lines or for faded
// curves. The tests that read pixels render the recorded frame instead, and the last one runs a
// whole engraved piece through the painters in sequence.
constexpr float kS = 10;
using testing::code;
using testing::Glyph;
using testing::record;
using testing::Recorded;
constexpr ui::Color32 kInk = ui::Color32::white();
constexpr ui::Color32 kLedger = ui::Color32::from_rgba_premultiplied(0, 255, 0, 255);

// The pointers refer into r.glyphs, so the Recorded passed in has to be a named object that
// outlives the result.
std::vector<const Glyph*> glyphs_of(const Recorded& r, char32_t c) {
  std::vector<const Glyph*> out;
  for (const Glyph& g : r.glyphs) {
    if (g.text == code(c)) out.push_back(&g);
  }
  return out;
}

// The stem is a line segment too, so colour is what separates ledger lines from it. Heights come
// back in painting order.
std::vector<float> ledger_ys(const Recorded& r) {
  std::vector<float> ys;
  for (const ui::LineSegmentShape& l : r.lines) {
    if (l.stroke.color == kLedger) ys.push_back(l.a.y);
  }
  return ys;
}

// Positions count half spaces upwards from the middle line, which is 0, while y grows downwards.
// The position does not move the head: y is given separately, so a test may combine them freely.
// At y = 150 an upward stem ends at 150 - 35 = 115.
engrave::PlacedNote quarter(std::int32_t position, float y = 150) {
  engrave::PlacedNote n;
  n.head_x = 200;
  n.head_y = y;
  n.chord_x = 200;
  n.staff_position = position;
  n.glyph_code = 0x100;  // black head with a stem
  n.stem_up = position <= 0;
  n.stem_x = n.stem_up ? 205 : 195;
  n.stem_end_y = n.stem_up ? y - 3.5f * kS : y + 3.5f * kS;
  return n;
}

TEST(PaintNote, LedgerLinesFromPositionSixOut) {
  struct Case {
    std::int32_t position;
    std::vector<float> ys;
  };
  // Ledger lines lie on even positions from 6 outwards. A head at 7 is half a space above the line
  // at 6, so that line is at 155; a head at 8 needs the lines at 160 and 150, nearest the staff
  // first; -7 mirrors this at 145. Position 5 still touches the top of the staff and needs none.
  const Case cases[] = {
      {7, {150 + 0.5f * kS}}, {8, {150 + kS, 150}}, {-6, {150}}, {-7, {150 - 0.5f * kS}}, {5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const Recorded r = record([&](const ui::Painter& p) {
      paint_note(p, quarter(c.position), kS, {kInk, kLedger});
    });
    EXPECT_EQ(ledger_ys(r), c.ys);
    for (const ui::LineSegmentShape& l : r.lines) {
      // What is skipped here is the stem, which has other x values and another width.
      if (l.stroke.color != kLedger) continue;
      // The line extends one full space to each side of the head's centre, from 190 to 210.
      EXPECT_FLOAT_EQ(l.a.x, 200 - kS);
      EXPECT_FLOAT_EQ(l.b.x, 200 + kS);
      EXPECT_FLOAT_EQ(l.stroke.width, 1);
    }
  }
}

TEST(PaintNote, HeadsStemsFlagsAndDots) {
  struct Case {
    const char* name;
    std::uint32_t glyph_code;
    std::int32_t position;
    bool beamed;
    char32_t head;
    char32_t flag;  // 0: none
    std::size_t dots;
    float dot_y;
  };
  // The glyph code is packed by byte: the head kind in the lowest, a stem marker in the next, then
  // the flag count, then the dot count. So 2u << 16 | 0x100 is a black head with a stem and two
  // flags. The positions used stay within 5 of the middle line, so no ledger line disturbs the
  // line counts below.
  const Case cases[] = {
      {"a dotted half on a line: the dot half a space higher", 1u << 24 | 0x101, 0, false, 0xE0A3,
       0, 1, 150 - 0.5f * kS},
      {"a dotted quarter in a space: the dot at the head", 1u << 24 | 0x100, 1, false, 0xE0A4, 0, 1,
       150},
      {"a whole note: hollow, no stem", 1, 0, false, 0xE0A2, 0, 0, 0},
      {"an unbeamed 16th, stem down", 2u << 16 | 0x100, 3, false, 0xE0A4, 0xE243, 0, 0},
      {"an unbeamed eighth, stem up", 1u << 16 | 0x100, -2, false, 0xE0A4, 0xE240, 0, 0},
      {"a beamed eighth has no flag", 1u << 16 | 0x100, -2, true, 0xE0A4, 0, 0, 0},
      {"five flags draw none", 5u << 16 | 0x100, -2, false, 0xE0A4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engrave::PlacedNote n = quarter(c.position);
    n.glyph_code = c.glyph_code;
    n.beamed = c.beamed;
    const Recorded r = record([&](const ui::Painter& p) { paint_note(p, n, kS, {kInk, kLedger}); });
    EXPECT_EQ(glyphs_of(r, c.head).size(), 1u);
    std::size_t flags = 0;
    // Scanning the whole flag range catches a wrong flag as well as a missing one, for instance
    // the stem-up form on a downward stem.
    for (char32_t f = 0xE240; f <= 0xE247; ++f) flags += glyphs_of(r, f).size();
    EXPECT_EQ(flags, c.flag == 0 ? 0u : 1u);
    if (c.flag != 0) {
      ASSERT_EQ(glyphs_of(r, c.flag).size(), 1u);
      // The flag hangs from the free end of the stem, not from the head.
      EXPECT_FLOAT_EQ(glyphs_of(r, c.flag)[0]->baseline, n.stem_end_y);
    }
    const auto dots = glyphs_of(r, 0xE1E7);
    ASSERT_EQ(dots.size(), c.dots);
    if (c.dots > 0) { EXPECT_FLOAT_EQ(dots[0]->baseline, c.dot_y); }
    // The shift binds tighter than the mask, so this tests the second byte alone.
    const bool stem = (c.glyph_code >> 8 & 0xff) != 0;
    ASSERT_EQ(r.lines.size(), stem ? 1u : 0u);
    if (stem) {
      EXPECT_FLOAT_EQ(r.lines[0].a.x, n.stem_x);
      // The stem starts 0.168 of a space off the head's centre in its own direction: 148.32 when
      // it goes up, 151.68 when it goes down.
      EXPECT_FLOAT_EQ(r.lines[0].a.y, n.stem_up ? 150 - 0.168f * kS : 150 + 0.168f * kS);
      EXPECT_FLOAT_EQ(r.lines[0].b.y, n.stem_end_y);
      EXPECT_FLOAT_EQ(r.lines[0].stroke.width, 0.12f * kS);
    }
  }
}

TEST(PaintBeam, EveryCountDrawsAtLeastOneBeam) {
  for (const std::uint8_t count : {0, 1, 3}) {
    // Without the cast, a std::uint8_t would be printed as a character, not as a number.
    SCOPED_TRACE(static_cast<int>(count));
    engrave::PlacedBeam beam{100, 120, 200, 110, 0, 1, count, false};
    const Recorded r = record([&](const ui::Painter& p) { paint_beam(p, beam, 8.5f, kInk); });
    // A count of 0 still gives one path. The explicit template argument is needed because the two
    // values have different types.
    ASSERT_EQ(r.paths.size(), std::max<std::size_t>(count, 1));
    const auto& last = r.paths.back().points;
    ASSERT_EQ(last.size(), 4u);
    const float o = -6.0f * static_cast<float>(r.paths.size() - 1);  // stems down: upwards
    // Each further beam is shifted by 6 points at this staff space, and each is 4.4 thick. With
    // three beams the last one is offset by -12, so its upper left corner is at 120 - 12 - 2.2 =
    // 105.8 and its lower right one at 110 - 12 + 2.2 = 100.2.
    EXPECT_FLOAT_EQ(last[0].y, 120 + o - 2.2f);
    EXPECT_FLOAT_EQ(last[2].y, 110 + o + 2.2f);
  }
}

TEST(PaintGraceNote, SmallerWithUpStems) {
  engrave::PlacedGraceNote grace;
  grace.glyph_code = 1u << 16 | 0x100;
  grace.x = 150;
  grace.y = 150;
  grace.staff_position = -6;
  grace.slashed = true;
  const Recorded r = record([&](const ui::Painter& p) {
    paint_grace_note(p, grace, kS, {kInk, kLedger});
  });
  // Grace notes are measured in their own reduced space of 6.8 points, and the ledger line, stem
  // position and stem length all scale with it: the stem runs from 148.98 up to 127.22.
  const float d = 0.68f * kS;
  // The order matters to the checks that follow, which address the lines by index.
  ASSERT_EQ(r.lines.size(), 3u);  // ledger, stem, slash
  EXPECT_FLOAT_EQ(r.lines[0].a.x, 150 - d);
  EXPECT_FLOAT_EQ(r.lines[1].a.x, 150 + 0.54f * d);
  EXPECT_FLOAT_EQ(r.lines[1].a.y, 150 - 0.15f * d);
  EXPECT_FLOAT_EQ(r.lines[1].b.y, 150 - 3.35f * d);
  // This is wider than the 0.12 of a space used for ordinary stems, which would give 0.816 at the
  // reduced size.
  EXPECT_FLOAT_EQ(r.lines[1].stroke.width, 0.9f);
  ASSERT_EQ(glyphs_of(r, 0xE240).size(), 1u);
  EXPECT_FLOAT_EQ(glyphs_of(r, 0xE240)[0]->baseline, 150 - 3.35f * d);
}

TEST(PaintClef, ClefsSitOnTheirLines) {
  struct Case {
    const char* name;
    std::uint8_t sign, line;
    char32_t glyph;
    float spaces_below_top;
  };
  const Case cases[] = {
      {"G on line 2", 0, 2, 0xE050, 3},
      {"F on line 4", 1, 4, 0xE062, 1},
      {"C without a line", 2, 0, 0xE05C, 4},
      {"percussion", 3, 0, 0xE069, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engrave::ClefMark mark{100, kS, 50, c.sign, c.line, 0};
    const Recorded r = record([&](const ui::Painter& p) { paint_clef(p, mark, 1, kInk); });
    ASSERT_EQ(glyphs_of(r, c.glyph).size(), 1u);
    EXPECT_FLOAT_EQ(glyphs_of(r, c.glyph)[0]->baseline, 100 + c.spaces_below_top * kS);
  }
  // The sign alone suppresses the clef here, although a valid line number is given.
  const engrave::ClefMark none{100, kS, 50, engrave::kClefNone, 2, 0};
  EXPECT_TRUE(record([&](const ui::Painter& p) { paint_clef(p, none, 1, kInk); }).glyphs.empty());
  // An octave number above a C clef: the digit 8, smaller, over the glyph.
  const engrave::ClefMark octave{100, kS, 50, 2, 3, 1};
  const Recorded r = record([&](const ui::Painter& p) { paint_clef(p, octave, 1, kInk); });
  ASSERT_EQ(r.glyphs.size(), 2u);
  EXPECT_EQ(r.glyphs[1].text, code(0xE088));
  // The staff's top line is at 100, so a smaller baseline puts the digit above the staff.
  EXPECT_LT(r.glyphs[1].baseline, 100);
}

// A pair whose notes lie on different systems is split: one curve runs from the first note to the
// end of its system, the other from the start of the next system's staff to the second note. The
// stems are set to opposite directions so that the test shows which note decides the side.
TEST(PaintTies, TiesAcrossSystemsDrawTwoCurves) {
  engrave::NotationPlacement placement;
  engrave::PlacedNote a = quarter(0, 100);
  a.head_x = 300;
  a.system_index = 0;
  a.system_right_x = 380;
  a.stem_up = true;
  engrave::PlacedNote b = quarter(0, 220);
  b.head_x = 90;
  b.system_index = 1;
  b.staff_lines_left_x = 44;
  b.stem_up = false;
  b.span_index = 1;
  placement.notes = {a, b};
  placement.ties = {{0, 1}};
  const Recorded r = record([&](const ui::Painter& p) {
    // The cursor is on and in span 0, where the tie starts, so the curve keeps the ink colour
    // instead of the faded one.
    paint_ties(p, placement, true, 0, kS, kInk, kLedger);
  });
  ASSERT_EQ(r.paths.size(), 2u);
  for (const ui::PathShape& path : r.paths) {
    EXPECT_EQ(path.points.size(), 13u);
    EXPECT_FALSE(path.closed);
    EXPECT_EQ(path.stroke.color, kInk);
  }
  // The first curve goes from 309 to 374 and the second from 50 to 81: 0.9 of a space clear of
  // each head, 6 points clear of each system edge.
  EXPECT_FLOAT_EQ(r.paths[0].points.front().x, 300 + 0.9f * kS);
  EXPECT_FLOAT_EQ(r.paths[0].points.front().y, 100 + 0.55f * kS);
  EXPECT_FLOAT_EQ(r.paths[0].points.back().x, 380 - 6);
  EXPECT_FLOAT_EQ(r.paths[1].points.front().x, 44 + 6);
  EXPECT_FLOAT_EQ(r.paths[1].points.back().x, 90 - 0.9f * kS);
  EXPECT_FLOAT_EQ(r.paths[1].points.back().y, 220 + 0.55f * kS);  // same staff: a's direction
  // Bending downwards on screen for an up stem.
  EXPECT_GT(r.paths[0].points[6].y, r.paths[0].points.front().y);

  // The cursor elsewhere fades it; a slur from the same notes bends the same way.
  placement.slurs = {{0, 1}};
  const Recorded faded = record([&](const ui::Painter& p) {
    paint_slurs(p, placement, true, 5, kS, kInk, kLedger);
  });
  ASSERT_EQ(faded.paths.size(), 2u);
  EXPECT_EQ(faded.paths[0].stroke.color, kLedger);
  // Slurs start 0.7 of a space from the head's centre, a little further out than the 0.55 of ties,
  // so the two do not start at the same height.
  EXPECT_FLOAT_EQ(faded.paths[0].points.front().y, 100 + 0.7f * kS);
}

TEST(PaintCurve, ShortOrClippedCurvesDrawNothing) {
  struct Case {
    const char* name;
    ui::Vec2 p0, p1;
    std::size_t paths;
  };
  // The minimum length is judged on the horizontal distance alone: the second case is 20 points
  // tall but 0.9 wide and is dropped, while exactly 1 point is enough. The clip's edge counts as
  // inside.
  const Case cases[] = {
      {"a point and more apart", {100, 100}, {101, 100}, 1},
      {"less than a point apart", {100, 100}, {100.9f, 120}, 0},
      {"outside the clip", {100, 500}, {200, 500}, 0},
      {"touching the clip's edge", {100, 300}, {200, 300}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorded r = record([&](const ui::Painter& p) {
      paint_curve(p.with_clip_rect({{0, 0}, {400, 300}}), c.p0, c.p1, kS, kInk, 1);
    });
    EXPECT_EQ(r.paths.size(), c.paths);
  }
}

// GoogleTest runs suites whose name ends in DeathTest before the others, which is why this case
// has its own suite name.
TEST(PaintCurvesDeathTest, APairBeyondTheNotesAborts) {
  engrave::NotationPlacement placement;
  placement.notes.resize(1);
  // Ties refer to notes by index. With one note, index 3 is out of range, and the painter has to
  // stop with a message naming both numbers instead of reading past the end.
  placement.ties = {{0, 3}};
  EXPECT_DEATH(record([&](const ui::Painter& p) {
                 paint_ties(p, placement, false, 0, kS, kInk, kInk);
               }),
               "names note 3 of 1");
}

TEST(PaintRepeat, ThickThinAndDots) {
  const engrave::RepeatBarline bar{100, 50, 150, 0, 0, 0};
  const Recorded r = record([&](const ui::Painter& p) { paint_repeat_barline(p, bar, 8.5f, kInk); });
  ASSERT_EQ(r.lines.size(), 2u);
  // The thick line is 3 wide and centred at 101.5, so its left edge falls exactly on the bar's x
  // of 100.
  EXPECT_FLOAT_EQ(r.lines[0].a.x, 101.5f);
  EXPECT_FLOAT_EQ(r.lines[0].stroke.width, 3);
  EXPECT_FLOAT_EQ(r.lines[1].a.x, 106);
  ASSERT_EQ(r.circles.size(), 2u);
  EXPECT_FLOAT_EQ(r.circles[0].center.x, 106 + 0.55f * 8.5f);
  // The dots sit half a space, 4.25 points, either side of 100, the middle between the bar's ends
  // at 50 and 150.
  EXPECT_FLOAT_EQ(r.circles[0].center.y, 100 - 4.25f);
  EXPECT_FLOAT_EQ(r.circles[1].center.y, 100 + 4.25f);
}

TEST(PaintPixels, AHeadWithItsLedgerLineShows) {
  engrave::PlacedNote n = quarter(-6, 60);
  // The helper places heads at x = 200, which is off this 80-point canvas, so head and stem are
  // moved together.
  n.head_x = 40;
  n.stem_x = 45;
  n.stem_end_y = 60 - 3.5f * kS;
  const Recorded r = record([&](const ui::Painter& p) { paint_note(p, n, kS, {kInk, kLedger}); },
                            {80, 80});
  const auto pixels = ostrel::testing::render_frame_pixels(
      r.frame, 80, 80, ui::Color32::from_rgba_premultiplied(0, 0, 0, 255));
  const auto at = [&](int x, int y) {
    return pixels.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  };
  EXPECT_GT(at(40, 60)[0], 200);     // inside the black head (drawn white here)
  // At x = 31 the ledger line, which spans 30 to 50, shows without the head. Green with no red
  // proves that it used the ledger colour and not the ink.
  EXPECT_GT(at(40 - 9, 60)[1], 100);  // the ledger line past the head's left
  EXPECT_EQ(at(40 - 9, 60)[0], 0);
  EXPECT_EQ(at(40 - 9, 70)[1], 0);  // nothing a space below
  EXPECT_GT(at(45, 40)[0], 150);    // the stem
}

}  // namespace
}  // namespace ostrel::notation

namespace ostrel::notation {
namespace {

// A short piece engraved and painted item by item over plain staff lines, written
// to the build tree's pictures for looking at, with a few pixels checked.
TEST(PaintPixels, AnEngravedPiecePaints) {
  score::ScorePart part;
  part.id = "P1";
  std::vector<engrave::MeasureSpan> spans;
  std::uint64_t id = 1;
  for (std::size_t k = 0; k < 4; ++k) {
    score::MeasureAttributes attributes = score::grand_staff_attributes();
    // Two divisions per quarter make a duration of 1 an eighth. Four eighths and the half note
    // fill divisions 0 to 8, as does the bass note.
    attributes.divisions = 2;
    // The key changes at the third measure, which gives the signature-change painter something to
    // draw.
    attributes.fifths = k < 2 ? 3 : -1;
    score::Measure m = score::Measure::new_measure(std::to_string(k + 1), attributes);
    // The lambda writes into m and advances id by reference, so it must be called before m is
    // moved into the part.
    const auto add = [&](std::uint32_t onset, std::uint32_t duration, score::Step step,
                         std::int8_t octave, std::int8_t alter, std::uint8_t staff) {
      score::ScoreNote n;
      n.event_id = id++;
      n.onset = onset;
      n.duration = duration;
      n.pitch = {step, alter, octave};
      n.staff = staff;
      m.events.emplace_back(n);
      return n.event_id;
    };
    for (std::uint32_t i = 0; i < 4; ++i) {
      add(i, 1, static_cast<score::Step>((k + i) % 7), 5, 0, 1);
    }
    const std::uint64_t half = add(4, 4, score::Step::C, 6, 0, 1);
    // Grace notes are keyed by the event id of the note they precede, which is why add returns it.
    if (k == 1) m.graces[half] = {{"eighth", {score::Step::D, 0, 6}, true}};
    add(0, 8, score::Step::C, 3, 0, 2);
    // Index 4 is the half note: the four eighths were added before it and the bass after it.
    // std::get would throw if the event held something else, but only notes were added.
    if (k == 0) std::get<score::ScoreNote>(m.events[4].value).tie_start = true;
    if (k == 1) {
      for (score::ScoreEvent& e : m.events) {
        auto& n = std::get<score::ScoreNote>(e.value);
        // The bass also starts at onset 0, so the staff has to be tested too. The pitch becomes C
        // in octave 6 to match the half note that starts the tie in the measure before.
        if (n.onset == 0 && n.staff == 1) n.pitch = {score::Step::C, 0, 6}, n.tie_stop = true;
      }
    }
    part.measures.push_back(std::move(m));
    engrave::MeasureSpan span;
    span.index = span.measure_index = k;
    span.start = k * 1920;
    span.end = span.start + 1920;
    span.quarters_num = 4;
    spans.push_back(span);
  }
  engrave::StaffInput input;
  input.spans = spans;
  input.ppq = 480;

  const ui::Vec2 size{620, 260};
  ui::Harness harness(size);
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions{}));
  score_music_font(harness.ctx());
  std::shared_ptr<const StaffEngraving> engraving;
  const ui::FrameOutput& frame = harness.step([&](ui::Ui& ui) {
    engraving = engrave_staff(ui, input, &part, size.x, size.y, true, 1).current;
    const ui::Painter& p = ui.painter();
    const float s = engraving->staff_space;
    const engrave::NotationPlacement& placed = engraving->placement;
    // Staff lines are laid down before the items, so heads, rests and beams are painted over them.
    for (const engrave::StaffSystem& system : engraving->systems) {
      for (const engrave::StaffFrame& f : engrave::staff_frames(system, s, engraving->staff_count)) {
        for (int line = 0; line < 5; ++line) {
          const float y = f.top_y + static_cast<float>(line) * s;
          p.line_segment({system.left_x + 44, y}, {system.right_x, y}, ui::Stroke{1, kInk});
        }
      }
    }
    for (const auto& marks : placed.system_signatures) paint_signatures(p, marks, s, kInk, kInk);
    for (const auto& change : placed.signature_changes) {
      paint_signature_change(p, change, s, kInk, kInk);
    }
    for (const auto& note : placed.notes) paint_note(p, note, s, {kInk, kInk});
    for (const auto& [key, graces] : placed.grace_notes) {
      for (const auto& grace : graces) paint_grace_note(p, grace, s, {kInk, kInk});
    }
    for (const auto& beam : placed.beams) paint_beam(p, beam, s, kInk);
    for (const auto& rest : placed.rests) paint_rest(p, rest, s, kInk);
    for (const auto& mark : placed.time_signatures) {
      const auto& system = engraving->systems[mark.system_index];
      // A time signature mark names its system but not a staff, so it is painted once per staff
      // frame, with that staff's top line.
      for (const auto& f : engrave::staff_frames(system, s, engraving->staff_count)) {
        paint_time_signature(p, mark, f.top_y, s, kInk);
      }
    }
    paint_ties(p, placed, false, 0, s, kInk, kInk);
  });
  ASSERT_TRUE(engraving);
  // Exactly one tie shows that the start and stop flags set on two separate notes were joined into
  // a single pair.
  ASSERT_EQ(engraving->placement.ties.size(), 1u);
  const auto pixels = ostrel::testing::render_frame_pixels(
      frame, static_cast<std::uint32_t>(size.x), static_cast<std::uint32_t>(size.y),
      ui::Color32::from_rgba_premultiplied(0, 0, 0, 255));
  EXPECT_TRUE(ostrel::testing::write_frame_png(pixels, "notation_engraved_piece.png"));
  // The first note's head is lit; a point between the two staves far right is not.
  const engrave::PlacedNote& first = engraving->placement.notes.front();
  EXPECT_GT(pixels.at(static_cast<std::uint32_t>(first.head_x),
                      static_cast<std::uint32_t>(first.head_y))[0],
            150);
  const auto frames = engrave::staff_frames(engraving->systems[0], engraving->staff_space, 2);
  // A staff is 4 spaces tall, so 6 spaces below its top line is 2 spaces under its bottom line, in
  // the gap between the staves.
  EXPECT_EQ(pixels.at(600, static_cast<std::uint32_t>(frames[0].top_y + 6 * engraving->staff_space))[0],
            0);
}

}  // namespace
}  // namespace ostrel::notation
