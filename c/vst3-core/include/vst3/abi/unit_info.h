/*
 * Lays out the binary tables through which host and plug-in talk about units and programs, and
 * wraps them in typed calls. A host walks units and lists by index, takes the ids out of the
 * filled records, and passes those ids to the later name, selection and data calls. Program
 * contents travel as an IBStream, while names travel as fixed UTF-16 arrays. The wrappers add no
 * checks or state: the callee's result code comes back unchanged. Calls on IUnitInfo and
 * IProgramListData go to the plug-in, calls on IUnitHandler go to the host.
 */
#pragma once
// IUnitInfo (parameter groups and program lists), IProgramListData, and the host's
// IUnitHandler that hears which program a plug-in chose.

#include "vst3/abi/funknown.h"
#include "vst3/abi/stream.h"

namespace vst3::abi {

// Id 0 is the top of the unit tree; its own parentUnitId is kNoParentUnitId.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
// Stands in UnitInfo::programListId for a unit without programs. List id 0 is not a "none" value.
inline constexpr ProgramListID kNoProgramListId = -1;

// Filled by the callee in the caller's memory, so field order and sizes are part of the ABI.
// Parent links are ids, not indices into getUnitInfo.
struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};
// 4 + 4 bytes of ids, 128 x 2 = 256 bytes of name, then 4 more: 268. The widest member is 4 bytes,
// so no tail padding follows.
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

// programCount bounds the programIndex used with this list's id: 0 to programCount - 1.
struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// Entry order is the contract, since the other side calls by position. Reordering or inserting an
// entry would make a call land in a different function.
struct IUnitInfoVtbl {
  FUnknownVtbl unknown;
  int32(VST3_API* getUnitCount)(void* self);
  tresult(VST3_API* getUnitInfo)(void* self, int32 unitIndex, UnitInfo* info);
  int32(VST3_API* getProgramListCount)(void* self);
  tresult(VST3_API* getProgramListInfo)(void* self, int32 listIndex, ProgramListInfo* info);
  // No length is passed for `name`: the caller must provide a whole String128, 128 units, as the
  // callee may fill it all.
  tresult(VST3_API* getProgramName)(void* self, ProgramListID listId, int32 programIndex,
                                    TChar* name);
  tresult(VST3_API* getProgramInfo)(void* self, ProgramListID listId, int32 programIndex,
                                    CString attributeId, TChar* attributeValue);
  // The answer is a tresult, where kResultTrue is 0 and kResultFalse is 1. Compare with
  // kResultTrue; a plain truth test reads it backwards.
  tresult(VST3_API* hasProgramPitchNames)(void* self, ProgramListID listId, int32 programIndex);
  tresult(VST3_API* getProgramPitchName)(void* self, ProgramListID listId, int32 programIndex,
                                         int16 midiPitch, TChar* name);
  UnitID(VST3_API* getSelectedUnit)(void* self);
  tresult(VST3_API* selectUnit)(void* self, UnitID unitId);
  tresult(VST3_API* getUnitByBus)(void* self, MediaType type, BusDirection dir, int32 busIndex,
                                  int32 channel, UnitID* unitId);
  // The first id has two meanings: with programIndex 0 or above it is a program list id, with a
  // negative programIndex it is a unit id.
  tresult(VST3_API* setUnitProgramData)(void* self, int32 listOrUnitId, int32 programIndex,
                                        IBStream* data);
};
// Slots start at 3 because queryInterface, addRef and release of FUnknownVtbl fill 0 to 2.
VST3_ABI_SLOT(IUnitInfoVtbl, getUnitCount, 3);
VST3_ABI_SLOT(IUnitInfoVtbl, getUnitInfo, 4);
VST3_ABI_SLOT(IUnitInfoVtbl, getProgramListCount, 5);
VST3_ABI_SLOT(IUnitInfoVtbl, getProgramListInfo, 6);
VST3_ABI_SLOT(IUnitInfoVtbl, getProgramName, 7);
VST3_ABI_SLOT(IUnitInfoVtbl, getProgramInfo, 8);
VST3_ABI_SLOT(IUnitInfoVtbl, hasProgramPitchNames, 9);
VST3_ABI_SLOT(IUnitInfoVtbl, getProgramPitchName, 10);
VST3_ABI_SLOT(IUnitInfoVtbl, getSelectedUnit, 11);
VST3_ABI_SLOT(IUnitInfoVtbl, selectUnit, 12);
VST3_ABI_SLOT(IUnitInfoVtbl, getUnitByBus, 13);
VST3_ABI_SLOT(IUnitInfoVtbl, setUnitProgramData, 14);

struct IUnitInfo : FUnknown {
  // The words go through make_iid, so the bytes differ per platform: the first word lies as 3D 4B
  // D6 B5 on Linux and as B5 D6 4B 3D on Windows.
  static constexpr Uid iid = make_iid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

