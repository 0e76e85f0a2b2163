/*
 * Loads a built plugin module the way a host does and checks its exports, class records, reference
 * counts and refusals, once for each module a suite supplies. LoadedModule owns the library handle
 * and the first factory: its constructor runs the entry function before asking for a factory, and
 * its destructor undoes this in reverse. Most tests call the factory in this process, while the
 * export test and the scanner test run outside programs on the file and compare their text. Tests
 * assert ok() before they touch the factory.
 */
#include "testing/plugin/module_checks.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "testing/commands.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"
#include "vst3/abi/interfaces.h"

namespace plugin_testing {

namespace fs = std::filesystem;
using namespace vst3::abi;

namespace {

// Standard output of a shell command.
std::string output_of(const std::string& command) {
  // The exit status is not looked at here, so a command that fails shows up as empty or unexpected
  // text in the caller's comparison.
  return testing_support::run_shell(command).output;
}

// Threads of this process now.
std::size_t thread_count() {
  // Linux keeps one directory per thread there, and the iterator skips the dot entries, so the
  // distance is the thread count.
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

}  // namespace

// A failing step records a test failure and returns, because a constructor has no result to give;
// the steps after it are not run.
LoadedModule::LoadedModule(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here with a message instead of at its first call,
  // and RTLD_LOCAL keeps the module's symbols from satisfying those of libraries loaded later.
  library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    ADD_FAILURE() << ::dlerror();
    return;
  }
  auto entry = reinterpret_cast<ModuleEntryFn>(::dlsym(library_, kModuleEntryName));
  get_factory_ = reinterpret_cast<GetPluginFactoryFn>(::dlsym(library_, kGetPluginFactoryName));
  if (entry == nullptr || get_factory_ == nullptr) {
    ADD_FAILURE() << "the module lacks " << kModuleEntryName << " or " << kGetPluginFactoryName;
    return;
  }
  if (!entry(library_)) {
    ADD_FAILURE() << kModuleEntryName << " answered false";
    return;
  }
  factory_ = get_factory_();
  if (factory_ == nullptr) ADD_FAILURE() << "no factory";
}

// The order matters: the factory's code lives in the library, so it is released before the exit
// function runs, and the library is closed last. The expected count of zero also catches a test
// that left a reference on the factory.
LoadedModule::~LoadedModule() {
  if (factory_ != nullptr) {
    EXPECT_EQ(factory_->release(), 0u);
  }
  if (library_ == nullptr) return;
  if (auto exit = reinterpret_cast<ModuleExitFn>(::dlsym(library_, kModuleExitName))) {
    EXPECT_TRUE(exit());
  } else {
    ADD_FAILURE() << "the module lacks " << kModuleExitName;
  }
  ::dlclose(library_);
}

// The id is 16 raw bytes that may include zeros, so the length is given explicitly. The factory
// must not be null here.
std::string LoadedModule::first_class_id() const {
  PClassInfo info{};
  EXPECT_EQ(factory_->getClassInfo(0, &info), kResultOk);
  return std::string(reinterpret_cast<const char*>(info.cid), 16);
}

::testing::internal::ParamGenerator<ModuleCase> module_cases(const ModuleCase& module) {
  // A list of one, so each PluginModule test runs once for the given module.
  return ::testing::ValuesIn(std::vector<ModuleCase>{module});
}

// GoogleTest finds this by argument lookup and prints the label in place of the struct's raw
// bytes.
void PrintTo(const ModuleCase& m, std::ostream* out) {
  *out << m.label;
}

// The label becomes part of the test's name, so it must be non-empty, unique and made of
// characters GoogleTest accepts there.
std::string module_case_name(const ::testing::TestParamInfo<ModuleCase>& info) {
  return info.param.label;
}

namespace {

// Two upper-case digits per byte, high half first: 0x4F gives "4F", and a 16-byte class id gives
// 32 digits. Reading the bytes as unsigned keeps the shifted index from going negative for values
// above 0x7F.
std::string hex_of(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// A shell's binary without its own instantiation (the thread-sanitizer tree builds
// only the threaded test files) still links these checks.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PluginModule);

TEST_P(PluginModule, ExportsExactlyItsFiveEntryPoints) {
  const ModuleCase& m = GetParam();
  ASSERT_EQ(fs::path(m.module), fs::path(m.bundle) / "Contents/x86_64-linux" / m.file_name);
  // nm prints address, type and name; awk keeps the name and sort fixes the order. The whole text
  // is compared, so an extra export fails just as a missing one does.
  const std::string names =
      output_of("nm -D --defined-only '" + m.module + "' | awk '{print $3}' | sort");
  EXPECT_EQ(names, "ExitDll\nGetPluginFactory\nInitDll\nModuleEntry\nModuleExit\n");
}

TEST_P(PluginModule, ArdoursScannerFindsTheClassAndItsBuses) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build of the module cannot load into a host built without it";
#endif
  const ModuleCase& m = GetParam();
  const std::string scanner =
      output_of("dpkg -L ardour 2>/dev/null | grep '/ardour-vst3-scanner$'");
  if (scanner.empty()) SUITE_MISSING_SETUP_TOOL("ardour's VST3 scanner");
  // Only the first line is used, should the package list several matches.
  const fs::path program = scanner.substr(0, scanner.find('\n'));
  testing_support::TempDir home;
  // The temporary HOME keeps the scanner away from the user's own cache and gives the search below
  // a directory that holds only this run's files.
  const std::string printed = output_of("HOME='" + home.path().string() + "' LD_LIBRARY_PATH='" +
                                        program.parent_path().string() + "' '" + program.string() +
                                        "' -f '" + m.bundle + "' 2>&1");
  EXPECT_NE(printed.find("Found Plugin: " + m.expected.name), std::string::npos) << printed;

  // The scanner's cache record: what it read from the class records and the buses.
  std::string record;
  for (const auto& entry : fs::recursive_directory_iterator(home.path()))
    if (entry.path().extension() == ".v3i") {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      record = text.str();
    }
  ASSERT_FALSE(record.empty()) << printed;
  const auto field = [](const char* key, const std::string& value) {
    return std::string(key) + "=\"" + value + "\"";
  };
  const ExpectedClass& c = m.expected;
  // Each entry is a piece of text that must occur somewhere in the record, in no set order;
  // field("n_aux_inputs", "0") looks for n_aux_inputs="0". Only the start of the url is compared.
  const std::string fields[] = {
      field("uid", hex_of(c.cid)),
      field("name", c.name),
      field("vendor", c.vendor),
      field("category", c.sub_categories),
      field("version", c.version),
      field("sdk-version", c.sdk_version),
      R"(url="https://)",
      field("email", ""),
      field("n_inputs", std::to_string(m.buses.inputs)),
      field("n_outputs", std::to_string(m.buses.outputs)),
      field("n_aux_inputs", "0"),
      field("n_aux_outputs", "0"),
      field("n_midi_inputs", std::to_string(m.buses.midi_inputs)),
      field("n_midi_outputs", std::to_string(m.buses.midi_outputs)),
  };
  for (const std::string& f : fields)
    EXPECT_NE(record.find(f), std::string::npos) << f << "\n" << record;
}

TEST_P(PluginModule, FactoriesAndInstancesAsAHostLoadsThem) {
  LoadedModule module(GetParam().module);
  ASSERT_TRUE(module.ok());
  IPluginFactory* first = module.factory();
  IPluginFactory* second = module.new_factory();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->countClasses(), 1);
  EXPECT_EQ(second->countClasses(), 1);
  EXPECT_EQ(second->release(), 0u);

