// The transport toolbar: its width classes and readout texts as tables, and scripted
// frames that click its controls and read the commands they push.

#include "views/workspace/toolbar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "view_fixture.h"

namespace zephyne::workspace {
namespace {

namespace cmd = editor::cmd;

// The rows sit on both sides of each edge: 819 and 820 for narrow, 1279 and 1280 for medium.
// Narrow widths count as medium too, so code that asks only for medium also covers the narrowest
// strip. The NaN row pins a separate rule: NaN compares false with every number, so a bare "less
// than 820" test would call it wide, while the expected result is the narrowest class.
TEST(ToolbarWidth, ClassesSpacingPaddingAndGapFollowTheWidth) {
  struct Case {
    float width;
    bool narrow, medium;
    float spacing, padding, gap;
  };
  const Case cases[] = {
      {819.0f, true, true, 4.0f, 9.0f, 9.0f},      {820.0f, false, true, 6.0f, 11.0f, 9.0f},
      {1000.0f, false, true, 6.0f, 11.0f, 9.0f},   {1279.0f, false, true, 6.0f, 11.0f, 9.0f},
      {1280.0f, false, false, 6.0f, 11.0f, 13.0f}, {NAN, true, true, 4.0f, 9.0f, 9.0f},
  };
  for (const Case& c : cases) {
    const ToolbarWidth w = toolbar_width(c.width);
    EXPECT_EQ(w.narrow, c.narrow) << c.width;
    EXPECT_EQ(w.medium, c.medium) << c.width;
    EXPECT_EQ(w.spacing, c.spacing) << c.width;
    EXPECT_EQ(w.readout_padding, c.padding) << c.width;
    EXPECT_EQ(w.readout_gap, c.gap) << c.width;
  }
}

// The rows shrink the width step by step to pin the order in which texts give way: at 1000 the
// time signature goes, at 979 the clock, at 819 the bar. A running job's percentage takes the
// clock's place and stays even at 819.
TEST(TransportReadout, TextsFollowTheScoreTheJobAndTheWidth) {
  DrumSession none;
  DrumSession playing;
  playing.score = onset::DrumScore::blank("Groove", 120.0f, 8);
  playing.playhead = 4750;  // bar 3, beat 2.5 at 120 BPM in 4/4
  struct Case {
    const DrumSession* session;
    float width;
    std::optional<float> ai;
    const char* bar;
    const char* tempo;
    const char* third;
  };
  // The clock is cut, not rounded up: 4750 ms reads 00:04.7. The percentage is rounded: 0.426
  // reads 43%. A NaN progress still counts as a job and reads 0%, unlike nullopt, which leaves the
  // clock in place.
  const Case cases[] = {
      {&none, 1400.0f, std::nullopt, "BAR 01\u00B71.0", "120 BPM \u00B7 4/4", "00:00.0"},
      {&none, 1400.0f, 0.426f, "BAR 01\u00B71.0", "120 BPM \u00B7 4/4", "AI 43%"},
      {&playing, 1400.0f, std::nullopt, "BAR 03\u00B72.5", "120 BPM \u00B7 4/4", "00:04.7"},
      {&playing, 1000.0f, std::nullopt, "BAR 03\u00B72.5", "120 BPM", "00:04.7"},
      {&playing, 979.0f, std::nullopt, "BAR 03\u00B72.5", "120 BPM", ""},
      {&playing, 819.0f, 0.426f, "", "120 BPM", "AI 43%"},
      {&playing, 819.0f, NAN, "", "120 BPM", "AI 0%"},
  };
  for (const Case& c : cases) {
    // The raw width goes in beside its class because the class alone can't decide the third text:
    // 1000 and 979 are both medium and not narrow, yet only 1000 keeps the clock.
    const ReadoutTexts t =
        transport_readout_texts(*c.session, toolbar_width(c.width), c.width, c.ai);
    EXPECT_EQ(t.bar, c.bar) << c.width;
    EXPECT_EQ(t.tempo, c.tempo) << c.width;
    EXPECT_EQ(t.third, c.third) << c.width;
  }
}

// A grid name that isn't offered, the empty one included, falls back to index 1. In the capture
// texts the second flag picks what is shown: true gives the count, false the seconds to one
// decimal, so 2.54 reads 2.5s and NaN reads 0.0s. The last argument switches the language of the
// label.
TEST(TransportReadout, GridChoicesAndCaptureTexts) {
  EXPECT_EQ(grid_choice_index("1/4"), 0u);
  EXPECT_EQ(grid_choice_index("1/8T"), 2u);
  EXPECT_EQ(grid_choice_index("1/32"), 5u);
  EXPECT_EQ(grid_choice_index("1/12"), 1u);  // outside the six: 1/8
  EXPECT_EQ(grid_choice_index(""), 1u);
  EXPECT_EQ(capture_stop_text({true, true, 0.0, 12}, false), "Stop (12)");
  EXPECT_EQ(capture_stop_text({true, false, 2.54, 0}, false), "Stop 2.5s");
  EXPECT_EQ(capture_stop_text({true, false, 2.54, 0}, true), "\u505C\u6B62 2.5s");
  EXPECT_EQ(capture_stop_text({true, false, NAN, 0}, false), "Stop 0.0s");
}

// Draws the strip from a session and an input that a test may change between frames. The input
// holds the session's address, so a change to either shows in the next frame. Nothing here carries
// out the pushed commands, so the state stays as the test set it.
class Toolbar : public testing::ViewFrames {
 protected:
  void draw(ui::Ui& ui) { toolbar_strip(ui, in_, commands_); }
  // The returned function holds this fixture's address, so it must not be kept beyond the test.
  std::function<void(ui::Ui&)> drawer() {
    return [this](ui::Ui& ui) { draw(ui); };
  }
  DrumSession session_;
  ToolbarInput in_{&session_};
};

// The first frame has to come before the loop, since a label can be looked up only in a tree that
// a frame has built. Each click then runs its own frame, which clears the list first, so the
// emptiness check covers that click alone.
TEST_F(Toolbar, WithoutHitsTheTransportIsDisabledAndPushesNothing) {
  frame(drawer());
  for (const char* label : {"Play", "Stop", "Jump to Start / Loop A", "Export MIDI", "Quantize"}) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    EXPECT_FALSE(n->enabled) << label;
    click(label, drawer());
    EXPECT_TRUE(commands_.empty()) << label;
  }
}

TEST_F(Toolbar, EachControlPushesItsCommand) {
  onset::DrumScore score = onset::DrumScore::blank("Groove", 120.0f, 4);
  score.events.push_back({.id = "a", .timestampMs = 500});
  session_.score = score;
  in_.can_undo = in_.can_redo = true;
  struct Case {
    const char* label;
    std::size_t command;  // the variant index of the one command pushed
  };
  // These values serve only to yield their variant indices, so the test checks which command was
  // pushed and not its payload: a Seek to any position would pass. The order must match the
  // indices used in the table below.
  const editor::EditorCommand kinds[] = {
      cmd::TogglePlay{}, cmd::Stop{}, cmd::Seek{0}, cmd::ExportMidi{}, cmd::ToggleFollow{},
      cmd::ToggleGrid{}, cmd::Redo{}, cmd::Undo{},  cmd::Quantize{},   cmd::StartCapture{}};
  const Case cases[] = {{"Play", kinds[0].index()},
                        {"Stop", kinds[1].index()},
                        {"Jump to Start / Loop A", kinds[2].index()},
                        {"Export MIDI", kinds[3].index()},
                        {"Follow Playhead", kinds[4].index()},
                        {"Toggle Groove Grid", kinds[5].index()},
                        {"Redo", kinds[6].index()},
                        {"Undo", kinds[7].index()},
                        {"Quantize", kinds[8].index()},
                        {"Capture", kinds[9].index()}};
  frame(drawer());
  // No command is carried out, so clicking Play doesn't start playback and the later labels don't
  // depend on the earlier clicks. The frame that ends each round redraws the strip without a click
  // before the next label is looked up.
  for (const Case& c : cases) {
    click(c.label, drawer());
    ASSERT_EQ(commands_.size(), 1u) << c.label;
    EXPECT_EQ(commands_[0].index(), c.command) << c.label;
    frame(drawer());
  }
  // A running job keeps Quantize and the source controls from acting.
  in_.job_running = true;
  // Redraws with the job flag set, so that the clicks below meet controls drawn in that state.
  frame(drawer());
  for (const char* label : {"Quantize", "Capture"}) {
    click(label, drawer());
    EXPECT_TRUE(commands_.empty()) << label;
  }
}

// The fixture's own screen is 1400 wide, so the narrow half needs a second harness, set up the
// same way at 819, one below the narrow edge. The capture half goes back to the fixture's wide
// harness.
TEST_F(Toolbar, NarrowStripDropsStopAndTheCaptureShowsItsStopButton) {
  ui::Harness narrow({819.0f, 120.0f});
  narrow.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(narrow.ctx());
  narrow.ctx().enable_accessibility(true);
  narrow.step(drawer());
  EXPECT_EQ(narrow.access_node_by_label("Stop"), nullptr);
  EXPECT_NE(narrow.access_node_by_label("Play"), nullptr);
  // Compact: Transcribe is an icon named by its hover text.
  EXPECT_NE(narrow.access_node_by_label("Host track file unavailable; use Capture on this track"),
            nullptr);

  in_.capture = {true, true, 0.0, 12};
  frame(drawer());
  click("Stop (12)", drawer());
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<cmd::StopCapture>(commands_[0]));
  EXPECT_EQ(node("Capture"), nullptr);
}

TEST_F(Toolbar, ChoosingAGridPushesIt) {
  // The select takes two clicks: the first, on the shown value, opens it, and the second picks an
  // entry. The frame between them draws the open list so that 1/32 can be found. Only the second
  // click's commands are left to check.
  session_.options.quantization = "1/12";  // not a choice: the select shows 1/8
  frame(drawer());
  ASSERT_NE(node("1/8"), nullptr);
  click("1/8", drawer());
  frame(drawer());
  click("1/32", drawer());
  ASSERT_EQ(commands_.size(), 1u);
  const auto* set = std::get_if<cmd::SetQuantizeGrid>(&commands_[0]);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->grid, QuantizeGrid::thirty_second);
}

}  // namespace
}  // namespace zephyne::workspace
