// The piano roll's toolbar through scripted frames: zoom buttons and their label, the row
// height, framing, the time-pan bar, wrapping and the usage hint.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ostrel/studio/piano_roll/toolbar.h"
#include "support/studio_frame.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

// Keeps the toolbar's inputs and state across frames. The constructor draws one frame, so controls
// can be looked up by label straight away. After a test changes a field it must call frame() again
// before it uses bounds() or painted(), because both read what the last frame left behind.
struct ToolbarRig {
  explicit ToolbarRig(float width = 1400.0f) : f({width, 200.0f}) { frame(); }
  // The ids in `set` count only while form_set is true; otherwise the toolbar is handed
  // NoteSelection::none(). The result is show_toolbar's answer for this one frame.
  bool frame() {
    bool framed = false;
    f.step([&](ui::Ui& ui) {
      framed = show_toolbar(ui, ui::Id::from("roll"), state, 60.0, editable,
                            form_set ? NoteSelection::many(set) : NoteSelection::none(), legend);
    });
    return framed;
  }
  // Clicks the control whose accessible label is `label`; what the toolbar returned.
  bool click(const std::string& label) {
    const ui::AccessNode* node = f.h.access_node_by_label(label);
    EXPECT_NE(node, nullptr) << label;
    // EXPECT_NE records the failure but carries on, so the null node has to be turned away before
    // its bounds are read.
    if (!node) return false;
    // The click is only queued input here; the toolbar reacts to it in the frame that follows.
    f.h.click_at(node->bounds.center());
    return frame();
  }
  // An unknown label gives Rect::nothing(), which the tests catch with is_finite() before doing
  // arithmetic on it.
  ui::Rect bounds(const std::string& label) {
    const ui::AccessNode* node = f.h.access_node_by_label(label);
    return node ? node->bounds : ui::Rect::nothing();
  }
  // Matches a whole painted string, not a part of one.
  bool painted(const std::string& s) const {
    const auto all = f.strings();
    return std::find(all.begin(), all.end(), s) != all.end();
  }
  StudioFrame f;
  PianoRollState state;
  bool editable = true;
  bool form_set = false;
  bool legend = false;
  NoteIdSet set;
};

TEST(ToolbarZoom, LabelsByEffectiveZoomAndLanguage) {
  StudioFrame f;
  std::vector<std::string> labels;
  f.step([&](ui::Ui& ui) {
    // 1.02 still reads as fitting. 9.96 rounds up to 10.0 yet keeps its decimal, so the format is
    // chosen from the unrounded zoom; 12 shows none.
    for (double e : {1.0, 1.02, 2.5, 9.96, 12.0}) labels.push_back(zoom_label(ui, e));
  });
  EXPECT_EQ(labels, (std::vector<std::string>{"Time: Fit", "Time: Fit", "2.5×", "10.0×", "12×"}));
  f.set_language(base::Language::German);
  std::string de;
  f.step([&](ui::Ui& ui) { de = zoom_label(ui, 2.5); });
  EXPECT_EQ(de, "2,5×");
}

TEST(ToolbarZoom, ZoomOutFrom1Point2FitsTheSong) {
  ToolbarRig r;
  r.state.zoom = 1.2f;
  r.state.scroll = 0.5f;
  r.frame();
  EXPECT_TRUE(r.painted("1.2×"));
  // One zoom-in step from 1 leads to 1.5, so 1.2 lies less than a step above 1. Zooming out stops
  // at exactly 1 and also puts the scroll back to 0.
  r.click("Zoom out time (Ctrl+Scroll)");
  EXPECT_EQ(r.state.zoom, 1.0f);
  EXPECT_EQ(r.state.scroll, 0.0f);
  r.frame();
  EXPECT_TRUE(r.painted("Time: Fit"));
  r.click("Zoom in time (Ctrl+Scroll)");
  EXPECT_FLOAT_EQ(r.state.zoom, 1.5f);
}

// 16 to 14 shows the step of 2. Rows stay within 10 to 30: both ends hold, and 29 goes to 30 and
// not past it.
TEST(ToolbarRows, ShorterTallerAndReset) {
  struct Case {
    float rows;
    const char* button;
    float expected;
  } cases[] = {{16.0f, "Shorter pitch rows (Alt+Scroll)", 14.0f},
               {10.0f, "Shorter pitch rows (Alt+Scroll)", 10.0f},
               {30.0f, "Taller pitch rows (Alt+Scroll)", 30.0f},
               {29.0f, "Taller pitch rows (Alt+Scroll)", 30.0f}};
  for (const Case& c : cases) {
    ToolbarRig r;
    r.state.row_height = c.rows;
    r.frame();
    r.click(c.button);
    EXPECT_EQ(r.state.row_height, c.expected) << c.rows << " " << c.button;
  }
  ToolbarRig reset;
  reset.state.row_height = 24.0f;
  reset.state.zoom = 3.0f;
  reset.state.pitch_centred = true;
  reset.state.pending_pitch_offset = 50.0f;
  reset.frame();
  EXPECT_TRUE(reset.painted("24px"));
  // The zoom label is itself the reset button, found by its current text. One click resets the
  // zoom and the row height, and drops pitch_centred and the pending pitch offset.
  reset.f.h.click_at(reset.bounds("3.0×").center());
  reset.frame();
  EXPECT_EQ(reset.state.zoom, 1.0f);
  EXPECT_EQ(reset.state.row_height, 16.0f);
  EXPECT_FALSE(reset.state.pitch_centred);
  EXPECT_FALSE(reset.state.pending_pitch_offset);
}

