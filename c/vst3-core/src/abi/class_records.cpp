#include "vst3/abi/class_records.h"

#include <algorithm>

#include "vst3/abi/text.h"

namespace vst3::abi {

namespace {

template <std::size_t N>
void put(const char* text, char8 (&field)[N]) {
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
