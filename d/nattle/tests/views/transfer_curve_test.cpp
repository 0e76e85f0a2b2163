// The dynamics transfer plot through headless frames with the fixed-advance face: its
// grid and labels, pointer and arrow-key editing, split curves, heights and the
// evaluation bound; and one frame in German and Simplified Chinese read back as pixels.

#include "nattle/views/transfer_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nattle/components/copy.h"
#include "nattle/views/hardware.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "support/studio_frame.h"
#include "ui/context.h"

namespace nattle::views {
namespace {

using ostrel::studio::testing::StudioFrame;

// A 2:1 compressor above -30 dB.
float knee(float in) {
  // Above the threshold each decibel in gives half a decibel out, so -10 dB comes out at -20;
  // below it the level passes unchanged.
  return in < -30.0f ? in : -30.0f + (in + 30.0f) / 2.0f;
}

// Keeps what must outlive a frame: the edited value, the last response and the count of curve
// evaluations. Each step builds a new TransferCurve bound to that value. The frame and the curves
// are read from the latest step, so a step has to run before either is asked for.
struct Plot {
  StudioFrame f{{400.0f, 200.0f}};
  float value = -30.0f;
  ui::Response response;
  int evaluations = 0;

  const ui::FrameOutput& step(float min = -60.0f, float max = 0.0f,
                              std::function<float(float)> curve = knee,
                              std::optional<std::string> caption = std::nullopt) {
    return f.step([&](ui::Ui& ui) {
      TransferCurve plot{.label = "Threshold",
                         .curve =
                             [&](float v) {
                               // Counts each call before passing it on. The count is never reset,
                               // so it adds up over all steps of one Plot.
                               ++evaluations;
                               return curve(v);
                             },
                         .value = value,
                         .min = min,
                         .max = max,
                         .caption = caption};
      response = plot.show(ui);
    });
  }
  TransferFrame frame(float min = -60.0f, float max = 0.0f) const {
    // The range must be the one given to step, or the positions won't match what was drawn.
    return transfer_frame(response.rect, min, max);
  }
  // The polylines of the curve (1.8 px open paths).
  std::vector<ui::PathShape> curves() const {
    std::vector<ui::PathShape> out;
    for (const auto& p : f.shapes_of<ui::PathShape>())
      if (!p.closed && p.stroke.width == 1.8f) out.push_back(p);
    return out;
  }
};

TEST(NattleTransferCurve, GridAndLabelsOverTheRange) {
  Plot p;
  p.step();
  const TransferFrame frame = p.frame();
  ASSERT_TRUE(frame.valid());
  // Five horizontal grid lines at the quarter levels.
  std::vector<float> rows;
  // Only lines reaching exactly from one side of the plot to the other count, which leaves out
  // shorter ones.
  for (const auto& s : p.f.shapes_of<ui::LineSegmentShape>())
    if (s.a.y == s.b.y && s.a.x == frame.plot.min.x && s.b.x == frame.plot.max.x)
      rows.push_back(s.a.y);
  // The levels are listed from the lowest up because the comparison also checks the order of
  // drawing.
  const std::vector<float> expected = {frame.y(-60.0f), frame.y(-45.0f), frame.y(-30.0f),
                                       frame.y(-15.0f), frame.y(0.0f)};
  EXPECT_EQ(rows, expected);

  // Left labels are right-aligned 4 px left of the plot; bottom labels sit 3 px below it,
  // the middle one left out for the "IN dB" title.
  std::vector<std::string> left, bottom;
  for (const auto& t : p.f.texts()) {
    // Labels are found by place and not by text: here the right edge must lie 4 points left of the
    // plot, below the top edge 3 points under it.
    if (std::abs(t.pos.x + t.size.x - (frame.plot.min.x - 4.0f)) < 1e-3f) left.push_back(t.text);
    if (std::abs(t.pos.y - (frame.plot.max.y + 3.0f)) < 1e-3f) bottom.push_back(t.text);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"-60", "-30", "0"}));
  // -30 is missing because the title takes its place in the middle, and the title comes last.
  EXPECT_EQ(bottom, (std::vector<std::string>{"-60", "-45", "-15", "0", "IN dB"}));
  const auto strings = p.f.strings();
  EXPECT_NE(std::find(strings.begin(), strings.end(), "OUT dB"), strings.end());
}

