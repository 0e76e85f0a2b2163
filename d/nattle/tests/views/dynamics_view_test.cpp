// The dynamics display in headless frames: history columns and time labels by width,
// the header value, reduction bars and their tint, the legend's room, empty and
// one-entry histories, the ceiling line's drags and the threshold fader's gesture.

#include "views/plot/dynamics_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/studio_frame.h"
#include "ui/context.h"
#include "views/controls/display_drag.h"

namespace nattle::views {
namespace {

using fx::mixbus::Patch;
using ostrel::studio::testing::StudioFrame;
using Kind = ProgramCommand::Kind;

constexpr ui::Color32 kTeal = ui::Color32::from_rgb(0x39, 0xF0, 0xD6);
constexpr ui::Color32 kAmber = ui::Color32::from_rgb(0xFF, 0xC9, 0x53);

// Both reductions carry the same value, so one entry serves the limiter and the compressor mode
// alike.
LevelRecord entry(float reduction) {
  LevelRecord r;
  r.input_peak_db = -12.0f;
  r.output_peak_db = -18.0f;
  r.dynamics_reduction_db = reduction;
  r.limiter_reduction_db = reduction;
  return r;
}

// A dynamics view with the state it draws from. The model is rebuilt in each frame from these
// fields, so a test changes a field and calls step(); an edit reaches the patch only through
// apply(), and actions holds the last frame's edits alone.
struct Display {
  StudioFrame f{{900.0f, 400.0f}};
  Patch patch = Patch::default_patch();
  LevelQueue history;
  DynamicsMode mode = DynamicsMode::Limiter;
  ostrel::Language language = ostrel::Language::English;
  float live_reduction = 0.0f;
  std::vector<EditorAction> actions;

