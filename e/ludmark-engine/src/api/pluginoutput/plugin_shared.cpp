#include "ludmark/api/pluginoutput/plugin_shared.h"

#include <utility>

namespace ludmark {

PluginShared::PluginShared(std::uint32_t rate)
    : sample_rate(std::make_shared<std::atomic<std::uint32_t>>(rate)) {}

std::uint32_t PluginShared::output_rate() const noexcept {
  const std::uint32_t rate = sample_rate->load(std::memory_order_relaxed);
  return rate < 8000 ? 8000 : rate > 384000 ? 384000 : rate;
}

void PluginShared::set_time_signature(std::uint16_t numerator, std::uint16_t denominator) noexcept {
  time_signature.store((std::uint32_t{numerator} << 16) | denominator, std::memory_order_relaxed);
}

std::uint16_t PluginShared::time_signature_numerator() const noexcept {
  return static_cast<std::uint16_t>(time_signature.load(std::memory_order_relaxed) >> 16);
}

std::uint16_t PluginShared::time_signature_denominator() const noexcept {
  return static_cast<std::uint16_t>(time_signature.load(std::memory_order_relaxed) & 0xFFFFu);
}

void RenderHandoff::publish(SharedBuffer original, SharedBuffer corrected) {
  // Handles replaced here are released after the lock is let go, so a last
  // owner's free never runs while the audio thread could be trying the lock.
  PlaybackPair released;
  mutex_.with_lock([&] {
    if (pending_) {
      if (original) {
        released.original = std::move(pending_->original);
        pending_->original = std::move(original);
      }
      if (corrected) {
        released.corrected = std::move(pending_->corrected);
        pending_->corrected = std::move(corrected);
      }
    } else {
      pending_.emplace(PlaybackPair{std::move(original), std::move(corrected)});
    }
  });
}

void RenderHandoff::clear() {
  std::optional<PlaybackPair> dropped;
  mutex_.with_lock_even_if_poisoned([&] { dropped = std::exchange(pending_, std::nullopt); });
}

std::optional<PlaybackPair> RenderHandoff::try_take() noexcept {
  std::optional<PlaybackPair> taken;
  try {
    mutex_.try_with_lock([&]() noexcept {
      if (pending_) {
        taken.emplace(std::move(*pending_));
        pending_.reset();  // holds two empty handles now: frees nothing
      }
    });
  } catch (...) {
    // The body cannot throw; try_with_lock only rethrows what the body threw.
  }
  return taken;
}

PlaybackQueues PlaybackQueues::create() {
  return {std::make_shared<CommandQueue>(kCommandQueueCapacity),
          std::make_shared<RetireQueue>(kRetireQueueCapacity)};
}

}  // namespace ludmark
