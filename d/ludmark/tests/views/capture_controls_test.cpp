// Capture controls, meters, the note-edit menu, the pan thumb and the scale flags.

#include "views/workspace/capture_controls.h"

#include <gtest/gtest.h>

#include "views/view_frame.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

TEST(CaptureControls, TextsFollowTheCaptureAndTheChineseSide) {
  EditorSnapshot s;
  // The elapsed seconds are cut to one decimal in the Stop label, so 12.34 reads "12.3s".
  s.capture.elapsed = 12.34;
  EXPECT_EQ(capture_texts(Language::English, s, false).stop, "Stop 12.3s");
  EXPECT_EQ(capture_texts(Language::English, s, false).transcribe, "Transcribe Track");
  EXPECT_EQ(capture_texts(Language::English, s, true).transcribe, "Transcribe");
  // Both Chinese languages read the Simplified side.
  EXPECT_EQ(capture_texts(Language::ChineseTraditional, s, false).capture, "\u91C7\u96C6");
  EXPECT_EQ(capture_texts(Language::ChineseSimplified, s, true).transcribe,
            "\u8F6C\u5199\u5168\u8F68");
  // Notes in the snapshot turn the transcribe label into "Re-transcribe". German gets the English
  // wording here.
  testing::add_notes(s, {testing::note(1)});
  EXPECT_EQ(capture_texts(Language::German, s, false).transcribe, "Re-transcribe");
}

TEST(CaptureControls, ButtonsPushOnlyWhenTheEditorIsReady) {
  struct Case {
    bool take;
    std::uint8_t busy;
    bool capturing;
    const char* label;
    CommandTag tag;
    bool pushes;
  };
  // Transcribing needs both a take and kBusyIdle, while starting a capture needs idle but no take.
  // Stop goes through with busy at 0, which is not the idle value, because a running capture must
  // stay stoppable.
  const Case cases[] = {
      {true, kBusyIdle, false, "Transcribe Track", CommandTag::TranscribeTrack, true},
      {false, kBusyIdle, false, "Transcribe Track", CommandTag::TranscribeTrack, false},
      {true, 2, false, "Capture", CommandTag::StartCapture, false},
      {false, kBusyIdle, false, "Capture", CommandTag::StartCapture, true},
      {false, 0, true, "Stop 1.0s", CommandTag::StopCapture, true},
  };
  for (const Case& c : cases) {
    testing::ViewFrame f({600, 60});
    EditorSnapshot s;
    s.capture.take_present = c.take;
    s.busy = c.busy;
    s.capture.capturing = c.capturing;
    s.capture.elapsed = 1.0;
    PendingCommands commands;
    const auto build = [&](ui::Ui& ui) {
      ui.horizontal([&](ui::Ui& row) {
        capture_controls(row, s, Language::English, false, false, commands);
      });
    };
    // The click goes by label, so the row has to be drawn beforehand. The command is pushed while
    // the row is built, hence one more frame after the click before the queue is read.
    for (int i = 0; i < 2; ++i) f.frame(build);
    f.click(c.label);
    f.frame(build);
    // Has to be fatal: commands[0] below would read an empty vector if the push did not happen.
    ASSERT_EQ(commands.size(), c.pushes ? 1u : 0u) << c.label;
    if (c.pushes) {
      EXPECT_EQ(commands[0].tag(), static_cast<std::uint8_t>(c.tag)) << c.label;
    }
  }
}

TEST(CaptureControls, TheChineseCaptureLabelIsDrawnInInk) {
  testing::ViewFrame f({300, 60});
  EditorSnapshot s;
  PendingCommands commands;
  for (int i = 0; i < 3; ++i)
    f.frame([&](ui::Ui& ui) {
      ui.horizontal([&](ui::Ui& row) {
        capture_controls(row, s, Language::ChineseTraditional, false, false, commands);
      });
    });
  const ui::AccessNode* button = f.node("\u91C7\u96C6");
  ASSERT_NE(button, nullptr);
  const auto px = f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-capture-zh-hant.png"));
  // The label's right half (past the icon) holds the two glyphs.
  ui::Rect text = button->bounds;
  // Keeps the strip from 4 points left of the centre to the right edge. A button spanning 10 to 70
  // is measured from 36 to 70, so the icon's ink cannot pass for text.
  text.min.x = text.center().x - 4.0f;
  // Finding the node proves just that the label exists; counting pixels that differ from the
  // surface colour proves something was drawn for it.
  EXPECT_GT(testing::inked(px, text, f.theme.surface), 25u);
}

