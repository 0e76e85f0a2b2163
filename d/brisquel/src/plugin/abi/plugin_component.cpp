#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "plugin/abi/plugin_view.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/text.h"

namespace brisquel::plugin {

using namespace vst3::abi;

namespace {

struct ParameterRow {
  const char* title;
  const char* short_title;
  const char* units;
  int32 steps;
  double default_normalized;
};

constexpr ParameterRow kParameters[kParameterCount] = {
    {"Input Mode", "Mode", "", 1, 0.0},   {"Capture", "Cap", "", 1, 0.0},
    {"MIDI Out", "MIDI", "", 1, 1.0},     {"Preview Synth", "Synth", "", 1, 0.0},
    {"Audio Thru", "Thru", "", 1, 1.0},   {"Synth Level", "Lvl", "%", 0, static_cast<double>(0.78f)},
};

}  // namespace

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
  held_.apply([&](std::uint16_t id, float v) { engine.set_parameter_from_block(id, v); });
  for_each_last_point(changes, kParameterCount,
                      [&](std::uint16_t id, float v) { engine.set_parameter_from_block(id, v); });
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (!block_fits(data)) return kInvalidArgument;

  LockedEngine& locked = *engine_;
  if (data.numSamples == 0) {
    const auto attempt = locked.lock.try_with_lock([&] { apply_changes(data.inputParameterChanges); });
    // Kept for the next block that gets the lock, so automation is late, not lost.
    if (attempt != base::PoisonMutex::Attempt::Ran) held_.hold(data.inputParameterChanges);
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
  if (attempt != base::PoisonMutex::Attempt::Ran) held_.hold(data.inputParameterChanges);
  if (rendered) return kResultOk;
  if (silent) {
    clear_block_output(*buses);
  } else {
    pass_through_block(*buses);
  }
  return kResultOk;
}

int32 PluginComponent::getParameterCount() noexcept { return kParameterCount; }

tresult PluginComponent::getParameterInfo(int32 index, ParameterInfo* info) noexcept {
  if (index < 0 || index >= kParameterCount || info == nullptr) return kInvalidArgument;
  const ParameterRow& row = kParameters[index];
  info->id = static_cast<ParamID>(index);
  copy_to_string128(row.title, info->title);
  copy_to_string128(row.short_title, info->shortTitle);
  copy_to_string128(row.units, info->units);
  info->stepCount = row.steps;
  info->defaultNormalizedValue = row.default_normalized;
  info->unitId = kRootUnitId;
  info->flags = kCanAutomate;
  return kResultOk;
}

tresult PluginComponent::getParamStringByValue(ParamID id, ParamValue value, TChar* text) noexcept {
  if (id >= kParameterCount || text == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    copy_to_string128(parameter_text(static_cast<std::uint16_t>(id), value), text);
    return kResultOk;
  });
}

tresult PluginComponent::getParamValueByString(ParamID id, TChar* text,
                                               ParamValue* value) noexcept {
  if (id >= kParameterCount || text == nullptr || value == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const auto decoded = string128_to_utf8_strict(text);
    if (!decoded) return kInvalidArgument;
    const auto parsed = parse_parameter_text(static_cast<std::uint16_t>(id), *decoded);
    if (!parsed) return kResultFalse;
    *value = *parsed;
    return kResultOk;
  });
}

ParamValue PluginComponent::normalizedParamToPlain(ParamID id, ParamValue value) noexcept {
  const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  return id == 5 ? v * 100.0 : v;
}

ParamValue PluginComponent::plainParamToNormalized(ParamID id, ParamValue plain) noexcept {
  const double v = id == 5 ? plain / 100.0 : plain;
  return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

ParamValue PluginComponent::getParamNormalized(ParamID id) noexcept {
  if (id >= kParameterCount) return 0.0;
  float v = 0.0f;
  contain_failure(kResultFalse, [&] {
    engine_->lock.with_lock([&] { v = engine_->engine.get_parameter(static_cast<std::uint16_t>(id)); });
    return kResultOk;
  });
  return static_cast<double>(v);
}

tresult PluginComponent::setParamNormalized(ParamID id, ParamValue value) noexcept {
  if (id >= kParameterCount) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const bool ran = engine_->lock.with_lock([&] {
      engine_->engine.set_parameter(static_cast<std::uint16_t>(id), narrow_to_float(value));
    });
    return ran ? kResultOk : kResultFalse;
  });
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
  PluginComponent* component = nullptr;
  try {
    component = new PluginComponent(std::move(parts));
  } catch (...) {
    return kOutOfMemory;
  }
  const tresult result = component->query_interface(iid, obj);
  component->release();
  return result;
}

}  // namespace brisquel::plugin
