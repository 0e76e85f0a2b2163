#pragma once
// Host-side fakes for driving a plug-in's faces: a byte stream with scripted
// answers, parameter changes of one block, a component handler that counts and
// records, and the buffers and records of one processing block. Nothing on the
// process road allocates once built, so process calls can be counted for
// allocations. Only for test binaries that link the VST3 layer (vst3_core).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/events.h"
#include "vst3/abi/host_edit_queue.h"
#include "vst3/abi/stream.h"

namespace plugin_fakes {

using namespace vst3::abi;

// Bytes in memory behind IBStream. Each call moves at most `chunk` bytes and
// answers `answer` (kResultFalse while still moving bytes is legal for reads);
// from call number `fail_from` on (1-based, 0: never) it answers kInternalError
// and moves nothing.
class MemoryStream final : public ComObject<MemoryStream, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IBStream::iid, 0}};
  MemoryStream() : ComObject({&kTable}) {}
  explicit MemoryStream(std::vector<std::uint8_t> data)
      : ComObject({&kTable}), bytes(std::move(data)) {}

  tresult read(void* buffer, int32 count, int32* done) {
    if (failing()) return kInternalError;
    const auto n = static_cast<int32>(std::min<std::size_t>(
        {static_cast<std::size_t>(std::max(count, 0)), chunk, bytes.size() - pos}));
    std::memcpy(buffer, bytes.data() + pos, static_cast<std::size_t>(n));
    pos += static_cast<std::size_t>(n);
    if (done != nullptr) *done = n;
    return answer;
  }
  tresult write(void* buffer, int32 count, int32* done) {
    if (failing()) return kInternalError;
    const auto n = static_cast<int32>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), chunk));
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + n);
    if (done != nullptr) *done = n;
    return answer;
  }
  tresult seek(int64, int32, int64*) { return kNotImplemented; }
  tresult tell(int64*) { return kNotImplemented; }

  IBStream* stream() { return face_as<IBStream, 0>(); }
  // The 4-byte length and the payload as a state stream carries them.
  static std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& payload,
                                          std::uint32_t length) {
    std::vector<std::uint8_t> out = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }

  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;
  std::size_t chunk = 1u << 30;
  tresult answer = kResultOk;
  int fail_from = 0;
  int calls = 0;

  static constexpr IBStreamVtbl kTable{
      unknown_slots<0>(), entry<0, &MemoryStream::read>, entry<0, &MemoryStream::write>,
      entry<0, &MemoryStream::seek>, entry<0, &MemoryStream::tell>};

 private:
  ~MemoryStream() = default;
  bool failing() { return ++calls >= fail_from && fail_from > 0; }
};

// One queue of points for one parameter id.
class ValueQueue final : public ComObject<ValueQueue, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IParamValueQueue::iid, 0}};
  ValueQueue(ParamID id, std::vector<std::pair<int32, ParamValue>> points)
      : ComObject({&kTable}), id_(id), points_(std::move(points)) {}

  ParamID getParameterId() { return id_; }
  int32 getPointCount() { return static_cast<int32>(points_.size()); }
  tresult getPoint(int32 index, int32* offset, ParamValue* value) {
    if (index < 0 || index >= getPointCount() || offset == nullptr || value == nullptr)
      return kInvalidArgument;
    *offset = points_[static_cast<std::size_t>(index)].first;
    *value = points_[static_cast<std::size_t>(index)].second;
    return kResultOk;
  }
  tresult addPoint(int32, ParamValue, int32*) { return kResultFalse; }
  IParamValueQueue* queue() { return face_as<IParamValueQueue, 0>(); }

  static constexpr IParamValueQueueVtbl kTable{
      unknown_slots<0>(), entry<0, &ValueQueue::getParameterId>,
      entry<0, &ValueQueue::getPointCount>, entry<0, &ValueQueue::getPoint>,
      entry<0, &ValueQueue::addPoint>};

 private:
  ~ValueQueue() = default;
  ParamID id_;
  std::vector<std::pair<int32, ParamValue>> points_;
};

// The parameter changes of one block: queues in the order added.
class ParameterChanges final : public ComObject<ParameterChanges, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IParameterChanges::iid, 0}};
  ParameterChanges() : ComObject({&kTable}) {}

  ParameterChanges& add(ParamID id, std::vector<std::pair<int32, ParamValue>> points) {
    queues_.push_back(new ValueQueue(id, std::move(points)));
    return *this;
  }
  ParameterChanges& add(ParamID id, ParamValue value) { return add(id, {{0, value}}); }

  int32 getParameterCount() { return static_cast<int32>(queues_.size()); }
  IParamValueQueue* getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return queues_[static_cast<std::size_t>(index)]->queue();
  }
  IParamValueQueue* addParameterData(const ParamID*, int32*) { return nullptr; }
  IParameterChanges* changes() { return face_as<IParameterChanges, 0>(); }

  static constexpr IParameterChangesVtbl kTable{
      unknown_slots<0>(), entry<0, &ParameterChanges::getParameterCount>,
      entry<0, &ParameterChanges::getParameterData>, entry<0, &ParameterChanges::addParameterData>};

 private:
  ~ParameterChanges() {
    for (ValueQueue* q : queues_) q->release();
  }
  std::vector<ValueQueue*> queues_;
};

