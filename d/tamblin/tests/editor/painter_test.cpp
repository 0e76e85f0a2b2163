// The editor painter against a recording host: commands carried out in order as
// gestures, requests and preference changes; discarded passes; the layout saved on
// release; the save-failure notice; the busy clock and the repaint decision.

#include "state/editor/painter.h"

#include <gtest/gtest.h>

#include "editor_fakes.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/theme/theme.h"
#include "support/fixed_font.h"
#include "ui/harness.h"

namespace tamblin::editor {
namespace {

using testing::ConfigHome;
using testing::FakeHost;
using Log = std::vector<std::string>;

constexpr std::uint32_t kLightTeal = 0x01010001;  // flags 1/0, Light, teal
constexpr std::uint32_t kDarkBlue = 0x00020001;

// One editor on a headless context; each frame's view answers the commands queued for
// it and keeps the model it was given.
struct PainterFixture : ::testing::Test {
  // Declared first, so it is there before the editor reads its settings and goes away after the
  // editor is destroyed.
  ConfigHome config;
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  // The editor's clock. It moves only when a test adds to it, which makes elapsed times exact.
  std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
  ui::Harness h{{640.0f, 400.0f}};
  std::unique_ptr<EditorState> editor;
  CommandList queued;  // the next frame's commands
  std::vector<WorkspaceModel> models;
  std::function<void(ui::Ui&, EditorState&)> extra;  // runs inside the view

  // SetUp calls this once. Tests about stored settings write the file and call it again, because
  // the editor from SetUp was built before that file existed.
  void make_editor() {
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    editor = std::make_unique<EditorState>(
        host,
        [this](ui::Ui& ui, const WorkspaceModel& model, EditorState& state) {
          // One model is kept for each pass of the view, so a frame with a discarded pass adds two
          // and `models.back()` belongs to the last one.
          models.push_back(model);
          models.back().snapshot = nullptr;  // the frame's own copy is gone afterwards
          if (extra) extra(ui, state);
          // Returned as a copy: when a frame runs a second pass, that pass issues the same
          // commands again.
          return queued;
        },
        [this] { return now; });
  }
  void SetUp() override { make_editor(); }