  const ui::FrameOutput& step(ui::Rect area) {
    actions.clear();
    return f.step([&](ui::Ui& ui) {
      DynamicsViewModel m{.patch = patch, .language = language, .history = &history, .mode = mode};
      m.meters.values[fx::mixbus::kCompressorReduction] = live_reduction;
      m.meters.values[fx::mixbus::kLimiterReduction] = live_reduction;
      dynamics_view(ui, area, m, actions);
    });
  }
  // The first bar segment of each column: from the plot's top, px + 0.15 wide, the
  // accent at 29 %.
  std::vector<ui::LineSegmentShape> hanging_bars(ui::Rect plot) const {
    // Bars are recognised by exact position and colour, so the plot passed in must equal the
    // view's own to the bit. For 380 points and 600 columns px is about 0.633 and the stroke
    // 0.783, a little wider than its column.
    const ui::Color32 accent = mode == DynamicsMode::Limiter ? kAmber : kTeal;
    std::vector<ui::LineSegmentShape> out;
    for (const auto& s : f.shapes_of<ui::LineSegmentShape>())
      if (s.a.x == s.b.x && s.a.y == plot.min.y && s.stroke.color == accent.multiply(0.29f)) {
        const float px = plot.width() / static_cast<float>(dynamics_columns(plot.width()));
        EXPECT_FLOAT_EQ(s.stroke.width, px + 0.15f);
        out.push_back(s);
      }
    return out;
  }
  bool shows(const std::string& text) const {
    // Matches whole strings only, so a text has to be given with its unit and spacing.
    const auto s = f.strings();
    return std::find(s.begin(), s.end(), text) != s.end();
  }
  // Applies the set-value actions of the last frame, as the dispatcher would.
  void apply() {
    for (const EditorAction& a : actions)
      if (a.edit.kind == Kind::SetParameter) patch.set_param(a.edit.id, a.edit.value);
  }
};

// The limiter plot of an area: inner 18/14 in, then G + 27 .. right − 4, top + 31 .. bottom − 20.
ui::Rect limiter_plot(ui::Rect area) {
  // For an area of 600 by 300 at the origin this gives x 45 to 578 and y 45 to 266, a plot of 533
  // by 221; several tests below rest on it.
  return {{area.min.x + 18 + 27, area.min.y + 14 + 31},
          {area.max.x - 18 - 4, area.max.y - 14 - 20}};
}

TEST(NattleDynamicsView, ColumnsAndTimeLabelsFollowThePlotWidth) {
  struct Case {
    float plot_width;
    std::size_t columns;
    int last_label;
  };
  const Case cases[] = {{379.0f, 300, 3}, {380.0f, 600, 6}};
  for (const Case& c : cases) {
    Display d;
    // 600 entries fill the wider of the two layouts, so the number of bars shows the column count
    // and not the length of the history.
    for (int i = 0; i < 600; ++i) d.history.push(entry(5.0f));
    // 67 is what limiter_plot takes off the width: 18 + 27 on the left, 18 + 4 on the right.
    const ui::Rect area{{10, 10}, {10 + c.plot_width + 67.0f, 310}};
    d.step(area);
    EXPECT_EQ(dynamics_columns(c.plot_width), c.columns);
    EXPECT_EQ(d.hanging_bars(limiter_plot(area)).size(), c.columns) << c.plot_width;
    // All six labels are tried, so a label beyond the last expected one fails too.
    for (int p = 1; p <= 6; ++p)
      EXPECT_EQ(d.shows("\u2212" + std::to_string(p) + " s"), p <= c.last_label) << p;
  }
}

TEST(NattleDynamicsView, HeaderReadsTheLiveReduction) {
  struct Case {
    ostrel::Language language;
    float reduction;
    const char* text;
  };
  // A value that rounds to zero loses its sign, and negative or NaN readings count as no
  // reduction. The minus is U+2212, not a hyphen.
  const Case cases[] = {
      {ostrel::Language::English, 0.04f, "0.0"},         {ostrel::Language::German, 0.04f, "0,0"},
      {ostrel::Language::English, 3.21f, "\u22123.2"},   {ostrel::Language::English, -2.0f, "0.0"},
      {ostrel::Language::English, std::nanf(""), "0.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gain_reduction_text(c.language, c.reduction), c.text) << c.reduction;
  Display d;
  // The header takes its number from the meters: the history is empty here.
  d.live_reduction = 3.21f;
  d.step({{0, 0}, {600, 300}});
  EXPECT_TRUE(d.shows("Gain reduction    \u22123.2 dB"));
}

TEST(NattleDynamicsView, BarsStartAboveTwoHundredthsAndStopGrowing) {
  const ui::Rect area{{0, 0}, {600, 300}};
  const ui::Rect plot = limiter_plot(area);
  const DynamicsAxes axes{plot};
  struct Case {
    float reduction;
    bool bar;
    float bottom;  // of the hanging part
    float tint;    // of the part below it
  };
  // The tint is a ninth of the reduction, 0.9 giving 0.1, until 1.98 reaches the limit of 0.22.
  // The length stops growing at 52 % of the plot height, for this plot 0.52 × 221 = 114.92 points.
  const Case cases[] = {
      {0.02f, false, 0, 0},
      {0.03f, true, axes.reduction_y(0.03f), 0.03f / 9.0f},
      {0.9f, true, axes.reduction_y(0.9f), 0.9f / 9.0f},
      {1.98f, true, axes.reduction_y(1.98f), 0.22f},
      {5.0f, true, axes.reduction_y(5.0f), 0.22f},
      {40.0f, true, plot.min.y + 0.52f * plot.height(), 0.22f},
  };
  for (const Case& c : cases) {
    Display d;
    d.history.push(entry(c.reduction));
    d.step(area);
    const auto bars = d.hanging_bars(plot);
    ASSERT_EQ(bars.size(), c.bar ? 1u : 0u) << c.reduction;
    // One entry: bars, but none of the three polylines.
    EXPECT_TRUE(d.f.shapes_of<ui::PathShape>().empty());
    if (!c.bar) continue;
    EXPECT_FLOAT_EQ(bars[0].b.y, c.bottom);
    EXPECT_EQ(bars[0].stroke.color, kAmber.multiply(0.29f));
    // The part below starts where the hanging bar ends, at the same x, and is told apart by its
    // tint.
    bool tinted = false;
    for (const auto& s : d.f.shapes_of<ui::LineSegmentShape>())
      tinted |=
          s.a.y == c.bottom && s.a.x == bars[0].a.x && s.stroke.color == kAmber.multiply(c.tint);
    EXPECT_TRUE(tinted) << c.reduction;
  }
}

TEST(NattleDynamicsView, EmptyHistoryDrawsAxesHeaderAndFaderOnly) {
  Display d;
  d.mode = DynamicsMode::Compressor;
  d.step({{0, 0}, {800, 300}});
  EXPECT_TRUE(d.shows("Gain reduction    0.0 dB"));
  EXPECT_TRUE(d.shows("-18.0 dB"));  // the fader's value of the default threshold
  EXPECT_TRUE(d.shows("\u22123 s"));
  EXPECT_TRUE(d.shows("-36"));
  for (const auto& s : d.f.shapes_of<ui::LineSegmentShape>())
    EXPECT_NE(s.stroke.color, kTeal.multiply(0.29f));
  // Two entries: the three lines appear (before, after through the plot line, reduction).
  d.history.push(entry(3.0f));
  d.history.push(entry(3.0f));
  d.step({{0, 0}, {800, 300}});
  // The reduction line is known by its look, 2 points wide in the plain teal. Two entries are the
  // shortest history with a line to draw, and it must appear exactly once.
  std::size_t reduction_lines = 0;
  for (const auto& p : d.f.shapes_of<ui::PathShape>())
    reduction_lines += p.stroke.width == 2.0f && p.stroke.color == kTeal;
  EXPECT_EQ(reduction_lines, 1u);
}

TEST(NattleDynamicsView, LegendNeedsMoreThan450PointsRightOfTheContent) {
  struct Case {
    float inner_width;
    bool legend;
  };
  // The inner width is the area less 18 on either side, so 36 is added back. At exactly 450 the
  // legend is still left out.
  for (const Case c : {Case{450.0f, false}, Case{451.0f, true}}) {
    Display d;
    d.step({{0, 0}, {c.inner_width + 36.0f, 300}});
    EXPECT_EQ(d.shows("Processed"), c.legend) << c.inner_width;
    EXPECT_EQ(d.shows("Original"), c.legend) << c.inner_width;
  }
}

struct Drag {
  bool shift;
  float dy;
};

TEST(NattleDynamicsView, CeilingFollowsVerticalDragsAndResetsOnDoubleClick) {
  const ui::Rect area{{0, 0}, {600, 300}};
  const ui::Rect plot = limiter_plot(area);
  // The 48 dB scale covers 76 % of the plot height and y grows downward, hence the minus. For 221
  // points that is about -0.286 dB a point, so 10 points down give -2.86 dB, and a tenth of it
  // with Shift.
  const float per_point = 48.0f / (-0.76f * plot.height());
  for (const Drag c : {Drag{false, 10.0f}, Drag{true, 10.0f}, Drag{false, -10.0f}}) {
    Display d;
    d.patch.set_param(28, -6.0f);
    d.step(area);
    const ui::Vec2 on_line{plot.center().x, DynamicsAxes{plot}.level_y(-6.0f)};
    d.f.h.set_modifiers({.shift = c.shift});
    d.f.h.move_to(on_line);
    d.f.h.press();
    d.step(area);
    // The toolkit's drag threshold takes the first movement; measure from there on.
    std::vector<EditorAction> all;
    const ui::Vec2 started = on_line + ui::Vec2{0, c.dy > 0 ? 4.0f : -4.0f};
    d.f.h.move_to(started);
    d.step(area);
    d.apply();
    all.insert(all.end(), d.actions.begin(), d.actions.end());
    // Read after the threshold movement has been applied; the four moves after it add up to c.dy.
    const float start_value = d.patch.param(28);
    for (int i = 1; i <= 4; ++i) {
      d.f.h.move_to(started + ui::Vec2{0, c.dy * static_cast<float>(i) / 4.0f});
      d.step(area);
      // The next frame draws the ceiling from the patch, so each frame's edits go in before it.
      d.apply();
      all.insert(all.end(), d.actions.begin(), d.actions.end());
    }
    d.f.h.release();
    d.step(area);
    all.insert(all.end(), d.actions.begin(), d.actions.end());
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front().edit.kind, Kind::BeginGesture);
    EXPECT_EQ(all.back().edit.kind, Kind::EndGesture);
    const float moved = d.patch.param(28) - start_value;
    EXPECT_NEAR(moved, (c.shift ? 0.1f : 1.0f) * c.dy * per_point, 1e-4f) << c.dy;
    // signbit is true for a negative change, so this checks the direction apart from the amount.
    EXPECT_EQ(std::signbit(moved), c.dy > 0.0f);  // down lowers the ceiling
  }
  Display d;
  d.patch.set_param(28, -6.0f);
  d.step(area);
  const ui::Vec2 on_line{plot.center().x, DynamicsAxes{plot}.level_y(-6.0f)};
  d.f.h.click_at(on_line);
  d.step(area);
  d.f.h.click_at(on_line);
  d.step(area);
  // A double-click gives the value alone, with no gesture around it.
  ASSERT_EQ(d.actions.size(), 1u);
  EXPECT_EQ(d.actions[0].edit.kind, Kind::SetParameter);
  EXPECT_EQ(d.actions[0].edit.id, 28u);
  EXPECT_EQ(d.actions[0].edit.value, -1.0f);
}

TEST(NattleDynamicsView, CeilingIsDimButEditableWithTheLimiterOff) {
  const ui::Rect area{{0, 0}, {600, 300}};
  const ui::Rect plot = limiter_plot(area);
  const DisplayColours colours = display_colours(true);
  for (const bool on : {true, false}) {
    Display d;
    d.patch.set_param(37, on ? 1.0f : 0.0f);
    d.step(area);
    const float y = DynamicsAxes{plot}.level_y(d.patch.param(28));
    bool line = false;
    // The line is looked for at the level of parameter 28, from the plot's left edge. Parameter 37
    // changes its colour but must not stop the drag below from editing.
    for (const auto& s : d.f.shapes_of<ui::LineSegmentShape>())
      line |= s.a.y == y && s.b.y == y && s.a.x == plot.min.x &&
              s.stroke.color == (on ? colours.orange : colours.dim);
    EXPECT_TRUE(line) << on;
    const ui::Vec2 at{plot.center().x, y};
    d.f.h.move_to(at);
    d.f.h.press();
    d.step(area);
    d.f.h.move_to(at + ui::Vec2{0, 10});
    d.step(area);
    const bool set = std::any_of(d.actions.begin(), d.actions.end(), [](const EditorAction& a) {
      return a.edit.kind == Kind::SetParameter && a.edit.id == 28;
    });
    EXPECT_TRUE(set) << on;
    d.f.h.release();
    d.step(area);
  }
}

TEST(NattleDynamicsView, ThresholdFaderBracketsItsEditOncePerFrame) {
  Display d;
  d.mode = DynamicsMode::Compressor;
  const ui::Rect area{{0, 0}, {800, 300}};
  d.step(area);
  // The fader's plot takes the column left of the divider; press in its middle.
  const ui::Vec2 at{area.min.x + 18.0f + 100.0f, 150.0f};
  d.f.h.move_to(at);
  d.f.h.press();
  d.step(area);
  std::vector<EditorAction> all = d.actions;
  for (int i = 1; i <= 3; ++i) {
    d.f.h.move_to(at + ui::Vec2{10.0f * static_cast<float>(i), 0});
    d.step(area);
    d.apply();
    std::size_t begins = 0, sets = 0;
    for (const EditorAction& a : d.actions) {
      begins += a.edit.kind == Kind::BeginGesture;
      sets += a.edit.kind == Kind::SetParameter && a.edit.id == 13;
    }
    // A frame may bring no edit, but not two begins or two threshold values; the count over the
    // whole drag then requires exactly one BeginGesture.
    EXPECT_LE(begins, 1u);
    EXPECT_LE(sets, 1u);
    all.insert(all.end(), d.actions.begin(), d.actions.end());
  }
  d.f.h.release();
  d.step(area);
  all.insert(all.end(), d.actions.begin(), d.actions.end());
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const EditorAction& a) { return a.edit.kind == Kind::BeginGesture; }),
            1);
  EXPECT_EQ(all.back().edit.kind, Kind::EndGesture);
  // Only that the threshold has moved is checked, not how far.
  EXPECT_NE(d.patch.param(13), Patch::default_patch().param(13));
}

}  // namespace
}  // namespace nattle::views
