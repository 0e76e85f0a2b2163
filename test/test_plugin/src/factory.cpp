/*
 * Builds the plug-in's class factory and runs the module's entry and exit hooks, steered by a
 * loaded configuration and reporting to the counters and event log behind calls(). The factory
 * keeps its own copy of the configuration and answers class queries through one shared routine,
 * fill, which relies on find to vet the index. createInstance matches the class id against the
 * configured classes and passes the work to create_component or create_controller. Interface
 * queries go through query first, which can hide the newer factory interfaces before the base
 * class answers.
 */
#include "factory.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "config.h"
#include "instance.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/text.h"

namespace test_plugin {

using namespace vst3::abi;

namespace {

// The array size is deduced from the destination, so fill can write 8-bit and 16-bit records with
// the same call.
template <std::size_t N>
void put(std::string_view text, char8 (&dst)[N]) {
  copy_to_cstring(text, dst, N);
}
template <std::size_t N>
void put(std::string_view text, char16 (&dst)[N]) {
  copy_to_string128(text, dst, N);
}

class TestFactory final : public ComObject<TestFactory, 1> {
  // The base class needs this to reach the private destructor.
  friend ComObject;

 public:
  // One face serves all four interfaces because each later vtable starts with the earlier one.
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0},
                                             {IPluginFactory::iid, 0},
                                             {IPluginFactory2::iid, 0},
                                             {IPluginFactory3::iid, 0}};

  explicit TestFactory(Config config) : ComObject({&kTable}), config_(std::move(config)) {
    calls().factories_alive.fetch_add(1);
    calls().record(Event::FactoryCreated);
  }

  tresult getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    // An absent vendor makes the call fail with the caller's record left untouched.
    if (!config_.factory_vendor) return kResultFalse;
    copy_to_cstring(*config_.factory_vendor, info->vendor, sizeof info->vendor);
    copy_to_cstring("https://orvath.example/test-plugin", info->url, sizeof info->url);
    copy_to_cstring("", info->email, sizeof info->email);
    info->flags = kUnicode;
    return kResultOk;
  }
  // The reported count may differ from the real one: with 2 classes and a reported count of 5,
  // indices 2 to 4 are refused by find.
  int32 countClasses() {
    return config_.reported_count.value_or(static_cast<int32>(config_.classes.size()));
  }
  tresult getClassInfo(int32 index, PClassInfo* info) { return fill(index, info); }
  // Components of the configured classes and, under the inverted class ids, their
  // separate controllers.
  tresult createInstance(FIDString cid, FIDString iid, void** obj) {
    if (cid == nullptr || iid == nullptr || obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    const InstanceConfig& instance = config_.instance;
    // An id that matches neither a class nor its inverted id ends in kNoInterface, with *obj
    // already cleared.
    for (const ClassConfig& c : config_.classes) {
      if (std::memcmp(cid, c.cid, 16) == 0) return create_component(instance, c.cid, iid, obj);
      char controller[16];
      controller_class_id(c.cid, controller);
      if (std::memcmp(cid, controller, 16) == 0) {
        // The controller id is recognised under every setting, but an object is made for it only
        // under Separate.
        if (instance.controller != InstanceConfig::Controller::Separate) return kResultFalse;
        return create_controller(instance, iid, obj);
      }
    }
    return kNoInterface;
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) { return fill(index, info); }
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) { return fill(index, info); }
  tresult setHostContext(FUnknown*) { return kResultOk; }

  // Answers IPluginFactory2 and 3 only when configured to.
  static tresult VST3_API query(void* self, const char* iid, void** obj) {
    TestFactory* f = from_face<0>(self);
    const auto level = f->config_.interfaces;
    // IPluginFactory3 is granted at level Unicode alone, and IPluginFactory2 is refused at Basic.
    // A null iid skips both comparisons and is left to query_interface.
    const bool refused =
        iid != nullptr &&
        ((uid_equals(iid, IPluginFactory3::iid) && level != Config::Interfaces::Unicode) ||
         (uid_equals(iid, IPluginFactory2::iid) && level == Config::Interfaces::Basic));
    if (refused && obj != nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    return f->query_interface(iid, obj);
  }

  static constexpr IPluginFactory3Vtbl kTable{
      IPluginFactory2Vtbl{
          IPluginFactoryVtbl{
              FUnknownVtbl{&TestFactory::query, unknown_slots<0>().addRef,
                           unknown_slots<0>().release},
              entry<0, &TestFactory::getFactoryInfo>, entry<0, &TestFactory::countClasses>,
              entry<0, &TestFactory::getClassInfo>, entry<0, &TestFactory::createInstance>},
          entry<0, &TestFactory::getClassInfo2>},
      entry<0, &TestFactory::getClassInfoUnicode>, entry<0, &TestFactory::setHostContext>};

 private:
  ~TestFactory() {
    calls().factories_alive.fetch_sub(1);
    calls().record(Event::FactoryDestroyed);
  }

  // Fills any of the three class records from the class's configuration.
  template <class Info>
  tresult fill(int32 index, Info* info) const {
    const ClassConfig* c = find(index, info);
    if (c == nullptr) return kInvalidArgument;
    std::copy(c->cid, c->cid + 16, info->cid);
    info->cardinality = kManyInstances;
    put(c->category, info->category);
    put(c->name, info->name);
    // PClassInfo has none of these fields, so the branch must be discarded at compile time for
    // that instantiation.
    if constexpr (!std::is_same_v<Info, PClassInfo>) {
      info->classFlags = 0;
      put(c->sub_categories, info->subCategories);
      put(c->vendor, info->vendor);
      put(c->version, info->version);
      put("VST 3.7", info->sdkVersion);
    }
    return kResultOk;
  }

  const ClassConfig* find(int32 index, const void* info) const {
    if (info == nullptr || index < 0 || static_cast<std::size_t>(index) >= config_.classes.size())
      return nullptr;
    const ClassConfig& c = config_.classes[static_cast<std::size_t>(index)];
    // A class marked info_fails looks like a bad index here, yet createInstance can still create
    // it.
    return c.info_fails ? nullptr : &c;
  }

  Config config_;
};

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

