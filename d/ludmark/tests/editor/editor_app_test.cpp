// The editor application over a stand-in bridge: what each command it carries out
// itself sends to the engine and the host, the host's look and language against the
// user's choices, the job label, when an idle editor stops drawing, and an export that
// asks for its file through the native save dialog; then the real bridge over a
// processor, healthy and with a poisoned lock.

#include "state/editor_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "plugin/abi/plugin_component.h"
#include "testing/temp_dir.h"
#include "ui/context.h"
#include "ui/harness.h"

namespace ludmark::editor {
namespace {

using namespace std::chrono_literals;
namespace c = command;

// The plug-in side as the editor sees it: a snapshot the test sets, and one log of the
// requests and gestures in the order they were made.
struct FakeBridge final : BridgeOperations {
  EditorSnapshot shown;
  std::uint64_t engine = 0;
  // Starts at 1 so that revision() and engine_revision() differ from the outset, as 1 and 0.
  std::uint64_t attaches = 1;
  std::vector<std::string> log;
  std::vector<EditorRequest> requests;

  std::uint64_t revision() const noexcept override { return engine + attaches; }
  std::uint64_t engine_revision() const noexcept override { return engine; }
  // The revision in shown is overwritten here, so a test moves engine instead, and resetting shown
  // does not disturb it.
  EditorSnapshot snapshot() override {
    EditorSnapshot s = shown;
    s.revision = engine;
    return s;
  }
  std::string_view host_name() const noexcept override { return "VST3"; }
  // Logs the code by its number, so the expected strings depend on the order of RequestCode:
  // request 5 is TogglePlay. The code is read before the request is moved away.
  void post_command(EditorRequest request) override {
    log.push_back("request " + std::to_string(static_cast<int>(request.code)));
    requests.push_back(std::move(request));
  }
  void edit_project(const EditFunction&) override { log.push_back("edit"); }
  void begin_edit(std::uint16_t id) override { log.push_back("begin " + std::to_string(id)); }
  void perform_edit(std::uint16_t id, float v) override {
    log.push_back("perform " + std::to_string(id) + " " + std::to_string(static_cast<int>(v)));
  }
  void end_edit(std::uint16_t id) override { log.push_back("end " + std::to_string(id)); }
};

// Answers every save question with `path` at once (on the picker thread).
struct AnsweringDialog final : ostrel::FileDialog {
  // Set before the command that opens the dialog, because the picker thread reads it without a
  // lock.
  std::filesystem::path path;
  std::optional<std::filesystem::path> open_file(std::string_view,
                                                 std::span<const ostrel::FileFilter>) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file(std::string_view,
                                                 std::span<const ostrel::FileFilter>,
                                                 std::string_view) override {
    return path;
  }
  void cancel_pending() override {}
};

// Runs the application with a recording bridge, a scripted view, a settable clock and a dialog
// that answers itself. app is declared after the members its callbacks read, so it is destroyed
// before them.
struct PitchEditorApp : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<FakeBridge> bridge = std::make_shared<FakeBridge>();
  std::shared_ptr<AnsweringDialog> dialog = std::make_shared<AnsweringDialog>();
  PendingCommands next;                     // what the next frame's views post
  std::optional<UndoAvailability> history;  // what the last frame was handed
  double now = 100.0;
  std::unique_ptr<EditorApp> app;
  ui::Harness h{{920.0f, 520.0f}};

