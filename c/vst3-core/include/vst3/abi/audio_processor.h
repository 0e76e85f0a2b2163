/*
 * Fixes the binary layout through which a host and a plug-in exchange audio blocks: plain records,
 * flag bits and tables of function pointers. A ProcessSetup announces the sample format, largest
 * block and rate; each block then travels as one ProcessData, which points to the bus buffers,
 * parameter changes, events and transport context. The interface structs are thin callers that
 * look up the method table and pass themselves as self. Field order, padding and slot order are
 * shared with separately built binaries, so the assertions guard them against edits.
 */
#pragma once
// IAudioProcessor and the records of one processing block; IProcessContextRequirements.

#include "vst3/abi/events.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/parameter_changes.h"

namespace vst3::abi {

// Symbolic sample sizes.
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
// Process modes.
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;

// Speaker arrangements (one bit per speaker).
inline constexpr SpeakerArrangement kSpeakerL = 1 << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1 << 1;
// Mono has a speaker bit of its own, so kMono (524288) shares no bit with kStereo (3), and a lone
// left speaker (1) is not mono.
inline constexpr SpeakerArrangement kSpeakerM = 1 << 19;
inline constexpr SpeakerArrangement kEmptyArrangement = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;  // frames
  SampleRate sampleRate;     // Hz
};
static_assert(sizeof(ProcessSetup) == 24);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8);
// Three int32 fields end at byte 12; four bytes of padding follow so that the double starts on a
// multiple of 8.
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
  int32 numChannels;
  uint64 silenceFlags;  // bit c set: channel c is silent
  // Both members share the same eight bytes. The block's symbolicSampleSize tells which one to
  // read: kSample32 means channelBuffers32, kSample64 channelBuffers64. Either points to an array
  // of numChannels channel pointers.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};
static_assert(sizeof(Chord) == 4);

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;  // kPullDownRate 1, kDropRate 2
};
static_assert(sizeof(FrameRate) == 8);

// ProcessContext::state flags.
inline constexpr uint32 kPlaying = 1 << 1;
inline constexpr uint32 kCycleActive = 1 << 2;
inline constexpr uint32 kRecording = 1 << 3;
// From here on the bits say which ProcessContext fields may be read, whereas the lower ones report
// transport state. For example, state 1026 is kPlaying (2) plus kTempoValid (1024): the transport
// runs and tempo is usable, but the time signature is not. Bit 16 has no name here, so the
// positions cannot be renumbered in sequence.
inline constexpr uint32 kSystemTimeValid = 1 << 8;
inline constexpr uint32 kProjectTimeMusicValid = 1 << 9;
inline constexpr uint32 kTempoValid = 1 << 10;
inline constexpr uint32 kBarPositionValid = 1 << 11;
inline constexpr uint32 kCycleValid = 1 << 12;
inline constexpr uint32 kTimeSigValid = 1 << 13;
inline constexpr uint32 kSmpteValid = 1 << 14;
inline constexpr uint32 kClockValid = 1 << 15;
inline constexpr uint32 kContTimeValid = 1 << 17;
inline constexpr uint32 kChordValid = 1 << 18;

// Several fields mean something only while their valid bit is set in state, so test the bit before
// reading. sampleRate and projectTimeSamples have no such bit.
struct ProcessContext {
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;  // ns
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;  // BPM
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};
// The last field ends at byte 108; the 8-byte alignment of the doubles rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16);
static_assert(offsetof(ProcessContext, continousTimeSamples) == 32);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);

struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;  // frames in this block
  int32 numInputs;   // audio input buses
  int32 numOutputs;  // audio output buses
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  // May be null when the block carries no changes; for_each_last_point returns at once in that
  // case.
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  // May be null; transport_from_context then answers its defaults.
  ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, inputs) == 24);
// Two neighbouring pointers 8 bytes apart tie this layout to 64-bit targets. The five int32 fields
// before them end at byte 20 and are padded to 24.
static_assert(offsetof(ProcessData, outputs) == 32);
static_assert(offsetof(ProcessData, inputParameterChanges) == 40);
static_assert(offsetof(ProcessData, outputParameterChanges) == 48);
static_assert(offsetof(ProcessData, inputEvents) == 56);
static_assert(offsetof(ProcessData, outputEvents) == 64);
static_assert(offsetof(ProcessData, processContext) == 72);

