#include "plugin/abi/plugin_component.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "fx/mixbus/param_table.h"
#include "nattle/infra/plugin_state.h"
#include "nattle/model/param_text.h"
#include "nattle/model/program_json.h"
#include "plugin/abi/audio.h"
#include "plugin/abi/automation.h"
#include "plugin/abi/editor_bridge.h"
#include "plugin/abi/plugin_view.h"
#include "shell/editor/frame_editor.h"
#include "vst3/abi/block_road.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/text.h"

namespace nattle::plugin {

using namespace vst3::abi;

namespace {

struct Unit {
  const char* name;
  UnitID parent;
  ProgramListID list;
};
constexpr Unit kUnits[] = {{"Nattle", kNoParentUnitId, kFactoryProgramList},
                           {"Tone", 0, kNoProgramListId},
                           {"Dynamic EQ", 0, kNoProgramListId},
                           {"Dynamics", 0, kNoProgramListId},
                           {"Colour", 0, kNoProgramListId},
                           {"Stereo", 0, kNoProgramListId},
                           {"Limiter", 0, kNoProgramListId}};
constexpr std::int32_t kUnitCount = std::int32_t(std::size(kUnits));

// Six factory sounds per genre, in program order.
constexpr const char* kGenres[] = {"Pop",   "Rock",  "Club", "Beats",      "Soul",  "Acoustic",
                                   "Score", "Heavy", "Jazz", "Electronic", "Drums", "Repair"};
static_assert(std::size(kGenres) * 6 == fx::mixbus::kFactoryCount);

// Sections Tone..Limit are units 1..6; parameters of no section sit in the root.
UnitID section_unit(fx::mixbus::MixSection section) {
  return section == fx::mixbus::MixSection::Global ? 0 : UnitID(section) + 1;
}

bool known_program(ProgramListID list, int32 program) {
  return list == kFactoryProgramList && program >= 0 && program < int32(fx::mixbus::kFactoryCount);
}

bool is_host_parameter(ParamID id) {
  return id < fx::mixbus::kParamCount;
}

// The program change's steps: program n of the list sits at n / 71.
constexpr double kLastProgram = double(fx::mixbus::kFactoryCount - 1);

// Program n's normalized value, the smallest float at or above n / 71: a host that takes
// the program back by truncating the value times 71 (Ardour does, in single precision)
// finds n, and so does rounding. n above 71 is 71.
float program_position(std::uint64_t program) {
  const double n = std::min(double(program), kLastProgram);
  float position = float(n / kLastProgram);
  // The float nearest n / 71 may lie just below it, where truncation finds n - 1.
  if (double(position) * kLastProgram < n) position = std::nextafter(position, 2.0f);
  return position;
}

// The program a normalized value selects: the nearest step (not finite: the first).
std::uint64_t program_of(double normalized) {
  const double v = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
  return std::uint64_t(std::lround(v * kLastProgram));
}

constexpr int kPublishAttempts = 64;

// Factory sound `index` into the selected version of the published program, keeping
// Input and Bypass, as the editor's library loads it: one read-modify-publish that
// retries while the audio thread writes its automation back.
bool load_factory_program(ProgramMailbox& mailbox, std::uint64_t index) {
  const std::optional<Scene> scene = Scene::from_factory(index);
  if (!scene) return false;
  for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
    const ProgramMailbox::Read read = mailbox.read_blocking();
    Program program = read.program;
    program.apply_to_selected(*scene);
    if (!program.is_valid()) return false;
    if (mailbox.try_publish(read.version, program)) return true;
    std::this_thread::yield();
  }
  return false;
}

// The plug-in state document of a program; empty for a program that has none.
std::vector<std::uint8_t> state_document(const Program& program) {
  const auto text = encode_state(program);
  if (!text) return {};
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

// A saved state, or the bare program text that earlier builds of this plug-in saved
// (hosts keep those in their sessions).
std::optional<Program> read_state(std::span<const std::uint8_t> payload) {
  if (auto state = decode_state(payload)) return *state;
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto bare = program_from_json(text);
  if (bare && bare->is_valid()) return *bare;
  return std::nullopt;
}

// The host's log is the standard error of its process.
constexpr const char* kRefusedStateLine =
    "Nattle: the saved state could not be read; the sound its parameters show plays on\n";

}  // namespace

LockedEngine::LockedEngine()
    : channel(1 << 16, 256, 1024),
      processor(std::make_unique<MixProcessor>(shared, channel, double(kStartRate))),
      scratch_left(kMaxBlockFrames, 0.0f),
      scratch_right(kMaxBlockFrames, 0.0f) {}

std::span<const ParameterRow> parameter_rows() {
  static const std::array<ParameterRow, fx::mixbus::kParamCount + 1> rows = [] {
    std::array<ParameterRow, fx::mixbus::kParamCount + 1> out{};
    // A host shows these until it reads the instance: the values a new instance starts with.
    const Program start = initial_program();
    for (unsigned id = 0; id < fx::mixbus::kParamCount; ++id) {
      const fx::mixbus::ParamInfo info = fx::mixbus::param_info(id);
      // The table's names and unit texts are literals, so their bytes end in a zero.
      out[id] = ParameterRow{info.name.data(),
                             info.name.data(),
                             unit_text(id).data(),
                             info.is_switch() ? 1 : 0,
                             double(start.normalized_value(id)),
                             id == fx::mixbus::kBypass ? kCanAutomate | kIsBypass : kCanAutomate,
                             1.0,
                             section_unit(info.section)};
    }
    // A host lists program list 0 as its presets once one parameter of the root unit
    // is flagged as the program change.
    out[kProgramChangeParameter] = ParameterRow{
        "Program",    "Program", "", int32(kLastProgram), 0.0, kIsProgramChange | kIsList,
        kLastProgram, 0};
    return out;
  }();
  return rows;
}

PluginComponent::PluginComponent()
    : engine_(std::make_shared<LockedEngine>()),
      host_(std::make_shared<HostBridges>()),
      host_road_(handler_slot(), {.capacity = kHostEditCapacity,
                                  .overflow = vst3::abi::HostEditRules::Overflow::DropOldest,
                                  .merge_performs = false,
                                  .initial_room = kHostEditInitialRoom}) {}

PluginComponent::~PluginComponent() {
  stop_and_release();
}

tresult PluginComponent::process_block(ProcessData& data) {
  if (!block_fits(data)) return kInvalidArgument;
  const std::int32_t frames = data.numSamples;
  std::optional<BlockBuses> buses;
  if (frames > 0) {
    const auto built = build_block_buses(data, input_bus_active_.load());
    if (!built) return built.error();
    buses = *built;
  }
  LockedEngine& e = *engine_;
  tresult result = kResultOk;
  const auto attempt = e.lock.try_with_lock([&] {
    MixProcessor& engine = *e.processor;
    engine.prepare_block(data.processMode != kRealtime);
    // A program chosen in the host's preset box arrives here as well as at the
    // controller; it applies from the block's start, before the automation.
    if (const auto program = last_point_of(data.inputParameterChanges, kProgramChangeParameter))
      engine.load_factory_sound(program_of(*program));
    AutomationLanes lanes =
        collect_automation_lanes(data.inputParameterChanges, engine.program(), frames);
    if (buses && output_bus_active_.load()) {
      result =
          process_audio_block(*buses, e.scratch_left, e.scratch_right, {frames, lanes, engine});
    } else {
      // No frames, or no output to write: the values still land.
      lanes.apply_remaining(engine);
      if (buses) clear_block_output(*buses);
    }
    engine.publish();
  });
  if (attempt != base::PoisonMutex::Attempt::Ran) {
    if (buses) clear_block_output(*buses);
    return kResultFalse;
  }
  return result;
}

bool PluginComponent::set_host_rate(std::uint32_t hz) {
  auto rebuilt = std::make_unique<MixProcessor>(engine_->shared, engine_->channel, double(hz));
  // The rate moves only with the engine: a broken lock keeps both as they were.
  if (!engine_->lock.with_lock([&] { engine_->processor = std::move(rebuilt); })) return false;
  rate_.store(hz, std::memory_order_relaxed);
  return true;
}

void PluginComponent::processing_stopped() {
  // Never waits: while the lock is busy or broken the engine keeps what it has.
  (void)engine_->lock.try_with_lock([&] { engine_->processor->sync_program(); });
}

tresult PluginComponent::setActive(TBool state) noexcept {
  if (state == 0 || active_.load()) return ComponentBase::setActive(state);
  return contain_failure(kResultFalse, [&] {
    if (!engine_->lock.with_lock([&] { engine_->processor->sync_program(); })) return kResultFalse;
    return ComponentBase::setActive(state);
  });
}

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> payload) {
  const auto program = read_state(payload);
  if (!program) return kInvalidArgument;
  if (!engine_->shared.mailbox().publish(*program)) return kInvalidArgument;
  return restore_under(engine_->lock, [&] {
    engine_->processor->sync_program();
    return true;
  });
}

