// Whole editor frames at 1400 x 900 drawn through the toolkit and rasterized: the
// workspace with the score over the Groove Grid, the about dialog's legend and the
// tempo dialog. The pictures are kept to look at.

#include <gtest/gtest.h>

#include "ostrel/notation/staff/music_glyph.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "view_fixture.h"
#include "views/score/paint/score_paint.h"
#include "views/shell/editor_root.h"

namespace zephyne::editor {
namespace {

// Frames enough for a dialog's enter motion to end.
constexpr int kSettled = 40;

// Runs the whole editor loop, not just a drawing: commands pushed in a frame are carried out after
// it and show in the next frame's snapshot. It also gathers what the rasterizer needs to paint the
// last frame by itself.
class WorkspacePixels : public testing::ViewFrames {
 protected:
  WorkspacePixels() { ostrel::notation::score_music_font(h_.ctx()); }
  void frames(int count = 3) {
    for (int i = 0; i < count; ++i) {
      state_.take_snapshot();
      frame([&](ui::Ui& ui) { show_editor_root(ui, state_, "VST3", commands_); });
      const ui::FrameOutput& out = h_.output();
      // A frame's output lists only the textures set in that frame. The glyphs of an early frame
      // may still be in use in the last one, so the updates of all frames are kept, in order.
      textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
      state_.handle(commands_);
    }
  }
  ostrel::testing::FramePixels pixels() {
    // Works on a copy of the last output and swaps in the gathered texture updates, leaving the
    // harness's own output as it was.
    ui::FrameOutput out = h_.output();
    out.textures.set = textures_;
    return ostrel::testing::render_frame_pixels(out, 1400, 900,
                                                ostrel::Theme::for_ctx(h_.ctx()).background);
  }
  // Carries out a command without drawing; its effect shows only after the next call of frames.
  void run(EditorCommand c) {
    std::vector<EditorCommand> list{std::move(c)};
    state_.handle(list);
  }
  // Pixels of exactly `colour` in the band of rows right of the lane header.
  static std::size_t colour_in_band(const ostrel::testing::FramePixels& px, ui::Rect lane,
                                    ui::Color32 colour) {
    std::size_t n = 0;
    // The lane header's bounds give the rows. The columns start 4 pixels past its right edge,
    // which keeps the header's own ink out of the count, and run to the picture's right side.
    for (auto y = static_cast<std::uint32_t>(lane.min.y);
         y < static_cast<std::uint32_t>(lane.max.y); ++y)
      for (auto x = static_cast<std::uint32_t>(lane.max.x) + 4; x < px.width; ++x) {
        const auto p = px.at(x, y);
        // Each channel may be off by up to 5, so a red of 200 matches 195 to 205.
        if (std::abs(p[0] - colour.r) < 6 && std::abs(p[1] - colour.g) < 6 &&
            std::abs(p[2] - colour.b) < 6)
          ++n;
      }
    return n;
  }
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
};

// Kicks fall at 0, 500 and so on to 7500 ms, with a closed hat 250 ms after each, which makes
// sixteen hits in each of two lanes. Crash and Snare get none and must show nothing in their own
// colours.
TEST_F(WorkspacePixels, TheGridPaintsEachHitInItsPiecesLane) {
  onset::DrumScore score = onset::DrumScore::blank("Pixel Groove", 120.0f, 4);
  for (std::uint64_t i = 0; i < 16; ++i) {
    score.events.push_back(
        {.id = "k" + std::to_string(i), .timestampMs = i * 500, .piece = onset::DrumPiece::kick});
    score.events.push_back({.id = "h" + std::to_string(i),
                            .timestampMs = i * 500 + 250,
                            .piece = onset::DrumPiece::closed_hat});
  }
  score.normalize();
  load(std::move(score));
  run(cmd::ToggleGrid{});
  frames();
  const ostrel::testing::FramePixels px = pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "zephyne_workspace_1400.png"));
  const bool dark = ostrel::Theme::for_ctx(h_.ctx()).dark;
  struct Case {
    const char* lane;
    onset::DrumPiece piece;
    bool hits;
  };
  const Case cases[] = {{"Kick", onset::DrumPiece::kick, true},
                        {"Closed Hi-Hat", onset::DrumPiece::closed_hat, true},
                        {"Crash", onset::DrumPiece::crash, false},
                        {"Snare", onset::DrumPiece::snare, false}};
  for (const Case& c : cases) {
    const ui::AccessNode* lane = node(c.lane);
    ASSERT_NE(lane, nullptr) << c.lane;
    const std::size_t inked = colour_in_band(px, lane->bounds, score::piece_color(c.piece, dark));
    // Sixteen is a floor of one matching pixel per hit, not an exact count, so changes in the
    // diamonds' size or smoothing don't break the test.
    if (c.hits)
      EXPECT_GE(inked, 16u) << c.lane;  // each of the sixteen diamonds' outlines
    else
      EXPECT_EQ(inked, 0u) << c.lane;
  }
}

// Each dialog gets the full settling run before its picture is taken. The about dialog is closed
// by hand, and the new score is loaded before the tempo dialog is opened, so the command meets the
// 96 BPM score.
TEST_F(WorkspacePixels, TheAboutAndTempoDialogsShowTheirContents) {
  run(cmd::OpenAbout{});
  frames(kSettled);
  EXPECT_TRUE(ostrel::testing::write_frame_png(pixels(), "zephyne_about.png"));
  EXPECT_NE(node("KEYBOARD SHORTCUTS"), nullptr);
  state_.set_dialog(Dialog::None);

  onset::DrumScore score = onset::DrumScore::blank("Groove", 96.0f, 4);
  load(std::move(score));
  run(cmd::OpenTempoDialog{});
  frames(kSettled);
  EXPECT_TRUE(ostrel::testing::write_frame_png(pixels(), "zephyne_tempo_dialog.png"));
  for (const char* label : {"4/4", "12/8", "80", "140", "Apply", "Cancel"})
    EXPECT_NE(node(label), nullptr) << label;
}

}  // namespace
}  // namespace zephyne::editor
