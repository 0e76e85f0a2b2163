#pragma once
// The factory and class records a host reads before it creates an instance, for
// a module that offers exactly one class. Each product passes its own texts.

#include "vst3/abi/factory.h"

namespace vst3::abi {

struct ClassRecord {
  Uid class_id;
  const char* vendor;
  const char* url;
  const char* class_name;
  const char* category;        // e.g. kVstAudioEffectClass
  const char* sub_categories;  // e.g. "Instrument|Fx"
  const char* version;
  const char* sdk_version;
};

// What every class of the suite shares: its maker, its kind (an audio effect
// class, which instruments are too) and the SDK version it reports.
inline constexpr const char* kSuiteVendor = "Orvath Software";
inline constexpr const char* kSuiteSdkVersion = "VST 3.8.1";

// A product's class record from the texts that are its own.
constexpr ClassRecord suite_class_record(Uid class_id, const char* class_name,
                                         const char* sub_categories, const char* version,
                                         const char* url) noexcept {
  return ClassRecord{
      .class_id = class_id,
      .vendor = kSuiteVendor,
      .url = url,
      .class_name = class_name,
      .category = kVstAudioEffectClass,
      .sub_categories = sub_categories,
      .version = version,
      .sdk_version = kSuiteSdkVersion,
  };
}

// Each: out null (or an index other than 0) is kInvalidArgument; else the record
// is written (every text field zero-filled first) and kResultOk. The factory's
// flags are kUnicode; the class is kManyInstances with no class flags. [any thread]
tresult fill_factory_info(const ClassRecord& record, PFactoryInfo* info) noexcept;
tresult fill_class_info(const ClassRecord& record, int32 index, PClassInfo* info) noexcept;
tresult fill_class_info2(const ClassRecord& record, int32 index, PClassInfo2* info) noexcept;

// Makes the one class's component and answers its interface `iid` in `obj`.
using CreateComponent = tresult (*)(FIDString iid, void** obj) noexcept;

// The module's factory (IPluginFactory and IPluginFactory2) of the one class in
// `record`; `createInstance` of another class id is kNoInterface. The components it
// creates do not reference it, so a host may release the factory while instances
// live. `record` must outlive the factory. Null when out of memory. [any thread]
IPluginFactory* create_single_class_factory(const ClassRecord& record,
                                            CreateComponent create) noexcept;

}  // namespace vst3::abi