tresult PluginComponent::save_payload(std::vector<std::uint8_t>& payload) {
  payload = state_document(engine_->shared.mailbox().read_blocking().program);
  return payload.empty() ? kResultFalse : kResultOk;
}

std::string PluginComponent::parameter_text(std::uint16_t id, double normalized) {
  if (id == kProgramChangeParameter)
    return std::string(fx::mixbus::factory_recipes()[program_of(normalized)].name);
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(id);
  return format_value_text(id, info.from_normalized(narrow_to_float(normalized)));
}

std::optional<double> PluginComponent::parse_parameter_text(std::uint16_t id,
                                                            const std::string& text) {
  if (id == kProgramChangeParameter) {
    const auto recipes = fx::mixbus::factory_recipes();
    for (std::size_t i = 0; i < recipes.size(); ++i)
      if (recipes[i].name == text) return double(program_position(i));
    return std::nullopt;
  }
  const auto plain = parse_value_text(id, text);
  if (!plain) return std::nullopt;
  return double(fx::mixbus::param_info(id).to_normalized(*plain));
}

double PluginComponent::plain_value(std::uint16_t id, double normalized) noexcept {
  if (id == kProgramChangeParameter) return double(program_of(normalized));
  return fx::mixbus::param_info(id).from_normalized(narrow_to_float(normalized));
}

