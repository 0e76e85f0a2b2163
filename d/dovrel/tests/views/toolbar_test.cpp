// The top bar of the workspace page: which controls are usable in which state, the
// readout at each width class, the grid select and the capture and transcribe texts.

#include "views/workspace/toolbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

// Three notes over two bars at 120 BPM in 3/4; the project ends at 16 s.
Project song() {
  // Bar by bar the song is 960 ticks a beat, 3 beats a bar and 8 bars: 23040 ticks are 24 beats,
  // and at 96 BPM (0.625 s a beat) it ends at 15 s, the total the readout tests expect.
  Project p("bar");
  p.clock = Clock::with_tempo(96.0f, 3, 4);
  for (std::uint8_t i = 0; i < 3; ++i)
    p.push_note(
        {.start = i * 960u, .end = i * 960u + 960, .pitch = std::uint8_t(60 + i), .velocity = 90});
  p.end_tick = 960u * 3 * 8;
  p.normalize();
  return p;
}

// Draws the bar over a Workspace in a headless window 240 high and keeps the actions of the latest
// frame. Draw one frame before the first click or has_text, since both search the accessibility
// nodes of the last output.
struct Bar : testing::ViewHarness {
  explicit Bar(Project project, float width = 1200)
      : ViewHarness({width, 240}), w(std::move(project)) {}
  const ActionList& frame() {
    // Without the clear, actions of earlier frames would pile up and break the checks for exactly
    // one action or none.
    actions.clear();
    h.step([&](ui::Ui& ui) {
      apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      show_transport_bar(ui, w.frame, w.state, actions);
    });
    return actions;
  }
  // Clicks the control and draws the frame that sees the click.
  void click(std::string_view label) {
    // A label that is not found fails inside press, whose ASSERT leaves press alone: the frame is
    // still drawn and the test goes on.
    press(label);
    frame();
  }
  // Compares whole strings, so "96 BPM" is not found in a node reading "96 BPM · 3/4"; the width
  // test relies on this to tell the two forms apart.
  bool has_text(std::string_view text) const {
    for (const ui::AccessNode& n : h.output().accessibility->nodes)
      if (n.label == text || n.value == text) return true;
    return false;
  }
  testing::Workspace w;
  ActionList actions;
};

TEST(TransportBar, EnabledControlsFollowTheJobTheNotesAndTheStem) {
  // A control in neither list is not checked: the busy case leaves out Stop and Go to start, the
  // empty case Undo and Redo.
  struct Case {
    const char* name;
    bool busy, notes, stem;
    std::vector<std::string> enabled, disabled;
  };
  const std::vector<Case> cases = {
      {"idle",
       false,
       true,
       true,
       {"Play", "Stop", "Go to start", "Export MIDI…", "Follow score", "Toggle Piano Roll", "Redo",
        "Undo", "Quantize", "Retranscribe", "Capture"},
       {}},
      {"busy",
       true,
       true,
       true,
       {"Play", "Follow score", "Toggle Piano Roll"},
       {"Export MIDI…", "Redo", "Undo", "Quantize", "Retranscribe", "Capture"}},
      {"empty",
       false,
       false,
       true,
       {"Follow score", "Toggle Piano Roll", "Transcribe Track", "Capture"},
       {"Play", "Stop", "Go to start", "Export MIDI…", "Quantize"}},
      {"no stem", false, true, false, {"Capture"}, {"Transcribe Track"}},
  };
  for (const Case& c : cases) {
    Bar bar(c.notes ? song() : Project("empty"));
    if (c.notes) {
      // One step to undo and one to redo.
      ASSERT_TRUE(bar.w.session.apply(edit::AddNote{72, 0, 480}));
      ASSERT_TRUE(bar.w.session.apply(edit::AddNote{74, 0, 480}));
      ASSERT_TRUE(bar.w.session.undo());
    }
    // The progress text alone separates the busy case from the idle one, which has the same notes
    // and stem.
    if (c.busy) bar.w.frame.progress_text = "Transcribing";
    bar.w.frame.imported_stem_present = c.stem;
    bar.frame();
    for (const std::string& label : c.enabled) {
      const ui::AccessNode* n = bar.node(label);
      ASSERT_NE(n, nullptr) << c.name << ": " << label;
      EXPECT_TRUE(n->enabled) << c.name << ": " << label;
    }
    for (const std::string& label : c.disabled) {
      const ui::AccessNode* n = bar.node(label);
      ASSERT_NE(n, nullptr) << c.name << ": " << label;
      EXPECT_FALSE(n->enabled) << c.name << ": " << label;
      // Beyond the enabled flag, a click has to push nothing. n is not used after it, as the click
      // draws a new frame.
      bar.click(label);
      EXPECT_TRUE(bar.actions.empty()) << c.name << ": " << label;
    }
  }
}

