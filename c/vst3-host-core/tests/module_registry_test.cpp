// Module loading against the project's test plug-in, copied into temporary bundles.
// Each test pins its module image with a dlopen of its own, so the hook counters
// survive the registry's unload and reload.

#include "vst3host/module_registry.h"

#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <thread>

#include "test_plugin/bundle.h"
#include "testing/temp_dir.h"
#include "vst3/abi/factory.h"

namespace vst3host {
namespace {

namespace fs = std::filesystem;
using test_plugin::Event;
using test_plugin::make_bundle;
using test_plugin::PinnedModule;
using test_plugin::Variant;

// Tests that pin a module do so in a local variable, so the pin is gone before this folder object
// is destroyed.
class ModuleRegistry : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
};

TEST_F(ModuleRegistry, TwoThreadsThroughALinkAndItsTargetShareOneLoad) {
  // The entry hook sleeps so that the second thread arrives while the first loads.
  const auto b = make_bundle(dir.path(), "Shared", R"({"entry_delay_ms": 100})");
  // The link gives the same file a second path. A registry that went by the path as written would
  // load the module twice, so it has to find out that both lead to one file.
  const fs::path link = dir / "link.so";
  fs::create_symlink(b.module, link);
  PinnedModule pin(b.module);

  std::shared_ptr<SharedModule> first, second;
  // Lets both threads go on together, so that the second call comes while the first is still
  // inside the 100 ms entry hook. The later caller must wait for that load and share its result.
  std::barrier start(2);
  std::thread a([&] {
    start.arrive_and_wait();
    first = SharedModule::load(b.module).value();
  });
  std::thread c([&] {
    start.arrive_and_wait();
    second = SharedModule::load(link).value();
  });
  a.join();
  c.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(pin.calls().module_entry.load(), 1);
  EXPECT_EQ(pin.calls().get_plugin_factory.load(), 1);

  first.reset();
  EXPECT_EQ(pin.calls().module_exit.load(), 0);  // the other holder keeps it loaded
  second.reset();
  EXPECT_EQ(pin.calls().module_exit.load(), 1);
  EXPECT_EQ(pin.calls().factories_alive.load(), 0);
}

TEST_F(ModuleRegistry, AReloadAfterTheLastReleaseWaitsForTheExitHook) {
  const auto b = make_bundle(dir.path(), "Reload", R"({"exit_delay_ms": 150})");
  PinnedModule pin(b.module);
  auto module = SharedModule::load(b.module).value();

  // One thread releases (its exit hook sleeps), the other loads meanwhile.
  std::thread release([&] { module.reset(); });
  while (pin.calls().module_exit.load() == 0) std::this_thread::yield();
  // The exit hook has begun by now and sleeps for 150 ms. A load that went ahead would run the
  // entry hook in the middle of the exit.
  auto again = SharedModule::load(b.module).value();
  release.join();

  EXPECT_EQ(pin.calls().module_entry.load(), 2);
  // The order is what matters: the factory is destroyed before the exit hook begins, and the
  // second EntryBegin stands after ExitEnd. The log is read after join(), when the releasing
  // thread has finished.
  EXPECT_EQ(pin.log(),
            (std::vector<Event>{Event::EntryBegin, Event::EntryEnd, Event::FactoryCreated,
                                Event::FactoryDestroyed, Event::ExitBegin, Event::ExitEnd,
                                Event::EntryBegin, Event::EntryEnd, Event::FactoryCreated}));
}

TEST_F(ModuleRegistry, FailedLoadsUndoWhatTheyDid) {
  struct Case {
    const char* name;
    Variant variant;
    const char* config;
    // "{}" marks the place of the module path, filled in below because the path isn't known until
    // the bundle is made.
    std::string text;  // after the module path
    int entries, exits;
  };
  // An exit hook is owed only after an entry hook that succeeded. When ModuleEntry or InitDll
  // returns false the counts are 1 and 0; a null or missing factory shows up after a successful
  // entry, so there they are 1 and 1.
  const Case cases[] = {
      {"EntryFalse", Variant::Standard, R"({"module_entry": "false"})",
       "failed to load VST3 library {}: ModuleEntry returned false", 1, 0},
      {"NullFactory", Variant::Standard, R"({"factory": "null"})",
       "VST3 module does not export GetPluginFactory: {}", 1, 1},
      {"NoFactory", Variant::NoFactory, "", "VST3 module does not export GetPluginFactory: {}", 1,
       1},
      {"InitFalse", Variant::InitDll, R"({"module_entry": "false"})",
       "failed to load VST3 library {}: InitDll returned false", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = make_bundle(dir.path(), c.name, c.config, c.variant);
    PinnedModule pin(b.module);
    auto module = SharedModule::load(b.module);
    ASSERT_FALSE(module);
    std::string expected = c.text;
    expected.replace(expected.find("{}"), 2, b.module.string());
    EXPECT_EQ(to_string(module.error()), expected);
    const auto& calls = pin.calls();
    // Adding up both kinds of hook lets one pair of expected numbers serve modules with either
    // kind.
    EXPECT_EQ(calls.module_entry.load() + calls.init_dll.load(), c.entries);
    EXPECT_EQ(calls.module_exit.load() + calls.exit_dll.load(), c.exits);
  }
}

TEST_F(ModuleRegistry, EachExitHookFollowsOnlyItsOwnEntryHook) {
  struct Case {
    const char* name;
    Variant variant;
    int module_entry, module_exit, init_dll, exit_dll;
  };
  // In the last row nothing was entered, so neither exit hook may run, even though the module
  // offers both.
  const Case cases[] = {
      {"Linux", Variant::Standard, 1, 1, 0, 0},
      {"Windows", Variant::InitDll, 0, 0, 1, 1},
      {"None", Variant::NoHooks, 0, 0, 0, 0},  // exports both exit hooks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = make_bundle(dir.path(), c.name, "", c.variant);
    PinnedModule pin(b.module);
    // The loaded module is a temporary, released at the end of this statement, so the exit hook
    // has run by the time the counters are read.
    ASSERT_TRUE(SharedModule::load(b.module).has_value());
    EXPECT_EQ(pin.calls().module_entry.load(), c.module_entry);
    EXPECT_EQ(pin.calls().module_exit.load(), c.module_exit);
    EXPECT_EQ(pin.calls().init_dll.load(), c.init_dll);
    EXPECT_EQ(pin.calls().exit_dll.load(), c.exit_dll);
    EXPECT_EQ(pin.calls().factories_alive.load(), 0);
  }
}

TEST_F(ModuleRegistry, LoaderFailuresCarryTheSystemText) {
  fs::create_directories(dir / "x");
  // The stream is a temporary too and closes with the statement, so the text is written before the
  // load tries to read it.
  std::ofstream(dir / "x" / "garbage.so") << "not an ELF file";
  auto missing = SharedModule::load(dir / "x" / "missing.so");
  ASSERT_FALSE(missing);
  const std::string path = (dir / "x" / "missing.so").string();
  // The path appears twice: once in the host's own message and once in the dynamic loader's text,
  // which is kept whole after the colon.
  EXPECT_EQ(to_string(missing.error()), "failed to load VST3 library " + path + ": " + path +
                                            ": cannot open shared object file: No such file or "
                                            "directory");
  auto garbage = SharedModule::load(dir / "x" / "garbage.so");
  ASSERT_FALSE(garbage);
  // The host's prefix is checked here, and the loader's own words for a malformed file are left
  // open.
  EXPECT_NE(to_string(garbage.error()).find("failed to load VST3 library"), std::string::npos);
}

TEST_F(ModuleRegistry, HandleCacheSharesOneHandlePerModule) {
  const auto b = make_bundle(dir.path(), "Cached");
  fs::create_directory_symlink(b.bundle, dir / "Alias.vst3");
  PinnedModule pin(b.module);
  ModuleHandleCache cache;
  auto one = cache.get_or_open(b.bundle).value();
  // Alias.vst3 is a folder link to the same bundle, so it must lead to the handle already open
  // without running the entry hook again.
  auto two = cache.get_or_open(dir / "Alias.vst3").value();
  EXPECT_EQ(one, two);
  EXPECT_EQ(pin.calls().module_entry.load(), 1);
  one.reset();
  two.reset();
  EXPECT_EQ(pin.calls().module_exit.load(), 1);  // the cache kept nothing alive
  // The entry for the released module must not be handed out again; the bundle is loaded afresh,
  // which brings the entry count to 2.
  auto three = cache.get_or_open(b.bundle).value();
  EXPECT_EQ(pin.calls().module_entry.load(), 2);

  auto missing = cache.get_or_open(dir / "Missing.vst3");
  ASSERT_FALSE(missing);
  EXPECT_EQ(to_string(missing.error()),
            "VST3 bundle not found at " + (dir / "Missing.vst3").string());
}

// Inspection of one configured factory; the module is unloaded again before it returns.
std::expected<std::vector<PluginDescriptor>, Vst3HostError> inspect(const fs::path& root,
                                                                    const std::string& name,
                                                                    const std::string& config) {
  const auto b = make_bundle(root, name, config);
  // Pinned before the inspection, so the counters can be read after inspect_bundle() has unloaded
  // the module.
  PinnedModule pin(b.module);
  auto classes = inspect_bundle(b.bundle);
  // Comparing the two counts with each other also covers refused factories: whatever was entered
  // must have been left.
  EXPECT_EQ(pin.calls().module_exit.load(), pin.calls().module_entry.load()) << name;
  EXPECT_EQ(pin.calls().factories_alive.load(), 0) << name;
  return classes;
}

TEST_F(ModuleRegistry, ClassCountsAboveTheLimitOrNegativeAreRefused) {
  // 4096 is the highest count accepted. The generated names start from 0, so the last one ends in
  // 4095.
  const auto all = inspect(dir.path(), "Full", R"({"generated_classes": 4096})");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 4096u);
  EXPECT_EQ(all->back().name, "Test Plugin 4095");

  for (int count : {4097, -1}) {
    // Adding 1 keeps a minus sign out of the bundle name: 4097 gives "Count4098" and -1 gives
    // "Count0".
    const auto r = inspect(dir.path(), "Count" + std::to_string(count + 1),
                           R"({"reported_count": )" + std::to_string(count) + "}");
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()),
              "VST3 factory reported an unsupported class count of " + std::to_string(count));
  }
}

