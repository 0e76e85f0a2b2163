#pragma once
// The host's input event list of one hosted instance: an IEventList with a fixed room
// reserved at creation, refilled by the render for every sub-block with the chunk's
// notes and routed events.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/events.h"
#include "vst3host/host_error.h"
#include "vst3host/output_capture.h"

namespace vst3host {

class HostEventList final : public vst3::abi::ComObject<HostEventList, 1> {
  friend ComObject;

 public:
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IEventList::iid, 0}};

  // An empty list with room for `capacity` events and one reference; NoteEventReserveFailed
  // when that room cannot be reserved. [any thread] but the audio thread
  static std::expected<vst3::abi::ComPtr<vst3::abi::IEventList>, Vst3HostError> create(
      std::size_t capacity);
  static HostEventList& of(vst3::abi::IEventList* face) noexcept { return *from_face<0>(face); }

  // [the render's thread, and the plug-in during process]
  vst3::abi::int32 getEventCount() noexcept;
  vst3::abi::tresult getEvent(vst3::abi::int32 index, vst3::abi::Event* e) noexcept;
  vst3::abi::tresult addEvent(vst3::abi::Event* e) noexcept;

  // The host side. [the render's thread]
  std::size_t count() noexcept;  // 0 when the lock is unusable
  std::expected<std::size_t, Vst3HostError> capacity() noexcept;
  void clear() noexcept;
  // Appends the selected routed events, placed from `start` (the sub-block's first
  // chunk frame), then sorts the list by (sample offset, order of arrival).
  std::expected<void, Vst3HostError> route(std::span<const CapturedEvent> selected,
                                           std::uint64_t start) noexcept;

  static constexpr vst3::abi::IEventListVtbl kTable{
      unknown_slots<0>(), entry<0, &HostEventList::getEventCount>,
      entry<0, &HostEventList::getEvent>, entry<0, &HostEventList::addEvent>};

 private:
  struct Entry {
    vst3::abi::Event event;
    std::uint64_t sequence;
  };

  HostEventList() : ComObject({&kTable}) {}
  ~HostEventList() = default;

  base::PoisonMutex lock_;
  std::vector<Entry> entries_;  // guarded by lock_; never grows past capacity_
  std::vector<Entry> scratch_;  // for sorting
  std::size_t capacity_ = 0;
};

}  // namespace vst3host
