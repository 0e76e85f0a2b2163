// The exports of the pitch editor's VST3 module, and nothing else: the factory,
// Linux's module hooks and the InitDll/ExitDll pair. The module keeps no state of
// its own, so every hook answers true, any number of times, in any order.

#include "plugin/abi/plugin_component.h"
#include "vst3/abi/module_entry.h"

VST3_EXPORT vst3::abi::IPluginFactory* GetPluginFactory() {
  return ludmark::plugin::create_plugin_factory();
}

VST3_EXPORT bool ModuleEntry(void*) {
  return true;
}
VST3_EXPORT bool ModuleExit() {
  return true;
}
VST3_EXPORT bool InitDll() {
  return true;
}
VST3_EXPORT bool ExitDll() {
  return true;
}