double PluginComponent::normalized_value(std::uint16_t id, double plain) noexcept {
  if (id == kProgramChangeParameter) {
    // Below the first program (or not a number) is the first, beyond the last the last.
    if (!(plain >= 0.0)) return 0.0;
    return std::round(plain) >= kLastProgram
               ? 1.0
               : double(program_position(std::uint64_t(std::round(plain))));
  }
  return fx::mixbus::param_info(id).to_normalized(narrow_to_float(plain));
}

void PluginComponent::read_parameter(std::uint16_t id, float& value) {
  const Program program = engine_->shared.mailbox().read_blocking().program;
  if (id == kProgramChangeParameter) {
    // The factory sound the selected version was loaded from, else the list's first.
    value = program_position(program.selected_scene().preset.value_or(0));
    return;
  }
  value = program.normalized_value(id);
}

bool PluginComponent::write_parameter(std::uint16_t id, float value) {
  if (id == kProgramChangeParameter) {
    if (load_factory_program(engine_->shared.mailbox(), program_of(value))) tell_host_every_value();
    return true;
  }
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(id);
  (void)engine_->shared.mailbox().set_plain_value(id, info.from_normalized(value));
  return true;
}

// The host chose a program in its preset box and holds none of the 40 values the sound
// brings; a host that does not read them back (Ardour) would go on showing, automating
// and saving the old ones. They are told here, in the host's own call on its ui thread:
// performEdit needs none of the host's locks, while a restart request is served under
// the host's process lock, which Ardour holds around this very call.
void PluginComponent::tell_host_every_value() {
  if (host_->terminated()) return;
  const Program program = engine_->shared.mailbox().read_blocking().program;
  for (std::uint32_t id = 0; id < fx::mixbus::kParamCount; ++id) {
    host_road_.begin_edit(id);
    host_road_.perform_edit(id, program.normalized_value(id));
    host_road_.end_edit(id);
  }
}