  // [ui thread]
  int32 getUnitCount() { return table<IUnitInfoVtbl>()->getUnitCount(this); }
  // [ui thread]
  tresult getUnitInfo(int32 unitIndex, UnitInfo* info) {
    // The table holds plain function pointers, so the object is passed explicitly as `self`.
    return table<IUnitInfoVtbl>()->getUnitInfo(this, unitIndex, info);
  }
  // [ui thread]
  int32 getProgramListCount() { return table<IUnitInfoVtbl>()->getProgramListCount(this); }
  // [ui thread]
  tresult getProgramListInfo(int32 listIndex, ProgramListInfo* info) {
    return table<IUnitInfoVtbl>()->getProgramListInfo(this, listIndex, info);
  }
  // [ui thread]
  tresult getProgramName(ProgramListID listId, int32 programIndex, TChar* name) {
    return table<IUnitInfoVtbl>()->getProgramName(this, listId, programIndex, name);
  }
  // [ui thread]
  tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                         TChar* attributeValue) {
    return table<IUnitInfoVtbl>()->getProgramInfo(this, listId, programIndex, attributeId,
                                                  attributeValue);
  }
  // [ui thread]
  tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) {
    return table<IUnitInfoVtbl>()->hasProgramPitchNames(this, listId, programIndex);
  }
  // [ui thread]
  tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                              TChar* name) {
    return table<IUnitInfoVtbl>()->getProgramPitchName(this, listId, programIndex, midiPitch, name);
  }
  // [ui thread]
  UnitID getSelectedUnit() { return table<IUnitInfoVtbl>()->getSelectedUnit(this); }
  // [ui thread]
  tresult selectUnit(UnitID unitId) { return table<IUnitInfoVtbl>()->selectUnit(this, unitId); }
  // [ui thread]
  tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                       UnitID* unitId) {
    return table<IUnitInfoVtbl>()->getUnitByBus(this, type, dir, busIndex, channel, unitId);
  }
  // [ui thread]
  tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) {
    return table<IUnitInfoVtbl>()->setUnitProgramData(this, listOrUnitId, programIndex, data);
  }
};

// Extends FUnknown directly, so its numbering starts again at 3, independent of IUnitInfoVtbl.
struct IProgramListDataVtbl {
  FUnknownVtbl unknown;
  // Also a tresult used as a yes or no: 0 means supported.
  tresult(VST3_API* programDataSupported)(void* self, ProgramListID listId);
  // The plug-in writes the program into `data` here and reads it from `data` in setProgramData;
  // the stream is lent for the duration of the call.
  tresult(VST3_API* getProgramData)(void* self, ProgramListID listId, int32 programIndex,
                                    IBStream* data);
  tresult(VST3_API* setProgramData)(void* self, ProgramListID listId, int32 programIndex,
                                    IBStream* data);
};
VST3_ABI_SLOT(IProgramListDataVtbl, programDataSupported, 3);
VST3_ABI_SLOT(IProgramListDataVtbl, getProgramData, 4);
VST3_ABI_SLOT(IProgramListDataVtbl, setProgramData, 5);

struct IProgramListData : FUnknown {
  static constexpr Uid iid = make_iid(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);

  // [ui thread]
  tresult programDataSupported(ProgramListID listId) {
    return table<IProgramListDataVtbl>()->programDataSupported(this, listId);
  }
  // [ui thread]
  tresult getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) {
    return table<IProgramListDataVtbl>()->getProgramData(this, listId, programIndex, data);
  }
  // [ui thread]
  tresult setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) {
    return table<IProgramListDataVtbl>()->setProgramData(this, listId, programIndex, data);
  }
};

// The handler's extension a host may offer beside IComponentHandler (found by
// queryInterface on the handler it gave): notifyProgramListChange tells it that the
// plug-in itself chose a program of a list (the host then reads the list's program
// change parameter and names the program in its preset box).
struct IUnitHandlerVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* notifyUnitSelection)(void* self, UnitID unitId);
  tresult(VST3_API* notifyProgramListChange)(void* self, ProgramListID listId, int32 programIndex);
};
VST3_ABI_SLOT(IUnitHandlerVtbl, notifyUnitSelection, 3);
VST3_ABI_SLOT(IUnitHandlerVtbl, notifyProgramListChange, 4);

// Here the roles turn round: the host implements the object and the plug-in calls it.
struct IUnitHandler : FUnknown {
  static constexpr Uid iid = make_iid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);

  // [ui thread]
  tresult notifyUnitSelection(UnitID unitId) {
    return table<IUnitHandlerVtbl>()->notifyUnitSelection(this, unitId);
  }
  // [ui thread]
  tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) {
    return table<IUnitHandlerVtbl>()->notifyProgramListChange(this, listId, programIndex);
  }
};

}  // namespace vst3::abi
