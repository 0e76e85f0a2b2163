// The pitch editor's VST3 module: its factory, made once the editor constructor is
// registered; the exits end the editor's export dialogs, so that no picker thread
// runs on in code the host is about to unload.

#include "ostrel/hosting/picker_threads.h"
#include "plugin/abi/editor_factory.h"
#include "plugin/abi/plugin_component.h"
#include "vst3/abi/module_exports.h"

namespace {

vst3::abi::IPluginFactory* make_factory() {
  ludmark::plugin::install_editor_app_factory(&ludmark::editor::make_editor_app);
  return ludmark::plugin::create_plugin_factory();
}

}  // namespace

VST3_MODULE_EXPORTS(make_factory, ostrel::end_picker_threads)