  // Runs one whole frame: the context is synchronized first, then the harness steps the update. A
  // model checked afterwards was built before this frame's commands took effect, so many tests
  // draw one more frame to see the result.
  void frame(CommandList commands = {}) {
    queued = std::move(commands);
    editor->sync_context(h.ctx());
    h.step([this](ui::Ui& ui) { editor->update(ui); });
    queued.clear();
  }
  // Leaves the host's log empty, so the next check sees only what was sent since this one.
  Log take_log() { return std::exchange(host->log, {}); }
};

TEST_F(PainterFixture, ADiscardedPassSendsNothingAndKeepsTheLastSnapshot) {
  host->advance_on_snapshot = true;
  frame({command::JumpTo{500}});
  ASSERT_TRUE(editor->last_snapshot());
  // Kept to tell the snapshots apart: the discarded pass must still show this revision, and the
  // completed frame a higher one.
  const std::uint64_t first = editor->last_snapshot()->revision;
  EXPECT_EQ(take_log(), Log{"send 7"});

  std::vector<std::size_t> sends_seen;
  std::vector<std::uint64_t> kept;
  // The hook runs inside the view, the one place where the log and the kept snapshot can be read
  // between two passes of the same frame. The log was emptied just above, so its size counts this
  // frame's sends alone.
  extra = [&](ui::Ui& ui, EditorState& state) {
    sends_seen.push_back(host->log.size());
    kept.push_back(state.last_snapshot()->revision);
    // Only the first pass asks to be discarded; the second then completes the frame.
    if (ui.ctx().current_pass_index() == 0) ui.ctx().request_discard("test");
  };
  frame({command::JumpTo{600}});
  ASSERT_EQ(sends_seen.size(), 2u) << "the frame ran two passes";
  EXPECT_EQ(sends_seen[1], 0u) << "the discarded pass sent nothing";
  EXPECT_EQ(kept[1], first) << "and kept the previous snapshot";
  // Both passes returned the jump to 600, yet one send is logged.
  EXPECT_EQ(take_log(), Log{"send 7"}) << "the commands of the last pass only";
  EXPECT_GT(editor->last_snapshot()->revision, first);
}

TEST_F(PainterFixture, CommandsBecomeGesturesInIssueOrder) {
  // A reference into the host's next state. The length and position are needed by the loop cases:
  // without a song there would be no range to place the loop in.
  PracticeSession& session = host->next.session;
  session.audioMetadata = AudioMetadata{};
  session.audioMetadata->durationMs = 60'000;
  session.playerState.positionMs = 10'000;
  struct Case {
    const char* name;
    CommandList commands;
    Log log;
  };
  // The cases share one editor and build on each other: the gesture opened in the first stays open
  // through the second and is ended by Stop in the third, so their order matters. Speeds are
  // normalized as (speed - 0.25) / 1.75, which turns 1.25 into 1 / 1.75 = 0.5714286 and 1.0 into
  // 0.42857143.
  const Case cases[] = {
      {"a drag opens one gesture", {command::BeginGesture{1, 0}}, {"begin 1"}},
      {"values inside it",
       {command::SetSpeed{1.25}, command::SetSpeed{1.6}},
       {"perform 1 0.5714286", "perform 1 0.7714286"}},
      {"Stop ends the open gesture first",
       {command::Stop{}},
       {"end 1", "begin 3", "perform 3 0", "end 3", "send 8"}},
      {"a preset click is a whole gesture",
       {command::SetSpeed{1.0}},
       {"begin 1", "perform 1 0.42857143", "end 1"}},
      {"a loop is sent, then mirrored",
       {command::ToggleLoop{}},
       {"send 9", "begin 4", "perform 4 1", "end 4"}},
      {"clearing mirrors off",
       {command::ClearLoop{}},
       {"send 10", "begin 4", "perform 4 0", "end 4"}},
      {"the plug-in ignores standalone commands",
       {command::OpenExport{}, command::Quit{}, command::OpenCompanion{2},
        command::ToggleMasterInsert{}},
       {}},
  };
  for (const Case& c : cases) {
    frame(c.commands);
    // Taking the log also clears it for the next case, while the editor keeps its gesture state.
    EXPECT_EQ(take_log(), c.log) << c.name;
  }
}

TEST_F(PainterFixture, PickersGetTheirTitlesInTheEditorsLanguage) {
  frame({command::OpenAudio{}, command::OpenProject{}, command::SaveProjectAs{},
         command::OpenAudioPath{"/music/a.mp3"}});
  ASSERT_EQ(host->requests.size(), 4u);
  EXPECT_EQ(std::get<request::PickAudio>(host->requests[0]).title, "Open Audio or Project");
  EXPECT_EQ(std::get<request::PickProject>(host->requests[1]).title, "Open Project (.wendra)…");
  EXPECT_EQ(std::get<request::PickSave>(host->requests[2]).title, "Save Project");
  EXPECT_EQ(std::get<request::OpenAudio>(host->requests[3]).path, "/music/a.mp3");

  // The language is changed in a frame of its own, so that it is in force when the next frame asks
  // for the picker.
  frame({command::SetLanguage{base::Language::German}});
  frame({command::OpenAudio{}});
  EXPECT_EQ(std::get<request::PickAudio>(host->requests.back()).title, "Audio oder Projekt öffnen");
}

TEST_F(PainterFixture, TheMixPresetLastsUntilAStemEdit) {
  frame({command::ResetMixer{0}});
  // Preset 0 is a real preset and must stay distinct from kNoMixPreset, which the solo below
  // brings back.
  EXPECT_EQ(editor->mix_preset(), 0);
  EXPECT_EQ(std::get<request::ApplyMixPreset>(host->requests.back()).preset, 0);
  frame({command::ToggleSolo{2}});
  EXPECT_EQ(editor->mix_preset(), kNoMixPreset);
}

TEST_F(PainterFixture, TheLayoutIsSavedOnlyWhenThePointerIsReleased) {
  h.move_to({20.0f, 20.0f});
  h.press();
  // Stands in for a divider being dragged: the fraction is written to the workspace in every frame
  // while the hook is set.
  extra = [](ui::Ui&, EditorState& state) { state.workspace().timeline_fraction = 0.5f; };
  frame();
  // An empty result means that no settings were written at all, although the layout has already
  // changed.
  EXPECT_FALSE(config.read_settings()) << "nothing while the divider is held";
  h.release();
  frame();
  const auto saved = config.read_settings();
  ASSERT_TRUE(saved);
  // Fractions are stored in thousandths, so 0.5 becomes 500.
  EXPECT_NE(saved->find("\"timelinePerMille\": 500"), std::string::npos) << *saved;
  // The layout is saved as a whole: the master fraction, which the test never touched, is written
  // beside the changed one.
  EXPECT_NE(saved->find("\"masterPerMille\": 143"), std::string::npos) << *saved;

  extra = [](ui::Ui&, EditorState& state) {
    state.workspace().timeline_fraction = kDefaultTimelineFraction;
  };
  frame();
  // The file still exists but the layout entry has been taken out of it. The pointer is up this
  // time, so a single frame is enough to save.
  EXPECT_EQ(config.read_settings()->find("pluginLayout"), std::string::npos)
      << "the default layout counts as not stored";
  EXPECT_FALSE(editor->preferences().save_failed);
}

TEST_F(PainterFixture, ALayoutStoredBeforeIsTakenOver) {
  // The 700 is a usable value and reads back as 0.7, while a master of 0 is replaced by the
  // default; one unusable value does not discard the others.
  config.write_settings(R"({"pluginLayout": {"timelinePerMille": 700, "masterPerMille": 0,
                            "stackedStems": false}})");
  make_editor();
  EXPECT_FLOAT_EQ(editor->workspace().timeline_fraction, 0.7f);
  EXPECT_FLOAT_EQ(editor->workspace().master_fraction, kDefaultMasterFraction);
  EXPECT_FALSE(editor->workspace().stacked_stems);
  // Holds although the stored file has no language entry.
  EXPECT_TRUE(editor->preferences().language_chosen);
}

