#pragma once
// The one class the synthesizer's plug-in module offers: its 16-byte class id and
// the texts of the factory and class records a host reads before it creates an
// instance.

#include "vst3/abi/class_records.h"

namespace brisquel::plugin {

// "BrisquelSyn1VST3" as four big-endian words in COM GUID layout: in memory
// "sirB", "uq", "le", then "Syn1VST3" as it stands. The factory's class id and
// the component's controller class id (the component is its own controller).
inline constexpr vst3::abi::Uid kClassId =
    vst3::abi::make_uid_com_layout(0x42726973, 0x7175656C, 0x53796E31, 0x56535433);

inline constexpr vst3::abi::ClassRecord kClassRecord = vst3::abi::suite_class_record(
    kClassId, "Brisquel", "Instrument|Fx", "0.1.6",
    "https://orvathsoftware.com/brisquel");

}  // namespace brisquel::plugin
