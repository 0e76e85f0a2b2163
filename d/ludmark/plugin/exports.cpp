// The exports of the pitch editor's VST3 module, and nothing else: the factory,
// Linux's module hooks and the InitDll/ExitDll pair. Every hook answers true, any
// number of times, in any order; the exits first end the editor's export dialogs,
// so that no picker thread runs on in code the host is about to unload.

#include "ostrel/hosting/picker_threads.h"
#include "plugin/abi/editor_factory.h"
#include "plugin/abi/plugin_component.h"
#include "vst3/abi/module_entry.h"

VST3_EXPORT vst3::abi::IPluginFactory* GetPluginFactory() {
  ludmark::plugin::install_editor_app_factory(&ludmark::editor::make_editor_app);
  return ludmark::plugin::create_plugin_factory();
}

VST3_EXPORT bool ModuleEntry(void*) {
  return true;
}
VST3_EXPORT bool ModuleExit() {
  ostrel::end_picker_threads();
  return true;
}
VST3_EXPORT bool InitDll() {
  return true;
}
VST3_EXPORT bool ExitDll() {
  ostrel::end_picker_threads();
  return true;
}
