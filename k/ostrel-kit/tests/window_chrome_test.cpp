// Toast stack, split pane and window controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/components/split_pane.h"
#include "ostrel/components/toast_stack.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "support/kit_harness.h"
#include "support/title_bar_checks.h"
#include "ui/context.h"

namespace ostrel {
namespace {

// The strings drawn in the last frame, in drawing order, one for each text shape.
std::vector<std::string> texts(testing::KitHarness& k) {
  std::vector<std::string> out;
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>()) out.push_back(t.galley->text);
  return out;
}

// Filled by position. The leading 300 is the width that the placement test subtracts from the
// window, and "Dismiss" is the label by which the close button is found.
ToastStackStyle toast_style(const Theme& t) {
  return {300.0f, t.raised, t.border, t.text, t.text_muted, "Dismiss"};
}

TEST(ToastStack, ToneTableFallsBackToMutedInfo) {
  testing::KitHarness k;
  const Theme t = k.theme();
  struct Case {
    std::uint8_t tone;
    Icon icon;
    ui::Color32 tint;
  };
  // Tones 1 to 4 have their own entry. The values 0 and 9 lie outside the table on either side and
  // share the Info icon with tone 1, but take the muted tint instead of the accent.
  const Case cases[] = {{1, Icon::Info, t.accent_text}, {2, Icon::Check, t.success},
                        {3, Icon::Warning, t.warning},  {4, Icon::AlertCircle, t.danger},
                        {9, Icon::Info, t.text_muted},  {0, Icon::Info, t.text_muted}};
  for (const Case& c : cases) {
    EXPECT_EQ(toast_tone(t, c.tone).icon, c.icon) << int(c.tone);
    EXPECT_EQ(toast_tone(t, c.tone).tint, c.tint) << int(c.tone);
  }
}

TEST(ToastStack, MeasuresFirstThenPlacesSplitsLinesAndReportsClicks) {
  testing::KitHarness k({800.0f, 600.0f});
  const Theme theme = k.theme();
  std::vector<Toast> toasts{{"first\r\nsecond", std::string("Undo"), "Saved", "a", 2, true},
                            {"plain", std::nullopt, "Note", "b", 9, false}};
  const ui::Id id = ui::Id::from("toasts");
  std::vector<ToastEvent> events;
  bool discard_once = false;  // as a tooltip being measured throws the pass away
  // Clearing the flag by exchange discards a single pass; left set, it would ask for a discard
  // again in the repeated pass. Events are overwritten by each pass, so the test sees those of the
  // last one.
  const auto frame = [&] {
    return k.step([&](ui::Ui& ui) {
      if (std::exchange(discard_once, false)) ui.ctx().request_discard("test");
      events = ToastStack(1).show(ui.ctx(), id, theme, toasts, toast_style(theme));
    });
  };
  // Nothing has been measured yet, so the first frame must ask for its pass to be discarded, under
  // this exact reason.
  const ui::FrameOutput& first = frame();
  EXPECT_NE(std::find(first.discard_reasons.begin(), first.discard_reasons.end(),
                      "measure ostrel_kit::ToastStack before presenting"),
            first.discard_reasons.end());
  frame();
  const std::vector<std::string> shown = texts(k);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "first"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "second"), shown.end());
  // The "\r\n" in the first toast has to split cleanly: "first" and "second" are separate strings
  // and no carriage return reaches the screen.
  for (const std::string& s : shown) EXPECT_EQ(s.find('\r'), std::string::npos);
  const auto area = k.h.ctx().memory().read<ui::AreaState>(id);
  ASSERT_TRUE(area);
  // The stack sits 16 points from the right edge: 800 - 300 - 16 = 484. The maximum with 8 would
  // matter only in a window too narrow for that.
  EXPECT_FLOAT_EQ(area->pos.x, std::max(8.0f, 800.0f - 300.0f - 16.0f));
  EXPECT_FLOAT_EQ(area->pos.y, 54.0f);
  EXPECT_GE(area->size->x, 300.0f);

  // Only the closable toast has a close button: the one "Dismiss" node.
  k.h.ctx().enable_accessibility(true);
  // The nodes looked up next exist only after a frame has run with accessibility switched on.
  frame();
  const ui::AccessNode* dismiss_node = k.h.access_node_by_label("Dismiss");
  const ui::AccessNode* undo_node = k.h.access_node_by_label("Undo");
  ASSERT_TRUE(dismiss_node && undo_node);
  // The bounds are copied out because more frames run before the second click, and the node
  // pointers need not outlive them.
  const ui::Rect dismiss = dismiss_node->bounds, undo = undo_node->bounds;
  k.h.click_at(undo.center());
  frame();
  // The action button reports {0, 0} and the close button below {1, 0}, both for the first toast.
  EXPECT_EQ(events, (std::vector<ToastEvent>{{0, 0}}));
  k.h.click_at(dismiss.center());
  // The click arrives in a frame whose first pass is thrown away. It must still be reported, and
  // exactly once.
  discard_once = true;
  frame();
  EXPECT_EQ(events, (std::vector<ToastEvent>{{1, 0}}));
}

