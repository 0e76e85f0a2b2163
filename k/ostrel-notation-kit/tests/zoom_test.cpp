// The staff zoom: its steps, the percentage text, the buttons driven by clicks, the
// gesture's guards, and finding the system of a span.

#include "ostrel/notation/staff/zoom.h"

#include <gtest/gtest.h>

#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::notation {
namespace {

// Drives the staff zoom from its pure functions up to simulated clicks and pinches. Zoom is a
// whole number of thousandths, 1000 being 100%, and is held between 550 and 2400. Values between
// two steps, or outside the range, move to the nearest step in the asked direction: 1100 goes to
// 1250 or 1000, and 100 goes up to 550. The control tests pass the zoom by reference through
// harness frames and read back what the widgets wrote.
TEST(StaffZoom, StepsFromAnyValue) {
  struct Case {
    std::uint16_t zoom;
    std::optional<std::uint16_t> in, out;
  };
  const Case cases[] = {
      {2400, std::nullopt, 2000}, {1100, 1250, 1000}, {550, 750, std::nullopt},
      {1000, 1250, 750},          {100, 550, std::nullopt}, {3000, std::nullopt, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    EXPECT_EQ(zoom_step(c.zoom, true), c.in);
    EXPECT_EQ(zoom_step(c.zoom, false), c.out);
  }
}

// Values outside 550 to 2400 are clamped before they are shown or used, so 0 reads 55% and 9000
// reads 240%. German puts a no-break space before the sign.
TEST(StaffZoom, PercentTextAndFactorAreClamped) {
  EXPECT_EQ(zoom_percent_text(Language::English, 1100), "110%");
  EXPECT_EQ(zoom_percent_text(Language::German, 1100), "110\u00A0%");
  EXPECT_EQ(zoom_percent_text(Language::English, 9000), "240%");
  EXPECT_EQ(zoom_percent_text(Language::English, 0), "55%");
  EXPECT_FLOAT_EQ(zoom_factor(100), 0.55f);
  EXPECT_FLOAT_EQ(zoom_factor(1250), 1.25f);
}

struct Controls {
  ui::Harness h{{400, 100}};
  std::vector<ui::Rect> rects;
  Controls() {
    // Set before the first frame, since the percentage button has text to lay out.
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  }
  void frame(std::uint16_t& zoom) {
    h.step([&](ui::Ui& ui) {
      ui.horizontal([&](ui::Ui& row) { zoom_controls(row, zoom); });
    });
  }
};

TEST(StaffZoom, ButtonsStepDisableAndReset) {
  // Out, percentage, in along the row: find them by clicking across it.
  Controls c;
  std::uint16_t zoom = 2400;
  c.frame(zoom);
  std::vector<std::pair<float, std::uint16_t>> hits;
  for (float x = 2; x < 200; x += 4) {
    // Starting afresh at 1100 makes each button visible: out and reset both give 1000, in gives
    // 1250, and a miss leaves 1100.
    std::uint16_t z = 1100;
    c.h.click_at({x, 12});
    c.frame(z);
    c.frame(z);
    if (z != 1100) hits.push_back({x, z});
  }
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front().second, 1000);  // zoom out first
  EXPECT_EQ(hits.back().second, 1250);   // zoom in last
  bool reset = false;
  // Zooming out from 1100 also gives 1000, so the value alone cannot tell the two buttons apart;
  // the distance from the first hit does.
  for (const auto& [x, z] : hits) reset = reset || (z == 1000 && x > hits.front().first + 24);
  EXPECT_TRUE(reset);  // the percentage button in between sets 1000
  // At 2400 the in button is disabled: clicking it leaves the zoom.
  zoom = 2400;
  c.h.click_at({hits.back().first, 12});
  c.frame(zoom);
  c.frame(zoom);
  EXPECT_EQ(zoom, 2400);
  c.h.click_at({hits.front().first, 12});
  c.frame(zoom);
  c.frame(zoom);
  EXPECT_EQ(zoom, 2000);
}

TEST(StaffZoom, GestureInsideOnlyAndGuarded) {
  struct Case {
    float factor;
    ui::Vec2 pointer;
    std::uint16_t zoom, want;
  };
  const Case cases[] = {
      {1.2f, {50, 50}, 1000, 1200},    {1.00005f, {50, 50}, 1000, 1000},
      {1.2f, {300, 50}, 1000, 1000},   {10.0f, {50, 50}, 1000, 2400},
      {0.1f, {50, 50}, 1000, 550},     {1.1f, {50, 50}, 5000, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    // A new harness for each case keeps pointer and zoom input from carrying over.
    ui::Harness h{{400, 100}};
    std::uint16_t zoom = c.zoom;
    h.move_to(c.pointer);
    h.zoom(c.factor, c.pointer);
    float after = 0;
    h.step([&](ui::Ui& ui) {
      zoom_gesture(ui, ui::Rect{{0, 0}, {200, 100}}, zoom);
      after = ui.ctx().input().zoom_delta();
    });
    EXPECT_EQ(zoom, c.want);
    // A gesture that was used resets the frame's zoom delta to 1, so later readers do not apply it
    // again. The case starting at 5000 is left out, as its change comes from clamping too.
    if (c.want != c.zoom && c.zoom <= 2400) { EXPECT_FLOAT_EQ(after, 1.0f); }
  }
}

TEST(StaffZoom, SystemOfSpanSkipsEmptySystems) {
  std::vector<engrave::StaffSystem> systems(4);
  const auto measure = [](std::uint64_t span) {
    engrave::SystemMeasure m;
    m.span_index = span;
    return m;
  };
  systems[0].measures = {measure(0), measure(1)};
  systems[2].measures = {measure(2), measure(3)};
  systems[3].measures = {measure(4)};
  const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2},
                                                         {4, 3}, {5, 4}};
  // Span 5 is in no system, so the result is the list's size, 4; callers must check it before
  // indexing. The empty list gives 0 by the same rule.
  for (const auto& [span, want] : cases) EXPECT_EQ(system_of_span(systems, span), want) << span;
  EXPECT_EQ(system_of_span({}, 0), 0u);
}

}  // namespace
}  // namespace ostrel::notation