TEST_F(ModuleRegistry, ListsAudioClassesFromTheRichestRecord) {
  // Two of the four classes may be listed. The controller has the wrong category, and the
  // unreadable record is skipped without failing the others. The first class has an empty vendor,
  // to be filled in from the factory.
  const std::string classes = R"("classes": [
      {"uid": "4ae1000000000000000000000000000f", "name": "Größe ♫ 𝄞", "vendor": "",
       "version": "2.1", "sub_categories": "Fx|Delay"},
      {"name": "Its Controller", "category": "Component Controller Class"},
      {"name": "Unreadable", "info_fails": true},
      {"name": "Other", "vendor": "Someone Else"}])";
  struct Case {
    const char* interfaces;
    // This is JSON text with its quotes included, so that "null" enters the config as a JSON null
    // and not as a string.
    const char* vendor_line;  // the factory vendor, or null when getFactoryInfo fails
    std::vector<PluginDescriptor> expected;
  };
  const auto d = [](std::string uid, std::string name, std::string vendor, std::string version,
                    std::string subs) {
    // The paths depend on the bundle's name, which is chosen in the loop below, so they start
    // empty and are filled in there.
    return PluginDescriptor{uid, name, vendor, version, "Audio Module Class", subs, {}, {}, {}};
  };
  // The config gives "Other" no uid, so this is the one the test plug-in supplies by itself.
  const std::string other_uid = "4f727654657374506c75670000000003";
  // The basic record has no vendor, version or sub-categories, so even "Other" gets the factory's
  // vendor and the other two stay empty. The richer records keep "Someone Else" and take the
  // factory's vendor just where the class has none. When the factory info fails, that vendor stays
  // empty but the classes are still listed.
  const Case cases[] = {
      {"unicode",
       R"("Factory Inc")",
       {d("4ae1000000000000000000000000000f", "Größe ♫ 𝄞", "Factory Inc", "2.1", "Fx|Delay"),
        d(other_uid, "Other", "Someone Else", "1.0.0", "Fx")}},
      {"factory2",
       R"("Factory Inc")",
       {d("4ae1000000000000000000000000000f", "Größe ♫ 𝄞", "Factory Inc", "2.1", "Fx|Delay"),
        d(other_uid, "Other", "Someone Else", "1.0.0", "Fx")}},
      {"basic",
       R"("Factory Inc")",
       {d("4ae1000000000000000000000000000f", "Größe ♫ 𝄞", "Factory Inc", "", ""),
        d(other_uid, "Other", "Factory Inc", "", "")}},
      {"factory2",
       "null",
       {d("4ae1000000000000000000000000000f", "Größe ♫ 𝄞", "", "2.1", "Fx|Delay"),
        d(other_uid, "Other", "Someone Else", "1.0.0", "Fx")}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interfaces);
    // Numbered because "factory2" occurs twice and each case needs a bundle of its own.
    const std::string name = "List" + std::to_string(n++);
    auto r = inspect(dir.path(), name,
                     std::string(R"({"interfaces": ")") + c.interfaces +
                         R"(", "factory_vendor": )" + c.vendor_line + ", " + classes + "}");
    ASSERT_TRUE(r) << to_string(r.error());
    std::vector<PluginDescriptor> expected = c.expected;
    for (PluginDescriptor& e : expected) {
      e.bundle_path = dir / (name + ".vst3");
      e.module_path = dir / (name + ".vst3") / "Contents" / "x86_64-linux" / (name + ".so");
    }
    // Whole lists are compared, so the order of the classes and the absence of the skipped ones
    // are checked too.
    EXPECT_EQ(*r, expected);
  }
}

TEST_F(ModuleRegistry, InspectionCarriesTheBundleProductId) {
  const auto b = make_bundle(dir.path(), "Product");
  fs::create_directories(b.bundle / "Contents" / "Resources");
  std::ofstream(b.bundle / "Contents" / "Resources" / "build.json")
      << R"({"schema": "orvath.vst3-bundle.v1", "product": "ludmark"})";
  // The product id comes from build.json in the bundle folder and not from the module, which is
  // why the call takes both paths.
  auto r = inspect_module(b.bundle, b.module);
  ASSERT_TRUE(r);
  // A bundle made without a config offers a single class, and its descriptor carries the bundle's
  // product.
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(r->front().orvath_product_id, "ludmark");
}

}  // namespace
}  // namespace vst3host
