// The progress bar: its builders' limits, the accessible percentage, the fill that
// glides only upwards, the busy sweep and its cycle, the label row and the node it
// reports.

#include "ostrel/components/progress_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/language.h"
#include "ostrel/animation/cycle.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Heights are held between 3 and 14 points. A height that is not finite is ignored and the
// previous one stays, which is the default 6 in the table and 10 in the last check. Values are
// held between 0 and 1, with NaN read as 0.
TEST(ProgressBar, BuildersKeepValueAndHeightInRange) {
  struct Case {
    float value, height;
    float want_value, want_height;
  } cases[] = {
      {0.4f, 20, 0.4f, 14}, {0.4f, 1, 0.4f, 3}, {0.4f, 9, 0.4f, 9},
      {-0.5f, kNaN, 0, 6},  {2.0f, kInf, 1, 6}, {kNaN, -kInf, 0, 6},
  };
  for (const Case& c : cases) {
    const ProgressBar p = ProgressBar("p", 0.5f).value(c.value).height(c.height);
    EXPECT_EQ(p.value(), c.want_value) << c.value;
    EXPECT_EQ(p.height(), c.want_height) << c.height;
  }
  EXPECT_EQ(ProgressBar("p", kNaN).value(), 0.0f);
  EXPECT_EQ(ProgressBar("p", 0).height(10).height(kNaN).height(), 10.0f);
}

// The percentage is rounded, but 100 is kept for a value that is really complete: 0.996 would
// round to 100 and reports 99, while 0.005 is half a percent and rounds up to 1. A busy bar has no
// percentage, whatever its value.
TEST(ProgressBar, AccessibleValueNeverReadsCompleteEarly) {
  struct Case {
    float value;
    bool busy;
    std::optional<std::uint32_t> percent;
  } cases[] = {
      {0.996f, false, 99}, {1.0f, false, 100}, {0.004f, false, 0},         {0.005f, false, 1},
      {0.5f, false, 50},   {kNaN, false, 0},   {0.5f, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress_accessible_value(ProgressBar("p", c.value).busy(c.busy)), c.percent)
        << c.value;
}

TEST(ProgressBar, ToneColours) {
  KitHarness k;
  const Theme t = k.theme();
  EXPECT_EQ(progress_tone_color(t, BadgeTone::Neutral), t.text_muted);
  EXPECT_EQ(progress_tone_color(t, BadgeTone::Accent), t.accent);
  EXPECT_EQ(progress_tone_color(t, BadgeTone::Success), t.success);
  EXPECT_EQ(progress_tone_color(t, BadgeTone::Warning), t.warning);
  EXPECT_EQ(progress_tone_color(t, BadgeTone::Danger), t.danger);
  // A tone outside the enumeration falls back to the accent colour.
  EXPECT_EQ(progress_tone_color(t, static_cast<BadgeTone>(9)), t.accent);
}

// One bar without a label row, 200 points wide, read back from its shapes.
class ProgressBarPaint : public ::testing::Test {
 protected:
  KitHarness k;
  // Filled in by stops(), so it describes the bar only after stops() or shown() has read the
  // latest frame.
  ui::Rect bar = ui::Rect::nothing();
  ui::Id id;
  bool enabled = true;

  // The id is made in the same child Ui that shows the bar, so it equals the one the widget stores
  // its state under. The bar is copied because show_percent changes it and p is const; hiding the
  // percentage leaves no text row above the bar.
  const ui::FrameOutput& frame(const ProgressBar& p) {
    return k.step([&](ui::Ui& ui) {
      ui::Ui inner = ui.child({{0, 0}, {200, 100}}, ui::Layout::top_down());
      if (!enabled) inner.disable();
      id = inner.make_id(p.id_source());
      ProgressBar(p).show_percent(false).show(inner);
    });
  }
  // Empty when no sweep is running. The start time lies two keys below the bar's id, first kBusy
  // and then kCycle.
  std::optional<double> sweep_start() {
    return state::read<double>(k.h.ctx(), key_child(key_child(id, keys::kBusy), keys::kCycle));
  }
  Color32 track() {
    const Theme t = k.theme();
    return mix_colors(t.surface, t.border, 0.72f);
  }
  // The gradient's stops: position across the bar and colour, from its top row.
  struct Stop {
    float t;
    Color32 colour;
  };
  // Reads the shapes of the last frame and expects one filled rectangle, the track, and at most
  // one mesh, the fill. The mesh holds its top row of vertices first and then the bottom row in
  // the same order, so vertex n + i lies below vertex i. Three stops make six vertices and (3 - 1)
  // x 6 = 12 indices. No mesh means no fill and gives an empty list.
  std::vector<Stop> stops() {
    std::vector<ui::RectShape> rects;
    for (const ui::RectShape& r : k.shapes_of<ui::RectShape>())
      if (!r.fill.is_transparent()) rects.push_back(r);  // not the frame's empty backdrop
    EXPECT_EQ(rects.size(), 1u);
    if (rects.empty()) return {};
    bar = rects[0].rect;
    EXPECT_EQ(rects[0].fill, track());
    const auto meshes = k.shapes_of<ui::MeshShape>();
    if (meshes.empty()) return {};
    EXPECT_EQ(meshes.size(), 1u);
    const auto& v = meshes[0].mesh->vertices;
    const std::size_t n = v.size() / 2;
    EXPECT_EQ(meshes[0].mesh->indices.size(), (n - 1) * 6);  // two triangles per gap
    std::vector<Stop> out;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(v[i].pos.y, bar.min.y);
      EXPECT_EQ(v[n + i].pos.y, bar.max.y);
      EXPECT_EQ(v[n + i].color, v[i].color);
      out.push_back({(v[i].pos.x - bar.min.x) / bar.width(), v[i].color});
    }
    return out;
  }
  // The last stop is the right edge of the fill, so its position is the fraction on screen.
  float shown() {
    const auto s = stops();
    return s.empty() ? 0.0f : s.back().t;
  }
};

