// The whole editor frame: what it draws where, the main split's inspector width, the
// toast's place above the lanes, the job and error rows inside a host only, and the
// file-drop layer.

#include "views/workspace/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "views/view_frame.h"
#include "views/workspace/inspector_pane.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

using base::Language;

// Runs workspace_frame against one snapshot and one editor state. The state is kept from frame to
// frame, while the snapshot changes only when a test changes it, so a posted command has no effect
// on what is drawn next. The default mode 0 counts as inside a host; kFileHostMode is the other
// mode used here.
struct FrameRun {
  explicit FrameRun(ui::Vec2 size, std::uint32_t host_mode = 0) : f(size) {
    snapshot = testing::take_snapshot(40, 12.0);
    snapshot.host_mode = host_mode;
    state.view.start_screen = false;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      f.frame([&](ui::Ui& ui) {
        // Asks for the frame to be thrown away and run again, but only from pass 0. Without that
        // condition the repeated pass would ask for yet another one.
        if (discard_first && ui.ctx().current_pass_index() == 0) ui.ctx().request_discard("test");
        // Commands are collected from each pass, the discarded one included. A click seen only by
        // the first pass is therefore kept, and an event reported by both passes shows up as an
        // extra entry.
        PendingCommands c = workspace_frame(ui, snapshot, state, inputs);
        commands.insert(commands.end(), c.begin(), c.end());
      });
  }
  testing::ViewFrame f;
  EditorSnapshot snapshot;
  EditorState state = EditorState::initial(Language::English);
  WorkspaceFrameInputs inputs;
  PendingCommands commands;
  bool discard_first = false;
};

TEST(WorkspaceFrame, DrawsTitleBarStatusBarAndStageAndNamesTheSixMenus) {
  FrameRun run({1200, 720});
  run.frames(3);
  const auto px = run.f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-workspace-frame.png"));
  const ui::Color32 bg = run.f.theme.background;
  // The samples follow the 720-point page: the title bar is the top 44 points and the status bar
  // the bottom 28, from 692 to 720.
  EXPECT_GT(testing::inked(px, {{0, 0}, {1200, 44}}, bg), 200u) << "title bar";
  EXPECT_GT(testing::inked(px, {{0, 692}, {1200, 720}}, bg), 100u) << "status bar";
  // The stage: the pitch canvas left of the inspector, below the toolbar and tool row.
  EXPECT_GT(testing::inked(px, {{80, 300}, {600, 500}}, bg), 500u) << "stage";
  for (const char* menu : {"File", "Edit", "Tune", "Playback", "View", "Help"})
    EXPECT_NE(run.f.node(menu), nullptr) << menu;
  EXPECT_TRUE(run.commands.empty());
}

TEST(WorkspaceFrame, MainSplitClampsTheStoredInspectorWidth) {
  struct Case {
    float stored;
    bool file_mode;
    float drawn;
  };
  // On a 1000-point page 700 is cut to the limit of 480 and 100 is raised to the minimum, 284
  // inside a host and 292 in file mode. NaN needs its own rows because its comparisons are false,
  // so a plain clamp could let it through; it has to give the minimum. 400 lies in range and
  // stays.
  const Case cases[] = {
      {700.0f, false, 480.0f}, {100.0f, false, 284.0f}, {100.0f, true, 292.0f},
      {NAN, false, 284.0f},    {NAN, true, 292.0f},     {400.0f, false, 400.0f},
  };
  for (const Case& c : cases) {
    const InspectorWidth w = inspector_width(1000.0f, c.stored, c.file_mode);
    // The limit is the same 480 in every row, so it does not depend on the stored width or the
    // mode.
    EXPECT_FLOAT_EQ(w.limit, 480.0f);
    EXPECT_FLOAT_EQ(w.width, c.drawn) << c.stored << " " << c.file_mode;
  }
  // A file-mode page too narrow for its minimum keeps the minimum.
  EXPECT_FLOAT_EQ(inspector_width(500.0f, 100.0f, true).width, 292.0f);
  // The host minimum holds on a narrow page as well: 284 is more than half of the 500 points and
  // is still not reduced.
  EXPECT_FLOAT_EQ(inspector_width(500.0f, 100.0f, false).width, 284.0f);

  // Drawn on a 1000-point page: the width used is stored back, a NaN as the minimum.
  for (const Case& c : {cases[0], cases[3]}) {
    FrameRun run({1000, 640});
    run.state.view.inspector_width = c.stored;
    run.frames(2);
    EXPECT_FLOAT_EQ(run.state.view.inspector_width, c.drawn);
    const std::optional<ui::AccessNode> recipe = run.f.node_copy("+3rd Above");
    ASSERT_TRUE(recipe);
    // The recipe button shows where the inspector really starts. Its left edge must lie within 20
    // points of the inspector's: between 520 and 540 for a width of 480, and between 716 and 736
    // for 284.
    EXPECT_GT(recipe->bounds.min.x, 1000.0f - c.drawn);
    EXPECT_LT(recipe->bounds.min.x, 1000.0f - c.drawn + 20.0f);
  }
}

