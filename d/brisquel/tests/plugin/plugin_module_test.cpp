// The built module as hosts meet it: its exported names and a scan by a real
// host (Debian's Ardour).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"
#include "vst3/abi/interfaces.h"
#include "vst3/abi/module_entry.h"

namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(BrisquelModule, ExportsExactlyItsFiveEntryPoints) {
  ASSERT_EQ(fs::path(BRISQUEL_PLUGIN_MODULE),
            fs::path(BRISQUEL_PLUGIN_BUNDLE) / "Contents/x86_64-linux/Brisquel.so");
  const std::string names =
      output_of("nm -D --defined-only '" BRISQUEL_PLUGIN_MODULE "' | awk '{print $3}' | sort");
  EXPECT_EQ(names, "ExitDll\nGetPluginFactory\nInitDll\nModuleEntry\nModuleExit\n");
}

TEST(BrisquelModule, ArdoursScannerFindsTheInstrumentAndItsBuses) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build of the module cannot load into a host built without it";
#endif
  const std::string scanner =
      output_of("dpkg -L ardour 2>/dev/null | grep '/ardour-vst3-scanner$'");
  if (scanner.empty()) GTEST_SKIP() << "ardour is not installed (scripts/setup installs it)";
  const fs::path program = scanner.substr(0, scanner.find('\n'));
  testing_support::TempDir home;
  const std::string printed = output_of("HOME='" + home.path().string() + "' LD_LIBRARY_PATH='" +
                                        program.parent_path().string() + "' '" + program.string() +
                                        "' -f '" BRISQUEL_PLUGIN_BUNDLE "' 2>&1");
  EXPECT_NE(printed.find("Found Plugin: Brisquel"), std::string::npos) << printed;
  // The scanner's cache record: what it read from the class records and the buses.
  std::string record;
  for (const auto& entry : fs::recursive_directory_iterator(home.path()))
    if (entry.path().extension() == ".v3i")
      record = output_of("cat '" + entry.path().string() + "'");
  ASSERT_FALSE(record.empty()) << printed;
  for (const char* field :
       {R"(uid="7369724275716C6553796E3156535433")", R"(name="Brisquel")",
        R"(vendor="Orvath Software")", R"(category="Instrument|Fx")", R"(version="0.1.6")",
        R"(sdk-version="VST 3.8.1")", R"(url="https://)", R"(email="")", R"(n_inputs="2")",
        R"(n_outputs="2")", R"(n_aux_inputs="0")", R"(n_aux_outputs="0")", R"(n_midi_inputs="1")",
        R"(n_midi_outputs="1")"})
    EXPECT_NE(record.find(field), std::string::npos) << field << "\n" << record;
}

TEST(BrisquelModule, FactoriesAndInstancesAsAHostLoadsThem) {
  using namespace vst3::abi;
  void* library = ::dlopen(BRISQUEL_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto entry = reinterpret_cast<ModuleEntryFn>(::dlsym(library, kModuleEntryName));
  auto get_factory = reinterpret_cast<GetPluginFactoryFn>(::dlsym(library, kGetPluginFactoryName));
  ASSERT_TRUE(entry != nullptr && get_factory != nullptr);
  ASSERT_TRUE(entry(library));

  IPluginFactory* first = get_factory();
  IPluginFactory* second = get_factory();
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->countClasses(), 1);
  EXPECT_EQ(second->countClasses(), 1);
  EXPECT_EQ(second->release(), 0u);

  PClassInfo info{};
  ASSERT_EQ(first->getClassInfo(0, &info), kResultOk);
  const char* cid = reinterpret_cast<const char*>(info.cid);
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(first->createInstance(cid, IPlugView::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  ASSERT_EQ(first->createInstance(cid, IUnitInfo::iid.data(), &obj), kResultOk);
  auto* units = static_cast<FUnknown*>(obj);
  void* component = nullptr;
  ASSERT_EQ(units->queryInterface(IComponent::iid.data(), &component), kResultOk);
  EXPECT_NE(component, obj);
  EXPECT_EQ(static_cast<FUnknown*>(component)->addRef(), 3u);  // one count for all faces
  static_cast<FUnknown*>(component)->release();
  static_cast<FUnknown*>(component)->release();
  EXPECT_EQ(units->release(), 0u);
  EXPECT_EQ(first->release(), 0u);
  auto exit = reinterpret_cast<ModuleExitFn>(::dlsym(library, kModuleExitName));
  EXPECT_TRUE(exit());
  ::dlclose(library);
}

}  // namespace
