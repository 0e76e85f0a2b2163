// A minimal VST3 module built the way every plug-in module of ours is built: our own
// declarations and COM helper, the three entry points exported, everything else hidden.
// The host tests load it to check the export rule and the factory layout end to end.

#include <atomic>

#include "vst3/abi/com_object.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/module_entry.h"
#include "vst3/abi/text.h"

namespace {

using namespace vst3::abi;

constexpr Uid kClassId = make_uid_com_layout(0x4F727661, 0x74685465, 0x73744D6F, 0x64756C65);
std::atomic<int> g_module_entries{0};

class TestFactory final : public ComObject<TestFactory, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IPluginFactory::iid, 0}, {IPluginFactory2::iid, 0}};

  TestFactory() : ComObject({&kTable}) {}

  tresult getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) return kInvalidArgument;
    copy_to_cstring("Orvath Software", info->vendor, sizeof info->vendor);
    copy_to_cstring("https://orvath.example/test", info->url, sizeof info->url);
    copy_to_cstring("", info->email, sizeof info->email);
    info->flags = kUnicode;
    return kResultOk;
  }
  int32 countClasses() { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) {
    if (index != 0 || info == nullptr) return kInvalidArgument;
    std::copy(kClassId.bytes, kClassId.bytes + 16, info->cid);
    info->cardinality = kManyInstances;
    copy_to_cstring(kVstAudioEffectClass, info->category, sizeof info->category);
    copy_to_cstring("Module Test", info->name, sizeof info->name);
    return kResultOk;
  }
  tresult createInstance(FIDString cid, FIDString iid, void** obj) {
    if (cid == nullptr || iid == nullptr || obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    return kNoInterface;  // the module offers records only
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) {
    if (index != 0 || info == nullptr) return kInvalidArgument;
    std::copy(kClassId.bytes, kClassId.bytes + 16, info->cid);
    info->cardinality = kManyInstances;
    copy_to_cstring(kVstAudioEffectClass, info->category, sizeof info->category);
    copy_to_cstring("Module Test", info->name, sizeof info->name);
    info->classFlags = 0;
    copy_to_cstring("Fx", info->subCategories, sizeof info->subCategories);
    copy_to_cstring("Orvath Software", info->vendor, sizeof info->vendor);
    copy_to_cstring("0.0.1", info->version, sizeof info->version);
    copy_to_cstring("VST 3.8.1", info->sdkVersion, sizeof info->sdkVersion);
    return kResultOk;
  }

  static constexpr IPluginFactory2Vtbl kTable{
      IPluginFactoryVtbl{unknown_slots<0>(), entry<0, &TestFactory::getFactoryInfo>,
                         entry<0, &TestFactory::countClasses>, entry<0, &TestFactory::getClassInfo>,
                         entry<0, &TestFactory::createInstance>},
      entry<0, &TestFactory::getClassInfo2>};

 private:
  ~TestFactory() = default;
};

}  // namespace

// Built with default visibility hidden: not exported although it has C linkage.
extern "C" int orvath_test_module_internal() {
  return g_module_entries.load();
}

VST3_EXPORT bool ModuleEntry(void*) {
  g_module_entries.fetch_add(1);
  return true;
}

VST3_EXPORT bool ModuleExit() {
  return true;
}

VST3_EXPORT IPluginFactory* GetPluginFactory() {
  try {
    return (new TestFactory())->face_as<IPluginFactory, 0>();
  } catch (...) {
    return nullptr;
  }
}
