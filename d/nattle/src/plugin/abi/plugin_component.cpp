#include "plugin/abi/plugin_component.h"

#include <array>
#include <string_view>

#include "fx/mixbus/param_table.h"
#include "nattle/model/param_text.h"
#include "nattle/model/program_json.h"
#include "plugin/abi/audio.h"
#include "plugin/abi/automation.h"
#include "vst3/abi/block_road.h"

namespace nattle::plugin {

using namespace vst3::abi;

LockedEngine::LockedEngine()
    : channel(1 << 16, 256, 1024),
      processor(std::make_unique<MixProcessor>(shared, channel, double(kStartRate))),
      scratch_left(kMaxBlockFrames, 0.0f),
      scratch_right(kMaxBlockFrames, 0.0f) {}

std::span<const ParameterRow> parameter_rows() {
  static const std::array<ParameterRow, fx::mixbus::kParamCount> rows = [] {
    std::array<ParameterRow, fx::mixbus::kParamCount> out{};
    // A host shows these until it reads the instance: the values a new instance starts with.
    const Program start = initial_program();
    for (unsigned id = 0; id < out.size(); ++id) {
      const fx::mixbus::ParamInfo info = fx::mixbus::param_info(id);
      // The table's names and unit texts are literals, so their bytes end in a zero.
      out[id] = ParameterRow{info.name.data(),
                             info.name.data(),
                             unit_text(id).data(),
                             info.is_switch() ? 1 : 0,
                             double(start.normalized_value(id)),
                             id == fx::mixbus::kBypass ? kCanAutomate | kIsBypass : kCanAutomate};
    }
    return out;
  }();
  return rows;
}

PluginComponent::PluginComponent() : engine_(std::make_shared<LockedEngine>()) {}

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
  rate_.store(hz, std::memory_order_relaxed);
  auto rebuilt = std::make_unique<MixProcessor>(engine_->shared, engine_->channel, double(hz));
  return engine_->lock.with_lock([&] { engine_->processor = std::move(rebuilt); });
}

void PluginComponent::processing_stopped() {
  engine_->lock.with_lock([&] { engine_->processor->sync_program(); });
}

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> payload) {
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  const auto program = program_from_json(text);
  if (!program || !program->is_valid()) return kInvalidArgument;
  if (!engine_->shared.mailbox().publish(*program)) return kInvalidArgument;
  return restore_under(engine_->lock, [&] {
    engine_->processor->sync_program();
    return true;
  });
}

tresult PluginComponent::save_payload(std::vector<std::uint8_t>& payload) {
  const std::string text = program_to_json(engine_->shared.mailbox().read_blocking().program);
  payload.assign(text.begin(), text.end());
  return payload.empty() ? kInvalidArgument : kResultOk;
}

std::string PluginComponent::parameter_text(std::uint16_t id, double normalized) {
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(id);
  return format_value_text(id, info.from_normalized(narrow_to_float(normalized)));
}

std::optional<double> PluginComponent::parse_parameter_text(std::uint16_t id,
                                                            const std::string& text) {
  const auto plain = parse_value_text(id, text);
  if (!plain) return std::nullopt;
  return double(fx::mixbus::param_info(id).to_normalized(*plain));
}

double PluginComponent::plain_value(std::uint16_t id, double normalized) noexcept {
  return fx::mixbus::param_info(id).from_normalized(narrow_to_float(normalized));
}

double PluginComponent::normalized_value(std::uint16_t id, double plain) noexcept {
  return fx::mixbus::param_info(id).to_normalized(narrow_to_float(plain));
}

void PluginComponent::read_parameter(std::uint16_t id, float& value) {
  value = engine_->shared.mailbox().read_blocking().program.normalized_value(id);
}

bool PluginComponent::write_parameter(std::uint16_t id, float value) {
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(id);
  (void)engine_->shared.mailbox().set_plain_value(id, info.from_normalized(value));
  return true;
}

tresult create_component(const char* iid, void** obj) noexcept {
  return PluginComponent::create(iid, obj);
}

IPluginFactory* create_plugin_factory() noexcept {
  return create_single_class_factory(
      kClassRecord, [](FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
}

}  // namespace nattle::plugin
