#pragma once
// PlayheadTicker: while switched on, asks the window to repaint about 30 times
// a second from its own thread "tamblin-playhead", so the playhead moves while
// the user does nothing; otherwise the thread sleeps on a condition variable.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tamblin {

class PlayheadTicker {
 public:
  using Repaint = std::function<void()>;  // must be callable from the ticker thread

  // Starts the idle thread. [ui thread]
  explicit PlayheadTicker(Repaint repaint);
  // Sets the stop flag, switches running off (waking the thread) and joins it. [ui thread]
  ~PlayheadTicker();
  PlayheadTicker(const PlayheadTicker&) = delete;
  PlayheadTicker& operator=(const PlayheadTicker&) = delete;

  // Stores the flag and wakes the thread only when the value changes. [ui thread]
  void set_running(bool running);
  bool running() const;

  // How many times the thread was woken by set_running (for tests). [any thread]
  std::uint64_t wake_count() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    bool stop = false;
    std::uint64_t wakes = 0;
  };
  static void loop(std::shared_ptr<State> state, Repaint repaint);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace tamblin