tresult PluginComponent::note_restore(tresult result, bool restore) noexcept {
  const bool refused = result != kResultOk;
  // Only a restore ends an earlier refusal: a host may copy the component's state into
  // the controller right after refusing, and the notice must stay.
  if (!refused && !restore) return result;
  // A host restores the component and the controller from one session: the second
  // refusal of the same state adds no line.
  if (engine_->shared.set_state_refused(refused)) (void)std::fputs(kRefusedStateLine, stderr);
  return result;
}

tresult PluginComponent::setState(IBStream* stream) noexcept {
  return note_restore(ComponentBase::setState(stream), true);
}

tresult PluginComponent::setComponentState(IBStream* stream) noexcept {
  return note_restore(ComponentBase::setComponentState(stream), false);
}

tresult PluginComponent::setBusArrangements(SpeakerArrangement* inputs, int32 num_ins,
                                            SpeakerArrangement* outputs, int32 num_outs) noexcept {
  if (inputs == nullptr || outputs == nullptr || num_ins != 1 || num_outs != 1) return kResultFalse;
  if (outputs[0] != kStereo) return kResultFalse;
  return ComponentBase::setBusArrangements(inputs, num_ins, outputs, num_outs);
}

tresult PluginComponent::getParamStringByValue(ParamID id, ParamValue value, TChar* text) noexcept {
  if (!std::isfinite(value)) return kInvalidArgument;
  return ComponentBase::getParamStringByValue(id, value, text);
}

tresult PluginComponent::getParamValueByString(ParamID id, TChar* text,
                                               ParamValue* value) noexcept {
  if (!(is_host_parameter(id) || id == kProgramChangeParameter) || text == nullptr ||
      value == nullptr)
    return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const auto decoded = string128_to_utf8_strict(text);
    if (!decoded) return kResultFalse;
    const auto parsed = parse_parameter_text(std::uint16_t(id), *decoded);
    if (!parsed) return kResultFalse;
    *value = *parsed;
    return kResultOk;
  });
}

tresult PluginComponent::setParamNormalized(ParamID id, ParamValue value) noexcept {
  if (!std::isfinite(value)) return kInvalidArgument;
  return ComponentBase::setParamNormalized(id, value);
}

ParamValue PluginComponent::normalizedParamToPlain(ParamID id, ParamValue value) noexcept {
  return is_host_parameter(id) || id == kProgramChangeParameter
             ? ComponentBase::normalizedParamToPlain(id, value)
             : 0.0;
}

ParamValue PluginComponent::plainParamToNormalized(ParamID id, ParamValue plain) noexcept {
  return is_host_parameter(id) || id == kProgramChangeParameter
             ? ComponentBase::plainParamToNormalized(id, plain)
             : 0.0;
}

int32 PluginComponent::getUnitCount() noexcept {
  return kUnitCount;
}

tresult PluginComponent::getUnitInfo(int32 index, UnitInfo* info) noexcept {
  if (index < 0 || index >= kUnitCount || info == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const Unit& unit = kUnits[index];
    info->id = index;
    info->parentUnitId = unit.parent;
    copy_to_string128(unit.name, info->name);
    info->programListId = unit.list;
    return kResultOk;
  });
}

tresult PluginComponent::selectUnit(UnitID id) noexcept {
  if (id < 0 || id >= kUnitCount) return kInvalidArgument;
  selected_unit_ = id;
  return kResultOk;
}

