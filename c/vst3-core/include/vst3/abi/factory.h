/*
 * Describes how a host finds out what a plug-in module contains and creates objects from it. The
 * host reads countClasses, fetches a record for each index below that count, picks a class by its
 * category and passes the record's cid to createInstance with the id of the interface it wants.
 * The three factory interfaces form a chain in which each table embeds the one before it, so a
 * newer factory also serves callers that know just the older one. The records are fixed-size and
 * their offsets are asserted.
 */
#pragma once
// The class factory a module hands out (IPluginFactory, 2 and 3) and its records.

#include "vst3/abi/funknown.h"

namespace vst3::abi {

// PFactoryInfo::flags
inline constexpr int32 kFactoryNoFlags = 0;
inline constexpr int32 kClassesDiscardable = 1 << 0;
inline constexpr int32 kLicenseCheck = 1 << 1;
// Bit 2 is skipped, so this is 8 and not 4.
inline constexpr int32 kComponentNonDiscardable = 1 << 3;
inline constexpr int32 kUnicode = 1 << 4;
// PClassInfo::cardinality
inline constexpr int32 kManyInstances = 0x7FFFFFFF;
// Class categories.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
// Compared as text with a record's category; its 26 characters and the terminator fit the 32-byte
// field.
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

struct PFactoryInfo {
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, url) == 64);
static_assert(offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);

struct PClassInfo {
  unsigned char cid[16];
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cardinality) == 16);
static_assert(offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);

// Repeats PClassInfo in its first 116 bytes and appends the rest, so offsets up to classFlags
// match the older record.
struct PClassInfo2 {
  unsigned char cid[16];
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, name) == 52);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);
static_assert(offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);

// Only name, vendor, version and sdkVersion are 16-bit here; category and subCategories stay
// 8-bit. The wider name takes 128 bytes from offset 52, which moves classFlags from 116 to 180, so
// this record can't be read as a PClassInfo2.
struct PClassInfoW {
  unsigned char cid[16];
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};
static_assert(sizeof(PClassInfoW) == 696);
static_assert(offsetof(PClassInfoW, name) == 52);
static_assert(offsetof(PClassInfoW, classFlags) == 180);
static_assert(offsetof(PClassInfoW, subCategories) == 184);
static_assert(offsetof(PClassInfoW, vendor) == 312);
static_assert(offsetof(PClassInfoW, version) == 440);
static_assert(offsetof(PClassInfoW, sdkVersion) == 568);

struct IPluginFactoryVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* getFactoryInfo)(void* self, PFactoryInfo* info);
  int32(VST3_API* countClasses)(void* self);
  tresult(VST3_API* getClassInfo)(void* self, int32 index, PClassInfo* info);
  // Despite their string type, cid and iid point to 16 raw bytes without a terminator. String
  // functions would stop early at a zero byte, such as the one in IPluginFactory2's id, so compare
  // them with a 16-byte memcmp. On success `*obj` holds a reference that the caller must release.
  tresult(VST3_API* createInstance)(void* self, FIDString cid, FIDString iid, void** obj);
};
VST3_ABI_SLOT(IPluginFactoryVtbl, getFactoryInfo, 3);
VST3_ABI_SLOT(IPluginFactoryVtbl, countClasses, 4);
VST3_ABI_SLOT(IPluginFactoryVtbl, getClassInfo, 5);
VST3_ABI_SLOT(IPluginFactoryVtbl, createInstance, 6);

struct IPluginFactory : FUnknown {
  static constexpr Uid iid = make_iid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

  // [ui thread]
  tresult getFactoryInfo(PFactoryInfo* info) {
    return table<IPluginFactoryVtbl>()->getFactoryInfo(this, info);
  }
  // [ui thread]
  int32 countClasses() { return table<IPluginFactoryVtbl>()->countClasses(this); }
  // [ui thread]
  tresult getClassInfo(int32 index, PClassInfo* info) {
    return table<IPluginFactoryVtbl>()->getClassInfo(this, index, info);
  }
  // [ui thread]
  tresult createInstance(FIDString cid, FIDString iid_bytes, void** obj) {
    return table<IPluginFactoryVtbl>()->createInstance(this, cid, iid_bytes, obj);
  }
};

struct IPluginFactory2Vtbl {
  // Embedding the older table keeps slots 0 to 6 in place and puts the new call at 7. On a plain
  // IPluginFactory that slot lies past the end of the table, so get this interface through
  // queryInterface first.
  IPluginFactoryVtbl factory;
  tresult(VST3_API* getClassInfo2)(void* self, int32 index, PClassInfo2* info);
};
VST3_ABI_SLOT(IPluginFactory2Vtbl, getClassInfo2, 7);

struct IPluginFactory2 : IPluginFactory {
  static constexpr Uid iid = make_iid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

  // [ui thread]
  tresult getClassInfo2(int32 index, PClassInfo2* info) {
    return table<IPluginFactory2Vtbl>()->getClassInfo2(this, index, info);
  }
};

struct IPluginFactory3Vtbl {
  IPluginFactory2Vtbl factory2;
  tresult(VST3_API* getClassInfoUnicode)(void* self, int32 index, PClassInfoW* info);
  // The context arrives as a bare FUnknown: the factory queries it for what it needs and takes a
  // reference if it keeps it.
  tresult(VST3_API* setHostContext)(void* self, FUnknown* context);
};
VST3_ABI_SLOT(IPluginFactory3Vtbl, getClassInfoUnicode, 8);
VST3_ABI_SLOT(IPluginFactory3Vtbl, setHostContext, 9);

struct IPluginFactory3 : IPluginFactory2 {
  static constexpr Uid iid = make_iid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

  // [ui thread]
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) {
    return table<IPluginFactory3Vtbl>()->getClassInfoUnicode(this, index, info);
  }
  // [ui thread]
  tresult setHostContext(FUnknown* context) {
    return table<IPluginFactory3Vtbl>()->setHostContext(this, context);
  }
};

}  // namespace vst3::abi
