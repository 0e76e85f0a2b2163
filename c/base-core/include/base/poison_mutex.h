#pragma once
// A mutex that remembers a failure raised while it was held. Once poisoned, the state
// behind it is unusable: every later `with_lock` answers false without running.

#include <cstdint>
#include <mutex>

namespace base {

class PoisonMutex {
 public:
  // Runs `f` under the lock and answers true; answers false at once when poisoned. A
  // failure escaping `f` poisons the lock and is passed on. [any thread]
  template <class F>
  bool with_lock(F&& f) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (poisoned_) return false;
    try {
      f();
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

  enum class Attempt : std::uint8_t { Ran, Busy, Poisoned };

  // As with_lock, but never waits: Busy (f not run) while another thread holds the
  // lock. Takes no memory, so the audio thread may use it. [any thread]
  template <class F>
  Attempt try_with_lock(F&& f) {
    std::unique_lock<std::mutex> guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock()) return Attempt::Busy;
    if (poisoned_) return Attempt::Poisoned;
    try {
      f();
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return Attempt::Ran;
  }

  // Runs `f` under the lock whether or not it is poisoned: for taking state out so that
  // it can be released (f must not fail). [any thread]
  template <class F>
  void with_lock_even_if_poisoned(F&& f) noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    f();
  }

  bool poisoned() {
    std::lock_guard<std::mutex> guard(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
};

}  // namespace base