TEST(WorkspaceFrame, ToastSitsAboveTheLanesAndTakesItsAccent) {
  // With the lanes shown, the sideways shift of -172 is half the 344-point inspector, which
  // centres the toast over the rest of the page. The width is 520 here, and falls to 240 on the
  // 600-point page below.
  ToastPlacement t = toast_placement({1000, 600}, 344.0f, true, 500.0f);
  EXPECT_FLOAT_EQ(t.offset.y, -238.0f);
  EXPECT_FLOAT_EQ(t.width, 520.0f);
  EXPECT_FLOAT_EQ(t.offset.x, -172.0f);
  // Without lanes the toast stands 42 points above the bottom, whatever lane height is passed. The
  // shift on this narrower page is -150, less than half of 344.
  t = toast_placement({600, 600}, 344.0f, false, 500.0f);
  EXPECT_FLOAT_EQ(t.offset.y, -42.0f);
  EXPECT_FLOAT_EQ(t.width, 240.0f);
  EXPECT_FLOAT_EQ(t.offset.x, -150.0f);
  // The lane height does not go into the offset as it stands: 40 gives 170 and 500 gives 238,
  // where adding 42 would give 82 and 542.
  EXPECT_FLOAT_EQ(toast_placement({1000, 600}, 344.0f, true, 40.0f).offset.y, -170.0f);
  const ui::Color32 accent = ui::Color32::from_rgb(1, 2, 3);
  // Kinds 1 and 3 have fixed colours of their own. A kind without one, such as 7, takes the accent
  // passed in.
  EXPECT_EQ(notice_accent(1, accent), ui::Color32::from_rgb(52, 211, 153));
  EXPECT_EQ(notice_accent(3, accent), ui::Color32::from_rgb(248, 113, 113));
  EXPECT_EQ(notice_accent(7, accent), accent);

  // Drawn: the notice's text stands 238 points above the bottom, centred over the stage.
  FrameRun run({1000, 640});
  run.state.view.lane_height = 500.0f;
  run.state.notice = "Exported take.wav";
  run.frames(2);
  const auto px = run.f.pixels();
  const std::optional<ui::AccessNode> toast = run.f.node_copy("Exported take.wav");
  ASSERT_TRUE(toast);
  // Y grows downwards, so the lower edge of the text is expected at 640 - 238 = 402, give or take
  // half a point.
  EXPECT_NEAR(toast->bounds.max.y, 640.0f - 238.0f, 0.5f);
  // The middle of the page is at 500. A toast centred over the stage has to lie left of it,
  // because the inspector takes the right side.
  EXPECT_LT(toast->bounds.center().x, 500.0f);
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-workspace-toast.png"));
}