TEST(CaptureControls, MenusPushTheirRowAndTheGuideOverlayFlipsBothFlags) {
  testing::ViewFrame f({500, 500});
  EditorSnapshot s;
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  v.selection = {1};
  PendingCommands commands;
  const auto build = [&](ui::Ui& ui) {
    ui.horizontal([&](ui::Ui& row) {
      note_edits_menu(row, s, v, commands);
      reference_guide_menu(row, false, false, v, commands);
    });
  };
  for (int i = 0; i < 2; ++i) f.frame(build);
  f.click("Edit");
  for (int i = 0; i < 3; ++i) f.frame(build);
  EXPECT_TRUE(ostrel::testing::write_frame_png(f.pixels(), "ludmark-note-edits-menu.png"));
  f.click("Split Note at Midpoint");
  f.frame(build);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].get<command::SplitAtMidpoint>(), nullptr);

  // Empties the queue so that the checks below count what the guide menu pushes, not the split
  // command from the first menu.
  commands.clear();
  f.click("Reference Guides");
  for (int i = 0; i < 3; ++i) f.frame(build);
  ASSERT_NE(f.node("Align Pitch"), nullptr);
  EXPECT_FALSE(f.node("Align Pitch")->enabled);  // no guide loaded
  EXPECT_TRUE(ostrel::testing::write_frame_png(f.pixels(), "ludmark-guide-menu.png"));
  f.click("Show Guide Overlay");
  f.frame(build);
  // The overlay switch is view state: one click changes both flags in v, and no command goes out.
  EXPECT_FALSE(v.show_guide_overlay);
  EXPECT_FALSE(v.references_shown);
  EXPECT_TRUE(commands.empty());
  // Opens the menu again for a second row, this one pushing a command that carries which file to
  // choose.
  f.click("Reference Guides");
  for (int i = 0; i < 3; ++i) f.frame(build);
  f.click("MIDI Guide\u2026");
  f.frame(build);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].get<command::ChooseFile>()->file, command::FileChoice::MidiGuide);
}

TEST(CaptureControls, MeterFillsClampAndTurnRedNearFullScale) {
  testing::ViewFrame f({10, 10});
  f.frame([](ui::Ui&) {});
  const ostrel::Theme& theme = f.theme;
  const MeterFill hot = meter_fill(theme, 0.95f, 46.0f, false);
  EXPECT_FLOAT_EQ(hot.length, 0.95f * 46.0f);
  EXPECT_EQ(hot.colour, (ui::Color32{0xEF, 0x44, 0x44, 255}));
  // 0.0004 of 46 points would be a sliver of about 0.02, so a level this low gives exactly zero
  // length.
  EXPECT_EQ(meter_fill(theme, 0.0004f, 46.0f, false).length, 0.0f);
  // A level above full scale is clamped to 1 and fills the 46 points without running past them.
  EXPECT_EQ(meter_fill(theme, 3.0f, 46.0f, true).length, 46.0f);
  // NaN must become zero length; passed through, it would reach the drawing code as a NaN width.
  EXPECT_EQ(meter_fill(theme, std::nanf(""), 46.0f, true).length, 0.0f);
  // With the last argument true the fill takes the danger colour even at half level, where the
  // level alone is no reason for it.
  EXPECT_EQ(meter_fill(theme, 0.5f, 46.0f, true).colour, theme.danger);
}

TEST(CaptureControls, TheSecondMenuRowSplitsOneNoteAndGluesSeveral) {
  EditorSnapshot s;
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  v.selection = {4};
  auto rows = note_edit_rows(s, v);
  EXPECT_EQ(rows[1].text, "Split Note at Midpoint");
  EXPECT_EQ(rows[1].command.tag(), static_cast<std::uint8_t>(CommandTag::SplitAtMidpoint));
  EXPECT_TRUE(rows[1].enabled);
  EXPECT_FALSE(rows[3].enabled);  // nothing copied
  EXPECT_EQ(rows[5].text, "Delete Note (Del)");
  v.selection = {4, 5};
  // The rows are computed from the selection at the time of the call, so they are built again
  // after it changes.
  rows = note_edit_rows(s, v);
  EXPECT_EQ(rows[1].text, "Glue Selected Notes");
  // A busy value other than idle disables the whole menu, including the glue row that this
  // selection of two would otherwise allow.
  s.busy = 3;
  for (const NoteEditRow& row : note_edit_rows(s, v)) EXPECT_FALSE(row.enabled) << row.text;
}

