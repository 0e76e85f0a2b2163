/*
 * Carries parameter automation through one audio block in two levels. A reader walks the outer
 * list by position up to getParameterCount() - 1, asks each queue for its parameter id, then walks
 * that queue's points the same way. A writer gets a queue from addParameterData and fills it with
 * addPoint.
 */
#pragma once
// IParameterChanges and IParamValueQueue: sample-accurate parameter points passed
// with each processing block, one queue per parameter.

#include "vst3/abi/funknown.h"

namespace vst3::abi {

struct IParamValueQueueVtbl {
  FUnknownVtbl unknown;
  ParamID(VST3_API* getParameterId)(void* self);
  int32(VST3_API* getPointCount)(void* self);
  // `sampleOffset` and `value` are out parameters, meaningful only when the result reports
  // success. The offset counts samples from the start of the block.
  tresult(VST3_API* getPoint)(void* self, int32 index, int32* sampleOffset, ParamValue* value);
  tresult(VST3_API* addPoint)(void* self, int32 sampleOffset, ParamValue value, int32* index);
};
VST3_ABI_SLOT(IParamValueQueueVtbl, getParameterId, 3);
VST3_ABI_SLOT(IParamValueQueueVtbl, getPointCount, 4);
VST3_ABI_SLOT(IParamValueQueueVtbl, getPoint, 5);
VST3_ABI_SLOT(IParamValueQueueVtbl, addPoint, 6);

struct IParamValueQueue : FUnknown {
  static constexpr Uid iid = make_iid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

  // [audio thread]
  ParamID getParameterId() { return table<IParamValueQueueVtbl>()->getParameterId(this); }
  // [audio thread]
  int32 getPointCount() { return table<IParamValueQueueVtbl>()->getPointCount(this); }
  // [audio thread]
  tresult getPoint(int32 index, int32* sampleOffset, ParamValue* value) {
    return table<IParamValueQueueVtbl>()->getPoint(this, index, sampleOffset, value);
  }
  // [audio thread]
  tresult addPoint(int32 sampleOffset, ParamValue value, int32* index) {
    return table<IParamValueQueueVtbl>()->addPoint(this, sampleOffset, value, index);
  }
};

struct IParameterChangesVtbl {
  FUnknownVtbl unknown;
  int32(VST3_API* getParameterCount)(void* self);
  // `index` is a position in this block's list, not a parameter id: if only parameter 40 changed,
  // the count is 1 and its queue sits at index 0. The queue is borrowed, so the caller does not
  // release it.
  IParamValueQueue*(VST3_API* getParameterData)(void* self, int32 index);
  // The id goes in by pointer, while `index` is an out parameter that receives the queue's
  // position.
  IParamValueQueue*(VST3_API* addParameterData)(void* self, const ParamID* id, int32* index);
};
VST3_ABI_SLOT(IParameterChangesVtbl, getParameterCount, 3);
VST3_ABI_SLOT(IParameterChangesVtbl, getParameterData, 4);
VST3_ABI_SLOT(IParameterChangesVtbl, addParameterData, 5);

struct IParameterChanges : FUnknown {
  static constexpr Uid iid = make_iid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

  // [audio thread]
  int32 getParameterCount() { return table<IParameterChangesVtbl>()->getParameterCount(this); }
  // [audio thread]
  IParamValueQueue* getParameterData(int32 index) {
    return table<IParameterChangesVtbl>()->getParameterData(this, index);
  }
  // [audio thread]
  IParamValueQueue* addParameterData(const ParamID* id, int32* index) {
    return table<IParameterChangesVtbl>()->addParameterData(this, id, index);
  }
};

}  // namespace vst3::abi
