// The start screen's outcomes and the dialog it draws.

#include "views/workspace/start_screen.h"

#include <gtest/gtest.h>

#include "views/shell/editor_catalog.h"
#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

using Decision = ostrel::StartupDecision;
using Kind = Decision::Kind;

// Feeds start-screen decisions straight to apply_start_decision, then draws the dialog and clicks
// it to run the same kind of outcome through the interface. An outcome shows in two places: the
// view's start_screen flag, which says whether the dialog stays, and the command list, which gets
// one request or none. The two are separate, since the demo and close decisions hide the dialog
// without queuing anything.
TEST(StartScreen, OutcomesHideTheScreenAndAppendTheirRequest) {
  struct Case {
    Decision decision;
    bool hidden;
    // Without a tag the decision must leave the command list empty, whether or not the screen
    // hides.
    std::optional<CommandTag> tag;
    command::FileChoice file = command::FileChoice::VocalAudio;          // of a ChooseFile
    command::DocumentAction action = command::DocumentAction::LoadDemo;  // of a DocumentRequest
  };
  using command::DocumentAction;
  using command::FileChoice;
  const Case cases[] = {
      {{Kind::Action, "audio"}, true, CommandTag::ChooseFile, FileChoice::VocalAudio},
      {{Kind::Action, "project"}, true, CommandTag::ChooseFile, FileChoice::Project},
      {{Kind::Action, "mic"}, true, CommandTag::RecordMicrophone},
      {{Kind::Action, "blank"}, false, std::nullopt},
      {{Kind::Secondary, ""}, true, std::nullopt},  // demo
      {{Kind::Primary, ""}, true, std::nullopt},    // close
      {{Kind::None, ""}, false, std::nullopt},
      {{Kind::ClearRecent, ""}, false, std::nullopt},
      {{Kind::OpenRecent, "/v/take.ludmark"},
       true,
       CommandTag::DocumentRequest,
       {},
       DocumentAction::OpenProject},
      {{Kind::OpenRecent, "/v/take.wav"},
       true,
       CommandTag::DocumentRequest,
       {},
       DocumentAction::OpenAudio},
      {{Kind::OpenRecent, "/v/take.LUDMARK"},
       true,
       CommandTag::DocumentRequest,
       {},
       DocumentAction::OpenAudio},
      {{Kind::OpenRecent, "/v/other.wav"}, false, std::nullopt},
  };
  EditorSnapshot s;
  // A recent path is acted on only if it is in this list, so "/v/other.wav" changes nothing. The
  // ending is matched by case: take.ludmark opens as a project, but take.LUDMARK as audio.
  s.recent_files = {"/v/take.ludmark", "/v/take.wav", "/v/take.LUDMARK"};
  for (const Case& c : cases) {
    WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
    PendingCommands commands;
    apply_start_decision(c.decision, s, v, commands);
    EXPECT_EQ(v.start_screen, !c.hidden) << c.decision.text;
    // This has to be an ASSERT, because commands[0] is read below.
    ASSERT_EQ(commands.size(), c.tag ? 1u : 0u) << c.decision.text;
    if (!c.tag) continue;
    EXPECT_EQ(commands[0].tag(), static_cast<std::uint8_t>(*c.tag));
    // get gives null for a command of another type, so only the check that fits the case runs.
    if (const auto* f = commands[0].get<command::ChooseFile>()) {
      EXPECT_EQ(f->file, c.file);
    }
    if (const auto* d = commands[0].get<command::DocumentRequest>()) {
      EXPECT_EQ(d->kind, c.action);
      EXPECT_EQ(d->path, c.decision.text);
    }
  }
}

// Expected texts come from the catalogue by key, so the same checks serve both languages.
TEST(StartScreen, DrawsTheDialogInTheLanguageAndActsOnAClick) {
  for (const Language language : {Language::English, Language::German}) {
    testing::ViewFrame f({900, 700});
    EditorSnapshot s;
    WorkspaceViewState v = WorkspaceViewState::initial(language);
    PendingCommands commands;
    const auto build = [&](ui::Ui& ui) { start_screen(ui, s, v, commands); };
    for (int i = 0; i < 3; ++i) f.frame(build);
    for (const std::string_view key :
         {"start.subtitle", "start.hint", "start.demo", "file.open_audio", "file.record_mic"})
      EXPECT_GE(testing::texts_with(f, editor_text(language, key)), 1u) << key;
    EXPECT_GE(testing::texts_with(f, "Ludmark"), 1u);
    EXPECT_GE(testing::texts_with(f, "0.1.4"), 1u);
    const auto px = f.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, language == Language::German ? "ludmark-start-de.png" : "ludmark-start.png"));
    const ui::AccessNode* open = f.node(editor_text(language, "file.open_audio"));
    ASSERT_NE(open, nullptr);
    // A node in the access tree does not prove that anything was painted, so the button's area
    // must also hold more than 30 inked pixels.
    EXPECT_GT(testing::inked(px, open->bounds, f.theme.background), 30u);

    // The node's bounds are read before the next frame is built, as that frame replaces the tree.
    f.h.click_at(open->bounds.center());
    f.frame(build);
    EXPECT_FALSE(v.start_screen);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].get<command::ChooseFile>()->file, command::FileChoice::VocalAudio);
    // Hidden: nothing is drawn and nothing more is processed.
    f.frame(build);
    EXPECT_EQ(testing::texts_with(f, editor_text(language, "start.subtitle")), 0u);
    // The count is still 1 after the extra frame, so the click was not handled twice.
    EXPECT_EQ(commands.size(), 1u);
  }
}

}  // namespace
}  // namespace ludmark::editor
