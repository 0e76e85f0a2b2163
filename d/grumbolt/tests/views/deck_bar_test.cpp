// The deck bar: its shape at each breakpoint, the selectors' fallbacks, the zoom steps
// and capture texts, and, in scripted frames, which controls are enabled and what a
// click pushes.

#include <gtest/gtest.h>

#include "bar_fixture.h"
#include "views/deck/bar.h"

namespace grumbolt {
namespace {

using ostrel::studio::testing::StudioFrame;
using testing::kind;
using testing::kinds;
using testing::node_labelled;

// Most rows come in pairs, a breakpoint and the width one point below it. The breakpoint itself
// still has the wider layout: at 1420 the spacing is 5, at 1419 it is 3.5.
TEST(DeckLayout, BreakpointsAreExact) {
  const struct {
    float width;
    float spacing;
    // The flags switch at different widths. An _icon flag means the control has dropped its text,
    // and a _select flag means a select has taken the place of segments.
    bool quantize_icon, tuning_select, grid_select, zoom_steps, chord, stop, transcribe_icon;
    ostrel::ButtonSize readout;
  } cases[] = {
      {1420, 5.0f, false, false, false, true, true, true, false, ostrel::ButtonSize::Medium},
      {1419, 3.5f, true, false, false, true, true, true, false, ostrel::ButtonSize::Medium},
      {1190, 3.5f, true, false, false, true, true, true, false, ostrel::ButtonSize::Medium},
      {1189, 3.5f, true, false, false, true, true, true, false, ostrel::ButtonSize::Small},
      {1100, 3.5f, true, false, false, true, true, true, false, ostrel::ButtonSize::Small},
      {1099, 3.5f, true, false, true, true, true, true, false, ostrel::ButtonSize::Small},
      {980, 3.5f, true, false, true, true, true, true, false, ostrel::ButtonSize::Small},
      {979, 3.5f, true, true, true, true, true, true, false, ostrel::ButtonSize::Small},
      {960, 3.5f, true, true, true, true, true, true, false, ostrel::ButtonSize::Small},
      {959, 3.5f, true, true, true, false, true, true, false, ostrel::ButtonSize::Small},
      {860, 3.5f, true, true, true, false, true, true, false, ostrel::ButtonSize::Small},
      {859, 3.5f, true, true, true, false, false, true, false, ostrel::ButtonSize::Small},
      {840, 3.5f, true, true, true, false, false, true, false, ostrel::ButtonSize::Small},
      {839, 3.5f, true, true, true, false, false, true, true, ostrel::ButtonSize::Small},
      {820, 3.5f, true, true, true, false, false, true, true, ostrel::ButtonSize::Small},
      {819, 3.5f, true, true, true, false, false, false, true, ostrel::ButtonSize::Small},
  };
  for (const auto& c : cases) {
    const DeckLayout l = deck_layout(c.width);
    EXPECT_EQ(l.spacing, c.spacing) << c.width;
    EXPECT_EQ(l.quantize_icon, c.quantize_icon) << c.width;
    EXPECT_EQ(l.tuning_select, c.tuning_select) << c.width;
    EXPECT_EQ(l.grid_select, c.grid_select) << c.width;
    EXPECT_EQ(l.zoom_steps, c.zoom_steps) << c.width;
    EXPECT_EQ(l.chord_button, c.chord) << c.width;
    EXPECT_EQ(l.stop_button, c.stop) << c.width;
    EXPECT_EQ(l.transcribe_icon, c.transcribe_icon) << c.width;
    EXPECT_EQ(l.readout, c.readout) << c.width;
    // The segment size has no column of its own because it changes at 1420, together with the
    // spacing and the quantize icon.
    EXPECT_EQ(l.segments,
              c.width < 1420 ? ostrel::SegmentedSize::Small : ostrel::SegmentedSize::Medium)
        << c.width;
  }
}

// The last argument of option_index is the position used when no option has the byte. Tuning byte
// 7 matches nothing and lands on option 0, "4-Str"; grid byte 9 lands on option 2, "1/16". Bytes 1
// and 3 are known and find their own labels.
TEST(DeckSelectors, UnknownBytesFallBack) {
  const struct {
    bool grid;
    std::uint8_t byte;
    std::string_view label;
  } cases[] = {{false, 1, "Drop D"}, {false, 7, "4-Str"}, {true, 3, "1/32"}, {true, 9, "1/16"}};
  for (const auto& c : cases) {
    const auto options = c.grid ? grid_options() : tuning_options();
    EXPECT_EQ(options[option_index(options, c.byte, c.grid ? 2 : 0)].label, c.label) << int(c.byte);
  }
}

TEST(DeckTexts, ZoomStepsAndCaptureStop) {
  // A step in multiplies by 1.35, and 40 x 1.35 would be 54, so the result stops at the upper
  // limit of 48. Steps out stop at 1 in the same way.
  EXPECT_EQ(zoom_in_step(40.0f), 48.0f);
  EXPECT_EQ(zoom_out_step(1.2f), 1.0f);
  EXPECT_EQ(zoom_out_step(1.0f), 1.0f);
  // The expected value is the same float product, since EXPECT_EQ compares floats exactly and a
  // decimal literal could differ in the last bit.
  EXPECT_EQ(zoom_in_step(2.0f), 2.0f * 1.35f);
  EXPECT_EQ(zoom_readout(1.0f), "1.0\u00D7");
  // 12.25 is exact in binary and lies halfway between two readouts; the tie goes to the even
  // digit, 12.2.
  EXPECT_EQ(zoom_readout(12.25f), "12.2\u00D7");
  // Once notes have been captured, their count replaces the seconds: 12.34 s with 3 notes reads
  // "Stop (3)". An infinite duration is shown as 0.0s. German gets the English word because this
  // text comes from the two-language pair.
  const struct {
    Locale language;
    double seconds;
    std::uint64_t notes;
    const char* want;
  } cases[] = {{Locale::En, 12.34, 0, "Stop 12.3s"},
               {Locale::En, 12.34, 3, "Stop (3)"},
               {Locale::En, 0.0, 14, "Stop (14)"},
               {Locale::ZhHant, 2.0, 0, "停止 2.0s"},
               {Locale::De, 1.0 / 0.0, 0, "Stop 0.0s"}};
  for (const auto& c : cases)
    EXPECT_EQ(capture_stop_text(c.language, c.seconds, c.notes), c.want) << c.want;
}

// The bar alone in a window `width` points wide.
struct DeckRun {
  StudioFrame f;
  BarInputs in;
  bool export_open = false;
  // Commands pile up over all frames of a run, so a test sees what every frame so far has pushed.
  std::vector<EditorCommand> commands;
  // Null until the first frame, and node() dereferences it, so a test must draw a frame before
  // looking up a control.
  const ui::FrameOutput* out = nullptr;

