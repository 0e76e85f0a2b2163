// The synthesizer's VST3 module: its factory; the exits end the editor's export
// dialogs, so that no picker thread runs on in code the host is about to unload.

#include "ostrel/hosting/picker_threads.h"
#include "plugin/abi/plugin_component.h"
#include "vst3/abi/module_exports.h"

VST3_MODULE_EXPORTS(brisquel::plugin::create_plugin_factory, ostrel::end_picker_threads)
