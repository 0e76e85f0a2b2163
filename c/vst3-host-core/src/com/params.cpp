#include "com/params.h"

#include <algorithm>
#include <new>

namespace vst3host {

using namespace vst3::abi;

namespace {

HostParamQueue& queue_of(const ComPtr<IParamValueQueue>& face) noexcept {
  return *HostParamQueue::from_face<0>(face.get());
}

}  // namespace

ParamID HostParamQueue::getParameterId() noexcept {
  ParamID id = 0;
  lock_.with_lock([&] { id = id_; });
  return id;
}

int32 HostParamQueue::getPointCount() noexcept {
  int32 n = 0;
  lock_.with_lock([&] { n = static_cast<int32>(count_); });
  return n;
}

tresult HostParamQueue::getPoint(int32 index, int32* sampleOffset, ParamValue* value) noexcept {
  if (sampleOffset == nullptr || value == nullptr || index < 0) return kInvalidArgument;
  tresult r = kResultFalse;
  lock_.with_lock([&] {
    if (static_cast<std::size_t>(index) >= count_) {
      r = kInvalidArgument;
      return;
    }
    *sampleOffset = points_[static_cast<std::size_t>(index)].offset;
    *value = points_[static_cast<std::size_t>(index)].value;
    r = kResultOk;
  });
  return r;
}

tresult HostParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32* index) noexcept {
  tresult r = kResultFalse;
  lock_.with_lock([&] {
    if (count_ == kCapacity) {
      r = kOutOfMemory;
      return;
    }
    points_[count_] = QueuePoint{std::max(sampleOffset, 0), value};
    if (index != nullptr) *index = static_cast<int32>(count_);
    ++count_;
    r = kResultOk;
  });
  return r;
}

ComPtr<IParameterChanges> HostParameterChanges::create(std::size_t queues) {
  try {
    auto* changes = new HostParameterChanges();
    auto owned = ComPtr<IParameterChanges>::adopt(changes->face_as<IParameterChanges, 0>());
    changes->queues_.reserve(queues);
    for (std::size_t i = 0; i < queues; ++i)
      changes->queues_.push_back(
          ComPtr<IParamValueQueue>::adopt((new HostParamQueue())->face_as<IParamValueQueue, 0>()));
    return owned;
  } catch (const std::bad_alloc&) {
    broken_invariant("reserve host parameter queues");
  }
}

int32 HostParameterChanges::getParameterCount() noexcept {
  return static_cast<int32>(in_use());
}

IParamValueQueue* HostParameterChanges::getParameterData(int32 index) noexcept {
  IParamValueQueue* queue = nullptr;
  lock_.with_lock([&] {
    if (index >= 0 && static_cast<std::size_t>(index) < in_use_)
      queue = queues_[static_cast<std::size_t>(index)].get();
  });
  return queue;
}

IParamValueQueue* HostParameterChanges::addParameterData(const ParamID* id, int32* index) noexcept {
  if (id == nullptr) return nullptr;
  IParamValueQueue* found = nullptr;
  lock_.with_lock([&] {
    for (std::size_t i = 0; i < in_use_; ++i) {
      HostParamQueue& q = queue_of(queues_[i]);
      bool same = false;
      // A queue whose own lock is unusable is passed over.
      q.lock_.with_lock([&] { same = q.id_ == *id; });
      if (same) {
        if (index != nullptr) *index = static_cast<int32>(i);
        found = queues_[i].get();
        return;
      }
    }
    if (in_use_ == queues_.size()) return;
    HostParamQueue& q = queue_of(queues_[in_use_]);
    if (!q.lock_.with_lock([&] {
          q.id_ = *id;
          q.count_ = 0;
        }))
      return;
    if (index != nullptr) *index = static_cast<int32>(in_use_);
    found = queues_[in_use_++].get();
  });
  return found;
}

std::size_t HostParameterChanges::in_use() noexcept {
  std::size_t n = 0;
  lock_.with_lock([&] { n = in_use_; });
  return n;
}

void HostParameterChanges::clear() noexcept {
  lock_.with_lock([&] {
    for (std::size_t i = 0; i < in_use_; ++i) {
      HostParamQueue& q = queue_of(queues_[i]);
      q.lock_.with_lock([&] { q.count_ = 0; });
    }
    in_use_ = 0;
  });
}

bool HostParameterChanges::write_queue(ParamID id, std::span<const QueuePoint> points) noexcept {
  bool written = false;
  lock_.with_lock([&] {
    if (in_use_ == queues_.size() || points.size() > HostParamQueue::kCapacity) return;
    HostParamQueue& q = queue_of(queues_[in_use_]);
    if (!q.lock_.with_lock([&] {
          q.id_ = id;
          std::copy(points.begin(), points.end(), q.points_.begin());
          q.count_ = points.size();
        }))
      return;
    ++in_use_;
    written = true;
  });
  return written;
}

void HostParameterChanges::write_edit(ParamID id, std::int32_t offset, double value,
                                      std::size_t budget) noexcept {
  lock_.with_lock([&] {
    for (std::size_t i = 0; i < in_use_; ++i) {
      HostParamQueue& q = queue_of(queues_[i]);
      bool handled = false;
      q.lock_.with_lock([&] {
        if (q.id_ != id) return;
        handled = true;
        // The newest edit wins a shared offset, and a full queue's last point.
        if (q.count_ > 0 &&
            (q.points_[q.count_ - 1].offset == offset || q.count_ == HostParamQueue::kCapacity)) {
          q.points_[q.count_ - 1] = QueuePoint{offset, value};
          return;
        }
        q.points_[q.count_++] = QueuePoint{offset, value};
      });
      if (handled) return;
    }
    if (in_use_ >= std::min(budget, queues_.size())) return;
    HostParamQueue& q = queue_of(queues_[in_use_]);
    if (q.lock_.with_lock([&] {
          q.id_ = id;
          q.points_[0] = QueuePoint{offset, value};
          q.count_ = 1;
        }))
      ++in_use_;
  });
}

}  // namespace vst3host
