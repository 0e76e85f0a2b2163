#pragma once
// The one class the stem player's plug-in module offers: its 16-byte class id and
// the factory and class records a host reads before it creates an instance.

#include "vst3/abi/factory.h"

namespace tamblin::plugin {

// "TamblinStemsVST3" as four big-endian words in COM GUID layout: in memory
// "bmaT", "il", "Sn", then "temsVST3" as it stands. The factory's class id, the
// only id createInstance accepts, and the component's controller class id (the
// component is its own controller).
inline constexpr vst3::abi::Uid kClassId =
    vst3::abi::make_uid_com_layout(0x54616D62, 0x6C696E53, 0x74656D73, 0x56535433);

inline constexpr const char* kVendor = "Orvath Software";
inline constexpr const char* kProductUrl = "https://orvathsoftware.com/tamblin";
inline constexpr const char* kClassName = "Tamblin";
inline constexpr const char* kSubCategories = "Instrument|Fx";
inline constexpr const char* kVersion = "0.2.4";
inline constexpr const char* kSdkVersion = "VST 3.8.1";

// Each: out null (or an index other than 0) is kInvalidArgument; else the record
// is written (every text field zero-filled first) and kResultOk. [any thread]
vst3::abi::tresult fill_factory_info(vst3::abi::PFactoryInfo* info) noexcept;
vst3::abi::tresult fill_class_info(vst3::abi::int32 index, vst3::abi::PClassInfo* info) noexcept;
vst3::abi::tresult fill_class_info2(vst3::abi::int32 index, vst3::abi::PClassInfo2* info) noexcept;

}  // namespace tamblin::plugin
