#pragma once
// SharedPlugin: how the session engine holds a hosted instance. Copies of the handle go
// to the audio thread, the user-interface thread and the editor; all share one instance
// behind one lock, a bypass flag and a wet level. The audio thread only ever tries the
// lock and leaves the audio untouched when it cannot get it; every other caller waits
// for it. The instance is torn down when the last copy is dropped, on the dropping
// thread (never the audio thread: inserts are destroyed on the control side).

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/poison_mutex.h"
#include "vst3host/host_error.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/plugin_state.h"
#include "vst3host/render.h"

namespace vst3host {

class EditorViewHandle;  // vst3host/editor.h

// What one block came to: processed, skipped (bypass set or wet at or below 0) or busy
// (the instance's lock was held elsewhere); only a processed block was changed.
enum class ProcessOutcome : std::uint8_t { Processed = 0, Skipped = 1, Busy = 2 };

// Below this wet level a block is mixed with its dry copy; at or above it the plug-in's
// output is used as it is.
inline constexpr float kFullyWet = 0.9999f;

class SharedPlugin {
 public:
  // Puts the instance behind a fresh lock; bypass off, wet 1.0. [ui thread]
  explicit SharedPlugin(std::unique_ptr<HostedPlugin> instance);

  // The instance's descriptor, read without the lock. [any thread]
  const PluginDescriptor& descriptor() const noexcept { return state_->descriptor; }

  // Read once per block without the lock; a change takes effect at the next block.
  // [any thread]
  bool bypass() const noexcept { return state_->bypass.load(std::memory_order_relaxed); }
  void set_bypass(bool on) noexcept { state_->bypass.store(on, std::memory_order_relaxed); }
  float wet() const noexcept { return state_->wet.load(std::memory_order_relaxed); }
  void set_wet(float level) noexcept { state_->wet.store(level, std::memory_order_relaxed); }

  // HostedPlugin::prepare under the lock. [ui thread, waits]
  std::expected<void, Vst3HostError> prepare(double rate, std::uint64_t max_block);

  // One block in place: Skipped while bypassed or at wet ≤ 0 (the lock is not touched),
  // Busy while the lock is held elsewhere, otherwise rendered through the instance and
  // mixed with the dry copy below kFullyWet when both dry scratch spans hold the block
  // (min(left, right) frames); render errors pass through. Allocates, frees and waits
  // for nothing. [audio thread]
  std::expected<ProcessOutcome, Vst3HostError> process_block(
      std::span<float> left, std::span<float> right, std::span<float> dry_left,
      std::span<float> dry_right, std::optional<HostTransport> transport) noexcept;
  // process_block with the companion's transport; an error leaves the block as the
  // render left it. [audio thread]
  void process_stereo(std::span<float> left, std::span<float> right, std::span<float> dry_left,
                      std::span<float> dry_right, const HostTransport& transport) noexcept;
  // Flushes the instance's processing state when the lock is free and usable; otherwise
  // nothing. [audio thread]
  void reset() noexcept;

  // The controller's normalized value; nothing without a controller or when the
  // instance is unusable. [ui thread, waits]
  std::optional<double> param_value(std::uint32_t id);
  // HostedPlugin::set_param_normalized under the lock. [ui thread, waits]
  std::expected<void, Vst3HostError> set_param(std::uint32_t id, double value);
  // HostedPlugin::apply_saved_state under the lock. [ui thread, waits]
  std::expected<void, Vst3HostError> deliver_state(const SavedPluginState& record);

  // A view of the plug-in's editor made under the lock (HostedPlugin::create_view), in a
  // handle that keeps a copy of this handle and the module; nothing when the instance is
  // unusable or offers no view. [ui thread or the editor's thread, waits]
  std::optional<EditorViewHandle> editor_handle();

  // Runs f(HostedPlugin&) under the lock. A failure escaping f makes the instance
  // unusable for good. [ui thread or the editor's thread, waits]
  template <class F>
  std::expected<void, Vst3HostError> with_instance(F&& f) {
    bool usable = false;
    try {
      usable = state_->lock.with_lock([&] { std::forward<F>(f)(*state_->instance); });
    } catch (...) {
      usable = false;
    }
    if (!usable) return std::unexpected(poisoned());
    return {};
  }

 private:
  struct State {
    explicit State(std::unique_ptr<HostedPlugin> plugin);
    const PluginDescriptor descriptor;
    std::atomic<bool> bypass{false};
    std::atomic<float> wet{1.0f};
    base::PoisonMutex lock;
    std::unique_ptr<HostedPlugin> instance;  // guarded by lock
  };
  // What the waiting operations report once the lock is poisoned.
  static Vst3HostError poisoned();

  std::shared_ptr<State> state_;
};

}  // namespace vst3host