// The order of the members is the contract: a caller built elsewhere picks a method by position,
// so inserting or swapping one would make it call the wrong function. The three FUnknown entries
// take slots 0 to 2, which is why setBusArrangements is slot 3 and process slot 9.
struct IAudioProcessorVtbl {
  FUnknownVtbl unknown;
  tresult(VST3_API* setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 numIns,
                                        SpeakerArrangement* outputs, int32 numOuts);
  tresult(VST3_API* getBusArrangement)(void* self, BusDirection dir, int32 index,
                                       SpeakerArrangement* arr);
  tresult(VST3_API* canProcessSampleSize)(void* self, int32 symbolicSampleSize);
  uint32(VST3_API* getLatencySamples)(void* self);
  tresult(VST3_API* setupProcessing)(void* self, ProcessSetup* setup);
  tresult(VST3_API* setProcessing)(void* self, TBool state);
  tresult(VST3_API* process)(void* self, ProcessData* data);
  uint32(VST3_API* getTailSamples)(void* self);
};
VST3_ABI_SLOT(IAudioProcessorVtbl, setBusArrangements, 3);
VST3_ABI_SLOT(IAudioProcessorVtbl, getBusArrangement, 4);
VST3_ABI_SLOT(IAudioProcessorVtbl, canProcessSampleSize, 5);
VST3_ABI_SLOT(IAudioProcessorVtbl, getLatencySamples, 6);
VST3_ABI_SLOT(IAudioProcessorVtbl, setupProcessing, 7);
VST3_ABI_SLOT(IAudioProcessorVtbl, setProcessing, 8);
VST3_ABI_SLOT(IAudioProcessorVtbl, process, 9);
VST3_ABI_SLOT(IAudioProcessorVtbl, getTailSamples, 10);

// A typed view of a face pointer, not an object to construct: ComObject::face_as makes one by
// casting the address of a method-table pointer. Do not add virtual methods or data members, since
// the memory behind it belongs to the implementing object.
struct IAudioProcessor : FUnknown {
  static constexpr Uid iid = make_iid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

  // [ui thread]
  tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                             int32 numOuts) {
    // self has to be this exact face pointer, because an implementation built on ComObject steps
    // back from it by the face index to find its object.
    return table<IAudioProcessorVtbl>()->setBusArrangements(this, inputs, numIns, outputs, numOuts);
  }
  // [ui thread]
  tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) {
    return table<IAudioProcessorVtbl>()->getBusArrangement(this, dir, index, arr);
  }
  // [ui thread]
  tresult canProcessSampleSize(int32 symbolicSampleSize) {
    return table<IAudioProcessorVtbl>()->canProcessSampleSize(this, symbolicSampleSize);
  }
  // [ui thread]
  uint32 getLatencySamples() { return table<IAudioProcessorVtbl>()->getLatencySamples(this); }
  // [ui thread]
  tresult setupProcessing(ProcessSetup* setup) {
    return table<IAudioProcessorVtbl>()->setupProcessing(this, setup);
  }
  // [ui thread or audio thread; light work only, never allocates]
  tresult setProcessing(TBool state) {
    return table<IAudioProcessorVtbl>()->setProcessing(this, state);
  }
  // [audio thread]
  tresult process(ProcessData* data) { return table<IAudioProcessorVtbl>()->process(this, data); }
  // [ui thread]
  uint32 getTailSamples() { return table<IAudioProcessorVtbl>()->getTailSamples(this); }
};

// IProcessContextRequirements flags.
inline constexpr uint32 kNeedSystemTime = 1 << 0;
inline constexpr uint32 kNeedContinousTimeSamples = 1 << 1;
inline constexpr uint32 kNeedProjectTimeMusic = 1 << 2;
inline constexpr uint32 kNeedBarPositionMusic = 1 << 3;
inline constexpr uint32 kNeedCycleMusic = 1 << 4;
inline constexpr uint32 kNeedSamplesToNextClock = 1 << 5;
// These positions differ from the ProcessContext::state bits although both sets are uint32:
// kNeedTempo is bit 6 and kTempoValid bit 10, which here means kNeedTransportState. Needs are
// combined with OR, so tempo plus transport state is 64 + 1024 = 1088.
inline constexpr uint32 kNeedTempo = 1 << 6;
inline constexpr uint32 kNeedTimeSignature = 1 << 7;
inline constexpr uint32 kNeedChord = 1 << 8;
inline constexpr uint32 kNeedFrameRate = 1 << 9;
inline constexpr uint32 kNeedTransportState = 1 << 10;

struct IProcessContextRequirementsVtbl {
  FUnknownVtbl unknown;
  uint32(VST3_API* getProcessContextRequirements)(void* self);
};
VST3_ABI_SLOT(IProcessContextRequirementsVtbl, getProcessContextRequirements, 3);

// A separate interface with its own id, so a host has to query for it; a ComObject that does not
// list the id in kInterfaceMap answers kNoInterface.
struct IProcessContextRequirements : FUnknown {
  static constexpr Uid iid = make_iid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

  // [ui thread]
  uint32 getProcessContextRequirements() {
    return table<IProcessContextRequirementsVtbl>()->getProcessContextRequirements(this);
  }
};

}  // namespace vst3::abi
