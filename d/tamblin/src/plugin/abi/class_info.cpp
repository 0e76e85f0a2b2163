/*
 * Fills the records a host reads from the module's factory: the vendor record and two versions of
 * the record for the single class. Both class versions go through one template, so their id,
 * category and name cannot differ.
 */
#include "plugin/abi/class_info.h"

#include <algorithm>

#include "vst3/abi/text.h"

namespace tamblin::plugin {

using namespace vst3::abi;

namespace {

template <std::size_t N>
void put(const char* text, char8 (&field)[N]) {
  // N is deduced from the destination array, so the limit passed on is that field's own size.
  copy_to_cstring(text, field, N);
}

// The fields class info and class info 2 share.
template <class Info>
void fill_common(Info& info) {
  std::copy(std::begin(kClassId.bytes), std::end(kClassId.bytes), info.cid);
  info.cardinality = kManyInstances;
  put(kVstAudioEffectClass, info.category);
  put(kClassName, info.name);
}

}  // namespace

tresult fill_factory_info(PFactoryInfo* info) noexcept {
  if (info == nullptr) return kInvalidArgument;
  put(kVendor, info->vendor);
  put(kProductUrl, info->url);
  put("", info->email);
  info->flags = kUnicode;
  return kResultOk;
}

tresult fill_class_info(int32 index, PClassInfo* info) noexcept {
  // One class is offered, so 0 is the only valid index; a refused call leaves the record
  // untouched.
  if (index != 0 || info == nullptr) return kInvalidArgument;
  fill_common(*info);
  return kResultOk;
}

tresult fill_class_info2(int32 index, PClassInfo2* info) noexcept {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  fill_common(*info);
  info->classFlags = 0;
  put(kSubCategories, info->subCategories);
  put(kVendor, info->vendor);
  put(kVersion, info->version);
  put(kSdkVersion, info->sdkVersion);
  return kResultOk;
}

}  // namespace tamblin::plugin