TEST(NattleTransferCurve, PointerSetsTenthsOfADecibel) {
  Plot p;
  p.step();
  const TransferFrame frame = p.frame();
  const float y = frame.plot.center().y;
  struct Case {
    float x;
    float value;
  };
  const Case cases[] = {
      {frame.plot.min.x - 20.0f, -60.0f},  // far left: the minimum
      {frame.plot.max.x + 8.0f, 0.0f},     // right of the plot, inside the widget
      {frame.x(-30.0f), -30.0f},
  };
  for (const Case& c : cases) {
    // A start value that is no case's result and not on the 0.1 dB grid, so every click has to
    // change it.
    p.value = -12.34f;
    p.f.h.click_at({c.x, y});
    p.step();
    p.step();
    EXPECT_EQ(p.value, c.value) << c.x;
    // The click must also give the plot the keyboard focus, which the arrow keys depend on.
    EXPECT_TRUE(p.f.h.ctx().has_focus(p.response.id));
  }
  // Anywhere along the plot the value lands on the 0.1-dB grid.
  for (float x = frame.plot.min.x; x <= frame.plot.max.x; x += 7.3f) {
    p.f.h.click_at({x, y});
    p.step();
    p.step();
    // Rounding the value to tenths again must not alter it, which holds only if it was already
    // rounded the same way.
    EXPECT_EQ(p.value, std::round(p.value * 10.0f) / 10.0f) << x;
    EXPECT_GE(p.value, -60.0f);
    EXPECT_LE(p.value, 0.0f);
  }
}

TEST(NattleTransferCurve, ArrowKeysMoveByWholeDecibelsWithinTheRange) {
  Plot p;
  p.step();
  // The centre of the range from -60 to 0 is -30, so this click sets a known value as well as the
  // focus.
  p.f.h.click_at(p.frame().plot.center());
  p.step();
  p.step();
  ASSERT_EQ(p.value, -30.0f);
  struct Case {
    float start;
    int right, left;
    float value;
    bool changed;
  };
  const Case cases[] = {
      {-30.0f, 3, 0, -27.0f, true}, {-1.5f, 3, 0, 0.0f, true},  // clamped
      {0.0f, 2, 0, 0.0f, false},                                // already at the top
      {-59.0f, 0, 2, -60.0f, true}, {-20.0f, 2, 2, -20.0f, false},
  };
  for (const Case& c : cases) {
    p.value = c.start;
    // All presses are queued before the one step that handles them, so their sum counts: three to
    // the right take -30 to -27.
    for (int i = 0; i < c.right; ++i) p.f.h.key_press(ui::Key::arrow_right);
    for (int i = 0; i < c.left; ++i) p.f.h.key_press(ui::Key::arrow_left);
    p.step();
    EXPECT_EQ(p.value, c.value) << c.start;
    // The flag follows the net result. Two steps right and two left end at -20 again and report no
    // change, and so do presses against the upper limit.
    EXPECT_EQ(p.response.changed, c.changed) << c.start;
  }
}

TEST(NattleTransferCurve, NonFiniteLevelsSplitTheCurve) {
  Plot p;
  // The curve has no finite level strictly between -40 and -20 dB, which should leave one piece on
  // each side of the gap.
  p.step(-60.0f, 0.0f, [](float v) {
    return v > -40.0f && v < -20.0f ? std::numeric_limits<float>::quiet_NaN() : v;
  });
  const auto curves = p.curves();
  ASSERT_EQ(curves.size(), 2u);
  const TransferFrame frame = p.frame();
  // The first piece may stop before the gap and the second may start after it, since the samples
  // needn't fall exactly on its edges.
  EXPECT_LE(curves[0].points.back().x, frame.x(-40.0f) + 1e-3f);
  EXPECT_GE(curves[1].points.front().x, frame.x(-20.0f) - 1e-3f);

  // For comparison, a curve that is finite everywhere stays one path. It starts in the lower left
  // corner because knee leaves -60 dB unchanged.
  Plot whole;
  whole.step();
  ASSERT_EQ(whole.curves().size(), 1u);
  // The frame of the other plot can be used here, as both have the same screen size and range.
  EXPECT_EQ(whole.curves()[0].points.front(), (ui::Vec2{frame.plot.min.x, frame.plot.max.y}));
}