TEST(ToastStack, ANonClosableToastWrapsOverTheFullWidth) {
  testing::KitHarness k({800.0f, 600.0f});
  const std::string words = "one two three four five six seven eight nine ten eleven twelve";
  const std::vector<Toast> toasts{{words, std::nullopt, "A", "a", 1, true},
                                  {words, std::nullopt, "B", "b", 1, false}};
  // Two frames, since the first one only measures the stack.
  for (int i = 0; i < 2; ++i)
    k.step([&](ui::Ui& ui) {
      ToastStack().show(ui.ctx(), ui::Id::from("t"), k.theme(), toasts, toast_style(k.theme()));
    });
  // A wrapped text stays one shape that holds the whole string, so comparing with the words finds
  // one entry per toast, in toast order.
  std::vector<float> widths;
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>())
    if (t.galley->text == words) widths.push_back(t.galley->size.x);
  ASSERT_EQ(widths.size(), 2u);
  // The second toast has no close button, so its lines may run on into that space and come out
  // more than 20 points wider.
  EXPECT_GT(widths[1], widths[0] + 20.0f);
}

TEST(ToastStack, NoToastsDrawNothing) {
  testing::KitHarness k;
  // Starts with an event in it, so that an empty list afterwards shows that the call really
  // returned none.
  std::vector<ToastEvent> events{{1, 1}};
  k.step([&](ui::Ui& ui) {
    events = ToastStack().show(ui.ctx(), ui::Id::from("t"), k.theme(), {}, toast_style(k.theme()));
  });
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(k.shapes().empty());
}

TEST(SplitPane, RangeAndBuilderLimits) {
  struct Case {
    float a, b, total, lo, hi;
  };
  // When both minimum sizes fit, the range runs from the first minimum to the total less the
  // second: 100 and 50 in 600 give 100..550. When they don't, both ends meet at the first pane's
  // proportional share: 40 and 120 in 80 give 80 * 40 / 160 = 20. At an exact fit, 100 and 100 in
  // 200, the range is the single point 100.
  const Case cases[] = {{100, 100, 150, 75, 75},
                        {100, 50, 600, 100, 550},
                        {40, 120, 80, 20, 20},
                        {100, 100, 200, 100, 100}};
  for (const Case& c : cases) {
    const auto [lo, hi] =
        SplitPane(ui::Id::from("p"), 0).pane_min_sizes(c.a, c.b).divider_position(c.total);
    EXPECT_FLOAT_EQ(lo, c.lo);
    EXPECT_FLOAT_EQ(hi, c.hi);
  }
  SplitPane p(ui::Id::from("p"), 0);
  // Too small values are raised to a floor, a first minimum of 10 to 40 and a default size of 12
  // to 48. NaN ends up as 120 for the second minimum and 240 for the default size.
  p.pane_min_sizes(10, NAN).default_size(NAN);
  EXPECT_EQ(p.min_first(), 40.0f);
  EXPECT_EQ(p.min_second(), 120.0f);
  EXPECT_EQ(p.default_size(), 240.0f);
  EXPECT_EQ(p.default_size(12).default_size(), 48.0f);
}

TEST(SplitPane, RectanglesPerSide) {
  const ui::Rect r{{0, 0}, {100, 50}};
  // Side 1 measures the sized pane from the right edge: 30 of 100 points gives 70..100, the
  // 4-point handle takes 66..70 and the rest keeps 0..66. Side 3 does the same from the bottom
  // edge.
  const SplitPaneRects right = SplitPane(ui::Id::from("p"), 1).pane_rects(r, 30, 4);
  EXPECT_EQ(right.sized, (ui::Rect{{70, 0}, {100, 50}}));
  EXPECT_EQ(right.handle, (ui::Rect{{66, 0}, {70, 50}}));
  EXPECT_EQ(right.rest, (ui::Rect{{0, 0}, {66, 50}}));
  const SplitPaneRects bottom = SplitPane(ui::Id::from("p"), 3).pane_rects(r, 20, 2);
  EXPECT_EQ(bottom.sized, (ui::Rect{{0, 30}, {100, 50}}));
  EXPECT_EQ(bottom.rest, (ui::Rect{{0, 0}, {100, 28}}));
}

