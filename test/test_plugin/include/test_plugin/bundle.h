#pragma once
// Test bundles made of the test plug-in: the built module copied into a bundle folder
// of a temporary root, its behaviour in Contents/Resources/test_plugin.json. Each copy
// is a file of its own, so each bundle's module has its own image and counters.

#include <filesystem>
#include <string_view>
#include <vector>

#include "test_plugin/calls.h"

namespace test_plugin {

enum class Variant {
  Standard,   // ModuleEntry/ModuleExit and GetPluginFactory
  InitDll,    // InitDll/ExitDll instead of ModuleEntry/ModuleExit
  NoHooks,    // no entry hook (both exit hooks exported, never to be called)
  NoFactory,  // ModuleEntry/ModuleExit without GetPluginFactory
};

// The built module of a variant.
std::filesystem::path module_file(Variant variant);

struct TestBundle {
  std::filesystem::path bundle;  // <folder>/<name>.vst3
  std::filesystem::path module;  // <bundle>/Contents/x86_64-linux/<name>.so
};

// Makes the bundle folder (and `folder` itself when missing); writes the configuration
// when `config_json` is not empty.
TestBundle make_bundle(const std::filesystem::path& folder, std::string_view name,
                       std::string_view config_json = {}, Variant variant = Variant::Standard);

// Replaces the bundle's configuration (read at the next load).
void write_config(const TestBundle& bundle, std::string_view config_json);

// Writes the bundle's build information naming `product` as its product id.
void write_product(const TestBundle& bundle, std::string_view product);

// Keeps a module image mapped while a host loads and unloads it (a reference of its
// own from dlopen, which runs no hook), and reads the image's counters.
class PinnedModule {
 public:
  explicit PinnedModule(const std::filesystem::path& module);
  ~PinnedModule();
  PinnedModule(const PinnedModule&) = delete;
  PinnedModule& operator=(const PinnedModule&) = delete;

  const Calls& calls() const { return *calls_; }
  std::vector<Event> log() const;

 private:
  void* library_ = nullptr;
  Calls* calls_ = nullptr;
};

}  // namespace test_plugin