  PitchEditorApp() {
    EditorAppParts parts;
    // Takes the place of the workspace view: it notes the undo history it is given and hands over
    // the queued commands. The exchange leaves the queue empty, so a command is not posted again
    // by the next frame.
    parts.frame = [this](ui::Ui&, const EditorSnapshot&, EditorState&,
                         const WorkspaceFrameInputs& inputs) {
      history = inputs.history;
      return std::exchange(next, {});
    };
    parts.file_dialog = dialog;
    parts.presets_file = dir.path() / "custom-presets.tsv";
    parts.clock = [this] { return now; };
    app = std::make_unique<EditorApp>(bridge, std::move(parts));
  }
  // Queues the commands, then runs prepare and update in that order; update reaches the view
  // callback, which picks the queue up. Without an argument the frame posts nothing.
  void frame(PendingCommands commands = {}) {
    next = std::move(commands);
    app->prepare(h.ctx());
    h.step([&](ui::Ui& ui) { app->update(ui); });
  }
  // Returns what a single command caused. Both records are cleared first, and the commands tested
  // this way take effect within the same frame, so nothing has to be awaited.
  std::vector<std::string> run(EditorCommand command) {
    bridge->log.clear();
    bridge->requests.clear();
    frame({std::move(command)});
    return bridge->log;
  }
};

TEST_F(PitchEditorApp, CarriesOutTransportCaptureAndEffectCommands) {
  using Log = std::vector<std::string>;
  // A null set leaves the snapshot at its defaults. A parameter change is a begin, perform, end
  // sequence that comes before the request: starting capture performs 1 on parameter 0, then sends
  // request 0. Play and pause send nothing during live playback.
  struct Case {
    const char* what;
    EditorCommand command;
    void (*set)(EditorSnapshot&);
    Log expected;
  } cases[] = {
      {"play during live playback",
       {c::Play{}},
       [](EditorSnapshot& s) { s.live_playback = true; },
       {}},
      {"pause during live playback",
       {c::Pause{}},
       [](EditorSnapshot& s) { s.live_playback = true; },
       {}},
      {"play while the editor plays",
       {c::Play{}},
       [](EditorSnapshot& s) { s.playback_running = true; },
       {"request 5"}},
      {"undo", {c::Undo{}}, nullptr, {"request 17"}},
      {"redo", {c::Redo{}}, nullptr, {"request 18"}},
      {"stop", {c::Stop{}}, nullptr, {"request 6"}},
      {"loop", {c::ToggleLoop{}}, nullptr, {"request 9"}},
      {"original while comparing",
       {c::ToggleOriginal{}},
       [](EditorSnapshot& s) { s.compare_original = true; },
       {"begin 1", "perform 1 0", "end 1", "request 11"}},
      {"original while edited",
       {c::ToggleOriginal{}},
       nullptr,
       {"begin 1", "perform 1 1", "end 1", "request 11"}},
      {"start capture",
       {c::StartCapture{}},
       nullptr,
       {"begin 0", "perform 0 1", "end 0", "request 0"}},
      {"stop capture",
       {c::StopCapture{}},
       nullptr,
       {"begin 0", "perform 0 0", "end 0", "request 1"}},
      {"analyse without a take", {c::TranscribeTrack{}}, nullptr, {}},
      {"analyse the take",
       {c::TranscribeTrack{}},
       [](EditorSnapshot& s) { s.captured_take = true; },
       {"request 4"}},
      {"cancel", {c::CancelJob{}}, nullptr, {"request 3"}},
      {"dismiss error", {c::DismissError{}}, nullptr, {"request 23"}},
      {"end gesture", {c::EndGesture{}}, nullptr, {"request 16"}},
      {"effect off",
       {c::ToggleVocalFxBypass{}},
       [](EditorSnapshot& s) { s.vocal_fx_enabled = true; },
       {"request 12"}},
      {"preset", {c::SetVocalFxPreset{3}}, nullptr, {"request 13"}},
      {"no preset", {c::SetVocalFxPreset{}}, nullptr, {"request 14"}},
  };
  for (Case& k : cases) {
    // Each row starts from a fresh snapshot, or a flag such as live_playback would leak into the
    // next.
    bridge->shown = {};
    if (k.set) k.set(bridge->shown);
    EXPECT_EQ(run(k.command), k.expected) << k.what;
  }

  // Payloads: a negative seek is 0; the effect switch sends the opposite of the
  // snapshot; an audition without a project tunes A4 to 440 Hz.
  bridge->shown = {};
  run({c::Seek{-3.5}});
  ASSERT_EQ(bridge->requests.size(), 1u);
  EXPECT_EQ(bridge->requests[0].code, RequestCode::Seek);
  EXPECT_EQ(bridge->requests[0].seconds, 0.0);
  run({c::SetSecondPosition{2.25}});
  EXPECT_EQ(bridge->requests.at(0).code, RequestCode::SeekAndTogglePlay);
  EXPECT_EQ(bridge->requests[0].seconds, 2.25);
  run({c::AuditionPitch{61.5f}});
  EXPECT_EQ(bridge->requests.at(0).pitch, 61.5f);
  EXPECT_EQ(bridge->requests[0].concert_pitch, 440.0f);
  bridge->shown.vocal_fx_enabled = true;
  run({c::ToggleVocalFxBypass{}});
  EXPECT_FALSE(bridge->requests.at(0).flag);
  run({c::SetVocalFxPreset{3}});
  EXPECT_EQ(bridge->requests.at(0).index, 3u);
  // The first number decides whether there is a loop: 3 keeps the range 1.0 to 2.5, while 0 with
  // the same bounds sends an empty region.
  run({c::SetLoopRange{3, 1.0, 2.5}});
  EXPECT_EQ(bridge->requests.at(0).region, (PlaybackRegion{1.0, 2.5}));
  run({c::SetLoopRange{0, 1.0, 2.5}});
  EXPECT_FALSE(bridge->requests.at(0).region.present());
}

// A host value is adopted when it differs from the last one seen, so a user's choice holds until
// the host itself changes. The first frame counts as a change, which is how Dark gets in.
TEST_F(PitchEditorApp, HostLookChangesOverrideOnlyWhenTheHostValueChanges) {
  ostrel::set_host_dark(h.ctx(), true);
  frame();
  EXPECT_EQ(app->state().view.appearance, ThemeMode::Dark);
  frame({{c::SetAppearance{0}}});
  EXPECT_EQ(app->state().view.appearance, ThemeMode::System);
  frame();  // the host still says dark
  EXPECT_EQ(app->state().view.appearance, ThemeMode::System);
  ostrel::set_host_dark(h.ctx(), false);
  frame();
  EXPECT_EQ(app->state().view.appearance, ThemeMode::Light);

  // Both commands of one frame are carried out. Accent and language arrive as numbers: 1 is Teal,
  // 5 is German.
  frame({{c::SetAccent{1}}, {c::SetLanguage{5}}});
  EXPECT_EQ(app->state().view.accent, Accent::Teal);
  EXPECT_EQ(app->state().view.language, base::Language::German);
  EXPECT_EQ(ostrel::active_language(h.ctx()), base::Language::German) << "kit texts follow";
  frame({{c::SetLanguage{10}}});  // no such language
  EXPECT_EQ(app->state().view.language, base::Language::German);
  // A host language code outside 1..9 selects English; the same value again does not
  // undo the user's later choice.
  ostrel::set_host_language(h.ctx(), 0);
  frame();
  EXPECT_EQ(app->state().view.language, base::Language::English);
  frame({{c::SetLanguage{3}}});
  frame();
  EXPECT_EQ(app->state().view.language, base::Language::Japanese);
}

TEST(PitchEditorJobLabel, NamesTheJobInTheEditorsLanguageAndCountsItsSeconds) {
  // Known job names are replaced by a shorter or translated text. German gets the English text
  // here, Traditional Chinese the Simplified one, and an unknown name such as Rendering harmony is
  // shown as it is.
  struct Case {
    const char* job;
    base::Language language;
    const char* shown;
  } cases[] = {
      {"Exporting MIDI notes", base::Language::ChineseTraditional, "正在导出 MIDI…"},
      {"Exporting MIDI notes", base::Language::German, "Exporting MIDI…"},
      {"Exporting vocal audio (WAV)", base::Language::English, "Exporting vocal audio…"},
      {"Analyzing captured vocal…", base::Language::ChineseSimplified, "正在分析人声音高与音块…"},
      {"Rendering harmony", base::Language::ChineseSimplified, "Rendering harmony"},
  };
  for (const Case& k : cases) {
    EditorSnapshot s;
    s.job = k.job;
    std::optional<double> started;
    EXPECT_EQ(job_label(s, k.language, started, 5.0).text, k.shown) << k.job;
  }

  EditorSnapshot s;
  s.job = "Rendering harmony";
  // job_label keeps the start time here between calls: the first call stores 10.0 and the second
  // subtracts it, 12.5 - 10.0 = 2.5.
  std::optional<double> started;
  (void)job_label(s, base::Language::English, started, 10.0);
  const JobLabel later = job_label(s, base::Language::English, started, 12.5);
  EXPECT_EQ(later.kind, ProgressKind::Indeterminate);
  EXPECT_FLOAT_EQ(later.seconds, 2.5f) << "counted from the job's first frame";

  // The capture pipeline shows its stage with the snapshot's progress; no job, no label.
  s.progress = ProgressKind::Fraction;
  // A capture stage takes precedence over the job text still set in s. It also clears the start
  // mark, so a later job counts from its own first frame.
  s.capture_stage = 2;
  s.fraction = 0.4f;
  const JobLabel capture = job_label(s, base::Language::ChineseSimplified, started, 13.0);
  EXPECT_EQ(capture.text, "正在 SwiftF0 识别音高与音块…");
  EXPECT_EQ(capture.fraction, 0.4f);
  EXPECT_FALSE(started);
  s = {};
  const JobLabel none = job_label(s, base::Language::English, started, 14.0);
  EXPECT_FALSE(none.text);
  EXPECT_EQ(none.kind, ProgressKind::None);
}

TEST_F(PitchEditorApp, AnIdleEditorStopsDrawing) {
  frame();
  // The bridge's revision holds the attach counter; the engine has not moved.
  EXPECT_NE(bridge->revision(), bridge->snapshot().revision);
  // The application must compare engine revisions. Measured against revision(), which is 1 here
  // while the snapshot says 0, it would never settle.
  EXPECT_FALSE(app->needs_repaint());
  ++bridge->engine;
  EXPECT_TRUE(app->needs_repaint());
  frame();
  EXPECT_FALSE(app->needs_repaint());
  bridge->shown.playback_running = true;
  frame();
  EXPECT_TRUE(app->needs_repaint()) << "a busy frame asks for the next";
  bridge->shown = {};
  frame();
  // Opening the settings changes view state alone, with engine and snapshot at rest, and still
  // asks for a frame.
  app->state().view.open.settings = true;
  EXPECT_TRUE(app->needs_repaint());
}

TEST_F(PitchEditorApp, TheFrameIsHandedTheEnginesUndoHistory) {
  ProcessorView view;
  // can_undo goes in through the processor view and build_snapshot, so the test covers the way
  // from there to the frame's inputs. The engine part has to exist before it is written.
  view.engine.emplace();
  view.engine->snapshot.can_undo = true;
  bridge->shown = build_snapshot(view);
  frame();
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->can_undo);
  EXPECT_FALSE(history->can_redo);
}

