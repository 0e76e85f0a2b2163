/*
 * Joins the host's audio and control calls to one pitch processor. State, rate and parameter calls
 * take the processor lock and wait for it, while a block works through the audio handles and
 * merely tries the locks it wants. A block is checked, its buses are built, its parameter changes
 * applied and its audio rendered, in that order, so a refused block changes no parameter. A block
 * that misses the scratch lock passes through instead of waiting.
 */
#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "plugin/abi/plugin_view.h"
#include "vst3/abi/class_records.h"
#include "vst3/abi/text.h"

namespace ludmark::plugin {

using namespace vst3::abi;

// The handles come from the processor, so processor_ must stay declared, and thus built, before
// audio_.
PluginComponent::PluginComponent(std::optional<ProcessorServices> services)
    : processor_(std::make_shared<LockedProcessor>(std::move(services))),
      audio_(processor_->processor.audio_handles()) {}

PluginComponent::~PluginComponent() {
  // Called from the body, while processor_ and the other members still exist; the base destructor
  // runs only after they are gone.
  stop_and_release();
}

// ----- state -----

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> payload) {
  return restore_under(processor_->lock,
                       [&] { return processor_->processor.restore_state(payload).has_value(); });
}

// A state that could not be framed is empty (its text is the processor's notice):
// refused, never stored as a good save.
tresult PluginComponent::save_payload(std::vector<std::uint8_t>& payload) {
  return save_under(processor_->lock, payload, kResultFalse, [&] {
    // Polled under the same lock hold as the serialization, so no other user of the lock can step
    // in between.
    processor_->processor.poll();
    return processor_->processor.serialize_state();
  });
}

// ----- IAudioProcessor -----

bool PluginComponent::set_host_rate(std::uint32_t hz) {
  return processor_->lock.with_lock([&] { processor_->processor.set_sample_rate(hz); });
}

void PluginComponent::processing_stopped() {
  processor_->lock.with_lock([&] { processor_->processor.reset_audio(); });
}

void PluginComponent::apply_input_parameter_changes(IParameterChanges* changes) {
  for_each_last_point(changes, kParameterCount, [&](std::uint16_t id, float value) {
    // Capture is set on the processor itself, which needs the lock, so it is kept apart from the
    // lock-free ids.
    if (id != 0) audio_.apply_parameter(id, value);
  });
  held_capture_.hold(changes);
  // With no Capture value waiting, the block leaves the processor lock alone.
  if (held_capture_.empty()) return;
  processor_->lock.try_with_lock([&] {
    held_capture_.apply(
        [&](std::uint16_t, float value) { processor_->processor.set_parameter(0, value); });
  });
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (!block_fits(data)) return kInvalidArgument;
  // A block without frames renders nothing but may still carry parameter changes, which would
  // otherwise be lost.
  if (data.numSamples == 0) {
    apply_input_parameter_changes(data.inputParameterChanges);
    return kResultOk;
  }
  const bool running = active_ && processing_;
  const auto buses = build_block_buses(data, running && input_bus_active_);
  if (!buses) return buses.error();
  apply_input_parameter_changes(data.inputParameterChanges);
  // The parameter changes above count even while stopped; the rendering alone is skipped.
  if (!running) {
    clear_block_output(*buses);
    return kResultOk;
  }
  const vst3::TransportSnapshot transport = transport_from_context(data.processContext);
  const auto attempt = scratch_lock_.try_with_lock([&] {
    const std::size_t n = buses->frames;
    InputChannel in_left, in_right;
    if (buses->has_input) std::tie(in_left, in_right) = scratch_input(*buses);
    audio_.process_block(in_left, in_right, std::span<float>(buses->output_left, n),
                         std::span<float>(buses->output_right, n), transport);
    mark_silent_channels(*buses);
  });
  // Any outcome but Ran, a busy lock included, ends in the pass-through, and the host still gets
  // kResultOk.
  if (attempt != base::PoisonMutex::Attempt::Ran) pass_through_block(*buses);
  return kResultOk;
}

// ----- IEditController -----

std::string PluginComponent::parameter_text(std::uint16_t id, double value) const {
  return param_value_text(id, value);
}

std::optional<double> PluginComponent::parse_parameter_text(std::uint16_t id,
                                                            std::string_view text) const {
  const std::optional<float> parsed = param_value_from_text(id, text);
  if (!parsed) return std::nullopt;
  return static_cast<double>(*parsed);
}

void PluginComponent::read_parameter(std::uint16_t id, float& value) {
  // If the lock refuses to run the callback, the caller's own value stays and is clamped all the
  // same. A stored gain of 1.5 is reported as 1.
  processor_->lock.with_lock([&] { value = processor_->processor.parameter_value(id); });
  value = std::clamp(value, 0.0f, 1.0f);
}

bool PluginComponent::write_parameter(std::uint16_t id, float value) {
  return processor_->lock.with_lock([&] { processor_->processor.set_parameter(id, value); });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  // An exception leaving a noexcept function would end the process, so a failed construction
  // becomes null here.
  try {
    return create_plugin_view(processor_, handler_slot_);
  } catch (...) {
    return nullptr;
  }
}

uint32 PluginComponent::getProcessContextRequirements() noexcept {
  return kNeedProjectTimeMusic | kNeedTempo | kNeedTimeSignature | kNeedTransportState;
}

// ----- creation -----

tresult create_component(const char* iid, void** obj,
                         std::optional<ProcessorServices> services) noexcept {
  return PluginComponent::create(iid, obj, std::move(services));
}

IPluginFactory* create_plugin_factory() noexcept {
  return create_single_class_factory(
      kClassRecord, [](FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
}

}  // namespace ludmark::plugin
