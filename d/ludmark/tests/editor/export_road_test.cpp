// Export Audio from the answer of the native save dialog to the processor: the editor
// keeps drawing while the dialog is open, so the answer is taken even when nothing else
// moves; the request carries the chosen format and the editor says the export runs;
// a failing write reaches the editor's error text.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "editor/two_note_take.h"
#include "ludmark/api/pluginproc/plugin_processor.h"
#include "ludmark/api/render_runtime.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor_app.h"
#include "state/editor_bridge.h"
#include "state/forwarding.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"

namespace ludmark::editor {
namespace {

using namespace std::chrono_literals;

// The plug-in side as the editor sees it: an idle engine that logs its requests.
struct IdleBridge final : BridgeOperations {
  std::vector<EditorRequest> requests;
  std::uint64_t revision() const noexcept override { return 1; }
  std::uint64_t engine_revision() const noexcept override { return 0; }
  EditorSnapshot snapshot() override {
    EditorSnapshot s;
    s.title = "Captured Vocal";
    return s;
  }
  std::string_view host_name() const noexcept override { return "VST3"; }
  void post_command(EditorRequest request) override { requests.push_back(std::move(request)); }
  void edit_project(const EditFunction&) override {}
  void begin_edit(std::uint16_t) override {}
  void perform_edit(std::uint16_t, float) override {}
  void end_edit(std::uint16_t) override {}
};

// A save dialog that stays open until the test answers it.
struct HeldDialog final : ostrel::FileDialog {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::filesystem::path> answer;
  bool answered = false;
  std::string suggested;

  std::optional<std::filesystem::path> open_file(std::string_view,
                                                 std::span<const ostrel::FileFilter>) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file(std::string_view,
                                                 std::span<const ostrel::FileFilter>,
                                                 std::string_view name) override {
    std::unique_lock lock(mutex);
    suggested = std::string(name);
    changed.wait(lock, [&] { return answered; });
    return answer;
  }
  void cancel_pending() override { give(std::nullopt); }
  void give(std::optional<std::filesystem::path> path) {
    std::lock_guard lock(mutex);
    answer = std::move(path);
    answered = true;
    changed.notify_all();
  }
};

struct ExportRoad : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<IdleBridge> bridge = std::make_shared<IdleBridge>();
  std::shared_ptr<HeldDialog> dialog = std::make_shared<HeldDialog>();
  PendingCommands next;
  std::unique_ptr<EditorApp> app;
  ui::Harness h{{920.0f, 520.0f}};

