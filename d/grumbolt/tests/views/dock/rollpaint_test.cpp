// The piano roll's painting read from the painter's shapes: the grid's tempo, the bar
// labels, note fills, the highlighted row, the stems and the lane labels.

#include "views/dock/rollpaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <variant>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "views/dock/roll_rig.h"
#include "views/paint_context.h"
#include "views/timeline/paint.h"

namespace grumbolt {
namespace {

using testing::input_with;
using testing::roll_x;
using testing::RollRig;

// Only the pitch is set on top of what note_at gives, so a test picks the row a note lands in
// without touching anything else about it.
EditorNote pitched(std::string id, std::uint64_t start, std::uint64_t end, std::int32_t pitch) {
  EditorNote n = testing::note_at(std::move(id), start, end, 0);
  n.pitch = pitch;
  return n;
}

// The dock in the dark appearance with the kit's fonts, keeping the painted shapes.
struct PaintRig : RollRig {
  // The base constructor has already run one frame before the dark kit is installed, so that first
  // frame is painted without it. The tests read shapes through paint(), which runs a fresh frame
  // afterwards. Shape keeping is an option of the context and has to be passed at construction.
  PaintRig() : RollRig(testing::keeping_shapes()) { testing::install_dark_kit(harness.ctx()); }
  // Runs a new frame on every call, so changes made to input, selection, locale or playing since
  // the last one are in the shapes returned. shapes() and texts() go through here and therefore
  // advance the harness too.
  const std::vector<ui::ClippedShape>& paint() {
    frame();
    return harness.ctx().last_shapes();
  }
  ostrel::Theme theme() { return ostrel::Theme::for_ctx(harness.ctx()); }

  template <class S>
  std::vector<S> shapes() {
    // The shapes are copied out, so the result stays valid when a later call runs another frame.
    std::vector<S> out;
    for (const ui::ClippedShape& c : paint())
      if (const auto* s = std::get_if<S>(&c.shape)) out.push_back(*s);
    return out;
  }
  // The texts painted, with their top-left corners.
  std::vector<std::pair<std::string, ui::Vec2>> texts() {
    std::vector<std::pair<std::string, ui::Vec2>> out;
    for (const ui::TextShape& t : shapes<ui::TextShape>())
      if (t.galley) out.emplace_back(t.galley->text, t.pos);
    return out;
  }
};

// The lower bound is exclusive: 20 falls back to 120 while 20.5 is kept. NaN and infinity are
// listed because they have to end as a finite tempo before bar positions are worked out from it.
TEST(RollPaint, GridTempoFallsBackTo120) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::optional<float> tempo;
    float want;
  } cases[] = {{std::nullopt, 120.0f},
               {20.0f, 120.0f},
               {15.0f, 120.0f},
               {kNaN, 120.0f},
               {std::numeric_limits<float>::infinity(), 120.0f},
               {20.5f, 20.5f},
               {90.0f, 90.0f}};
  for (const auto& c : cases) EXPECT_EQ(roll_grid_tempo(c.tempo), c.want);

  // In the painting: the second bar's label stands 4 points right of its line.
  const struct {
    // A bar is four beats. At 120 it lasts 4 x 500 = 2000 ms, which puts the label at 54 + 100 + 4
    // = 158. At 60 it lasts 4000 ms and the label stands at 54 + 200 + 4 = 258.
    std::optional<float> tempo;
    float label_x;
  } painted[] = {{std::nullopt, roll_x(2000) + 4.0f},
                 {kNaN, roll_x(2000) + 4.0f},
                 {10.0f, roll_x(2000) + 4.0f},
                 {60.0f, roll_x(4000) + 4.0f}};
  for (const auto& c : painted) {
    PaintRig rig;
    rig.input.tempo = c.tempo;
    // Without this flag the test would pass when no "Bar 2" is painted at all, since the position
    // is checked only inside the match.
    bool found = false;
    for (const auto& [text, pos] : rig.texts())
      if (text == "Bar 2") {
        EXPECT_FLOAT_EQ(pos.x, c.label_x);
        found = true;
      }
    EXPECT_TRUE(found);
  }
}

TEST(RollPaint, BarLabelsKeepTheirDistanceAndShortenWhenBarsAreNarrow) {
  const struct {
    // No tempo is set, so a bar is taken as 2 s. Over 800 points, 16 s gives 100 points a bar,
    // enough for the long form. 60 s would give about 27 and 600 s under 3, so there the labels
    // lose "Bar " and some bars must go unlabelled to keep 38 points between labels.
    std::uint64_t end_ms;
    bool long_form;
  } cases[] = {{16000, true}, {600000, false}, {60000, false}};
  for (const auto& c : cases) {
    PaintRig rig;
    rig.input.content_end_ms = c.end_ms;
    std::vector<float> xs;
    for (const auto& [text, pos] : rig.texts()) {
      if (pos.y > 18.0f || pos.x < 54.0f) continue;  // the ruler right of the keys
      EXPECT_EQ(text.starts_with("Bar "), c.long_form) << text;
      xs.push_back(pos.x);
    }
    // Two labels are the least that give the loop below a distance to measure.
    ASSERT_GE(xs.size(), 2u) << c.end_ms;
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i] - xs[i - 1], 38.0f) << c.end_ms;
  }
}

