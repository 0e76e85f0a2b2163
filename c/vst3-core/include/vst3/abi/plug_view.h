/*
 * Connects a plug-in's editor window to the host in both directions. The host drives the view: it
 * offers a frame through setFrame, gives a parent window in attached, reports input and size
 * changes, and ends with removed. The view calls back through the frame to ask for a new size and,
 * on Linux, queries the frame for IRunLoop, where it registers handlers that the host then calls
 * on its ui thread. The calls go through method tables whose slot order is fixed by the asserts.
 */
#pragma once
// The editor view (IPlugView, IPlugViewContentScaleSupport), the host's frame around
// it (IPlugFrame) and, on Linux, the host's run loop (IRunLoop) with the handlers a
// plug-in registers for timers and file-descriptor events.

#include "vst3/abi/funknown.h"

namespace vst3::abi {

// Platform types of IPlugView::attached. Linux hosts hand an X11 window id as parent
// and expect timers and fd events to go through the frame's IRunLoop.
inline constexpr const char* kPlatformTypeHWND = "HWND";
// Platform types arrive as C strings from another module, so they are compared by content;
// comparing the addresses would fail even for equal text.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Holds edges, not a size: width is right - left and height is bottom - top, so {100, 50, 900,
// 650} describes 800 by 600.
struct ViewRect {
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};
// Both sides of the binary boundary read this struct through a pointer, so it must stay four
// 32-bit fields without padding.
static_assert(sizeof(ViewRect) == 16);

// Declared ahead because setFrame names the frame in the view's table, while the frame's own table
// in turn names IPlugView.
struct IPlugFrame;

// Twelve entries follow the three base slots, so the last one, checkSizeConstraint, sits in slot
// 14, at byte 112 with 8-byte pointers.
struct IPlugViewVtbl {
  FUnknownVtbl unknown;
  // The answer is a tresult, not a bool: kResultTrue has the value 0, so testing the result as a
  // truth value would invert it.
  tresult(VST3_API* isPlatformTypeSupported)(void* self, FIDString type);
  tresult(VST3_API* attached)(void* self, void* parent, FIDString type);
  tresult(VST3_API* removed)(void* self);
  tresult(VST3_API* onWheel)(void* self, float distance);
  tresult(VST3_API* onKeyDown)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult(VST3_API* onKeyUp)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult(VST3_API* getSize)(void* self, ViewRect* size);
  tresult(VST3_API* onSize)(void* self, ViewRect* newSize);
  tresult(VST3_API* onFocus)(void* self, TBool state);
  tresult(VST3_API* setFrame)(void* self, IPlugFrame* frame);
  tresult(VST3_API* canResize)(void* self);
  // The rectangle is passed in and out: the view may change it in place to the nearest size it
  // accepts, so the caller reads it again after the call.
  tresult(VST3_API* checkSizeConstraint)(void* self, ViewRect* rect);
};
VST3_ABI_SLOT(IPlugViewVtbl, isPlatformTypeSupported, 3);
VST3_ABI_SLOT(IPlugViewVtbl, attached, 4);
VST3_ABI_SLOT(IPlugViewVtbl, removed, 5);
VST3_ABI_SLOT(IPlugViewVtbl, onWheel, 6);
VST3_ABI_SLOT(IPlugViewVtbl, onKeyDown, 7);
VST3_ABI_SLOT(IPlugViewVtbl, onKeyUp, 8);
VST3_ABI_SLOT(IPlugViewVtbl, getSize, 9);
VST3_ABI_SLOT(IPlugViewVtbl, onSize, 10);
VST3_ABI_SLOT(IPlugViewVtbl, onFocus, 11);
VST3_ABI_SLOT(IPlugViewVtbl, setFrame, 12);
VST3_ABI_SLOT(IPlugViewVtbl, canResize, 13);
VST3_ABI_SLOT(IPlugViewVtbl, checkSizeConstraint, 14);

struct IPlugView : FUnknown {
  static constexpr Uid iid = make_iid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

  // [ui thread]
  tresult isPlatformTypeSupported(FIDString type) {
    return table<IPlugViewVtbl>()->isPlatformTypeSupported(this, type);
  }
  // [ui thread]
  tresult attached(void* parent, FIDString type) {
    // `parent` is untyped and `type` says how to read it: for the X11 type the pointer's value
    // itself is the window id, not the address of one.
    return table<IPlugViewVtbl>()->attached(this, parent, type);
  }
  // [ui thread]
  tresult removed() { return table<IPlugViewVtbl>()->removed(this); }
  // [ui thread]
  tresult onWheel(float distance) { return table<IPlugViewVtbl>()->onWheel(this, distance); }
  // [ui thread]
  tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    return table<IPlugViewVtbl>()->onKeyDown(this, key, keyCode, modifiers);
  }
  // [ui thread]
  tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
    return table<IPlugViewVtbl>()->onKeyUp(this, key, keyCode, modifiers);
  }
  // [ui thread]
  tresult getSize(ViewRect* size) { return table<IPlugViewVtbl>()->getSize(this, size); }
  // [ui thread]
  tresult onSize(ViewRect* newSize) { return table<IPlugViewVtbl>()->onSize(this, newSize); }
  // [ui thread]
  tresult onFocus(TBool state) { return table<IPlugViewVtbl>()->onFocus(this, state); }
  // [ui thread]
  tresult setFrame(IPlugFrame* frame) { return table<IPlugViewVtbl>()->setFrame(this, frame); }
  // [ui thread]
  tresult canResize() { return table<IPlugViewVtbl>()->canResize(this); }
  // [ui thread]
  tresult checkSizeConstraint(ViewRect* rect) {
    return table<IPlugViewVtbl>()->checkSizeConstraint(this, rect);
  }
};