TEST_F(ProgressBarPaint, FillGlidesUpButJumpsDownAndToComplete) {
  frame(ProgressBar("job", 0.8f));
  EXPECT_FLOAT_EQ(shown(), 0.8f);  // the first value shows at once
  EXPECT_EQ(bar.height(), 6.0f);
  frame(ProgressBar("job", 0.3f));
  EXPECT_FLOAT_EQ(shown(), 0.3f);  // down: at once
  // The first frame at 0.8 starts the glide from 0.3 and the second falls 1/60 s into it. The
  // bounds only ask for a value clearly between the two ends, so they don't depend on the easing
  // curve.
  frame(ProgressBar("job", 0.8f));
  frame(ProgressBar("job", 0.8f));
  const float partway = shown();
  EXPECT_GT(partway, 0.31f);
  EXPECT_LT(partway, 0.79f);
  k.h.advance(0.2);
  frame(ProgressBar("job", 0.8f));
  EXPECT_FLOAT_EQ(shown(), 0.8f);  // up: over 0.2 s
  frame(ProgressBar("job", 1.0f));
  EXPECT_FLOAT_EQ(shown(), 1.0f);  // complete: at once
  frame(ProgressBar("job", 0.0f));
  EXPECT_TRUE(k.shapes_of<ui::MeshShape>().empty());  // nothing right of 0
}

TEST_F(ProgressBarPaint, FillJumpsUnderReducedMotionAndWhenDisabled) {
  // The first pass has reduced motion with an enabled bar, the second has motion with a disabled
  // bar, so each condition is shown to be enough alone.
  for (int way = 0; way < 2; ++way) {
    k.settings.reduced_motion = way == 0;
    enabled = way == 0;
    // A name of its own gives each pass a new id, so the second doesn't start from the value
    // remembered by the first.
    const std::string name = "job" + std::to_string(way);
    frame(ProgressBar(name, 0.2f));
    frame(ProgressBar(name, 0.7f));
    EXPECT_FLOAT_EQ(shown(), 0.7f) << way;
  }
}