  // Three notes are the default because transport, Quantize and Export are disabled while the
  // track is empty.
  explicit DeckRun(float width = 1500.0f) : f({width, 120.0f}) { in.note_count = 3; }
  void frame() {
    out = &f.step([&](ui::Ui& ui) { show_deck_bar(ui, in, export_open, commands); });
  }
  const ui::AccessNode* node(std::string_view label) const { return node_labelled(*out, label); }
  // One frame to place the control, one to click it.
  void click(std::string_view label) {
    frame();
    const ui::AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    f.h.click_at(n->bounds.center());
    frame();
  }
};

// With three notes and a linked file the transcription button reads "Retranscribe", hence that
// label in the first list. The transport controls must keep working while a job runs.
TEST(DeckBar, RunningJobDisablesCaptureTranscriptionAndQuantizeOnly) {
  DeckRun d;
  d.in.job_running = true;
  d.in.has_linked_file = true;
  d.frame();
  for (const char* label : {"Capture", "Retranscribe", "Quantize"}) {
    ASSERT_TRUE(d.node(label)) << label;
    EXPECT_FALSE(d.node(label)->enabled) << label;
  }
  for (const char* label : {"Play / Pause", "Stop", "Jump to Start"}) {
    ASSERT_TRUE(d.node(label)) << label;
    EXPECT_TRUE(d.node(label)->enabled) << label;
  }
  // A disabled control still has a place on the bar, so this click reaches it and must push
  // nothing.
  d.click("Capture");
  EXPECT_TRUE(d.commands.empty());
}

// The label needs both facts: "Retranscribe" appears with notes and a linked file, "Transcribe
// Track" otherwise. Enabling depends on the link alone, so an empty track with a file can be
// transcribed.
TEST(DeckBar, TrackTranscriptionFollowsTheLinkedFile) {
  const struct {
    std::size_t notes;
    bool linked;
    const char* label;
    bool enabled;
  } cases[] = {{3, false, "Transcribe Track", false},
               {3, true, "Retranscribe", true},
               {0, true, "Transcribe Track", true}};
  for (const auto& c : cases) {
    DeckRun d;
    d.in.note_count = c.notes;
    d.in.has_linked_file = c.linked;
    d.click(c.label);
    ASSERT_TRUE(d.node(c.label)) << c.label;
    EXPECT_EQ(d.node(c.label)->enabled, c.enabled) << c.label;
    EXPECT_EQ(kinds(d.commands),
              c.enabled ? std::vector{kind<edit::RetranscribeTrack>()} : std::vector<std::size_t>{})
        << c.label;
  }
}

TEST(DeckBar, ClicksPushTheirCommands) {
  const struct {
    const char* label;
    float zoom;
    std::size_t kind;
    // Read only when the pushed command is a SetZoom; the 0.0f in the other rows is never
    // compared.
    float new_zoom;  // SetZoom's value
  } cases[] = {
      {"+", 40.0f, kind<edit::SetZoom>(), 48.0f},
      {"-", 1.2f, kind<edit::SetZoom>(), 1.0f},
      {"1.2\u00D7", 1.2f, kind<edit::FitTimeline>(), 0.0f},
      {"C", 1.0f, kind<edit::SetChordDisplay>(), 0.0f},
      {"Snap", 1.0f, kind<edit::ToggleSnap>(), 0.0f},
      {"Follow", 1.0f, kind<edit::ToggleFollow>(), 0.0f},
      {"Capture", 1.0f, kind<edit::StartCapture>(), 0.0f},
      {"Jump to Start", 1.0f, kind<edit::Seek>(), 0.0f},
      {"Drop D", 1.0f, kind<edit::SetTuning>(), 0.0f},
  };
  for (const auto& c : cases) {
    DeckRun d;
    d.in.zoom = c.zoom;
    d.click(c.label);
    // Exactly one command is required before commands[0] is read below. Each get_if block then
    // applies to the rows of its own command type and is skipped for the others.
    ASSERT_EQ(kinds(d.commands), std::vector{c.kind}) << c.label;
    if (const auto* z = std::get_if<edit::SetZoom>(&d.commands[0])) {
      EXPECT_EQ(z->zoom, c.new_zoom) << c.label;
    }
    if (const auto* t = std::get_if<edit::SetTuning>(&d.commands[0])) {
      EXPECT_EQ(t->tuning, 1);
    }
    if (const auto* s = std::get_if<edit::SetChordDisplay>(&d.commands[0])) {
      EXPECT_EQ(s->display, ChordDisplay::Degree);
    }
  }
}

// The fallback option is shown as chosen although the stored byte matches no option. Clicking it
// must not push a command, or the unknown byte would be overwritten by a click that changes
// nothing on screen.
TEST(DeckBar, PickingTheShownOptionPushesNothing) {
  DeckRun d;
  d.in.tuning = 7;  // shows "4-Str"
  d.in.grid = 9;    // shows "1/16"
  d.click("4-Str");
  d.click("1/16");
  EXPECT_TRUE(d.commands.empty());
}

// The bar writes the caller's flag in the frame that pushes the command, so the two cannot
// disagree. Without notes neither happens.
TEST(DeckBar, ExportSetsTheDialogFlagWithItsCommand) {
  DeckRun d;
  d.click("Export");
  EXPECT_TRUE(d.export_open);
  EXPECT_EQ(kinds(d.commands), std::vector{kind<edit::ShowExport>()});

  DeckRun empty;
  empty.in.note_count = 0;
  empty.click("Export");
  EXPECT_FALSE(empty.export_open);
  EXPECT_TRUE(empty.commands.empty());
  for (const char* label : {"Play / Pause", "Stop", "Jump to Start", "Quantize", "Export"})
    EXPECT_FALSE(empty.node(label)->enabled) << label;
}

// The stop button has to stay clickable although job_running is set, which disables the Capture
// button in the other state. No notes are captured yet, so its label shows the seconds.
TEST(DeckBar, CaptureInProgressShowsOnlyItsStopButton) {
  DeckRun d;
  d.in.capture_active = true;
  d.in.job_running = true;
  d.in.captured_seconds = 12.34;
  d.click("Stop 12.3s");
  EXPECT_EQ(kinds(d.commands), std::vector{kind<edit::StopCapture>()});
  EXPECT_FALSE(d.node("Capture"));
  EXPECT_FALSE(d.node("Transcribe Track"));
}

// The button's label is the name of the entry it would undo. With nothing to redo, the other
// button keeps its plain name and is disabled.
TEST(DeckBar, UndoAndRedoNameTheirNextEntries) {
  DeckRun d;
  d.in.can_undo = true;
  d.in.undo_label = "Change tuning";
  d.frame();
  ASSERT_TRUE(d.node("Change tuning"));
  EXPECT_TRUE(d.node("Change tuning")->enabled);
  ASSERT_TRUE(d.node("Redo"));
  EXPECT_FALSE(d.node("Redo")->enabled);
  d.click("Change tuning");
  EXPECT_EQ(kinds(d.commands), std::vector{kind<edit::Undo>()});
}

TEST(DeckBar, NarrowWidthsDropAndShrinkControls) {
  // The widths fall between the breakpoints of the layout table: 900 is below 960 but above 860,
  // so the zoom steps are gone and the chord button stays; 830 is also below 840, and 800 is below
  // 820, where Stop goes too.
  const struct {
    float width;
    bool stop, zoom_in, chord, quantize_text, transcribe_text, tuning_segments;
  } cases[] = {{1500, true, true, true, true, true, true},
               {900, true, false, true, false, true, false},
               {830, true, false, false, false, false, false},
               {800, false, false, false, false, false, false}};
  for (const auto& c : cases) {
    DeckRun d(c.width);
    d.frame();
    EXPECT_EQ(d.node("Stop") != nullptr, c.stop) << c.width;
    EXPECT_EQ(d.node("+") != nullptr, c.zoom_in) << c.width;
    EXPECT_EQ(d.node("C") != nullptr, c.chord) << c.width;
    EXPECT_EQ(d.node("Quantize") != nullptr, c.quantize_text) << c.width;
    // As an icon the button is labelled "Quantize Notes", so one of the two labels is present at
    // each width and the control never vanishes.
    EXPECT_EQ(d.node("Quantize Notes") != nullptr, !c.quantize_text) << c.width;
    EXPECT_EQ(d.node("Transcribe Track") != nullptr, c.transcribe_text) << c.width;
    // The segments show "Drop D" next to the current tuning; the closed select that replaces them
    // does not.
    EXPECT_EQ(d.node("Drop D") != nullptr, c.tuning_segments) << c.width;
  }
}

TEST(DeckBar, ChineseTakesTheLiteralPairAndTheChineseCatalog) {
  DeckRun d;
  d.in.language = Locale::ZhHans;
  d.frame();
  EXPECT_TRUE(d.node("采集"));
  EXPECT_FALSE(d.node("Capture"));
  const std::string snap(catalog_text(Locale::ZhHans, "deck.snap"));
  // Without this check, a catalog that fell back to English would let the next line pass on the
  // English label.
  EXPECT_NE(snap, "Snap");
  EXPECT_TRUE(d.node(snap));
}

}  // namespace
}  // namespace grumbolt