  const std::string cid = module.first_class_id();
  // A non-null starting value proves that the refused call itself cleared the pointer.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(first->createInstance(cid.data(), IPlugView::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  ASSERT_EQ(first->createInstance(cid.data(), IUnitInfo::iid.data(), &obj), kResultOk);
  auto* units = static_cast<FUnknown*>(obj);
  void* component = nullptr;
  ASSERT_EQ(units->queryInterface(IComponent::iid.data(), &component), kResultOk);
  EXPECT_NE(component, obj);
  // Creation gave one reference, the query a second and this addRef a third. The two releases
  // through the component face leave one, which the release through units brings to zero.
  EXPECT_EQ(static_cast<FUnknown*>(component)->addRef(), 3u);  // one count for all faces
  static_cast<FUnknown*>(component)->release();
  static_cast<FUnknown*>(component)->release();
  EXPECT_EQ(units->release(), 0u);
}

TEST_P(PluginModule, FactoryDescribesOneClass) {
  const ExpectedClass& c = GetParam().expected;
  LoadedModule module(GetParam().module);
  ASSERT_TRUE(module.ok());
  IPluginFactory* f = module.factory();
  EXPECT_EQ(f->countClasses(), 1);
  PFactoryInfo factory{};
  ASSERT_EQ(f->getFactoryInfo(&factory), kResultOk);
  EXPECT_EQ(factory.vendor, c.vendor);
  EXPECT_EQ(std::string(factory.url).rfind("https://", 0), 0u);
  // The whole array is checked, not just its first character, so stray bytes behind the terminator
  // fail too.
  EXPECT_TRUE(std::all_of(std::begin(factory.email), std::end(factory.email),
                          [](char ch) { return ch == 0; }));
  EXPECT_EQ(factory.flags, kUnicode);

  PClassInfo info{};
  ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.cid), 16), c.cid);
  EXPECT_EQ(info.cardinality, kManyInstances);
  EXPECT_STREQ(info.category, kVstAudioEffectClass);
  EXPECT_EQ(info.name, c.name);

  void* obj = nullptr;
  // The query adds a reference to the same factory; without the release further down, the count
  // expected by LoadedModule's destructor would not reach zero.
  ASSERT_EQ(f->queryInterface(IPluginFactory2::iid.data(), &obj), kResultOk);
  auto* factory2 = static_cast<IPluginFactory2*>(obj);
  PClassInfo2 info2{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, info.cid, 16), 0);
  EXPECT_EQ(info2.name, c.name);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_EQ(info2.subCategories, c.sub_categories);
  EXPECT_EQ(info2.vendor, c.vendor);
  EXPECT_EQ(info2.version, c.version);
  EXPECT_EQ(info2.sdkVersion, c.sdk_version);
  EXPECT_EQ(factory2->getClassInfo2(1, &info2), kInvalidArgument);
  EXPECT_EQ(factory2->getClassInfo2(0, nullptr), kInvalidArgument);
  factory2->release();

  // With one class only index 0 is valid, so 1 and -1 probe both sides of the range.
  EXPECT_EQ(f->getClassInfo(1, &info), kInvalidArgument);
  EXPECT_EQ(f->getClassInfo(-1, &info), kInvalidArgument);
  EXPECT_EQ(f->getFactoryInfo(nullptr), kInvalidArgument);

  obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->queryInterface(IPluginFactory3::iid.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);

  // Every call makes a factory of its own.
  IPluginFactory* other = module.new_factory();
  // Releasing the second factory to zero must leave the first one working.
  ASSERT_NE(other, f);
  EXPECT_EQ(other->release(), 0u);
  EXPECT_EQ(f->countClasses(), 1);
}

