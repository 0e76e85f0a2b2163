#pragma once
// A context's repaint signal: the one way other threads (background jobs) ask the
// window to draw another frame. Shared and counted, so a job may hold it past the
// context; a request then reaches nobody.

#include <atomic>
#include <functional>
#include <mutex>

namespace ui {

class RepaintSignal {
 public:
  // Asks for another frame and wakes the window through its waker. [any thread]
  void request();
  // Whether a request arrived since the last call, clearing it. [ui thread]
  bool take();
  // Set by the window layer: called on the requesting thread at every request, to
  // end the window's wait for events. An empty function clears it; the context
  // clears it when it goes. [ui thread]
  void set_waker(std::function<void()> waker);

 private:
  std::atomic<bool> pending_{false};
  std::mutex mutex_;
  std::function<void()> waker_;  // guarded by mutex_
};

}  // namespace ui
