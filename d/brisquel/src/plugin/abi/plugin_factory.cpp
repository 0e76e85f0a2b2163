#include "plugin/abi/class_info.h"
#include "plugin/abi/plugin_component.h"
#include "plugin/abi/plugin_view.h"

namespace brisquel::plugin {

vst3::abi::IPluginFactory* create_plugin_factory() noexcept {
  // The editor a view runs: the product's title frame.
  try {
    install_editor_frame(editor::draw_title_frame);
  } catch (...) {
  }
  return vst3::abi::create_single_class_factory(
      kClassRecord, [](vst3::abi::FIDString iid, void** obj) noexcept {
        return create_component(iid, obj);
      });
}

}  // namespace brisquel::plugin