TEST_P(PluginModule, CreateInstanceGivesTheAskedFaceOfOneNewComponent) {
  LoadedModule module(GetParam().module);
  ASSERT_TRUE(module.ok());
  IPluginFactory* f = module.factory();
  const std::string class_id = module.first_class_id();
  // The pointer looks into class_id, which therefore has to stay alive for the whole test.
  const char* cid = class_id.data();

  for (const Uid& iid : {IComponent::iid, IAudioProcessor::iid, IEditController::iid}) {
    void* obj = nullptr;
    ASSERT_EQ(f->createInstance(cid, iid.data(), &obj), kResultOk);
    auto* face = static_cast<FUnknown*>(obj);
    EXPECT_EQ(face->addRef(), 2u);  // the host held exactly one
    EXPECT_EQ(face->release(), 1u);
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
  // (an engine's worker thread would outlive a leaked component). Counted after
  // the instances above, which started whatever a first thread starts (a
  // sanitizer's own thread).
  const std::size_t threads = thread_count();
  for (const Uid& iid :
       {IConnectionPoint::iid, IPluginFactory::iid, IMidiMapping::iid, IPlugView::iid}) {
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->createInstance(cid, iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  // A thread of the instances above may still be ending on a loaded machine; a
  // leaked one never ends.
  std::size_t now = thread_count();
  // Waits at most 300 times 10 ms, about three seconds, and stops as soon as the count is back at
  // the baseline.
  for (int wait = 0; wait < 300 && now > threads; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = thread_count();
  }
  // Fewer threads than the baseline is fine: the baseline may have included one that was still
  // ending.
  EXPECT_LE(now, threads);

  char wrong[16];
  std::memcpy(wrong, cid, 16);
  // Flips the lowest bit of the first, a middle and the last byte in turn, so a comparison that
  // covers only part of the id is caught. The second flip restores the byte, which keeps each try
  // one bit away from the real id.
  for (int byte : {0, 7, 15}) {
    wrong[byte] ^= 1;
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->createInstance(wrong, IComponent::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    wrong[byte] ^= 1;
  }
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->createInstance(nullptr, IComponent::iid.data(), &obj), kInvalidArgument);
  EXPECT_EQ(obj, reinterpret_cast<void*>(1));  // untouched
  EXPECT_EQ(f->createInstance(cid, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(f->createInstance(cid, IComponent::iid.data(), nullptr), kInvalidArgument);
}

}  // namespace
}  // namespace plugin_testing
