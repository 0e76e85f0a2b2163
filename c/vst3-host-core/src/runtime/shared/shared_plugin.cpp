/*
 * Shares one hosted instance between threads by running all work on it under a lock that can be
 * poisoned. The audio calls only try the lock and give up when it is taken, while the other calls
 * go through with_instance. Bypass and the wet amount are atomics read before the lock, so a
 * skipped block never touches the instance. A failure to reach the instance is reported apart from
 * an error of the operation itself.
 */
#include "vst3host/shared_plugin.h"

#include <algorithm>

namespace vst3host {

// The descriptor is copied out before the pointer is moved. Members initialise in declaration
// order, so descriptor must stay declared before instance.
SharedPlugin::State::State(std::unique_ptr<HostedPlugin> plugin)
    : descriptor(plugin->descriptor()), instance(std::move(plugin)) {}

SharedPlugin::SharedPlugin(std::unique_ptr<HostedPlugin> instance)
    : state_(std::make_shared<State>(std::move(instance))) {}

Vst3HostError SharedPlugin::poisoned() {
  return Vst3HostError{Vst3HostError::StateEncoding{"plugin mutex poisoned"}};
}

std::expected<void, Vst3HostError> SharedPlugin::prepare(double rate, std::uint64_t max_block) {
  // Starts as success and is overwritten inside the lambda. When the instance cannot be used, that
  // error is returned and this value is ignored; set_param and deliver_state work the same way.
  std::expected<void, Vst3HostError> result;
  if (auto usable = with_instance([&](HostedPlugin& p) { result = p.prepare(rate, max_block); });
      !usable)
    return usable;
  return result;
}

std::expected<ProcessOutcome, Vst3HostError> SharedPlugin::process_block(
    std::span<float> left, std::span<float> right, std::span<float> dry_left,
    std::span<float> dry_right, std::optional<HostTransport> transport) noexcept {
  State& s = *state_;
  // Skipped leaves left and right as they came in, so the caller hears the dry signal. The same
  // holds for a wet amount of zero or less.
  if (s.bypass.load(std::memory_order_relaxed)) return ProcessOutcome::Skipped;
  const float wet = s.wet.load(std::memory_order_relaxed);
  if (wet <= 0.0f) return ProcessOutcome::Skipped;

  std::expected<ProcessOutcome, Vst3HostError> result = ProcessOutcome::Processed;
  base::PoisonMutex::Attempt attempt = base::PoisonMutex::Attempt::Poisoned;
  try {
    attempt = s.lock.try_with_lock([&] {
      const std::size_t frames = std::min(left.size(), right.size());
      const auto l = left.first(frames);
      const auto r = right.first(frames);
      // Not a number counts as fully wet: the comparison is false.
      const bool mixed = wet < kFullyWet && dry_left.size() >= frames && dry_right.size() >= frames;
      // The plug-in renders in place, so the dry signal has to be saved before bounce overwrites
      // it. Dry buffers shorter than the block turn mixing off, and the output is then fully wet.
      if (mixed) {
        std::copy(l.begin(), l.end(), dry_left.begin());
        std::copy(r.begin(), r.end(), dry_right.begin());
      }
      if (auto rendered = s.instance->bounce(l, r, transport); !rendered) {
        result = std::unexpected(std::move(rendered.error()));
        return;
      }
      if (mixed) {
        // With wet at 0.25, a rendered sample of 0.8 and a dry one of 0.4 give 0.8 * 0.25 + 0.4 *
        // 0.75 = 0.5.
        const float dry = 1.0f - wet;
        for (std::size_t i = 0; i < frames; ++i) {
          l[i] = l[i] * wet + dry_left[i] * dry;
          r[i] = r[i] * wet + dry_right[i] * dry;
        }
      }
    });
  } catch (...) {
    // An exception must not leave this noexcept function, which would end the process; it is
    // reported as an unusable instance instead.
    attempt = base::PoisonMutex::Attempt::Poisoned;
  }
  switch (attempt) {
    // Another thread holds the instance. Waiting could stall the audio thread, so the block is
    // left unrendered.
    case base::PoisonMutex::Attempt::Busy:
      return ProcessOutcome::Busy;
    case base::PoisonMutex::Attempt::Poisoned:
      return std::unexpected(Vst3HostError{Vst3HostError::SharedProcessorUnavailable{}});
    case base::PoisonMutex::Attempt::Ran:
      break;
  }
  return result;
}

void SharedPlugin::process_stereo(std::span<float> left, std::span<float> right,
                                  std::span<float> dry_left, std::span<float> dry_right,
                                  const HostTransport& transport) noexcept {
  (void)process_block(left, right, dry_left, dry_right, transport);
}

void SharedPlugin::reset() noexcept {
  try {
    // A reset that finds the lock taken is dropped, not postponed.
    state_->lock.try_with_lock([&] { state_->instance->restart_processing(); });
  } catch (...) {
    // The instance is unusable from now on; there is nothing to reset.
  }
}

// Empty both when the instance has no controller and when it cannot be used; the caller cannot
// tell the two apart.
std::optional<double> SharedPlugin::param_value(std::uint32_t id) {
  std::optional<double> value;
  (void)with_instance([&](HostedPlugin& p) {
    if (vst3::abi::IEditController* controller = p.controller())
      value = controller->getParamNormalized(id);
  });
  return value;
}

std::expected<void, Vst3HostError> SharedPlugin::set_param(std::uint32_t id, double value) {
  std::expected<void, Vst3HostError> result;
  if (auto usable =
          with_instance([&](HostedPlugin& p) { result = p.set_param_normalized(id, value); });
      !usable)
    return usable;
  return result;
}

std::expected<void, Vst3HostError> SharedPlugin::deliver_state(const SavedPluginState& record) {
  std::expected<void, Vst3HostError> result;
  if (auto usable = with_instance([&](HostedPlugin& p) { result = p.apply_saved_state(record); });
      !usable)
    return usable;
  return result;
}

}  // namespace vst3host
