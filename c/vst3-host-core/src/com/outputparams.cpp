/*
 * Collects the parameter points a plug-in writes during a chunk, in one queue per parameter, and
 * gives them to the host as one time-ordered list. OutputParameterChanges hands out queue objects
 * made in advance, and all of them work on one shared OutputParamStore under its lock. The host
 * calls reset, open before each sub-block, then finish and read. A queue is a chain of indexes
 * into the common point array, kept in offset order; points outlive the sub-block, the chains do
 * not.
 */
#include "com/outputparams.h"

#include <new>

#include "base/saturate.h"
#include "runtime/sort.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

void count(std::uint64_t& counter) noexcept {
  counter = base::saturating_add<std::uint64_t>(counter, 1);
}

}  // namespace

// A queue object stands for a position, not a parameter: after the next open the same object may
// serve another id. An unused position gives 0.
ParamID OutputParamQueue::getParameterId() noexcept {
  ParamID id = 0;
  OutputParamStore& s = *store_;
  s.lock.with_lock([&] {
    if (position_ < s.queues.size()) id = s.queues[position_].id;
  });
  return id;
}

int32 OutputParamQueue::getPointCount() noexcept {
  int32 n = 0;
  OutputParamStore& s = *store_;
  s.lock.with_lock([&] {
    if (position_ < s.queues.size()) n = static_cast<int32>(s.queues[position_].count);
  });
  return n;
}

tresult OutputParamQueue::getPoint(int32 index, int32* sampleOffset, ParamValue* value) noexcept {
  if (sampleOffset == nullptr || value == nullptr || index < 0) return kInvalidArgument;
  tresult r = kResultFalse;
  OutputParamStore& s = *store_;
  s.lock.with_lock([&] {
    if (!s.open || position_ >= s.queues.size() ||
        static_cast<std::uint32_t>(index) >= s.queues[position_].count) {
      r = kInvalidArgument;
      return;
    }
    // The points array is in arrival order, so the chain must be followed. The test on count keeps
    // the walk from running off its end.
    std::uint32_t p = s.queues[position_].first;
    for (int32 i = 0; i < index; ++i) p = s.next[p];
    *sampleOffset = static_cast<int32>(s.points[p].offset - s.block_start);
    *value = s.points[p].value;
    r = kResultOk;
  });
  return r;
}

tresult OutputParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32* index) noexcept {
  tresult r = kResultFalse;
  OutputParamStore& s = *store_;
  s.lock.with_lock([&] {
    // The value tests are negated comparisons so that NaN, which fails both, is refused as well.
    if (position_ >= s.queues.size() || !s.open || sampleOffset < 0 ||
        static_cast<std::uint64_t>(sampleOffset) >= s.block_frames || !(value >= 0.0) ||
        !(value <= 1.0)) {
      count(s.counters.invalid);
      r = kInvalidArgument;
      return;
    }
    OutputParamStore::Queue& q = s.queues[position_];
    // With block_start 512, offset 10 is stored as 522; getPoint subtracts again to return 10.
    const std::uint64_t absolute = s.block_start + static_cast<std::uint64_t>(sampleOffset);
    // Walk the chain to the first point at or after the new one.
    std::uint32_t before = OutputParamStore::kNoPoint;
    std::uint32_t at = q.first;
    int32 position = 0;
    // With points at 10 and 20, adding 15 stops with before on 10, at on 20 and position 1; the
    // new point is then linked between them.
    while (at != OutputParamStore::kNoPoint && s.points[at].offset < absolute) {
      before = at;
      at = s.next[at];
      ++position;
    }
    // A second value at the same offset replaces the first. This takes no room, so it must come
    // before the capacity test to work on a full store.
    if (at != OutputParamStore::kNoPoint && s.points[at].offset == absolute) {
      s.points[at].value = value;
      if (index != nullptr) *index = position;
      r = kResultOk;
      return;
    }
    if (s.points.size() == s.point_capacity) {
      count(s.counters.storage);
      r = kOutOfMemory;
      return;
    }
    const auto added = static_cast<std::uint32_t>(s.points.size());
    // points and next must grow together, as one index serves both. That index is also the arrival
    // number finish sorts by.
    s.points.push_back(CapturedPoint{absolute, value, q.id, added});
    s.next.push_back(at);
    if (before == OutputParamStore::kNoPoint)
      q.first = added;
    else
      s.next[before] = added;
    if (at == OutputParamStore::kNoPoint) q.last = added;
    ++q.count;
    if (index != nullptr) *index = position;
    r = kResultOk;
  });
  return r;
}

