// The built module as hosts meet it: its exported names and a scan by a real
// host (Debian's Ardour).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

TEST(LudmarkModule, ExportsExactlyItsFiveEntryPoints) {
  ASSERT_EQ(fs::path(LUDMARK_PLUGIN_MODULE),
            fs::path(LUDMARK_PLUGIN_BUNDLE) / "Contents/x86_64-linux/Ludmark.so");
  const std::string names =
      output_of("nm -D --defined-only '" LUDMARK_PLUGIN_MODULE "' | awk '{print $3}' | sort");
  EXPECT_EQ(names, "ExitDll\nGetPluginFactory\nInitDll\nModuleEntry\nModuleExit\n");
}

TEST(LudmarkModule, ArdoursScannerFindsThePitchEffect) {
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
                                        "' -f '" LUDMARK_PLUGIN_BUNDLE "' 2>&1");
  EXPECT_NE(printed.find("Found Plugin: Ludmark"), std::string::npos) << printed;
  std::string record;
  for (const auto& entry : fs::recursive_directory_iterator(home.path()))
    if (entry.path().extension() == ".v3i")
      record = output_of("cat '" + entry.path().string() + "'");
  EXPECT_NE(record.find(R"(category="Fx|Pitch Shift")"), std::string::npos) << printed << record;
}

TEST(LudmarkModule, FactoriesAndInstancesAsAHostLoadsThem) {
  using namespace vst3::abi;
  void* library = ::dlopen(LUDMARK_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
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

TEST(LudmarkModule, TheRecordsAndTheFaceAHostAsksFor) {
  using namespace vst3::abi;
  void* library = ::dlopen(LUDMARK_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto get_factory = reinterpret_cast<GetPluginFactoryFn>(::dlsym(library, kGetPluginFactoryName));
  ASSERT_NE(get_factory, nullptr);
  IPluginFactory* factory = get_factory();
  ASSERT_NE(factory, nullptr);

  PFactoryInfo about{};
  ASSERT_EQ(factory->getFactoryInfo(&about), kResultOk);
  EXPECT_STREQ(about.vendor, "Orvath Software");
  EXPECT_EQ(about.flags, 16);
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->queryInterface(IPluginFactory3::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid.data(), &obj), kResultOk);
  auto* factory2 = static_cast<IPluginFactory2*>(obj);
  PClassInfo2 info{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, "mduLraVkocalVST3", 16), 0);
  EXPECT_STREQ(info.name, "Ludmark");
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.subCategories, "Fx|Pitch Shift");
  EXPECT_STREQ(info.vendor, "Orvath Software");
  EXPECT_STREQ(info.version, "0.1.4");
  EXPECT_STREQ(info.sdkVersion, "VST 3.8.1");
  EXPECT_EQ(factory2->getClassInfo2(1, &info), kInvalidArgument);
  factory2->release();

  const char* cid = reinterpret_cast<const char*>(info.cid);
  EXPECT_EQ(factory->createInstance(cid, IConnectionPoint::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  ASSERT_EQ(factory->createInstance(cid, IAudioProcessor::iid.data(), &obj), kResultOk);
  auto* audio = static_cast<IAudioProcessor*>(obj);
  EXPECT_EQ(audio->addRef(), 2u);  // the host held exactly one
  audio->release();
  EXPECT_EQ(audio->release(), 0u);
  EXPECT_EQ(factory->release(), 0u);
  ::dlclose(library);
}

}  // namespace
