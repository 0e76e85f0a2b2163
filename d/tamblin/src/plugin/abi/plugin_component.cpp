/*
 * Connects the host's processing, parameter and unit calls to one engine behind a lock that can be
 * poisoned. Control calls wait for that lock, while the audio call only tries it, so a block never
 * stalls behind the editor or a state restore. Parameter changes from a block that found the lock
 * busy are parked in `held_` and applied by the next block that gets it. Parameter indexes and
 * parameter ids are the same numbers, from 0 up to kHostParameterCount.
 */
#include "plugin/abi/plugin_component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/abi/units.h"
#include "ostrel/hosting/picker_threads.h"
#include "shell/editor/embedded/plugin_view.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "tamblin/host_parameters.h"
#include "tamblin/plugin_state_blob.h"
#include "vst3/abi/text.h"

namespace tamblin::plugin {

using namespace vst3::abi;

namespace {

// Indexes compare as unsigned, so a negative one is "above" every limit.
bool below(int32 index, std::size_t limit) noexcept {
  return static_cast<std::uint32_t>(index) < limit;
}

// Components alive in this module: when the last one goes, a host may unload the
// module, so no file-picker thread may outlive it.
std::atomic<std::size_t> g_live_components{0};

}  // namespace

// The count rises only after the engine was built. If building throws, neither this body nor the
// destructor runs, so the count stays balanced.
PluginComponent::PluginComponent(PluginEngineServices services)
    : engine_(make_plugin_engine(kPluginStartRate, std::move(services))) {
  g_live_components.fetch_add(1, std::memory_order_acq_rel);
}

PluginComponent::~PluginComponent() {
  stop_and_release();
  // fetch_sub returns the value before the subtraction, so 1 means this was the last live
  // component. With two alive, the first to go sees 2 and leaves the picker threads running.
  if (g_live_components.fetch_sub(1, std::memory_order_acq_rel) == 1) ostrel::end_picker_threads();
}

// ----- state -----

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> payload) {
  const auto restored = restore_plugin_state(*engine_, payload);
  if (restored) return kResultOk;
  // A payload that cannot be decoded is the caller's bad argument; any other failure is reported
  // as a plain refusal.
  return restored.error().kind == StateCallError::Kind::Decode ? kInvalidArgument : kResultFalse;
}

tresult PluginComponent::save_payload(std::vector<std::uint8_t>& payload) {
  auto saved = save_plugin_state(*engine_);
  if (!saved) return kResultFalse;  // poisoned, or the session could not be written
  payload = std::move(*saved);
  return kResultOk;
}

// ----- IAudioProcessor -----

bool PluginComponent::set_host_rate(std::uint32_t hz) {
  return engine_->lock.with_lock([&] { engine_->state.set_host_sample_rate(hz); });
}

void PluginComponent::processing_stopped() {
  engine_->lock.with_lock([&] { engine_->state.processing_stopped(); });
}

// Handles one audio block without waiting: check the block, map its buses, then apply controls and
// render under the engine lock. Past the bus check the call reports success even when nothing
// could be rendered, and the output is then cleared instead.
tresult PluginComponent::process_block(ProcessData& data) {
  if (!block_fits(data)) return kInvalidArgument;

  LockedPluginEngine& engine = *engine_;
  if (data.numSamples == 0) {
    // A call that carries only parameters or transport; no buffer is touched.
    const auto attempt =
        engine.lock.try_with_lock([&] { apply_block_controls(engine.state, data); });
    if (attempt == base::PoisonMutex::Attempt::Busy) held_.hold(data.inputParameterChanges);
    return kResultOk;
  }

  // An inactive or stopped component still takes parameter and transport changes, but produces
  // silence.
  const bool runs = active_ && processing_;
  const auto buses = build_block_buses(data, runs && input_bus_active_);
  if (!buses) return buses.error();  // refused: the host's buffers stay as they are

  // Stays false when the component is not running, or when either lock could not be taken; all
  // these cases share the clearing below.
  bool rendered = false;
  const auto attempt = engine.lock.try_with_lock([&] {
    apply_block_controls(engine.state, data);
    if (!runs) return;
    // Taken inside the engine lock and also only tried, so a busy scratch area costs one silent
    // block instead of a wait.
    scratch_lock_.try_with_lock([&] {
      render(engine.state, *buses);
      rendered = true;
    });
  });
  // Only a busy engine lock parks the changes. If just the scratch lock was missed, they have
  // already been applied above, and holding them would apply them a second time in a later block.
  if (attempt == base::PoisonMutex::Attempt::Busy) held_.hold(data.inputParameterChanges);
  if (!rendered) clear_block_output(*buses);
  return kResultOk;
}

