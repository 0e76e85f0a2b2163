/*
 * Wraps an EditorApp in the adapter that the kit's frame-surface loop drives, and starts that
 * loop. Ownership of the app moves from start_surface_runner through make_surface_app into the
 * adapter, which passes context syncs, repaint queries and the exit call on to it.
 */
#include "shell/editor/embedded/surface_runner.h"

#include <string>

#include "ostrel/hosting/editor_plumbing.h"
#include "state/editor/drawing_context.h"
#include "ui/context.h"

namespace tamblin::editor {

namespace {

class SurfaceApp final : public ostrel::EditorRunnerApp<EditorApp> {
 public:
  using EditorRunnerApp::EditorRunnerApp;
  void prepare_context(ui::Context& ctx) override {
    // Gives the context its text engine and theme first; sync_context later brings it in line with
    // the preferences.
    prepare_drawing_context(ctx, initial_appearance_word());
  }
  void sync_context(ui::Context& ctx) override { app().sync_context(ctx); }
  bool needs_repaint() override { return app().needs_repaint(); }
  void on_exit() override { app().end_open_gesture(); }
};

}  // namespace

std::unique_ptr<ostrel::FrameSurfaceApp> make_surface_app(std::unique_ptr<EditorApp> app) {
  return std::make_unique<SurfaceApp>(std::move(app));
}

std::expected<ostrel::FrameSurfaceRunner, ostrel::EditorStartError> start_surface_runner(
    const vst3::abi::FrameSurfaceDescriptor& descriptor, std::unique_ptr<EditorApp> app,
    std::uint64_t generation, std::uint32_t width, std::uint32_t height, float scale) {
  // Generation 3, for example, names the thread "tamblin-editor-3".
  return ostrel::FrameSurfaceRunner::start(make_surface_app(std::move(app)),
                                           make_surface_host(descriptor), width, height, scale,
                                           "tamblin-editor-" + std::to_string(generation));
}

}  // namespace tamblin::editor
