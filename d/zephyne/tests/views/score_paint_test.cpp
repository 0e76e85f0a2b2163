// The score canvas painted with the real music font into a context that keeps its
// shapes: texts, glyph code points, lines and circles are read back and checked.

#include "views/score/paint/score_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/shell/catalog.h"

namespace zephyne::score {
namespace {

using onset::DrumPiece;

// Paints a score through paint_score and checks the shapes left in the context instead of pixels.
// Canvas builds a session, a layout and a frame that points at both; a test may change them before
// calling paint, which draws one frame and sorts its shapes by kind into this record. The tests
// then pick out shapes by traits such as stroke width, length, position or text. Noteheads, rests
// and flags arrive as texts holding one music-font code point, so they are counted like words.
struct Recorded {
  std::vector<ui::LineSegmentShape> lines;
  std::vector<ui::CircleShape> circles;
  std::vector<ui::PathShape> paths;
  std::vector<std::pair<std::string, ui::Vec2>> texts;  // text and galley top-left
};

ScorePalette palette() {
  ScorePalette c;
  c.paper = ui::Color32::from_rgb(250, 248, 240);
  c.heading_rule = c.ink = ui::Color32::from_rgb(20, 20, 24);
  c.secondary_ink = ui::Color32::from_rgb(90, 90, 96);
  c.staff = c.barline = ui::Color32::from_rgb(60, 60, 64);
  c.beat_line = ui::Color32::from_rgb(220, 220, 224);
  c.playing_measure = ui::Color32::from_rgb(240, 230, 200);
  c.accent = ui::Color32::from_rgb(230, 120, 20);
  return c;
}

// One painted frame of `score` laid out 1000 points wide at zoom 1.
struct Canvas {
  DrumSession session;
  DrumLayout layout;
  ScoreFrame frame;

  explicit Canvas(std::optional<onset::DrumScore> score) {
    session.score = std::move(score);
    const onset::DrumScore shown =
        session.score ? *session.score : onset::DrumScore::blank("Untitled Groove", 120, 8);
    layout = DrumLayout::build(shown, LayoutMetrics::make(1000.0f, 1.0f, 3));
    frame.height = layout.content_height;
    frame.clip = ui::Rect{{0, 0}, {1000, 2000}};
    // The frame points into this same object, so changes made to layout or session after
    // construction are painted. A copied Canvas would still point at the original's members.
    frame.layout = &layout;
    frame.session = &session;
    frame.palette = palette();
    // Without a score the session stays empty; only the layout comes from the blank eight-bar
    // score above.
    frame.placeholder = !session.score;
  }

