// The note-grid painters from the shape record (order, culling, label and grip rules, the
// gesture previews, grid lines) and probe pixels for fills.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/studio/piano_roll/content.h"
#include "ostrel/theme/theme.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

RollNote note(std::uint64_t id, double start, double end, int pitch, int velocity = 100) {
  RollNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.pitch = static_cast<std::uint8_t>(pitch);
  n.velocity = static_cast<std::uint8_t>(velocity);
  return n;
}

// A 500-point grid over 10 s right of a 40-point gutter, the grid clipped to 0..400 in y
// (pitches from 60 up with 16-point rows: the band is taller than the viewport).
struct ContentRig {
  ContentRig() {
    g.keys_rect = {{0, bottom - 128 * rows}, {40, bottom}};
    g.grid_rect = {{40, bottom - 128 * rows}, {540, bottom}};
    g.view_span = 10.0;
    g.duration = 10.0;
    g.row_height = rows;
  }
  void paint(const std::vector<RollNote>& notes, NoteSelection selection = {},
             const GestureOutcome& outcome = {}, double playhead = 0.0,
             std::optional<std::uint8_t> hover = std::nullopt) {
    f.step([&](ui::Ui& ui) {
      const Theme t = Theme::for_ui(ui);
      const ui::Painter p = ui.painter().with_clip_rect({{0, 0}, {600, 400}});
      paint_grid_background(p.with_clip_rect(g.grid_rect), t, g, hover, state, outcome.guide,
                            outcome.guide_time);
      NotesFrame frame;
      frame.notes = NoteSource(std::span<const RollNote>(notes));
      frame.selection = selection;
      frame.playhead = playhead;
      paint_notes(frame, p, t, g, std::nullopt, outcome);
      paint_keys(p, t, g, hover, frame.notes, playhead);
    });
  }
  float y(int pitch) const { return g.row_top(static_cast<std::uint8_t>(pitch)) + rows / 2; }
  static float x(double t) { return 40.0f + static_cast<float>(t) * 50.0f; }
  bool painted(const std::string& s) const {
    const auto all = f.strings();
    return std::find(all.begin(), all.end(), s) != all.end();
  }
  // Note bodies: rectangles with a stroke, painted over the grid.
  std::vector<ui::RectShape> bodies() const {
    std::vector<ui::RectShape> out;
    for (const auto& r : f.shapes_of<ui::RectShape>())
      if (r.stroke.width > 0.0f) out.push_back(r);
    return out;
  }
  float rows = 16.0f;
  float bottom = 400.0f + 60.0f * 16.0f;  // pitch 60's row ends at y 400
  StudioFrame f{{600, 400}};
  RollGeometry g;
  PianoRollState state;
};

TEST(NoteGridPainting, BlackKeyRowsAreFilledDark) {
  ContentRig r;
  r.state.snap = SnapGrid::Off;
  r.paint({});
  const auto pixels = r.f.probe();
  const auto black = pixels.at(300, static_cast<std::uint32_t>(r.y(61)));  // C♯4, no line near
  EXPECT_EQ(black, (std::array<std::uint8_t, 4>{0x06, 0x08, 0x0C, 0xFF}));
  const auto white = pixels.at(300, static_cast<std::uint32_t>(r.y(62)));
  EXPECT_NE(white, black);
}

TEST(NoteGridPainting, NarrowNotesLoseLabelGripsAndStartTick) {
  struct Case {
    const char* name;
    RollNote n;
    float rows;
    float width;
    bool label;
    bool grips;
  } cases[] = {
      {"zero length: 3 points, bare", note(1, 2.0, 2.0, 62), 16.0f, 3.0f, false, false},
      {"a wide note has both", note(1, 2.0, 4.0, 62), 16.0f, 100.0f, true, true},
      {"rows of 12: no label", note(1, 2.0, 4.0, 62), 12.0f, 100.0f, false, true},
      {"13 points wide: no grips", note(1, 2.0, 2.26, 62), 16.0f, 13.0f, false, false},
  };
  for (const Case& c : cases) {
    ContentRig r;
    r.rows = c.rows;
    r.g.row_height = c.rows;
    r.bottom = 400.0f + 60.0f * c.rows;
    r.g.keys_rect = {{0, r.bottom - 128 * c.rows}, {40, r.bottom}};
    r.g.grid_rect = {{40, r.bottom - 128 * c.rows}, {540, r.bottom}};
    r.paint({c.n});
    const auto bodies = r.bodies();
    ASSERT_EQ(bodies.size(), 1u) << c.name;
    EXPECT_NEAR(bodies[0].rect.width(), c.width, 1e-3) << c.name;
    EXPECT_EQ(r.painted("D4"), c.label) << c.name;
    std::size_t grips = 0;
    for (const auto& l : r.f.shapes_of<ui::LineSegmentShape>())
      if (l.a.x == l.b.x && l.a.y > bodies[0].rect.min.y && l.b.y < bodies[0].rect.max.y &&
          (l.a.x == bodies[0].rect.min.x + 3.0f || l.a.x == bodies[0].rect.max.x - 3.0f))
        ++grips;
    EXPECT_EQ(grips, c.grips ? 2u : 0u) << c.name;
  }
  ContentRig keys;  // the gutter's C labels need only 9-point rows
  keys.rows = 12.0f;
  keys.g.row_height = 12.0f;
  keys.bottom = 400.0f + 60.0f * 12.0f;
  keys.g.keys_rect = {{0, keys.bottom - 128 * 12.0f}, {40, keys.bottom}};
  keys.g.grid_rect = {{40, keys.bottom - 128 * 12.0f}, {540, keys.bottom}};
  keys.paint({});
  EXPECT_TRUE(keys.painted("C4"));
  EXPECT_TRUE(keys.painted("C5"));
}

