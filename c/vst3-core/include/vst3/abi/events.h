/*
 * Defines the records that carry notes, data and controller output between host and plug-in, and
 * the list that holds them for one block. An Event is a fixed header with a position and a type,
 * followed by a union; the type tells which union member is valid. A reader asks getEventCount,
 * has getEvent copy out each index below that count and then switches on the type, while a writer
 * fills an Event and passes it to addEvent. The asserts pin the layout that both sides share.
 */
#pragma once
// Event and IEventList: notes, data and controller output passed with each block.

#include "vst3/abi/funknown.h"

namespace vst3::abi {

// Event::type
enum EventType : uint16 {
  kNoteOnEvent = 0,
  kNoteOffEvent = 1,
  kDataEvent = 2,
  kPolyPressureEvent = 3,
  kNoteExpressionValueEvent = 4,
  kNoteExpressionTextEvent = 5,
  kChordEvent = 6,
  kScaleEvent = 7,
  kNoteExpressionIntValueEvent = 8,
  // The largest uint16 value, so the enum's underlying type can't be made narrower or signed
  // 16-bit.
  kLegacyMIDICCOutEvent = 65535,
};
// Event::flags
inline constexpr uint16 kIsLive = 1 << 0;
inline constexpr uint16 kUserReserved1 = 1 << 14;
inline constexpr uint16 kUserReserved2 = 1 << 15;
// DataEvent::type
inline constexpr uint32 kMidiSysEx = 0;

struct NoteOnEvent {
  int16 channel;
  int16 pitch;     // 0..127
  float tuning;    // cents
  float velocity;  // 0..1
  int32 length;    // frames, 0 when unknown
  int32 noteId;    // -1 when not used
};
static_assert(sizeof(NoteOnEvent) == 20);

// The fields are not in NoteOnEvent's order: offset 4 holds velocity here but tuning there, and
// noteId is at 8 instead of 16. Reading one through the other's union member gives wrong values.
struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};
static_assert(sizeof(NoteOffEvent) == 16);

struct DataEvent {
  uint32 size;
  uint32 type;
  // Points to memory outside the event. Copying an Event copies this pointer and not the bytes, so
  // whoever keeps the data longer must copy `size` bytes.
  const uint8* bytes;
};
static_assert(sizeof(DataEvent) == 16 && offsetof(DataEvent, bytes) == 8);

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};
static_assert(sizeof(PolyPressureEvent) == 12);

struct NoteExpressionValueEvent {
  uint32 typeId;
  int32 noteId;
  double value;
};
static_assert(sizeof(NoteExpressionValueEvent) == 16);

struct NoteExpressionIntValueEvent {
  uint32 typeId;
  int32 noteId;
  uint64 value;
};
static_assert(sizeof(NoteExpressionIntValueEvent) == 16);

struct NoteExpressionTextEvent {
  uint32 typeId;
  int32 noteId;
  uint32 textLen;
  const TChar* text;
};
static_assert(sizeof(NoteExpressionTextEvent) == 24 &&
              offsetof(NoteExpressionTextEvent, text) == 16);

struct ChordEvent {
  int16 root;
  int16 bassNote;
  int16 mask;
  uint16 textLen;
  const TChar* text;
};
static_assert(sizeof(ChordEvent) == 16);

struct ScaleEvent {
  int16 root;
  int16 mask;
  // Ends at byte 6, and two padding bytes follow so that the pointer starts at 8.
  uint16 textLen;
  const TChar* text;
};
static_assert(sizeof(ScaleEvent) == 16 && offsetof(ScaleEvent, text) == 8);

struct LegacyMIDICCOutEvent {
  uint8 controlNumber;
  int8 channel;
  int8 value;
  int8 value2;
};
static_assert(sizeof(LegacyMIDICCOutEvent) == 4);

struct Event {
  int32 busIndex;
  int32 sampleOffset;  // frames from the start of the block
  TQuarterNotes ppqPosition;
  uint16 flags;
  uint16 type;  // EventType
  // The header ends at byte 20, but the pointers, doubles and 64-bit integers inside need 8-byte
  // alignment, so the union starts at 24. Its largest member, NoteExpressionTextEvent, takes 24
  // bytes: 24 + 24 = 48 for the whole Event.
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    NoteExpressionTextEvent noteExpressionText;
    ChordEvent chord;
    ScaleEvent scale;
    NoteExpressionIntValueEvent noteExpressionIntValue;
    LegacyMIDICCOutEvent midiCCOut;
  };
};
static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);

struct IEventListVtbl {
  FUnknownVtbl unknown;
  int32(VST3_API* getEventCount)(void* self);
  tresult(VST3_API* getEvent)(void* self, int32 index, Event* e);
  tresult(VST3_API* addEvent)(void* self, Event* e);
};
VST3_ABI_SLOT(IEventListVtbl, getEventCount, 3);
VST3_ABI_SLOT(IEventListVtbl, getEvent, 4);
VST3_ABI_SLOT(IEventListVtbl, addEvent, 5);

struct IEventList : FUnknown {
  static constexpr Uid iid = make_iid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

  // [audio thread]
  int32 getEventCount() { return table<IEventListVtbl>()->getEventCount(this); }
  // [audio thread]
  tresult getEvent(int32 index, Event* e) {
    return table<IEventListVtbl>()->getEvent(this, index, e);
  }
  // [audio thread]
  tresult addEvent(Event* e) { return table<IEventListVtbl>()->addEvent(this, e); }
};

}  // namespace vst3::abi
