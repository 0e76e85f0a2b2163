#pragma once
// The test plug-in's class factory: the records its configuration describes, through
// IPluginFactory, 2 or 3 as configured.

#include "vst3/abi/factory.h"

namespace test_plugin {

// A new factory with one reference, or null when the configuration asks for that.
vst3::abi::IPluginFactory* create_factory();

// The module's entry and exit hooks: counters, log, configured delay and behaviour.
bool enter_module(bool init_dll);
void exit_module(bool exit_dll);

}  // namespace test_plugin