IPluginFactory* create_factory() {
  // Counted before the configuration is consulted, so requests answered with null are included.
  calls().get_plugin_factory.fetch_add(1);
  Config config = load_config();
  make_noise(config);
  if (config.null_factory) return nullptr;
  try {
    return (new TestFactory(std::move(config)))->face_as<IPluginFactory, 0>();
  } catch (...) {
    return nullptr;
  }
}

bool enter_module(bool init_dll) {
  // Recorded before the delay and the switch, so a log with EntryBegin but no EntryEnd shows that
  // entry did not return. The False case does reach EntryEnd.
  calls().record(Event::EntryBegin);
  (init_dll ? calls().init_dll : calls().module_entry).fetch_add(1);
  const Config config = load_config();
  make_noise(config);
  sleep_ms(config.entry_delay_ms);
  switch (config.entry) {
    case Config::Entry::Crash:
      // A real crash whatever handler the host installed.
      signal(SIGSEGV, SIG_DFL);
      raise(SIGSEGV);
      break;
    case Config::Entry::Hang:
      // pause returns after a handled signal, so the loop is what keeps the thread here.
      for (;;) pause();
    case Config::Entry::False:
    case Config::Entry::Ok:
      break;
  }
  calls().record(Event::EntryEnd);
  return config.entry != Config::Entry::False;
}

void exit_module(bool exit_dll) {
  // Begin and end bracket the delay, which lets a reader of the log tell an exit cut short from a
  // finished one.
  calls().record(Event::ExitBegin);
  (exit_dll ? calls().exit_dll : calls().module_exit).fetch_add(1);
  sleep_ms(load_config().exit_delay_ms);
  calls().record(Event::ExitEnd);
}

}  // namespace test_plugin