TEST(WorkspaceFrame, JobRowAndErrorBannerOnlyInsideAHost) {
  for (const std::uint32_t mode : {0u, kFileHostMode}) {
    FrameRun run({1200, 720}, mode);
    run.inputs.job.text = "Analyzing vocal pitch & notes\u2026";
    run.inputs.job.kind = ProgressKind::Fraction;
    // A fraction that is not a number must not stop the row from being drawn; the Cancel button
    // checked below is part of it.
    run.inputs.job.fraction = NAN;
    run.snapshot.error = "Capture failed";
    run.frames(2);
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        run.f.pixels(), mode ? "ludmark-workspace-file-mode.png" : "ludmark-workspace-job.png"));
    const bool host = mode != kFileHostMode;
    EXPECT_EQ(run.f.node("Dismiss notification") != nullptr, host) << mode;
    EXPECT_EQ(run.f.node("Cancel") != nullptr, host) << mode;
    // In file mode neither button exists, so there is nothing to click.
    if (!host) continue;
    run.f.click("Dismiss notification");
    // A frame after each click keeps the two apart, which fixes the order of the commands checked
    // below.
    run.frames(1);
    run.f.click("Cancel");
    run.frames(1);
    ASSERT_EQ(run.commands.size(), 2u);
    EXPECT_EQ(run.commands[0].tag(), static_cast<std::uint8_t>(CommandTag::DismissError));
    EXPECT_EQ(run.commands[1].tag(), static_cast<std::uint8_t>(CommandTag::CancelJob));
  }
}

TEST(WorkspaceFrame, FileDropLayerShowsWhileDraggingAndOpensTheDrop) {
  FrameRun run({1000, 640}, kFileHostMode);
  // A hovering file is enough to show the layer; nothing is posted until the file is dropped.
  run.f.h.set_hovered_files({"/tmp/take.wav"});
  run.frames(2);
  EXPECT_NE(run.f.node("Open Vocal Audio\u2026"), nullptr);
  EXPECT_TRUE(ostrel::testing::write_frame_png(run.f.pixels(), "ludmark-workspace-drop.png"));
  // The hover ends before the drop, as it does when the button is released. The command then
  // depends on the path: this .ludmark file has to be opened as a project.
  run.f.h.set_hovered_files({});
  run.f.h.drop_files({"/tmp/song.ludmark"});
  run.frames(1);
  ASSERT_EQ(run.commands.size(), 1u);
  const auto* open = run.commands[0].get<command::DocumentRequest>();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->kind, command::DocumentAction::OpenProject);
  EXPECT_EQ(open->path, "/tmp/song.ludmark");
}

// A pass run again sees no input: a click of the first pass still counts once, and a
// canvas event (which the canvas carries itself) is not doubled.
TEST(WorkspaceFrame, DiscardedPassesLoseNoCommandAndDoubleNone) {
  FrameRun run({1200, 720});
  run.frames(3);
  const std::optional<ui::AccessNode> zoom = run.f.node_copy("Zoom In (+)");
  ASSERT_TRUE(zoom);
  // The ruler has no node to look up, so its place is taken from the zoom button: 22 points below
  // that button's lower edge, at x = 500.
  const ui::Vec2 ruler{500.0f, zoom->bounds.max.y + 22.0f};
  // Switched on only after the layout has settled, so the frames with the clicks are the ones run
  // twice.
  run.discard_first = true;
  run.f.click("Wide Choir");
  run.frames(1);
  run.f.h.click_at(ruler);
  // The second frame has no new click. A Seek repeated one frame late would make the count three.
  run.frames(2);
  ASSERT_EQ(run.commands.size(), 2u);
  EXPECT_EQ(run.commands[0].tag(), static_cast<std::uint8_t>(CommandTag::AddHarmonyRecipe));
  EXPECT_EQ(run.commands[1].tag(), static_cast<std::uint8_t>(CommandTag::Seek));
}

TEST(InspectorPane, RuleIsTheRuleColourAtEightyPercent) {
  // Each channel is scaled and rounded, alpha too: 255 gives 204, 100 gives 80 and 200 gives 160.
  // The channel of 1 becomes 0.8 and must round up to 1, where cutting off the fraction would give
  // 0.
  EXPECT_EQ(darkened_rule(ui::Color32::from_rgba_premultiplied(255, 100, 1, 200)),
            ui::Color32::from_rgba_premultiplied(204, 80, 1, 160));
  // The margin grows in steps with the pane's width: 8 at 295, 10 from 296 on and 12 at 312. Each
  // line reads another side of the margins.
  EXPECT_EQ(inspector_margins(295.0f).left, 8.0f);
  EXPECT_EQ(inspector_margins(296.0f).top, 10.0f);
  EXPECT_EQ(inspector_margins(312.0f).right, 12.0f);
}

}  // namespace
}  // namespace ludmark::editor
