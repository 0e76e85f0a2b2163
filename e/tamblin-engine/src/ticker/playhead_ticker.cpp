/*
 * Calls a repaint callback about every 33 ms from its own thread while running, and blocks without
 * polling otherwise. The owner changes flags in a shared State under its mutex and notifies; the
 * loop reads them under the same mutex.
 */
#include "tamblin/playhead_ticker.h"

#include <chrono>

#include "base/thread_name.h"

namespace tamblin {

PlayheadTicker::PlayheadTicker(Repaint repaint) : state_(std::make_shared<State>()) {
  thread_ = std::thread(&PlayheadTicker::loop, state_, std::move(repaint));
}

// The join also waits for a repaint already in progress.
PlayheadTicker::~PlayheadTicker() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->running = false;
  }
  state_->wake.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PlayheadTicker::set_running(bool running) {
  {
    std::lock_guard lock(state_->mutex);
    // A repeated call with the same value neither counts nor wakes the thread.
    if (state_->running == running) return;
    state_->running = running;
    ++state_->wakes;
  }
  state_->wake.notify_all();
}

bool PlayheadTicker::running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

std::uint64_t PlayheadTicker::wake_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->wakes;
}

void PlayheadTicker::loop(std::shared_ptr<State> state, Repaint repaint) {
  base::set_current_thread_name("tamblin-playhead");
  for (;;) {
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return state->running || state->stop; });
      if (state->stop) return;
    }
    if (repaint) repaint();
    // The sleep is interruptible so that dropping the ticker never waits 33 ms.
    std::unique_lock lock(state->mutex);
    // Only stop ends this sleep early; a pause is noticed at the wait that opens the next pass,
    // before another repaint.
    state->wake.wait_for(lock, std::chrono::nanoseconds(33'000'000), [&] { return state->stop; });
    if (state->stop) return;
  }
}

}  // namespace tamblin
