#pragma once
// The exported entry points of a VST3 module. A plug-in module defines exactly these
// (GetPluginFactory plus the platform's pair of module hooks) with VST3_EXPORT, and
// builds everything else hidden (-fvisibility=hidden, -Wl,--exclude-libs,ALL) so that
// several of our modules can live side by side in one host process.

#include "vst3/abi/factory.h"

#if defined(_WIN32)
#define VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vst3::abi {

// Symbol names a host looks up.
inline constexpr const char* kGetPluginFactoryName = "GetPluginFactory";
#if defined(_WIN32)
inline constexpr const char* kModuleEntryName = "InitDll";
inline constexpr const char* kModuleExitName = "ExitDll";
#else
inline constexpr const char* kModuleEntryName = "ModuleEntry";
inline constexpr const char* kModuleExitName = "ModuleExit";
#endif

// Signatures of the exports, all called on the host's ui thread (ModuleEntry right
// after loading, ModuleExit before unloading). ModuleEntry receives the module's own
// library handle.
using GetPluginFactoryFn = IPluginFactory* (*)();
#if defined(_WIN32)
using ModuleEntryFn = bool (*)();
#else
using ModuleEntryFn = bool (*)(void* library_handle);
#endif
using ModuleExitFn = bool (*)();

}  // namespace vst3::abi
