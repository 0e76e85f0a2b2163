#pragma once
// Scalar types, 16-byte ids and result codes shared by every VST3 interface we declare.
// Layouts follow the x86-64 System V ABI with natural alignment; strings are char16_t.

#include <cstddef>
#include <cstdint>

// Calling convention of every interface method (x86-64 has one convention; Windows
// hosts historically spell it out, so the macro stays for a Windows build).
#if defined(_WIN32)
#define VST3_API __stdcall
#else
#define VST3_API
#endif

namespace vst3::abi {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = std::int32_t;
using TBool = std::uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using FIDString = const char8*;  // zero-terminated 8-bit id text
using CString = const char8*;
using String128 = TChar[128];  // fixed 128-unit UTF-16 text, zero-terminated
using ParamID = uint32;
using ParamValue = double;  // normalized 0..1
using SampleRate = double;  // Hz
using TSamples = int64;     // frames
using TQuarterNotes = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using Sample32 = float;
using Sample64 = double;

// A 16-byte interface or class id, as it lies in memory (the ABI's TUID).
struct Uid {
  unsigned char bytes[16];

  // The pointer form the interface methods take (`const TUID`).
  const char* data() const { return reinterpret_cast<const char*>(bytes); }
  friend constexpr bool operator==(const Uid& a, const Uid& b) {
    for (int i = 0; i < 16; ++i)
      if (a.bytes[i] != b.bytes[i]) return false;
    return true;
  }
};
static_assert(sizeof(Uid) == 16);

// True when the 16 bytes at `raw` equal `id`; a null `raw` never matches.
bool uid_equals(const char* raw, const Uid& id);
// Copies 16 bytes from `raw` (which must not be null).
Uid uid_from_bytes(const void* raw);

// Builds an id from its four 32-bit words in COM GUID layout: word 1 little-endian,
// the two halves of word 2 little-endian, words 3 and 4 big-endian.
constexpr Uid make_uid_com_layout(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  return Uid{{static_cast<unsigned char>(l1), static_cast<unsigned char>(l1 >> 8),
              static_cast<unsigned char>(l1 >> 16), static_cast<unsigned char>(l1 >> 24),
              static_cast<unsigned char>(l2 >> 16), static_cast<unsigned char>(l2 >> 24),
              static_cast<unsigned char>(l2), static_cast<unsigned char>(l2 >> 8),
              static_cast<unsigned char>(l3 >> 24), static_cast<unsigned char>(l3 >> 16),
              static_cast<unsigned char>(l3 >> 8), static_cast<unsigned char>(l3),
              static_cast<unsigned char>(l4 >> 24), static_cast<unsigned char>(l4 >> 16),
              static_cast<unsigned char>(l4 >> 8), static_cast<unsigned char>(l4)}};
}

// Builds an id from its four words with every word big-endian: the bytes read in the
// order of the id's text form.
constexpr Uid make_uid_text_order(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  return Uid{{static_cast<unsigned char>(l1 >> 24), static_cast<unsigned char>(l1 >> 16),
              static_cast<unsigned char>(l1 >> 8), static_cast<unsigned char>(l1),
              static_cast<unsigned char>(l2 >> 24), static_cast<unsigned char>(l2 >> 16),
              static_cast<unsigned char>(l2 >> 8), static_cast<unsigned char>(l2),
              static_cast<unsigned char>(l3 >> 24), static_cast<unsigned char>(l3 >> 16),
              static_cast<unsigned char>(l3 >> 8), static_cast<unsigned char>(l3),
              static_cast<unsigned char>(l4 >> 24), static_cast<unsigned char>(l4 >> 16),
              static_cast<unsigned char>(l4 >> 8), static_cast<unsigned char>(l4)}};
}

// The one platform rule for interface ids: Windows peers compare COM-layout bytes,
// Linux peers the text-order bytes. Class ids do not go through this rule; they are
// opaque bytes that each plug-in fixes itself.
constexpr Uid make_iid(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
#if defined(_WIN32)
  return make_uid_com_layout(l1, l2, l3, l4);
#else
  return make_uid_text_order(l1, l2, l3, l4);
#endif
}

// Result codes. The values differ per platform; code uses only the names.
namespace windows_results {
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
}  // namespace windows_results

namespace linux_results {
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
}  // namespace linux_results

#if defined(_WIN32)
using namespace windows_results;
#else
using namespace linux_results;
#endif

// Media types, bus directions, bus types and bus flags.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
inline constexpr uint32 kDefaultActive = 1;
inline constexpr uint32 kIsControlVoltage = 2;

// I/O modes of IComponent::setIoMode.
inline constexpr IoMode kSimple = 0;
inline constexpr IoMode kAdvanced = 1;
inline constexpr IoMode kOfflineProcessing = 2;

}  // namespace vst3::abi
