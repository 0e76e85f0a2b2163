// The workspace page: the split's sizes, the progress strip's values and the nudge step
// as tables, and scripted frames of the whole page checking what it shows and stores.

#include "views/workspace/page.h"

#include <gtest/gtest.h>

#include <cmath>

#include "view_fixture.h"

namespace zephyne::workspace {
namespace {

// Checks the workspace page at two levels. The first tests call plain functions with chosen
// numbers and compare the results, so they need no fixture. The later ones draw whole frames
// through the Page fixture, which runs workspace_page and collects the commands it pushes in
// commands_. Pointer input is handed to the harness first and a frame is drawn after it, so a
// move, press or release must be followed by a frame before its effect is read.
TEST(PageSplit, NoSplitWhenTheGridIsHiddenOrTheHeightIsShort) {
  EXPECT_FALSE(split_plan(false, 600.0f, 0.56f));
  EXPECT_FALSE(split_plan(true, 239.0f, 0.56f));
  EXPECT_FALSE(split_plan(true, NAN, 0.56f));
  const std::optional<SplitPlan> p = split_plan(true, 300.0f, 0.56f);
  ASSERT_TRUE(p);
  // Eight of the 300 points are not shared out. The score pane starts at 0.56 * 292 = 163.52, and
  // its maximum is what the grid's minimum leaves over: 292 - 110 = 182.
  EXPECT_FLOAT_EQ(p->length, 292.0f);
  EXPECT_FLOAT_EQ(p->score_height, 163.52f);
  EXPECT_FLOAT_EQ(p->score_min, 120.0f);
  EXPECT_FLOAT_EQ(p->score_max, 182.0f);
  EXPECT_FLOAT_EQ(p->grid_min, 110.0f);
}

TEST(PageSplit, StoredFractionsStayInsideTheirRange) {
  struct Case {
    float fraction;  // stored
    float start;     // the score pane's first height in a 300-point page
  };
  // The limits in points win over the stored share: 0.1 would give 29.2 points and is raised to
  // 120, 0.9 would give 262.8 and is cut to 182. NaN falls back to the 0.56 share, hence 163.52.
  const Case cases[] = {{0.1f, 120.0f}, {0.9f, 182.0f}, {NAN, 163.52f}, {0.5f, 146.0f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(split_plan(true, 300.0f, c.fraction)->score_height, c.start) << c.fraction;
  // What is kept after a drag is limited as a share, not in points, so both extremes end at 0.35
  // and 0.75 while 146 / 292 = 0.5 passes unchanged.
  EXPECT_FLOAT_EQ(kept_score_fraction(0.0f, 292.0f), 0.35f);
  EXPECT_FLOAT_EQ(kept_score_fraction(292.0f, 292.0f), 0.75f);
  EXPECT_FLOAT_EQ(kept_score_fraction(146.0f, 292.0f), 0.5f);
}

TEST(PageStrip, KindsFractionsAndElapsedTimes) {
  struct Case {
    JobKind kind;
    float fraction, elapsed;
    float shown;
    bool indeterminate;
    float shown_elapsed;
  };
  // With a known fraction the value is clamped to 0..1 and NaN counts as 0. The other two kinds
  // ignore the given 0.4 and report an indeterminate strip; with no job the elapsed time is
  // dropped as well.
  const Case cases[] = {
      {JobKind::with_fraction, 1.7f, 3.0f, 1.0f, false, 3.0f},
      {JobKind::with_fraction, NAN, 3.0f, 0.0f, false, 3.0f},
      {JobKind::with_fraction, -0.5f, 3.0f, 0.0f, false, 3.0f},
      {JobKind::running, 0.4f, 2.0f, 0.0f, true, 2.0f},
      {JobKind::none, 0.4f, 2.0f, 0.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    PageInputs in;
    in.job_kind = c.kind;
    in.job_fraction = c.fraction;
    in.job_elapsed = c.elapsed;
    const StripValues v = progress_strip_values(in);
    EXPECT_FLOAT_EQ(v.fraction, c.shown);
    EXPECT_EQ(v.indeterminate, c.indeterminate);
    EXPECT_FLOAT_EQ(v.elapsed, c.shown_elapsed);
  }
}

TEST(PageNudge, OneGridStepAtTheClampedTempo) {
  struct Case {
    float tempo;
    QuantizeGrid grid;
    std::int64_t ms;
  };
  // At 90 BPM a quarter lasts 666.7 ms and a sixteenth triplet is a sixth of it, 111 ms. 400 BPM
  // gives the same 23 ms as 320 (187.5 / 8), 10 BPM counts as 20 (60000 / 20 = 3000), and NaN
  // counts as 120 (500 / 4 = 125).
  const Case cases[] = {{90.0f, QuantizeGrid::sixteenth_triplet, 111},
                        {320.0f, QuantizeGrid::thirty_second, 23},
                        {400.0f, QuantizeGrid::thirty_second, 23},
                        {NAN, QuantizeGrid::sixteenth, 125},
                        {10.0f, QuantizeGrid::quarter, 3000}};
  for (const Case& c : cases) EXPECT_EQ(nudge_step_ms(c.tempo, c.grid), c.ms) << c.tempo;
}

class Page : public testing::ViewFrames {
 protected:
  Page() : ViewFrames({1000.0f, 500.0f}) {}
  std::function<void(ui::Ui&)> drawer() {
    return [this](ui::Ui& ui) { workspace_page(ui, state_, commands_); };
  }
  // Goes straight through state_.handle, so commands_ stays empty and the next frame already draws
  // the new setting.
  void toggle_grid() {
    std::vector<editor::EditorCommand> c{editor::cmd::ToggleGrid{}};
    state_.handle(c);
  }
};

TEST_F(Page, TheGridSharesThePageOnlyWhenShown) {
  frame(drawer());
  EXPECT_EQ(node("Mid Tom"), nullptr);  // a lane of the grid's header
  toggle_grid();
  frame(drawer());
  frame(drawer());
  EXPECT_NE(node("Mid Tom"), nullptr);
  EXPECT_FLOAT_EQ(state_.page_layout().score_fraction, 0.56f);

  // The handle lies just above the grid's lane header; dragged to either end of the
  // page, the kept share stays inside 0.35..0.75.
  const float handle_y = node("Crash")->bounds.min.y - 20.0f - 4.0f;
  struct Case {
    float to;
    float kept;
  };
  for (const Case c : {Case{0.0f, 0.35f}, Case{500.0f, 0.75f}}) {
    // The first drag has moved the split, so the second one must find the handle again from the
    // lane header's current position.
    const float from = c.to == 0.0f ? handle_y : node("Crash")->bounds.min.y - 24.0f;
    h_.move_to({500.0f, from});
    frame(drawer());
    h_.press();
    frame(drawer());
    for (int i = 1; i <= 4; ++i) {
      h_.move_to({500.0f, from + (c.to - from) * static_cast<float>(i) / 4.0f});
      frame(drawer());
    }
    h_.release();
    frame(drawer());
    frame(drawer());
    EXPECT_FLOAT_EQ(state_.page_layout().score_fraction, c.kept) << c.to;
  }
}

TEST_F(Page, AFailedExportShowsTheCalloutWhoseDismissPushesItsCommand) {
  onset::DrumScore score = onset::DrumScore::blank("Groove", 120.0f, 2);
  score.events.push_back({.id = "a", .timestampMs = 500});
  load(std::move(score));
  // The save callback answers with a path in a folder that does not exist, so writing the PDF
  // fails and the state keeps an export error. The page is then drawn from this state instead of
  // the fixture's state_.
  editor::EditorState failing(bridge_, editor::EditorSettings{}, [](const editor::SaveRequest&) {
    return std::optional<std::filesystem::path>("/nonexistent-folder/groove.pdf");
  });
  failing.take_snapshot();
  std::vector<editor::EditorCommand> export_pdf{editor::cmd::ExportPdf{}};
  failing.handle(export_pdf);
  ASSERT_TRUE(failing.export_error());
  const auto draw = [&](ui::Ui& ui) { workspace_page(ui, failing, commands_); };
  frame(draw);
  EXPECT_EQ(node("Cancel"), nullptr);  // no job, no strip
  click("Dismiss", draw);
  // The page only pushes the command and nothing here handles it, so it can be inspected in the
  // list.
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<editor::cmd::DismissError>(commands_[0]));
}

}  // namespace
}  // namespace zephyne::workspace
