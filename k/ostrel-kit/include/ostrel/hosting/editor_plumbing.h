#pragma once
// What every product's plug-in view needs around the kit's PluginView besides its own
// editor: the process-wide editor constructor cell that the module fills when a host
// first asks for the factory (and never clears), and the base of the runners' app over
// the product's editor.
//
// [any thread] EditorConstructorCell; [ui thread] EditorRunnerApp.

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "ostrel/hosting/external_link.h"
#include "ostrel/hosting/frame_surface.h"

namespace ostrel {

// A set-once cell of a function pointer. A view reads it at each attach, so a view made
// before the module registered its editor opens one once it has.
template <class Constructor>
class EditorConstructorCell {
 public:
  // Fills the cell with `make` unless it is filled already (the first constructor
  // stays; null never fills it); concurrent first callers wait until it is done.
  void install(Constructor make) noexcept {
    if (make == nullptr) return;
    // call_once only fails when the callable throws; storing a pointer cannot.
    std::call_once(installed_, [this, make] { constructor_.store(make); });
  }
  // The stored constructor, or null while the cell is empty.
  Constructor get() const noexcept { return constructor_.load(); }

 private:
  std::once_flag installed_;
  std::atomic<Constructor> constructor_{nullptr};
};

// What a runner's fresh context needs before the first frame: the toolkit's text engine
// (when it has none) and the kit's default theme, on the thread that owns ctx. [ui thread]
void prepare_kit_context(ui::Context& ctx);

// The runners' app over a product's editor `App`: it owns the editor, draws a frame
// with its `update`, and opens links outside it. The product maps the rest (context
// set-up, repaint requests, the end of the loop) onto its editor's own calls.
template <class App>
class EditorRunnerApp : public FrameSurfaceApp {
 public:
  explicit EditorRunnerApp(std::unique_ptr<App> app) : app_(std::move(app)) {}
  void update(ui::Ui& ui) override { app_->update(ui); }
  // A refused or unstartable link changes nothing in the editor.
  void open_link(std::string_view link) override { (void)open_external_link(link); }

 protected:
  App& app() noexcept { return *app_; }

 private:
  std::unique_ptr<App> app_;
};

// The runners' app over an editor whose own calls match the runners' steps one for one:
// the kit's text engine and theme before the first frame, `begin_frame(ctx)` before
// each, `needs_repaint()` once per pass and `on_close()` when the runner ends.
template <class App>
class KitRunnerApp final : public EditorRunnerApp<App> {
 public:
  using EditorRunnerApp<App>::EditorRunnerApp;
  void prepare_context(ui::Context& ctx) override { prepare_kit_context(ctx); }
  void sync_context(ui::Context& ctx) override { this->app().begin_frame(ctx); }
  bool needs_repaint() override { return this->app().needs_repaint(); }
  void on_exit() override { this->app().on_close(); }
};

// A KitRunnerApp over `app`; null for a null app.
template <class App>
std::unique_ptr<FrameSurfaceApp> make_kit_runner_app(std::unique_ptr<App> app) {
  if (app == nullptr) return nullptr;
  return std::make_unique<KitRunnerApp<App>>(std::move(app));
}

}  // namespace ostrel
