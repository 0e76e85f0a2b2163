// The timeline's painting read from the painter's shapes (positions, colours, texts and
// clipping) and, for the whole canvas, from the rasterized pixels.

#include "views/timeline/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <variant>

#include "grumbolt/domain/note/labels.h"
#include "ostrel/fonts/fonts.h"
#include "support/frame_pixels.h"
#include "ui/text_engine.h"
#include "views/paint_context.h"
#include "views/shell/catalog.h"
#include "views/timeline/canvas_rig.h"

namespace grumbolt {
namespace {

using testing::CanvasRig;
using testing::input_with;
using testing::note_at;

// Takes 0xRRGGBB. The casts to 8 bits drop what a shift leaves above: for 0x5684F8 the shift by 8
// gives 0x5684 and the cast 0x84.
constexpr ui::Color32 rgb(std::uint32_t v) {
  return ui::Color32::from_rgb(static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
}

// A canvas in the dark appearance with the kit's fonts, keeping the painted shapes.
struct PaintRig : CanvasRig {
  // The context must be told to keep its shapes, since paint() reads them after the frame has
  // ended.
  PaintRig() : CanvasRig(testing::kCanvas, testing::keeping_shapes()) {
    testing::install_dark_kit(harness.ctx());
  }
  // Hands out the context's own list by reference, which stands for the frame just run; a test
  // that paints again should copy it first.
  const std::vector<ui::ClippedShape>& paint() {
    frame();
    return harness.ctx().last_shapes();
  }
};

// Picks vertical lines by exact stroke width and colour, which is how the tests tell bar lines
// from sixteenth ticks. The x values come in painting order, with duplicates kept.
std::vector<float> line_xs(const std::vector<ui::ClippedShape>& shapes, float width,
                           ui::Color32 colour) {
  std::vector<float> xs;
  for (const ui::ClippedShape& s : shapes)
    if (const auto* line = std::get_if<ui::LineSegmentShape>(&s.shape))
      if (line->stroke.width == width && line->stroke.color == colour && line->a.x == line->b.x)
        xs.push_back(line->a.x);
  return xs;
}

struct Text {
  std::string text;
  ui::Color32 colour;
  ui::Rect clip;
  ui::Vec2 pos;
};
// Texts without glyphs are left out, because the colour is taken from the first glyph. A text in
// several colours is therefore listed with the first one.
std::vector<Text> texts(const std::vector<ui::ClippedShape>& shapes) {
  std::vector<Text> out;
  for (const ui::ClippedShape& s : shapes)
    if (const auto* t = std::get_if<ui::TextShape>(&s.shape);
        t && t->galley && !t->galley->glyphs.empty())
      out.push_back({t->galley->text, t->galley->glyphs.front().color, s.clip_rect, t->pos});
  return out;
}
bool has_text(const std::vector<Text>& all, std::string_view text) {
  return std::any_of(all.begin(), all.end(), [&](const Text& t) { return t.text == text; });
}

TEST(TimelinePaint, NoteColourRunsThroughFourStopsByVelocity) {
  struct Case {
    std::uint8_t velocity;
    bool ghost;
    ui::Color32 dark, light;
  };
  // The stops are at 34, 64, 94 and 124; velocities outside them keep the nearest end colour.
  // Between stops each channel is mixed on its own: 49 is (49 - 34) / 30 = 0.5 of the way, so red
  // is 0x34, midway from 0x56 to 0x12. A ghost note takes the lowest colour whatever its velocity.
  const Case cases[] = {
      {34, false, rgb(0x5684F8), rgb(0x385ECE)},  {64, false, rgb(0x12DAAE), rgb(0x0A9C80)},
      {94, false, rgb(0xF8C222), rgb(0xD08C06)},  {124, false, rgb(0xF63A60), rgb(0xD62048)},
      {127, false, rgb(0xF63A60), rgb(0xD62048)}, {0, false, rgb(0x5684F8), rgb(0x385ECE)},
      {127, true, rgb(0x5684F8), rgb(0x385ECE)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(note_color(c.velocity, c.ghost, true), c.dark) << int(c.velocity);
    EXPECT_EQ(note_color(c.velocity, c.ghost, false), c.light) << int(c.velocity);
  }
  // Half way between the first two stops.
  EXPECT_EQ(note_color(49, false, true), rgb(0x34AFD3));
  EXPECT_EQ(string_color(7, true), rgb(0xA78BFA));
  EXPECT_EQ(format_clock_ms(65400), "01:05.4");
}

TEST(TimelinePaint, BarLinesEveryTwoSecondsAndSixteenthsOffTheBeats) {
  PaintRig rig;
  rig.input.zoom = 2.0f;  // 8000 ms over 800 points: 200 points a bar
  rig.input.grid = BassGrid::Sixteenth;
  const auto shapes = rig.paint();
  const TimelineLayout l = rig.layout();
  // Five lines for four bars: the view runs from 0 to 8000 ms and the line at its right end is
  // drawn too.
  const std::vector<float> bars = line_xs(shapes, 1.0f, {26, 26, 26, 26});
  ASSERT_EQ(bars.size(), 5u);
  for (std::size_t j = 0; j < bars.size(); ++j) EXPECT_FLOAT_EQ(bars[j], l.ms_to_x(2000.0 * j));
  const std::vector<float> ticks = line_xs(shapes, 0.65f, {6, 6, 6, 6});
  std::set<float> expected;
  // Every fourth sixteenth is a beat and has no line of this style, which leaves 12 ticks in each
  // of the 4 bars. Both sides are compared as sets, since the painting order does not matter.
  for (int j = 0; j < 4; ++j)
    for (int i = 1; i < 16; ++i)
      if (i % 4 != 0) expected.insert(l.ms_to_x(2000.0 * j + 125.0 * i));
  EXPECT_EQ(std::set<float>(ticks.begin(), ticks.end()), expected);

  // An eighth grid at 100 points a bar stays without sixteenths; so does a quarter grid.
  rig.input.zoom = 1.0f;
  rig.input.grid = BassGrid::Quarter;
  EXPECT_TRUE(line_xs(rig.paint(), 0.65f, {6, 6, 6, 6}).empty());
}

TEST(TimelinePaint, NoteBoxesShowFretsGhostsAndReadableLabels) {
  PaintRig rig;
  EditorNote ghost = note_at("g", 1000, 3000, 0, 10);
  ghost.technique = NoteTechnique::Ghost;
  EditorNote hammer = note_at("h", 4000, 6000, 1, 2);
  hammer.technique = NoteTechnique::HammerOn;
  hammer.velocity = 94;  // the bright yellow stop
  rig.input = input_with({ghost, hammer});
  const auto shapes = rig.paint();
  const std::vector<Text> all = texts(shapes);
  EXPECT_TRUE(has_text(all, "×"));
  EXPECT_FALSE(has_text(all, "10"));
  EXPECT_TRUE(has_text(all, "2"));
  EXPECT_TRUE(has_text(all, "H E2"));
  // The loop checks nothing if the label is absent; the expectation above reports that case.
  for (const Text& t : all)
    if (t.text == "H E2") {
      EXPECT_EQ(t.colour, rgb(0x0C1018));
    }
  // The ghost's name carries no symbol.
  EXPECT_TRUE(has_text(all, midi_note_name(ghost.pitch)));
  // Fret boxes are known by their fill alone. They come in painting order: 22 points for the ghost
  // at fret 10, 18 for the one-digit fret 2.
  std::vector<float> widths;
  for (const ui::ClippedShape& s : shapes)
    if (const auto* r = std::get_if<ui::RectShape>(&s.shape); r && r->fill == rgb(0x0E121A))
      widths.push_back(r->rect.width());
  EXPECT_EQ(widths, (std::vector<float>{22.0f, 18.0f}));
}

TEST(TimelinePaint, LaneLabelsFollowTheLanguage) {
  struct Case {
    Locale locale;
    std::vector<std::string> labels;
  };
  const Case cases[] = {{Locale::En, {"BAR", "WAVE", "CHORD", "NAV"}},
                        {Locale::ZhHans, {"小节", "波形", "和弦", "导航"}},
                        {Locale::ZhHant, {"小节", "波形", "和弦", "导航"}}};
  for (const Case& c : cases) {
    PaintRig rig;
    // The canvas rectangle and the harness screen are separate values and are enlarged together,
    // or the canvas would reach past the screen.
    rig.rect = {{0, 0}, {854, 480}};
    rig.harness.set_screen_size({854, 480});
    rig.locale = c.locale;
    rig.input.chords.push_back(ChordRegion{});
    const std::vector<Text> all = texts(rig.paint());
    for (const std::string& label : c.labels) EXPECT_TRUE(has_text(all, label)) << label;
  }
}

TEST(TimelinePaint, WaveLanePromptsOnlyWhileThereAreNoNotes) {
  const std::string prompt(catalog_text(Locale::En, "timeline.empty_prompt"));
  for (const bool with_note : {false, true}) {
    PaintRig rig;
    rig.rect = {{0, 0}, {854, 480}};
    rig.harness.set_screen_size({854, 480});
    if (with_note) rig.input = input_with({note_at("a", 1000, 2000, 0)});
    EXPECT_EQ(has_text(texts(rig.paint()), prompt), !with_note);
  }
}

TEST(TimelinePaint, PlayheadOnlyWithinTwoPointsOfTheContent) {
  struct Case {
    std::uint64_t playhead;
    std::uint64_t scroll;
    bool drawn;
  };
  // At zoom 2 the view is 8000 ms wide, 10 ms a point.
  const Case cases[] = {
      {5000, 4000, true}, {3990, 4000, true}, {3970, 4000, false}, {12030, 4000, false}};
  // The view covers 4000 to 12000 ms. 3990 is 1 point left of it and still drawn; 3970 and 12030
  // are 3 points outside and are not.
  for (const Case& c : cases) {
    PaintRig rig;
    rig.input.zoom = 2.0f;
    rig.input.scroll_ms = c.scroll;
    rig.input.playhead_ms = c.playhead;
    const auto shapes = rig.paint();
    // With no notes in the input, a closed path of three points can be taken for the playhead's
    // head.
    const bool triangle = std::any_of(shapes.begin(), shapes.end(), [](const ui::ClippedShape& s) {
      const auto* p = std::get_if<ui::PathShape>(&s.shape);
      return p && p->closed && p->points.size() == 3;
    });
    EXPECT_EQ(triangle, c.drawn) << c.playhead;
  }
}

TEST(TimelinePaint, RasterizedFrameShowsLabelsFretsAndChords) {
  PaintRig rig;
  rig.input = input_with({note_at("a", 2000, 4000, 0, 7), note_at("b", 6000, 8000, 2, 5)});
  harmony::ChordSymbol symbol;
  symbol.name = "Am7";
  symbol.root = 9;
  ChordRegion chord;
  chord.chord = symbol;
  chord.startMs = 2000;
  chord.endMs = 6000;
  rig.input.chords.push_back(chord);
  // Glyph textures may arrive in an earlier frame than the shapes that use them, so the updates of
  // both frames are gathered in order and put into the last output. With the last frame's alone,
  // text could be missing from the pixels.
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ui::FrameOutput out;
  for (int i = 0; i < 2; ++i) {
    out = rig.harness.step([&](ui::Ui& ui) {
      std::vector<EditorCommand> ignored;
      ui::Ui canvas = ui.child(rig.rect, ui::Layout::top_down(), "timeline");
      timeline_canvas(canvas, {rig.input, rig.selection, rig.locale, true}, rig.interaction,
                      ignored, rig.rect.height());
    });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  out.textures.set = textures;
  const auto pixels = ostrel::testing::render_frame_pixels(out, 854, 300, ui::Color32::black());
  // Only for looking at; no check reads the image back.
  ostrel::testing::write_frame_png(pixels, "grumbolt_timeline.png");
  const TimelineLayout l = rig.layout();
  // Bright pixels (text) inside a rectangle that is dark where nothing is written.
  const auto bright = [&](ui::Rect r) {
    std::size_t n = 0;
    for (auto y = static_cast<std::uint32_t>(r.min.y); y < static_cast<std::uint32_t>(r.max.y); ++y)
      for (auto x = static_cast<std::uint32_t>(r.min.x); x < static_cast<std::uint32_t>(r.max.x);
           ++x)
        n += pixels.at(x, y)[1] > 150;
    return n;
  };
  const ui::Rect note = l.note_rect(rig.input.notes[0]);
  // From 2 to 20 points past the note's left edge: the 18-point box of a one-digit fret.
  const ui::Rect fret_box{{note.min.x + 2, note.min.y + 2}, {note.min.x + 20, note.max.y - 2}};
  EXPECT_GT(bright(fret_box), 5u);
  const float chord_x = l.ms_to_x(2000.0);
  EXPECT_GT(bright({{chord_x + 4, l.chord_lane.min.y + 3}, {chord_x + 40, l.chord_lane.max.y - 3}}),
            5u);
  // Lane labels in muted text on the gutter: lighter than its background.
  std::size_t label_ink = 0;
  // x 5 to 50 stays within the gutter, which ends at 54. The threshold is 80 and not 150 because
  // this text is muted.
  for (auto y = static_cast<std::uint32_t>(l.bar_lane.min.y);
       y < static_cast<std::uint32_t>(l.bar_lane.max.y); ++y)
    for (std::uint32_t x = 5; x < 50; ++x) label_ink += pixels.at(x, y)[1] > 80;
  EXPECT_GT(label_ink, 5u);
  // Away from any text the rows stay dark.
  EXPECT_EQ(bright({{chord_x + 4, l.strings.min.y + 70}, {chord_x + 40, l.strings.min.y + 90}}),
            0u);
}

}  // namespace
}  // namespace grumbolt
