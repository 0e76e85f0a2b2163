#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "plugin/abi/plugin_view.h"
#include "vst3/abi/class_records.h"
#include "vst3/abi/text.h"

namespace ludmark::plugin {

using namespace vst3::abi;

PluginComponent::PluginComponent(std::optional<ProcessorServices> services)
    : processor_(std::make_shared<LockedProcessor>(std::move(services))),
      audio_(processor_->processor.audio_handles()) {}

PluginComponent::~PluginComponent() {
  stop_and_release();
}

// ----- state -----

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> payload) {
  bool restored = false;
  if (!processor_->lock.with_lock(
          [&] { restored = processor_->processor.restore_state(payload).has_value(); }))
    return kResultFalse;
  return restored ? kResultOk : kInvalidArgument;
}

tresult PluginComponent::save_payload(std::vector<std::uint8_t>& payload) {
  if (!processor_->lock.with_lock([&] {
        processor_->processor.poll();
        payload = processor_->processor.serialize_state();
      }))
    return kResultFalse;
  // A state that could not be framed is empty (its text is the processor's
  // notice): refused, never stored as a good save.
  return payload.empty() ? kResultFalse : kResultOk;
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
    if (id != 0) audio_.apply_parameter(id, value);
  });
  held_capture_.hold(changes);
  if (held_capture_.empty()) return;
  processor_->lock.try_with_lock([&] {
    held_capture_.apply(
        [&](std::uint16_t, float value) { processor_->processor.set_parameter(0, value); });
  });
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (!block_fits(data)) return kInvalidArgument;
  if (data.numSamples == 0) {
    apply_input_parameter_changes(data.inputParameterChanges);
    return kResultOk;
  }
  const bool running = active_ && processing_;
  const auto buses = build_block_buses(data, running && input_bus_active_);
  if (!buses) return buses.error();
  apply_input_parameter_changes(data.inputParameterChanges);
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
  if (attempt != base::PoisonMutex::Attempt::Ran) pass_through_block(*buses);
  return kResultOk;
}

// ----- IEditController -----

int32 PluginComponent::getParameterCount() noexcept {
  return kParameterCount;
}

tresult PluginComponent::getParameterInfo(int32 index, ParameterInfo* info) noexcept {
  if (index < 0 || index >= kParameterCount || info == nullptr) return kInvalidArgument;
  const ParameterRow& row = kParameterRows[index];
  info->id = static_cast<ParamID>(index);
  copy_to_string128(row.title, info->title);
  copy_to_string128(row.short_title, info->shortTitle);
  copy_to_string128(row.units, info->units);
  info->stepCount = row.steps;
  info->defaultNormalizedValue = row.default_normalized;
  info->unitId = kRootUnitId;
  info->flags = row.flags;
  return kResultOk;
}

tresult PluginComponent::getParamStringByValue(ParamID id, ParamValue value, TChar* text) noexcept {
  if (id >= kParameterCount || text == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    copy_to_string128(param_value_text(static_cast<std::uint16_t>(id), value), text);
    return kResultOk;
  });
}

tresult PluginComponent::getParamValueByString(ParamID id, TChar* text,
                                               ParamValue* value) noexcept {
  if (id >= kParameterCount || text == nullptr || value == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const auto decoded = string128_to_utf8_strict(text);
    if (!decoded) return kInvalidArgument;
    const auto parsed = param_value_from_text(static_cast<std::uint16_t>(id), *decoded);
    if (!parsed) return kResultFalse;
    *value = static_cast<double>(*parsed);
    return kResultOk;
  });
}

ParamValue PluginComponent::normalizedParamToPlain(ParamID id, ParamValue value) noexcept {
  const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  return id == 3 ? v * 100.0 : v;
}

ParamValue PluginComponent::plainParamToNormalized(ParamID id, ParamValue plain) noexcept {
  const double v = id == 3 ? plain / 100.0 : plain;
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

ParamValue PluginComponent::getParamNormalized(ParamID id) noexcept {
  if (id >= kParameterCount) return 0.0;
  float v = 0.0f;  // also the answer of a poisoned lock
  contain_failure(kResultFalse, [&] {
    processor_->lock.with_lock(
        [&] { v = processor_->processor.parameter_value(static_cast<std::uint16_t>(id)); });
    return kResultOk;
  });
  // The stored gain may be up to 2; the host's normalized range is 0..1.
  return std::clamp(static_cast<double>(v), 0.0, 1.0);
}

tresult PluginComponent::setParamNormalized(ParamID id, ParamValue value) noexcept {
  if (id >= kParameterCount) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const bool ran = processor_->lock.with_lock([&] {
      processor_->processor.set_parameter(static_cast<std::uint16_t>(id), narrow_to_float(value));
    });
    return ran ? kResultOk : kResultFalse;
  });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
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
  if (obj == nullptr || iid == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (!component_face_for_iid(iid)) return kNoInterface;
  PluginComponent* component = nullptr;
  try {
    component = new PluginComponent(std::move(services));
  } catch (...) {
    return kOutOfMemory;
  }
  // The query adds the caller's reference; dropping the creation reference then
  // leaves exactly that one.
  const tresult result = component->query_interface(iid, obj);
  component->release();
  return result;
}

IPluginFactory* create_plugin_factory() noexcept {
  return create_single_class_factory(
      kClassRecord, [](FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
}

}  // namespace ludmark::plugin