TEST_F(PainterFixture, AnUnreadableSettingsFileIsNeverWrittenAndTheFailureIsShown) {
  // A lone brace is not valid JSON. The file exists but can't be parsed, so saving over it would
  // destroy whatever the user had there.
  config.write_settings("{");
  make_editor();
  // The appearance must take effect in the context even though it can't be stored.
  frame({command::SetAppearance{kLightTeal}});
  const ostrel::Theme theme = ostrel::Theme::for_ctx(h.ctx());
  EXPECT_FALSE(theme.dark);
  EXPECT_EQ(theme.background, ui::Color32::from_rgb(0xFD, 0xFD, 0xFA)) << "the product's light";
  EXPECT_EQ(theme.accent, ui::Color32::from_rgb(0x00, 0x75, 0x6A)) << "and its teal";
  // The file is byte for byte what it was before the change.
  EXPECT_EQ(config.read_settings(), "{");
  // The save failed after the view had received its model, so the notice first appears in the
  // model of this next frame.
  frame();
  EXPECT_EQ(models.back().notice_text, "Couldn\u2019t save preferences");

  frame({command::DismissNotice{}});
  // The save failure belongs to the editor, so dismissing it clears a local flag and asks nothing
  // of the host.
  EXPECT_TRUE(host->requests.empty()) << "no engine notice to dismiss";
  frame();
  EXPECT_FALSE(models.back().notice_text);
}

