#include "plugin/abi/class_info.h"
#include "plugin/abi/editor_constructor.h"
#include "plugin/abi/plugin_component.h"
#include "shell/editor/frame_editor.h"

namespace brisquel::plugin {

vst3::abi::IPluginFactory* create_plugin_factory() noexcept {
  // The melody editor with the title frame, until its views draw the window.
  install_editor_constructor(&editor::make_title_editor);
  return vst3::abi::create_single_class_factory(
      kClassRecord,
      [](vst3::abi::FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
}

}  // namespace brisquel::plugin
