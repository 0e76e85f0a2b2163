#pragma once
// The host's input parameter changes of one hosted instance: an IParameterChanges with
// a fixed set of IParamValueQueue objects, all reserved at creation and refilled by
// the render for every sub-block (automation, then mapped controllers, then editor
// edits). Every method takes its object's lock; the change object's lock is the only
// one ever held while another (a queue's) is taken.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3host/automation.h"

namespace vst3host {

struct QueuePoint {
  std::int32_t offset = 0;  // frames into the sub-block
  double value = 0.0;
};

class HostParamQueue final : public vst3::abi::ComObject<HostParamQueue, 1> {
  friend ComObject;
  friend class HostParameterChanges;

 public:
  static constexpr std::size_t kCapacity = 32;  // points per queue and sub-block
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IParamValueQueue::iid, 0}};

  // [the render's thread, and the plug-in during process]
  vst3::abi::ParamID getParameterId() noexcept;
  vst3::abi::int32 getPointCount() noexcept;
  vst3::abi::tresult getPoint(vst3::abi::int32 index, vst3::abi::int32* sampleOffset,
                              vst3::abi::ParamValue* value) noexcept;
  vst3::abi::tresult addPoint(vst3::abi::int32 sampleOffset, vst3::abi::ParamValue value,
                              vst3::abi::int32* index) noexcept;

  static constexpr vst3::abi::IParamValueQueueVtbl kTable{
      unknown_slots<0>(), entry<0, &HostParamQueue::getParameterId>,
      entry<0, &HostParamQueue::getPointCount>, entry<0, &HostParamQueue::getPoint>,
      entry<0, &HostParamQueue::addPoint>};

 private:
  HostParamQueue() : ComObject({&kTable}) {}
  ~HostParamQueue() = default;

  base::PoisonMutex lock_;
  vst3::abi::ParamID id_ = 0;  // guarded by lock_
  std::size_t count_ = 0;
  std::array<QueuePoint, kCapacity> points_{};
};

class HostParameterChanges final : public vst3::abi::ComObject<HostParameterChanges, 1> {
  friend ComObject;

 public:
  static constexpr std::size_t kQueueCount = 256;
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IParameterChanges::iid, 0}};

  // A change object with `queues` queues of 32 points, one reference. A failure to
  // reserve them ends the program. [any thread] but the audio thread
  static vst3::abi::ComPtr<vst3::abi::IParameterChanges> create(std::size_t queues = kQueueCount);
  static HostParameterChanges& of(vst3::abi::IParameterChanges* face) noexcept {
    return *from_face<0>(face);
  }

  // [the render's thread, and the plug-in during process]
  vst3::abi::int32 getParameterCount() noexcept;
  vst3::abi::IParamValueQueue* getParameterData(vst3::abi::int32 index) noexcept;
  vst3::abi::IParamValueQueue* addParameterData(const vst3::abi::ParamID* id,
                                                vst3::abi::int32* index) noexcept;

  // The host side. [the render's thread]
  // Queues in use (0 when the lock is unusable).
  std::size_t in_use() noexcept;
  // Empties every queue in use; none is in use afterwards.
  void clear() noexcept;
  // Claims the next free queue for `id` with `points` in order. False (nothing
  // claimed) when a lock is unusable, every queue is in use or the points do not fit.
  bool write_queue(vst3::abi::ParamID id, std::span<const QueuePoint> points) noexcept;
  // One editor edit at `offset`: onto the parameter's queue when it has one (replacing
  // a point at the same offset, or the last point of a full queue), else into a new
  // queue while fewer than min(budget, all) are in use; otherwise dropped.
  void write_edit(vst3::abi::ParamID id, std::int32_t offset, double value,
                  std::size_t budget) noexcept;

  static constexpr vst3::abi::IParameterChangesVtbl kTable{
      unknown_slots<0>(), entry<0, &HostParameterChanges::getParameterCount>,
      entry<0, &HostParameterChanges::getParameterData>,
      entry<0, &HostParameterChanges::addParameterData>};

 private:
  HostParameterChanges() : ComObject({&kTable}) {}
  ~HostParameterChanges() = default;

  base::PoisonMutex lock_;
  std::vector<vst3::abi::ComPtr<vst3::abi::IParamValueQueue>> queues_;  // guarded by lock_
  std::size_t in_use_ = 0;  // the first in_use_ queues are live
};

}  // namespace vst3host
