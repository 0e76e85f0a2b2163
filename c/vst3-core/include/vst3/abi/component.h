/*
 * Calls a plug-in's processing part across the binary interface through a table of function
 * pointers. Each IComponent method fetches the object's table, picks one entry and passes the
 * object itself as `self`, returning the answer unchanged. The structs cross that same boundary as
 * plain memory, so their layout is pinned at compile time.
 */
#pragma once
// IComponent: buses, activation and state of a plug-in's processing part.

#include "vst3/abi/funknown.h"
#include "vst3/abi/stream.h"

namespace vst3::abi {

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;  // kDefaultActive, kIsControlVoltage
};
// The name is 128 two-byte characters, so it fills 12 + 256 = 268 bytes and busType follows
// without padding; 268 + 4 + 4 gives 276.
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, channelCount) == 8);
static_assert(offsetof(BusInfo, name) == 12);
static_assert(offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;  // -1 for all channels
};
static_assert(sizeof(RoutingInfo) == 12);

// Entry order is the contract: ComponentFaceTables fills this table by position, so a reordered
// entry would call the wrong function.
struct IComponentVtbl {
  IPluginBaseVtbl base;
  tresult(VST3_API* getControllerClassId)(void* self, char* classId);
  tresult(VST3_API* setIoMode)(void* self, IoMode mode);
  int32(VST3_API* getBusCount)(void* self, MediaType type, BusDirection dir);
  tresult(VST3_API* getBusInfo)(void* self, MediaType type, BusDirection dir, int32 index,
                                BusInfo* bus);
  tresult(VST3_API* getRoutingInfo)(void* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  tresult(VST3_API* activateBus)(void* self, MediaType type, BusDirection dir, int32 index,
                                 TBool state);
  tresult(VST3_API* setActive)(void* self, TBool state);
  tresult(VST3_API* setState)(void* self, IBStream* state);
  tresult(VST3_API* getState)(void* self, IBStream* state);
};
// The base table takes slots 0 to 4 (three FUnknown entries, initialize, terminate), hence 5 here.
VST3_ABI_SLOT(IComponentVtbl, getControllerClassId, 5);
VST3_ABI_SLOT(IComponentVtbl, setIoMode, 6);
VST3_ABI_SLOT(IComponentVtbl, getBusCount, 7);
VST3_ABI_SLOT(IComponentVtbl, getBusInfo, 8);
VST3_ABI_SLOT(IComponentVtbl, getRoutingInfo, 9);
VST3_ABI_SLOT(IComponentVtbl, activateBus, 10);
VST3_ABI_SLOT(IComponentVtbl, setActive, 11);
VST3_ABI_SLOT(IComponentVtbl, setState, 12);
VST3_ABI_SLOT(IComponentVtbl, getState, 13);

struct IComponent : IPluginBase {
  static constexpr Uid iid = make_iid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

  // `classId` receives 16 bytes. [ui thread]
  tresult getControllerClassId(char* classId) {
    // The result matters as well as the bytes: ComponentBase can write 16 zeros and answer
    // kResultFalse.
    return table<IComponentVtbl>()->getControllerClassId(this, classId);
  }
  // [ui thread]
  tresult setIoMode(IoMode mode) { return table<IComponentVtbl>()->setIoMode(this, mode); }
  // [ui thread]
  int32 getBusCount(MediaType type, BusDirection dir) {
    // Returns a count, not a tresult; ComponentBase answers 0 for a bus kind it lacks.
    return table<IComponentVtbl>()->getBusCount(this, type, dir);
  }
  // [ui thread]
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) {
    return table<IComponentVtbl>()->getBusInfo(this, type, dir, index, bus);
  }
  // [ui thread]
  tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) {
    // May be refused: ComponentBase answers kNotImplemented and leaves both structs untouched.
    return table<IComponentVtbl>()->getRoutingInfo(this, inInfo, outInfo);
  }
  // [ui thread]
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    // Any nonzero `state` switches the bus on in ComponentBase, which accepts only index 0.
    return table<IComponentVtbl>()->activateBus(this, type, dir, index, state);
  }
  // [ui thread]
  tresult setActive(TBool state) { return table<IComponentVtbl>()->setActive(this, state); }
  // [ui thread]
  tresult setState(IBStream* state) { return table<IComponentVtbl>()->setState(this, state); }
  // [ui thread]
  tresult getState(IBStream* state) { return table<IComponentVtbl>()->getState(this, state); }
};

}  // namespace vst3::abi
