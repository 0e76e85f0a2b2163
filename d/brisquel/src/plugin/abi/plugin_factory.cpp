#include "plugin/abi/class_info.h"
#include "plugin/abi/editor_constructor.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_state.h"

namespace brisquel::plugin {

vst3::abi::IPluginFactory* create_plugin_factory() noexcept {
  install_editor_constructor(&editor::EditorState::create);
  return vst3::abi::create_single_class_factory(
      kClassRecord,
      [](vst3::abi::FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
}

}  // namespace brisquel::plugin
