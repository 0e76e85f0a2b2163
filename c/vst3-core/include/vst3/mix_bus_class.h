#pragma once
// The class id of the suite's mix-bus effect: the one class the standalone program
// accepts as its master insert, and the id under which the mix-bus plug-in registers
// it. Hosts compare these 16 bytes as they lie in memory. The registry-form text
// {7C31B0D9-2E68-4F1A-9B53-61D0E4A8C227} the class is known by matches no layout of
// these bytes: it is a label only and is never parsed.

#include "vst3/abi/types.h"

namespace vst3 {

inline constexpr abi::Uid kMixBusClassId{{0x6F, 0x12, 0xEA, 0x4A, 0xC5, 0x14, 0xD2, 0x48, 0xA0,
                                          0xEE, 0xD5, 0x87, 0xB5, 0xCC, 0x73, 0xEB}};

}  // namespace vst3
