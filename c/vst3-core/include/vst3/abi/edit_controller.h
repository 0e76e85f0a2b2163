/*
 * Declares, as plain structs of function pointers, the calls that run between a VST 3 host and a
 * plug-in's edit controller. The host drives the controller through IEditController and hands it a
 * handler with setComponentHandler; the controller reports the user's edits and restart requests
 * back through that handler. An interface here is a table struct, whose member order is the binary
 * contract, plus a wrapper whose inline methods fetch that table and pass `this` as `self`. The
 * wrappers keep no state, check no argument and return the callee's answer unchanged.
 * IEditController2 has just an id.
 */
#pragma once
// IEditController (parameters, controller state, editor creation), the host's
// IComponentHandler that receives edits, its IComponentHandler2 extension that hears
// of unsaved changes, and IMidiMapping.

#include "vst3/abi/funknown.h"
#include "vst3/abi/plug_view.h"
#include "vst3/abi/stream.h"

namespace vst3::abi {

// ParameterInfo::flags
inline constexpr int32 kNoParameterFlags = 0;
// Bits to be or-ed together: an automatable bypass switch carries kCanAutomate | kIsBypass = 1 +
// 65536 = 65537. Test them with &, not ==.
inline constexpr int32 kCanAutomate = 1 << 0;
inline constexpr int32 kIsReadOnly = 1 << 1;
inline constexpr int32 kIsWrapAround = 1 << 2;
inline constexpr int32 kIsList = 1 << 3;
inline constexpr int32 kIsHidden = 1 << 4;
// The bits jump from 4 to 15. Both sides of the interface read these values, so the gap can't be
// closed by renumbering.
inline constexpr int32 kIsProgramChange = 1 << 15;
inline constexpr int32 kIsBypass = 1 << 16;

// IComponentHandler::restartComponent flags.
inline constexpr int32 kReloadComponent = 1 << 0;
// Several reasons can travel in one call: new latency and new parameter titles are 8 | 16 = 24.
// EditorEditRoad::restart_component queues such a mask as a single entry.
inline constexpr int32 kIoChanged = 1 << 1;
inline constexpr int32 kParamValuesChanged = 1 << 2;
inline constexpr int32 kLatencyChanged = 1 << 3;
inline constexpr int32 kParamTitlesChanged = 1 << 4;
inline constexpr int32 kMidiCCAssignmentChanged = 1 << 5;
inline constexpr int32 kNoteExpressionChanged = 1 << 6;
inline constexpr int32 kIoTitlesChanged = 1 << 7;
inline constexpr int32 kPrefetchableSupportChanged = 1 << 8;
inline constexpr int32 kRoutingInfoChanged = 1 << 9;
inline constexpr int32 kKeyswitchChanged = 1 << 10;
inline constexpr int32 kParamIDMappingChanged = 1 << 11;

// Name passed to IEditController::createView for the main editor.
inline constexpr const char* kEditorViewName = "editor";

// The caller provides this record and the controller fills it, so both must agree on every byte.
// The three strings take 256 bytes each: 4 + 3 * 256 = 772 for stepCount, and the double then
// falls on 776, a multiple of 8, without padding. Reordering or resizing a field trips the asserts
// below.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Counts the steps between states, not the states: 1 is an on/off switch, and 3 gives four
  // states at normalized 0, 1/3, 2/3 and 1.
  int32 stepCount;  // 0: continuous
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};
static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, title) == 4);
static_assert(offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516);
static_assert(offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784);
static_assert(offsetof(ParameterInfo, flags) == 788);

// The table starts with the FUnknown entries, so an object with this table also answers
// queryInterface, addRef and release. New members can't be inserted or swapped: the other side
// calls by position, not by name.
struct IComponentHandlerVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* beginEdit)(void* self, ParamID id);
  tresult(VST3_API* performEdit)(void* self, ParamID id, ParamValue valueNormalized);
  tresult(VST3_API* endEdit)(void* self, ParamID id);
  tresult(VST3_API* restartComponent)(void* self, int32 flags);
};
// Slots count function pointers from the start of the table. FUnknown takes 0 to 2, so the first
// own entry is 3.
VST3_ABI_SLOT(IComponentHandlerVtbl, beginEdit, 3);
VST3_ABI_SLOT(IComponentHandlerVtbl, performEdit, 4);
VST3_ABI_SLOT(IComponentHandlerVtbl, endEdit, 5);
VST3_ABI_SLOT(IComponentHandlerVtbl, restartComponent, 6);

