/*
 * Describes a module's one plug-in class to the host and creates instances of it. The fill
 * functions copy a ClassRecord into the host's info structures; the factory forwards its calls to
 * them and hands creation to the supplied function. The record is shared by reference and is never
 * changed here.
 */
#include "vst3/abi/class_records.h"

#include <algorithm>

#include "vst3/abi/com_object.h"
#include "vst3/abi/text.h"

namespace vst3::abi {

namespace {

template <std::size_t N>
void put(const char* text, char8 (&field)[N]) {
  // N is deduced from the destination array, so the bound given to the copy always matches the
  // field.
  copy_to_cstring(text, field, N);
}

// The fields class info and class info 2 share.
template <class Info>
void fill_common(const ClassRecord& record, Info& info) {
  std::copy(std::begin(record.class_id.bytes), std::end(record.class_id.bytes), info.cid);
  info.cardinality = kManyInstances;
  put(record.category, info.category);
  put(record.class_name, info.name);
}

}  // namespace

tresult fill_factory_info(const ClassRecord& record, PFactoryInfo* info) noexcept {
  if (info == nullptr) return kInvalidArgument;
  put(record.vendor, info->vendor);
  put(record.url, info->url);
  put("", info->email);
  info->flags = kUnicode;
  return kResultOk;
}

tresult fill_class_info(const ClassRecord& record, int32 index, PClassInfo* info) noexcept {
  // The factory reports one class, so 0 is the only valid index.
  if (index != 0 || info == nullptr) return kInvalidArgument;
  fill_common(record, *info);
  return kResultOk;
}

tresult fill_class_info2(const ClassRecord& record, int32 index, PClassInfo2* info) noexcept {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  fill_common(record, *info);
  info->classFlags = 0;
  put(record.sub_categories, info->subCategories);
  put(record.vendor, info->vendor);
  put(record.version, info->version);
  put(record.sdk_version, info->sdkVersion);
  return kResultOk;
}

}  // namespace vst3::abi

namespace vst3::abi {
namespace {

class SingleClassFactory final : public ComObject<SingleClassFactory, 1> {
  // Gives the base access to the private destructor, which keeps outside code from deleting the
  // factory directly.
  friend ComObject;

 public:
  // IPluginFactory3 is left out on purpose: its records add nothing these modules need.
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IPluginFactory::iid, 0}, {IPluginFactory2::iid, 0}};

  SingleClassFactory(const ClassRecord& record, CreateComponent create)
      : ComObject({&kTable}), record_(record), create_(create) {}

  tresult getFactoryInfo(PFactoryInfo* info) noexcept { return fill_factory_info(record_, info); }
  int32 countClasses() noexcept { return 1; }
  tresult getClassInfo(int32 index, PClassInfo* info) noexcept {
    return fill_class_info(record_, index, info);
  }
  tresult createInstance(FIDString cid, FIDString iid, void** obj) noexcept {
    // Arguments are checked before `*obj` is cleared; from then on a refused class id leaves the
    // caller with null and not a stale pointer.
    if (cid == nullptr || iid == nullptr || obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!uid_equals(cid, record_.class_id)) return kNoInterface;
    // The requested interface is left to the creation function, whose result goes back to the host
    // unchanged.
    return create_(iid, obj);
  }
  tresult getClassInfo2(int32 index, PClassInfo2* info) noexcept {
    return fill_class_info2(record_, index, info);
  }

  // The IPluginFactory2 table begins with the IPluginFactory table, which begins with the FUnknown
  // slots, so face 0 can answer for all three interfaces. Hosts call by slot position, so the
  // order of the entries must stay as it is.
  static constexpr IPluginFactory2Vtbl kTable{
      IPluginFactoryVtbl{unknown_slots<0>(), entry<0, &SingleClassFactory::getFactoryInfo>,
                         entry<0, &SingleClassFactory::countClasses>,
                         entry<0, &SingleClassFactory::getClassInfo>,
                         entry<0, &SingleClassFactory::createInstance>},
      entry<0, &SingleClassFactory::getClassInfo2>};

 private:
  ~SingleClassFactory() = default;

  // Held by reference: the record must outlive the factory.
  const ClassRecord& record_;
  CreateComponent create_;
};

}  // namespace

IPluginFactory* create_single_class_factory(const ClassRecord& record,
                                            CreateComponent create) noexcept {
  // An exception leaving this noexcept function would end the process, so a failed allocation is
  // reported to the caller as null.
  try {
    return (new SingleClassFactory(record, create))->face_as<IPluginFactory, 0>();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace vst3::abi
