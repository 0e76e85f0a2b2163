#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/saturate.h"
#include "plugin/abi/class_info.h"
#include "plugin/abi/plugin_view.h"
#include "vst3/abi/class_records.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"

namespace ludmark::plugin {

using namespace vst3::abi;

namespace {

bool known_bus(MediaType type, BusDirection dir) noexcept {
  return (type == kAudio || type == kEvent) && (dir == kInput || dir == kOutput);
}

}  // namespace

PluginComponent::PluginComponent(std::optional<ProcessorServices> services)
    : ComObject(ComponentFaceTables<PluginComponent>::all()),
      processor_(std::make_shared<LockedProcessor>(std::move(services))),
      audio_(processor_->processor.audio_handles()),
      scratch_left_(kMaxBlockFrames, 0.0f),
      scratch_right_(kMaxBlockFrames, 0.0f) {}

PluginComponent::~PluginComponent() {
  processing_ = false;
  active_ = false;
  release_component_handler();
}

void PluginComponent::release_component_handler() noexcept {
  ComPtr<IComponentHandler> released;
  handler_slot_->lock.with_lock_even_if_poisoned(
      [&]() noexcept { released = std::exchange(handler_slot_->handler, {}); });
}

// ----- IPluginBase -----

tresult PluginComponent::initialize(FUnknown*) noexcept {
  return kResultOk;
}

tresult PluginComponent::terminate() noexcept {
  processing_ = false;
  active_ = false;
  release_component_handler();
  return kResultOk;
}

// ----- IComponent -----

tresult PluginComponent::getControllerClassId(char* class_id) noexcept {
  if (class_id == nullptr) return kInvalidArgument;
  std::copy(std::begin(kClassId.bytes), std::end(kClassId.bytes), class_id);
  return kResultOk;
}

tresult PluginComponent::setIoMode(IoMode) noexcept {
  return kResultOk;
}

int32 PluginComponent::getBusCount(MediaType type, BusDirection dir) noexcept {
  return known_bus(type, dir) ? 1 : 0;
}

tresult PluginComponent::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                    BusInfo* bus) noexcept {
  if (index != 0 || !known_bus(type, dir) || bus == nullptr) return kInvalidArgument;
  const bool input = dir == kInput;
  bus->mediaType = type;
  bus->direction = dir;
  if (type == kAudio) {
    bus->channelCount = input && input_channels_ == 1 ? 1 : 2;
    copy_to_string128(input ? "Audio In" : "Audio Out", bus->name);
  } else {
    bus->channelCount = 16;
    copy_to_string128(input ? "MIDI In" : "MIDI Out", bus->name);
  }
  bus->busType = kMain;
  bus->flags = kDefaultActive;
  return kResultOk;
}

tresult PluginComponent::getRoutingInfo(RoutingInfo*, RoutingInfo*) noexcept {
  return kNotImplemented;
}

tresult PluginComponent::activateBus(MediaType type, BusDirection dir, int32 index,
                                     TBool state) noexcept {
  if (index != 0 || !known_bus(type, dir)) return kInvalidArgument;
  if (type == kAudio && dir == kInput) input_bus_active_ = state != 0;
  return kResultOk;
}

tresult PluginComponent::setActive(TBool state) noexcept {
  if (state == 0) processing_ = false;
  active_ = state != 0;
  return kResultOk;
}

// ----- state -----

tresult PluginComponent::restore(IBStream* stream, bool component_state) {
  const auto payload = read_state_payload(stream, kMaxStateBytes);
  if (!payload) return kInvalidArgument;
  // A stem hand-over is acted on once, through setState.
  if (component_state && vst3::starts_with_host_stem_magic(*payload)) return kResultOk;
  bool restored = false;
  if (!processor_->lock.with_lock(
          [&] { restored = processor_->processor.restore_state(*payload).has_value(); }))
    return kResultFalse;
  return restored ? kResultOk : kInvalidArgument;
}

tresult PluginComponent::setState(IBStream* stream) noexcept {
  return contain_failure(kResultFalse, [&] { return restore(stream, false); });
}

tresult PluginComponent::setComponentState(IBStream* stream) noexcept {
  return contain_failure(kResultFalse, [&] { return restore(stream, true); });
}

tresult PluginComponent::getState(IBStream* stream) noexcept {
  return contain_failure(kResultFalse, [&] {
    std::vector<std::uint8_t> payload;
    if (!processor_->lock.with_lock([&] {
          processor_->processor.poll();
          payload = processor_->processor.serialize_state();
        }))
      return kResultFalse;
    // A state that could not be framed is empty (its text is the processor's
    // notice): refused, never stored as a good save.
    if (payload.empty()) return kResultFalse;
    // Above the stream's 8 MiB: kInvalidArgument with nothing written.
    return write_state_payload(stream, payload, kMaxStateBytes);
  });
}

// ----- IAudioProcessor -----

tresult PluginComponent::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins,
                                            SpeakerArrangement* outputs, int32 num_outs) noexcept {
  if (num_outs != 1 || outputs == nullptr || outputs[0] != kStereo) return kResultFalse;
  if (num_ins == 0) {
    input_channels_ = 2;
    return kResultOk;
  }
  if (num_ins == 1 && inputs != nullptr && (inputs[0] == kStereo || inputs[0] == kMono)) {
    input_channels_ = inputs[0] == kMono ? 1 : 2;
    return kResultOk;
  }
  return kResultFalse;
}

