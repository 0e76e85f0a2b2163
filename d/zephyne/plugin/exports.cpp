// The drum plug-in's VST3 module: its factory. At exit the editors' export pickers are
// ended, so that no dialog returns into an unloaded module.

#include "ostrel/hosting/picker_threads.h"
#include "plugin/abi/plugin_component.h"
#include "vst3/abi/module_exports.h"

VST3_MODULE_EXPORTS(zephyne::plugin::create_plugin_factory, ostrel::end_picker_threads)
