/*
 * Carries a packet from one half of a plug-in to the other. A sender sets the id of an IMessage,
 * fills the list it gets from getAttributes and passes the message to notify on an
 * IConnectionPoint; the receiver reads the id, then the attributes under the same keys. The
 * forwarders cast the object's untyped table pointer to the matching Vtbl and pass the interface
 * pointer as `self`, so the member order of the tables is the binary contract.
 */
#pragma once
// Messages between a plug-in's component and controller: IConnectionPoint, IMessage
// and its IAttributeList.

#include "vst3/abi/funknown.h"

namespace vst3::abi {

using AttrID = const char8*;  // zero-terminated UTF-8 attribute id

// The nested base table fills slots 0 to 2, so setInt lands in slot 3, byte 24 with 8-byte
// pointers, and getBinary in slot 10, byte 80.
struct IAttributeListVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* setInt)(void* self, AttrID id, int64 value);
  tresult(VST3_API* getInt)(void* self, AttrID id, int64* value);
  tresult(VST3_API* setFloat)(void* self, AttrID id, double value);
  tresult(VST3_API* getFloat)(void* self, AttrID id, double* value);
  tresult(VST3_API* setString)(void* self, AttrID id, const TChar* string);
  // The size counts bytes, not characters: with a 16-bit TChar, a buffer of 128 characters is
  // passed as 256.
  tresult(VST3_API* getString)(void* self, AttrID id, TChar* string, uint32 sizeInBytes);
  tresult(VST3_API* setBinary)(void* self, AttrID id, const void* data, uint32 sizeInBytes);
  // Unlike getString, this fills no caller buffer but hands back a pointer and a size. The bytes
  // stay the list's, so a reader copies what it must keep and frees nothing.
  tresult(VST3_API* getBinary)(void* self, AttrID id, const void** data, uint32* sizeInBytes);
};
// An entry inserted just before getInt would move that slot from byte 32 to 40 and stop the build
// here. The asserts check position alone: a changed signature in the right slot still passes.
VST3_ABI_SLOT(IAttributeListVtbl, setInt, 3);
VST3_ABI_SLOT(IAttributeListVtbl, getInt, 4);
VST3_ABI_SLOT(IAttributeListVtbl, setFloat, 5);
VST3_ABI_SLOT(IAttributeListVtbl, getFloat, 6);
VST3_ABI_SLOT(IAttributeListVtbl, setString, 7);
VST3_ABI_SLOT(IAttributeListVtbl, getString, 8);
VST3_ABI_SLOT(IAttributeListVtbl, setBinary, 9);
VST3_ABI_SLOT(IAttributeListVtbl, getBinary, 10);

struct IAttributeList : FUnknown {
  static constexpr Uid iid = make_iid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

  // [ui thread]
  tresult setInt(AttrID id, int64 value) {
    return table<IAttributeListVtbl>()->setInt(this, id, value);
  }
  // [ui thread]
  tresult getInt(AttrID id, int64* value) {
    return table<IAttributeListVtbl>()->getInt(this, id, value);
  }
  // [ui thread]
  tresult setFloat(AttrID id, double value) {
    return table<IAttributeListVtbl>()->setFloat(this, id, value);
  }
  // [ui thread]
  tresult getFloat(AttrID id, double* value) {
    return table<IAttributeListVtbl>()->getFloat(this, id, value);
  }
  // [ui thread]
  tresult setString(AttrID id, const TChar* string) {
    return table<IAttributeListVtbl>()->setString(this, id, string);
  }
  // [ui thread]
  tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    return table<IAttributeListVtbl>()->getString(this, id, string, sizeInBytes);
  }
  // [ui thread]
  tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    return table<IAttributeListVtbl>()->setBinary(this, id, data, sizeInBytes);
  }
  // [ui thread]
  tresult getBinary(AttrID id, const void** data, uint32* sizeInBytes) {
    return table<IAttributeListVtbl>()->getBinary(this, id, data, sizeInBytes);
  }
};

struct IMessageVtbl {
  FUnknownVtbl unknown;
  FIDString(VST3_API* getMessageID)(void* self);
  void(VST3_API* setMessageID)(void* self, FIDString id);
  IAttributeList*(VST3_API* getAttributes)(void* self);
};
VST3_ABI_SLOT(IMessageVtbl, getMessageID, 3);
VST3_ABI_SLOT(IMessageVtbl, setMessageID, 4);
VST3_ABI_SLOT(IMessageVtbl, getAttributes, 5);

struct IMessage : FUnknown {
  static constexpr Uid iid = make_iid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

  // [ui thread]
  FIDString getMessageID() { return table<IMessageVtbl>()->getMessageID(this); }
  // [ui thread]
  void setMessageID(FIDString id) { table<IMessageVtbl>()->setMessageID(this, id); }
  // Borrowed: no reference is added. [ui thread]
  IAttributeList* getAttributes() { return table<IMessageVtbl>()->getAttributes(this); }
};

// Declared ahead because the table's connect and disconnect take this type, while the struct's own
// forwarders need the complete table.
struct IConnectionPoint;

struct IConnectionPointVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* connect)(void* self, IConnectionPoint* other);
  tresult(VST3_API* disconnect)(void* self, IConnectionPoint* other);
  tresult(VST3_API* notify)(void* self, IMessage* message);
};
VST3_ABI_SLOT(IConnectionPointVtbl, connect, 3);
VST3_ABI_SLOT(IConnectionPointVtbl, disconnect, 4);
VST3_ABI_SLOT(IConnectionPointVtbl, notify, 5);

struct IConnectionPoint : FUnknown {
  static constexpr Uid iid = make_iid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

  // [ui thread]
  tresult connect(IConnectionPoint* other) {
    // Tells this side about `other` and nothing more; for traffic both ways, connect is also
    // called on `other` with this side as its argument.
    return table<IConnectionPointVtbl>()->connect(this, other);
  }
  // [ui thread]
  tresult disconnect(IConnectionPoint* other) {
    return table<IConnectionPointVtbl>()->disconnect(this, other);
  }
  // [ui thread]
  tresult notify(IMessage* message) { return table<IConnectionPointVtbl>()->notify(this, message); }
};

}  // namespace vst3::abi
