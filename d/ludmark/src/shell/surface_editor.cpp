#include "shell/surface_editor.h"

#include "ostrel/hosting/editor_plumbing.h"
#include "ui/context.h"
#include "ui/text_engine.h"

namespace ludmark::editor {

namespace {

class RunnerApp final : public ostrel::EditorRunnerApp<EditorApp> {
 public:
  using EditorRunnerApp::EditorRunnerApp;
  // The text engine and fonts before the first frame; the theme follows in prepare.
  void prepare_context(ui::Context& ctx) override { app().prepare(ctx); }
  void sync_context(ui::Context& ctx) override { app().prepare(ctx); }
  bool needs_repaint() override { return app().needs_repaint(); }
  void on_exit() override { app().on_close(); }
};

}  // namespace

std::string editor_thread_name(std::uint64_t revision) {
  return "ludmark-editor-" + std::to_string(revision);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorApp> app) {
  if (app == nullptr) return nullptr;
  return std::make_unique<RunnerApp>(std::move(app));
}

}  // namespace ludmark::editor