TEST(SplitPane, DragOfARightPaneDoubleClickAndRelease) {
  testing::KitHarness k({600.0f, 300.0f});
  const ui::Id id = ui::Id::from("split");
  const SplitPane pane = SplitPane(id, 1).default_size(500).pane_min_sizes(100, 100);
  // The width of the right pane, not the x of the divider, so moving the pointer left makes it
  // grow.
  float position = 200.0f;
  const auto frame = [&] {
    k.step([&](ui::Ui& ui) {
      const ui::Rect all{{0, 0}, {600, 300}};
      // The rectangles are computed before show() may change the position, so a drag alters the
      // value in this frame and the drawn layout in the next.
      const SplitPaneRects r = pane.pane_rects(all, position, 8);
      const ui::Response handle =
          ui.interact(r.handle, id.with("handle"), ui::Sense::click_and_drag());
      pane.show(ui.ctx(), handle, pane.divider_position(600), position);
      pane.paint_handle(ui, handle, r.handle, {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}});
    });
  };
  frame();
  // The handle spans x 392..400; drag it 50 points to the left.
  k.h.move_to({396, 150});
  frame();
  k.h.press();
  frame();
  // From the press at 396 to 346 is 50 points, so the pane grows from 200 to 250. The stop at 380
  // checks that several moves add up to the same total.
  for (float x : {380.0f, 346.0f}) {
    k.h.move_to({x, 150});
    frame();
  }
  EXPECT_FLOAT_EQ(position, 250.0f);
  const ui::Id anchor = key_child(id, keys::kPaneResize);
  // The drag's starting point lives in the kit's state under a child of the pane's id, and only
  // while the button is held.
  EXPECT_TRUE(state::read<DragAnchor>(k.h.ctx(), anchor));
  k.h.move_to({-400, 150});  // beyond the range: stops at its end
  frame();
  // The pointer has travelled 796 points, which would give 996; the range for 600 points with
  // minimums of 100 ends at 500.
  EXPECT_FLOAT_EQ(position, 500.0f);
  k.h.release();
  frame();
  EXPECT_FALSE(state::read<DragAnchor>(k.h.ctx(), anchor));

  // A double-click returns to the default, clamped into the range (100..500).
  position = 200.0f;
  // Draws the handle back at 392..400 first, so that both clicks at 396 hit it.
  frame();
  for (int i = 0; i < 2; ++i) {
    k.h.click_at({396, 150});
    frame();
  }
  EXPECT_FLOAT_EQ(position, 500.0f);
}

TEST(SplitPane, TheWholePaneClampsTheStoredSizeAndPlacesBothPanes) {
  testing::KitHarness k({600.0f, 300.0f});
  const SplitPane pane =
      SplitPane(ui::Id::from("top"), 2).default_size(120).pane_min_sizes(60, 100);
  struct Case {
    float stored, expected;
  };
  // 300 points less the 8-point handle: the first pane may take 60..192.
  const Case cases[] = {{90.0f, 90.0f},  {10.0f, 60.0f}, {250.0f, 192.0f},
                        {std::nanf(""), 120.0f}, {-INFINITY, 120.0f}};
  // Finite sizes are clamped to the nearer end of the range, but NaN and minus infinity count as
  // no stored size and give the default of 120. Clamping minus infinity would have given 60.
  for (const Case& c : cases) {
    float size = c.stored;
    ui::Rect first, second;
    k.step([&](ui::Ui& ui) {
      show_split_pane(
          ui, pane, {{0, 0}, {600, 300}}, size,
          [&](ui::Ui& child, ui::Rect r) {
            first = r;
            // Each pane's content is clipped to its own rectangle within the parent's clip, so it
            // cannot paint over the handle or the other pane.
            EXPECT_EQ(child.clip_rect(), r.intersect(ui.clip_rect()));
          },
          [&](ui::Ui&, ui::Rect r) { second = r; });
    });
    // The corrected size is written back to the caller's variable, which therefore does not keep
    // an out-of-range or non-finite value.
    EXPECT_FLOAT_EQ(size, c.expected) << c.stored;
    EXPECT_EQ(first, (ui::Rect{{0, 0}, {600, c.expected}})) << c.stored;
    EXPECT_EQ(second, (ui::Rect{{0, c.expected + 8.0f}, {600, 300}})) << c.stored;
  }
}

