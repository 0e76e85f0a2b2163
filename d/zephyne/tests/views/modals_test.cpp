// The modal host: which dialog each kind draws, what closing and the about dialog's
// shortcuts action leave open, the tempo dialog's buttons and Apply, and the legend.

#include "views/shell/modals.h"

#include <gtest/gtest.h>

#include "view_fixture.h"
#include "views/shell/catalog.h"

namespace zephyne::editor {
namespace {

// Draws the modal host alone and doesn't handle what it pushes, so a test can inspect commands_
// while the score stays as it was loaded.
class Modals : public testing::ViewFrames {
 protected:
  std::function<void(ui::Ui&)> drawer() {
    return [this](ui::Ui& ui) { modal_host(ui, state_, commands_); };
  }
  void settle() {
    for (int i = 0; i < 3; ++i) frame(drawer());
  }
  // Uses a list of its own, so the command that opens the dialog never shows up in commands_,
  // which the tests check for what the dialog pushes.
  void open(EditorCommand c) {
    std::vector<EditorCommand> list{std::move(c)};
    state_.handle(list);
    settle();
  }
  // The tempo of 100 differs from 120, the value an invalid tempo falls back to, so a dialog
  // filled from the score can be told apart from that fallback.
  void with_score() {
    onset::DrumScore score = onset::DrumScore::blank("Groove", 100.0f, 4);
    score.events.push_back({.id = "a", .timestampMs = 500});
    load(std::move(score));
  }
};

// The command is handled but leaves no dialog set, and no node with the dialog's title is drawn.
TEST_F(Modals, WithoutAScoreTheTempoDialogDoesNotOpen) {
  open(cmd::OpenTempoDialog{});
  EXPECT_EQ(state_.dialog(), Dialog::None);
  EXPECT_EQ(node("Tempo & Time Signature"), nullptr);
}

TEST_F(Modals, TheAboutShortcutsActionReplacesItAndClosingLeavesNone) {
  open(cmd::OpenAbout{});
  ASSERT_EQ(state_.dialog(), Dialog::About);
  click("KEYBOARD SHORTCUTS", drawer());
  settle();
  EXPECT_EQ(state_.dialog(), Dialog::Shortcuts);
  EXPECT_NE(node("Score & Groove Editing"), nullptr);  // a category chip
  click("Close", drawer());
  settle();
  // Closing the shortcuts leads to no dialog at all, not back to the about dialog that opened
  // them.
  EXPECT_EQ(state_.dialog(), Dialog::None);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(Modals, QuickTempoAndMeterButtonsChangeOnlyTheDialogUntilApply) {
  with_score();
  open(cmd::OpenTempoDialog{});
  ASSERT_EQ(state_.dialog(), Dialog::TempoMeter);
  // The dialog edits its own copy of the tempo and meter, filled from the score on opening. The
  // quick buttons write to that copy, so Cancel has nothing to undo in the score.
  EXPECT_EQ(state_.tempo_dialog().tempo, 100.0f);
  click("106", drawer());
  EXPECT_EQ(state_.tempo_dialog().tempo, 106.0f);
  EXPECT_EQ(state_.dialog(), Dialog::TempoMeter);  // still open
  click("7/8", drawer());
  EXPECT_EQ(state_.tempo_dialog().numerator, 7);
  EXPECT_EQ(state_.tempo_dialog().denominator, 8);
  click("Cancel", drawer());
  EXPECT_EQ(state_.dialog(), Dialog::None);
  EXPECT_TRUE(commands_.empty());
  EXPECT_EQ(state_.snapshot().score->timeSignature, (onset::TimeSignature{4, 4}));
}

TEST_F(Modals, ApplySendsTheTempoClampedAndCloses) {
  with_score();
  open(cmd::OpenTempoDialog{});
  // Written straight into the dialog's copy to get a value above the range. It is limited to 260
  // when Apply builds the command.
  state_.tempo_dialog().tempo = 300.0f;  // as typed into the field
  settle();
  click("Apply", drawer());
  ASSERT_EQ(commands_.size(), 1u);
  const auto& sent = std::get<cmd::SetTempoMeter>(commands_[0]);
  EXPECT_EQ(sent.bpm, 260.0f);
  EXPECT_EQ(sent.numerator, 4);
  EXPECT_EQ(state_.dialog(), Dialog::None);
  // NaN needs a rule of its own, since comparisons with it are false and a plain clamp would let
  // it through. It becomes 120, while 12 is merely raised to the minimum of 40.
  EXPECT_EQ(tempo_apply_command({NAN, 3, 4}).bpm, 120.0f);
  EXPECT_EQ(tempo_apply_command({12.0f, 3, 4}).bpm, 40.0f);
}

TEST(NotationLegend, ColumnsStartWithCrashAndMidTomAndOnlyNamesFollowTheLanguage) {
  const LegendColumns en = notation_legend(base::Language::English);
  EXPECT_EQ(en[0][0].name, "Crash");
  EXPECT_EQ(en[0][0].code, "CR");
  EXPECT_EQ(en[1][0].name, "Mid Tom");
  EXPECT_EQ(en[1][0].code, "MT");
  struct Case {
    onset::DrumPiece piece;
    const char* position;
  };
  // Every position as the legend tells it, from the painter's staff steps.
  const Case cases[] = {{onset::DrumPiece::kick, "Space 1 (\u25CF)"},
                        {onset::DrumPiece::snare, "Space 3 (\u25CF)"},
                        {onset::DrumPiece::closed_hat, "Above line 5 (\u00D7)"},
                        {onset::DrumPiece::open_hat, "Above line 5 (\u00D7)"},
                        {onset::DrumPiece::pedal_hat, "Below line 1 (\u00D7)"},
                        {onset::DrumPiece::ride, "Line 5 (\u00D7 / \u25C7)"},
                        {onset::DrumPiece::crash, "Ledger above (\u00D7)"},
                        {onset::DrumPiece::low_tom, "Space 2 (\u25CF)"},
                        {onset::DrumPiece::mid_tom, "Line 4 (\u25CF)"},
                        {onset::DrumPiece::high_tom, "Space 4 (\u25CF)"}};
  const LegendColumns ja = notation_legend(base::Language::Japanese);
  for (const Case& c : cases) {
    bool found = false;
    // Cells are searched by piece, so the table above needn't follow the legend's layout. The
    // English and Japanese legends are compared at the same column and row, which requires both to
    // place the pieces alike.
    for (std::size_t col = 0; col < 2; ++col)
      for (std::size_t row = 0; row < 5; ++row) {
        if (ja[col][row].piece != c.piece) continue;
        found = true;
        EXPECT_EQ(ja[col][row].position, c.position);
        EXPECT_EQ(ja[col][row].code, en[col][row].code);
        EXPECT_EQ(ja[col][row].name,
                  zephyne_text(base::Language::Japanese, onset::piece_info(c.piece).label_key));
        EXPECT_NE(ja[col][row].name, en[col][row].name);
      }
    // Without this check, a piece absent from the legend would pass unnoticed, because the loop
    // would simply skip every cell.
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace zephyne::editor
