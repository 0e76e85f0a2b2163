#pragma once
// The host context handed to IPluginBase::initialize: IHostApplication (name, and
// creation of host objects such as messages) and IPlugInterfaceSupport.

#include "vst3/abi/funknown.h"

namespace vst3::abi {

struct IHostApplicationVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* getName)(void* self, TChar* name);  // name: String128
  tresult(VST3_API* createInstance)(void* self, char* cid, char* iid, void** obj);
};
VST3_ABI_SLOT(IHostApplicationVtbl, getName, 3);
VST3_ABI_SLOT(IHostApplicationVtbl, createInstance, 4);

struct IHostApplication : FUnknown {
  static constexpr Uid iid = make_iid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

  // [ui thread]
  tresult getName(TChar* name) { return table<IHostApplicationVtbl>()->getName(this, name); }
  // [ui thread]
  tresult createInstance(char* cid, char* iid_bytes, void** obj) {
    return table<IHostApplicationVtbl>()->createInstance(this, cid, iid_bytes, obj);
  }
};

struct IPlugInterfaceSupportVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* isPlugInterfaceSupported)(void* self, const char* iid);
};
VST3_ABI_SLOT(IPlugInterfaceSupportVtbl, isPlugInterfaceSupported, 3);

struct IPlugInterfaceSupport : FUnknown {
  static constexpr Uid iid = make_iid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);

  // [ui thread]
  tresult isPlugInterfaceSupported(const char* iid_bytes) {
    return table<IPlugInterfaceSupportVtbl>()->isPlugInterfaceSupported(this, iid_bytes);
  }
};

}  // namespace vst3::abi
