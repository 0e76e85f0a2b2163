// The exports of one test plug-in variant. TEST_PLUGIN_ENTRY picks the entry hook
// (0 none, 1 ModuleEntry/ModuleExit, 2 InitDll/ExitDll); a variant without entry hook
// still exports both exit hooks, which a host must then never call.
// TEST_PLUGIN_FACTORY 0 leaves out GetPluginFactory.

#include "factory.h"
#include "test_plugin/calls.h"
#include "vst3/abi/module_entry.h"

#ifndef TEST_PLUGIN_ENTRY
#define TEST_PLUGIN_ENTRY 1
#endif
#ifndef TEST_PLUGIN_FACTORY
#define TEST_PLUGIN_FACTORY 1
#endif

namespace test_plugin {
Calls& calls();
}

VST3_EXPORT test_plugin::Calls* orvath_test_plugin_calls() {
  return &test_plugin::calls();
}

#if TEST_PLUGIN_ENTRY == 1
VST3_EXPORT bool ModuleEntry(void*) {
  return test_plugin::enter_module(false);
}
#elif TEST_PLUGIN_ENTRY == 2
VST3_EXPORT bool InitDll() {
  return test_plugin::enter_module(true);
}
#endif

#if TEST_PLUGIN_ENTRY != 2
VST3_EXPORT bool ModuleExit() {
  test_plugin::exit_module(false);
  return true;
}
#endif
#if TEST_PLUGIN_ENTRY != 1
VST3_EXPORT bool ExitDll() {
  test_plugin::exit_module(true);
  return true;
}
#endif

#if TEST_PLUGIN_FACTORY
VST3_EXPORT vst3::abi::IPluginFactory* GetPluginFactory() {
  return test_plugin::create_factory();
}
#endif
