// The overlay layer: which one surface a frame shows, the welcome popup's decisions and
// its record, the unsaved-changes question, the loading dialog and the save choice.
#include "views/overlays/overlay_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ostrel/i18n/window.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"
#include "views/editor_fixture.h"
#include "views/overlays/keep_version.h"
#include "views/overlays/overlay_scene.h"
#include "views/preferences/settings_sheet.h"

namespace nattle::views {
namespace {

using Kind = EditorActionKind;
using picker::DialogPurpose;
using testing::OverlayScene;

// Most rows set several candidates at once and expect the one that ranks higher. From the top:
// failure, unsaved changes, preset dialog, loading, welcome. A waiting save in turn hides the
// settings and export sheets.
TEST(OverlayLayer, ShowsOnlyTheFirstSurfaceThatApplies) {
  struct Case {
    std::string_view name;
    void (*set)(UiFlags&, OverlayModel&);
    OverlaySurface shown;
  };
  const Case cases[] = {
      {"nothing", [](UiFlags&, OverlayModel&) {}, OverlaySurface::None},
      {"failure over welcome",
       [](UiFlags& f, OverlayModel&) {
         // Three candidates at once: the failure outranks the unsaved question as well as the
         // welcome popup.
         f.failure = "Finish the current task first";
         f.welcome_open = true;
         f.unsaved_prompt = UnsavedPrompt::Closing;
       },
       OverlaySurface::Failure},
      {"unsaved over preset dialog",
       [](UiFlags& f, OverlayModel& m) {
         f.unsaved_prompt = UnsavedPrompt::OpeningOther;
         m.preset_dialog_open = true;
       },
       OverlaySurface::UnsavedChanges},
      {"preset dialog over loading",
       [](UiFlags&, OverlayModel& m) {
         m.preset_dialog_open = true;
         m.job_title = "Open project";
       },
       OverlaySurface::PresetDialog},
      {"loading over welcome",
       [](UiFlags& f, OverlayModel& m) {
         m.job_title = "Open audio";
         f.welcome_open = true;
       },
       OverlaySurface::Loading},
      {"welcome over settings",
       [](UiFlags& f, OverlayModel&) {
         f.welcome_open = true;
         f.settings_open = true;
       },
       OverlaySurface::Welcome},
      {"a waiting save hides settings and export",
       [](UiFlags& f, OverlayModel&) {
         // Settings and export share one surface and could both be open, so the waiting save has
         // to hide the pair.
         f.settings_open = true;
         f.export_open = true;
         f.save_choice = SaveChoice::SaveAs;
       },
       OverlaySurface::SaveChoice},
      {"export alone", [](UiFlags& f, OverlayModel&) { f.export_open = true; },
       OverlaySurface::Sheets},
  };
  for (const Case& c : cases) {
    // A new scene for each row, so no flag from the row before can decide the result.
    OverlayScene s;
    c.set(s.flags, s.model);
    s.frame();
    EXPECT_EQ(s.shown, c.shown) << c.name;
  }
}

TEST(OverlayLayer, DismissedFailureGivesWayToTheWelcomeNextFrame) {
  OverlayScene s;
  s.flags.failure = "Finish the current task first";
  s.flags.welcome_open = true;
  s.settle();
  EXPECT_TRUE(s.painted("Finish the current task first"));
  EXPECT_FALSE(s.painted("Start a mix"));
  // Closing clears just the failure. The welcome flag stayed set underneath, which is why the next
  // frame can show the popup without a new request.
  s.click("Close");
  EXPECT_FALSE(s.flags.failure);
  EXPECT_TRUE(s.flags.welcome_open);
  // One frame is enough to choose the surface; its texts are checked after the scene has settled.
  s.frame();
  EXPECT_EQ(s.shown, OverlaySurface::Welcome);
  s.settle();
  EXPECT_TRUE(s.painted("Start a mix"));
}

TEST(OverlayLayer, SettingsIsDrawnBeforeExport) {
  OverlayScene s;
  s.flags.settings_open = true;
  s.flags.export_open = true;
  s.settle();
  // The strings come in paint order, so an earlier position means drawn underneath.
  const std::vector<std::string> strings = s.f.strings();
  const auto settings = std::find(strings.begin(), strings.end(), "Settings");
  const auto exports = std::find(strings.begin(), strings.end(), "Export");
  // A missing text would give end(), which compares as later than any other position, so both must
  // be found before the order means anything.
  ASSERT_NE(settings, strings.end());
  ASSERT_NE(exports, strings.end());
  EXPECT_LT(settings, exports);
}

// Each surface in the language of the frame: its own texts come from the plug-in
// catalog, its kit words from the kit, and no language shows a catalog key instead.
struct SurfaceTexts {
  // Appears in failure messages only, next to the language code.
  std::string_view name;
  // Puts the scene in the state that shows this surface, before its first frame.
  void (*set)(UiFlags&, OverlayModel&);
  // Texts expected when the frame is in German. For the other languages the test checks just that
  // no key shows through.
  std::vector<std::string_view> german;
};

// Export has two rows because a running preview replaces the choices on its sheet. The loading
// row's file name must appear untranslated, as it is the job's title.
const SurfaceTexts kSurfaceTexts[] = {
    {"settings",
     [](UiFlags& f, OverlayModel&) { f.settings_open = true; },
     {"Einstellungen", "Sprache", "Mix zur\u00fccksetzen", "Schlie\u00dfen"}},
    {"export",
     [](UiFlags& f, OverlayModel&) { f.export_open = true; },
     {"Exportieren", "16 Bit", "24 Bit", "32 Bit Gleitkomma"}},
    {"export during a preview",
     [](UiFlags& f, OverlayModel& m) {
       f.export_open = true;
       // With a preview running the sheet asks whether to keep the previewed sound or export the
       // user's own version.
       m.preview_running = true;
     },
     {"Diesen Sound behalten", "Meine Version exportieren"}},
    {"save choice",
     [](UiFlags& f, OverlayModel&) { f.save_choice = SaveChoice::Save; },
     {"Projekt speichern", "Diesen Sound behalten", "Meine Version speichern"}},
    {"welcome",
     [](UiFlags& f, OverlayModel&) { f.welcome_open = true; },
     {"Einen Mix beginnen", "Audio \u00f6ffnen", "Projekt \u00f6ffnen", "Demo ausprobieren",
      "Stereomix hierher ziehen"}},
    {"loading",
     [](UiFlags&, OverlayModel& m) { m.job_title = "Song.wav"; },
     {"Song.wav", "Audio wird gepr\u00fcft"}},
};

// A lookup that found no text shows its key: lower-case words joined by dots.
bool looks_like_key(std::string_view text) {
  // The whole text must match and needs at least one dot. "Song.wav" does not count because of its
  // capital, while an all lower-case "song.wav" would, so file names used in these scenes need a
  // capital.
  static const std::regex key("[a-z0-9_]+(\\.[a-z0-9_]+)+");
  return std::regex_match(text.begin(), text.end(), key);
}

TEST(OverlayTexts, EverySurfaceSpeaksTheFrameLanguage) {
  for (const SurfaceTexts& c : kSurfaceTexts) {
    for (std::size_t row = 0; row < kLanguageOrder.size(); ++row) {
      const ostrel::Language language = kLanguageOrder[row];
      OverlayScene s;
      // The language is set in the context, the frame and the model, all before the first frame,
      // so no part of the scene can paint in another one.
      ostrel::store_language(s.f.h.ctx(), language);
      s.f.set_language(language);
      s.model.language = language;
      c.set(s.flags, s.model);
      s.settle();
      for (const std::string& text : s.f.strings())
        EXPECT_FALSE(looks_like_key(text)) << c.name << " in " << language.code() << ": " << text;
      // The spelled-out texts below are German, so the other languages end here, after the key
      // check.
      if (language != ostrel::Language::German) continue;
      // Painted, or the accessible name of an icon button (the sheets' close).
      for (std::string_view text : c.german)
        EXPECT_TRUE(s.painted(text) || s.node(text) != nullptr) << c.name << ": " << text;
    }
  }
}

// A decision yields at most one action, and the return value says whether the popup closes. The
// two are independent: Primary closes without an action, and ClearRecent acts without closing.
TEST(WelcomeDecision, EachResultGivesItsActionAndClosesOrNot) {
  using Decision = ostrel::StartupDecision::Kind;
  // An opened project is passed on as its position in this list, so the second path gives index 1.
  const std::vector<std::string> recent{"/p/a.ntlproject", "/p/b.ntlproject"};
  struct Case {
    ostrel::StartupDecision decision;
    std::optional<Kind> action;
    bool closes;
    // These defaults fill rows that need no purpose or index; each is compared only for the action
    // kind that uses it.
    DialogPurpose purpose = DialogPurpose::OpenAudio;
    std::uint64_t index = 0;
  };
  // Matching is exact. "Project" with a capital is not "project" and opens the audio dialog, and a
  // path with a trailing slash is no entry of the list, so the popup closes without opening
  // anything.
  const Case cases[] = {
      {{Decision::Action, "project"}, Kind::OpenFileDialog, true, DialogPurpose::OpenProject},
      {{Decision::Action, "audio"}, Kind::OpenFileDialog, true, DialogPurpose::OpenAudio},
      {{Decision::Action, "Project"}, Kind::OpenFileDialog, true, DialogPurpose::OpenAudio},
      {{Decision::OpenRecent, "/p/b.ntlproject"}, Kind::OpenRecentProject, true, {}, 1},
      {{Decision::OpenRecent, "/p/b.ntlproject/"}, std::nullopt, true},
      {{Decision::ClearRecent, ""}, Kind::ClearRecentProjects, false},
      {{Decision::Secondary, ""}, Kind::OpenDemo, true},
      {{Decision::Primary, ""}, std::nullopt, true},
      {{Decision::None, ""}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::vector<EditorAction> actions;
    EXPECT_EQ(take_welcome_decision(c.decision, recent, actions), c.closes) << c.decision.text;
    // Must stop the test on a mismatch, because the lines below read the first action.
    ASSERT_EQ(actions.size(), c.action ? 1u : 0u) << c.decision.text;
    if (!c.action) continue;
    EXPECT_EQ(actions[0].kind, *c.action) << c.decision.text;
    if (*c.action == Kind::OpenFileDialog) {
      EXPECT_EQ(actions[0].purpose, c.purpose);
    }
    if (*c.action == Kind::OpenRecentProject) {
      EXPECT_EQ(actions[0].index, c.index);
    }
  }
}

TEST(WelcomePopup, ClearingKeepsItOpenAndTheDemoClosesIt) {
  OverlayScene s;
  s.recent = {"/home/u/mixes/first.ntlproject"};
  s.flags.welcome_open = true;
  s.settle();
  EXPECT_TRUE(s.painted("Drop a stereo mix here"));
  s.click("Clear");
  EXPECT_EQ(s.kinds(), std::vector{Kind::ClearRecentProjects});
  EXPECT_TRUE(s.flags.welcome_open);
  // The popup merely asks for the list to be cleared. The test empties it here in place of the
  // editor, and the next frame shows the popup without recent projects.
  s.recent.clear();
  s.frame();
  s.click("Try the demo");
  EXPECT_EQ(s.kinds(), std::vector{Kind::OpenDemo});
  EXPECT_FALSE(s.flags.welcome_open);
}

// Of the four combinations just one is a closing: open when the frame began and shut now. A popup
// that opens during the frame, or stays open, leaves no record.
TEST(WelcomePopup, OnlyAFrameThatClosesItRecordsItWasSeen) {
  struct Case {
    bool began_open, open_now, recorded;
  };
  const Case cases[] = {
      {true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    // The nattle folder does not exist yet, so loading must cope with a missing file and recording
    // must create the folder.
    const auto file = dir.path() / "nattle" / "editor-memory.json";
    auto memory = ostrel::PersistedMemory::load(file);
    // Having nothing to record counts as success, so this holds for all four rows.
    EXPECT_TRUE(record_welcome_seen(memory, c.began_open, c.open_now).has_value());
    // Nothing to record writes nothing.
    EXPECT_EQ(std::filesystem::exists(file), c.recorded);
    // Loaded again from disk, so the check does not rely on the object that was just changed. A
    // popup not yet seen has no flag at all, which differs from a stored false.
    EXPECT_EQ(ostrel::PersistedMemory::load(file).flag("nat.welcome"),
              c.recorded ? std::optional<bool>(true) : std::nullopt);
  }
}

TEST(WelcomePopup, ClosingFrameIsRememberedByANewContext) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "nattle" / "editor-memory.json";
  {
    // This scene and its context end with the block, before the second context reads the file.
    OverlayScene s;
    s.flags.welcome_open = true;
    s.settle();
    // Has to be read before the click, which clears the flag; read afterwards it would look as if
    // the popup had never been open.
    const bool began_open = s.flags.welcome_open;
    s.click("Try the demo");
    ASSERT_FALSE(s.flags.welcome_open);
    auto& memory = ostrel::persisted_memory(s.f.h.ctx(), file);
    ASSERT_TRUE(record_welcome_seen(memory, began_open, s.flags.welcome_open));
  }
  // A fresh context has nothing in memory, so the flag can come only from the file.
  ui::Harness next;
  EXPECT_EQ(ostrel::persisted_memory(next.ctx(), file).flag("nat.welcome"), true);
}

TEST(UnsavedQuestion, TitleLosesEveryTrailingMark) {
  struct Case {
    std::string_view title, shown;
  };
  const Case cases[] = {{"Song  \u2022  \u2022", "Song"},
                        {"Song  \u2022", "Song"},
                        {"Song \u2022", "Song \u2022"},
                        {"  \u2022", ""},
                        {"Demo", "Demo"}};
  for (const Case& c : cases) EXPECT_EQ(undecorated_title(c.title), c.shown) << c.title;
}

TEST(UnsavedQuestion, SavingIsOfferedOnlyWithAudioAndNoJob) {
  struct Case {
    double duration;
    bool job;
    bool can_save;
  };
  // The first two rows each break one condition: no audio, then a running job. The third meets
  // both.
  const Case cases[] = {{0.0, false, false}, {12.5, true, false}, {12.5, false, true}};
  for (const Case& c : cases) {
    OverlayScene s;
    s.flags.unsaved_prompt = UnsavedPrompt::OpeningOther;
    s.model.title = "Song  \u2022";
    s.model.duration = c.duration;
    s.model.job_running = c.job;
    s.settle();
    // The save button's wording follows the prompt: Save & Continue when opening something else,
    // Save & Close when closing.
    EXPECT_EQ(s.node("Save & Continue") != nullptr, c.can_save) << c.duration << c.job;
    // Keeping on editing must stay possible even when saving is not.
    EXPECT_NE(s.node("Keep Editing"), nullptr);
  }
}

TEST(UnsavedQuestion, AnswersMapToTheirActions) {
  struct Case {
    std::string_view button;
    Kind action;
  };
  const Case cases[] = {{"Save & Close", Kind::SaveProject},
                        {"Discard Changes", Kind::DiscardChanges},
                        {"Keep Editing", Kind::CancelPrompt}};
  for (const Case& c : cases) {
    OverlayScene s;
    s.flags.unsaved_prompt = UnsavedPrompt::Closing;
    s.model.title = "Song";
    // Without a duration above zero the save button would be missing and the first row could not
    // click it.
    s.model.duration = 30.0;
    s.settle();
    // Showing the question must not act by itself; an action comes from a click.
    EXPECT_TRUE(s.actions.empty());
    s.click(c.button);
    ASSERT_EQ(s.kinds(), std::vector{c.action}) << c.button;
    EXPECT_FALSE(s.actions[0].flag) << c.button;  // never a Save as
  }
}

TEST(LoadingDialog, CancelAppendsTheCancelOfTheJob) {
  OverlayScene s;
  // The title is what brings up the loading dialog, while the running flag and the fraction
  // describe the job behind it.
  s.model.job_title = "Open project";
  s.model.job_running = true;
  s.model.job_fraction = 0.4f;
  s.settle();
  EXPECT_TRUE(s.painted("Checking audio"));
  EXPECT_TRUE(s.actions.empty());
  s.click("Cancel");
  // Cancel appends a request and nothing else; stopping the job is left to whoever takes the
  // action.
  EXPECT_EQ(s.kinds(), std::vector{Kind::CancelFileJob});
}

// Keeping the sound puts ApplyEdit before ContinueSave, so the edit is in place when the save goes
// on. Saving the own version skips the edit. With no save waiting, either answer gives an empty
// list.
TEST(SaveChoice, AnswersKeepOrSaveOwnVersionWithTheWaitingKind) {
  struct Case {
    bool keep;
    SaveChoice waiting;
    std::vector<Kind> kinds;
    bool save_as;
  };
  const Case cases[] = {
      {true, SaveChoice::Save, {Kind::ApplyEdit, Kind::ContinueSave}, false},
      {false, SaveChoice::SaveAs, {Kind::ContinueSave}, true},
      {true, SaveChoice::SaveAs, {Kind::ApplyEdit, Kind::ContinueSave}, true},
      {true, SaveChoice::None, {}, false},
      {false, SaveChoice::None, {}, false},
  };
  for (const Case& c : cases) {
    const std::vector<EditorAction> actions = save_choice_actions(c.keep, c.waiting);
    std::vector<Kind> kinds;
    for (const EditorAction& a : actions) kinds.push_back(a.kind);
    EXPECT_EQ(kinds, c.kinds);
    // back() needs a list that is not empty. The last action is the ContinueSave, and its flag
    // tells Save as from a plain save.
    if (!actions.empty()) {
      EXPECT_EQ(actions.back().flag, c.save_as);
    }
  }
}

TEST(SaveChoice, SheetAnswersOnceAndCloseKeepsEditing) {
  struct Case {
    std::string_view button;
    std::vector<Kind> kinds;
  };
  // Close answers with CancelPrompt alone, so neither an edit nor a save follows.
  const Case cases[] = {{"Keep this sound", {Kind::ApplyEdit, Kind::ContinueSave}},
                        {"Save my version", {Kind::ContinueSave}},
                        {"Close", {Kind::CancelPrompt}}};
  for (const Case& c : cases) {
    OverlayScene s;
    s.flags.save_choice = SaveChoice::Save;
    s.model.preview_running = true;
    s.settle();
    EXPECT_TRUE(s.painted("Which mix should the project keep?"));
    // Settling takes some frames, and none of them may answer for the user.
    EXPECT_TRUE(s.actions.empty());
    s.click(c.button);
    // The whole list is compared, so an answer given twice would fail here.
    EXPECT_EQ(s.kinds(), c.kinds) << c.button;
  }
}

TEST(OverlayModel, ReadsTheEditorState) {
  testing::EditorFixture f;
  // The fixture starts on the host's input with no job and no dialog, so the optional fields must
  // be empty and not zero.
  OverlayModel model = overlay_model(f.state, ostrel::Language::German);
  EXPECT_EQ(model.language, ostrel::Language::German);
  EXPECT_EQ(model.title, "Host-Eingang") << "the host's input in the model's language";
  EXPECT_FALSE(model.job_title);
  EXPECT_FALSE(model.job_running);
  EXPECT_FALSE(model.job_fraction);
  EXPECT_FALSE(model.preset_dialog_open);

  // The dialog shows this title as it stands: the job sent below opens the demo, yet the model
  // still says "Open project".
  f.state.busy_title = "Open project";
  f.state.presets.dialog.kind = PresetDialogKind::Rename;
  // An exact quarter, so the fraction can be compared without rounding.
  f.files->fraction = 0.25f;
  ASSERT_TRUE(f.files->send(files_jobs::OpenDemo{}, f.state.program_state));
  // The model is a snapshot of the state, so it has to be built again after each change.
  model = overlay_model(f.state, ostrel::Language::English);
  EXPECT_EQ(model.job_title, std::optional<std::string_view>("Open project"));
  EXPECT_TRUE(model.job_running);
  EXPECT_EQ(model.job_fraction, std::optional(0.25f));
  EXPECT_TRUE(model.preset_dialog_open);

  // Host input is switched off before live input goes on, so the title can come from one source
  // alone.
  f.state.host_input = false;
  f.state.live_input = true;
  EXPECT_EQ(overlay_model(f.state, ostrel::Language::English).title, "Live input");
  EXPECT_EQ(overlay_model(f.state, ostrel::Language::German).title, "Live-Eingang");
  f.state.live_input = false;
  // With neither input active the source's own name is the title, unchanged by the language.
  f.state.source_name = "take.wav";
  EXPECT_EQ(overlay_model(f.state, ostrel::Language::English).title, "take.wav");
}

}  // namespace
}  // namespace nattle::views
