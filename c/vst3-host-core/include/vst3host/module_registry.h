#pragma once
// Loaded VST3 modules. A module is loaded at most once per process at a time and stays
// loaded exactly as long as something holds its SharedModule; the last release runs its
// exit hook and unloads it before the same module can be loaded again. Every load and
// every teardown in the process is serialised by one module load lock.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vst3host/host_error.h"
#include "vst3host/plugin_descriptor.h"

namespace vst3::abi {
struct IPluginFactory;
}

namespace vst3host {

// Limit on the classes a factory may report.
inline constexpr std::int32_t kMaxFactoryClasses = 4096;

class SharedModule {
 public:
  // The live module registered under the canonical form of `module_path`, or a fresh
  // load of it (dlopen, then its entry hook, then GetPluginFactory). The path is used
  // as passed for loading and in messages. [any thread, blocking]
  static std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load(
      std::filesystem::path module_path);

  // The module's factory, borrowed: add a reference to keep it beyond the module.
  vst3::abi::IPluginFactory* factory() const;
  const std::filesystem::path& module_path() const noexcept { return module_path_; }
  const std::filesystem::path& canonical_path() const noexcept { return canonical_path_; }

  // Teardown under the module load lock: releases the factory, calls the exit hook that
  // pairs with the entry hook that ran, unloads the library, prunes the registry.
  ~SharedModule();
  SharedModule(const SharedModule&) = delete;
  SharedModule& operator=(const SharedModule&) = delete;

 private:
  // Which entry hook ran at load, so teardown calls the exit hook paired with it.
  enum class EntryHook : std::uint8_t { None, ModuleEntry, InitDll };
  SharedModule(std::filesystem::path module_path, std::filesystem::path canonical_path,
               vst3::abi::IPluginFactory* factory, void* library, EntryHook hook) noexcept;

  std::filesystem::path module_path_;
  std::filesystem::path canonical_path_;  // the registry key
  vst3::abi::IPluginFactory* factory_;    // owns one reference; null only during teardown
  void* library_;                         // the dlopen handle
  EntryHook entry_hook_;
};

// One strong hold on a module, shared by the instances that use it.
class ModuleHandle {
 public:
  explicit ModuleHandle(std::shared_ptr<SharedModule> module) noexcept
      : module_(std::move(module)) {}
  const SharedModule& module() const noexcept { return *module_; }
  const std::shared_ptr<SharedModule>& shared() const noexcept { return module_; }
  vst3::abi::IPluginFactory* factory() const { return module_->factory(); }

 private:
  std::shared_ptr<SharedModule> module_;
};

// Resolves the bundle to its module, then SharedModule::load. [any thread, blocking]
std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_bundle_module(
    const std::filesystem::path& bundle_path);

// The same loads wrapped in a new handle. [any thread, blocking]
std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> open_module_handle(
    const std::filesystem::path& module_path);
std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> open_bundle_handle(
    const std::filesystem::path& bundle_path);

// Lets several users of one bundle share one handle. Holds no handle alive itself.
class ModuleHandleCache {
 public:
  // A live cached handle for the bundle's module, or a newly opened and cached one.
  // The cache's lock is never held while a module loads. [any thread, blocking]
  std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> get_or_open(
      const std::filesystem::path& bundle_path);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<ModuleHandle>> handles_;  // canonical path
};

// The "Audio Module Class" classes of a factory in class-index order, each with the
// given paths and product id. A class count above 4096 or below 0 is
// UnsupportedClassCount; a class whose records cannot be read is left out. [any thread]
std::expected<std::vector<PluginDescriptor>, Vst3HostError> list_factory_classes(
    vst3::abi::IPluginFactory* factory, const std::filesystem::path& bundle_path,
    const std::filesystem::path& module_path, const std::optional<std::string>& product_id);

// Reads the bundle's product id, loads the module, lists its classes and releases its
// hold again (so a module nobody else holds is unloaded before this returns).
// [any thread, blocking]
std::expected<std::vector<PluginDescriptor>, Vst3HostError> inspect_module(
    const std::filesystem::path& bundle_path, const std::filesystem::path& module_path);
// Resolves the bundle's module first.
std::expected<std::vector<PluginDescriptor>, Vst3HostError> inspect_bundle(
    const std::filesystem::path& bundle_path);

}  // namespace vst3host