// A host component handler that counts its references and records the edits and
// restarts it is told of, in order. A host may do
// anything inside release, even call the plug-in again: `watched` is a lock that
// must not be held by the releasing thread then.
class CountingHandler final : public ComObject<CountingHandler, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IComponentHandler::iid, 0}};
  CountingHandler() : ComObject({&kTable}) {}
  tresult beginEdit(ParamID id) { return note({HostEdit::Kind::Begin, id, 0.0}); }
  tresult performEdit(ParamID id, ParamValue v) { return note({HostEdit::Kind::Perform, id, v}); }
  tresult endEdit(ParamID id) { return note({HostEdit::Kind::End, id, 0.0}); }
  tresult restartComponent(int32 flags) {
    return note({HostEdit::Kind::Restart, static_cast<std::uint32_t>(flags), 0.0});
  }
  IComponentHandler* handler() { return face_as<IComponentHandler, 0>(); }

  base::PoisonMutex* watched = nullptr;
  int released_under_lock = 0;
  std::vector<HostEdit> edits;

  static uint32 VST3_API release_entry(void* self) {
    CountingHandler* h = from_face<0>(self);
    if (h->watched != nullptr &&
        h->watched->try_with_lock([] {}) == base::PoisonMutex::Attempt::Busy)
      ++h->released_under_lock;
    return h->release();
  }
  static constexpr IComponentHandlerVtbl kTable{
      FUnknownVtbl{unknown_slots<0>().queryInterface, unknown_slots<0>().addRef, &release_entry},
      entry<0, &CountingHandler::beginEdit>, entry<0, &CountingHandler::performEdit>,
      entry<0, &CountingHandler::endEdit>, entry<0, &CountingHandler::restartComponent>};

 private:
  ~CountingHandler() = default;
  tresult note(HostEdit edit) {
    edits.push_back(edit);
    return kResultOk;
  }
};

// A host component handler that also offers IComponentHandler2, as hosts that track
// unsaved sessions do: it records the edits and every setDirty it is told of, in order.
class DirtyRecordingHandler final : public ComObject<DirtyRecordingHandler, 2> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IComponentHandler::iid, 0}, {IComponentHandler2::iid, 1}};
  DirtyRecordingHandler() : ComObject({&kTable, &kTable2}) {}
  tresult beginEdit(ParamID id) { return note({HostEdit::Kind::Begin, id, 0.0}); }
  tresult performEdit(ParamID id, ParamValue v) { return note({HostEdit::Kind::Perform, id, v}); }
  tresult endEdit(ParamID id) { return note({HostEdit::Kind::End, id, 0.0}); }
  tresult restartComponent(int32) { return kResultOk; }
  tresult setDirty(TBool state) {
    dirty.push_back(state != 0);
    return kResultOk;
  }
  tresult requestOpenEditor(FIDString) { return kResultFalse; }
  tresult startGroupEdit() { return kResultOk; }
  tresult finishGroupEdit() { return kResultOk; }
  IComponentHandler* handler() { return face_as<IComponentHandler, 0>(); }

  std::vector<HostEdit> edits;
  std::vector<bool> dirty;  // each setDirty's state

  static constexpr IComponentHandlerVtbl kTable{
      unknown_slots<0>(), entry<0, &DirtyRecordingHandler::beginEdit>,
      entry<0, &DirtyRecordingHandler::performEdit>, entry<0, &DirtyRecordingHandler::endEdit>,
      entry<0, &DirtyRecordingHandler::restartComponent>};
  static constexpr IComponentHandler2Vtbl kTable2{
      unknown_slots<1>(), entry<1, &DirtyRecordingHandler::setDirty>,
      entry<1, &DirtyRecordingHandler::requestOpenEditor>,
      entry<1, &DirtyRecordingHandler::startGroupEdit>,
      entry<1, &DirtyRecordingHandler::finishGroupEdit>};

 private:
  ~DirtyRecordingHandler() = default;
  tresult note(HostEdit edit) {
    edits.push_back(edit);
    return kResultOk;
  }
};