TEST(RollPaint, NoteFillBySoundingAndSelection) {
  const ui::Color32 c = ui::Color32::from_rgb(0x12, 0xDA, 0xAE);
  const ui::Color32 lifted = ostrel::studio::mix(c, ui::Color32::white(), 0.28f);
  // Sounding wins over selection: both sounding rows expect the same lifted colour. Selection
  // matters only for a silent note, which keeps its full colour when selected and is dimmed to
  // 0.88 when not.
  const struct {
    bool sounding, selected;
    ui::Color32 want;
  } cases[] = {{true, true, lifted},
               {true, false, lifted},
               {false, true, c},
               {false, false, ostrel::scale_color(c, 0.88f)}};
  for (const auto& k : cases)
    EXPECT_EQ(roll_note_fill(c, k.sounding, k.selected), k.want) << k.sounding << k.selected;

  // Painted: the note under the playhead while playing, selected or not.
  for (const bool selected : {false, true}) {
    PaintRig rig;
    rig.input = input_with({pitched("a", 1000, 2000, 40)});
    rig.input.playhead_ms = 1500;
    rig.playing = true;
    if (selected) rig.selection = {"a"};
    const ui::Color32 base = note_color(90, false, true);
    // The layout is computed after the notes are set, because it is derived from the input. The
    // rectangle is compared exactly, so the painter has to place the note by the same arithmetic
    // as note_rect.
    const ui::Rect r = rig.layout().note_rect(rig.input.notes[0]);
    // Several shapes may share the note's rectangle, so one with the lifted fill is enough and the
    // others are not held against it.
    bool found = false;
    for (const ui::RectShape& s : rig.shapes<ui::RectShape>())
      if (s.rect.min == r.min && s.rect.max == r.max)
        found = found || s.fill == ostrel::studio::mix(base, ui::Color32::white(), 0.28f);
    EXPECT_TRUE(found) << selected;
  }
}

TEST(RollPaint, OneSelectedNoteHighlightsItsRowWhileStopped) {
  const struct {
    EditorSelection selection;
    bool playing;
    bool lit;
  } cases[] = {
      {{"a"}, false, true}, {{"a", "b"}, false, false}, {{"a"}, true, false}, {{}, false, false}};
  for (const auto& c : cases) {
    PaintRig rig;
    rig.input = input_with({pitched("a", 1000, 2000, 40), pitched("b", 3000, 4000, 35)});
    rig.input.playhead_ms = 8000;  // nothing sounds there
    rig.selection = c.selection;
    rig.playing = c.playing;
    const RollLayout l = rig.layout();
    const ui::Color32 row_fill = ostrel::scale_color(rig.theme().accent, 0.14f);
    // Row 0 is the highest pitch. With rows from 43 down to 28, pitch 40 is row 3 and its top lies
    // at 18 + 3 x 15 = 63.
    const float row_top = l.grid.min.y + static_cast<float>(l.row_of(40)) * l.row_height();
    int lit_rows = 0;
    for (const ui::RectShape& s : rig.shapes<ui::RectShape>())
      if (s.fill == row_fill && s.rect.min.x == l.grid.min.x) {
        ++lit_rows;
        EXPECT_FLOAT_EQ(s.rect.min.y, row_top);
      }
    EXPECT_EQ(lit_rows, c.lit ? 1 : 0) << c.selection.size() << c.playing;
  }
}

TEST(RollPaint, StemsOnlyForVisibleNotesPinnedInsideTheLane) {
  PaintRig rig;
  rig.input = input_with({pitched("left", 3000, 4500, 40), pitched("gone", 9000, 9500, 40)});
  // Zoom 4 shows 16 / 4 = 4 s, or 5 ms a point. "left" starts at 3000, 200 points before the lane,
  // but ends at 4500 inside the view, so its stem is drawn and held 2 points inside the left edge.
  // "gone" starts after 8000 and gets no stem, which leaves a single dot.
  rig.input.zoom = 4.0f;  // 4000 .. 8000 in view
  rig.input.scroll_ms = 4000;
  const RollLayout l = rig.layout();
  const std::vector<ui::CircleShape> dots = rig.shapes<ui::CircleShape>();
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_FLOAT_EQ(dots[0].center.x, l.velocity.min.x + 2.0f);
}

TEST(RollPaint, LaneLabelsByLocale) {
  // Both Chinese locales expect the same words, and Japanese expects the English ones.
  const struct {
    Locale locale;
    const char *pitch, *velocity;
  } cases[] = {{Locale::En, "PITCH", "VELOCITY"},
               {Locale::ZhHans, "音高", "力度"},
               {Locale::ZhHant, "音高", "力度"},
               {Locale::Ja, "PITCH", "VELOCITY"}};
  for (const auto& c : cases) {
    PaintRig rig;
    rig.locale = c.locale;
    int found = 0;
    for (const auto& [text, pos] : rig.texts()) found += text == c.pitch || text == c.velocity;
    EXPECT_EQ(found, 2) << c.pitch;
  }
}

}  // namespace
}  // namespace grumbolt
