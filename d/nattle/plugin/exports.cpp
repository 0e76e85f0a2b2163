// The mix-bus plug-in's VST3 module: its factory. Nothing outlives an instance,
// so the module's exit has nothing to end.

#include "plugin/abi/plugin_component.h"
#include "vst3/abi/module_exports.h"

namespace {
void nothing_to_end() noexcept {}
}  // namespace

VST3_MODULE_EXPORTS(nattle::plugin::create_plugin_factory, nothing_to_end)
