#pragma once
// The class factory of the stem player's plug-in module (IPluginFactory2): one
// class, "Tamblin", whose instances are PluginComponent objects.

#include "vst3/abi/factory.h"

namespace tamblin::plugin {

// A new factory with one reference owned by the caller (a new object on every
// call), or null when it cannot be made. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace tamblin::plugin
