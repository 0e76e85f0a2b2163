#pragma once
// The one class the mix-bus plug-in's module offers: the mix-bus class id that
// the standalone program's master insert also accepts, and the texts of the
// factory and class records.

#include "vst3/abi/class_records.h"
#include "vst3/mix_bus_class.h"

namespace nattle::plugin {

inline constexpr vst3::abi::ClassRecord kClassRecord =
    vst3::abi::suite_class_record(vst3::kMixBusClassId, "Nattle", "Fx|Mastering|Dynamics|Stereo",
                                  "0.1.2", "https://orvathsoftware.com/nattle");

}  // namespace nattle::plugin
