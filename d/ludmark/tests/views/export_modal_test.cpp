// The export sheet: encoding and dither, a stored rate outside the list, and the
// Export and Close buttons.

#include "views/workspace/export_modal.h"

#include <gtest/gtest.h>

#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

TEST(ExportModal, FloatEncodingClearsDitherAndLeavesItOff) {
  struct Case {
    ExportEncoding picked;
    bool dither_before, dither_after;
  };
  // Float switches dither off; the integer encodings leave it as it was, so FLAC does not switch
  // it on.
  const Case cases[] = {{ExportEncoding::WavFloat, true, false},
                        {ExportEncoding::Wav24, true, true},
                        {ExportEncoding::Flac16, false, false}};
  for (const Case& c : cases) {
    WorkspaceViewState v = WorkspaceViewState::initial({});
    v.export_dither = c.dither_before;
    choose_export_encoding(v, c.picked);
    EXPECT_EQ(v.export_encoding, c.picked);
    EXPECT_EQ(v.export_dither, c.dither_after) << int(c.picked);
  }
  // Passing through float loses the earlier setting: going back to 24-bit does not restore dither.
  WorkspaceViewState v = WorkspaceViewState::initial({});
  v.export_dither = true;
  choose_export_encoding(v, ExportEncoding::WavFloat);
  choose_export_encoding(v, ExportEncoding::Wav24);
  EXPECT_FALSE(v.export_dither);
}

TEST(ExportModal, OptionIndexFallsBackToTheFirstEntry) {
  struct Case {
    std::uint32_t value;
    std::size_t index;
  };
  // 22050 is not in the list and gives index 0, the same result as 44100, so the index alone
  // cannot tell a fallback from a real match.
  for (const Case c : {Case{44100, 0}, Case{96000, 3}, Case{192000, 4}, Case{22050, 0}})
    EXPECT_EQ(export_option_index(export_rate_options(), c.value), c.index) << c.value;
  // Encoding value 0 is found at index 2: the list order differs from the stored values, so an
  // index must not be used as an encoding.
  EXPECT_EQ(export_option_index(export_encoding_options(), 0), 2u);  // 16-bit PCM third
}

// Keeps the view state, snapshot and queue alive between frames, since export_modal changes v and
// commands in place. The sheet starts open, and a test sets its fields before the first call to
// frames.
struct Sheet {
  testing::ViewFrame f{{900, 700}};
  EditorSnapshot s;
  WorkspaceViewState v = WorkspaceViewState::initial(base::Language::English);
  PendingCommands commands;
  Sheet() { v.open.exporting = true; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) f.frame([&](ui::Ui& ui) { export_modal(ui, v, s, commands); });
  }
};

TEST(ExportModal, ShowsTheChoicesAndAnUnlistedRateReadsTheFirstRate) {
  Sheet sheet;
  sheet.v.export_rate = 22050;
  sheet.v.export_encoding = ExportEncoding::WavFloat;
  sheet.frames(4);
  for (const char* label : {"Render Scope", "Format", "Sample Rate", "44.1 kHz", "WAV 32-bit Float",
                            "Full Mix (Lead + Harmony + Vocal FX)"})
    EXPECT_NE(sheet.f.node(label), nullptr) << label;
  const auto px = sheet.f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-export.png"));
  // Checks for real ink in the label's bounds, as a node can exist without its text being visible.
  EXPECT_GT(testing::inked(px, sheet.f.node("Sample Rate")->bounds, sheet.f.theme.background), 15u);
  const std::optional<ui::AccessNode> dither = sheet.f.node_copy("TPDF Dither");
  ASSERT_TRUE(dither);
  // Float encoding is selected, so the dither control is shown but disabled.
  EXPECT_FALSE(dither->enabled);
  EXPECT_EQ(sheet.v.export_rate, 22050u);  // kept until the user picks a rate
}

TEST(ExportModal, ExportClosesAndPostsInOneFrameAndWaitsForIdle) {
  struct Case {
    std::uint8_t busy;
    bool exports;
  };
  // Idle is the kBusyIdle value, not zero: a busy of 0 blocks the export just as 4 does.
  for (const Case c : {Case{kBusyIdle, true}, Case{4, false}, Case{0, false}}) {
    Sheet sheet;
    sheet.s.busy = c.busy;
    sheet.frames(4);
    const std::optional<ui::AccessNode> button = sheet.f.node_copy("Export Audio…");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->enabled, c.exports);
    sheet.f.click("Export Audio…");
    sheet.frames(1);
    // One frame after the click, the sheet must be closed and the command queued together. With
    // the button disabled, the same click changes neither.
    EXPECT_EQ(sheet.v.open.exporting, !c.exports) << int(c.busy);
    EXPECT_EQ(sheet.commands.size(), c.exports ? 1u : 0u) << int(c.busy);
    if (c.exports) {
      EXPECT_EQ(sheet.commands[0].tag(), static_cast<std::uint8_t>(CommandTag::ExportAudio));
      // The sheet is already closed here, so there is no Close button left to try.
      continue;
    }
    // Close still works while a job runs.
    sheet.frames(2);
    ASSERT_NE(sheet.f.node("Close"), nullptr);
    sheet.f.click("Close");
    sheet.frames(1);
    EXPECT_FALSE(sheet.v.open.exporting);
    // Closing drops the sheet without queueing an export.
    EXPECT_TRUE(sheet.commands.empty());
  }
}

}  // namespace
}  // namespace ludmark::editor
