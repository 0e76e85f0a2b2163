/*
 * Keeps a plug-in's input events in storage that is allocated once, in create. addEvent and route
 * refuse what does not fit instead of growing the list, so filling it needs no memory. A cycle is
 * clear, then added notes and routed events, then the plug-in's reads through getEventCount and
 * getEvent, each step under the same lock.
 */
#include "com/events.h"

#include <new>

#include "runtime/sort.h"

namespace vst3host {

using namespace vst3::abi;

std::expected<ComPtr<IEventList>, Vst3HostError> HostEventList::create(std::size_t capacity) {
  try {
    auto* list = new HostEventList();
    // Owned before the allocations below, so that a throw from them releases the new object.
    auto owned = ComPtr<IEventList>::adopt(list->face_as<IEventList, 0>());
    list->entries_.reserve(capacity);
    // Resized and not just reserved, because the sort in route works on a span, which covers
    // existing elements.
    list->scratch_.resize(capacity);
    list->capacity_ = capacity;
    return owned;
  } catch (const std::exception&) {
    return std::unexpected(Vst3HostError{Vst3HostError::NoteEventReserveFailed{capacity}});
  }
}

int32 HostEventList::getEventCount() noexcept {
  return static_cast<int32>(count());
}

tresult HostEventList::getEvent(int32 index, Event* e) noexcept {
  if (e == nullptr || index < 0) return kInvalidArgument;
  // This answer remains when the lock is unusable and the body does not run.
  tresult r = kResultFalse;
  lock_.with_lock([&] {
    if (static_cast<std::size_t>(index) >= entries_.size()) {
      r = kInvalidArgument;
      return;
    }
    *e = entries_[static_cast<std::size_t>(index)].event;
    r = kResultOk;
  });
  return r;
}

tresult HostEventList::addEvent(Event* e) noexcept {
  if (e == nullptr) return kInvalidArgument;
  tresult r = kResultFalse;
  lock_.with_lock([&] {
    if (entries_.size() == capacity_) {
      r = kOutOfMemory;
      return;
    }
    // The size before insertion serves as the arrival number. It is larger than every number
    // already stored, even after route has reordered the entries, and starts at 0 again after
    // clear.
    entries_.push_back(Entry{*e, entries_.size()});
    r = kResultOk;
  });
  return r;
}

std::size_t HostEventList::count() noexcept {
  std::size_t n = 0;
  lock_.with_lock([&] { n = entries_.size(); });
  return n;
}

std::expected<std::size_t, Vst3HostError> HostEventList::capacity() noexcept {
  std::size_t n = 0;
  if (!lock_.with_lock([&] { n = capacity_; }))
    return std::unexpected(Vst3HostError{Vst3HostError::SharedProcessorUnavailable{}});
  return n;
}

void HostEventList::clear() noexcept {
  lock_.with_lock([&] { entries_.clear(); });
}

std::expected<void, Vst3HostError> HostEventList::route(std::span<const CapturedEvent> selected,
                                                        std::uint64_t start) noexcept {
  bool fits = true;
  if (!lock_.with_lock([&] {
        // All or nothing: with room for 8 and 6 stored, 3 selected events are refused and none is
        // appended. The subtraction cannot wrap, as the size stays within the capacity.
        if (capacity_ - entries_.size() < selected.size()) {
          fits = false;
          return;
        }
        for (const CapturedEvent& routed : selected) {
          Entry entry{routed.event, entries_.size()};
          // Makes the offset relative to the sub-block: 700 with a start of 512 becomes 188.
          entry.event.sampleOffset = static_cast<int32>(routed.offset - start);
          entries_.push_back(entry);
        }
        stable_sort_bounded(std::span(entries_), std::span(scratch_),
                            [](const Entry& a, const Entry& b) {
                              return a.event.sampleOffset != b.event.sampleOffset
                                         ? a.event.sampleOffset < b.event.sampleOffset
                                         : a.sequence < b.sequence;
                            });
      }))
    return std::unexpected(Vst3HostError{Vst3HostError::SharedProcessorUnavailable{}});
  if (!fits) return std::unexpected(Vst3HostError{Vst3HostError::EventInputStorageExceeded{}});
  return {};
}

}  // namespace vst3host