TEST(NoteGridPainting, LabelStaysInsideTheVisiblePart) {
  ContentRig r;
  r.g.view_start = 1.0;  // the note from 0 to 3 s is cut at the grid's left edge
  r.paint({note(1, 0.0, 3.0, 62)});
  const auto texts = r.f.texts();
  const auto it = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "D4"; });
  ASSERT_NE(it, texts.end());
  EXPECT_EQ(it->pos.x, 46.0f);
  // No start tick: no one-pixel strip at the (hidden) left edge.
  for (const auto& s : r.f.shapes_of<ui::RectShape>()) EXPECT_FALSE(s.rect.width() == 1.0f);
  EXPECT_EQ(note_name(61), "C♯4");
  EXPECT_EQ(note_name(21), "A0");
}

TEST(NoteGridPainting, GhostIsDrawnLastAndSelectionHighlights) {
  ContentRig r;
  GestureOutcome o;
  o.ghost = true;
  o.ghost_note = 1;
  o.ghost_start = 6.0;
  o.ghost_end = 7.0;
  o.ghost_pitch = 63;
  r.paint({note(1, 2.0, 3.0, 62), note(2, 4.0, 5.0, 62)}, NoteSelection::one(2), o);
  const auto bodies = r.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].rect.min.x, ContentRig::x(4.0));
  EXPECT_EQ(bodies[1].rect.min.x, ContentRig::x(6.0));  // the ghost, at its previewed place
  EXPECT_EQ(bodies[1].rect.min.y, r.g.row_top(63) + 1.0f);
  EXPECT_EQ(bodies[0].stroke.width, 1.5f);  // selected
  // A group move previews every highlighted note, also one dragged in from outside.
  ContentRig m;
  GestureOutcome move;
  move.group_preview = 0;
  move.group_time_delta = 5.0;
  move.group_pitch_delta = 1;
  NoteIdSet set = {1, 2};
  m.g.view_start = 5.0;
  m.g.view_span = 5.0;
  m.paint({note(1, 1.0, 2.0, 62), note(2, 2.0, 3.0, 62)}, NoteSelection::many(set), move);
  EXPECT_EQ(m.bodies().size(), 2u);
}

TEST(NoteGridPainting, SnapBeatAndBarLines) {
  struct Case {
    const char* name;
    double span;
    double origin;
    std::size_t thin, bars;
  } cases[] = {
      // 120 BPM sixteenths (0.125 s) are 6.25 points at 10 s over 500: 80 lines, 20 beats.
      {"snap lines", 10.0, 0.0, 60, 6},
      {"sixteenths under 5 points: the time grid", 20.0, 0.0, 5, 0},
      {"bars from the beat origin", 10.0, 0.5, 60, 5},
  };
  for (const Case& c : cases) {
    ContentRig r;
    r.g.view_span = c.span;
    r.g.duration = c.span;
    r.g.beat_origin = c.origin;
    r.paint({});
    const float height = r.g.grid_rect.height();
    std::size_t thin = 0, bars = 0;
    for (const auto& l : r.f.shapes_of<ui::LineSegmentShape>()) {
      if (l.a.x != l.b.x || l.b.y - l.a.y != height) continue;
      if (l.stroke.width == 1.1f) ++bars;
      else if (l.stroke.color == (r.f.theme().dark ? ui::Color32::from_rgb(0x1C, 0x22, 0x2E) : ui::Color32{}))
        ++thin;
    }
    EXPECT_EQ(thin, c.thin) << c.name;
    EXPECT_EQ(bars, c.bars) << c.name;
  }
}

TEST(NoteGridPainting, PlayheadAndPressedKeys) {
  ContentRig r;
  r.paint({note(1, 2.0, 3.0, 62)}, {}, {}, 0.0);
  std::size_t playhead = 0;
  for (const auto& l : r.f.shapes_of<ui::LineSegmentShape>())
    if (l.a.x == 40.0f && l.stroke.width == 1.5f) ++playhead;
  EXPECT_EQ(playhead, 1u);  // at the left edge with the view starting at 0
  const auto accent = r.f.theme().accent;
  auto pressed_keys = [&] {
    std::size_t n = 0;
    for (const auto& s : r.f.shapes_of<ui::RectShape>())
      if (s.rect.max.x <= 40.0f && s.fill == accent) ++n;
    return n;
  };
  EXPECT_EQ(pressed_keys(), 0u);  // no playback at 0
  r.paint({note(1, 2.0, 3.0, 61)}, {}, {}, 2.5);
  EXPECT_EQ(pressed_keys(), 1u);  // C♯4 sounds: its black key is lit
}

}  // namespace
}  // namespace ostrel::studio
