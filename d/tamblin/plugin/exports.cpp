// The exports of the stem player's VST3 module, and nothing else: the factory,
// Linux's module hooks and the InitDll/ExitDll pair. The module keeps no state
// of its own, so every hook answers true, any number of times, in any order; the
// exit hooks first end the file-picker threads, whose code must not be unloaded
// under them.

#include "plugin/abi/plugin_factory.h"
#include "ostrel/hosting/picker_threads.h"
#include "vst3/abi/module_entry.h"

VST3_EXPORT vst3::abi::IPluginFactory* GetPluginFactory() {
  return tamblin::plugin::create_plugin_factory();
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
