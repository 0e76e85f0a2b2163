#include "shell/editor/embedded/plugin_view.h"

#include <string>

#include "ostrel/hosting/bridge_view.h"
#include "shell/editor/embedded/editor_constructor.h"
#include "shell/editor/embedded/surface_runner.h"

namespace tamblin::editor {

namespace {

std::string editor_thread_name(std::uint64_t revision) {
  return "tamblin-editor-" + std::to_string(revision);
}

}  // namespace

vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<EditorHostLink> link) {
  // The constructor is read at each attach: a view made before the module registered
  // its editor opens one once it has.
  return ostrel::create_bridge_view<EditorHostLink>(
      std::move(link),
      [](std::shared_ptr<EditorHostLink> l) -> std::unique_ptr<ostrel::FrameSurfaceApp> {
        const EditorConstructor construct = editor_constructor();
        if (construct == nullptr) return nullptr;
        return make_surface_app(construct(std::move(l)));
      },
      &editor_thread_name, kViewSizes);
}

}  // namespace tamblin::editor