// One gesture is beginEdit, any number of performEdit calls, then endEdit, all with the same id.
// Values are normalized, 0 to 1, whatever the parameter's plain range is.
struct IComponentHandler : FUnknown {
  static constexpr Uid iid = make_iid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

  // [ui thread]
  tresult beginEdit(ParamID id) { return table<IComponentHandlerVtbl>()->beginEdit(this, id); }
  // [ui thread]
  tresult performEdit(ParamID id, ParamValue valueNormalized) {
    return table<IComponentHandlerVtbl>()->performEdit(this, id, valueNormalized);
  }
  // [ui thread]
  tresult endEdit(ParamID id) { return table<IComponentHandlerVtbl>()->endEdit(this, id); }
  // [ui thread]
  tresult restartComponent(int32 flags) {
    return table<IComponentHandlerVtbl>()->restartComponent(this, flags);
  }
};

// The handler's extension a host may offer beside IComponentHandler (found by
// queryInterface on the handler it gave): setDirty(true) tells it the plug-in's
// saved state changed, so the session counts as modified.
struct IComponentHandler2Vtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* setDirty)(void* self, TBool state);
  tresult(VST3_API* requestOpenEditor)(void* self, FIDString name);
  // Brackets the gestures of several parameters so that the host can treat them as one; each start
  // needs its finish.
  tresult(VST3_API* startGroupEdit)(void* self);
  tresult(VST3_API* finishGroupEdit)(void* self);
};
VST3_ABI_SLOT(IComponentHandler2Vtbl, setDirty, 3);
VST3_ABI_SLOT(IComponentHandler2Vtbl, requestOpenEditor, 4);
VST3_ABI_SLOT(IComponentHandler2Vtbl, startGroupEdit, 5);
VST3_ABI_SLOT(IComponentHandler2Vtbl, finishGroupEdit, 6);

// Not derived from IComponentHandler: its table starts again after FUnknown, so slot 3 is setDirty
// here but beginEdit there. Casting a handler pointer instead of asking queryInterface for this
// iid would therefore call the wrong function. A successful query also yields a reference that
// must be released.
struct IComponentHandler2 : FUnknown {
  static constexpr Uid iid = make_iid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

  // [ui thread]
  tresult setDirty(TBool state) { return table<IComponentHandler2Vtbl>()->setDirty(this, state); }
  // [ui thread]
  tresult requestOpenEditor(FIDString name) {
    return table<IComponentHandler2Vtbl>()->requestOpenEditor(this, name);
  }
  // [ui thread]
  tresult startGroupEdit() { return table<IComponentHandler2Vtbl>()->startGroupEdit(this); }
  // [ui thread]
  tresult finishGroupEdit() { return table<IComponentHandler2Vtbl>()->finishGroupEdit(this); }
};

struct IEditControllerVtbl {
  // IPluginBase adds initialize and terminate to the three FUnknown entries, filling slots 0 to 4,
  // which is why setComponentState is slot 5.
  IPluginBaseVtbl base;
  // Receives the state of the processing component, so that the controller can show matching
  // values; setState and getState carry the controller's own data.
  tresult(VST3_API* setComponentState)(void* self, IBStream* state);
  tresult(VST3_API* setState)(void* self, IBStream* state);
  tresult(VST3_API* getState)(void* self, IBStream* state);
  int32(VST3_API* getParameterCount)(void* self);
  // The one call here that takes an index, 0 to getParameterCount() - 1. The others take the
  // ParamID found in the filled record; the parameter at index 0 may well have id 1000, so the two
  // must not be mixed.
  tresult(VST3_API* getParameterInfo)(void* self, int32 paramIndex, ParameterInfo* info);
  tresult(VST3_API* getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized,
                                           TChar* string);
  tresult(VST3_API* getParamValueByString)(void* self, ParamID id, TChar* string,
                                           ParamValue* valueNormalized);
  // The controller owns the mapping between the two scales. With a linear range of -60 to 0 dB,
  // normalized 0.5 becomes plain -30, and plainParamToNormalized turns -30 back into 0.5.
  ParamValue(VST3_API* normalizedParamToPlain)(void* self, ParamID id, ParamValue valueNormalized);
  ParamValue(VST3_API* plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue);
  ParamValue(VST3_API* getParamNormalized)(void* self, ParamID id);
  tresult(VST3_API* setParamNormalized)(void* self, ParamID id, ParamValue value);
  // A controller that keeps the pointer beyond this call has to take its own reference and release
  // the one it held before.
  tresult(VST3_API* setComponentHandler)(void* self, IComponentHandler* handler);
  IPlugView*(VST3_API* createView)(void* self, FIDString name);
};
VST3_ABI_SLOT(IEditControllerVtbl, setComponentState, 5);
VST3_ABI_SLOT(IEditControllerVtbl, setState, 6);
VST3_ABI_SLOT(IEditControllerVtbl, getState, 7);
VST3_ABI_SLOT(IEditControllerVtbl, getParameterCount, 8);
VST3_ABI_SLOT(IEditControllerVtbl, getParameterInfo, 9);
VST3_ABI_SLOT(IEditControllerVtbl, getParamStringByValue, 10);
VST3_ABI_SLOT(IEditControllerVtbl, getParamValueByString, 11);
VST3_ABI_SLOT(IEditControllerVtbl, normalizedParamToPlain, 12);
VST3_ABI_SLOT(IEditControllerVtbl, plainParamToNormalized, 13);
VST3_ABI_SLOT(IEditControllerVtbl, getParamNormalized, 14);
VST3_ABI_SLOT(IEditControllerVtbl, setParamNormalized, 15);
VST3_ABI_SLOT(IEditControllerVtbl, setComponentHandler, 16);
VST3_ABI_SLOT(IEditControllerVtbl, createView, 17);

