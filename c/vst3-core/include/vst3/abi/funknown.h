#pragma once
// FUnknown and IPluginBase: the three common slots of every method table, and the
// initialize/terminate pair that components and controllers share.
//
// Every interface is declared twice: `IXxxVtbl` is the method table (one function
// pointer per slot, slot k at byte 8·k, the inherited table nested as its first
// member) and `IXxx` is what an interface pointer points at (one table pointer).
// `IXxx` has inline forwarders so that callers write `component->getBusCount(…)`.

#include <cstddef>

#include "vst3/abi/types.h"

// Pins a method to its slot: the byte offset of the slot in its table.
#define VST3_ABI_SLOT(Vtbl, member, index) \
  static_assert(offsetof(Vtbl, member) == (index) * sizeof(void*), #Vtbl "::" #member)

namespace vst3::abi {

struct FUnknown;

struct FUnknownVtbl {
  tresult(VST3_API* queryInterface)(void* self, const char* iid, void** obj);
  uint32(VST3_API* addRef)(void* self);
  uint32(VST3_API* release)(void* self);
};
VST3_ABI_SLOT(FUnknownVtbl, queryInterface, 0);
VST3_ABI_SLOT(FUnknownVtbl, addRef, 1);
VST3_ABI_SLOT(FUnknownVtbl, release, 2);

// What every interface pointer points at: the address of a table pointer. The
// pointer is kept untyped so that one object's consecutive face slots can be read as
// any face; each interface casts it to its own table.
struct FUnknown {
  const void* vtbl_;

  static constexpr Uid iid = make_iid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

  // [any thread]
  tresult queryInterface(const char* iid_bytes, void** obj) {
    return table<FUnknownVtbl>()->queryInterface(this, iid_bytes, obj);
  }
  // [any thread]
  uint32 addRef() { return table<FUnknownVtbl>()->addRef(this); }
  // [any thread]
  uint32 release() { return table<FUnknownVtbl>()->release(this); }

 protected:
  // Every table nests its base table as first member, so any table pointer is also a
  // pointer to each of its base tables.
  template <class Vtbl>
  const Vtbl* table() const {
    return static_cast<const Vtbl*>(vtbl_);
  }
};
static_assert(sizeof(FUnknown) == sizeof(void*));

struct IPluginBaseVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* initialize)(void* self, FUnknown* context);
  tresult(VST3_API* terminate)(void* self);
};
VST3_ABI_SLOT(IPluginBaseVtbl, initialize, 3);
VST3_ABI_SLOT(IPluginBaseVtbl, terminate, 4);

struct IPluginBase : FUnknown {
  static constexpr Uid iid = make_iid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

  // [ui thread]
  tresult initialize(FUnknown* context) {
    return table<IPluginBaseVtbl>()->initialize(this, context);
  }
  // [ui thread]
  tresult terminate() { return table<IPluginBaseVtbl>()->terminate(this); }
};

}  // namespace vst3::abi
