#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/saturate.h"
#include "plugin/abi/class_info.h"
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

bool known_bus(MediaType type, BusDirection dir, int32 index) noexcept {
  return index == 0 && (type == kAudio || type == kEvent) && (dir == kInput || dir == kOutput);
}

}  // namespace

PluginComponent::PluginComponent(EngineParts parts)
    : ComObject(ComponentFaceTables<PluginComponent>::all()),
      engine_(std::make_shared<LockedEngine>(std::move(parts))),
      scratch_left_(kMaxBlockFrames, 0.0f),
      scratch_right_(kMaxBlockFrames, 0.0f) {}

PluginComponent::~PluginComponent() {
  processing_ = false;
  active_ = false;
  drop_handler();
}

void PluginComponent::drop_handler() noexcept {
  ComPtr<IComponentHandler> released;
  handler_slot_->lock.with_lock_even_if_poisoned(
      [&]() noexcept { released = std::exchange(handler_slot_->handler, {}); });
}

tresult PluginComponent::initialize(FUnknown*) noexcept { return kResultOk; }

tresult PluginComponent::terminate() noexcept {
  processing_ = false;
  active_ = false;
  drop_handler();
  return kResultOk;
}

tresult PluginComponent::getControllerClassId(char* class_id) noexcept {
  if (class_id == nullptr) return kInvalidArgument;
  std::copy(std::begin(kClassId.bytes), std::end(kClassId.bytes), class_id);
  return kResultOk;
}

tresult PluginComponent::setIoMode(IoMode) noexcept { return kResultOk; }

int32 PluginComponent::getBusCount(MediaType type, BusDirection dir) noexcept {
  return known_bus(type, dir, 0) ? 1 : 0;
}

tresult PluginComponent::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                    BusInfo* bus) noexcept {
  if (!known_bus(type, dir, index) || bus == nullptr) return kInvalidArgument;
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
  if (!known_bus(type, dir, index)) return kInvalidArgument;
  if (type == kAudio && dir == kInput) audio_in_active_ = state != 0;
  return kResultOk;
}

tresult PluginComponent::setActive(TBool state) noexcept {
  if (state == 0) processing_ = false;
  active_ = state != 0;
  return kResultOk;
}

tresult PluginComponent::restore(IBStream* stream, bool component_state) {
  const auto blob = read_state_payload(stream, kMaxStateBytes);
  if (!blob) return kInvalidArgument;
  // A stem hand-over is acted on once, through setState.
  if (component_state && blob->size() >= 4 && std::memcmp(blob->data(), "HSIM", 4) == 0)
    return kResultOk;
  bool restored = false;
  if (!engine_->lock.with_lock([&] { restored = engine_->engine.restore_state(*blob).has_value(); }))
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
    std::vector<std::uint8_t> blob;
    if (!engine_->lock.with_lock([&] {
          engine_->engine.take_messages();
          blob = engine_->engine.save_state();
        }))
      return kResultFalse;
    // A saved state is never empty: an empty one could not be encoded (its
    // framing refuses a body that large). Either way, and above the stream's
    // limit, the save is refused with nothing written, never reported as done.
    if (blob.empty()) return kInvalidArgument;
    return write_state_payload(stream, blob, kMaxStateBytes);
  });
}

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
  return size == kSample32 ? kResultOk : kResultFalse;
}

uint32 PluginComponent::getLatencySamples() noexcept { return 0; }
uint32 PluginComponent::getTailSamples() noexcept { return 0; }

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
    return engine_->lock.with_lock([&] { engine_->engine.set_sample_rate(hz); }) ? kResultOk
                                                                                  : kResultFalse;
  });
}

tresult PluginComponent::setProcessing(TBool state) noexcept {
  processing_ = state != 0;
  if (state != 0) return kResultOk;
  contain_failure(kResultOk, [&] {
    engine_->lock.with_lock([&] { engine_->engine.reset_playback(); });
    return kResultOk;
  });
  return kResultOk;
}

tresult PluginComponent::process(ProcessData* data) noexcept {
  if (data == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] { return process_block(*data); });
}

void PluginComponent::apply_changes(IParameterChanges* changes) noexcept {
  MelodyEngine& engine = engine_->engine;
  held_.apply([&](std::uint16_t id, float v) { engine.set_parameter_from_block(id, v); });
  for_each_last_point(changes, kParameterCount,
                      [&](std::uint16_t id, float v) { engine.set_parameter_from_block(id, v); });
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (data.numSamples < 0 || data.numSamples > kMaxBlockFrames) return kInvalidArgument;
  if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
  if (static_cast<std::uint64_t>(data.numSamples) > max_block_.load()) return kInvalidArgument;

  LockedEngine& locked = *engine_;
  if (data.numSamples == 0) {
    const auto attempt = locked.lock.try_with_lock([&] { apply_changes(data.inputParameterChanges); });
    // Kept for the next block that gets the lock, so automation is late, not lost.
    if (attempt != base::PoisonMutex::Attempt::Ran) held_.hold(data.inputParameterChanges);
    return kResultOk;
  }

  const auto buses = build_block_buses(data, audio_in_active_);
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
        // Copied first: the host may hand the same memory as input and output.
        std::copy_n(buses->input_left, n, scratch_left_.data());
        std::copy_n(buses->input_right, n, scratch_right_.data());
        io.in_left = std::span<const float>(scratch_left_.data(), n);
        io.in_right = std::span<const float>(scratch_right_.data(), n);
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

tresult PluginComponent::setComponentHandler(IComponentHandler* handler) noexcept {
  auto incoming = ComPtr<IComponentHandler>::share(handler);
  ComPtr<IComponentHandler> previous;
  contain_failure(kResultOk, [&] {
    handler_slot_->lock.with_lock(
        [&] { previous = std::exchange(handler_slot_->handler, std::move(incoming)); });
    return kResultOk;
  });
  return kResultOk;
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  try {
    return create_plugin_view(engine_, handler_slot_);
  } catch (...) {
    return nullptr;
  }
}

int32 PluginComponent::getUnitCount() noexcept { return 1; }

tresult PluginComponent::getUnitInfo(int32 index, UnitInfo* info) noexcept {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  info->id = kRootUnitId;
  info->parentUnitId = kNoParentUnitId;
  copy_to_string128("Brisquel", info->name);
  info->programListId = kNoProgramListId;
  return kResultOk;
}

int32 PluginComponent::getProgramListCount() noexcept { return 0; }
tresult PluginComponent::getProgramListInfo(int32, ProgramListInfo*) noexcept {
  return kInvalidArgument;
}
tresult PluginComponent::getProgramName(ProgramListID, int32, TChar*) noexcept {
  return kInvalidArgument;
}
tresult PluginComponent::getProgramInfo(ProgramListID, int32, CString, TChar*) noexcept {
  return kInvalidArgument;
}
tresult PluginComponent::hasProgramPitchNames(ProgramListID, int32) noexcept { return kResultFalse; }
tresult PluginComponent::getProgramPitchName(ProgramListID, int32, int16, TChar*) noexcept {
  return kInvalidArgument;
}
UnitID PluginComponent::getSelectedUnit() noexcept { return selected_unit_; }

tresult PluginComponent::selectUnit(UnitID id) noexcept {
  if (id != kRootUnitId) return kInvalidArgument;
  selected_unit_ = id;
  return kResultOk;
}

tresult PluginComponent::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID* unit) noexcept {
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
