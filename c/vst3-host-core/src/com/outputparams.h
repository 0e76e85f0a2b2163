#pragma once
// The host's output parameter changes of a hosted instance with an output capture:
// an IParameterChanges and its IParamValueQueue objects (all made in advance, sharing
// one lock), collecting the points a plug-in writes over a whole chunk with positions
// from the chunk start. During a process call the plug-in sees only the current
// sub-block's queues; the points of earlier sub-blocks stay in the store.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3host/host_error.h"
#include "vst3host/output_capture.h"

namespace vst3host {

// What the change object and its queues share, under one lock.
struct OutputParamStore {
  static constexpr std::uint32_t kNoPoint = 0xFFFFFFFFu;
  struct Queue {
    vst3::abi::ParamID id = 0;
    std::uint32_t count = 0;
    std::uint32_t first = kNoPoint;  // the queue's points, chained by offset
    std::uint32_t last = kNoPoint;
  };

  base::PoisonMutex lock;
  // Guarded by lock.
  bool open = false;
  std::uint64_t block_start = 0;
  std::uint64_t block_frames = 0;
  std::size_t queue_capacity = 0;
  std::vector<Queue> queues;  // in use; never grows past queue_capacity
  std::size_t point_capacity = 0;
  std::vector<CapturedPoint> points;  // never grows past point_capacity
  std::vector<std::uint32_t> next;    // beside points: the next point of the same queue
  std::vector<CapturedPoint> scratch;
  ParameterCaptureCounters counters;
};

class OutputParamQueue final : public vst3::abi::ComObject<OutputParamQueue, 1> {
  friend ComObject;

 public:
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IParamValueQueue::iid, 0}};

  OutputParamQueue(std::shared_ptr<OutputParamStore> store, std::size_t position)
      : ComObject({&kTable}), store_(std::move(store)), position_(position) {}

  // [the plug-in during process]
  vst3::abi::ParamID getParameterId() noexcept;
  vst3::abi::int32 getPointCount() noexcept;
  vst3::abi::tresult getPoint(vst3::abi::int32 index, vst3::abi::int32* sampleOffset,
                              vst3::abi::ParamValue* value) noexcept;
  vst3::abi::tresult addPoint(vst3::abi::int32 sampleOffset, vst3::abi::ParamValue value,
                              vst3::abi::int32* index) noexcept;

  static constexpr vst3::abi::IParamValueQueueVtbl kTable{
      unknown_slots<0>(), entry<0, &OutputParamQueue::getParameterId>,
      entry<0, &OutputParamQueue::getPointCount>, entry<0, &OutputParamQueue::getPoint>,
      entry<0, &OutputParamQueue::addPoint>};

 private:
  ~OutputParamQueue() = default;

  std::shared_ptr<OutputParamStore> store_;
  std::size_t position_;  // which queue record this object stands for
};

class OutputParameterChanges final : public vst3::abi::ComObject<OutputParameterChanges, 1> {
  friend ComObject;

 public:
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IParameterChanges::iid, 0}};

  // A closed capture with `queues` queue objects and room for `points` points;
  // OutputCaptureReserveFailed when that cannot be reserved. [any thread] but the audio thread
  static std::expected<vst3::abi::ComPtr<vst3::abi::IParameterChanges>, Vst3HostError> create(
      std::uint64_t queues, std::uint64_t points);
  static OutputParameterChanges& of(vst3::abi::IParameterChanges* face) noexcept {
    return *from_face<0>(face);
  }

  // [the plug-in during process]
  vst3::abi::int32 getParameterCount() noexcept;
  vst3::abi::IParamValueQueue* getParameterData(vst3::abi::int32 index) noexcept;
  vst3::abi::IParamValueQueue* addParameterData(const vst3::abi::ParamID* id,
                                                vst3::abi::int32* index) noexcept;

  // The host side. [the render's thread] False when the lock is unusable.
  bool reset() noexcept;
  bool open(std::uint64_t start, std::uint64_t frames) noexcept;
  // Closes and puts every point in order by (offset, arrival).
  bool finish() noexcept;
  bool read(std::span<const CapturedPoint>& points, ParameterCaptureCounters& counters) noexcept;

  static constexpr vst3::abi::IParameterChangesVtbl kTable{
      unknown_slots<0>(), entry<0, &OutputParameterChanges::getParameterCount>,
      entry<0, &OutputParameterChanges::getParameterData>,
      entry<0, &OutputParameterChanges::addParameterData>};

 private:
  OutputParameterChanges() : ComObject({&kTable}) {}
  ~OutputParameterChanges() = default;

  std::shared_ptr<OutputParamStore> store_;
  std::vector<vst3::abi::ComPtr<vst3::abi::IParamValueQueue>> queues_;
};

}  // namespace vst3host
