#pragma once
// Where the running program lives, for lookups of files installed beside it.

#include <filesystem>
#include <optional>

namespace base {

// The path of the running executable (the target of /proc/self/exe), or nothing when
// the system does not tell it. [any thread]
std::optional<std::filesystem::path> running_executable_path();

// The folder of the running executable, or nothing when its path is unknown or has
// no parent. [any thread]
std::optional<std::filesystem::path> running_executable_folder();

// The folder of the loaded module (program or shared library) whose code or data
// holds `address`: where a plug-in finds the files installed beside it. Nothing when
// the loader does not know the address. [any thread]
std::optional<std::filesystem::path> module_folder_of(const void* address);

// The resources folder of the plug-in bundle whose module lies in `module_folder`:
// <bundle>/Contents/Resources for a module folder <bundle>/Contents/<platform>
// (x86_64-linux, x86_64-win, MacOS). Nothing when the folder is not a platform
// folder of a bundle's Contents. Touches no file. [any thread]
std::optional<std::filesystem::path> bundle_resources_of(
    const std::filesystem::path& module_folder);

// The resources folder of the bundle holding the module this library is linked
// into: inside a host that is the plug-in's own Contents/Resources, wherever the
// bundle was copied; nothing for a program, a test or a module outside a bundle.
// No folder is tested for existence. [any thread]
std::optional<std::filesystem::path> own_bundle_resources();

// Keeps the loaded module whose code or data holds `address` in memory until the
// process ends, even after its last unload: for a thread of the module that could
// not be joined and would otherwise run on in unmapped code. True when the module
// stays (the program itself always does). [any thread]
bool keep_module_loaded(const void* address);

}  // namespace base
