/*
 * Builds a running editor over one bridge. make_runner_app gathers the bridge's shared state and
 * meter channel, an edit sink, the dialogs and the view table, opens the frame app on them and
 * wraps it in the adapter the kit's runner calls. Frames and repaint questions go down to the
 * frame app, while parameter edits come back through the sink to the same bridge.
 */
#include "shell/editor/frame_editor.h"

#include <atomic>

#include "nattle/views/host_sync.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/hosting/external_link.h"
#include "plugin/abi/editor_bridge.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/file_dialog_slot.h"
#include "views/frame/editor_app.h"

namespace nattle::editor {
namespace {

// The host edits of the frame go onto the bridge's road.
class BridgeEditSink final : public views::HostEditSink {
 public:
  // The sink shares ownership, so the bridge lives at least as long as whatever holds the sink.
  explicit BridgeEditSink(std::shared_ptr<plugin::EditorBridge> bridge)
      : bridge_(std::move(bridge)) {}
  void begin_edit(std::uint32_t id) override { bridge_->begin_edit(id); }
  void perform_edit(std::uint32_t id, float normalized) override {
    bridge_->perform_edit(id, normalized);
  }
  void end_edit(std::uint32_t id) override { bridge_->end_edit(id); }
  void restart() override { bridge_->restart_component(vst3::abi::kParamValuesChanged); }
  void program_chosen(std::uint8_t program) override {
    bridge_->program_chosen(plugin::kFactoryProgramList, program);
  }

 private:
  std::shared_ptr<plugin::EditorBridge> bridge_;
};

class RunnerApp final : public ostrel::FrameSurfaceApp {
 public:
  explicit RunnerApp(std::unique_ptr<views::EditorFrameApp> app) : app_(std::move(app)) {}
  void prepare_context(ui::Context& ctx) override { ostrel::prepare_kit_context(ctx); }
  void sync_context(ui::Context&) override {}
  void update(ui::Ui& ui) override { app_->frame(ui); }
  bool needs_repaint() override { return app_->wants_repaint(); }
  void open_link(std::string_view link) override { (void)ostrel::open_external_link(link); }
  // An exit can come in the middle of a drag, so held gestures are released while the frame app
  // still exists.
  void on_exit() override { app_->release_gestures(); }

 private:
  std::unique_ptr<views::EditorFrameApp> app_;
};

std::atomic<std::uint64_t> g_editors{0};

}  // namespace

std::string editor_thread_name(std::uint64_t) {
  // fetch_add answers the old count, hence the + 1. Each call uses up a number, so asking twice
  // for one thread gives two names.
  return "nattle-editor-" + std::to_string(g_editors.fetch_add(1) + 1);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(
    std::shared_ptr<plugin::EditorBridge> bridge) {
  if (bridge == nullptr) return nullptr;
  views::EditorHost host;
  host.shared = bridge->shared_state();
  host.meters = bridge->meter_channel();
  host.sink = std::make_shared<BridgeEditSink>(bridge);
  host.dialogs = views::zenity_dialog_provider();
  host.views = views::editor_view_table();
  std::unique_ptr<views::EditorFrameApp> app = views::EditorFrameApp::open(std::move(host));
  // An editor that did not open is passed on as null, so no RunnerApp ever wraps an empty pointer.
  if (app == nullptr) return nullptr;
  return std::make_unique<RunnerApp>(std::move(app));
}

}  // namespace nattle::editor
