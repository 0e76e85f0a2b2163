#pragma once
// The one class the drum plug-in's module offers: its 16-byte class id and the
// texts of the factory and class records a host reads before it creates an
// instance.

#include "vst3/abi/class_records.h"

namespace zephyne::plugin {

// "ZephyneDrumsVST3" as four big-endian words in COM GUID layout: in memory
// "hpeZ", "ny", "De", then "rumsVST3" as it stands. The factory's class id and
// the component's controller class id (the component is its own controller).
inline constexpr vst3::abi::Uid kClassId =
    vst3::abi::make_uid_com_layout(0x5A657068, 0x796E6544, 0x72756D73, 0x56535433);

inline constexpr vst3::abi::ClassRecord kClassRecord = vst3::abi::suite_class_record(
    kClassId, "Zephyne", "Instrument|Fx", "0.1.15", "https://orvathsoftware.com/zephyne");

}  // namespace zephyne::plugin
