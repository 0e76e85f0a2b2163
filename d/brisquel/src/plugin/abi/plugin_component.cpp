/*
 * Carries the host's calls on the component over to one shared LockedEngine. The control methods
 * run their engine call under the blocking lock, while process_block hands the lock to
 * capture_block together with two callbacks, one for parameter values and one for the audio.
 * createView passes the same engine handle and the handler slot on to the view, so the editor and
 * the component work on one engine.
 */
#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "plugin/abi/plugin_view.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/host_events.h"
#include "vst3/abi/text.h"

namespace brisquel::plugin {

using namespace vst3::abi;

// process_block passes the capture road's event spans to the engine as they are, so both sides
// must agree on the event limit.
static_assert(MelodyEngine::kBlockEvents == vst3::kCaptureBlockEvents);

PluginComponent::PluginComponent(EngineParts parts)
    : engine_(std::make_shared<LockedEngine>(std::move(parts))) {}

PluginComponent::~PluginComponent() {
  // Runs in this body because engine_ is destroyed right after it, and the base class after that.
  stop_and_release();
}

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> blob) {
  return restore_under(engine_->lock,
                       [&] { return engine_->engine.restore_state(blob).has_value(); });
}

// A saved state is never empty: an empty one could not be encoded (its framing refuses
// a body that large). Either way, and above the stream's limit, the save is refused
// with nothing written, never reported as done.
tresult PluginComponent::save_payload(std::vector<std::uint8_t>& blob) {
  return save_under(engine_->lock, blob, kInvalidArgument, [&] {
    // Pending messages are taken in the same hold of the lock as the save, so nothing can come
    // between the two steps.
    engine_->engine.take_messages();
    return engine_->engine.save_state();
  });
}

bool PluginComponent::set_host_rate(std::uint32_t hz) {
  // The answer says whether the lock was entered and the call ran, not what the engine made of the
  // rate. write_parameter answers the same way.
  return engine_->lock.with_lock([&] { engine_->engine.set_sample_rate(hz); });
}

void PluginComponent::processing_stopped() {
  engine_->lock.with_lock([&] { engine_->engine.reset_playback(); });
}

tresult PluginComponent::process_block(ProcessData& data) {
  MelodyEngine& engine = engine_->engine;
  // Both callbacks touch the engine without locking it themselves; they rely on capture_block
  // holding the lock around them.
  return capture_block(
      data, engine_->lock,
      [&](std::uint16_t id, float v) { engine.set_parameter_from_block(id, v); },
      [&](const vst3::CaptureBlock& block) {
        return engine.process_block(BlockIo{block.in_left, block.in_right, block.out_left,
                                            block.out_right, block.midi_in, block.midi_out,
                                            block.transport});
      });
}

void PluginComponent::read_parameter(std::uint16_t id, float& value) {
  // If the lock cannot be entered, `value` keeps what the caller put there.
  engine_->lock.with_lock([&] { value = engine_->engine.get_parameter(id); });
}

bool PluginComponent::write_parameter(std::uint16_t id, float value) {
  return engine_->lock.with_lock([&] { engine_->engine.set_parameter(id, value); });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  // An exception leaving a noexcept method would end the host's process, so a failed build becomes
  // a null view.
  try {
    return create_plugin_view(engine_, handler_slot_);
  } catch (...) {
    return nullptr;
  }
}

uint32 PluginComponent::getProcessContextRequirements() noexcept {
  return kNeedProjectTimeMusic | kNeedTempo | kNeedTimeSignature | kNeedTransportState;
}

tresult create_component(const char* iid, void** obj, EngineParts parts) noexcept {
  return PluginComponent::create(iid, obj, std::move(parts));
}

}  // namespace brisquel::plugin
