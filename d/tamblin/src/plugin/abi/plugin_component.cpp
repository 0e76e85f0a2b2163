#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "plugin/abi/class_info.h"
#include "plugin/abi/units.h"
#include "ostrel/hosting/picker_threads.h"
#include "shell/editor/embedded/plugin_view.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "tamblin/host_parameters.h"
#include "tamblin/plugin_state_blob.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/text.h"

namespace tamblin::plugin {

using namespace vst3::abi;

namespace {

constexpr int32 kInputBusChannelsMono = 1;
constexpr int32 kStereoChannels = 2;
constexpr double kMinSetupRate = 8000.0;
constexpr double kMaxSetupRate = 384000.0;

bool audio_bus(MediaType type, BusDirection dir, int32 index) noexcept {
  return type == kAudio && (dir == kInput || dir == kOutput) && index == 0;
}

// Indexes compare as unsigned, so a negative one is "above" every limit.
bool below(int32 index, std::size_t limit) noexcept {
  return static_cast<std::uint32_t>(index) < limit;
}

// Components alive in this module: when the last one goes, a host may unload the
// module, so no file-picker thread may outlive it.
std::atomic<std::size_t> g_live_components{0};

}  // namespace

PluginComponent::PluginComponent(PluginEngineServices services)
    : ComObject(ComponentFaceTables<PluginComponent>::all()),
      engine_(make_plugin_engine(kPluginStartRate, std::move(services))),
      scratch_left_(kMaxBlockFrames, 0.0f),
      scratch_right_(kMaxBlockFrames, 0.0f) {
  g_live_components.fetch_add(1, std::memory_order_acq_rel);
}

PluginComponent::~PluginComponent() {
  processing_ = false;
  active_ = false;
  drop_handler();
  if (g_live_components.fetch_sub(1, std::memory_order_acq_rel) == 1) ostrel::end_picker_threads();
}

void PluginComponent::drop_handler() noexcept {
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
  drop_handler();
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
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult PluginComponent::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                    BusInfo* bus) noexcept {
  if (!audio_bus(type, dir, index) || bus == nullptr) return kInvalidArgument;
  const bool input = dir == kInput;
  bus->mediaType = kAudio;
  bus->direction = dir;
  bus->channelCount =
      input && input_arrangement_ == kMonoInput ? kInputBusChannelsMono : kStereoChannels;
  copy_to_string128(input ? "Monitor In" : "Main Out", bus->name);
  bus->busType = kMain;
  bus->flags = kDefaultActive;
  return kResultOk;
}

tresult PluginComponent::getRoutingInfo(RoutingInfo*, RoutingInfo*) noexcept {
  return kNotImplemented;
}

tresult PluginComponent::activateBus(MediaType type, BusDirection dir, int32 index,
                                     TBool state) noexcept {
  if (!audio_bus(type, dir, index)) return kInvalidArgument;
  if (dir == kInput) input_bus_active_ = state != 0;
  return kResultOk;
}

tresult PluginComponent::setActive(TBool state) noexcept {
  if (state == 0) processing_ = false;
  active_ = state != 0;
  return kResultOk;
}

tresult PluginComponent::setState(IBStream* stream) noexcept {
  return contain_failure(kResultFalse, [&] {
    const auto payload = read_state_payload(stream, kMaxStateBlobBytes);
    if (!payload) return kInvalidArgument;
    const auto restored = restore_plugin_state(*engine_, *payload);
    if (restored) return kResultOk;
    return restored.error().kind == StateCallError::Kind::Decode ? kInvalidArgument : kResultFalse;
  });
}

tresult PluginComponent::getState(IBStream* stream) noexcept {
  return contain_failure(kResultFalse, [&] {
    const auto payload = save_plugin_state(*engine_);
    if (!payload) return kResultFalse;  // poisoned, or the session could not be written
    return write_state_payload(stream, *payload, kMaxStateBlobBytes);
  });
}

// ----- IAudioProcessor -----

tresult PluginComponent::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins,
                                            SpeakerArrangement* outputs, int32 num_outs) noexcept {
  if (num_outs != 1 || outputs == nullptr || outputs[0] != kStereo) return kResultFalse;
  if (num_ins == 0) {
    input_arrangement_ = kStereoInput;
    return kResultOk;
  }
  if (num_ins == 1 && inputs != nullptr && (inputs[0] == kStereo || inputs[0] == kMono)) {
    input_arrangement_ = inputs[0] == kMono ? kMonoInput : kStereoInput;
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
    *arrangement = input_arrangement_ == kMonoInput ? kMono : kStereo;
  } else {
    return kInvalidArgument;
  }
  return kResultOk;
}

