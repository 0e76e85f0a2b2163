#include "shell/surface_editor.h"

#include "ostrel/hosting/external_link.h"
#include "ui/context.h"
#include "ui/text_engine.h"

namespace ludmark::editor {

namespace {

class RunnerApp final : public ostrel::FrameSurfaceApp {
 public:
  explicit RunnerApp(std::unique_ptr<EditorApp> app) : app_(std::move(app)) {}
  // The text engine and fonts before the first frame; the theme follows in prepare.
  void prepare_context(ui::Context& ctx) override { app_->prepare(ctx); }
  void sync_context(ui::Context& ctx) override { app_->prepare(ctx); }
  void update(ui::Ui& ui) override { app_->update(ui); }
  bool needs_repaint() override { return app_->needs_repaint(); }
  // A refused or unstartable link changes nothing in the editor.
  void open_link(std::string_view link) override { (void)ostrel::open_external_link(link); }
  void on_exit() override { app_->on_close(); }

 private:
  std::unique_ptr<EditorApp> app_;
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
