// The stem player's VST3 module: its factory; the exits end the file-picker threads.

#include "ostrel/hosting/picker_threads.h"
#include "plugin/abi/plugin_factory.h"
#include "vst3/abi/module_exports.h"

VST3_MODULE_EXPORTS(tamblin::plugin::create_plugin_factory, ostrel::end_picker_threads)
