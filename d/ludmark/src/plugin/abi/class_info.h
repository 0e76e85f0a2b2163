#pragma once
// The one class the pitch editor's plug-in module offers: its 16-byte class id
// and the texts of the factory and class records a host reads before it creates
// an instance.

#include "vst3/abi/class_records.h"

namespace ludmark::plugin {

// "LudmarkVocalVST3" as four big-endian words in COM GUID layout: in memory
// "mduL", "ra", "Vk", then "ocalVST3" as it stands. The factory's class id and
// the component's controller class id (the component is its own controller).
inline constexpr vst3::abi::Uid kClassId =
    vst3::abi::make_uid_com_layout(0x4C75646D, 0x61726B56, 0x6F63616C, 0x56535433);

inline constexpr vst3::abi::ClassRecord kClassRecord = vst3::abi::suite_class_record(
    kClassId, "Ludmark", "Fx|Pitch Shift", "0.1.4",
    "https://orvathsoftware.com/ludmark");

}  // namespace ludmark::plugin
