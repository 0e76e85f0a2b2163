#include "shell/editor/frame_editor.h"

#include <atomic>

#include "ostrel/hosting/editor_plumbing.h"

namespace dovrel::editor {
namespace {

class RunnerApp final : public ostrel::EditorRunnerApp<EditorState> {
 public:
  using EditorRunnerApp::EditorRunnerApp;
  // The text engine and the kit's theme; the editor adds its fonts on its first frame.
  void prepare_context(ui::Context& ctx) override { ostrel::prepare_kit_context(ctx); }
  void sync_context(ui::Context& ctx) override { app().begin_frame(ctx); }
  bool needs_repaint() override { return app().needs_repaint(); }
  void on_exit() override { app().on_close(); }
};

std::atomic<std::uint64_t> g_editors{0};

}  // namespace

std::string editor_thread_name(std::uint64_t) {
  return "dovrel-editor-" + std::to_string(g_editors.fetch_add(1) + 1);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorState> state) {
  if (state == nullptr) return nullptr;
  return std::make_unique<RunnerApp>(std::move(state));
}

}  // namespace dovrel::editor
