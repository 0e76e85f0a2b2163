/*
 * Adapts an EditorApp to the kit's runner interface: setup and per-frame calls are forwarded,
 * while a link is passed on only after is_maker_link accepts its origin. Editor threads are
 * numbered from one process-wide atomic counter.
 */
#include "shell/editor/embedded.h"

#include <atomic>

#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/class_info.h"

namespace grumbolt::editor {
namespace {

class RunnerApp final : public ostrel::EditorRunnerApp<EditorApp> {
 public:
  using EditorRunnerApp::EditorRunnerApp;
  // The text engine and the kit's theme; the editor adds its fonts on its first frame.
  void prepare_context(ui::Context& ctx) override { ostrel::prepare_kit_context(ctx); }
  void sync_context(ui::Context& ctx) override { app().begin_frame(ctx); }
  bool needs_repaint() override { return app().needs_repaint(); }
  void on_exit() override {}
  void open_link(std::string_view link) override {
    if (is_maker_link(link)) EditorRunnerApp::open_link(link);
  }
};

std::atomic<std::uint64_t> g_editors{0};

}  // namespace

bool is_maker_link(std::string_view link) noexcept {
  // The site's origin, taken from the module's own website address.
  const std::string_view website = plugin::kWebsite;
  // The search starts past the scheme's own two slashes, so it finds the one that ends the host
  // name; with no such slash the whole address is the origin.
  const std::string_view origin =
      website.substr(0, website.find('/', std::string_view("https://").size()));
  if (!link.starts_with(origin)) return false;
  const std::string_view rest = link.substr(origin.size());
  // A prefix match alone would accept a longer host name that merely starts with the origin, so
  // the next character must begin a path, query or fragment.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string editor_thread_name(std::uint64_t) {
  // fetch_add returns the old count, hence the + 1; each call uses up a number.
  return "grumbolt-editor-" + std::to_string(g_editors.fetch_add(1) + 1);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorApp> app) {
  if (app == nullptr) return nullptr;
  return std::make_unique<RunnerApp>(std::move(app));
}

}  // namespace grumbolt::editor
