/*
 * Serves a plug-in's editor: passes its resize requests to the host's size handler and keeps the
 * timers and file descriptor handlers it registers, which the host then fires by calling the run
 * methods. The size handler, the timers and the descriptor handlers each have their own lock, and
 * calls into handlers are made with these locks released, so a handler may call back into the
 * slot. close marks the slot first; the clear methods then drop the references. Registration
 * checks the mark again under its lock, so nothing slips in after the clearing.
 */
#include <algorithm>
#include <limits>
#include <utility>

#include "vst3/abi/com_object.h"
#include "vst3host/plug_frame.h"

namespace vst3host {

namespace {

using namespace vst3::abi;

// b − a saturated to the signed 32-bit range, then raised to at least 1.
std::uint32_t span_of(int32 a, int32 b) noexcept {
  return static_cast<std::uint32_t>(std::max(saturated_extent(a, b), 1));
}

std::uint64_t clamp_interval(std::uint64_t ms) noexcept {
  return std::clamp(ms, kMinTimerInterval, kMaxTimerInterval);
}

}  // namespace

EditorSlot::EditorSlot(SizeHandler on_size) : on_size_(std::move(on_size)) {}

// The members release what is left: the size handler, every timer and descriptor
// handler, each once.
EditorSlot::~EditorSlot() = default;

// Tells the host first and the view second. A rectangle {100, 50, 500, 350} calls the handler with
// 400 by 300, then onSize with {0, 0, 400, 300}: the position is dropped. On a closed slot the
// handler is skipped but the view still gets its onSize.
tresult EditorSlot::resize_view(IPlugView* view, ViewRect* new_size) noexcept {
  if (new_size == nullptr) return kInvalidArgument;
  return contain_failure(kInternalError, [&] {
    const std::uint32_t width = span_of(new_size->left, new_size->right);
    const std::uint32_t height = span_of(new_size->top, new_size->bottom);
    if (!closed()) {
      // Taken out of the slot while it runs: a resizeView from inside the handler finds
      // none and only calls onSize.
      SizeHandler handler;
      const bool usable =
          handler_lock_.with_lock([&] { handler = std::exchange(on_size_, nullptr); });
      if (usable && handler) {
        try {
          handler(width, height);
        } catch (...) {
          // Leaves before onSize, so the view is not told of a size the host failed to apply.
          return kInternalError;  // the handler is discarded with `handler`
        }
        SizeHandler surplus;
        // The handler, or another thread, may have called close meanwhile. close then found the
        // slot empty, so the handler has to be dropped here and not put back.
        if (closed()) {
          surplus = std::move(handler);
        } else {
          const bool back = handler_lock_.with_lock([&] {
            // close sets its mark before it takes this lock. Either the mark is seen here, or
            // close comes later and takes the restored handler out itself.
            if (!on_size_ && !closed())
              on_size_ = std::move(handler);
            else
              surplus = std::move(handler);
          });
          if (!back) surplus = std::move(handler);
        }
        // `surplus` and `handler` are dropped here, outside the lock.
      }
    }
    if (view != nullptr) {
      // The casts cannot overflow, because span_of answers values from 1 to the largest int32.
      ViewRect rect{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
      (void)view->onSize(&rect);
    }
    return kResultOk;
  });
}

tresult EditorSlot::register_timer(ITimerHandler* handler, std::uint64_t milliseconds) noexcept {
  if (closed()) return kResultFalse;
  if (handler == nullptr) return kInvalidArgument;
  // Declared before the lock is taken, so that a reference given back is released after
  // it is let go.
  ComPtr<ITimerHandler> reference = ComPtr<ITimerHandler>::share(handler);
  return contain_failure(kInternalError, [&] {
    const std::uint64_t interval = clamp_interval(milliseconds);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(interval);
    tresult result = kResultOk;
    ComPtr<ITimerHandler> surplus;
    const bool usable = timer_lock_.with_lock([&] {
      // Repeated under the lock because the slot may have closed since the first check. With close
      // called before clear_timers, an entry is either added in time to be cleared or refused
      // here.
      if (closed()) {
        surplus = std::move(reference);
        result = kResultFalse;
        return;
      }
      // A handler has one entry, found by its pointer. Registering it again replaces the interval
      // but moves the due time just forward to an earlier moment: due in 20 ms, a new interval of
      // 100 ms keeps the 20, one of 10 ms makes it 10. Repeated registration therefore cannot put
      // a timer off forever.
      for (TimerEntry& entry : timers_) {
        if (entry.identity == handler) {
          entry.interval = interval;
          entry.due = std::min(entry.due, due);
          surplus = std::move(reference);
          return;
        }
      }
      timers_.push_back(TimerEntry{std::move(reference), handler, interval, due});
    });
    if (!usable) return kInternalError;
    return result;
  });
}

tresult EditorSlot::unregister_timer(ITimerHandler* handler) noexcept {
  if (handler == nullptr) return kInvalidArgument;
  // Outlives the lock, so the last release, which may run the plug-in's destructor, happens after
  // it is let go.
  ComPtr<ITimerHandler> removed;
  return contain_failure(kInternalError, [&] {
    const bool usable = timer_lock_.with_lock([&] {
      auto it = std::find_if(timers_.begin(), timers_.end(),
                             [&](const TimerEntry& e) { return e.identity == handler; });
      // An unknown handler is no error; the answer is still kResultOk.
      if (it == timers_.end()) return;
      removed = std::move(it->handler);
      timers_.erase(it);
    });
    return usable ? kResultOk : kInternalError;
  });
}

tresult EditorSlot::register_event_handler(IEventHandler* handler, int fd) noexcept {
  if (closed()) return kResultFalse;
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  ComPtr<IEventHandler> reference = ComPtr<IEventHandler>::share(handler);
  return contain_failure(kInternalError, [&] {
    tresult result = kResultOk;
    ComPtr<IEventHandler> surplus;
    const bool usable = event_lock_.with_lock([&] {
      if (closed()) {
        surplus = std::move(reference);
        result = kResultFalse;
        return;
      }
      // The key is the pair of handler and descriptor, so one handler may watch several
      // descriptors. Registering the same pair twice keeps one entry.
      for (const EventEntry& entry : events_) {
        if (entry.identity == handler && entry.fd == fd) {
          surplus = std::move(reference);
          return;
        }
      }
      events_.push_back(EventEntry{std::move(reference), handler, fd});
    });
    if (!usable) return kInternalError;
    return result;
  });
}

tresult EditorSlot::unregister_event_handler(IEventHandler* handler) noexcept {
  if (handler == nullptr) return kInvalidArgument;
  std::vector<EventEntry> removed;
  return contain_failure(kInternalError, [&] {
    const bool usable = event_lock_.with_lock([&] {
      // Takes out every descriptor of this handler, not just the first. The entries move to
      // `removed`, which releases them once the lock is free.
      for (auto it = events_.begin(); it != events_.end();) {
        if (it->identity == handler) {
          removed.push_back(std::move(*it));
          it = events_.erase(it);
        } else {
          ++it;
        }
      }
    });
    return usable ? kResultOk : kInternalError;
  });
}

// Stops further use at once but keeps timers and descriptor handlers referenced until the clear
// methods run or the slot is destroyed.
void EditorSlot::close() noexcept {
  closed_.store(true, std::memory_order_release);
  SizeHandler dropped;
  try {
    // Poisoned: the handler stays, but the closed mark already stops its use.
    handler_lock_.with_lock([&] { dropped = std::exchange(on_size_, nullptr); });
  } catch (...) {
  }
}

void EditorSlot::clear_timers() noexcept {
  std::vector<TimerEntry> taken;
  try {
    // The swap keeps the lock short and leaves the releases to the destruction of `taken`, after
    // the lock.
    timer_lock_.with_lock([&] { taken.swap(timers_); });
  } catch (...) {
  }
}

void EditorSlot::clear_event_handlers() noexcept {
  std::vector<EventEntry> taken;
  try {
    event_lock_.with_lock([&] { taken.swap(events_); });
  } catch (...) {
  }
}

bool EditorSlot::has_timers() noexcept {
  if (closed()) return false;
  bool any = false;
  try {
    if (!timer_lock_.with_lock([&] { any = !timers_.empty(); })) return false;
  } catch (...) {
    return false;
  }
  return any;
}

std::optional<std::uint64_t> EditorSlot::min_timer_interval() noexcept {
  if (closed()) return std::nullopt;
  std::optional<std::uint64_t> smallest;
  try {
    timer_lock_.with_lock([&] {
      for (const TimerEntry& e : timers_)
        smallest = smallest ? std::min(*smallest, e.interval) : e.interval;
    });
  } catch (...) {
    return std::nullopt;
  }
  if (smallest) smallest = clamp_interval(*smallest);
  return smallest;
}

// The answer lies in the past when a timer is overdue. It is empty when the slot is closed, holds
// no timers or cannot be read.
std::optional<EditorSlot::Clock::time_point> EditorSlot::next_timer_due() noexcept {
  if (closed()) return std::nullopt;
  std::optional<Clock::time_point> earliest;
  try {
    timer_lock_.with_lock([&] {
      for (const TimerEntry& e : timers_) earliest = earliest ? std::min(*earliest, e.due) : e.due;
    });
  } catch (...) {
    return std::nullopt;
  }
  return earliest;
}

// Works in two phases: `pick` chooses entries, and may change them, under the lock; the chosen
// timers are then called one by one without it. This lets onTimer register or unregister timers
// without blocking on the slot's own lock or upsetting a running loop over the list.
template <class Pick>
void EditorSlot::run_timers_where(Pick&& pick) noexcept {
  if (closed()) return;
  struct Snapshot {
    const void* identity;
    ComPtr<ITimerHandler> handler;
  };
  // References of their own, so that a timer unregistered (and released by the slot)
  // during the pass stays alive until its turn has passed.
  std::vector<Snapshot> snapshot;
  try {
    timer_lock_.with_lock([&] {
      snapshot.reserve(timers_.size());
      for (TimerEntry& e : timers_)
        if (pick(e)) snapshot.push_back({e.identity, e.handler});
    });
  } catch (...) {
    snapshot.clear();  // a poisoned lock gives an empty pass
  }
  for (Snapshot& s : snapshot) {
    if (closed()) break;  // the rest of the references go with the snapshot
    bool registered = false;
    try {
      timer_lock_.with_lock([&] {
        // Asked anew before each call, since an earlier onTimer may have changed the list: if
        // timer A unregisters B, B is still in the snapshot but is not called.
        registered = std::any_of(timers_.begin(), timers_.end(),
                                 [&](const TimerEntry& e) { return e.identity == s.identity; });
      });
    } catch (...) {
      registered = false;
    }
    if (registered) {
      timer_calls_.fetch_add(1, std::memory_order_relaxed);
      s.handler->onTimer();
    }
    // Released right after its turn, with no lock held, and not kept until the whole pass ends.
    s.handler.reset();
  }
}

// Fires regardless of due times and leaves them as they are, so a following run_due_timers may
// fire the same timers again.
void EditorSlot::run_timers() noexcept {
  run_timers_where([](const TimerEntry&) { return true; });
}

void EditorSlot::run_due_timers(Clock::time_point now) noexcept {
  run_timers_where([&](TimerEntry& e) {
    if (e.due > now) return false;
    // Counts from `now` and not from the old due time, so missed ticks are not made up: with an
    // interval of 20, due at 100 and run at 175, the timer is called once and is next due at 195.
    // It is set before the call, so a nested pass with the same `now` does not pick the timer
    // again.
    e.due = now + std::chrono::milliseconds(e.interval);
    return true;
  });
}

// A descriptor watched by two handlers appears twice, in order of registration.
std::vector<int> EditorSlot::event_descriptors() {
  std::vector<int> fds;
  if (closed()) return fds;
  try {
    event_lock_.with_lock([&] {
      fds.reserve(events_.size());
      for (const EventEntry& e : events_) fds.push_back(e.fd);
    });
  } catch (...) {
    fds.clear();
  }
  return fds;
}

// Follows the same two phases as the timers: a snapshot with its own references, then a fresh
// check before each call. If two handlers watch one ready descriptor, both are called.
void EditorSlot::run_event_handlers(std::span<const int> ready) noexcept {
  if (closed() || ready.empty()) return;
  struct Snapshot {
    const void* identity;
    int fd;
    ComPtr<IEventHandler> handler;
  };
  std::vector<Snapshot> snapshot;
  try {
    event_lock_.with_lock([&] {
      for (const EventEntry& e : events_)
        if (std::find(ready.begin(), ready.end(), e.fd) != ready.end())
          snapshot.push_back({e.identity, e.fd, e.handler});
    });
  } catch (...) {
    snapshot.clear();
  }
  for (Snapshot& s : snapshot) {
    if (closed()) break;
    bool registered = false;
    try {
      event_lock_.with_lock([&] {
        // Compares the descriptor as well: an earlier call may have registered the same handler
        // again for another one, and the old descriptor, possibly closed by then, must not be
        // reported.
        registered = std::any_of(events_.begin(), events_.end(), [&](const EventEntry& e) {
          return e.identity == s.identity && e.fd == s.fd;
        });
      });
    } catch (...) {
      registered = false;
    }
    if (registered) s.handler->onFDIsSet(s.fd);
    s.handler.reset();
  }
}

}  // namespace vst3host