tresult PluginComponent::getProgramListInfo(int32 index, ProgramListInfo* info) noexcept {
  if (index != 0 || info == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    info->id = kFactoryProgramList;
    copy_to_string128("Nattle", info->name);
    info->programCount = int32(fx::mixbus::kFactoryCount);
    return kResultOk;
  });
}

tresult PluginComponent::getProgramName(ProgramListID list, int32 program, TChar* name) noexcept {
  if (!known_program(list, program) || name == nullptr) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    copy_to_string128(fx::mixbus::factory_recipes()[std::size_t(program)].name, name);
    return kResultOk;
  });
}

tresult PluginComponent::getProgramInfo(ProgramListID list, int32 program, CString attribute,
                                        TChar* value) noexcept {
  if (list != kFactoryProgramList || attribute == nullptr || value == nullptr)
    return kInvalidArgument;
  if (!known_program(list, program)) return kInvalidArgument;
  // By length and bytes: a longer id that begins with a known one is unknown.
  const std::string_view id(attribute);
  return contain_failure(kResultFalse, [&] {
    if (id == "Category") {
      copy_to_string128(kGenres[program / 6], value);
      return kResultOk;
    }
    if (id != "OrvathActivePreset" || program != 0) return kResultFalse;
    const auto match = engine_->shared.mailbox().read_blocking().program.matching_factory_preset();
    copy_to_string128(match ? std::to_string(*match) : std::string("-1"), value);
    return kResultOk;
  });
}

tresult PluginComponent::programDataSupported(ProgramListID list) noexcept {
  return list == kFactoryProgramList ? kResultTrue : kResultFalse;
}

tresult PluginComponent::getProgramData(ProgramListID list, int32 program,
                                        IBStream* data) noexcept {
  if (list != kFactoryProgramList || data == nullptr) return kInvalidArgument;
  if (!known_program(list, program)) return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    Program sound = initial_program();
    sound.apply_to_selected(*Scene::from_factory(std::uint64_t(program)));
    const std::vector<std::uint8_t> payload = state_document(sound);
    if (payload.empty()) return kResultFalse;
    return write_state_payload(data, payload, kMaxStateBytes);
  });
}

tresult PluginComponent::initialize(FUnknown* context) noexcept {
  host_->set_terminated(false);
  return ComponentBase::initialize(context);
}

tresult PluginComponent::terminate() noexcept {
  // The flag first: a gesture arriving from here on is dropped, never queued.
  host_->set_terminated(true);
  const tresult result = ComponentBase::terminate();
  (void)contain_failure(kResultOk, [&] {
    host_->flush_edits();  // terminated: each bridge empties its queue unsent
    return kResultOk;
  });
  return result;
}

tresult PluginComponent::setComponentHandler(IComponentHandler* handler) noexcept {
  return ComponentBase::setComponentHandler(host_->terminated() ? nullptr : handler);
}

tresult PluginComponent::getState(IBStream* stream) noexcept {
  (void)contain_failure(kResultOk, [&] {
    host_->flush_edits();
    return kResultOk;
  });
  return ComponentBase::getState(stream);
}

ParamValue PluginComponent::getParamNormalized(ParamID id) noexcept {
  if (is_host_parameter(id)) {
    (void)contain_failure(kResultOk, [&] {
      host_->flush_edits();
      return kResultOk;
    });
  }
  return ComponentBase::getParamNormalized(id);
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  if (host_->terminated()) return nullptr;
  try {
    return create_plugin_view(engine_, handler_slot(), host_);
  } catch (...) {
    return nullptr;
  }
}

tresult create_component(const char* iid, void** obj) noexcept {
  return PluginComponent::create(iid, obj);
}

IPluginFactory* create_plugin_factory() noexcept {
  editor_constructor().install(&editor::make_runner_app);
  IPluginFactory* factory = create_single_class_factory(
      kClassRecord, [](FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
  // A host is never handed a null factory: without memory for one the process ends.
  if (factory == nullptr) broken_invariant("out of memory for the plug-in factory");
  return factory;
}

}  // namespace nattle::plugin