TEST(TransportBar, EachControlPushesItsAction) {
  struct Case {
    const char* label;
    Tag tag;
  };
  const Case cases[] = {{"Play", Tag::Play},
                        {"Stop", Tag::Stop},
                        {"Go to start", Tag::JumpTo},
                        {"Export MIDI…", Tag::Export},
                        {"Toggle Piano Roll", Tag::TogglePianoRoll},
                        {"Quantize", Tag::Quantize},
                        {"Retranscribe", Tag::TranscribeFullTrack},
                        {"Capture", Tag::StartCapture}};
  Bar bar(song());
  bar.w.frame.imported_stem_present = true;
  // With the playhead at 3 s, the zero seconds checked for Go to start cannot be the playhead's
  // own time.
  bar.w.frame.playhead_seconds = 3;
  bar.frame();
  for (const Case& c : cases) {
    // The actions are collected but not applied to the session, so one Bar serves the whole table.
    bar.click(c.label);
    ASSERT_EQ(bar.actions.size(), 1u) << c.label;
    EXPECT_EQ(bar.actions[0].tag, c.tag) << c.label;
    EXPECT_EQ(bar.actions[0].seconds, 0.0) << c.label;  // go to start: the score's start
    EXPECT_EQ(bar.actions[0].kind, 0) << c.label;       // export: MIDI
  }
  // Follow is the editor's own flag: no action.
  bar.click("Follow score");
  EXPECT_TRUE(bar.actions.empty());
  EXPECT_FALSE(bar.w.state.score_follow);
}

// From 1200 to 1000 the readout loses the meter and the total time; at 819 and 700 the bar, the
// time and Stop go too, while the tempo, Play and Go to start stay.
TEST(TransportBar, ReadoutAndStopFollowTheWidth) {
  struct Case {
    float width;
    std::vector<std::string> shown, gone;
  };
  // The playhead at 2.5 s: beat 4 of 3/4 at 96 BPM is bar 2.
  const std::vector<Case> cases = {
      {1200, {"Bar 02", "96 BPM · 3/4", "00:02.5 / 00:15.0", "Stop"}, {"96 BPM"}},
      {1000, {"Bar 02", "96 BPM", "00:02.5", "Stop"}, {"96 BPM · 3/4", "00:02.5 / 00:15.0"}},
      {819, {"96 BPM", "Play", "Go to start"}, {"Bar 02", "00:02.5", "Stop"}},
      {700, {"96 BPM", "Play", "Go to start"}, {"Bar 02", "00:02.5", "Stop"}},
  };
  for (const Case& c : cases) {
    Bar bar(song(), c.width);
    bar.w.frame.playhead_seconds = 2.5;
    bar.frame();
    for (const std::string& t : c.shown) EXPECT_TRUE(bar.has_text(t)) << c.width << ": " << t;
    for (const std::string& t : c.gone) EXPECT_FALSE(bar.has_text(t)) << c.width << ": " << t;
  }
}

// Calls playhead_readout directly, with no frame drawn. A negative time reads as 00:00.0, while
// 100 s is not cut to the 15 s end and reads 01:40.0.
TEST(TransportBar, ReadoutTextsAtTheEdges) {
  Project p = song();
  const BarWidth wide = bar_width(1200);
  testing::Workspace w(std::move(p));
  const ostrel::Catalog en = dovrel_catalog(ostrel::Language::English);
  struct Case {
    double seconds;
    std::string bar, time;
  };
  // Before the start and past the end: bar 1 (no bar holds a time past the end).
  for (const Case& c :
       {Case{-2, "Bar 01", "00:00.0 / 00:15.0"}, Case{0, "Bar 01", "00:00.0 / 00:15.0"},
        Case{100, "Bar 01", "01:40.0 / 00:15.0"}}) {
    w.frame.playhead_seconds = c.seconds;
    const PlayheadReadout r = playhead_readout(w.frame, en, wide);
    EXPECT_EQ(r.bar, c.bar) << c.seconds;
    EXPECT_EQ(r.time, c.time) << c.seconds;
  }
  // NaN fails every ordered comparison, so a width that is no number has to end up in the compact
  // class.
  EXPECT_EQ(bar_width(NAN).compact, true);
}