// The full colour is reached at the larger of 0.65 x value and value - 10 / width, so the
// highlight at the leading edge is at most 10 points long. On 200 points the two meet at 0.05 /
// 0.35, about 0.143: longer fills use the fixed 10 points, shorter ones the proportion.
TEST_F(ProgressBarPaint, DeterminateGradientStops) {
  const Theme t = k.theme();
  const Color32 bar_colour = t.accent;
  frame(ProgressBar("job", 0.5f));
  const auto s = stops();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_FLOAT_EQ(s[0].t, 0.0f);
  EXPECT_EQ(s[0].colour, bar_colour.lerp_to(track(), 0.24f));
  EXPECT_FLOAT_EQ(s[1].t, 0.45f);  // 0.5 - 10 / 200 beats 0.65 x 0.5
  EXPECT_EQ(s[1].colour, bar_colour);
  EXPECT_FLOAT_EQ(s[2].t, 0.5f);
  EXPECT_EQ(s[2].colour, bar_colour.lerp_to(t.text, 0.3f));  // light: towards text
  frame(ProgressBar("job", 0.04f));
  EXPECT_FLOAT_EQ(stops()[1].t, 0.026f);  // 0.65 x 0.04 beats 0.04 - 0.05
}

TEST_F(ProgressBarPaint, BusySegmentSweepsAndStandsInTheMiddleWithoutMotion) {
  const Theme t = k.theme();
  // The segment is symmetric about m, with half its width on each side. It fades from the track
  // colour to the accent at 0.4 of the half width and to the highlight in the middle.
  auto expect_segment = [&](float m, float half, const char* what) {
    const Color32 h = t.accent.lerp_to(t.text, 0.3f);
    const Stop want[] = {{m - half, track()},
                         {m - 0.4f * half, t.accent},
                         {m, h},
                         {m + 0.4f * half, t.accent},
                         {m + half, track()}};
    const auto s = stops();
    ASSERT_EQ(s.size(), 5u) << what;
    for (std::size_t i = 0; i < 5; ++i) {
      // The outer stops can lie exactly on the bar's ends, as with 0.1 - 0.1 and 0.9 + 0.1, where
      // rounding may carry the wanted position just outside; the clamp brings it back.
      EXPECT_NEAR(s[i].t, std::clamp(want[i].t, 0.0f, 1.0f), 1e-5f) << what << i;
      EXPECT_EQ(s[i].colour, want[i].colour) << what << i;
    }
  };
  // A running sweep has to ask for its next frame, or it would stand still until some input
  // arrived. The value 0.6 plays no part while the bar is busy.
  EXPECT_NEAR(frame(ProgressBar("job", 0.6f).busy(true)).platform.repaint_after, 0.016, 1e-9);
  expect_segment(0.1f, 0.1f, "phase 0: at the left end, 20 % wide");
  // Each harness step moves the time on by 1/60 s itself, so that much is taken off the advance.
  // The period is 1.9 s.
  k.h.advance(0.95 - 1.0 / 60.0);  // half a period after the first frame
  frame(ProgressBar("job", 0.6f).busy(true));
  expect_segment(0.9f, 0.1f, "half a period: at the right end");
  // Now three quarters through the period: the segment is on its way back from the right end, and
  // widest at the middle.
  k.h.advance(0.475 - 1.0 / 60.0);
  frame(ProgressBar("job", 0.6f).busy(true));
  expect_segment(0.5f, 0.19f, "a quarter later: the middle, 38 % wide");

  k.settings.reduced_motion = true;
  // An infinite delay means that no repaint is requested, so a bar without motion doesn't keep the
  // application drawing.
  EXPECT_TRUE(std::isinf(frame(ProgressBar("job", 0.6f).busy(true)).platform.repaint_after));
  expect_segment(0.5f, 0.19f, "reduced motion: still in the middle");
  EXPECT_FALSE(sweep_start());  // forgotten: the sweep starts again from its left end
  k.settings.reduced_motion = false;
  frame(ProgressBar("job", 0.6f).busy(true));
  expect_segment(0.1f, 0.1f, "started again");

  // Motion is allowed again here, so only the disabled state can stop the sweep and drop its
  // start.
  enabled = false;
  frame(ProgressBar("job", 0.6f).busy(true));
  expect_segment(0.5f, 0.19f, "disabled: still in the middle");
  EXPECT_FALSE(sweep_start());
}

TEST_F(ProgressBarPaint, NothingForAnEmptyRectangle) {
  // The first rectangle has no width, the second a width that is NaN. The painter is called
  // directly, since show() would lay out a rectangle of its own.
  for (ui::Rect r : {ui::Rect{{10, 10}, {10, 16}}, ui::Rect{{0, 0}, {kNaN, 6}}}) {
    k.step([&](ui::Ui& ui) {
      paint_progress_bar(ProgressBar("p", 0.5f), ui, r, ui.make_id("p"), k.theme(),
                         k.theme().accent);
    });
    EXPECT_TRUE(k.shapes().empty());
  }
}

