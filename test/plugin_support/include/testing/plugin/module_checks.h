#pragma once
// The built plug-in module as hosts meet it, one parameterised suite for every shell:
// its exported names, a scan by Debian's Ardour (the printed name and the cache
// record's fields), and the factory and instances a small dlopen host reads and makes.
//
// A shell instantiates the suite with its own module:
//   INSTANTIATE_TEST_SUITE_P(Brisquel, PluginModule, plugin_testing::module_cases({...}),
//                            plugin_testing::module_case_name);
// Its test names read Brisquel/PluginModule.<check>/Brisquel.

#include <gtest/gtest.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "vst3/abi/module_entry.h"

namespace plugin_testing {

// The one class a module's factory offers, as its records must read.
struct ExpectedClass {
  std::string cid;  // the 16 bytes as they stand in memory
  std::string name;
  std::string sub_categories;
  std::string version;
  std::string vendor = "Orvath Software";
  std::string sdk_version = "VST 3.8.1";
};

// Bus counts as Ardour's scanner records them; aux buses are always none.
struct ScannedBuses {
  int inputs = 2;
  int outputs = 2;
  int midi_inputs = 0;
  int midi_outputs = 0;
};

struct ModuleCase {
  std::string label;      // the test name's suffix: the product
  std::string bundle;     // <Name>.vst3
  std::string module;     // the built module's path
  std::string file_name;  // where the module sits: Contents/x86_64-linux/<file_name>
  ExpectedClass expected;
  ScannedBuses buses;
};

// The suite's values for INSTANTIATE_TEST_SUITE_P; calling it also links the suite in.
::testing::internal::ParamGenerator<ModuleCase> module_cases(const ModuleCase& module);
std::string module_case_name(const ::testing::TestParamInfo<ModuleCase>& info);
// The case's label in the framework's messages.
void PrintTo(const ModuleCase& m, std::ostream* out);

// The module loaded as a host loads it: dlopen, ModuleEntry with its handle, one
// factory. Going away releases that factory (expecting its last reference), runs
// ModuleExit (expecting true) and unloads. A failed load is a test failure; then ok()
// is false. [ui thread]
class LoadedModule {
 public:
  explicit LoadedModule(const std::string& path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool ok() const { return factory_ != nullptr; }
  vst3::abi::IPluginFactory* factory() const { return factory_; }
  // GetPluginFactory called again: a factory of its own with one reference.
  vst3::abi::IPluginFactory* new_factory() const { return get_factory_(); }
  // The class id of the factory's first class.
  std::string first_class_id() const;

 private:
  void* library_ = nullptr;
  vst3::abi::GetPluginFactoryFn get_factory_ = nullptr;
  vst3::abi::IPluginFactory* factory_ = nullptr;
};

}  // namespace plugin_testing

// The suite's fixture, named without a namespace as INSTANTIATE_TEST_SUITE_P needs it.
class PluginModule : public ::testing::TestWithParam<plugin_testing::ModuleCase> {};
