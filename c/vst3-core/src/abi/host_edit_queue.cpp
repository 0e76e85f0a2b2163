#include "vst3/abi/host_edit_queue.h"

#include <algorithm>
#include <utility>

#include "vst3/abi/com_ptr.h"
#include "vst3/abi/unit_info.h"

namespace vst3::abi {

namespace {

// Makes room in a queue at its limit; false when nothing could go.
bool evict_one(std::deque<HostEdit>& queue) {
  const auto perform = std::find_if(queue.begin(), queue.end(), [](const HostEdit& e) {
    return e.kind == HostEdit::Kind::Perform;
  });
  if (perform != queue.end()) {
    queue.erase(perform);
    return true;
  }
  // Only gestures are left: without a handler they would pile up for ever. A gesture
  // with nothing between its begin and end tells the host nothing, so the oldest goes.
  for (auto it = queue.begin(); it != queue.end() && it + 1 != queue.end(); ++it) {
    if (it->kind == HostEdit::Kind::Begin && (it + 1)->kind == HostEdit::Kind::End &&
        it->parameter == (it + 1)->parameter) {
      queue.erase(it, it + 2);
      return true;
    }
  }
  return false;
}

}  // namespace

HostEditQueue::HostEditQueue(HostEditRules rules) : rules_(rules) {
  // A deque has no reserve: growing it once and shrinking back keeps its blocks.
  queue_.resize(rules_.initial_room);
  queue_.clear();
}

bool HostEditQueue::push(HostEdit edit) noexcept {
  bool kept = false;
  try {
    (void)mutex_.with_lock([&] {
      if (rules_.merge_performs && edit.kind == HostEdit::Kind::Perform && !queue_.empty() &&
          queue_.back().kind == HostEdit::Kind::Perform &&
          queue_.back().parameter == edit.parameter) {
        queue_.back().value = edit.value;
        kept = true;
        return;
      }
      if (queue_.size() >= rules_.capacity) {
        if (rules_.overflow == HostEditRules::Overflow::DropNewest) return;
        if (rules_.overflow == HostEditRules::Overflow::DropOldest) {
          queue_.pop_front();
        } else {
          (void)evict_one(queue_);
        }
      }
      queue_.push_back(edit);
      kept = true;
    });
  } catch (...) {
    // Out of memory while growing: the queue is poisoned and takes nothing more.
    kept = false;
  }
  return kept;
}

std::deque<HostEdit> HostEditQueue::take_all() noexcept {
  std::deque<HostEdit> edits;
  try {
    (void)mutex_.with_lock([&] { edits.swap(queue_); });
  } catch (...) {
  }
  return edits;
}

void HostEditQueue::deliver(IComponentHandler& handler, const HostEdit& edit) noexcept {
  switch (edit.kind) {
    case HostEdit::Kind::Begin:
      (void)handler.beginEdit(edit.parameter);
      break;
    case HostEdit::Kind::Perform:
      (void)handler.performEdit(edit.parameter, edit.value);
      break;
    case HostEdit::Kind::End:
      (void)handler.endEdit(edit.parameter);
      break;
    case HostEdit::Kind::Restart:
      (void)handler.restartComponent(static_cast<int32>(edit.parameter));
      break;
    case HostEdit::Kind::ProgramChosen: {
      const auto units = ComPtr<IComponentHandler>::share(&handler).query<IUnitHandler>();
      if (units)
        (void)(*units)->notifyProgramListChange(static_cast<ProgramListID>(edit.parameter),
                                                static_cast<int32>(edit.value));
      break;
    }
  }
}

std::vector<HostEdit> HostEditQueue::queued() const {
  std::vector<HostEdit> copy;
  (void)mutex_.with_lock([&] { copy.assign(queue_.begin(), queue_.end()); });
  return copy;
}

}  // namespace vst3::abi
