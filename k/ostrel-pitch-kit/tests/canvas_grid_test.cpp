// The layers without editing: the time step shared with the ruler, scale-shaded rows,
// row lines, the pointer's row, the spectral overlay, the range band, the playhead, the
// warp markers and the empty hint, as painted shapes, plus a few rendered pixels.

#include "ostrel/pitch/canvas/canvas_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// 10 s on a 500-point note area (key column 0..64), rows 20 high, pitch 60 at y 250.
CanvasLayout layout(float row = 20.0f) {
  // Row p has its centre at top + (96 - p + 0.5) * row, so top is solved from pitch 60 sitting at
  // y 250. With 20-point rows that gives 250 - 36.5 * 20 = -480, and row 60 covers y 240 to 260.
  const float top = 250.0f - (96.0f - 60.0f + 0.5f) * row;
  // The width of 578 leaves 64 points for keys, 500 for notes and 14 at the right. Ten seconds
  // over 500 points make x = 64 + 50 * t, which the expected x values in the tests below rely on.
  // The 73 rows are pitches 24 to 96.
  return CanvasLayout::over({{0, top}, {578, top + 73.0f * row}}, 0.0, 10.0, row);
}

// Runs one frame with a drawing callback and keeps the frame, so a test can read back the shapes
// it left. Layers are told apart by exact colour, height or position, since shapes carry no name.
struct Painted {
  testing::CanvasFrame f{{800.0f, 500.0f}};
  void paint(const std::function<void(const ui::Painter&, const Theme&)>& draw) {
    const Theme theme = f.theme();
    // The clip is set explicitly to the 800 by 500 frame, so the culling expectations below rest
    // on y 0 to 500 and not on whatever clip the Ui brings.
    f.step([&](ui::Ui& ui) { draw(ui.painter().with_clip_rect({{0, 0}, {800, 500}}), theme); });
  }
  // The colour must match exactly, alpha included, so a translucent fill has to be built by the
  // same conversion as the painted one; see unmul.
  std::vector<ui::RectShape> rects_filled(ui::Color32 c) {
    std::vector<ui::RectShape> out;
    for (const auto& r : f.shapes_of<ui::RectShape>())
      if (r.fill == c) out.push_back(r);
    return out;
  }
};

ui::Color32 unmul(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return ui::Color32::from_rgba_unmultiplied(r, g, b, a);
}

// Flags are indexed by semitones above C. The tonic keeps its default, C, so a test that wants
// another tonic sets it afterwards.
ScaleMask c_major() {
  ScaleMask s;
  for (int pc : {0, 2, 4, 5, 7, 9, 11}) s.in_scale[pc] = true;
  return s;
}

// Top edge of the row of pitch p; higher pitches lie further up. Row 60 of the default layout
// gives -480 + 36 * 20 = 240.
float row_top(const CanvasLayout& l, int p) {
  return l.notes.min.y + static_cast<float>(96 - p) * l.row_height;
}