struct IEditController : IPluginBase {
  static constexpr Uid iid = make_iid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

  // [ui thread]
  tresult setComponentState(IBStream* state) {
    return table<IEditControllerVtbl>()->setComponentState(this, state);
  }
  // [ui thread]
  tresult setState(IBStream* state) { return table<IEditControllerVtbl>()->setState(this, state); }
  // [ui thread]
  tresult getState(IBStream* state) { return table<IEditControllerVtbl>()->getState(this, state); }
  // [ui thread]
  int32 getParameterCount() { return table<IEditControllerVtbl>()->getParameterCount(this); }
  // [ui thread]
  tresult getParameterInfo(int32 paramIndex, ParameterInfo* info) {
    return table<IEditControllerVtbl>()->getParameterInfo(this, paramIndex, info);
  }
  // `string` is a String128 the controller fills. [ui thread]
  tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) {
    return table<IEditControllerVtbl>()->getParamStringByValue(this, id, valueNormalized, string);
  }
  // [ui thread]
  tresult getParamValueByString(ParamID id, TChar* string, ParamValue* valueNormalized) {
    return table<IEditControllerVtbl>()->getParamValueByString(this, id, string, valueNormalized);
  }
  // [ui thread]
  ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    return table<IEditControllerVtbl>()->normalizedParamToPlain(this, id, valueNormalized);
  }
  // [ui thread]
  ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) {
    return table<IEditControllerVtbl>()->plainParamToNormalized(this, id, plainValue);
  }
  // [ui thread]
  ParamValue getParamNormalized(ParamID id) {
    return table<IEditControllerVtbl>()->getParamNormalized(this, id);
  }
  // [ui thread]
  tresult setParamNormalized(ParamID id, ParamValue value) {
    return table<IEditControllerVtbl>()->setParamNormalized(this, id, value);
  }
  // [ui thread]
  tresult setComponentHandler(IComponentHandler* handler) {
    return table<IEditControllerVtbl>()->setComponentHandler(this, handler);
  }
  // The returned view carries one reference owned by the caller. [ui thread]
  IPlugView* createView(FIDString name) {
    return table<IEditControllerVtbl>()->createView(this, name);
  }
};

// Ids of controller extensions we never implement but name when refusing them.
struct IEditController2 : FUnknown {
  // Declares no table of its own, so through this type just the inherited FUnknown calls can be
  // made.
  static constexpr Uid iid = make_iid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

struct IMidiMappingVtbl {
  FUnknownVtbl unknown;
  // Asks which parameter a MIDI controller on this bus and channel drives. The answer is in two
  // parts: read `*id` only when the result reports success, since a controller without an
  // assignment has no id to give.
  tresult(VST3_API* getMidiControllerAssignment)(void* self, int32 busIndex, int16 channel,
                                                 int16 midiControllerNumber, ParamID* id);
};
VST3_ABI_SLOT(IMidiMappingVtbl, getMidiControllerAssignment, 3);

struct IMidiMapping : FUnknown {
  static constexpr Uid iid = make_iid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

  // [ui thread]
  tresult getMidiControllerAssignment(int32 busIndex, int16 channel, int16 midiControllerNumber,
                                      ParamID* id) {
    return table<IMidiMappingVtbl>()->getMidiControllerAssignment(this, busIndex, channel,
                                                                  midiControllerNumber, id);
  }
};

}  // namespace vst3::abi
