#pragma once
// The host's run loop as the kit's editor windows use it: timers and file-descriptor
// readiness delivered on the host's user-interface thread. A plug-in shell adapts the
// host's own run-loop interface to this one (vst3_run_loop.h for a VST3 host's).
//
// Handlers are shared so that an adapter can keep one alive for as long as the host
// holds its registration, even past the window that made it.
//
// [ui thread] Every call and every callback runs on the host's user-interface thread.
// A handler may unregister itself, or any other handler, from inside its callback.

#include <cstdint>
#include <memory>

namespace ostrel {

class RunLoopTimerHandler {
 public:
  virtual ~RunLoopTimerHandler() = default;
  virtual void on_timer() = 0;
};

class RunLoopEventHandler {
 public:
  virtual ~RunLoopEventHandler() = default;
  // `fd` has data to read (or was closed by its peer).
  virtual void on_fd_ready(int fd) = 0;
};

class HostRunLoop {
 public:
  virtual ~HostRunLoop() = default;
  // Results: 0 on success, otherwise the host's non-zero result code.
  // One handler may be registered for several descriptors.
  virtual std::int32_t register_event_handler(std::shared_ptr<RunLoopEventHandler> handler,
                                              int fd) = 0;
  // Removes every descriptor of the handler.
  virtual std::int32_t unregister_event_handler(const RunLoopEventHandler* handler) = 0;
  virtual std::int32_t register_timer(std::shared_ptr<RunLoopTimerHandler> handler,
                                      std::uint64_t period_ms) = 0;
  virtual std::int32_t unregister_timer(const RunLoopTimerHandler* handler) = 0;
};

}  // namespace ostrel