TEST(CaptureControls, ThePanThumbShrinksWithZoomAndIgnoresThePointerUnzoomed) {
  struct Case {
    double zoom;
    double start;
    float width;
    float x;
    bool active;
  };
  // The track is 52 points and the width is 52 / zoom, but at least 12: zoom 24 would give 2.2 and
  // reads 12. At zoom 2, 5 of the 10 seconds are visible, so start 5 is the furthest scroll and
  // the thumb moves its full 52 - 26 = 26 points, to 126.
  const Case cases[] = {
      {1.0, 0.0, 52.0f, 100.0f, false},
      {24.0, 0.0, 12.0f, 100.0f, true},
      {2.0, 5.0, 26.0f, 126.0f, true},   // start at the end of 10 s scrolled by 5
      {4.0, -3.0, 13.0f, 100.0f, true},  // a start before 0 reads as 0
  };
  for (const Case& c : cases) {
    ostrel::pitch::TimeView view;
    view.zoom = c.zoom;
    view.start = c.start;
    const PanThumb t = pan_thumb_geometry(100.0f, 10.0, view);
    EXPECT_FLOAT_EQ(t.width, c.width) << c.zoom;
    EXPECT_FLOAT_EQ(t.x, c.x) << c.zoom;
    EXPECT_EQ(t.active, c.active) << c.zoom;
  }
  for (const double zoom : {1.0, 4.0}) {
    testing::ViewFrame f({200, 60});
    ostrel::pitch::TimeView view;
    view.zoom = zoom;
    const auto build = [&](ui::Ui& ui) { (void)pan_thumb(ui, 10.0, view); };
    f.frame(build);
    f.h.click_at({45.0f, 8.0f});
    f.frame(build);
    f.frame(build);
    // Unzoomed, the whole clip is visible and the click must leave start alone. At zoom 4 the
    // thumb is 13 wide and centres on the pointer: (45 - 6.5) of its 39 points of travel, times
    // the 7.5 seconds that can scroll, gives about 7.40.
    if (zoom == 1.0)
      EXPECT_EQ(view.start, 0.0);
    else
      EXPECT_NEAR(view.start, (45.0 - 6.5) / 39.0 * 7.5, 1e-3);
  }
}

TEST(CaptureControls, ScaleFlagsCoverEveryClassWithoutAScale) {
  // A null project is valid input: all twelve classes count as in scale and the tonic falls back
  // to 0.
  const ScalePitchFlags none = scale_pitch_flags(nullptr);
  for (const bool f : none.flags) EXPECT_TRUE(f);
  EXPECT_EQ(none.tonic, 0);
  const EditorSnapshot s =
      testing::snapshot_with_project(harmony::Scale{9, harmony::ScaleKind::NaturalMinor, 0});
  const ScalePitchFlags a_minor = scale_pitch_flags(s.project->project.get());
  // Indexed by absolute pitch class with C at 0, not by distance from the tonic. A minor therefore
  // sets 0, 2, 4, 5, 7, 9 and 11, with its tonic at index 9.
  const std::array<bool, 12> expected = {true,  false, true,  false, true,  true,
                                         false, true,  false, true,  false, true};
  EXPECT_EQ(a_minor.flags, expected);
  EXPECT_EQ(a_minor.tonic, 9);
}

TEST(CaptureControls, ReadoutMetersAndLegendAsDrawn) {
  testing::ViewFrame f({420, 60});
  for (int i = 0; i < 2; ++i)
    f.frame([&](ui::Ui& ui) {
      ui.horizontal([&](ui::Ui& row) {
        const ostrel::Theme theme = ostrel::Theme::for_ui(row);
        (void)time_readout(row, theme, 12.5, 95.25, false, true, 28.0f);
        (void)time_readout(row, theme, 12.5, 95.25, true, false, 28.0f);
        (void)level_meters(row, theme, 0.95f, 0.0004f, false, 28.0f);
        (void)dynamics_legend(row, theme.text, theme.dark);
      });
    });
  const auto px = f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-readout-meters.png"));
  std::size_t red = 0;
  for (std::uint32_t y = 0; y < 60; ++y)
    for (std::uint32_t x = 0; x < 420; ++x) {
      const auto p = px.at(x, y);
      // The meter's red, EF 44 44, is 239, 68, 68 and passes these limits. The whole row is
      // scanned, so red drawn elsewhere would raise the count too.
      red += p[0] > 200 && p[1] < 90 && p[2] < 90;
    }
  // One bar of 0.95 x 46 by 4.5 points; the other level draws nothing.
  EXPECT_GT(red, 120u);
  // One bar covers about 43.7 x 4.5 = 197 pixels, which leaves room for softened edges on both
  // sides. Two full red bars would come to about 393 and fail here.
  EXPECT_LT(red, 260u);
}

}  // namespace
}  // namespace ludmark::editor