TEST(ToolbarFrame, OnlyWithASelectionAndAnIdleRoll) {
  ToolbarRig none;
  EXPECT_FALSE(none.click("Zoom to selected notes (F)"));
  ToolbarRig some;
  some.form_set = true;
  some.set = {4};
  some.frame();
  EXPECT_TRUE(some.click("Zoom to selected notes (F)"));
  ToolbarRig busy;
  busy.form_set = true;
  busy.set = {4};
  // A selection alone is not enough: while a note is being drawn, the same click must not report
  // framing.
  busy.state.drawing = true;
  busy.frame();
  EXPECT_FALSE(busy.click("Zoom to selected notes (F)"));
}

TEST(ToolbarTimePan, TrackPressCentresTheThumb) {
  ToolbarRig r;
  r.state.zoom = 2.0f;  // a 32-point thumb on a 64-point track
  r.form_set = true;    // the frame button enabled, so that it can be found
  r.set = {1};
  r.frame();
  // The bar follows the frame button after the row's 4-point spacing.
  const ui::Rect frame_button = r.bounds("Zoom to selected notes (F)");
  ASSERT_TRUE(frame_button.is_finite());
  const float track_left = frame_button.max.x + 4.0f;
  const float y = frame_button.center().y;
  r.f.h.click_at({track_left + 40.0f, y});  // right of the thumb: it centres on the pointer
  r.frame();
  // The thumb's left edge lands at 40 - 16 = 24, and it can travel 64 - 32 = 32 points, so the
  // scroll becomes 0.75.
  EXPECT_NEAR(r.state.scroll, (40.0f - 16.0f) / 32.0f, 1e-5);
  ToolbarRig fit;  // at zoom 1 the bar is inert
  fit.form_set = true;
  fit.set = {1};
  fit.frame();
  const ui::Rect fb = fit.bounds("Zoom to selected notes (F)");
  fit.f.h.click_at({fb.max.x + 4.0f + 56.0f, fb.center().y});
  fit.frame();
  EXPECT_EQ(fit.state.scroll, 0.0f);
}

TEST(ToolbarLayout, WrapsAfterTheSnapControlWhenNarrow) {
  for (float width : {1400.0f, 420.0f}) {
    ToolbarRig r(width);
    const ui::Rect zoom_out = r.bounds("Zoom out time (Ctrl+Scroll)");
    const ui::Rect draw = r.bounds("Draw");
    ASSERT_TRUE(zoom_out.is_finite() && draw.is_finite()) << width;
    // Compares two booleans: at 1400 the zoom button must not lie below Draw, at 420 it must. The
    // 1000 merely tells the two widths apart and is not the wrapping width.
    EXPECT_EQ(zoom_out.min.y > draw.max.y, width < 1000.0f) << width;
  }
}

TEST(ToolbarLayout, HintFollowsToolAndSelection) {
  struct Case {
    bool editable;
    Tool tool;
    bool set;
    const char* hint;
  } cases[] = {
      {true, Tool::Select, true, "Drag to select · Shift adds · Middle drag pans"},
      {true, Tool::Select, false, "Ctrl+Scroll zoom · Dbl-click add · Alt free"},
      {true, Tool::Draw, false, "Drag to paint · Right-click delete · Alt free"},
      {false, Tool::Draw, false, "Ctrl+Scroll zoom · Drag to pan · Dbl-click seek"},
  };
  for (const Case& c : cases) {
    ToolbarRig r;
    r.editable = c.editable;
    r.state.tool = c.tool;
    // `set` stays empty, so the first case passes many() over no ids; that form alone is enough to
    // switch the hint.
    r.form_set = c.set;
    r.frame();
    EXPECT_TRUE(r.painted(c.hint)) << c.hint;
  }
  ToolbarRig narrow(700.0f);  // no room for the hint on the last row: dropped, not wrapped
  // The rig's defaults would give exactly this hint at full width, so its absence comes from the
  // width.
  EXPECT_FALSE(narrow.painted("Ctrl+Scroll zoom · Dbl-click add · Alt free"));
}

}  // namespace
}  // namespace ostrel::studio
