/*
 * Delivers a one-time cancel signal to registered callbacks. on_cancel stores a listener in the
 * shared state and returns a registration that removes it again when destroyed or assigned over.
 * cancel sets the flag before it takes the listeners out under the mutex, and on_cancel tests the
 * flag under the same mutex, so a listener is either taken by cancel or run at once by on_cancel,
 * not lost between them.
 */
#include "pcm/cancel_token.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <unordered_map>
#include <vector>

namespace pcm {

struct CancelToken::State {
  std::atomic<std::uint64_t> next_id{1};
  std::mutex mutex;
  std::unordered_map<std::uint64_t, std::shared_ptr<Listener>> listeners;  // guarded by mutex
  std::atomic<bool> cancelled{false};
};

namespace {
void run_contained(const CancelToken::Listener& listener) noexcept {
  try {
    if (listener) listener();
  } catch (...) {
    // A failing listener must not stop the others or escape cancel().
  }
}
}  // namespace

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

bool CancelToken::is_cancelled() const noexcept {
  return state_->cancelled.load(std::memory_order_acquire);
}

bool CancelToken::cancel() noexcept {
  // The exchange lets one caller win; a later call returns false without waiting for listeners
  // still running.
  if (state_->cancelled.exchange(true, std::memory_order_seq_cst)) return false;
  std::unordered_map<std::uint64_t, std::shared_ptr<Listener>> taken;
  {
    // Listeners run after this lock is released, so one may call on_cancel or drop a registration
    // without deadlocking.
    std::lock_guard lock(state_->mutex);
    taken.swap(state_->listeners);
  }
  for (auto& [id, listener] : taken) {
    run_contained(*listener);
    listener.reset();
  }
  return true;
}

CancelRegistration CancelToken::on_cancel(Listener listener) {
  const std::uint64_t id = state_->next_id.fetch_add(1, std::memory_order_relaxed);
  auto shared = std::make_shared<Listener>(std::move(listener));
  {
    std::unique_lock lock(state_->mutex);
    if (!state_->cancelled.load(std::memory_order_seq_cst)) {
      state_->listeners.emplace(id, std::move(shared));
      return CancelRegistration(id, state_);
    }
  }
  run_contained(*shared);
  return CancelRegistration();
}

CancelRegistration::CancelRegistration(CancelRegistration&& other) noexcept
    : id_(std::exchange(other.id_, std::nullopt)), state_(std::move(other.state_)) {}

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    drop_listener();
    id_ = std::exchange(other.id_, std::nullopt);
    state_ = std::move(other.state_);
  }
  return *this;
}

CancelRegistration::~CancelRegistration() { drop_listener(); }

void CancelRegistration::drop_listener() noexcept {
  auto id = std::exchange(id_, std::nullopt);
  auto state = state_.lock();
  state_.reset();
  if (!state || !id) return;
  // Outlives the lock, because destroying a listener's captures may run code that needs this
  // mutex.
  std::shared_ptr<CancelToken::Listener> removed;
  {
    std::lock_guard lock(state->mutex);
    auto it = state->listeners.find(*id);
    // The id is gone once cancel has taken the listeners.
    if (it != state->listeners.end()) {
      removed = std::move(it->second);
      state->listeners.erase(it);
    }
  }
  // `removed` is released here, outside the lock.
}

}  // namespace pcm
