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

// Each: out null (or an index other than 0) is kInvalidArgument; else the record
// is written (every text field zero-filled first) and kResultOk. The factory's
// flags are kUnicode; the class is kManyInstances with no class flags. [any thread]
tresult fill_factory_info(const ClassRecord& record, PFactoryInfo* info) noexcept;
tresult fill_class_info(const ClassRecord& record, int32 index, PClassInfo* info) noexcept;
tresult fill_class_info2(const ClassRecord& record, int32 index, PClassInfo2* info) noexcept;

}  // namespace vst3::abi