void PluginComponent::apply_block_controls(PluginEngineState& engine, const ProcessData& data) {
  // Held changes are older than this block's, so they go first. If a parked change set a parameter
  // to 0.2 and this block sets it to 0.7, 0.7 must win.
  apply_held_changes(engine, held_);
  apply_parameter_changes(engine, data.inputParameterChanges);
  // The context pointer may be null; the engine's transport state is then left as it was.
  if (const ProcessContext* context = data.processContext)
    engine.apply_host_sync((context->state & kPlaying) != 0, context->projectTimeSamples);
}

void PluginComponent::render(PluginEngineState& engine, const BlockBuses& buses) noexcept {
  const std::size_t n = buses.frames;
  const std::span<float> out_left(buses.output_left, n);
  const std::span<float> out_right(buses.output_right, n);
  if (buses.has_input) {
    const auto [in_left, in_right] = scratch_input(buses);
    engine.engine_process(in_left, in_right, out_left, out_right);
  } else {
    // Empty input spans stand for no input; the engine must not read n frames from them.
    engine.engine_process({}, {}, out_left, out_right);
  }
  mark_silent_channels(buses);
}

// ----- IEditController -----

int32 PluginComponent::getParameterCount() noexcept {
  return kHostParameterCount;
}

tresult PluginComponent::getParameterInfo(int32 index, ParameterInfo* info) noexcept {
  if (!below(index, kHostParameterCount) || info == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    // The index doubles as the parameter id, which is why the other calls check ids against the
    // same count.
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
    // The value is applied to a copy of the session, because the host may ask for the text of a
    // value that is not set. The live session stays unchanged, and the lock is held only for the
    // copy, not while the text is formatted.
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
    // Text that is not valid UTF-16 is a bad argument; readable text that does not parse as a
    // value for this parameter gives kResultFalse. `*value` is written only on success.
    if (!decoded) return kInvalidArgument;
    const auto parsed = parse_parameter_text(static_cast<std::uint16_t>(id), *decoded);
    if (!parsed) return kResultFalse;
    *value = static_cast<double>(*parsed);
    return kResultOk;
  });
}

ParamValue PluginComponent::normalizedParamToPlain(ParamID id, ParamValue value) noexcept {
  if (id >= kHostParameterCount) return value;
  // Narrowed to float first, the same precision in which setParamNormalized hands values to the
  // engine, so the displayed plain value matches the one applied.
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
    // with_lock answers false when the lock is poisoned; the change was then not applied, and the
    // host is told so.
    return ran ? kResultOk : kResultFalse;
  });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  try {
    auto link = std::make_shared<editor::EditorHostLink>(
        engine_, handler_slot_, std::make_shared<ostrel::ZenityFileDialog>());
    return editor::create_plugin_view(std::move(link));
  } catch (...) {
    // An exception must not leave this noexcept function, as that would terminate the host's
    // process; null tells the host there is no view.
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

tresult PluginComponent::selectUnit(UnitID id) noexcept {
  if (!find_unit(id)) return kInvalidArgument;
  // The selection is only remembered here; it changes no parameter and does not touch the engine,
  // so no lock is taken.
  selected_unit_ = id;
  return kResultOk;
}

// ----- IProcessContextRequirements -----

uint32 PluginComponent::getProcessContextRequirements() noexcept {
  return kNeedTransportState | kNeedProjectTimeMusic;
}

// ----- creation -----

tresult create_component(const char* iid, void** obj, PluginEngineServices services) noexcept {
  return PluginComponent::create(iid, obj, std::move(services));
}

}  // namespace tamblin::plugin
