#pragma once
// The one class the stem player's plug-in module offers: its 16-byte class id and
// the texts of the factory and class records a host reads before it creates an
// instance.

#include "vst3/abi/class_records.h"

namespace tamblin::plugin {

// "TamblinStemsVST3" as four big-endian words in COM GUID layout: in memory
// "bmaT", "il", "Sn", then "temsVST3" as it stands. The factory's class id, the
// only id createInstance accepts, and the component's controller class id (the
// component is its own controller).
inline constexpr vst3::abi::Uid kClassId =
    vst3::abi::make_uid_com_layout(0x54616D62, 0x6C696E53, 0x74656D73, 0x56535433);

inline constexpr vst3::abi::ClassRecord kClassRecord = vst3::abi::suite_class_record(
    kClassId, "Tamblin", "Instrument|Fx", "0.2.4",
    "https://orvathsoftware.com/tamblin");

}  // namespace tamblin::plugin
