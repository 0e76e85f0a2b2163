#pragma once
// The one class the transcription plug-in's module offers: its 16-byte class id and
// the texts of the factory and class records a host reads before it creates an
// instance.

#include "vst3/abi/class_records.h"

namespace dovrel::plugin {

// "DovrelPiano1VST3" as four big-endian words in COM GUID layout: in memory
// "rvoD", "le", "iP", then "ano1VST3" as it stands. The factory's class id and
// the component's controller class id (the component is its own controller).
inline constexpr vst3::abi::Uid kClassId =
    vst3::abi::make_uid_com_layout(0x446F7672, 0x656C5069, 0x616E6F31, 0x56535433);

inline constexpr vst3::abi::ClassRecord kClassRecord = vst3::abi::suite_class_record(
    kClassId, "Dovrel", "Instrument|Fx", "0.1.3", "https://orvathsoftware.com/dovrel");

}  // namespace dovrel::plugin