TEST_F(PainterFixture, AnEngineNoticeWinsOverTheSaveFailure) {
  config.write_settings("{");
  make_editor();
  // Any preference change will do here: it triggers a save, which fails on the broken file.
  frame({command::ToggleFollow{}});
  host->next.notice = {EngineNotice::Kind::StemsFallback, {}};
  // Two notices compete in this frame. The engine's is the one shown, so it is also the one the
  // command dismisses.
  frame({command::DismissNotice{}});
  EXPECT_EQ(models.back().notice_text, "Couldn\u2019t load the stems. Playing the original mix.");
  // One request went to the host for its notice, and the flag checked next shows that the editor's
  // own failure is still pending.
  EXPECT_EQ(host->requests.size(), 1u);
  EXPECT_TRUE(editor->preferences().save_failed);
}

TEST_F(PainterFixture, TheTempoReadsEstimatingOnlyWhileTheEstimateRuns) {
  host->next.tempo_pending = true;
  frame();
  EXPECT_TRUE(models.back().tempo_estimating);
  // The estimate ended, with or without a tempo: the display shows the dash.
  host->next.tempo_pending = false;
  // The state comes from the host's current answer in each frame, so it falls back without any
  // command.
  frame();
  EXPECT_FALSE(models.back().tempo_estimating);
}

TEST_F(PainterFixture, PreferenceCommandsAreSavedFieldByField) {
  // No settings file exists yet; the first changed preference creates it.
  frame({command::SetChordDisplay{ChordDisplay::Degree}});
  auto saved = config.read_settings();
  ASSERT_TRUE(saved) << "created from the defaults";
  EXPECT_NE(saved->find("\"chordDisplay\": \"degree\""), std::string::npos) << *saved;
  // Three preferences change in a single frame, and the checks below find each of them in the
  // file: no save may overwrite the one before it.
  frame({command::ToggleFollow{}, command::SetLanguage{base::Language::French},
         command::SetAppearance{kDarkBlue}});
  saved = config.read_settings();
  EXPECT_NE(saved->find("\"followPlayhead\": false"), std::string::npos) << *saved;
  EXPECT_NE(saved->find("\"locale\": \"fr\""), std::string::npos) << *saved;
  EXPECT_NE(saved->find("\"accent\": \"blue\""), std::string::npos) << *saved;
  EXPECT_NE(saved->find("\"appearance\": \"dark\""), std::string::npos) << *saved;
  // The context already speaks French at this point, while the model drawn in the same frame is
  // still English.
  EXPECT_EQ(ostrel::active_language(h.ctx()), base::Language::French);
  EXPECT_EQ(models.back().language, base::Language::English) << "applied after the frame";
  frame();
  EXPECT_EQ(models.back().language, base::Language::French);
  EXPECT_EQ(models.back().appearance, kDarkBlue);
}

TEST_F(PainterFixture, AHostLanguageCannotBeChangedAndAHostAppearanceIsNotStored) {
  config.write_settings(R"({"appearance": {"appearance": "light", "accent": "teal"}})");
  make_editor();
  // The host's choices are placed in the context before the frame, so they already apply when the
  // user's command arrives. Language 5 is German, as the checks below show.
  ostrel::set_host_language(h.ctx(), 5);
  ostrel::set_host_dark(h.ctx(), true);
  // Asks for French while the host dictates German; both the preference and the active language
  // must stay German.
  frame({command::SetLanguage{base::Language::French}});
  EXPECT_EQ(editor->preferences().language, base::Language::German);
  EXPECT_EQ(ostrel::active_language(h.ctx()), base::Language::German);

  // The same value as kDarkBlue. Its accent is the user's choice and is stored, but its darkness
  // comes from the host, so the stored `light` has to survive.
  frame({command::SetAppearance{0x00020001}});  // the user picks blue under the host's dark
  const auto saved = config.read_settings();
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("\"accent\": \"blue\""), std::string::npos) << *saved;
  EXPECT_NE(saved->find("\"appearance\": \"light\""), std::string::npos) << *saved;
  // Compares two positions: they match when no locale is stored, since both are npos, or when the
  // stored one is `en`. A saved German or French locale would be found by the first search alone
  // and fail.
  EXPECT_EQ(saved->find("\"locale\""), saved->find("\"locale\": \"en\"")) << *saved;
}