  ExportRoad() {
    EditorAppParts parts;
    parts.frame = [this](ui::Ui&, const EditorSnapshot&, EditorState&,
                         const WorkspaceFrameInputs&) { return std::exchange(next, {}); };
    parts.file_dialog = dialog;
    parts.presets_file = dir.path() / "custom-presets.tsv";
    parts.clock = [] { return 100.0; };
    app = std::make_unique<EditorApp>(bridge, std::move(parts));
  }
  ~ExportRoad() override {
    dialog->give(std::nullopt);
    app.reset();
  }
  void frame(PendingCommands commands = {}) {
    next = std::move(commands);
    app->prepare(h.ctx());
    h.step([&](ui::Ui& ui) { app->update(ui); });
  }
  // Frames as the editor's runner draws them: only while the editor asks for one.
  void idle_frames() {
    for (int i = 0; i < 400 && bridge->requests.empty(); ++i) {
      if (app->needs_repaint()) frame();
      std::this_thread::sleep_for(1ms);
    }
  }
};

TEST_F(ExportRoad, TheAnswerOfTheSaveDialogIsTakenByAnIdleEditorAndPostsTheExport) {
  WorkspaceViewState& view = app->state().view;
  view.export_encoding = ExportEncoding::Wav24;
  view.export_rate = 44100;
  view.export_scope = 0;
  frame({EditorCommand{command::ExportAudio{}}});
  EXPECT_TRUE(app->needs_repaint()) << "the native dialog is open";

  dialog->give(dir.path() / "Captured-Vocal");
  idle_frames();
  ASSERT_EQ(bridge->requests.size(), 1u) << "the answer was never taken";
  const EditorRequest& request = bridge->requests[0];
  EXPECT_EQ(request.code, RequestCode::ExportAudio);
  EXPECT_EQ(request.path, (dir.path() / "Captured-Vocal.wav").string());
  EXPECT_EQ(request.sample_rate, 44100u);
  EXPECT_EQ(request.encoding, static_cast<std::uint8_t>(ExportEncoding::Wav24));
  EXPECT_EQ(dialog->suggested, "Captured-Vocal.wav");
  EXPECT_EQ(app->state().notice, "Exporting processed vocal audio…");
  EXPECT_FALSE(app->needs_repaint()) << "an idle editor stops drawing again";
}

TEST_F(ExportRoad, ACancelledDialogPostsNothingAndSaysNothing) {
  frame({EditorCommand{command::ExportAudio{}}});
  dialog->give(std::nullopt);
  for (int i = 0; i < 200 && app->needs_repaint(); ++i) {
    frame();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(app->needs_repaint());
  EXPECT_TRUE(bridge->requests.empty());
  EXPECT_FALSE(app->state().notice);
}

// The editor over a real processor with a loaded take, whose audio export writes
// nothing and succeeds at once, drawn only when it asks for a frame.
struct QuickExport : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<plugin::LockedProcessor> processor;
  std::shared_ptr<EditorBridge> bridge;
  std::shared_ptr<HeldDialog> dialog = std::make_shared<HeldDialog>();
  PendingCommands next;
  std::optional<std::string> drawn_notice;  // the notice as the last frame drew it
  std::unique_ptr<EditorApp> app;
  ui::Harness h{{920.0f, 520.0f}};

  QuickExport() {
    auto runtime = RenderRuntime::create(EngineConfig{});
    ProcessorServices services = default_processor_services(*runtime);
    services.render.export_audio =
        [](const AudioExportRequest&) -> std::expected<void, EngineError> { return {}; };
    processor = std::make_shared<plugin::LockedProcessor>(std::move(services));
    testing::load_two_note_take(*processor);
    bridge =
        std::make_shared<EditorBridge>(processor, std::make_shared<plugin::ComponentHandlerSlot>());
    EditorAppParts parts;
    parts.frame = [this](ui::Ui&, const EditorSnapshot&, EditorState& state,
                         const WorkspaceFrameInputs&) {
      drawn_notice = state.notice;
      return std::exchange(next, {});
    };
    parts.file_dialog = dialog;
    parts.presets_file = dir.path() / "custom-presets.tsv";
    parts.clock = [] { return 100.0; };
    app = std::make_unique<EditorApp>(bridge, std::move(parts));
  }
  ~QuickExport() override {
    dialog->give(std::nullopt);
    app.reset();
  }
  void frame(PendingCommands commands = {}) {
    next = std::move(commands);
    app->prepare(h.ctx());
    h.step([&](ui::Ui& ui) { app->update(ui); });
  }
};

TEST_F(QuickExport, TheNoticeShownTurnsToTheFinishedTextWithNoInputWhenTheFileIsWritten) {
  frame({EditorCommand{command::ExportAudio{}}});
  dialog->give(dir.path() / "Take");
  const std::string finished = "Exported " + (dir.path() / "Take.wav").string();
  // The runner's passes: a frame only when the editor asks for one, no input. What
  // counts is the notice a frame drew, not the one the state holds after it.
  for (int i = 0; i < 2000 && drawn_notice != finished; ++i) {
    if (app->needs_repaint()) frame();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(drawn_notice, finished);
  EXPECT_FALSE(app->needs_repaint()) << "an idle editor stops drawing again";
}

TEST(ExportFailure, AFailedWriteReachesTheEditorsErrorText) {
  auto runtime = RenderRuntime::create(EngineConfig{});
  ASSERT_TRUE(runtime);
  ProcessorServices services = default_processor_services(*runtime);
  services.render.export_audio = [](const AudioExportRequest&) -> std::expected<void, EngineError> {
    return std::unexpected(EngineError(IoError::from_message("No space left on device")));
  };
  auto processor = std::make_shared<plugin::LockedProcessor>(std::move(services));
  testing::load_two_note_take(*processor);
  EditorBridge bridge(processor, std::make_shared<plugin::ComponentHandlerSlot>());
  EditorRequest request = export_audio_request("/tmp/never-written", WorkspaceViewState{});
  bridge.post_command(request);
  EditorSnapshot s = bridge.snapshot();
  for (int i = 0; i < 2000 && !s.error; ++i) {
    std::this_thread::sleep_for(2ms);
    s = bridge.snapshot();
  }
  ASSERT_TRUE(s.error);
  EXPECT_NE(s.error->find("No space left on device"), std::string::npos) << *s.error;
  EXPECT_EQ(s.busy, kBusyIdle) << "the export job ended";
}

}  // namespace
}  // namespace ludmark::editor
