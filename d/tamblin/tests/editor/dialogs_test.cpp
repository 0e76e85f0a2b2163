// The error toast, the About dialog and the export dialog on headless frames: what
// they show and the commands their decisions append.

#include "views/dialogs.h"

#include <gtest/gtest.h>

#include "support/kit_harness.h"
#include "ui/area.h"
#include "ui/ui.h"

namespace tamblin::views {
namespace {

using base::Language;
using editor::command_code;
namespace command = editor::command;

// The model points at the snapshot held beside it, so a change a test makes to the snapshot is
// seen by the next frame without setting the model again.
struct Dialogs : ::testing::Test {
  ostrel::testing::KitHarness k{{800.0f, 600.0f}};
  editor::EditorSnapshot snapshot;
  WorkspaceModel model;
  WorkspaceState workspace;
  CommandList commands;

  void SetUp() override {
    k.h.ctx().enable_accessibility(true);
    model.snapshot = &snapshot;
    model.language = Language::English;
  }
  // The list is emptied before every frame, so afterwards it holds the commands of the last frame
  // only. With n above 1, whatever the earlier frames sent is gone.
  void frames(const std::function<void(ui::Ui&)>& draw, int n = 1) {
    for (int i = 0; i < n; ++i) {
      commands.clear();
      k.step(draw);
      k.h.advance(0.5);  // past the entrance motion
    }
  }
  // Draws exactly one frame after the click, so the commands that the click caused are still in
  // the list on return. A missing label ends this function but not the test that called it.
  void click(std::string_view label, const std::function<void(ui::Ui&)>& draw) {
    const ui::AccessNode* node = k.h.access_node_by_label(label);
    ASSERT_TRUE(node) << label;
    k.h.click_at(node->bounds.center());
    frames(draw);
  }
  // Only the paths are set and no files are created; a stem counts as present once it has a path.
  void with_stems() {
    for (const StemKind kind : kAllStemKinds)
      snapshot.session.stemPaths.set(kind, "/stems/" + std::string(stem_kind_name(kind)));
  }
};

TEST_F(Dialogs, TheToastNarrowsToTheEditorAndReportsItsDismissal) {
  const auto draw = [&](ui::Ui& ui) {
    show_error_toast(ui, "Disk full", Language::English, commands);
  };
  // At 250 the card leaves 16 points on each side, giving 218. At 180 that would leave 148, so the
  // minimum of 160 holds, and at 800 the width stops at 328.
  for (const auto& [screen, width] :
       {std::pair{250.0f, 218.0f}, {180.0f, 160.0f}, {800.0f, 328.0f}}) {
    k.h.set_screen_size({screen, 400.0f});
    frames(draw, 3);
    const auto area = k.h.ctx().memory().read<ui::AreaState>(ui::Id::from("tamblin-toast-stack"));
    ASSERT_TRUE(area && area->size) << screen;
    // Accepts the card's width plus up to 2 points, which leaves room for the outline.
    EXPECT_NEAR(area->size->x, width + 1.0f, 1.0f) << screen << " (the card's outline outside)";
    // Whatever the width, the toast's lower right corner stays 36 points above the bottom and 16
    // from the right edge.
    EXPECT_FLOAT_EQ(area->pos.y + area->size->y, 400.0f - 36.0f) << screen;
    EXPECT_FLOAT_EQ(area->pos.x + area->size->x, screen - 16.0f) << screen;
  }
  EXPECT_TRUE(commands.empty());
  click("Dismiss", draw);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(command_code(commands[0]), command::DismissNotice::kCode);
}

TEST_F(Dialogs, AboutNamesTheBuildsFormatsAndClosesOnce) {
  const auto draw = [&](ui::Ui& ui) { show_about_dialog(ui, model, workspace, commands); };
  // Both kinds of build go through the same view in turn; only the line of formats differs.
  for (const auto& [hosted, line] :
       {std::pair{true, "VST3 / AU"}, std::pair{false, "Standalone + VST3"}}) {
    model.hosted = hosted;
    workspace.about_open = true;
    frames(draw, 3);
    EXPECT_EQ(k.texts_shown(line), 1u) << hosted;
    EXPECT_EQ(k.texts_shown("Tamblin"), 1u);
    EXPECT_EQ(k.texts_shown("v0.2.4"), 1u);
    EXPECT_EQ(k.texts_shown("Keyboard Shortcuts"), 1u) << "the shortcuts sheet below";
  }
  click("Close", draw);
  // The dialog clears its own flag as well as sending the command. The next frame therefore draws
  // nothing and cannot send the command a second time.
  EXPECT_FALSE(workspace.about_open) << "cleared before the command is carried out";
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_FALSE(std::get<command::ShowAbout>(commands[0]).open);
  frames(draw);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(k.texts_shown("Tamblin"), 0u);
}

// The facts a bug report needs leave the About view through its copy button.
TEST_F(Dialogs, AboutCopiesVersionBuildAndPlatform) {
  bool copied = false;
  const auto draw = [&](ui::Ui& ui) {
    // Assigned anew in each frame, so it tells only whether the latest frame copied.
    copied = show_about_content(ui, stem_player_about(Language::English, false),
                                ostrel::Theme::for_ui(ui), Language::English, false);
  };
  frames(draw, 2);
  EXPECT_FALSE(copied);
  EXPECT_EQ(k.texts_shown("Official Direct Release \u00B7 Linux \u00B7 x86_64"), 1u);
  const ui::AccessNode* copy = k.h.access_node_by_label("Copy Info");
  ASSERT_NE(copy, nullptr);
  k.h.click_at(copy->bounds.center());
  // Steps the harness directly because the copied text is in this frame's output, which the
  // fixture's frames does not return.
  const ui::FrameOutput& out = k.step(draw);
  EXPECT_TRUE(copied);
  EXPECT_EQ(out.platform.copied_text,
            "Tamblin v0.2.4\nBuild: Official Direct Release\nPlatform: Linux \u00B7 x86_64");
}

TEST_F(Dialogs, ExportWithoutStemsSendsTheFullMix) {
  workspace.export_choices.open = true;
  snapshot.session.pitchShift = 0.0f;
  const auto draw = [&](ui::Ui& ui) { show_export_dialog(ui, model, workspace, commands); };
  frames(draw, 3);
  EXPECT_FALSE(k.h.access_node_by_label("Match Mixer")) << "no stems section";
  EXPECT_EQ(k.texts_shown("Speed 1.00\u00D7 \u00B7 Pitch +0 st"), 1u);
  click("MP3 \u00B7 256 kbps", draw);
  // The format is stored as soon as it is clicked, but nothing is sent until the export button is
  // used.
  EXPECT_TRUE(workspace.export_choices.mp3);
  click("Export\u2026", draw);
  ASSERT_EQ(commands.size(), 1u);
  // Refers into the command list, so no further frame may be drawn while it is in use.
  const ExportRequest& sent = std::get<command::RequestExport>(commands[0]).request;
  // An empty list of stems is how the request asks for the full mix.
  EXPECT_TRUE(sent.includeStems.empty());
  EXPECT_EQ(sent.format, "mp3");
  EXPECT_FALSE(workspace.export_choices.open);
}

TEST_F(Dialogs, MatchMixerTicksTheAudibleStemsAndOnlyFilesAreSent) {
  with_stems();
  snapshot.session.stem_state_mut(StemKind::Bass).soloed = true;
  workspace.export_choices.open = true;
  const auto draw = [&](ui::Ui& ui) { show_export_dialog(ui, model, workspace, commands); };
  frames(draw, 3);
  click("Match Mixer", draw);
  // With one stem soloed, only that stem is audible, so Bass alone is ticked, at index 2.
  EXPECT_EQ(workspace.export_choices.stems,
            (std::array<bool, 6>{false, false, true, false, false, false}));

  // Without a solo the mutes decide: Vocals and Other drop out at the two ends of the array, and
  // the four between them stay ticked.
  snapshot.session.stem_state_mut(StemKind::Bass).soloed = false;
  snapshot.session.stem_state_mut(StemKind::Vocals).muted = true;
  snapshot.session.stem_state_mut(StemKind::Other).muted = true;
  frames(draw);
  click("Match Mixer", draw);
  EXPECT_EQ(workspace.export_choices.stems,
            (std::array<bool, 6>{false, true, true, true, true, false}));

  // The ticked stems lose their files: nothing left to export.
  for (const StemKind kind :
       {StemKind::Drums, StemKind::Bass, StemKind::Guitar, StemKind::Keyboard})
    snapshot.session.stemPaths.set(kind, std::nullopt);
  // Vocals and Other still have files but are not ticked, and the ticked four have none, so no
  // stem is both.
  EXPECT_FALSE(export_allowed(workspace.export_choices, model));
  snapshot.session.stemPaths.set(StemKind::Guitar, "/stems/guitar");
  EXPECT_TRUE(export_allowed(workspace.export_choices, model));
  // Four ticks remain, yet only Guitar has a file, so it alone is sent.
  const ExportRequest sent = export_request(workspace.export_choices, model).request;
  EXPECT_EQ(sent.includeStems,
            (std::vector<std::string>{std::string(stem_kind_name(StemKind::Guitar))}));
  EXPECT_EQ(sent.format, "wav");
}

TEST_F(Dialogs, TrimHoldsOnlyWithALoopAndDismissingSendsNothing) {
  snapshot.session.loopRegion = LoopRegion{1000, 5000, true};
  workspace.export_choices.open = true;
  const auto draw = [&](ui::Ui& ui) { show_export_dialog(ui, model, workspace, commands); };
  frames(draw, 3);
  click("Trim export to A/B loop region", draw);
  EXPECT_TRUE(workspace.export_choices.trim_to_loop);
  EXPECT_TRUE(export_request(workspace.export_choices, model).request.trimToLoop);
  // The request combines the choice with the loop as it is at that moment. Removing the loop turns
  // trimming off there without touching the stored choice, which would count again if a loop came
  // back.
  snapshot.session.loopRegion.reset();
  EXPECT_FALSE(export_request(workspace.export_choices, model).request.trimToLoop);
  EXPECT_TRUE(workspace.export_choices.trim_to_loop) << "the stored choice stays";

  // Closing also clears the open flag, but unlike an export it adds no command.
  click("Close", draw);
  EXPECT_TRUE(commands.empty());
  EXPECT_FALSE(workspace.export_choices.open);
}

// A positive pitch gets a plus sign. For German only the number is checked, for its decimal comma,
// so the wording around it may change freely.
TEST(ExportSummary, SignsThePitchAndLocalisesTheSpeed) {
  EXPECT_EQ(export_summary(Language::English, 1.25, 2.0f), "Speed 1.25\u00D7 \u00B7 Pitch +2 st");
  EXPECT_EQ(export_summary(Language::English, 1.0, -3.0f), "Speed 1.00\u00D7 \u00B7 Pitch -3 st");
  EXPECT_NE(export_summary(Language::German, 0.75, 0.0f).find("0,75\u00D7"), std::string::npos);
}

}  // namespace
}  // namespace tamblin::views
