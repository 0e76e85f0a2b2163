// The workspace's rules: the layout word, file drops, the display strip's geometry and
// the split minimums as a whole editor frame applies them.

#include "views/workspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "editor_fakes.h"
#include "support/fixed_font.h"
#include "tamblin/practice_session.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace tamblin::views {
namespace {

using editor::PluginLayout;
using editor::WorkspaceState;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The low 16 bits hold the timeline share in thousandths and the next 16 the master share. Byte 4
// tells the rest: 0 for stems side by side, 1 for stacked stems with shares of their own, 2 for
// nothing stored.
TEST(LayoutWord, PacksToOneWord) {
  WorkspaceState w;
  EXPECT_EQ(editor::packed_layout(w), 0x0000'0002'0000'0000u) << "the default stores nothing";
  w.stacked_stems = false;
  // The default shares are 0.62 and 1/7, so this is 620 and 142.86 rounded to 143. The shift binds
  // tighter than the bitwise or, so only 143 moves up.
  EXPECT_EQ(editor::packed_layout(w), 620u | 143u << 16);
  w.stacked_stems = true;
  w.timeline_fraction = 0.5f;
  w.master_fraction = 0.25f;
  // The 1 is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  EXPECT_EQ(editor::packed_layout(w), 500u | 250u << 16 | std::uint64_t{1} << 32);

  // A fraction of exactly 0 or 1, or not finite, packs as the default of its part.
  for (const float bad : {0.0f, 1.0f, kNaN, -0.3f, 7.0f}) {
    WorkspaceState b;
    b.stacked_stems = false;
    b.timeline_fraction = bad;
    b.master_fraction = bad;
    EXPECT_EQ(editor::packed_layout(b), 620u | 143u << 16) << bad;
  }
  WorkspaceState tiny;
  tiny.timeline_fraction = 0.0001f;
  tiny.master_fraction = 0.9999f;
  // In thousandths the shares are 0.1 and 999.9, which are held to 1 and 999, since 0 and 1000
  // would be read back as unusable. The mask leaves byte 4 out of the comparison.
  EXPECT_EQ(editor::packed_layout(tiny) & 0xFFFF'FFFF, 1u | 999u << 16) << "limited to 1..999";
}

TEST(LayoutWord, DecodesWithDefaultsForUnusableParts) {
  struct Case {
    std::uint64_t word;
    float timeline, master;
    bool stacked;
  };
  // The two shares fall back separately: a timeline part of 0 gives 0.62 while the 250 beside it
  // is still read as 0.25. Both 0 and 1000 count as unusable, and 1 and 999 are the outermost
  // values kept.
  const Case cases[] = {
      {0x0000'0002'0000'0000u, 0.62f, 1.0f / 7.0f, true},
      {0x0000'0002'0123'0456u, 0.62f, 1.0f / 7.0f, true},  // byte 4 = 2: nothing stored
      {500u | 250u << 16, 0.5f, 0.25f, false},
      {0u | 250u << 16 | std::uint64_t{1} << 32, 0.62f, 0.25f, true},
      {1000u | 0u << 16, 0.62f, 1.0f / 7.0f, false},
      {0xFFFFu | 1000u << 16, 0.62f, 1.0f / 7.0f, false},
      {1u | 999u << 16, 0.001f, 0.999f, false},
  };
  for (const Case& c : cases) {
    const WorkspaceState w = editor::workspace_of_layout(c.word);
    EXPECT_FLOAT_EQ(w.timeline_fraction, c.timeline) << std::hex << c.word;
    EXPECT_FLOAT_EQ(w.master_fraction, c.master) << std::hex << c.word;
    EXPECT_EQ(w.stacked_stems, c.stacked) << std::hex << c.word;
  }
  // Byte 4 is 0 here, so the round trip also has to bring back the unstacked stems; falling back
  // to the stacked default would change the word.
  const std::uint64_t custom = 333u | 222u << 16;
  EXPECT_EQ(editor::packed_layout(editor::workspace_of_layout(custom)), custom);
  EXPECT_EQ(editor::layout_of_word(editor::layout_word(PluginLayout{true, 620, 143, false})),
            (PluginLayout{true, 620, 143, false}));
}

TEST(LayoutWord, ResetRestoresTheDefaults) {
  // The starting word differs from the default in both shares and in the stacking, so a reset that
  // missed one of them would be caught.
  WorkspaceState w = editor::workspace_of_layout(100u | 900u << 16);
  editor::reset_layout(w);
  EXPECT_EQ(editor::packed_layout(w), editor::kDefaultLayoutWord);
}

TEST(Drops, ProjectsByExtensionAnythingElseAsAudio) {
  // Case is ignored and only the extension of the last path component counts: a file called
  // "wendra" without a dot and a take inside a folder named "x.wendra" both open as audio.
  const std::pair<const char*, bool> cases[] = {
      {"/music/song.WENDRA", true}, {"a.json", true},     {"b.Json", true},
      {"/music/a.mp3", false},      {"wendra", false},    {"/x/wendra.flac", false},
      {"/x.wendra/take.wav", false}, {"no-extension", false},
  };
  for (const auto& [path, project] : cases) {
    const editor::AppCommand c = drop_command(path);
    if (project) {
      ASSERT_TRUE(std::holds_alternative<editor::command::OpenProjectPath>(c)) << path;
      EXPECT_EQ(std::get<editor::command::OpenProjectPath>(c).path, path);
    } else {
      ASSERT_TRUE(std::holds_alternative<editor::command::OpenAudioPath>(c)) << path;
      EXPECT_EQ(std::get<editor::command::OpenAudioPath>(c).path, path);
    }
  }
}

TEST(Drops, OnlyAnIdleUnobstructedWindowTakesThem) {
  struct Case {
    bool enabled, dialog, popup, job, hovering;
    bool shortcuts, accept, overlay;
  };
  // A running job refuses drops but leaves the shortcuts on, while a dialog, a popup or a disabled
  // window turns off both. The overlay needs files hovering and a window that would accept them.
  const Case cases[] = {
      {true, false, false, false, true, true, true, true},
      {true, false, false, false, false, true, true, false},
      {true, false, false, true, true, true, false, false},
      {true, true, false, false, true, false, false, false},
      {true, false, true, false, true, false, false, false},
      {false, false, false, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    const DropDecision d = drop_decision(c.enabled, c.dialog, c.popup, c.job, c.hovering);
    EXPECT_EQ(d.shortcuts, c.shortcuts);
    EXPECT_EQ(d.accept, c.accept);
    EXPECT_EQ(d.overlay, c.overlay);
  }
}

TEST(DisplayStrip, HeightInsetsAndCells) {
  // The step lies exactly at 670: a window one point shorter gets the lower strip.
  EXPECT_EQ(display_strip_height(669.0f), 64.0f);
  EXPECT_EQ(display_strip_height(670.0f), 74.0f);

  const DisplayStripLayout wide = display_strip_layout({{0.0f, 0.0f}, {1400.0f, 74.0f}}, false);
  EXPECT_EQ(wide.inner, (ui::Rect{{18.0f, 14.0f}, {1382.0f, 60.0f}}));
  EXPECT_FLOAT_EQ(wide.gap, 47.6f);
  // `x` walks along the strip: each cell must start one gap after the previous one ends, and each
  // of the four dividers must stand in the middle of its gap.
  float x = wide.inner.min.x;
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(wide.cells[i].min.x, x) << i;
    if (i < 4) {
      EXPECT_FLOAT_EQ(wide.divider_x[i], wide.cells[i].max.x + wide.gap / 2.0f);
    }
    x = wide.cells[i].max.x + wide.gap;
  }
  // The inner width is 1364 and four gaps take 190.4, which leaves 1173.6 for the cells. Cell 1
  // gets about 172.5, below its cap of 212, and cell 4 about 267.6, between its limits of 172 and
  // 436.
  const float w = wide.inner.width() - 4.0f * wide.gap;
  EXPECT_FLOAT_EQ(wide.cells[1].width(), std::min(0.147f * w, 212.0f));
  EXPECT_FLOAT_EQ(wide.cells[4].width(), std::min(std::max(0.228f * w, 172.0f), 436.0f));

  const DisplayStripLayout narrow = display_strip_layout({{0.0f, 0.0f}, {400.0f, 64.0f}}, true);
  EXPECT_EQ(narrow.inner.min.y, 11.0f);
  EXPECT_EQ(narrow.gap, 26.0f);
  EXPECT_EQ(narrow.cells[0].width(), 1.0f) << "the chord cell keeps one point";
}

// Clearing the second flag lowers the timeline's minimum by 30 points (204 to 174), and clearing
// the first lowers it by 52 (204 to 152).
TEST(SplitMinimums, TimelineAndConsole) {
  EXPECT_EQ(timeline_min_height(true, true, false), 204.0f);
  EXPECT_EQ(timeline_min_height(true, false, false), 174.0f);
  EXPECT_EQ(timeline_min_height(false, true, false), 152.0f);
  EXPECT_EQ(timeline_min_height(false, false, true), 183.0f);
  EXPECT_EQ(console_min_height(true), 144.0f);
  EXPECT_EQ(console_min_height(false), 174.0f);
}

// Whole editor frames at 980 x 640 with a song open.
struct EditorFrames : ::testing::Test {
  editor::testing::ConfigHome config;
  // The editor shares this host. Tests change `next` to alter what the editor is told, and read
  // `requests` for what it asked for.
  std::shared_ptr<editor::testing::FakeHost> host = std::make_shared<editor::testing::FakeHost>();
  ui::Harness h{{980.0f, 640.0f}};
  // Declared last and so destroyed first, while the config home, the host and the harness still
  // exist.
  std::unique_ptr<editor::EditorState> editor;

  void SetUp() override {
    // The fixed font keeps text measurements, and with them the layout, independent of real font
    // files.
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    PracticeSession& s = host->next.session;
    s.currentAudioPath = "/music/song.flac";
    s.audioMetadata = AudioMetadata{};
    s.audioMetadata->durationMs = 200000;
    editor = std::make_unique<editor::EditorState>(host);
  }
  void frame() {
    editor->sync_context(h.ctx());
    h.step([this](ui::Ui& ui) { editor->update(ui); });
  }
};

TEST_F(EditorFrames, TheConsoleShrinksToItsMinimum) {
  // 640 points: the 44-point title bar, the 29-point status bar, the 64-point display
  // strip (a window under 670), the split's handle, and the two panes.
  editor->workspace().timeline_fraction = 0.99f;
  frame();
  frame();
  const std::optional<ui::WidgetRecord> handle =
      h.widget(ui::Id::from("tmb-timeline-console-split").with("resize"));
  ASSERT_TRUE(handle);
  // The body ends at 640 - 29 = 611, so the handle's lower edge has to sit at 467 to leave 144
  // points. A share of 0.99 taken literally would leave the console only a few.
  EXPECT_NEAR(640.0f - 29.0f - handle->rect.max.y, 144.0f, 1e-3)
      << "the plug-in console shrinks to 144 points";
  EXPECT_FLOAT_EQ(editor->workspace().timeline_fraction, 0.99f)
      << "the kept share is only squeezed, not changed";
}

TEST_F(EditorFrames, AWindowTooSmallForTheShareKeepsItForLater) {
  editor->workspace().timeline_fraction = 0.5f;
  // 400 points less the bars and the 64-point strip leave 263, and half of that is below the
  // console's 144 alone.
  h.set_screen_size({980.0f, 400.0f});  // the panes' minimums exceed half of the body
  frame();
  frame();
  EXPECT_FLOAT_EQ(editor->workspace().timeline_fraction, 0.5f);
  h.set_screen_size({980.0f, 900.0f});
  frame();
  frame();
  const std::optional<ui::WidgetRecord> handle =
      h.widget(ui::Id::from("tmb-timeline-console-split").with("resize"));
  ASSERT_TRUE(handle);
  // At 900 points the window is past the 670 limit, so the taller strip of 74 points applies.
  const float body_top = 44.0f + 74.0f;  // the title bar and the display strip
  const float body = 900.0f - 29.0f - body_top - kSplitHandle;
  EXPECT_NEAR(handle->rect.min.y - body_top, 0.5f * body, 1.0f) << "the old split is back";
}

TEST_F(EditorFrames, ADroppedFileOpensUnlessAJobRuns) {
  frame();
  h.drop_files({"/music/next.WENDRA"});
  frame();
  ASSERT_EQ(host->requests.size(), 1u);
  EXPECT_EQ(std::get<editor::request::OpenProject>(host->requests[0]).path, "/music/next.WENDRA");
  host->next.job = plain_stage(WorkerStage::Separate);
  h.drop_files({"/music/a.mp3"});
  frame();
  EXPECT_EQ(host->requests.size(), 1u) << "ignored while a job runs";

  // The job is set back to idle first, so that the open dialog is the only thing left to stop this
  // drop. The host's list is never cleared here, so the count of 1 is still the project from the
  // first drop.
  host->next.job = plain_stage(WorkerStage::Idle);
  editor->workspace().about_open = true;
  h.drop_files({"/music/a.mp3"});
  frame();
  EXPECT_EQ(host->requests.size(), 1u) << "ignored while a dialog is open";
}

TEST_F(EditorFrames, WithNothingOpenADropStillOpens) {
  // Replaces the song that SetUp put in the host, so the editor starts with an empty session.
  host->next.session = PracticeSession{};
  h.set_hovered_files({"/music/a.mp3"});
  frame();
  h.drop_files({"/music/a.mp3"});
  frame();
  // Two frames have run, one hovering and one dropping, so a single request also shows that
  // hovering by itself opens nothing.
  ASSERT_EQ(host->requests.size(), 1u);
  EXPECT_EQ(std::get<editor::request::OpenAudio>(host->requests[0]).path, "/music/a.mp3");
}

}  // namespace
}  // namespace tamblin::views