TEST(NattleTransferCurve, HeightsAndEvaluationBound) {
  struct Case {
    float custom;  // NaN: no custom style
    float height;
  };
  // Without a custom height the plot is 102 points high. A custom 50 is raised to 90, while 140 is
  // taken as it is.
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), 102.0f}, {50.0f, 90.0f}, {140.0f, 140.0f}};
  for (const Case& c : cases) {
    StudioFrame f{{900.0f, 300.0f}};
    float value = -10.0f;
    int evaluations = 0;
    ui::Response response;
    f.step([&](ui::Ui& ui) {
      TransferCurve plot{.label = "Threshold",
                         .curve =
                             [&](float v) {
                               ++evaluations;
                               return v;
                             },
                         .value = value};
      // Called in every row; a NaN height stands for no custom height here.
      plot.height_and_colour(c.custom, ui::Color32::from_rgb(200, 40, 40));
      response = plot.show(ui);
    });
    EXPECT_EQ(response.rect.height(), c.height) << c.custom;
    // A path of 256 segments has 257 points, each evaluated once, and the number doesn't grow with
    // the 900 points of width.
    EXPECT_EQ(evaluations, 257) << c.custom;  // 900 px wide: 256 segments
  }
}

TEST(NattleTransferCurve, InvalidRangeOrTinyPlotDrawsAndEditsNothing) {
  struct Case {
    float min, max, width;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The rows are an empty range, a reversed one, an infinite end, a NaN end and a good range on a
  // screen too narrow for the plot.
  const Case cases[] = {{0.0f, 0.0f, 400.0f},
                        {0.0f, -10.0f, 400.0f},
                        {-inf, 0.0f, 400.0f},
                        {-60.0f, std::numeric_limits<float>::quiet_NaN(), 400.0f},
                        {-60.0f, 0.0f, 42.0f}};  // a plot of 1 px
  for (const Case& c : cases) {
    Plot p;
    // The size has to be set before the first step, as the plot takes its width from the screen.
    p.f.h.set_screen_size({c.width, 200.0f});
    p.step(c.min, c.max);
    // The click is followed by another frame so that an edit would show in the value, which must
    // keep its start of -30.
    p.f.h.click_at({5.0f, 50.0f});
    p.step(c.min, c.max);
    EXPECT_EQ(p.value, -30.0f) << c.min << " " << c.max << " " << c.width;
    // The count covers both steps, so the curve must not be called even once before the plot gives
    // up.
    EXPECT_EQ(p.evaluations, 0);
    EXPECT_TRUE(p.f.shapes().empty());
  }
}

TEST(NattleTransferCurve, WideCaptionHidesTheOutputTitle) {
  struct Case {
    std::string caption;
    bool title;
  };
  // Sixty characters leave no room for the title, so it gives way; the caption itself is drawn in
  // both rows.
  const Case cases[] = {{"2:1", true}, {std::string(60, 'x'), false}};
  for (const Case& c : cases) {
    Plot p;
    p.step(-60.0f, 0.0f, knee, c.caption);
    const auto strings = p.f.strings();
    EXPECT_EQ(std::find(strings.begin(), strings.end(), "OUT dB") != strings.end(), c.title);
    EXPECT_NE(std::find(strings.begin(), strings.end(), c.caption), strings.end());
  }
}

// What a user sees: the plot over a row of knobs with their captions, in German and in
// Simplified Chinese, drawn with the kit's fonts and rasterized on the CPU. Every
// caption lights its box, and no two different captions paint the same pixels (missing
// glyphs would all draw as the same box).
TEST(NattleTransferCurveFrame, PlotAndKnobRowInGermanAndChinese) {
  // Numbers of the parameters whose labels are drawn, one knob each; the same index later picks
  // the caption that belongs to it.
  const unsigned knobs[] = {6, 9, 13, 16, 23};
  for (const ostrel::Language language :
       {ostrel::Language::German, ostrel::Language::ChineseSimplified}) {
    // The scale of 2 draws two pixels per point, which is why tile doubles the box coordinates.
    ostrel::testing::RenderedFrames r({420.0f, 220.0f}, 2.0f);
    // Stored before the first frame so that everything built from this context already uses the
    // language.
    ostrel::store_language(r.h().ctx(), language);
    float value = -30.0f;
    ui::Response response;
    std::vector<std::pair<std::string, ui::Rect>> captions;
    const auto build = [&](ui::Ui& ui) {
      response = TransferCurve{.label = "Threshold", .curve = knee, .value = value}.show(ui);
      // The builder runs once per frame, so the list must start empty each time. Otherwise the
      // second frame would leave ten captions for five knobs, and the loop below would read past
      // the end of knobs.
      captions.clear();
      const ostrel::Catalog catalog = components::nattle_catalog(language);
      const ControlSkin skin{ui::Color32::from_rgb(230, 225, 215),
                             ui::Color32::from_rgb(255, 150, 40), ui::Color32::black(), 0};
      for (std::size_t k = 0; k < std::size(knobs); ++k) {
        // Five cells of 80 points start at 10, so the last one ends at 410, inside the 420 points
        // of width.
        const ui::Rect cell = ui::Rect::from_min_size({10.0f + 80.0f * k, 120.0f}, {80.0f, 90.0f});
        paint_knob_scale(ui.painter(), cell.shrink(20.0f).translate({0.0f, -10.0f}), 36.0f, 0.4f, 0,
                         skin, false);
        const std::string text = components::knob_label(ui.ctx(), catalog, knobs[k], 80.0f, 0);
        const ostrel::LaidOutText laid =
            ostrel::layout_single_line(ui.ctx(), text, ui::FontId{12.0f, "proportional"});
        // Centres the text in its cell from its measured width; the same position and size are
        // kept as the box to read back.
        const ui::Vec2 pos{cell.center().x - laid->size.x * 0.5f, cell.max.y - 18.0f};
        ostrel::paint_laid_out_text(ui.painter(), pos, laid, ui::Color32::white());
        captions.emplace_back(text, ui::Rect::from_min_size(pos, laid->size));
      }
    };
    r.step(build);
    // The picture comes from the second frame; the output of the first is not used.
    const ui::FrameOutput& out = r.step(build);
    const auto px = r.render(out, {420.0f, 220.0f}, ui::Color32::black());
    const std::string name =
        std::string("nattle_controls_") + std::string(language.code()) + ".png";
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, name));

    // Reads the left 10 points of a box over its full height and returns the number of lit pixels
    // together with all the pixels read. The fixed width of 20 pixels lets captions of different
    // length be compared.
    const auto tile = [&](ui::Rect box) {
      std::vector<std::array<std::uint8_t, 4>> pixels;
      int lit = 0;
      for (int y = static_cast<int>(box.min.y * 2); y < static_cast<int>(box.max.y * 2); ++y)
        for (int x = static_cast<int>(box.min.x * 2); x < static_cast<int>(box.min.x * 2) + 20;
             ++x) {
          const auto p = px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
          pixels.push_back(p);
          // A pixel counts as lit when its three colour channels add up to more than 240, which
          // passes over the black background and faint edges.
          lit += p[0] + p[1] + p[2] > 240;
        }
      return std::pair{lit, pixels};
    };
    // The input title under the plot.
    const TransferFrame frame = transfer_frame(response.rect, -48.0f, 0.0f);
    const ui::Rect title{{frame.plot.center().x - 20.0f, frame.plot.max.y + 3.0f},
                         {frame.plot.center().x + 20.0f, frame.plot.max.y + 15.0f}};
    EXPECT_GT(tile(title).first, 10) << language.code();
    const ostrel::Catalog english = components::nattle_catalog(ostrel::Language::English);
    std::vector<std::vector<std::array<std::uint8_t, 4>>> tiles;
    for (std::size_t k = 0; k < captions.size(); ++k) {
      // A caption equal to the English name would mean that the text was not translated.
      EXPECT_NE(captions[k].first, components::localized_param_name(english, knobs[k]))
          << language.code() << " " << knobs[k];
      const auto [lit, pixels] = tile(captions[k].second);
      EXPECT_GT(lit, 10) << language.code() << " " << captions[k].first;
      // Each caption is compared with all those before it, so every pair is checked once.
      for (const auto& other : tiles) EXPECT_NE(pixels, other) << captions[k].first;
      tiles.push_back(pixels);
    }
  }
}

}  // namespace
}  // namespace nattle::views
