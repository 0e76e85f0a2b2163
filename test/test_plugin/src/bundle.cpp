/*
 * Builds plug-in bundles on disk from the prebuilt module variants and looks into a loaded copy.
 * make_bundle creates the folders, copies the module and passes any configuration to write_config;
 * a failed file write surfaces as an exception. PinnedModule opens the same file as the host, so
 * both share one image and its counters outlast the host's unload.
 */
#include "test_plugin/bundle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/atomic_file.h"

namespace test_plugin {

namespace fs = std::filesystem;

fs::path module_file(Variant variant) {
  switch (variant) {
    case Variant::Standard:
      return TEST_PLUGIN_STANDARD;
    case Variant::InitDll:
      return TEST_PLUGIN_INIT_DLL;
    case Variant::NoHooks:
      return TEST_PLUGIN_NO_HOOKS;
    case Variant::NoFactory:
      return TEST_PLUGIN_NO_FACTORY;
  }
  return {};
}

void write_config(const TestBundle& bundle, std::string_view config_json) {
  const fs::path file = bundle.bundle / "Contents" / "Resources" / kConfigFile;
  fs::create_directories(file.parent_path());
  if (!base::write_file_atomically(file, config_json))
    throw std::runtime_error("could not write " + file.string());
}

void write_product(const TestBundle& bundle, std::string_view product) {
  const fs::path file = bundle.bundle / "Contents" / "Resources" / "build.json";
  fs::create_directories(file.parent_path());
  const std::string text =
      R"({"schema": "orvath.vst3-bundle.v1", "product": ")" + std::string(product) + "\"}";
  if (!base::write_file_atomically(file, text))
    throw std::runtime_error("could not write " + file.string());
}

TestBundle make_bundle(const fs::path& folder, std::string_view name, std::string_view config_json,
                       Variant variant) {
  TestBundle b;
  b.bundle = folder / (std::string(name) + ".vst3");
  const fs::path arch = b.bundle / "Contents" / "x86_64-linux";
  fs::create_directories(arch);
  b.module = arch / (std::string(name) + ".so");
  fs::copy_file(module_file(variant), b.module, fs::copy_options::overwrite_existing);
  // Nothing is deleted here, so with an empty config_json a configuration left by an earlier call
  // for the same folder and name stays in force.
  if (!config_json.empty()) write_config(b, config_json);
  return b;
}

PinnedModule::PinnedModule(const fs::path& module) {
  // RTLD_LOCAL keeps this copy's symbols out of the global scope, where other bundles' copies
  // export the same names.
  library_ = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) throw std::runtime_error(dlerror());
  auto fn = reinterpret_cast<CallsFn>(dlsym(library_, kCallsExport));
  if (fn == nullptr) throw std::runtime_error("the module has no call counters");
  calls_ = fn();
}

PinnedModule::~PinnedModule() {
  if (library_ != nullptr) dlclose(library_);
}

std::vector<Event> PinnedModule::log() const {
  std::vector<Event> events;
  // log_size keeps counting after the log is full, so it must be capped: 1030 recorded events give
  // 1024 readable ones.
  const std::size_t n = std::min(calls_->log_size.load(), Calls::kLogSize);
  for (std::size_t i = 0; i < n; ++i) events.push_back(static_cast<Event>(calls_->log[i].load()));
  return events;
}

}  // namespace test_plugin