std::expected<ComPtr<IParameterChanges>, Vst3HostError> OutputParameterChanges::create(
    std::uint64_t queues, std::uint64_t points) {
  try {
    auto* changes = new OutputParameterChanges();
    auto owned = ComPtr<IParameterChanges>::adopt(changes->face_as<IParameterChanges, 0>());
    auto store = std::make_shared<OutputParamStore>();
    store->queue_capacity = static_cast<std::size_t>(queues);
    store->queues.reserve(store->queue_capacity);
    store->point_capacity = static_cast<std::size_t>(points);
    store->points.reserve(store->point_capacity);
    store->next.reserve(store->point_capacity);
    store->scratch.resize(store->point_capacity);
    changes->queues_.reserve(store->queue_capacity);
    // A queue object for each possible position is made now, so addParameterData allocates
    // nothing.
    for (std::size_t i = 0; i < store->queue_capacity; ++i)
      changes->queues_.push_back(ComPtr<IParamValueQueue>::adopt(
          (new OutputParamQueue(store, i))->face_as<IParamValueQueue, 0>()));
    changes->store_ = std::move(store);
    return owned;
  } catch (const std::exception&) {
    return std::unexpected(Vst3HostError{Vst3HostError::OutputCaptureReserveFailed{}});
  }
}

int32 OutputParameterChanges::getParameterCount() noexcept {
  int32 n = 0;
  store_->lock.with_lock([&] { n = static_cast<int32>(store_->queues.size()); });
  return n;
}

// Lends the queue without adding a reference; an index out of range gives null.
IParamValueQueue* OutputParameterChanges::getParameterData(int32 index) noexcept {
  IParamValueQueue* queue = nullptr;
  store_->lock.with_lock([&] {
    if (index >= 0 && static_cast<std::size_t>(index) < store_->queues.size())
      queue = queues_[static_cast<std::size_t>(index)].get();
  });
  return queue;
}

// The same id gets the same queue within a sub-block. With room for 2, the ids 7, 9, 7, 5 give
// positions 0, 1, 0 and then null, with one refusal counted.
IParamValueQueue* OutputParameterChanges::addParameterData(const ParamID* id,
                                                           int32* index) noexcept {
  IParamValueQueue* queue = nullptr;
  OutputParamStore& s = *store_;
  s.lock.with_lock([&] {
    if (id == nullptr || !s.open) {
      count(s.counters.invalid);
      return;
    }
    std::size_t i = 0;
    while (i < s.queues.size() && s.queues[i].id != *id) ++i;
    if (i == s.queues.size()) {
      if (i == s.queue_capacity) {
        count(s.counters.queues);
        return;
      }
      s.queues.push_back(OutputParamStore::Queue{*id});
    }
    if (index != nullptr) *index = static_cast<int32>(i);
    queue = queues_[i].get();
  });
  return queue;
}

bool OutputParameterChanges::reset() noexcept {
  OutputParamStore& s = *store_;
  return s.lock.with_lock([&] {
    s.open = false;
    s.block_start = 0;
    s.block_frames = 0;
    s.queues.clear();
    s.points.clear();
    s.next.clear();
    s.counters = ParameterCaptureCounters{};
  });
}

bool OutputParameterChanges::open(std::uint64_t start, std::uint64_t frames) noexcept {
  OutputParamStore& s = *store_;
  return s.lock.with_lock([&] {
    // Points of earlier sub-blocks stay; only their chains are dropped, so new points are placed
    // among this block's alone.
    s.queues.clear();
    s.open = true;
    s.block_start = start;
    s.block_frames = frames;
  });
}

bool OutputParameterChanges::finish() noexcept {
  OutputParamStore& s = *store_;
  return s.lock.with_lock([&] {
    s.open = false;
    s.queues.clear();
    // The chains are gone with the queues, so the points can move.
    stable_sort_bounded(std::span(s.points), std::span(s.scratch),
                        [](const CapturedPoint& a, const CapturedPoint& b) {
                          // Two parameters changed at the same offset keep the order they were
                          // written in.
                          return a.offset != b.offset ? a.offset < b.offset
                                                      : a.sequence < b.sequence;
                        });
  });
}

bool OutputParameterChanges::read(std::span<const CapturedPoint>& points,
                                  ParameterCaptureCounters& counters) noexcept {
  OutputParamStore& s = *store_;
  return s.lock.with_lock([&] {
    // The span views the store itself, so it must not be used after the next reset.
    points = s.points;
    counters = s.counters;
  });
}

}  // namespace vst3host
