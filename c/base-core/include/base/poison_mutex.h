#pragma once
// PoisonMutex<T>: a value behind a mutex that remembers a failure. When an
// exception unwinds through a held guard, the value may have been left half
// changed, so the mutex is marked poisoned; every later guard reports it and
// the owner decides whether to trust the value (a plug-in answers its host
// with a failure code or silence instead). C++ mutexes carry no such mark.
//
// try_lock never waits and never allocates, so the audio thread may use it.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace base {

template <class T>
class PoisonMutex {
 public:
  template <class... Args>
  explicit PoisonMutex(Args&&... args) : value_(std::forward<Args>(args)...) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Holds the lock while it lives; gives access to the value.
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), unwinding_(other.unwinding_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (!owner_) return;
      // More exceptions in flight than when the guard was taken: one is
      // unwinding through it.
      if (std::uncaught_exceptions() > unwinding_)
        owner_->poisoned_.store(true, std::memory_order_release);
      owner_->mutex_.unlock();
    }

    // The mark as it stood when the lock was taken (or set since). [any thread]
    bool poisoned() const noexcept { return owner_->poisoned(); }

    T& operator*() const noexcept { return owner_->value_; }
    T* operator->() const noexcept { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner) noexcept
        : owner_(&owner), unwinding_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    int unwinding_;
  };

  // Waits for the lock. [not the audio thread]
  Guard lock() {
    mutex_.lock();
    return Guard(*this);
  }
  // The lock when it is free now, else nothing; never waits. [any thread]
  std::optional<Guard> try_lock() noexcept {
    if (!mutex_.try_lock()) return std::nullopt;
    return Guard(*this);
  }

  bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }
  // For an owner that has repaired the value.
  void clear_poison() noexcept { poisoned_.store(false, std::memory_order_release); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace base
