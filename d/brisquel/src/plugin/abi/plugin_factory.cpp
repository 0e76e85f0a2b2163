#include "plugin/abi/class_info.h"
#include "plugin/abi/plugin_component.h"
#include "vst3/abi/com_object.h"

namespace brisquel::plugin {

using namespace vst3::abi;

namespace {

// Components it creates do not reference it: a host may release the factory
// while instances live.
class PluginFactory final : public ComObject<PluginFactory, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IPluginFactory::iid, 0}, {IPluginFactory2::iid, 0}};

  PluginFactory() : ComObject({&kTable}) {}

  tresult getFactoryInfo(PFactoryInfo* info) noexcept { return fill_factory_info(kClassRecord, info); }
  int32 countClasses() noexcept { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) noexcept {
    return fill_class_info(kClassRecord, index, info);
  }
  tresult createInstance(FIDString cid, FIDString iid, void** obj) noexcept {
    if (cid == nullptr || iid == nullptr || obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!uid_equals(cid, kClassId)) return kNoInterface;
    return create_component(iid, obj);
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) noexcept {
    return fill_class_info2(kClassRecord, index, info);
  }

  static constexpr IPluginFactory2Vtbl kTable{
      IPluginFactoryVtbl{unknown_slots<0>(), entry<0, &PluginFactory::getFactoryInfo>,
                         entry<0, &PluginFactory::countClasses>,
                         entry<0, &PluginFactory::getClassInfo>,
                         entry<0, &PluginFactory::createInstance>},
      entry<0, &PluginFactory::getClassInfo2>};

 private:
  ~PluginFactory() = default;
};

}  // namespace

IPluginFactory* create_plugin_factory() noexcept {
  try {
    return (new PluginFactory)->face_as<IPluginFactory, 0>();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace brisquel::plugin
