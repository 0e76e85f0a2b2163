/*
 * Registers the editor constructor, then returns a single-class factory whose callback makes the
 * components.
 */
#include "plugin/abi/plugin_factory.h"

#include "plugin/abi/class_info.h"
#include "plugin/abi/plugin_component.h"
#include "shell/editor/embedded/editor_constructor.h"

namespace tamblin::plugin {

vst3::abi::IPluginFactory* create_plugin_factory() noexcept {
  try {
    // Must come before the factory is handed out: a view attached while the cell is empty gets no
    // editor.
    editor::install_editor_constructor();
  } catch (...) {
    return nullptr;
  }
  return vst3::abi::create_single_class_factory(
      kClassRecord, [](vst3::abi::FIDString iid, void** obj) noexcept {
        return create_component(iid, obj);
      });
}

}  // namespace tamblin::plugin