  // Builds a new harness on each call, so a test can change the layout and paint again without
  // shapes from the earlier frame.
  Recorded paint() {
    ui::ContextOptions options;
    // Without this the context would not hold the frame's shapes for last_shapes to return.
    options.keep_shapes = true;
    ui::Harness harness({1000, 800}, options);
    harness.ctx().set_text_layouter(
        std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
    // Called for its effect on the context, with the result unused: the music font has to be set
    // up before the frame that draws its glyphs.
    ostrel::notation::score_music_font(harness.ctx());
    harness.step([&](ui::Ui& ui) { paint_score(ui.painter(), frame); });
    Recorded out;
    // Shapes of other kinds are skipped. Within one kind the painting order is kept.
    for (const ui::ClippedShape& clipped : harness.ctx().last_shapes()) {
      if (const auto* line = std::get_if<ui::LineSegmentShape>(&clipped.shape))
        out.lines.push_back(*line);
      else if (const auto* circle = std::get_if<ui::CircleShape>(&clipped.shape))
        out.circles.push_back(*circle);
      else if (const auto* path = std::get_if<ui::PathShape>(&clipped.shape))
        out.paths.push_back(*path);
      else if (const auto* text = std::get_if<ui::TextShape>(&clipped.shape))
        out.texts.push_back({text->galley->text, text->pos});
    }
    return out;
  }
};

// Gives a music-font code point as UTF-8, the form in which the recorded texts hold it.
std::string code(char32_t c) {
  std::string out;
  base::append_utf8(out, c);
  return out;
}

// Compares whole texts, so looking for "1" does not also count "= 120".
std::size_t count_text(const Recorded& r, const std::string& text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(r.texts, [&](const auto& t) { return t.first == text; }));
}

// Hits get the ids h0, h1 and so on in the order given, which is how a test can select one. An
// empty list still lays out one bar.
onset::DrumScore one_bar(std::vector<std::pair<std::uint64_t, DrumPiece>> hits) {
  onset::DrumScore s;
  s.title = "Groove";
  for (std::size_t i = 0; i < hits.size(); ++i)
    s.events.push_back(
        {.id = "h" + std::to_string(i), .timestampMs = hits[i].first, .piece = hits[i].second});
  s.normalize();
  return s;
}

TEST(ScorePaint, HeadingFallsBackToTheCatalogTitle) {
  const std::string fallback(zephyne_text(base::Language::English, "menu.view_score"));
  struct Case {
    std::optional<std::string> title;  // none: no score loaded
    // A title of nothing but blanks is treated like a missing one, so the last two cases expect
    // the same heading.
    std::string shown;
  } cases[] = {{"Pocket Study", "Pocket Study"}, {" \t ", fallback}, {std::nullopt, fallback}};
  for (const Case& c : cases) {
    std::optional<onset::DrumScore> score;
    if (c.title) {
      score.emplace();
      score->title = *c.title;
    }
    Canvas canvas(score);
    const Recorded r = canvas.paint();
    EXPECT_EQ(count_text(r, c.shown), 1u) << c.shown;
    EXPECT_EQ(count_text(r, "= 120"), 1u);
  }
  // The placeholder shows its eight empty bars: eight measure rests.
  Canvas empty(std::nullopt);
  EXPECT_EQ(count_text(empty.paint(), code(0xE4E3)), 8u);
}

TEST(ScorePaint, StaffBeatLinesClefAndTimeSignature) {
  struct Case {
    std::uint8_t numerator;
    std::size_t beat_lines;
  } cases[] = {{4, 4}, {7, 7}, {0, 1}};
  // The numerator is changed after the layout is built, so the bar keeps its width and just the
  // painter's division changes. A numerator of 0 counts as 1 and still gives one line.
  for (const Case& c : cases) {
    Canvas canvas(one_bar({}));
    canvas.layout.time_signature.numerator = c.numerator;
    const Recorded r = canvas.paint();
    const float beat_width = 0.8f;
    const auto beats = std::ranges::count_if(
        r.lines, [&](const ui::LineSegmentShape& l) { return l.stroke.width == beat_width; });
    EXPECT_EQ(static_cast<std::size_t>(beats), c.beat_lines) << int(c.numerator);
  }
  Canvas canvas(one_bar({}));
  const Recorded r = canvas.paint();
  const LayoutMeasure& m = canvas.layout.measures[0];
  const auto staff = std::ranges::count_if(r.lines, [&](const ui::LineSegmentShape& l) {
    // A staff line runs level across the full measure, which leaves out barlines, stems and ledger
    // lines.
    return l.stroke.width == 1.0f && l.a.y == l.b.y && l.a.x == m.left_x && l.b.x == m.right_x &&
           l.a.y >= m.staff_top && l.a.y <= m.staff_bottom;
  });
  EXPECT_EQ(staff, 5);
  EXPECT_EQ(count_text(r, code(0xE069)), 1u);
  EXPECT_EQ(count_text(r, code(0xE084)), 2u);  // 4 over 4
  EXPECT_EQ(count_text(r, "1"), 1u);           // the measure number
}

TEST(ScorePaint, LedgerLinesOnlyBeyondTheStaff) {
  struct Case {
    std::int8_t step;
    // Staff lines lie on the even steps 0 to 8, so ledger lines start at 10 and -2. A head on 11
    // sits in the space above the line at 10; 9 and -1 touch the staff and need none.
    std::optional<std::int8_t> ledger;
  } cases[] = {{11, 10}, {10, 10}, {-3, -2}, {-2, -2}, {9, std::nullopt}, {-1, std::nullopt}};
  for (const Case& c : cases) {
    Canvas canvas(one_bar({{0, DrumPiece::snare}}));
    // Overwriting the step reaches positions without looking for a piece that has them. The head's
    // own y is not changed, as the expected ledger height is worked out from the step.
    canvas.layout.measures[0].noteheads[0].staff_step = c.step;
    const Recorded r = canvas.paint();
    const float ledger_width = 1.9f * canvas.layout.metrics.line_spacing;
    std::vector<float> ys;
    for (const ui::LineSegmentShape& l : r.lines)
      if (std::abs((l.b.x - l.a.x) - ledger_width) < 1e-3f) ys.push_back(l.a.y);
    if (!c.ledger) {
      EXPECT_TRUE(ys.empty()) << int(c.step);
      continue;
    }
    ASSERT_EQ(ys.size(), 1u) << int(c.step);
    const LayoutMeasure& m = canvas.layout.measures[0];
    EXPECT_FLOAT_EQ(ys[0],
                    DrumLayout::y_for_step(m, *c.ledger, canvas.layout.metrics.line_spacing));
  }
}

TEST(ScorePaint, NoteheadRestAndFlagGlyphs) {
  // Hats on steps 0, 2, 4 and a snare on 6: a beamed pair, a flagged eighth, a quarter
  // that reaches into beat 2; only beat 3 gets a rest.
  Canvas canvas(one_bar({{0, DrumPiece::closed_hat},
                         {250, DrumPiece::closed_hat},
                         {500, DrumPiece::closed_hat},
                         {750, DrumPiece::snare}}));
  // Added by hand beside the flag the layout makes for the third hat. Three flags already mean a
  // thirty-second, so 4 checks that a larger count stays at the last glyph.
  canvas.layout.measures[0].flags.push_back({100.0f, 100.0f, 4, true});
  const Recorded r = canvas.paint();
  EXPECT_EQ(count_text(r, code(0xE0A9)), 3u);  // cross heads
  EXPECT_EQ(count_text(r, code(0xE0A4)), 1u);  // the snare's black head
  EXPECT_EQ(count_text(r, code(0xE240)), 1u);  // one eighth flag up
  EXPECT_EQ(count_text(r, code(0xE245)), 1u);  // a count of 4 draws the thirty-second, down
  // Beats count from zero here: the snare at 750 ms lasts until 1250, inside beat 2, so the rest
  // covers 1500 to 2000 ms.
  EXPECT_EQ(count_text(r, code(0xE4E5)), 1u);  // a quarter rest on beat 3
  // A beam is recorded as a closed path of four points; the first two hats share the single one.
  const auto beams = std::ranges::count_if(
      r.paths, [](const ui::PathShape& p) { return p.closed && p.points.size() == 4; });
  EXPECT_EQ(beams, 1);
}

TEST(ScorePaint, SelectionHaloAndPlayhead) {
  Canvas canvas(one_bar({{0, DrumPiece::snare}}));
  const std::vector<std::string> selection{"h0"};
  canvas.frame.overlays.selection = selection;
  canvas.session.playing = true;
  canvas.session.playhead = 1000;
  const Recorded r = canvas.paint();
  const float v = canvas.layout.metrics.line_spacing;
  // The notehead is a glyph, so the one circle recorded is the halo.
  ASSERT_EQ(r.circles.size(), 1u);
  EXPECT_NEAR(r.circles[0].radius, 0.92f * v, 1e-4);
  EXPECT_EQ(r.circles[0].stroke.color, canvas.frame.palette.accent);
  const LayoutMeasure& m = canvas.layout.measures[0];
  // 1000 ms is half of the 2000 ms bar at 120 BPM, so the playhead stands in the middle of the
  // content range.
  const float x = m.content_start_x + 0.5f * (m.content_end_x - m.content_start_x);
  const auto playhead = std::ranges::count_if(r.lines, [&](const ui::LineSegmentShape& l) {
    return std::abs(l.a.x - x) < 1e-3f && l.a.y == m.system_top + 14.0f;
  });
  EXPECT_EQ(playhead, 2);  // the glow and the line
}

TEST(ScorePaint, HoverLabelStaysInsideItsMeasure) {
  Canvas canvas(one_bar({}));
  LayoutMeasure& m = canvas.layout.measures[0];
  canvas.frame.overlays.hover = HoverTarget{500, DrumPiece::snare};
  struct Case {
    float right_x;  // a narrow measure forces the left bound
    bool narrow;
  } cases[] = {{m.right_x, false}, {m.left_x + 40.0f, true}};
  for (const Case& c : cases) {
    // Only the right edge moves. The hover position keeps its place in the content range, so the
    // label has to be pushed back to the left edge, where its text starts 10 points in.
    m.right_x = c.right_x;
    const Recorded r = canvas.paint();
    const auto label = std::ranges::find_if(
        r.texts, [](const auto& t) { return t.first.starts_with("Bar 1 · 2.00 · Snare"); });
    ASSERT_NE(label, r.texts.end());
    if (c.narrow)
      EXPECT_FLOAT_EQ(label->second.x, m.left_x + 4.0f + 6.0f);
    else
      EXPECT_GT(label->second.x, m.left_x + 10.0f);
  }
}

TEST(ScorePaint, DraggedPiecesMoveByStaffRows) {
  // With two hits dragged, the distance in rows between start and pointer piece is added to each
  // hit's own row, so a kick becomes a low tom. A hit without a piece gives the snare.
  HitDrag drag{.items = {{"a", 0}, {"b", 0}},
               .start_piece = DrumPiece::snare,
               .pointer_piece = DrumPiece::mid_tom};  // one row up
  struct Case {
    std::optional<DrumPiece> own;
    DrumPiece want;
  } cases[] = {{DrumPiece::snare, DrumPiece::mid_tom},
               {DrumPiece::kick, DrumPiece::low_tom},
               {DrumPiece::crash, DrumPiece::crash},  // kept on the top row
               {std::nullopt, DrumPiece::snare}};
  for (const Case& c : cases) EXPECT_EQ(dragged_piece(drag, c.own), c.want);
  drag.items.resize(1);
  // A single dragged hit takes the pointer's piece directly: the kick becomes a mid tom, not the
  // low tom one row up.
  EXPECT_EQ(dragged_piece(drag, DrumPiece::kick), DrumPiece::mid_tom);
}

TEST(ScorePaint, PieceColoursDarkenOnLightPaper) {
  // The flag is true for dark paper, which keeps the plain colour. On light paper the kick's 249,
  // 115, 22 drops to 189, 82, 16.
  EXPECT_EQ(piece_color(DrumPiece::kick, true), ui::Color32::from_rgb(0xF9, 0x73, 0x16));
  EXPECT_EQ(piece_color(DrumPiece::kick, false), ui::Color32::from_rgb(0xBD, 0x52, 0x10));
  EXPECT_EQ(piece_color(DrumPiece::high_tom, false), ui::Color32::from_rgb(0x7E, 0x64, 0xBE));
  EXPECT_EQ(piece_color(DrumPiece::pedal_hat, false), ui::Color32::from_rgb(0x70, 0x75, 0x8B));
}

}  // namespace
}  // namespace zephyne::score