TEST(TransportBar, GridSelectSetsTheChosenGrid) {
  // pushed is the kind the SetGrid action must carry, 0 for 1/8, 1 for 1/16 and 2 for 1/32;
  // nullopt means the pick must push nothing, as it is the project's own grid.
  struct Case {
    Grid project;
    const char* pick;
    std::optional<std::uint8_t> pushed;
  };
  // Grid 9 is shown as 1/16 yet is not Sixteenth, so picking 1/16 still pushes a change.
  const Case cases[] = {{static_cast<Grid>(9), "1/16", 1},
                        {Grid::Sixteenth, "1/32", 2},
                        {Grid::Triplet, "1/8", 0},
                        {Grid::Eighth, "1/8", std::nullopt}};
  for (const Case& c : cases) {
    Project p = song();
    p.grid = c.project;
    Bar bar(std::move(p));
    bar.frame();
    const std::string shown = c.project == Grid::Eighth    ? "1/8"
                              : c.project == Grid::Triplet ? "1/16T"
                                                           : "1/16";
    ASSERT_TRUE(bar.has_text(shown)) << c.pick;
    bar.click(shown);
    // click has already drawn the frame that sees the click; this further frame comes before the
    // search for the popup's rows.
    bar.frame();
    // The popup's row of the wanted grid.
    const ui::AccessNode* row = nullptr;
    // The select itself can carry the same text as the row, as with 1/8 picked on an Eighth
    // project, so the combo box role is left out.
    for (const ui::AccessNode& n : bar.h.output().accessibility->nodes)
      if (n.label == c.pick && n.role != ui::Role::combo_box) row = &n;
    ASSERT_NE(row, nullptr) << c.pick;
    bar.h.click_at(row->bounds.center());
    bar.frame();
    if (c.pushed) {
      ASSERT_EQ(bar.actions.size(), 1u) << c.pick;
      EXPECT_EQ(bar.actions[0].tag, Tag::SetGrid);
      EXPECT_EQ(bar.actions[0].kind, *c.pushed);
    } else {
      EXPECT_TRUE(bar.actions.empty()) << c.pick;
    }
  }
  EXPECT_EQ(grid_choice_index(static_cast<Grid>(200)), 1u);
}

TEST(TransportBar, CaptureAndChineseTexts) {
  // While capturing, shown[0] has to be the capture button's text, as the loop finds and clicks it
  // by that name. The button reads the note count once there is one, "Stop (3)", and the seconds
  // before that, "Stop 2.5s".
  struct Case {
    const char* language;
    std::uint64_t notes;
    double seconds;
    bool capturing;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"en", 3, 1.0, true, {"Stop (3)", "Export MIDI…"}},
      {"en", 0, 2.5, true, {"Stop 2.5s"}},
      {"zh-CN", 0, 2.5, true, {"停止 2.5s", "显示/隐藏钢琴卷帘", "导出 MIDI…"}},
      {"zh-CN", 0, 0, false, {"重新转写", "采集", "显示/隐藏钢琴卷帘"}},
      // The pairs follow only the Chinese codes; the catalog follows the language.
      {"de", 0, 0, false, {"Retranscribe", "Capture", "Toggle Piano Roll", "MIDI exportieren…"}},
  };
  for (const Case& c : cases) {
    Bar bar(song());
    bar.w.state.language = *ostrel::Language::from_locale(c.language);
    bar.w.frame.imported_stem_present = true;
    bar.w.frame.capture_active = c.capturing;
    bar.w.frame.captured_midi_notes = c.notes;
    bar.w.frame.captured_seconds = c.seconds;
    bar.frame();
    for (const std::string& t : c.shown) EXPECT_TRUE(bar.has_text(t)) << c.language << ": " << t;
    if (c.capturing) {
      EXPECT_EQ(bar.node(c.shown[0])->enabled, true);
      bar.click(c.shown[0]);
      ASSERT_EQ(bar.actions.size(), 1u);
      EXPECT_EQ(bar.actions[0].tag, Tag::StopCapture);
    }
  }
  // Compact: the transcribe button is an icon with its tooltip as its name.
  Bar narrow(song(), 700);
  narrow.frame();
  const ui::AccessNode* n = narrow.node("Host track file unavailable; use Capture on this track");
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->enabled);
}

}  // namespace
}  // namespace dovrel
