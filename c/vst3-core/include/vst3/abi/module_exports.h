#pragma once
// The five exports of a plug-in module, defined once for every product: the
// product's exports.cpp writes
//
//   VST3_MODULE_EXPORTS(make_factory, on_exit)
//
// with `make_factory` a function answering a new factory with one reference and
// `on_exit` a function run by both exit hooks (ending the threads whose code must
// not be unloaded under them, such as the file-picker threads). The module keeps
// no state of its own: every hook answers true, any number of times, in any order.

#include "vst3/abi/module_entry.h"

#define VST3_MODULE_EXPORTS(make_factory, on_exit)                     \
  VST3_EXPORT ::vst3::abi::IPluginFactory* GetPluginFactory() {        \
    return make_factory();                                             \
  }                                                                    \
  VST3_EXPORT bool ModuleEntry(void*) {                                \
    return true;                                                       \
  }                                                                    \
  VST3_EXPORT bool ModuleExit() {                                      \
    on_exit();                                                         \
    return true;                                                       \
  }                                                                    \
  VST3_EXPORT bool InitDll() {                                         \
    return true;                                                       \
  }                                                                    \
  VST3_EXPORT bool ExitDll() {                                         \
    on_exit();                                                         \
    return true;                                                       \
  }