TEST_F(PainterFixture, TheBusyClockCountsFromTheFirstFrameOfAJob) {
  frame();
  EXPECT_FALSE(models.back().busy_seconds);
  EXPECT_FALSE(models.back().job_text);
  // The job appears between two frames, so the next frame is the first to see it and starts the
  // clock at the current `now`.
  host->next.job = {WorkerStage::Separate, false, StageCounts{3, 12}};
  host->next.progress = 0.25f;
  frame();
  // Zero seconds is a value of its own here: the clock is running, unlike the empty optional of an
  // idle editor.
  EXPECT_EQ(models.back().busy_seconds, 0.0f);
  EXPECT_EQ(models.back().job_text, "Separating six stems \u00B7 3/12");
  EXPECT_EQ(models.back().progress, 0.25f);
  // 1500 ms on the test's clock with the job unchanged must read as 1.5 s.
  now += std::chrono::milliseconds(1500);
  frame();
  EXPECT_FLOAT_EQ(*models.back().busy_seconds, 1.5f);
  // Going idle empties the clock, so a later job does not inherit the old start time.
  host->next.job = plain_stage(WorkerStage::Idle);
  frame();
  EXPECT_FALSE(models.back().busy_seconds);
}

TEST_F(PainterFixture, AnUnreadableEngineStillDraws) {
  // The fake host is left as it was constructed, so the model has to fill its labels, rate and
  // status line from defaults.
  frame();
  const WorkspaceModel& model = models.back();
  EXPECT_EQ(model.phase_label, "Ready");
  EXPECT_EQ(model.sample_rate, kPluginStartRate);
  // The rate is shown in kHz with one decimal and the speed with two.
  EXPECT_EQ(model.status_text, "48.0 kHz \u00B7 VST3 \u00B7 1.00\u00D7");
  EXPECT_EQ(model.host_label, "VST3");
  EXPECT_TRUE(model.hosted);
  EXPECT_FALSE(model.companions);
}

TEST_F(PainterFixture, RepaintsOnlyWhileSomethingMoves) {
  // Each reason to repaint is tried alone: it is switched on, checked, and switched off again
  // before the next, so a true answer can have only one cause.
  EXPECT_TRUE(editor->needs_repaint()) << "no frame yet";
  frame();
  EXPECT_FALSE(editor->needs_repaint());
  // A new generation asks for a repaint until one frame has drawn it.
  ++host->generation;
  EXPECT_TRUE(editor->needs_repaint());
  frame();
  EXPECT_FALSE(editor->needs_repaint());
  host->next.session.playerState.playing = true;
  frame();
  EXPECT_TRUE(editor->needs_repaint());
  host->next.session.playerState.playing = false;
  // Playback is stopped in the same step, so the input passed through is the only thing left that
  // moves.
  host->next.session.inputThru = 0.5f;
  frame();
  EXPECT_TRUE(editor->needs_repaint());
  host->next.session.inputThru = 0.0f;
  // The command is applied after the view has drawn, so the open dialog is not on screen yet and
  // one more frame is due. Once drawn, an open dialog at rest asks for nothing.
  frame({command::ShowSettings{true}});
  EXPECT_TRUE(editor->workspace().settings_open);
  EXPECT_TRUE(editor->needs_repaint()) << "the dialog opens in the next frame";
  frame();
  EXPECT_FALSE(editor->needs_repaint());
}

TEST_F(PainterFixture, ClosingEndsAnOpenGestureOnce) {
  // Group 8 with stem 2 is parameter 14, because the stem parameters repeat every three ids: 8 + 3
  // * 2.
  frame({command::BeginGesture{8, 2}});
  take_log();
  editor->end_open_gesture();
  // The second call must find the gesture already closed; the host would otherwise get an end
  // without a begin.
  editor->end_open_gesture();
  EXPECT_EQ(take_log(), Log{"end 14"});
}