// The buffers and records of one block: a stereo input and a stereo output of
// `frames` samples, wired into ProcessData.
struct Block {
  explicit Block(std::int32_t frames)
      : in_left(static_cast<std::size_t>(frames)),
        in_right(static_cast<std::size_t>(frames)),
        out_left(static_cast<std::size_t>(frames), 0.5f),
        out_right(static_cast<std::size_t>(frames), 0.5f) {
    in_ptrs[0] = in_left.data();
    in_ptrs[1] = in_right.data();
    out_ptrs[0] = out_left.data();
    out_ptrs[1] = out_right.data();
    input.numChannels = 2;
    input.channelBuffers32 = in_ptrs;
    output.numChannels = 2;
    output.silenceFlags = 0xF0;
    output.channelBuffers32 = out_ptrs;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  void fill_input(float left, float right) {
    std::fill(in_left.begin(), in_left.end(), left);
    std::fill(in_right.begin(), in_right.end(), right);
  }

  std::vector<float> in_left, in_right, out_left, out_right;
  float* in_ptrs[2] = {};
  float* out_ptrs[2] = {};
  AudioBusBuffers input{};
  AudioBusBuffers output{};
  ProcessContext context{};
  ProcessData data{};
};

// A fixed list of input events; events added to it are counted in `total`, and the
// first 512 are kept in `added` (reserved here, so a block adds them without
// allocating).
class EventList final : public ComObject<EventList, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IEventList::iid, 0}};
  explicit EventList(std::vector<Event> events = {})
      : ComObject({&kTable}), events_(std::move(events)) {
    added.reserve(512);
  }
  int32 getEventCount() { return static_cast<int32>(events_.size()); }
  tresult getEvent(int32 index, Event* e) {
    if (index < 0 || index >= getEventCount() || e == nullptr) return kInvalidArgument;
    *e = events_[static_cast<std::size_t>(index)];
    return kResultOk;
  }
  tresult addEvent(Event* e) {
    if (e == nullptr) return kInvalidArgument;
    ++total;
    if (added.size() < added.capacity()) added.push_back(*e);
    return kResultOk;
  }
  IEventList* list() { return face_as<IEventList, 0>(); }
  std::size_t total = 0;
  std::vector<Event> added;
  static constexpr IEventListVtbl kTable{unknown_slots<0>(), entry<0, &EventList::getEventCount>,
                                         entry<0, &EventList::getEvent>,
                                         entry<0, &EventList::addEvent>};

 private:
  ~EventList() = default;
  std::vector<Event> events_;
};

inline Event note_on(std::int16_t pitch, float velocity, std::int32_t offset = 0) {
  Event e{};
  e.type = kNoteOnEvent;
  e.sampleOffset = offset;
  e.noteOn = {0, pitch, 0.0f, velocity, 0, -1};
  return e;
}

inline Event note_off(std::int16_t pitch, std::int32_t offset = 0) {
  Event e{};
  e.type = kNoteOffEvent;
  e.sampleOffset = offset;
  e.noteOff = {0, pitch, 0.0f, -1, 0.0f};
  return e;
}

// One host block of a capturing plug-in as a host plays it: `frames` of a stereo
// sine pair, a queue for each of the six capture parameters (MIDI input, MIDI out and
// the preview synth on), `notes` alternating note-ons and note-offs `spacing` frames
// apart, and the transport playing at 120 BPM.
struct CaptureHostBlock {
  CaptureHostBlock(std::int32_t frames, int notes, int spacing) : block(frames) {
    const ParamValue values[6] = {1.0, 0.0, 1.0, 1.0, 1.0, 0.78};
    for (ParamID id = 0; id < 6; ++id) changes->add(id, {{0, values[id]}, {256, values[id]}});
    std::vector<Event> events(static_cast<std::size_t>(notes));
    for (int i = 0; i < notes; ++i) {
      Event& e = events[static_cast<std::size_t>(i)];
      e.sampleOffset = i * spacing;
      e.type = i % 2 == 0 ? kNoteOnEvent : kNoteOffEvent;
      if (i % 2 == 0) {
        e.noteOn = {0, static_cast<int16>(48 + i % 24), 0.0f, 0.8f, 0, -1};
      } else {
        e.noteOff = {0, static_cast<int16>(48 + (i - 1) % 24), 0.0f, -1, 0.0f};
      }
    }
    in = new EventList(std::move(events));
    for (std::size_t i = 0; i < block.in_left.size(); ++i) {
      block.in_left[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
      block.in_right[i] = 0.5f * std::cos(0.01f * static_cast<float>(i));
    }
    block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
    block.context.tempo = 120.0;
    block.context.sampleRate = 48000.0;
    block.data.inputParameterChanges = changes->changes();
    block.data.inputEvents = in->list();
    block.data.outputEvents = out->list();
    block.data.processContext = &block.context;
  }
  ~CaptureHostBlock() {
    out->release();
    in->release();
    changes->release();
  }
  CaptureHostBlock(const CaptureHostBlock&) = delete;
  CaptureHostBlock& operator=(const CaptureHostBlock&) = delete;

  Block block;
  ParameterChanges* changes = new ParameterChanges;
  EventList* in = nullptr;
  EventList* out = new EventList;
};

}  // namespace plugin_fakes
