/*
 * Builds the editor view for a component: a bridge over its processor and handler slot, wrapped in
 * the kit's app view together with a maker for the editor. The maker comes from a process-wide
 * cell that has to be filled before the first view is asked for. When it runs, make_editor joins
 * the bridge, the user's settings, a save dialog and a picker-thread runner into one EditorApp.
 */
#include "plugin/abi/plugin_view.h"

#include <array>
#include <string_view>

#include "ostrel/hosting/bridge_view.h"
#include "ostrel/hosting/picker_threads.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "shell/editor/frame_editor.h"

namespace zephyne::plugin {
namespace {

ostrel::EditorConstructorCell<EditorConstructor> g_cell;

// The editor's save requests through a file dialog of the kit.
editor::SaveDialog save_through(std::shared_ptr<ostrel::FileDialog> dialog) {
  return [dialog = std::move(dialog)](
             const editor::SaveRequest& r) -> std::optional<std::filesystem::path> {
    const std::array<std::string_view, 1> extensions{r.extension};
    const std::array<ostrel::FileFilter, 1> filters{ostrel::FileFilter{r.filter_name, extensions}};
    return dialog->save_file(r.title, filters, r.proposed_name);
  };
}

}  // namespace

void install_editor_constructor(EditorConstructor make) noexcept {
  g_cell.install(make);
}

std::unique_ptr<editor::EditorApp> make_editor(std::shared_ptr<EditorBridge> bridge) {
  if (bridge == nullptr) return nullptr;
  // One dialog object is shared by the save callback and the thread runner; both captures keep it
  // alive as long as they exist.
  auto dialog = std::make_shared<ostrel::ZenityFileDialog>();
  // The dialog and the write run on a picker thread; the host's ui thread never waits.
  editor::ExportRunner runner = [dialog](std::function<void()> job) {
    return ostrel::start_picker_thread("zephyne-vst3-export", dialog, std::move(job));
  };
  return std::make_unique<editor::EditorApp>(std::move(bridge), editor::load_editor_settings(),
                                             save_through(dialog), std::move(runner));
}

vst3::abi::IPlugView* create_plugin_view(
    std::shared_ptr<LockedProcessor> processor,
    std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot) {
  // Read once, so the pointer tested is the pointer used even if a constructor is installed
  // meanwhile.
  const EditorConstructor construct = g_cell.get();
  if (construct == nullptr) return nullptr;
  return create_plugin_view(
      std::make_shared<EditorBridge>(std::move(processor), std::move(handler_slot)), construct);
}

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorBridge> bridge, EditorMaker make) {
  return ostrel::create_kit_app_view<EditorBridge, editor::EditorApp>(
      std::move(bridge), std::move(make), &editor::editor_thread_name, kViewSizes,
      editor::kSurfaceInputRules);
}

}  // namespace zephyne::plugin
