// The built module as hosts meet it: its exported names, a scan by a real host
// (Debian's Ardour), and a small dlopen host with fakes that reads the factory
// and creates instances.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "testing/plugin_fakes.h"
#include "testing/temp_dir.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/interfaces.h"
#include "vst3/abi/module_entry.h"
#include "vst3/abi/text.h"

namespace {

namespace fs = std::filesystem;
using namespace plugin_fakes;

// Standard output of a shell command.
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

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

TEST(PluginModule, ExportsExactlyItsFiveEntryPoints) {
  ASSERT_EQ(fs::path(TAMBLIN_PLUGIN_MODULE),
            fs::path(TAMBLIN_PLUGIN_BUNDLE) / "Contents/x86_64-linux/tamblin_plugin.so");
  const std::string names =
      output_of("nm -D --defined-only '" TAMBLIN_PLUGIN_MODULE "' | awk '{print $3}' | sort");
  EXPECT_EQ(names, "ExitDll\nGetPluginFactory\nInitDll\nModuleEntry\nModuleExit\n");
}

TEST(PluginModule, ArdoursScannerFindsTheInstrumentAndItsBuses) {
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
                                        "' -f '" TAMBLIN_PLUGIN_BUNDLE "' 2>&1");
  EXPECT_NE(printed.find("Found Plugin: Tamblin"), std::string::npos) << printed;

  // The scanner's cache record: what it read from the class records and the buses.
  std::string record;
  const fs::path cache = home / ".cache";
  if (fs::exists(cache))
    for (const auto& entry : fs::recursive_directory_iterator(cache))
      if (entry.path().extension() == ".v3i") record = read_text(entry.path());
  ASSERT_FALSE(record.empty()) << printed;
  for (const char* field : {R"(uid="626D6154696C536E74656D7356535433")", R"(name="Tamblin")",
                            R"(vendor="Orvath Software")", R"(category="Instrument|Fx")",
                            R"(version="0.2.4")", R"(sdk-version="VST 3.8.1")", R"(n_inputs="2")",
                            R"(n_outputs="2")", R"(n_aux_inputs="0")", R"(n_midi_inputs="0")"})
    EXPECT_NE(record.find(field), std::string::npos) << field << "\n" << record;
}

// The module loaded as a host loads it, with its entry hook run.
class LoadedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = ::dlopen(TAMBLIN_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<ModuleEntryFn>(::dlsym(library_, kModuleEntryName));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry(library_));
    get_factory_ = reinterpret_cast<GetPluginFactoryFn>(::dlsym(library_, kGetPluginFactoryName));
    ASSERT_NE(get_factory_, nullptr);
    factory_ = get_factory_();
    ASSERT_NE(factory_, nullptr);
  }
  void TearDown() override {
    if (factory_ != nullptr) {
      EXPECT_EQ(factory_->release(), 0u);
    }
    if (library_ == nullptr) return;
    auto exit = reinterpret_cast<ModuleExitFn>(::dlsym(library_, kModuleExitName));
    EXPECT_TRUE(exit());
    ::dlclose(library_);
  }

  void* library_ = nullptr;
  GetPluginFactoryFn get_factory_ = nullptr;
  IPluginFactory* factory_ = nullptr;
};

TEST_F(LoadedModule, FactoryDescribesOneClass) {
  EXPECT_EQ(factory_->countClasses(), 1);
  PFactoryInfo factory{};
  ASSERT_EQ(factory_->getFactoryInfo(&factory), kResultOk);
  EXPECT_STREQ(factory.vendor, "Orvath Software");
  EXPECT_EQ(std::string(factory.url).rfind("https://", 0), 0u);
  EXPECT_TRUE(std::all_of(std::begin(factory.email), std::end(factory.email),
                          [](char c) { return c == 0; }));
  EXPECT_EQ(factory.flags, kUnicode);

  PClassInfo info{};
  ASSERT_EQ(factory_->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.cid), 16), "bmaTilSntemsVST3");
  EXPECT_EQ(info.cardinality, kManyInstances);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Tamblin");

  void* obj = nullptr;
  ASSERT_EQ(factory_->queryInterface(IPluginFactory2::iid.data(), &obj), kResultOk);
  auto* factory2 = static_cast<IPluginFactory2*>(obj);
  PClassInfo2 info2{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, info.cid, 16), 0);
  EXPECT_STREQ(info2.name, "Tamblin");
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_STREQ(info2.subCategories, "Instrument|Fx");
  EXPECT_STREQ(info2.vendor, "Orvath Software");
  EXPECT_STREQ(info2.version, "0.2.4");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.8.1");
  EXPECT_EQ(factory2->getClassInfo2(1, &info2), kInvalidArgument);
  EXPECT_EQ(factory2->getClassInfo2(0, nullptr), kInvalidArgument);
  factory2->release();

  EXPECT_EQ(factory_->getClassInfo(1, &info), kInvalidArgument);
  EXPECT_EQ(factory_->getClassInfo(-1, &info), kInvalidArgument);
  EXPECT_EQ(factory_->getFactoryInfo(nullptr), kInvalidArgument);

  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->queryInterface(IPluginFactory3::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  // Every call makes a factory of its own.
  IPluginFactory* other = get_factory_();
  ASSERT_NE(other, factory_);
  EXPECT_EQ(other->release(), 0u);
  EXPECT_EQ(factory_->countClasses(), 1);
}