// The label row and what the bar reports, through the widget's own show.
struct Shown {
  ui::Response response;
  ui::Id id;
  std::vector<ui::TextShape> texts;
};

// Runs one frame in a child Ui of the given width, which is what the row and the bar have to
// share. Unlike the fixture's frame(), it leaves the percentage setting alone and keeps the
// response.
Shown show(KitHarness& k, float width, const ProgressBar& p) {
  Shown out;
  k.step([&](ui::Ui& ui) {
    ui::Ui inner = ui.child({{0, 0}, {width, 100}}, ui::Layout::top_down());
    out.id = inner.make_id(p.id_source());
    out.response = p.show(inner);
  });
  out.texts = k.shapes_of<ui::TextShape>();
  return out;
}

std::string text_of(const ui::TextShape& t) {
  return t.galley ? t.galley->text : std::string();
}

// The right text is placed first and the label gets what is left after an 8-point gap. At width
// 60, "40%" takes 3 x 5.75 = 17.25. Of the 34.75 left, "Expo" and the ellipsis use 5 x 6 = 30, and
// a sixth character would need 36.
TEST(ProgressBarRow, RightTextLabelAndElision) {
  KitHarness k;
  const Theme t = k.theme();
  // 11.5-point right text: 5.75 per character; 12-point label: 6 per character.
  struct Case {
    float width;
    ProgressBar bar;
    std::string right, label;
  } cases[] = {
      {200, ProgressBar("p", 0.4f).label("Export"), "40%", "Export"},
      {200, ProgressBar("p", 0.996f), "99%", ""},
      {200, ProgressBar("p", 0.4f).label("Export").value_text("2 of 5"), "2 of 5", "Export"},
      {200, ProgressBar("p", 0.4f).label("Export").busy(true), "", "Export"},
      // 60 - (17.25 + 8) leaves 34.75: the label is cut with an ellipsis.
      {60, ProgressBar("p", 0.4f).label("Exporting stems"), "40%", "Expo\u2026"},
      // 36 - 25.25 leaves under 12 points: no label.
      {36, ProgressBar("p", 0.4f).label("Exporting"), "40%", ""},
  };
  for (const Case& c : cases) {
    const Shown s = show(k, c.width, c.bar);
    std::string right, label;
    for (const ui::TextShape& text : s.texts) {
      // Only the colour tells the two texts apart: the right text is muted and the label has the
      // normal text colour. A text that is not drawn leaves its string empty, which the table
      // expects for a missing one.
      if (text.override_color == t.text_muted) {
        right = text_of(text);
        EXPECT_FLOAT_EQ(text.pos.x + text.galley->size.x, c.width);  // right-aligned
        EXPECT_FLOAT_EQ(text.pos.y, 8 - 5.75f);                      // centred on 16
      } else {
        EXPECT_EQ(text.override_color, t.text);
        label = text_of(text);
        EXPECT_FLOAT_EQ(text.pos.x, 0);
        EXPECT_FLOAT_EQ(text.pos.y, 8 - 6);
      }
    }
    EXPECT_EQ(right, c.right) << c.width << c.label;
    EXPECT_EQ(label, c.label) << c.width << c.right;
    // The row keeps its 16 points when just one of the two texts is drawn, so the height is 27 in
    // each case.
    EXPECT_FLOAT_EQ(s.response.rect.height(), 16 + 5 + 6);  // row, spacing, bar
  }
  // Without label and right text there is no row.
  const Shown bare = show(k, 200, ProgressBar("p", 0.4f).show_percent(false).height(4));
  EXPECT_TRUE(bare.texts.empty());
  EXPECT_FLOAT_EQ(bare.response.rect.height(), 4);
}

TEST(ProgressBarRow, PercentageFollowsTheActiveLanguage) {
  KitHarness k;
  // The language is stored in the context before the frame, and the bar picks it up from there.
  // German puts a no-break space before the percent sign.
  store_language(k.h.ctx(), base::Language::German);
  const Shown s = show(k, 200, ProgressBar("p", 0.25f));
  ASSERT_EQ(s.texts.size(), 1u);
  EXPECT_EQ(text_of(s.texts[0]), "25\u00A0%");
}

