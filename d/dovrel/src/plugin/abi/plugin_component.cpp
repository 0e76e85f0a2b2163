#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <tuple>

#include "vst3/abi/host_events.h"

namespace dovrel::plugin {

using namespace vst3::abi;

PluginComponent::PluginComponent(std::optional<WorkerConversions> conversions)
    : processor_(std::make_shared<LockedProcessor>(conversions ? std::move(*conversions)
                                                               : installed_worker_conversions())) {}

PluginComponent::~PluginComponent() {
  stop_and_release();
}

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> payload) {
  bool restored = false;
  if (!processor_->lock.with_lock(
          [&] { restored = processor_->processor.restore_state(payload).has_value(); }))
    return kResultFalse;
  return restored ? kResultOk : kInvalidArgument;
}

tresult PluginComponent::save_payload(std::vector<std::uint8_t>& payload) {
  if (!processor_->lock.with_lock([&] {
        // A transcription that finished since the editor last looked is saved too.
        processor_->processor.poll_worker();
        payload = processor_->processor.serialize_state();
      }))
    return kResultFalse;
  // The processor answers an empty record when it cannot encode the project: the
  // save is refused with nothing written, never stored as an empty state.
  return payload.empty() ? kInvalidArgument : kResultOk;
}

bool PluginComponent::set_host_rate(std::uint32_t hz) {
  return processor_->lock.with_lock([&] { processor_->processor.setup_processing(hz); });
}

void PluginComponent::processing_stopped() {
  processor_->lock.with_lock([&] { processor_->processor.reset_playback(); });
}

void PluginComponent::apply_changes(IParameterChanges* changes) noexcept {
  PluginProcessor& processor = processor_->processor;
  held_parameters_.apply([&](std::uint16_t id, float v) { processor.set_parameter(id, v); });
  for_each_last_point(changes, vst3::kCaptureParameterCount,
                      [&](std::uint16_t id, float v) { processor.set_parameter(id, v); });
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (!block_fits(data)) return kInvalidArgument;

  LockedProcessor& locked = *processor_;
  if (data.numSamples == 0) {
    const auto attempt =
        locked.lock.try_with_lock([&] { apply_changes(data.inputParameterChanges); });
    // Kept for the next block that gets the lock, so automation is late, not lost.
    if (attempt != base::PoisonMutex::Attempt::Ran)
      held_parameters_.hold(data.inputParameterChanges);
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
      std::span<const float> in_left, in_right;
      if (buses->has_input) std::tie(in_left, in_right) = scratch_input(*buses);
      const std::size_t out_count =
          std::min(locked.processor.process_block(
                       in_left, in_right, std::span<float>(buses->output_left, n),
                       std::span<float>(buses->output_right, n),
                       std::span<const vst3::HostMidiEvent>(events_in_.data(), in_count), transport,
                       events_out_),
                   events_out_.size());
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
  processor_->lock.with_lock(
      [&] { value = static_cast<float>(processor_->processor.get_parameter(id)); });
}

bool PluginComponent::write_parameter(std::uint16_t id, float value) {
  return processor_->lock.with_lock([&] { processor_->processor.set_parameter(id, value); });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  return nullptr;
}

uint32 PluginComponent::getProcessContextRequirements() noexcept {
  return kNeedProjectTimeMusic | kNeedTempo | kNeedTimeSignature | kNeedTransportState;
}

tresult create_component(const char* iid, void** obj,
                         std::optional<WorkerConversions> conversions) noexcept {
  return PluginComponent::create(iid, obj, std::move(conversions));
}

vst3::abi::IPluginFactory* create_plugin_factory() noexcept {
  return create_single_class_factory(
      kClassRecord, [](FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
}

}  // namespace dovrel::plugin
