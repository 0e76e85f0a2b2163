#pragma once
// Host-side fakes for a plug-in's editor view: a plug frame that records resizeView and
// can offer a run loop, the run loop itself (registrations recorded; `turn` polls the
// registered descriptors and runs every timer like a host's ui loop), and a
// frame-surface descriptor whose callbacks record what the editor does.

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "vst3/abi/com_object.h"
#include "vst3/abi/frame_surface.h"
#include "vst3/abi/plug_view.h"

namespace testing_support {

using namespace vst3::abi;

class FakeFrame final : public ComObject<FakeFrame, 2> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IPlugFrame::iid, 0}, {IRunLoop::iid, 1}};
  explicit FakeFrame(bool run_loop)
      : ComObject({&kFrameTable, &kLoopTable}), offers_loop(run_loop) {}

  bool offers_loop;
  std::vector<ViewRect> resizes;
  std::vector<std::pair<ITimerHandler*, TimerInterval>> timers;
  std::vector<std::pair<IEventHandler*, FileDescriptor>> fds;
  std::size_t timer_unregisters = 0;
  std::size_t fd_unregisters = 0;
  // Runs inside registerTimer: a host that calls back into the view from there.
  std::function<void()> on_register_timer;

  IPlugFrame* frame() { return face_as<IPlugFrame, 0>(); }

  tresult resizeView(IPlugView*, ViewRect* rect) {
    resizes.push_back(*rect);
    return kResultOk;
  }
  tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    handler->addRef();
    fds.emplace_back(handler, fd);
    return kResultOk;
  }
  tresult unregisterEventHandler(IEventHandler* handler) {
    ++fd_unregisters;
    std::erase_if(fds, [&](const auto& f) {
      if (f.first != handler) return false;
      handler->release();
      return true;
    });
    return kResultOk;
  }
  tresult registerTimer(ITimerHandler* handler, TimerInterval ms) {
    handler->addRef();
    timers.emplace_back(handler, ms);
    if (on_register_timer) std::exchange(on_register_timer, {})();
    return kResultOk;
  }
  tresult unregisterTimer(ITimerHandler* handler) {
    ++timer_unregisters;
    std::erase_if(timers, [&](const auto& t) {
      if (t.first != handler) return false;
      handler->release();
      return true;
    });
    return kResultOk;
  }

  // One turn of the host's loop: ready descriptors, then every timer (the tests'
  // turns are 16 ms apart or more).
  void turn(std::chrono::milliseconds wait) {
    std::vector<pollfd> polled;
    for (const auto& f : fds) polled.push_back({f.second, POLLIN, 0});
    poll(polled.data(), polled.size(), static_cast<int>(wait.count()));
    const auto fd_copy = fds;
    for (std::size_t i = 0; i < polled.size(); ++i)
      if (polled[i].revents != 0) fd_copy[i].first->onFDIsSet(fd_copy[i].second);
    const auto timer_copy = timers;
    for (const auto& t : timer_copy) t.first->onTimer();
  }

  static tresult VST3_API query(void* self, const char* iid, void** obj) {
    FakeFrame* f = from_face<0>(self);
    if (obj != nullptr && iid != nullptr && !f->offers_loop && uid_equals(iid, IRunLoop::iid)) {
      *obj = nullptr;
      return kNoInterface;
    }
    return f->query_interface(iid, obj);
  }
  static tresult VST3_API query_loop(void* self, const char* iid, void** obj) {
    return query(&from_face<1>(self)->com_.faces[0], iid, obj);
  }
  static constexpr IPlugFrameVtbl kFrameTable = [] {
    IPlugFrameVtbl t{unknown_slots<0>(), entry<0, &FakeFrame::resizeView>};
    t.unknown.queryInterface = &FakeFrame::query;
    return t;
  }();
  static constexpr IRunLoopVtbl kLoopTable = [] {
    IRunLoopVtbl t{unknown_slots<1>(), entry<1, &FakeFrame::registerEventHandler>,
                   entry<1, &FakeFrame::unregisterEventHandler>,
                   entry<1, &FakeFrame::registerTimer>, entry<1, &FakeFrame::unregisterTimer>};
    t.unknown.queryInterface = &FakeFrame::query_loop;
    return t;
  }();

 private:
  ~FakeFrame() = default;
};

// The frame surface's four callbacks over a record the test reads. Input is queued by
// the test; waits sleep at most 2 ms so the editor thread turns quickly.
struct FakeSurface {
  std::mutex mutex;
  std::deque<EditorInputEvent> queued;
  std::vector<std::uint32_t> waits;  // timeout_ms of every wait
  std::vector<std::uint32_t> cursors;
  std::size_t presents = 0;
  pid_t presenter = 0;  // the kernel's id of the thread that presented last
  std::uint32_t last_width = 0;
  std::uint32_t last_height = 0;
  std::size_t last_bytes = 0;
  std::vector<std::uint8_t> last_pixels;

  FrameSurfaceDescriptor descriptor() {
    return {kFrameSurfaceVersion,
            sizeof(FrameSurfaceDescriptor),
            this,
            &present,
            &poll_input,
            &wait_input,
            &set_cursor};
  }
  void push(EditorInputEvent e) {
    std::lock_guard lock(mutex);
    queued.push_back(e);
  }
  template <class F>
  auto read(F&& f) {
    std::lock_guard lock(mutex);
    return f(*this);
  }

  static FakeSurface& of(void* c) { return *static_cast<FakeSurface*>(c); }
  static void present(void* c, const std::uint8_t* pixels, std::uint32_t w, std::uint32_t h) {
    auto& s = of(c);
    std::lock_guard lock(s.mutex);
    ++s.presents;
    s.presenter = ::gettid();
    s.last_width = w;
    s.last_height = h;
    s.last_pixels.assign(pixels, pixels + std::size_t{w} * h * 4);
  }
  static std::uint32_t poll_input(void* c, EditorInputEvent* out, std::uint32_t capacity) {
    auto& s = of(c);
    std::lock_guard lock(s.mutex);
    std::uint32_t n = 0;
    while (n < capacity && !s.queued.empty()) {
      out[n++] = s.queued.front();
      s.queued.pop_front();
    }
    return n;
  }
  static std::uint8_t wait_input(void* c, std::uint32_t timeout_ms) {
    auto& s = of(c);
    {
      std::lock_guard lock(s.mutex);
      s.waits.push_back(timeout_ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint32_t>(timeout_ms, 2)));
    return 0;
  }
  static void set_cursor(void* c, std::uint32_t code) {
    auto& s = of(c);
    std::lock_guard lock(s.mutex);
    s.cursors.push_back(code);
  }
};

}  // namespace testing_support