// A value text takes the label's place in the accessibility node, while the numeric value still
// comes from the fraction: "2 of 4" with 50. A busy bar keeps its label and reports no number.
TEST(ProgressBarRow, ReportsAProgressIndicatorUnderTheBarId) {
  KitHarness k;
  // Must come before the frames, whose nodes are read back by the bar's id.
  k.h.ctx().enable_accessibility(true);
  struct Case {
    ProgressBar bar;
    std::string label;
    std::optional<double> value;
  } cases[] = {
      {ProgressBar("p", 0.996f).label("Export"), "Export", 99.0},
      {ProgressBar("p", 0.5f).label("Export").value_text("2 of 4"), "2 of 4", 50.0},
      {ProgressBar("p", 0.5f).label("Export").busy(true), "Export", std::nullopt},
  };
  for (const Case& c : cases) {
    const Shown s = show(k, 200, c.bar);
    const ui::AccessNode* node = k.h.access_node(s.id);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role, ui::Role::progress_indicator);
    EXPECT_EQ(node->label, std::optional<std::string>(c.label));
    EXPECT_EQ(node->numeric_value, c.value);
  }
}

TEST(Cycle, PhaseRunsOncePerPeriodAndStopsForgetTheStart) {
  KitHarness k;
  const ui::Id id = ui::Id::from("sweep");
  const ui::Id start_key = key_child(id, keys::kCycle);
  double repaint_after = 0.0;
  // Runs one frame and returns the phase, leaving that frame's repaint delay in repaint_after. The
  // initial -1 is not a phase, so a result that was never assigned can't be mistaken for the 0 of
  // a stopped cycle.
  auto phase = [&](float period, bool reduced = false, bool enabled = true) {
    float p = -1.0f;
    repaint_after = k.step([&](ui::Ui& ui) {
                       p = cycle(period, ui.ctx(), id, reduced, enabled);
                     }).platform.repaint_after;
    return p;
  };
  EXPECT_EQ(phase(2.0f), 0.0f);  // the first frame starts it
  k.h.advance(0.5 - 1.0 / 60.0);
  EXPECT_NEAR(phase(2.0f), 0.25f, 1e-5f);
  EXPECT_NEAR(repaint_after, 0.016, 1e-9);
  k.h.advance(2.0 - 1.0 / 60.0);
  EXPECT_NEAR(phase(2.0f), 0.25f, 1e-5f);  // a whole period later
  ASSERT_TRUE(state::read<double>(k.h.ctx(), start_key));

  // The last period is positive and finite but far too small to divide by, so a check for the sign
  // alone would not catch it. A start is written before each call to show that a refused period
  // also removes an old one.
  for (float bad : {0.0f, -1.0f, kNaN, kInf, std::numeric_limits<float>::denorm_min()}) {
    state::write(k.h.ctx(), start_key, 0.0);
    EXPECT_EQ(phase(bad), 0.0f) << bad;
    EXPECT_FALSE(state::read<double>(k.h.ctx(), start_key)) << bad;
    EXPECT_TRUE(std::isinf(repaint_after)) << bad;
  }
  // Reduced motion and a disabled widget are tried separately with a valid period; either one
  // gives phase 0 and erases the start.
  state::write(k.h.ctx(), start_key, 0.0);
  EXPECT_EQ(phase(2.0f, true), 0.0f);
  EXPECT_FALSE(state::read<double>(k.h.ctx(), start_key));
  state::write(k.h.ctx(), start_key, 0.0);
  EXPECT_EQ(phase(2.0f, false, false), 0.0f);
  EXPECT_FALSE(state::read<double>(k.h.ctx(), start_key));

  // A start after the input time wraps into the period instead of going negative.
  state::write(k.h.ctx(), start_key, k.h.time() + 1.0 / 60.0 + 0.5);
  // The added 1/60 s is the step's own advance, so the start lies 0.5 s ahead of the frame: -0.5 /
  // 2 = -0.25, which wraps to 0.75.
  EXPECT_NEAR(phase(2.0f), 0.75f, 1e-5f);
}

}  // namespace
}  // namespace ostrel