tresult PluginComponent::canProcessSampleSize(int32 size) noexcept {
  return size == kSample32 ? kResultOk : kResultFalse;
}

uint32 PluginComponent::getLatencySamples() noexcept {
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
  if (!std::isfinite(rate) || rate < kMinSetupRate || rate > kMaxSetupRate) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const auto hz = base::saturating_round<std::uint32_t>(rate);
    const bool ran = engine_->lock.with_lock([&] { engine_->state.set_host_sample_rate(hz); });
    return ran ? kResultOk : kResultFalse;
  });
}

tresult PluginComponent::setProcessing(TBool state) noexcept {
  processing_ = state != 0;
  if (state != 0) return kResultOk;
  contain_failure(kResultOk, [&] {
    engine_->lock.with_lock([&] { engine_->state.processing_stopped(); });
    return kResultOk;
  });
  return kResultOk;
}

tresult PluginComponent::process(ProcessData* data) noexcept {
  if (data == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] { return process_block(*data); });
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (data.numSamples < 0 || data.numSamples > kMaxBlockFrames) return kInvalidArgument;
  if (data.symbolicSampleSize != kSample32) return kInvalidArgument;
  if (static_cast<std::uint64_t>(data.numSamples) > max_block_.load()) return kInvalidArgument;

  LockedPluginEngine& engine = *engine_;
  if (data.numSamples == 0) {
    // A call that carries only parameters or transport; no buffer is touched.
    const auto attempt =
        engine.lock.try_with_lock([&] { apply_block_controls(engine.state, data); });
    if (attempt == base::PoisonMutex::Attempt::Busy) held_.hold(data.inputParameterChanges);
    return kResultOk;
  }

  const bool runs = active_ && processing_;
  const auto buses = build_block_buses(data, runs && input_bus_active_);
  if (!buses) return buses.error();  // refused: the host's buffers stay as they are

  bool rendered = false;
  const auto attempt = engine.lock.try_with_lock([&] {
    apply_block_controls(engine.state, data);
    if (!runs) return;
    scratch_lock_.try_with_lock([&] {
      render(engine.state, *buses);
      rendered = true;
    });
  });
  if (attempt == base::PoisonMutex::Attempt::Busy) held_.hold(data.inputParameterChanges);
  if (!rendered) clear_block_output(*buses);
  return kResultOk;
}

void PluginComponent::apply_block_controls(PluginEngineState& engine, const ProcessData& data) {
  apply_held_changes(engine, held_);
  apply_parameter_changes(engine, data.inputParameterChanges);
  if (const ProcessContext* context = data.processContext)
    engine.apply_host_sync((context->state & kPlaying) != 0, context->projectTimeSamples);
}

void PluginComponent::render(PluginEngineState& engine, const BlockBuses& buses) noexcept {
  const std::size_t n = buses.frames;
  const std::span<float> out_left(buses.output_left, n);
  const std::span<float> out_right(buses.output_right, n);
  if (buses.has_input) {
    // Copied first: the host may hand the same memory as input and output.
    std::copy_n(buses.input_left, n, scratch_left_.data());
    std::copy_n(buses.input_right, n, scratch_right_.data());
    engine.engine_process(std::span<const float>(scratch_left_.data(), n),
                          std::span<const float>(scratch_right_.data(), n), out_left, out_right);
  } else {
    engine.engine_process({}, {}, out_left, out_right);
  }
  mark_silent_channels(buses);
}

uint32 PluginComponent::getTailSamples() noexcept {
  return 0;
}

// ----- IEditController -----

int32 PluginComponent::getParameterCount() noexcept {
  return kHostParameterCount;
}

tresult PluginComponent::getParameterInfo(int32 index, ParameterInfo* info) noexcept {
  if (!below(index, kHostParameterCount) || info == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const auto id = static_cast<std::uint16_t>(index);
    info->id = id;
    copy_to_string128(parameter_title(id), info->title);
    copy_to_string128(parameter_short_title(id), info->shortTitle);
    copy_to_string128(parameter_units(id), info->units);
    info->stepCount = parameter_step_count(id);
    info->defaultNormalizedValue = parameter_default_normalized(id);
    info->unitId = parameter_unit_id(id);
    info->flags = kCanAutomate | (parameter_is_bypass(id) ? kIsBypass : 0);
    return kResultOk;
  });
}