TEST_F(PitchEditorApp, AnExportAsksTheSaveDialogAndPostsItsAnswerLater) {
  // The answer has no extension; the application adds .mid, so take becomes take.mid.
  dialog->path = dir.path() / "take";
  frame({{c::ExportMidi{}}});
  const auto posted = [&] {
    for (const EditorRequest& r : bridge->requests)
      if (r.code == RequestCode::ExportMidi) return true;
    return false;
  };
  // The answer arrives on another thread and is posted by a later frame, so each try sleeps and
  // then draws. After 200 tries of 2 ms, at least 0.4 s in all, the test gives up.
  for (int i = 0; i < 200 && !posted(); ++i) {
    std::this_thread::sleep_for(2ms);
    frame();
  }
  ASSERT_TRUE(posted());
  EXPECT_EQ(bridge->requests.back().path, (dir.path() / "take.mid").string());
  app->on_close();
  EXPECT_EQ(bridge->requests.back().code, RequestCode::Stop);
}

// ----- the bridge over a processor -----

TEST(PitchEditorBridge, ReachesTheProcessorAndFallsBackWhenItsLockIsPoisoned) {
  auto processor = std::make_shared<plugin::LockedProcessor>(std::nullopt);
  auto slot = std::make_shared<plugin::ComponentHandlerSlot>();
  EditorBridge bridge(processor, slot);
  const std::uint64_t engine = bridge.engine_revision();
  EXPECT_EQ(bridge.snapshot().revision, engine);
  // Attaching raises revision() by one without any edit. The argument turns frame-surface mode on,
  // and detached() ends it.
  bridge.attached(true);
  EXPECT_EQ(bridge.revision(), engine + 1);
  EXPECT_TRUE(bridge.frame_surface_mode());
  bridge.detached();
  EXPECT_FALSE(bridge.frame_surface_mode());
  EXPECT_EQ(bridge.host_name(), "VST3");

  EditorRequest toggle;
  toggle.code = RequestCode::ToggleCompareOriginal;
  bridge.post_command(toggle);
  EXPECT_GT(bridge.engine_revision(), engine);
  EXPECT_TRUE(bridge.snapshot().compare_original);
  bool ran = false;
  bridge.edit_project([&](PitchEngine&, const TrackId&, const ClipId&) {
    ran = true;
    return EditResult{};
  });
  EXPECT_FALSE(ran) << "no loaded vocal: the edit is dropped unrun";

  try {
    // An exception that leaves with_lock while the lock is held poisons it. The catch below
    // swallows the error so the test can go on.
    processor->lock.with_lock([] { throw std::runtime_error("broken"); });
  } catch (...) {
  }
  // The processor can no longer be read, so a fixed snapshot comes back. compare_original was
  // switched on above; false here shows that the processor's state is not used.
  const EditorSnapshot fallback = bridge.snapshot();
  EXPECT_EQ(fallback.title, "Vocal Session");
  EXPECT_EQ(fallback.status, "VST3 Ready");
  EXPECT_EQ(fallback.progress, ProgressKind::None);
  EXPECT_FALSE(fallback.compare_original);
  bridge.post_command(toggle);  // dropped, no failure
}

}  // namespace
}  // namespace ludmark::editor