TEST_F(PainterFixture, TheMinimalWorkspaceAnswersShortcutsAndItsDialogsClose) {
  // Built without the fixture's view, so `models` and `extra` play no part here, and commands come
  // from the key presses instead of `queued`.
  editor = std::make_unique<EditorState>(host);  // its own workspace
  host->next.session.currentAudioPath = "/music/a.wav";
  frame();
  // Drops whatever the first frame sent, so that the next check sees the effect of Space alone.
  take_log();
  h.key_press(ui::Key::space);
  frame();
  EXPECT_EQ(take_log(), (Log{"begin 3", "perform 3 1", "end 3"})) << "Space plays";
  h.key_press(ui::Key::comma, ui::Modifiers::command_only());
  frame();
  EXPECT_TRUE(editor->workspace().settings_open);
  // The same key that played before must now reach nothing, since the settings dialog is open.
  h.key_press(ui::Key::space);
  frame();
  EXPECT_EQ(take_log(), Log{}) << "no shortcuts while a dialog is open";
  h.key_press(ui::Key::escape);
  frame();
  frame();
  EXPECT_FALSE(editor->workspace().settings_open);
}

TEST(TitleStrip, HoldsTheMenuBarInAFixedStripWithAHighlightAndABottomLine) {
  const ui::Color32 border = ui::Color32::from_rgb(200, 10, 10);
  struct Case {
    ui::Color32 surface;
    float content_height;
  };
  std::vector<std::uint8_t> highlight_alphas;
  // The two contents, 10 and 60 points high, lie on either side of the strip's 44, and the
  // surfaces are one dark and one light.
  for (const Case c : {Case{ui::Color32::from_rgb(20, 22, 26), 10.0f},
                       Case{ui::Color32::from_rgb(240, 240, 236), 60.0f}}) {
    ui::Harness h({640.0f, 400.0f});
    bool answer = false;
    h.step([&](ui::Ui& ui) {
      // The return value of the content callback travels through title_bar; `answer` starts as
      // false, so the check fails if the content is never run.
      answer = title_bar(ui.ctx(), c.surface, border, [&](ui::Ui& bar) {
        bar.allocate_space({40.0f, c.content_height});
        return true;
      });
    });
    EXPECT_TRUE(answer) << "the content's answer";
    const auto strip = h.widget(ui::Id::from("orvath-window-titlebar"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->rect, (ui::Rect{{0, 0}, {640, 44}})) << "whatever the content takes";
    bool bottom_line = false;
    std::uint8_t alpha = 0;
    // The drawn result is judged from the vertices, since neither the line nor the highlight is a
    // widget that could be looked up.
    for (const ui::Mesh* mesh : h.meshes())
      for (const ui::Vertex& v : mesh->vertices) {
        // The border colour occurs nowhere else in the test, and 42 limits the match to the lowest
        // two points of the strip or below.
        if (v.color == border && v.pos.y >= 42.0f) bottom_line = true;
        const ui::Color32 k = v.color;
        // Colours are premultiplied, so translucent white has four equal channels, such as 40, 40,
        // 40, 40. Opaque white is left out by the last condition, and the surface by its unequal
        // channels.
        if (v.pos.y < 3.0f && k.a > 0 && k.r == k.a && k.g == k.a && k.b == k.a && k.a < 255)
          alpha = std::max(alpha, k.a);
      }
    EXPECT_TRUE(bottom_line);
    highlight_alphas.push_back(alpha);
  }
  ASSERT_EQ(highlight_alphas.size(), 2u);
  // Needed beside the ratio below, which any visible highlight on the light surface would pass if
  // this one were zero.
  EXPECT_GT(highlight_alphas[0], 0) << "a trace of white on the dark surface";
  // The product is computed as int, so it can't wrap around at 255.
  EXPECT_GT(highlight_alphas[1], 4 * highlight_alphas[0]) << "a strong one on the light";
}

}  // namespace
}  // namespace tamblin::editor