tresult PluginComponent::getBusArrangement(BusDirection dir, int32 index,
                                           SpeakerArrangement* arrangement) noexcept {
  if (arrangement == nullptr || index != 0) return kInvalidArgument;
  if (dir == kOutput) {
    *arrangement = kStereo;
  } else if (dir == kInput) {
    *arrangement = input_channels_ == 1 ? kMono : kStereo;
  } else {
    return kInvalidArgument;
  }
  return kResultOk;
}

tresult PluginComponent::canProcessSampleSize(int32 size) noexcept {
  return size == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PluginComponent::getLatencySamples() noexcept {
  return 0;
}
uint32 PluginComponent::getTailSamples() noexcept {
  return 0;
}

tresult PluginComponent::setupProcessing(ProcessSetup* setup) noexcept {
  if (setup == nullptr || active_) return kInvalidArgument;
  if (setup->symbolicSampleSize != kSample32) return kResultFalse;
  if (setup->maxSamplesPerBlock < 1 || setup->maxSamplesPerBlock > kMaxBlockFrames)
    return kInvalidArgument;
  // Stored before the rate is judged: a refused rate still sets the block limit.
  max_block_ = static_cast<std::uint64_t>(setup->maxSamplesPerBlock);
  const double rate = setup->sampleRate;
  if (!std::isfinite(rate) || rate < 8000.0 || rate > 384000.0) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const auto hz = base::saturating_round<std::uint32_t>(rate);
    return processor_->lock.with_lock([&] { processor_->processor.set_sample_rate(hz); })
               ? kResultOk
               : kResultFalse;
  });
}

tresult PluginComponent::setProcessing(TBool state) noexcept {
  processing_ = state != 0;
  if (state != 0) return kResultOk;
  contain_failure(kResultOk, [&] {
    processor_->lock.with_lock([&] { processor_->processor.reset_audio(); });
    return kResultOk;
  });
  return kResultOk;
}

tresult PluginComponent::process(ProcessData* data) noexcept {
  if (data == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] { return process_block(*data); });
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
  if (data.numSamples < 0 || data.numSamples > kMaxBlockFrames) return kInvalidArgument;
  if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
  if (static_cast<std::uint64_t>(data.numSamples) > max_block_.load()) return kInvalidArgument;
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
    if (buses->has_input) {
      // Copied first: the host may hand the same memory as input and output.
      std::copy_n(buses->input_left, n, scratch_left_.data());
      std::copy_n(buses->input_right, n, scratch_right_.data());
      in_left = std::span<const float>(scratch_left_.data(), n);
      in_right = std::span<const float>(scratch_right_.data(), n);
    }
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

tresult PluginComponent::setComponentHandler(IComponentHandler* handler) noexcept {
  auto incoming = ComPtr<IComponentHandler>::share(handler);
  ComPtr<IComponentHandler> previous;
  // Poisoned: nothing is stored and `incoming` gives its reference back. Either
  // way the handlers are released here, after the slot's lock was let go.
  contain_failure(kResultOk, [&] {
    handler_slot_->lock.with_lock(
        [&] { previous = std::exchange(handler_slot_->handler, std::move(incoming)); });
    return kResultOk;
  });
  return kResultOk;
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  try {
    return create_plugin_view(processor_, handler_slot_);
  } catch (...) {
    return nullptr;
  }
}

// ----- IUnitInfo -----

int32 PluginComponent::getUnitCount() noexcept {
  return 1;
}

tresult PluginComponent::getUnitInfo(int32 index, UnitInfo* info) noexcept {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  info->id = kRootUnitId;
  info->parentUnitId = kNoParentUnitId;
  copy_to_string128("Ludmark", info->name);
  info->programListId = kNoProgramListId;
  return kResultOk;
}

int32 PluginComponent::getProgramListCount() noexcept {
  return 0;
}
tresult PluginComponent::getProgramListInfo(int32, ProgramListInfo*) noexcept {
  return kInvalidArgument;
}
tresult PluginComponent::getProgramName(ProgramListID, int32, TChar*) noexcept {
  return kInvalidArgument;
}
tresult PluginComponent::getProgramInfo(ProgramListID, int32, CString, TChar*) noexcept {
  return kInvalidArgument;
}
tresult PluginComponent::hasProgramPitchNames(ProgramListID, int32) noexcept {
  return kResultFalse;
}
tresult PluginComponent::getProgramPitchName(ProgramListID, int32, int16, TChar*) noexcept {
  return kInvalidArgument;
}
UnitID PluginComponent::getSelectedUnit() noexcept {
  return selected_unit_;
}

tresult PluginComponent::selectUnit(UnitID id) noexcept {
  if (id != kRootUnitId) return kInvalidArgument;
  selected_unit_ = id;
  return kResultOk;
}

tresult PluginComponent::getUnitByBus(MediaType, BusDirection, int32, int32,
                                      UnitID* unit) noexcept {
  if (unit == nullptr) return kInvalidArgument;
  *unit = kRootUnitId;
  return kResultOk;
}

tresult PluginComponent::setUnitProgramData(int32, int32, IBStream*) noexcept {
  return kInvalidArgument;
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
