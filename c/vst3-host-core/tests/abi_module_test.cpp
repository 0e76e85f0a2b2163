/*
 * Loads the test module with dlopen and checks it from the host's side: first which symbols it
 * exports, then whether its factory answers correctly through the interface declarations both
 * sides share. Each test loads the module in SetUp and closes it in TearDown, so no pointer got
 * from the module may outlive the test body.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "vst3/abi/com_ptr.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/module_entry.h"
#include "vst3/abi/text.h"

namespace vst3host {
namespace {

using namespace vst3::abi;

class OwnModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves undefined symbols at load, so a function missing from the module fails
    // here and not at its first call.
    library = dlopen(VST3_ABI_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp, when library is still null.
    if (library != nullptr) dlclose(library);
  }
  void* library = nullptr;
};

TEST_F(OwnModule, ExportsOnlyTheEntryPoints) {
  EXPECT_NE(dlsym(library, kGetPluginFactoryName), nullptr);
  EXPECT_NE(dlsym(library, kModuleEntryName), nullptr);
  EXPECT_NE(dlsym(library, kModuleExitName), nullptr);
  // Hidden: a C function of the module and a function of the static library inside it.
  EXPECT_EQ(dlsym(library, "orvath_test_module_internal"), nullptr);
  // The mangled name of vst3::abi::broken_invariant(char const*).
  EXPECT_EQ(dlsym(library, "_ZN4vst33abi16broken_invariantEPKc"), nullptr);
}

TEST_F(OwnModule, FactoryAnswersThroughTheSharedDeclarations) {
  auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(library, kModuleEntryName));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry(library));
  auto get_factory = reinterpret_cast<GetPluginFactoryFn>(dlsym(library, kGetPluginFactoryName));
  ASSERT_NE(get_factory, nullptr);
  {
    auto factory = ComPtr<IPluginFactory>::adopt(get_factory());
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory.query<IPluginFactory3>().error(), kNoInterface);
    auto f2 = factory.query<IPluginFactory2>();
    ASSERT_TRUE(f2.has_value());
    EXPECT_EQ(static_cast<void*>(f2->get()), static_cast<void*>(factory.get()));

    PFactoryInfo finfo{};
    ASSERT_EQ(factory->getFactoryInfo(&finfo), kResultOk);
    EXPECT_EQ(cstring_to_utf8(finfo.vendor, sizeof finfo.vendor), "Orvath Software");
    EXPECT_EQ(finfo.flags, kUnicode);
    ASSERT_EQ(factory->countClasses(), 1);
    PClassInfo2 info{};
    ASSERT_EQ((*f2)->getClassInfo2(0, &info), kResultOk);
    EXPECT_EQ(cstring_to_utf8(info.name, sizeof info.name), "Module Test");
    EXPECT_EQ(cstring_to_utf8(info.version, sizeof info.version), "0.0.1");
    EXPECT_EQ(cstring_to_utf8(info.sdkVersion, sizeof info.sdkVersion), "VST 3.8.1");
    EXPECT_EQ(info.cid[0], 'a');  // "Orva" stored least significant byte first
    EXPECT_EQ(info.cid[15], 'e');
    // Starts non-null, so the null check below shows that createInstance cleared it before
    // refusing.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(reinterpret_cast<const char*>(info.cid),
                                      IPluginFactory::iid.data(), &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  // The block above has ended, so the factory references are released before the module's exit
  // function runs.
  auto exit = reinterpret_cast<ModuleExitFn>(dlsym(library, kModuleExitName));
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(exit());
}

}  // namespace
}  // namespace vst3host
