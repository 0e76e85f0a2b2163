#pragma once
// The one class the bass plug-in's module offers: its 16-byte class id and the
// texts of the factory and class records a host reads before it creates an
// instance.

#include "vst3/abi/class_records.h"

namespace grumbolt::plugin {

// "GrumboltBassVST3" as four big-endian words in COM GUID layout: in memory
// "murG", "ob", "tl", then "BassVST3" as it stands. The factory's class id and
// the component's controller class id (the component is its own controller).
inline constexpr vst3::abi::Uid kClassId =
    vst3::abi::make_uid_com_layout(0x4772756D, 0x626F6C74, 0x42617373, 0x56535433);

// The maker's site: the factory's url, and the editor's about row and link
// allow-list read the same constant.
inline constexpr const char* kWebsite = "https://orvathsoftware.com/grumbolt";
inline constexpr const char* kVersion = "0.1.16";

inline constexpr vst3::abi::ClassRecord kClassRecord =
    vst3::abi::suite_class_record(kClassId, "Grumbolt", "Instrument|Fx", kVersion, kWebsite);

}  // namespace grumbolt::plugin
