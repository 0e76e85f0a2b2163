/*
 * Lets kit code use a VST3 host's run loop through shared_ptr handlers. Registering wraps the kit
 * handler in a reference-counted COM bridge and passes that to the host; when the host calls the
 * bridge, it forwards to the kit handler and swallows exceptions. RunLoopBridge lists the bridges
 * the host accepted, so that unregistering can find one by its kit handler and the destructor can
 * withdraw what is left. The lists have no lock, so calls must not overlap across threads.
 */
#include "ostrel/hosting/vst3_run_loop.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "vst3/abi/com_object.h"

namespace ostrel {

using namespace vst3::abi;

namespace {

// Lives by its reference count alone: the destructor is private, and ComObject reaches it as a
// friend, so other code can't delete a bridge the host still holds.
class TimerBridge final : public ComObject<TimerBridge, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {ITimerHandler::iid, 0}};
  explicit TimerBridge(std::shared_ptr<RunLoopTimerHandler> handler)
      : ComObject({&kTable}), handler_(std::move(handler)) {}

  void onTimer() noexcept {
    // The handler may unregister itself, which drops our reference to this object.
    add_ref();
    const auto handler = handler_;
    // The method is noexcept, so an exception leaving it would end the process. Catching it here
    // also makes sure the add_ref above gets its release.
    try {
      handler->on_timer();
    } catch (...) {
    }
    // This may destroy the bridge, so no member may be used after it.
    release();
  }
  const RunLoopTimerHandler* handler() const noexcept { return handler_.get(); }
  ITimerHandler* as_handler() noexcept { return face_as<ITimerHandler, 0>(); }

  static constexpr ITimerHandlerVtbl kTable{unknown_slots<0>(), entry<0, &TimerBridge::onTimer>};

 private:
  ~TimerBridge() = default;
  std::shared_ptr<RunLoopTimerHandler> handler_;
};

class EventBridge final : public ComObject<EventBridge, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IEventHandler::iid, 0}};
  explicit EventBridge(std::shared_ptr<RunLoopEventHandler> handler)
      : ComObject({&kTable}), handler_(std::move(handler)) {}

  // Holds a reference to itself during the call for the same reason as TimerBridge::onTimer. One
  // bridge may serve several descriptors, so `fd` tells the kit handler which one is ready.
  void onFDIsSet(FileDescriptor fd) noexcept {
    add_ref();
    const auto handler = handler_;
    try {
      handler->on_fd_ready(fd);
    } catch (...) {
    }
    release();
  }
  const RunLoopEventHandler* handler() const noexcept { return handler_.get(); }
  IEventHandler* as_handler() noexcept { return face_as<IEventHandler, 0>(); }

  static constexpr IEventHandlerVtbl kTable{unknown_slots<0>(), entry<0, &EventBridge::onFDIsSet>};

 private:
  ~EventBridge() = default;
  std::shared_ptr<RunLoopEventHandler> handler_;
};

// One registration: the COM handler the host was given and what it wraps; `face` holds
// the bridge's reference.
template <class Bridge, class Face>
struct Registration {
  // Not owning: valid only as long as `face` keeps the object alive.
  Bridge* bridge = nullptr;
  ComPtr<Face> face;
};

class RunLoopBridge final : public HostRunLoop {
 public:
  explicit RunLoopBridge(ComPtr<IRunLoop> run_loop) : run_loop_(std::move(run_loop)) {}

  ~RunLoopBridge() override {
    // The member list is emptied before the host is called, so a call that comes back into this
    // object finds no entry to unregister twice. The exchanged list keeps the bridges alive until
    // the loop ends.
    for (auto& timer : std::exchange(timers_, {}))
      (void)run_loop_->unregisterTimer(timer.face.get());
    for (auto& events : std::exchange(event_handlers_, {}))
      (void)run_loop_->unregisterEventHandler(events.face.get());
  }

  std::int32_t register_event_handler(std::shared_ptr<RunLoopEventHandler> handler,
                                      int fd) override {
    // One kit handler may watch several descriptors: one COM handler serves them all.
    const auto known =
        std::find_if(event_handlers_.begin(), event_handlers_.end(),
                     [&](const Events& e) { return e.bridge->handler() == handler.get(); });
    if (known != event_handlers_.end())
      return run_loop_->registerEventHandler(known->face.get(), fd);
    auto* bridge = new EventBridge(std::move(handler));
    Events entry{bridge, ComPtr<IEventHandler>::adopt(bridge->as_handler())};
    const tresult r = run_loop_->registerEventHandler(entry.face.get(), fd);
    // Stored only once the host accepts it; on failure `entry` goes out of scope and drops its
    // reference.
    if (r == kResultOk) event_handlers_.push_back(std::move(entry));
    return r;
  }

  std::int32_t unregister_event_handler(const RunLoopEventHandler* handler) override {
    // One call ends the watch on all descriptors of this handler, as they share one entry. An
    // unknown handler counts as success, so repeating the call does no harm.
    auto entry = remove(event_handlers_, handler);
    if (!entry) return kResultOk;
    return run_loop_->unregisterEventHandler(entry->face.get());
  }

  std::int32_t register_timer(std::shared_ptr<RunLoopTimerHandler> handler,
                              std::uint64_t period_ms) override {
    // Unlike event handlers, each call makes a new bridge. A handler registered at 10 ms and then
    // at 30 ms has two entries, and the first unregister_timer removes the 10 ms one.
    auto* bridge = new TimerBridge(std::move(handler));
    Timer entry{bridge, ComPtr<ITimerHandler>::adopt(bridge->as_handler())};
    const tresult r = run_loop_->registerTimer(entry.face.get(), period_ms);
    if (r == kResultOk) timers_.push_back(std::move(entry));
    return r;
  }

  std::int32_t unregister_timer(const RunLoopTimerHandler* handler) override {
    auto entry = remove(timers_, handler);
    if (!entry) return kResultOk;
    return run_loop_->unregisterTimer(entry->face.get());
  }

 private:
  using Timer = Registration<TimerBridge, ITimerHandler>;
  using Events = Registration<EventBridge, IEventHandler>;

  template <class Entry, class H>
  static std::optional<Entry> remove(std::vector<Entry>& list, const H* handler) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Entry& e) { return e.bridge->handler() == handler; });
    if (it == list.end()) return std::nullopt;
    // Moved out before the erase, so the caller still owns the bridge while the host unregisters
    // it.
    Entry entry = std::move(*it);
    list.erase(it);
    return entry;
  }

  ComPtr<IRunLoop> run_loop_;
  std::vector<Timer> timers_;
  std::vector<Events> event_handlers_;
};

}  // namespace

std::shared_ptr<HostRunLoop> make_run_loop_bridge(ComPtr<IRunLoop> run_loop) {
  // RunLoopBridge uses its run loop without checking it, so a null one must stop here.
  if (!run_loop) return nullptr;
  return std::make_shared<RunLoopBridge>(std::move(run_loop));
}

}  // namespace ostrel