tresult PluginComponent::getParamStringByValue(ParamID id, ParamValue value, TChar* text) noexcept {
  if (id >= kHostParameterCount || text == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    PracticeSession copy;
    if (!engine_->lock.with_lock([&] { copy = engine_->state.session(); })) return kResultFalse;
    const auto pid = static_cast<std::uint16_t>(id);
    apply_host_parameter(pid, copy, narrow_to_float(value));
    copy_to_string128(parameter_value_text(pid, copy), text);
    return kResultOk;
  });
}

tresult PluginComponent::getParamValueByString(ParamID id, TChar* text,
                                               ParamValue* value) noexcept {
  if (id >= kHostParameterCount || text == nullptr || value == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const auto decoded = string128_to_utf8_strict(text);
    if (!decoded) return kInvalidArgument;
    const auto parsed = parse_parameter_text(static_cast<std::uint16_t>(id), *decoded);
    if (!parsed) return kResultFalse;
    *value = static_cast<double>(*parsed);
    return kResultOk;
  });
}

ParamValue PluginComponent::normalizedParamToPlain(ParamID id, ParamValue value) noexcept {
  if (id >= kHostParameterCount) return value;
  return normalized_to_plain(static_cast<std::uint16_t>(id),
                             static_cast<double>(narrow_to_float(value)));
}

ParamValue PluginComponent::plainParamToNormalized(ParamID id, ParamValue plain) noexcept {
  if (id >= kHostParameterCount) return plain;
  return static_cast<double>(plain_to_normalized(static_cast<std::uint16_t>(id), plain));
}

ParamValue PluginComponent::getParamNormalized(ParamID id) noexcept {
  if (id >= kHostParameterCount) return 0.0;
  float normalized = 0.0f;  // also the answer of a poisoned lock
  contain_failure(kResultFalse, [&] {
    engine_->lock.with_lock([&] {
      normalized =
          normalized_from_session(static_cast<std::uint16_t>(id), engine_->state.session());
    });
    return kResultOk;
  });
  return static_cast<double>(normalized);
}

tresult PluginComponent::setParamNormalized(ParamID id, ParamValue value) noexcept {
  if (id >= kHostParameterCount) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const bool ran = engine_->lock.with_lock([&] {
      engine_->state.apply_host_change(static_cast<std::uint16_t>(id), narrow_to_float(value));
    });
    return ran ? kResultOk : kResultFalse;
  });
}

tresult PluginComponent::setComponentHandler(IComponentHandler* handler) noexcept {
  auto incoming = ComPtr<IComponentHandler>::share(handler);
  ComPtr<IComponentHandler> previous;
  // Poisoned: nothing is stored and `incoming` gives its reference back. Either
  // way the handlers are released here, after the slot's lock was let go.
  return contain_failure(kResultFalse, [&] {
    handler_slot_->lock.with_lock(
        [&] { previous = std::exchange(handler_slot_->handler, std::move(incoming)); });
    return kResultOk;
  });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  try {
    auto link = std::make_shared<editor::EditorHostLink>(
        engine_, handler_slot_, std::make_shared<ostrel::ZenityFileDialog>());
    return editor::create_plugin_view(std::move(link));
  } catch (...) {
    return nullptr;
  }
}

// ----- IUnitInfo -----

int32 PluginComponent::getUnitCount() noexcept {
  return static_cast<int32>(kUnits.size());
}

tresult PluginComponent::getUnitInfo(int32 index, UnitInfo* info) noexcept {
  if (!below(index, kUnits.size()) || info == nullptr) return kInvalidArgument;
  const UnitEntry& unit = kUnits[static_cast<std::size_t>(index)];
  info->id = unit.id;
  info->parentUnitId = unit.parent;
  copy_to_string128(unit.name, info->name);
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
  if (!find_unit(id)) return kInvalidArgument;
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

// ----- IProcessContextRequirements -----

uint32 PluginComponent::getProcessContextRequirements() noexcept {
  return kNeedTransportState | kNeedProjectTimeMusic;
}

// ----- creation -----

tresult create_component(const char* iid, void** obj, PluginEngineServices services) noexcept {
  PluginComponent* component = nullptr;
  try {
    component = new PluginComponent(std::move(services));
  } catch (...) {
    return kOutOfMemory;
  }
  // The query adds the caller's reference; dropping the creation reference then
  // leaves exactly that one, or destroys the component when the face is missing.
  const tresult result = component->query_interface(iid, obj);
  component->release();
  return result;
}

}  // namespace tamblin::plugin
