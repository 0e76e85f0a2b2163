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

PluginComponent::PluginComponent(EngineParts parts)
    : engine_(std::make_shared<LockedEngine>(std::move(parts))) {}

PluginComponent::~PluginComponent() {
  stop_and_release();
}

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> blob) {
  bool restored = false;
  if (!engine_->lock.with_lock([&] { restored = engine_->engine.restore_state(blob).has_value(); }))
    return kResultFalse;
  return restored ? kResultOk : kInvalidArgument;
}

tresult PluginComponent::save_payload(std::vector<std::uint8_t>& blob) {
  if (!engine_->lock.with_lock([&] {
        engine_->engine.take_messages();
        blob = engine_->engine.save_state();
      }))
    return kResultFalse;
  // A saved state is never empty: an empty one could not be encoded (its
  // framing refuses a body that large). Either way, and above the stream's
  // limit, the save is refused with nothing written, never reported as done.
  return blob.empty() ? kInvalidArgument : kResultOk;
}

bool PluginComponent::set_host_rate(std::uint32_t hz) {
  return engine_->lock.with_lock([&] { engine_->engine.set_sample_rate(hz); });
}

void PluginComponent::processing_stopped() {
  engine_->lock.with_lock([&] { engine_->engine.reset_playback(); });
}

void PluginComponent::apply_changes(IParameterChanges* changes) noexcept {
  MelodyEngine& engine = engine_->engine;
  held_parameters_.apply([&](std::uint16_t id, float v) { engine.set_parameter_from_block(id, v); });
  for_each_last_point(changes, vst3::kCaptureParameterCount,
                      [&](std::uint16_t id, float v) { engine.set_parameter_from_block(id, v); });
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (!block_fits(data)) return kInvalidArgument;

  LockedEngine& locked = *engine_;
  if (data.numSamples == 0) {
    const auto attempt = locked.lock.try_with_lock([&] { apply_changes(data.inputParameterChanges); });
    // Kept for the next block that gets the lock, so automation is late, not lost.
    if (attempt != base::PoisonMutex::Attempt::Ran) held_parameters_.hold(data.inputParameterChanges);
    return kResultOk;
  }

  const auto buses = build_block_buses(data, input_bus_active_);
  if (!buses) return buses.error();
  const bool silent = !(processing_ && active_);

  bool rendered = false;
  const auto attempt = locked.lock.try_with_lock([&] {
    apply_changes(data.inputParameterChanges);
    if (silent) return;
    scratch_lock_.try_with_lock([&] {
      const vst3::TransportSnapshot transport = transport_from_context(data.processContext);
      const std::size_t in_count = read_host_events(data.inputEvents, events_in_);
      const std::size_t n = buses->frames;
      BlockIo io;
      if (buses->has_input) {
        std::tie(io.in_left, io.in_right) = scratch_input(*buses);
      }
      io.out_left = std::span<float>(buses->output_left, n);
      io.out_right = std::span<float>(buses->output_right, n);
      io.midi_in = std::span<const vst3::HostMidiEvent>(events_in_.data(), in_count);
      io.midi_out = events_out_;
      io.transport = transport;
      const std::size_t out_count =
          std::min(locked.engine.process_block(io), events_out_.size());
      mark_silent_channels(*buses);
      write_host_events(data.outputEvents,
                        std::span<const vst3::HostMidiEvent>(events_out_.data(), out_count),
                        transport);
      rendered = true;
    });
  });
  if (attempt != base::PoisonMutex::Attempt::Ran) held_parameters_.hold(data.inputParameterChanges);
  if (rendered) return kResultOk;
  if (silent) {
    clear_block_output(*buses);
  } else {
    pass_through_block(*buses);
  }
  return kResultOk;
}

void PluginComponent::read_parameter(std::uint16_t id, float& value) {
  engine_->lock.with_lock([&] { value = engine_->engine.get_parameter(id); });
}

bool PluginComponent::write_parameter(std::uint16_t id, float value) {
  return engine_->lock.with_lock([&] { engine_->engine.set_parameter(id, value); });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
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
