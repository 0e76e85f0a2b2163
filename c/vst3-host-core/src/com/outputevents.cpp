/*
 * Collects the events a plug-in writes during a chunk and gives them to the host in time order.
 * The host calls reset, then open before each sub-block, then finish once and read; addEvent takes
 * events only while the list is open. An accepted event is copied with its data or text into
 * buffers sized by create, so that processing needs no allocation. One mutex guards all state.
 */
#include "com/outputevents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/saturate.h"
#include "runtime/sort.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

bool unit_interval(double v) noexcept {
  return v >= 0.0 && v <= 1.0;  // NaN fails
}

bool channel_below(std::int32_t channel, std::int32_t limit) noexcept {
  return channel >= 0 && channel < limit;
}

bool pitch_valid(std::int16_t pitch) noexcept {
  return pitch >= 0 && pitch <= 127;
}

// Stops at the largest value instead of wrapping to 0, so a nonzero counter still means refusals.
void count(std::uint64_t& counter) noexcept {
  counter = base::saturating_add<std::uint64_t>(counter, 1);
}

}  // namespace

std::expected<ComPtr<IEventList>, Vst3HostError> OutputEventList::create(std::uint64_t events,
                                                                         std::uint64_t bytes,
                                                                         std::uint64_t texts) {
  try {
    auto* list = new OutputEventList();
    // Adopted at once, so that a reservation that throws below also frees the list.
    auto owned = ComPtr<IEventList>::adopt(list->face_as<IEventList, 0>());
    list->entries_.reserve(static_cast<std::size_t>(events));
    list->scratch_.resize(static_cast<std::size_t>(events));
    list->capacity_ = static_cast<std::size_t>(events);
    list->bytes_.resize(static_cast<std::size_t>(bytes));
    list->texts_.resize(static_cast<std::size_t>(texts));
    return owned;
  } catch (const std::exception&) {
    return std::unexpected(Vst3HostError{Vst3HostError::OutputCaptureReserveFailed{}});
  }
}

int32 OutputEventList::getEventCount() noexcept {
  int32 n = 0;
  lock_.with_lock([&] {
    // Counts the open sub-block only: with 5 entries and block_first_ at 3 the plug-in sees 2.
    if (open_) n = static_cast<int32>(entries_.size() - block_first_);
  });
  return n;
}

tresult OutputEventList::getEvent(int32 index, Event* e) noexcept {
  if (e == nullptr || index < 0) return kInvalidArgument;
  tresult r = kResultFalse;
  lock_.with_lock([&] {
    // Index 0 is the first event of the open sub-block. Negative values are refused above because
    // the cast would turn them into huge ones.
    const std::size_t i = block_first_ + static_cast<std::size_t>(index);
    if (!open_ || i >= entries_.size()) {
      r = kInvalidArgument;
      return;
    }
    *e = entries_[i].event;
    r = kResultOk;
  });
  return r;
}

tresult OutputEventList::addEvent(Event* e) noexcept {
  tresult r = kResultFalse;
  lock_.with_lock([&] {
    // The null test must come first, as the later ones read the event. With 64 frames, offsets 0
    // to 63 pass.
    if (e == nullptr || !open_ || e->busIndex < 0 || e->sampleOffset < 0 ||
        static_cast<std::uint64_t>(e->sampleOffset) >= block_frames_) {
      count(counters_.invalid);
      r = kInvalidArgument;
      return;
    }
    // Relies on the order made by set_buses. The search finds the first index not below the wanted
    // one, so it must still be compared: with buses 0 and 2, asking for 1 lands on 2 and is
    // refused.
    const auto bus = std::lower_bound(
        buses_.begin(), buses_.end(), static_cast<std::uint32_t>(e->busIndex),
        [](const EventBusInfo& info, std::uint32_t index) { return info.index < index; });
    if (bus == buses_.end() || bus->index != static_cast<std::uint32_t>(e->busIndex)) {
      count(counters_.invalid);
      r = kInvalidArgument;
      return;
    }
    // Tested before the content, so an event that has no room takes no data or text space.
    if (entries_.size() == capacity_) {
      count(counters_.storage);
      r = kOutOfMemory;
      return;
    }
    // check_content redirects payload pointers, which must not change the plug-in's own event.
    Event copy = *e;
    r = check_content(copy, bus->channels);
    if (r == kInvalidArgument) {
      count(counters_.invalid);
    } else if (r == kNotImplemented) {
      count(counters_.unsupported);
    } else if (r == kOutOfMemory) {
      count(counters_.storage);
    } else {
      const std::uint64_t sequence = entries_.size();
      entries_.push_back(CapturedEvent{
          copy, block_start_ + static_cast<std::uint64_t>(copy.sampleOffset), sequence});
    }
  });
  return r;
}