// Implemented by the host and called by the plug-in, the reverse of IPlugView.
struct IPlugFrameVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* resizeView)(void* self, IPlugView* view, ViewRect* newSize);
};
VST3_ABI_SLOT(IPlugFrameVtbl, resizeView, 3);

struct IPlugFrame : FUnknown {
  static constexpr Uid iid = make_iid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

  // [ui thread]
  tresult resizeView(IPlugView* view, ViewRect* newSize) {
    // The host may call onSize on the same view before this returns, so the caller must be ready
    // for that re-entry.
    return table<IPlugFrameVtbl>()->resizeView(this, view, newSize);
  }
};

// A separate interface, not extra slots on IPlugView: a host asks the view for it with
// queryInterface, and a view without it keeps a valid table.
struct IPlugViewContentScaleSupportVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* setContentScaleFactor)(void* self, float factor);
};
VST3_ABI_SLOT(IPlugViewContentScaleSupportVtbl, setContentScaleFactor, 3);

struct IPlugViewContentScaleSupport : FUnknown {
  static constexpr Uid iid = make_iid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

  // [ui thread]
  tresult setContentScaleFactor(float factor) {
    // The factor is a multiplier: at 1.5, content 800 units wide covers 1200 pixels.
    return table<IPlugViewContentScaleSupportVtbl>()->setContentScaleFactor(this, factor);
  }
};

using FileDescriptor = int;
using TimerInterval = uint64;  // ms

// Implemented by the plug-in and called by the host's loop. The descriptor comes back as an
// argument, so one handler can tell several descriptors apart.
struct IEventHandlerVtbl {
  FUnknownVtbl unknown;
  void(VST3_API* onFDIsSet)(void* self, FileDescriptor fd);
};
VST3_ABI_SLOT(IEventHandlerVtbl, onFDIsSet, 3);

struct IEventHandler : FUnknown {
  static constexpr Uid iid = make_iid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

  // [ui thread]
  void onFDIsSet(FileDescriptor fd) { table<IEventHandlerVtbl>()->onFDIsSet(this, fd); }
};

// onTimer carries no argument, so a handler registered for two timers cannot tell which one fired;
// separate handlers can.
struct ITimerHandlerVtbl {
  FUnknownVtbl unknown;
  void(VST3_API* onTimer)(void* self);
};
VST3_ABI_SLOT(ITimerHandlerVtbl, onTimer, 3);

struct ITimerHandler : FUnknown {
  static constexpr Uid iid = make_iid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

  // [ui thread]
  void onTimer() { table<ITimerHandlerVtbl>()->onTimer(this); }
};

struct IRunLoopVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* registerEventHandler)(void* self, IEventHandler* handler, FileDescriptor fd);
  // Takes the handler without a descriptor, so a call cannot single out one of several descriptors
  // registered with the same handler.
  tresult(VST3_API* unregisterEventHandler)(void* self, IEventHandler* handler);
  tresult(VST3_API* registerTimer)(void* self, ITimerHandler* handler, TimerInterval milliseconds);
  tresult(VST3_API* unregisterTimer)(void* self, ITimerHandler* handler);
};
VST3_ABI_SLOT(IRunLoopVtbl, registerEventHandler, 3);
VST3_ABI_SLOT(IRunLoopVtbl, unregisterEventHandler, 4);
VST3_ABI_SLOT(IRunLoopVtbl, registerTimer, 5);
VST3_ABI_SLOT(IRunLoopVtbl, unregisterTimer, 6);

struct IRunLoop : FUnknown {
  static constexpr Uid iid = make_iid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

  // [ui thread]
  tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    return table<IRunLoopVtbl>()->registerEventHandler(this, handler, fd);
  }
  // [ui thread]
  tresult unregisterEventHandler(IEventHandler* handler) {
    return table<IRunLoopVtbl>()->unregisterEventHandler(this, handler);
  }
  // [ui thread]
  tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
    // The interval is a period in milliseconds, not a rate: 20 asks for about 50 calls a second.
    return table<IRunLoopVtbl>()->registerTimer(this, handler, milliseconds);
  }
  // [ui thread]
  tresult unregisterTimer(ITimerHandler* handler) {
    // Must name the same handler pointer that was registered, and must come before that handler is
    // destroyed, or the loop would call into a dead object.
    return table<IRunLoopVtbl>()->unregisterTimer(this, handler);
  }
};

}  // namespace vst3::abi