TEST(WindowControls, LightsLabelsAndCommands) {
  for (const WindowControlKind kind :
       {WindowControlKind::Close, WindowControlKind::Minimize, WindowControlKind::Maximize})
    EXPECT_EQ(window_control_light(kind, false), ui::Color32::from_rgb(0x55, 0x55, 0x5C));
  EXPECT_EQ(window_control_light(WindowControlKind::Close, true),
            ui::Color32::from_rgb(0xFF, 0x5F, 0x57));
  const WindowControlLabels labels = window_control_labels(base::Language::English);
  EXPECT_EQ(labels.restore, "Restore");

  testing::KitHarness k;
  bool closed = false;
  bool maximized = true;
  ui::Rect at;
  const auto frame = [&](bool active = true) -> const ui::FrameOutput& {
    return k.step([&](ui::Ui& ui) {
      // The cursor is read before the controls are drawn, while it still marks the top left corner
      // of their 55 by 26 area.
      at = ui::Rect::from_min_size(ui.cursor(), {55, 26});
      closed = window_controls(ui, k.theme(), maximized, active, labels);
    });
  };
  k.h.ctx().enable_accessibility(true);
  frame();
  // The light centres are 21 points apart, the first at 6.5: 6.5, 27.5 and 48.5, which leaves 6.5
  // points at the right end of the 55.
  const ui::Vec2 maximize_centre{at.min.x + 6.5f + 21.0f, at.center().y};
  const ui::Vec2 close_centre{at.min.x + 6.5f + 42.0f, at.center().y};
  // The window counts as maximized here, so the middle control is labelled and acts as Restore.
  EXPECT_NE(k.h.access_node_by_label("Restore"), nullptr);
  k.h.click_at(maximize_centre);
  const ui::FrameOutput& out = frame();
  EXPECT_EQ(out.platform.commands, (std::vector<ui::WindowCommand>{ui::WindowCommand::restore}));
  k.h.click_at(close_centre);
  const ui::FrameOutput& closing = frame();
  // Closing is only returned to the caller and sends no window command, unlike restore above, so
  // the caller decides what happens to the window.
  EXPECT_TRUE(closed);
  EXPECT_TRUE(closing.platform.commands.empty());

  // Inactive and hovered: grey lights, glyphs still drawn (the close diagonals).
  k.h.move_to(close_centre);
  frame(false);
  std::size_t grey = 0;
  for (const ui::CircleShape& c : k.shapes_of<ui::CircleShape>())
    if (c.fill == ui::Color32::from_rgb(0x55, 0x55, 0x5C)) ++grey;
  // Even the hovered close light stays grey in an inactive window.
  EXPECT_EQ(grey, 3u);
  EXPECT_GE(k.shapes_of<ui::LineSegmentShape>().size(), 2u);
}

// The title bar owns the window only with its chrome on: then its row moves and
// maximizes the window and carries the controls; off, the row senses nothing and the
// controls' room is kept or given to the content.
TEST(WindowTitleBar, ChromeDecidesDragControlsAndTheContentsRoom) {
  struct Case {
    bool chrome, controls_wanted, keep_room;
    float room_width;  // the 400-point window's row is 400 - 14 - 12 = 374 wide
    bool controls;
  };
  // The controls take 55 points plus the gap of 8, leaving 374 - 8 - 55 = 311 for the content. The
  // third row reserves that room without drawing controls. The second shows that keep_room has no
  // effect when the chrome is on and the controls are not wanted.
  const Case cases[] = {{true, true, false, 374 - 8 - 55, true},
                        {true, false, true, 374, false},  // the controls sit elsewhere
                        {false, true, true, 374 - 8 - 55, false},
                        {false, true, false, 374, false}};
  for (const Case& c : cases) {
    testing::KitHarness k;
    k.h.ctx().enable_accessibility(true);
    testing::CountingWindowHost host;
    WindowTitleBar spec;
    spec.labels = window_control_labels(base::Language::English);
    spec.chrome = c.chrome;
    spec.controls = c.controls_wanted;
    spec.keep_controls_room = c.keep_room;
    spec.controls_gap = 8;
    spec.host = &host;
    ui::Rect room;
    TitleBarReport report;
    const auto frame = [&]() -> const ui::FrameOutput& {
      return k.step([&](ui::Ui& ui) {
        report = show_window_title_bar(ui.ctx(), spec, k.theme().surface, k.theme().border,
                                       [&](ui::Ui&, ui::Rect r) {
                                         room = r;
                                         // The callback's return value comes back as
                                         // report.content.
                                         return true;
                                       });
      });
    };
    frame();
    EXPECT_FLOAT_EQ(room.width(), c.room_width) << c.chrome << c.controls_wanted << c.keep_room;
    EXPECT_FLOAT_EQ(room.height(), 26.0f);
    EXPECT_TRUE(report.content);
    EXPECT_EQ(k.h.access_node_by_label("Minimize") != nullptr, c.controls);

    // A double click in the free row: maximize with the chrome, nothing without it; a
    // drag of the row moves the window through the host.
    const testing::TitleRowGestures row =
        testing::drive_title_row(k.h, {room.min.x + 100, room.center().y}, host, frame);
    EXPECT_EQ(row.double_click, c.chrome
                                    ? std::vector<ui::WindowCommand>{ui::WindowCommand::maximize}
                                    : std::vector<ui::WindowCommand>{});
    // The host counts the drags, so a title row without chrome must never reach it.
    EXPECT_EQ(row.drags, c.chrome ? 1 : 0);
    // The button checks below need the controls, which only the first row draws.
    if (!c.controls) continue;

    ASSERT_TRUE(testing::click_window_button(k.h, "Minimize", frame));
    // Any control sets control_used, but only Close sets close as well.
    EXPECT_TRUE(report.control_used);
    EXPECT_FALSE(report.close);
    ASSERT_TRUE(testing::click_window_button(k.h, "Close", frame));
    EXPECT_TRUE(report.control_used && report.close);
    // A frame without a click clears both flags: the report describes a single frame.
    frame();
    EXPECT_FALSE(report.control_used || report.close);
  }
}

