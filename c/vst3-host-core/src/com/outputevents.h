#pragma once
// The host's output event list of a hosted instance with an output capture: collects
// what the plug-in writes over a whole chunk, every sub-block's events placed from the
// chunk start. Everything is reserved when it is made; each write is validated and
// copied (data and texts into the list's own stores), never trusted, and a refused
// write only counts.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/events.h"
#include "vst3host/bus_layout.h"
#include "vst3host/host_error.h"
#include "vst3host/output_capture.h"

namespace vst3host {

class OutputEventList final : public vst3::abi::ComObject<OutputEventList, 1> {
  friend ComObject;

 public:
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IEventList::iid, 0}};

  // A closed list with room for `events` events, `bytes` data bytes and `texts` UTF-16
  // units; OutputCaptureReserveFailed when that cannot be reserved. [any thread] but the audio thread
  static std::expected<vst3::abi::ComPtr<vst3::abi::IEventList>, Vst3HostError> create(
      std::uint64_t events, std::uint64_t bytes, std::uint64_t texts);
  static OutputEventList& of(vst3::abi::IEventList* face) noexcept { return *from_face<0>(face); }

  // [the render's thread, and the plug-in during process]
  vst3::abi::int32 getEventCount() noexcept;
  vst3::abi::tresult getEvent(vst3::abi::int32 index, vst3::abi::Event* e) noexcept;
  vst3::abi::tresult addEvent(vst3::abi::Event* e) noexcept;

  // The host side. False when the lock is unusable.
  // The event output buses as read after activation, sorted by index. [ui thread]
  bool set_buses(std::vector<EventBusInfo> buses);
  std::vector<EventBusInfo> buses();
  // [the render's thread]
  bool reset() noexcept;
  bool open(std::uint64_t start, std::uint64_t frames) noexcept;
  // Closes and puts every entry in order by (offset, arrival).
  bool finish() noexcept;
  // The entries and counters; the entries stay put until the next reset.
  bool read(std::span<const CapturedEvent>& entries, EventCaptureCounters& counters) noexcept;

  static constexpr vst3::abi::IEventListVtbl kTable{
      unknown_slots<0>(), entry<0, &OutputEventList::getEventCount>,
      entry<0, &OutputEventList::getEvent>, entry<0, &OutputEventList::addEvent>};

 private:
  OutputEventList() : ComObject({&kTable}) {}
  ~OutputEventList() = default;

  // The content check of one event on a bus of `channels` channels; copies payloads
  // into the stores and points the event at the copies.
  vst3::abi::tresult check_content(vst3::abi::Event& e, std::int32_t channels) noexcept;
  vst3::abi::tresult copy_text(std::uint32_t length, const vst3::abi::TChar*& text) noexcept;

  base::PoisonMutex lock_;
  // Guarded by lock_.
  bool open_ = false;
  std::uint64_t block_start_ = 0;
  std::uint64_t block_frames_ = 0;
  std::size_t block_first_ = 0;
  std::size_t capacity_ = 0;
  std::vector<CapturedEvent> entries_;
  std::vector<CapturedEvent> scratch_;
  std::vector<EventBusInfo> buses_;
  std::vector<std::uint8_t> bytes_;  // sized to its capacity; bytes_used_ in use
  std::size_t bytes_used_ = 0;
  std::vector<vst3::abi::TChar> texts_;
  std::size_t texts_used_ = 0;
  EventCaptureCounters counters_;
};

}  // namespace vst3host