// The wish is span * 90 / width, taken to a step from a fixed ladder: 10 s on 500 points asks for
// 1.8 and gets 2. At the ends the ladder holds: 0.017 stays at 0.05 and 666 at 60. A 100-point
// width asks for 54 s and still gets 30.
TEST(CanvasGrid, TimeStepKeepsAboutOneLinePerNinetyPoints) {
  struct Case {
    double span;
    float width;
    double step;
  } cases[] = {{2.0, 900.0f, 0.25},  {2000.0, 270.0f, 60.0}, {10.0, 500.0f, 2.0},
               {0.3, 1600.0f, 0.05}, {60.0, 100.0f, 30.0},   {0.5, 500.0f, 0.1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(time_grid_step(c.span, c.width), c.step) << c.span;
}

TEST(CanvasGrid, RowsShadeByScaleAndTintTheTonic) {
  const CanvasLayout l = layout();
  const ui::Color32 white_key = rgb(24, 27, 34), black_key = rgb(20, 22, 29),
                    outside = rgb(14, 16, 21), tint = unmul(232, 132, 62, 11);
  // Visible rows: those overlapping 0..500.
  int visible = 0;
  // Both bounds are inclusive. Row 73 ends exactly at y 0 and row 47 starts exactly at y 500, yet
  // both count, which makes 27 rows.
  for (int p = 24; p <= 96; ++p)
    if (row_top(l, p) + 20.0f >= 0.0f && row_top(l, p) <= 500.0f) ++visible;

  Painted empty_scale;
  empty_scale.paint([&](const ui::Painter& p, const Theme& t) {
    GridInput in;
    in.scale = ScaleMask{};  // no flags, tonic C
    paint_canvas_grid(p, l, t, in);
  });
  // Without flags even the C rows take the outside colour, and being the tonic earns them no tint:
  // the tint needs the tonic to be in the scale.
  EXPECT_EQ(empty_scale.rects_filled(outside).size(), static_cast<std::size_t>(visible));
  EXPECT_TRUE(empty_scale.rects_filled(white_key).empty());
  EXPECT_TRUE(empty_scale.rects_filled(tint).empty());

  Painted major;
  major.paint([&](const ui::Painter& p, const Theme& t) {
    GridInput in;
    in.scale = c_major();
    // D belongs to C major, so its rows are eligible for the tint. Within the clip these are
    // pitches 50 and 62.
    in.scale.tonic = 2;  // D
    paint_canvas_grid(p, l, t, in);
  });
  const auto tints = major.rects_filled(tint);
  ASSERT_FALSE(tints.empty());
  for (const auto& r : tints) {
    // Turns a rectangle's top back into its pitch, the inverse of row_top: a top at y 200 is (200
    // + 480) / 20 = 34 rows down, so pitch 62, and 62 % 12 is 2. Rounding absorbs float error.
    const int p = static_cast<int>(std::lround(96.0f - (r.rect.min.y - l.notes.min.y) / 20.0f));
    EXPECT_EQ(p % 12, 2);
    EXPECT_FLOAT_EQ(r.rect.min.x, l.notes.min.x);
    // The tint runs on to the canvas's right edge at x 578, past the end of the note area at 564.
    EXPECT_FLOAT_EQ(r.rect.max.x, l.full.max.x);
  }
  EXPECT_TRUE(major.rects_filled(black_key).empty());  // C major has no black key
  // Rows entirely outside the clip emit nothing.
  for (const auto& r : major.f.shapes_of<ui::RectShape>())
    if (r.rect.height() == 20.0f) {
      EXPECT_TRUE(r.rect.max.y >= 0.0f && r.rect.min.y <= 500.0f);
    }
}

TEST(CanvasGrid, RowLinesAndThePointerRow) {
  const CanvasLayout l = layout();
  // Finds the first horizontal line at exactly this y that starts at the left edge of the note
  // area, and gives -1 when there is none, so a missing line fails the width comparison. The start
  // condition keeps other horizontal strokes out.
  auto width_at = [&](Painted& pt, float y) {
    for (const auto& s : pt.f.shapes_of<ui::LineSegmentShape>())
      if (s.a.y == y && s.b.y == y && s.a.x == l.notes.min.x) return s.stroke.width;
    return -1.0f;
  };
  // The pitch is rounded to a row, with 59.5 going up to 60. A pitch below the lowest row, 24, or
  // one that is not a number lights nothing instead of being clamped to the nearest row.
  struct Case {
    std::optional<float> pointer;
    std::optional<int> row;
  } cases[] = {{59.5f, 60},
               {60.49f, 60},
               {-0.4f, std::nullopt},
               {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
               {std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    Painted pt;
    pt.paint([&](const ui::Painter& p, const Theme& t) {
      GridInput in;
      in.pointer_pitch = c.pointer;
      paint_canvas_grid(p, l, t, in);
    });
    // The line at the bottom of a C row (60, 72) is the heavier one and marks the octave; its
    // neighbours get 0.6. These widths must hold with and without a pointer row.
    EXPECT_FLOAT_EQ(width_at(pt, row_top(l, 60) + 20.0f), 1.0f);
    EXPECT_FLOAT_EQ(width_at(pt, row_top(l, 59) + 20.0f), 0.6f);
    EXPECT_FLOAT_EQ(width_at(pt, row_top(l, 61) + 20.0f), 0.6f);
    EXPECT_FLOAT_EQ(width_at(pt, row_top(l, 72) + 20.0f), 1.0f);
    const auto lit = pt.rects_filled(unmul(255, 255, 255, 10));
    if (c.row) {
      ASSERT_EQ(lit.size(), 1u);
      EXPECT_FLOAT_EQ(lit[0].rect.min.y, row_top(l, *c.row));
      // The pointed row also gets a line through its centre, y 250 for pitch 60, besides its fill.
      EXPECT_FLOAT_EQ(width_at(pt, row_top(l, *c.row) + 10.0f), 0.75f);
    } else {
      EXPECT_TRUE(lit.empty());
    }
  }
}

TEST(CanvasGrid, SpectralOverlayNeedsAWholeGridAndFadesFromTheThreshold) {
  const CanvasLayout l = layout();
  auto bars = [&](const SpectrumGrid& g, bool show = true) {
    Painted pt;
    pt.paint([&](const ui::Painter& p, const Theme& t) {
      GridInput in;
      in.spectrum = &g;
      in.show_spectrum = show;
      paint_canvas_grid(p, l, t, in);
    });
    std::vector<ui::RectShape> out;
    // Rows are 20 high and spectral bars 10.4, or 0.52 of a row, so height alone separates the
    // two.
    for (const auto& r : pt.f.shapes_of<ui::RectShape>())
      if (std::fabs(r.rect.height() - 10.4f) < 1e-3f) out.push_back(r);
    return out;
  };
  SpectrumGrid g;
  g.start = 1.0;
  g.end = 2.0;
  g.frames = 1;
  g.bins = 2;
  // Two bins put one at each end of the frequency range: 220 Hz is pitch 57 and 440 Hz is pitch
  // 69. The single frame fills the whole second from 1.0 to 2.0.
  g.low_hz = 220.0f;
  g.high_hz = 440.0f;
  g.values = {0.14f, 0.9f};
  const auto shown = bars(g);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FLOAT_EQ(shown[0].rect.center().y, l.y_of(57.0f));
  EXPECT_EQ(shown[0].fill.a, 0);  // exactly at the threshold: trunc(38 x 0.02)
  EXPECT_FLOAT_EQ(shown[1].rect.center().y, l.y_of(69.0f));
  // The factor is the value less 0.12: 0.9 gives 0.78, and 38 * 0.78 = 29.64 is cut to 29. A bar
  // whose alpha is cut to 0 is still emitted, hence two bars above.
  EXPECT_EQ(shown[1].fill.a, 29);  // trunc(38 x 0.78)
  EXPECT_FLOAT_EQ(shown[1].rect.min.x, l.x_of(1.0));
  EXPECT_FLOAT_EQ(shown[1].rect.max.x, l.x_of(2.0));
  EXPECT_TRUE(bars(g, false).empty());

  SpectrumGrid one_bin = g;
  one_bin.bins = 1;
  SpectrumGrid no_frames = g;
  no_frames.frames = 0;
  SpectrumGrid short_values = g;
  // Two frames of two bins need four values and only two are present. The overlay is then dropped
  // whole, not drawn as far as the data goes.
  short_values.frames = 2;
  for (const SpectrumGrid* bad : {&one_bin, &no_frames, &short_values})
    EXPECT_TRUE(bars(*bad).empty());

  // 1,000 frames over 500 points: 84 columns asked, a stride of 11 frames, 91 groups.
  SpectrumGrid dense = g;
  dense.start = 0.0;
  dense.end = 10.0;
  dense.frames = 1000;
  dense.values.assign(2000, 0.5f);
  // 1,000 / 84 is cut to a stride of 11, and 1,000 / 11 rounded up gives 91 groups, the last one
  // partial. Each has two bins.
  EXPECT_EQ(bars(dense).size(), 2u * 91u);
  // Bars more than 12 points outside the clip are culled: 880 Hz lies 240 points above.
  SpectrumGrid high = g;
  high.low_hz = 440.0f;
  high.high_hz = 880.0f;
  // 440 Hz stays at y 70, while 880 Hz, pitch 81, lands at y -170.
  EXPECT_EQ(bars(high).size(), 1u);
}

TEST(CanvasGrid, RangeBandAndPlayheadBounds) {
  const CanvasLayout l = layout();
  const ui::Color32 band = at_percent(rgb(232, 142, 66), 5.0f);
  // At 50 points per second the two short ranges are 0.25 and 0.75 points wide, too thin to draw.
  // One range ends before the visible window, and the last runs past it and must be cut at the
  // canvas edge.
  struct Case {
    TimeRange range;
    bool drawn;
  } cases[] = {{{1.0, 3.0}, true},
               {{1.0, 1.005}, false},
               {{1.0, 1.015}, false},
               {{-5.0, -1.0}, false},
               {{9.0, 20.0}, true}};
  for (const Case& c : cases) {
    Painted pt;
    pt.paint([&](const ui::Painter& p, const Theme& t) {
      GridInput in;
      in.range = c.range;
      paint_canvas_grid(p, l, t, in);
    });
    const auto found = pt.rects_filled(band);
    EXPECT_EQ(found.size(), c.drawn ? 1u : 0u) << c.range.lo << " " << c.range.hi;
    if (c.drawn) {
      EXPECT_LE(found[0].rect.max.x, l.full.max.x);
    }
  }
  // 50 points per second: 0.1 point is 0.002 s.
  for (double at : {0.0, -0.002, 10.28, 10.3}) {
    Painted pt;
    pt.paint([&](const ui::Painter& p, const Theme& t) { paint_playhead(p, l, t, at); });
    const bool drawn = at == 0.0 || at == 10.28;
    EXPECT_EQ(pt.f.shapes_of<ui::LineSegmentShape>().size(), drawn ? 2u : 0u) << at;
  }
}

TEST(CanvasGrid, WarpMarkersGrowWithTheToolOrTheirDrag) {
  const CanvasLayout l = layout();
  // The marker at 12 s would be at x 664, outside the canvas, so two shapes are expected from
  // three markers.
  const std::vector<CanvasWarpMarker> markers = {{1, 2.0, 2.0}, {2, 5.0, 5.0}, {3, 12.0, 12.0}};
  // Tool 7 enlarges the markers from 4.2 to 5.5, and a dragged marker is enlarged under any tool
  // shown here. The drag names marker 2 and moves it from 5.0 to 6.0 s, so it is painted at 64 + 6
  // * 50 = 364 while the stored markers stay unchanged.
  struct Case {
    std::uint8_t tool;
    std::optional<DragPreview> drag;
    std::vector<float> sizes;
    std::vector<float> xs;
  } cases[] = {
      {7, std::nullopt, {5.5f, 5.5f}, {164.0f, 314.0f}},
      {0, std::nullopt, {4.2f, 4.2f}, {164.0f, 314.0f}},
      {0, DragPreview{DragPreview::Marker{2, 5.0, 6.0}}, {4.2f, 5.5f}, {164.0f, 364.0f}},
      {7, DragPreview{DragPreview::Marker{2, 5.0, 6.0}}, {5.5f, 5.5f}, {164.0f, 364.0f}},
  };
  for (const Case& c : cases) {
    Painted pt;
    pt.paint([&](const ui::Painter& p, const Theme& t) {
      paint_warp_markers(p, l, t, markers, c.drag, c.tool);
    });
    const auto paths = pt.f.shapes_of<ui::PathShape>();
    // The lengths must agree before the loop indexes the expected sizes and positions by path.
    ASSERT_EQ(paths.size(), c.sizes.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_TRUE(paths[i].closed);
      EXPECT_FLOAT_EQ(10.0f - paths[i].points[0].y, c.sizes[i]);  // top point, centre y 10
      EXPECT_FLOAT_EQ(paths[i].points[0].x, c.xs[i]);
    }
  }
}

TEST(CanvasGrid, EmptyHintOnlyWithoutNotes) {
  for (bool with_note : {false, true}) {
    testing::CanvasFrame f;
    CanvasInput input;
    input.base_id = ui::Id::from("pitch-canvas");
    // A take of 4 s without notes still shows the hint: it depends on the notes, not on the
    // length.
    input.total = 4.0;
    if (with_note) {
      CanvasNote n;
      n.id = 1;
      n.start = 1.0;
      n.end = 2.0;
      input.notes.push_back(n);
    }
    CanvasView view;
    for (int i = 0; i < 2; ++i) f.step([&](ui::Ui& ui) { PitchCanvas::show(input, ui, view); });
    const auto s = f.strings();
    EXPECT_EQ(std::count(s.begin(), s.end(), input.texts.empty_hint), with_note ? 0 : 1);
  }
}

TEST(CanvasGrid, RenderedFills) {
  // Rows 12 high end at y 376; the background shows below them.
  const float top = 376.0f - 73.0f * 12.0f;
  // The top comes to 376 - 876 = -500, which leaves y 376 to 500 free of rows. The probe at y 450
  // reads that background.
  const CanvasLayout l = CanvasLayout::over({{0, top}, {578, 500}}, 0.0, 10.0, 12.0f);
  for (bool dark : {true, false}) {
    Painted pt;
    pt.f.set_dark(dark);
    pt.paint([&](const ui::Painter& p, const Theme& t) {
      GridInput in;
      in.scale = c_major();
      paint_canvas_grid(p, l, t, in);
    });
    const auto px = pt.f.probe();
    auto at = [&](float x, float y) {
      return px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    };
    // Five points into a 12-point row stays clear of the row lines at its edges. Likewise x 333
    // lies between the time lines at 264 and 364, which a 2 s step gives.
    auto mid = [&](int p) { return row_top(l, p) + 5.0f; };
    using P = std::array<std::uint8_t, 4>;
    if (dark) {
      EXPECT_EQ(at(300, 450), (P{17, 19, 24, 255}));
      EXPECT_EQ(at(333, mid(26)), (P{24, 27, 34, 255}));  // D, in scale
      EXPECT_EQ(at(333, mid(25)), (P{14, 16, 21, 255}));  // C sharp, outside
      const P tonic = at(333, mid(24));                   // C with the tint
      // Alpha 11 of 255 moves red from 24 towards 232 by about 9, so 33 is expected, within 29 to
      // 38. Blue moves from 34 by only about 1, which the warmth comparison below uses.
      EXPECT_GT(tonic[0], 24 + 5);
      EXPECT_LT(tonic[0], 24 + 14);
      EXPECT_GT(tonic[0] - 24, tonic[2] - 34);  // warm
    } else {
      EXPECT_EQ(at(300, 450), (P{245, 246, 250, 255}));
      EXPECT_EQ(at(333, mid(26)), (P{255, 255, 255, 255}));
      EXPECT_EQ(at(333, mid(25)), (P{234, 237, 244, 255}));
    }
  }
}

}  // namespace
}  // namespace ostrel::pitch