TEST(WindowControls, ResizeZonesStandBackOnlyForThisPassControls) {
  testing::KitHarness k({400.0f, 300.0f});
  const ui::Rect w{{0, 0}, {400, 300}};
  struct Case {
    ui::Vec2 p;
    std::optional<ResizeDirection> zone;
  };
  // Corners reach further than edges. A point 12 from the left and 10 from the bottom still counts
  // as SouthWest, while at mid-height 7 points from the left is West and 13 is already outside.
  const Case cases[] = {{{5, 5}, ResizeDirection::NorthWest},
                        {{12, 290}, ResizeDirection::SouthWest},
                        {{390, 3}, ResizeDirection::NorthEast},
                        {{395, 295}, ResizeDirection::SouthEast},
                        {{7, 150}, ResizeDirection::West},
                        {{394, 150}, ResizeDirection::East},
                        {{200, 6}, ResizeDirection::North},
                        {{200, 293}, ResizeDirection::South},
                        {{200, 150}, std::nullopt},
                        {{13, 150}, std::nullopt}};
  k.step([&](ui::Ui& ui) {
    for (const Case& c : cases)
      EXPECT_EQ(resize_zone(ui.ctx(), w, c.p), c.zone) << c.p.x << "," << c.p.y;
    // Once the controls' rectangle is recorded, a point inside it gives no zone for the rest of
    // the pass, so the buttons there stay clickable.
    record_window_controls_rect(ui.ctx(), {{0, 0}, {60, 30}});
    EXPECT_EQ(resize_zone(ui.ctx(), w, {5, 5}), std::nullopt);
  });
  // A rectangle from the previous pass does not block the zones.
  k.step([&](ui::Ui& ui) {
    EXPECT_EQ(resize_zone(ui.ctx(), w, {5, 5}), ResizeDirection::NorthWest);
  });

  // Records the resize requests; a window drag plays no part in this test.
  struct Host : WindowHost {
    std::vector<ResizeDirection> resizes;
    void begin_drag() override {}
    void begin_resize(ResizeDirection d) override { resizes.push_back(d); }
  } host;
  // Two points inside the right edge of the 400-point window. The press must start one resize to
  // the East and set the matching cursor in the same frame.
  k.h.move_to({398, 150});
  k.h.press();
  const ui::FrameOutput& out =
      k.step([&](ui::Ui& ui) { borderless_window_edges(ui.ctx(), false, &host); });
  EXPECT_EQ(host.resizes, (std::vector<ResizeDirection>{ResizeDirection::East}));
  EXPECT_EQ(out.platform.cursor_icon, ui::CursorIcon::resize_horizontal);
  k.h.release();
  // With the flag set to true the call reports no zone, although the pointer still rests on the
  // edge.
  k.step(
      [&](ui::Ui& ui) { EXPECT_EQ(borderless_window_edges(ui.ctx(), true, &host), std::nullopt); });
}

}  // namespace
}  // namespace ostrel