TEST_F(LoadedModule, CreateInstanceGivesTheAskedFaceOfOneNewComponent) {
  PClassInfo info{};
  ASSERT_EQ(factory_->getClassInfo(0, &info), kResultOk);
  const char* cid = reinterpret_cast<const char*>(info.cid);

  for (const Uid& iid : {IComponent::iid, IAudioProcessor::iid, IEditController::iid}) {
    void* obj = nullptr;
    ASSERT_EQ(factory_->createInstance(cid, iid.data(), &obj), kResultOk);
    auto* face = static_cast<FUnknown*>(obj);
    void* same = nullptr;
    ASSERT_EQ(face->queryInterface(iid.data(), &same), kResultOk);
    EXPECT_EQ(same, obj);
    EXPECT_EQ(face->release(), 1u);  // the count was 1 before that query
    // The other faces belong to the same object: one count.
    void* component = nullptr;
    ASSERT_EQ(face->queryInterface(IComponent::iid.data(), &component), kResultOk);
    EXPECT_EQ(static_cast<FUnknown*>(component)->release(), 1u);
    EXPECT_EQ(face->release(), 0u);
  }

  // An interface the component lacks: nothing handed out, nothing left behind
  // (its engine's worker thread would outlive a leaked component). Counted after
  // the instances above, which started whatever a first thread starts (a
  // sanitizer's own thread).
  const std::size_t threads = thread_count();
  for (const Uid& iid : {IConnectionPoint::iid, IPluginFactory::iid, IMidiMapping::iid}) {
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory_->createInstance(cid, iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  // A thread of the instances above may still be ending on a loaded machine; a
  // leaked one never ends.
  std::size_t now = thread_count();
  for (int wait = 0; wait < 300 && now > threads; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = thread_count();
  }
  EXPECT_LE(now, threads);

  char wrong[16];
  std::memcpy(wrong, cid, 16);
  for (int byte : {0, 7, 15}) {
    wrong[byte] ^= 1;
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory_->createInstance(wrong, IComponent::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    wrong[byte] ^= 1;
  }
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->createInstance(nullptr, IComponent::iid.data(), &obj), kInvalidArgument);
  EXPECT_EQ(obj, reinterpret_cast<void*>(1));  // untouched
  EXPECT_EQ(factory_->createInstance(cid, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(factory_->createInstance(cid, IComponent::iid.data(), nullptr), kInvalidArgument);
}

TEST_F(LoadedModule, AnInstanceRunsThroughAHostsLifecycle) {
  PClassInfo info{};
  ASSERT_EQ(factory_->getClassInfo(0, &info), kResultOk);
  void* obj = nullptr;
  ASSERT_EQ(factory_->createInstance(reinterpret_cast<const char*>(info.cid),
                                     IComponent::iid.data(), &obj),
            kResultOk);
  auto* component = static_cast<IComponent*>(obj);
  auto processor = ComPtr<IComponent>::share(component).query<IAudioProcessor>().value();
  auto controller = ComPtr<IComponent>::share(component).query<IEditController>().value();
  ASSERT_EQ(component->initialize(nullptr), kResultOk);
  char controller_cid[16];
  ASSERT_EQ(component->getControllerClassId(controller_cid), kResultOk);
  EXPECT_EQ(std::memcmp(controller_cid, info.cid, 16), 0);

  auto* handler = new CountingHandler;
  controller->setComponentHandler(handler->handler());
  ProcessSetup setup{kRealtime, kSample32, 256, 44100};
  ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  ASSERT_EQ(processor->setProcessing(1), kResultOk);
  controller->setParamNormalized(7, 1.0);
  Block block(256);
  block.fill_input(0.125f, -0.125f);
  ASSERT_EQ(processor->process(&block.data), kResultOk);
  EXPECT_EQ(block.out_left[255], 0.125f);
  EXPECT_EQ(block.out_right[0], -0.125f);
  EXPECT_EQ(block.output.silenceFlags, 0u);

  auto* saved = new MemoryStream;
  ASSERT_EQ(component->getState(saved->stream()), kResultOk);
  ASSERT_EQ(controller->setComponentState(saved->stream()), kResultOk);

  processor->setProcessing(0);
  component->setActive(0);
  component->terminate();
  EXPECT_EQ(handler->reference_count(), 1);
  handler->release();
  saved->release();
  processor.reset();
  controller.reset();
  EXPECT_EQ(component->release(), 0u);
}

}  // namespace