tresult OutputEventList::check_content(Event& e, std::int32_t channels) noexcept {
  if (!std::isfinite(e.ppqPosition)) return kInvalidArgument;
  switch (e.type) {
    case kNoteOnEvent: {
      const NoteOnEvent& n = e.noteOn;
      const bool valid = channel_below(n.channel, channels) && pitch_valid(n.pitch) &&
                         std::isfinite(n.tuning) && unit_interval(n.velocity) && n.length >= 0;
      return valid ? kResultOk : kInvalidArgument;
    }
    case kNoteOffEvent: {
      const NoteOffEvent& n = e.noteOff;
      const bool valid = channel_below(n.channel, channels) && pitch_valid(n.pitch) &&
                         unit_interval(n.velocity) && std::isfinite(n.tuning);
      return valid ? kResultOk : kInvalidArgument;
    }
    case kDataEvent: {
      DataEvent& d = e.data;
      if (d.size > 0 && d.bytes == nullptr) return kInvalidArgument;
      // Subtracting keeps this from overflowing, since bytes_used_ never passes the store's size.
      if (bytes_.size() - bytes_used_ < d.size) return kOutOfMemory;
      std::uint8_t* copy = bytes_.data() + bytes_used_;
      if (d.size > 0) std::memcpy(copy, d.bytes, d.size);
      bytes_used_ += d.size;
      d.bytes = copy;
      return kResultOk;
    }
    case kPolyPressureEvent: {
      const PolyPressureEvent& p = e.polyPressure;
      const bool valid =
          channel_below(p.channel, channels) && pitch_valid(p.pitch) && unit_interval(p.pressure);
      return valid ? kResultOk : kInvalidArgument;
    }
    case kNoteExpressionValueEvent:
      return unit_interval(e.noteExpressionValue.value) ? kResultOk : kInvalidArgument;
    case kNoteExpressionTextEvent:
      return copy_text(e.noteExpressionText.textLen, e.noteExpressionText.text);
    case kChordEvent:
      return copy_text(e.chord.textLen, e.chord.text);
    case kScaleEvent:
      return copy_text(e.scale.textLen, e.scale.text);
    case kNoteExpressionIntValueEvent:
      return kResultOk;
    case kLegacyMIDICCOutEvent: {
      LegacyMIDICCOutEvent& cc = e.midiCCOut;
      // Both limits hold: a bus of 4 channels takes 0 to 3, one of 32 still stops at 15.
      if (cc.channel < 0 || cc.channel > 15 || cc.channel >= channels || cc.value < 0)
        return kInvalidArgument;
      // Pitch bend (129) and poly pressure (131) carry a second byte; others none.
      if (cc.controlNumber == 129 || cc.controlNumber == 131) {
        if (cc.value2 < 0) return kInvalidArgument;
      } else {
        cc.value2 = 0;
      }
      return kResultOk;
    }
    default:
      return kNotImplemented;
  }
}

// On success text points at the zero-terminated copy; on refusal it is unchanged. The sum is made
// in 64 bits and cannot wrap for the largest length. A text of 3 units uses 4, an empty one uses
// 1.
tresult OutputEventList::copy_text(std::uint32_t length, const TChar*& text) noexcept {
  if (length > 0 && (text == nullptr || reinterpret_cast<std::uintptr_t>(text) % 2 != 0))
    return kInvalidArgument;
  // Room for the text and its terminating unit.
  if (texts_.size() - texts_used_ < static_cast<std::uint64_t>(length) + 1) return kOutOfMemory;
  TChar* copy = texts_.data() + texts_used_;
  if (length > 0) std::memcpy(copy, text, std::size_t{length} * sizeof(TChar));
  copy[length] = 0;
  texts_used_ += std::size_t{length} + 1;
  text = copy;
  return kResultOk;
}

bool OutputEventList::set_buses(std::vector<EventBusInfo> buses) {
  std::sort(buses.begin(), buses.end(),
            [](const EventBusInfo& a, const EventBusInfo& b) { return a.index < b.index; });
  return lock_.with_lock([&] { buses_ = std::move(buses); });
}

std::vector<EventBusInfo> OutputEventList::buses() {
  std::vector<EventBusInfo> out;
  lock_.with_lock([&] { out = buses_; });
  return out;
}

// Only the used marks go back; the buffers keep their size, so later events overwrite what payload
// pointers and spans from the last read refer to.
bool OutputEventList::reset() noexcept {
  return lock_.with_lock([&] {
    open_ = false;
    entries_.clear();
    block_first_ = 0;
    block_start_ = 0;
    block_frames_ = 0;
    bytes_used_ = 0;
    texts_used_ = 0;
    counters_ = EventCaptureCounters{};
  });
}

// Entries of earlier sub-blocks stay. After open(64, 64) an event at sample 3 is placed at 67,
// while its own sampleOffset remains 3.
bool OutputEventList::open(std::uint64_t start, std::uint64_t frames) noexcept {
  return lock_.with_lock([&] {
    open_ = true;
    block_start_ = start;
    block_frames_ = frames;
    block_first_ = entries_.size();
  });
}

bool OutputEventList::finish() noexcept {
  return lock_.with_lock([&] {
    open_ = false;
    // Offsets 67, 65, 65 with arrival numbers 0, 1, 2 end up in the order 1, 2, 0.
    stable_sort_bounded(std::span(entries_), std::span(scratch_),
                        [](const CapturedEvent& a, const CapturedEvent& b) {
                          return a.offset != b.offset ? a.offset < b.offset
                                                      : a.sequence < b.sequence;
                        });
  });
}

// Lends a view of the entries but copies the counters.
bool OutputEventList::read(std::span<const CapturedEvent>& entries,
                           EventCaptureCounters& counters) noexcept {
  return lock_.with_lock([&] {
    entries = entries_;
    counters = counters_;
  });
}

}  // namespace vst3host
