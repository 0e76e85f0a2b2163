#pragma once
// A bounded multi-producer, single-consumer channel for worker threads: jobs
// to a worker, events back to a user interface. Senders are copyable (every
// copy is one producer); the one receiver is move-only. The channel closes for
// the receiver once every sender is gone and the queue is drained, and for the
// senders as soon as the receiver is gone. Not for the audio thread: it locks.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace base {

enum class TrySendError : std::uint8_t { Full, Closed };
enum class TryRecvError : std::uint8_t { Empty, Closed };

namespace detail {

template <class T>
struct ChannelCore {
  explicit ChannelCore(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
  std::mutex mutex;
  std::condition_variable not_full;
  std::condition_variable not_empty;
  std::deque<T> queue;
  const std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& other) : core_(other.core_) { attach(); }
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() { reset(); }

  // Queues `value` unless the queue is full or the receiver is gone; a refused
  // value is dropped. Never waits. [any thread]
  std::expected<void, TrySendError> try_send(T value) {
    if (!core_) return std::unexpected(TrySendError::Closed);
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver_alive) return std::unexpected(TrySendError::Closed);
      if (core_->queue.size() >= core_->capacity) return std::unexpected(TrySendError::Full);
      core_->queue.push_back(std::move(value));
    }
    core_->not_empty.notify_one();
    return {};
  }

  // Waits while the queue is full; false (value dropped) when the receiver is
  // gone, also while waiting. [any thread] but the audio thread
  bool send(T value) {
    if (!core_) return false;
    {
      std::unique_lock lock(core_->mutex);
      core_->not_full.wait(
          lock, [&] { return !core_->receiver_alive || core_->queue.size() < core_->capacity; });
      if (!core_->receiver_alive) return false;
      core_->queue.push_back(std::move(value));
    }
    core_->not_empty.notify_one();
    return true;
  }

  // Whether the receiver is gone (or this sender is empty). [any thread]
  bool closed() const {
    if (!core_) return true;
    std::lock_guard lock(core_->mutex);
    return !core_->receiver_alive;
  }

  // Drops this producer now; the receiver closes when it was the last one.
  void reset() {
    if (!core_) return;
    bool last = false;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    if (last) core_->not_empty.notify_all();
    core_.reset();
  }

  explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_bounded_channel(std::size_t capacity);
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  void attach() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      reset();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { reset(); }

  // The next value, waiting for one; nothing once every sender is gone and the
  // queue is empty. [any thread] but the audio thread
  std::optional<T> recv() {
    if (!core_) return std::nullopt;
    std::unique_lock lock(core_->mutex);
    core_->not_empty.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
    return pop(lock);
  }

  // As recv, waiting at most `timeout`; Empty when it passed. [any thread]
  template <class Rep, class Period>
  std::expected<T, TryRecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    if (!core_) return std::unexpected(TryRecvError::Closed);
    std::unique_lock lock(core_->mutex);
    if (!core_->not_empty.wait_for(lock, timeout,
                                   [&] { return !core_->queue.empty() || core_->senders == 0; }))
      return std::unexpected(TryRecvError::Empty);
    if (auto v = pop(lock)) return std::move(*v);
    return std::unexpected(TryRecvError::Closed);
  }

  // The next value without waiting. [any thread]
  std::expected<T, TryRecvError> try_recv() {
    if (!core_) return std::unexpected(TryRecvError::Closed);
    std::unique_lock lock(core_->mutex);
    if (core_->queue.empty()) {
      return std::unexpected(core_->senders == 0 ? TryRecvError::Closed : TryRecvError::Empty);
    }
    return std::move(*pop(lock));
  }

  // Values waiting now. [any thread]
  std::size_t size() const {
    if (!core_) return 0;
    std::lock_guard lock(core_->mutex);
    return core_->queue.size();
  }

  // Closes the channel for the senders (waking any that wait) and drops what is
  // still queued.
  void reset() {
    if (!core_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      dropped.swap(core_->queue);
    }
    core_->not_full.notify_all();
    core_.reset();
    // `dropped` is released here, outside the lock.
  }

  explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_bounded_channel(std::size_t capacity);
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

  std::optional<T> pop(std::unique_lock<std::mutex>& lock) {
    if (core_->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(core_->queue.front()));
    core_->queue.pop_front();
    lock.unlock();
    core_->not_full.notify_one();
    return value;
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A channel holding at most `capacity` values (at least 1).
template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>(capacity);
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace base
