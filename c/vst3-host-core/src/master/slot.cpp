// The session engine's record of the running master insert.

#include "com/component_handler.h"
#include "master/master_bundle.h"

namespace vst3host {

MasterInsertSlot::MasterInsertSlot(SharedPlugin plugin, ReplacementPlan plan) noexcept
    : plan_(std::move(plan)), plugin_(std::move(plugin)) {}

std::expected<MasterInsertSlot, Vst3HostError> load_master_insert_slot(MasterInsert opened,
                                                                       std::uint32_t sample_rate) {
  HostedPlugin& instance = *opened.plugin;
  // Read directly: the instance is not shared yet.
  vst3::abi::IEditController* controller = instance.controller();
  // A normalized value from 0.5 upwards means bypassed. Without a controller the insert counts as
  // active.
  const bool bypass =
      controller != nullptr && controller->getParamNormalized(kMasterBypassParameter) >= 0.5;
  auto plan = instance.replacement_plan();
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Read before the capture, so the stored generation is never newer than the stored state. A
  // change landing in between still shows as a different generation later.
  const std::uint32_t generation = instance.handler().parameter_values_generation();
  auto captured = plan->source->capture_state();
  if (!captured) return std::unexpected(std::move(captured.error()));
  std::optional<std::uint32_t> preset = plan->source->active_preset();

  // Hands the instance over to shared ownership, so `instance` is not used past this line. The
  // plan is moved only now because its source was needed for the capture and the preset.
  MasterInsertSlot slot(SharedPlugin(std::move(opened.plugin)), std::move(*plan));
  slot.active_preset_ = preset;
  slot.state_text_ = std::move(captured->component);
  slot.latency_ = opened.latency;
  slot.parameter_generation_ = generation;
  slot.sample_rate_ = sample_rate;
  slot.bypass_ = bypass;
  return slot;
}

std::expected<MasterInsertSlot, Vst3HostError> MasterInsertSlot::load(
    std::uint32_t sample_rate, const std::optional<std::string>& saved_text) {
  // The same chunk length by which MasterInsertProcessor splits its blocks, so the two must change
  // together.
  const ProcessConfig config{static_cast<double>(sample_rate), kMasterChunkFrames, false};
  auto opened = open_master_insert(kMasterHostName, config, saved_text);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return load_master_insert_slot(std::move(*opened), sample_rate);
}

std::uint32_t MasterInsertSlot::current_parameter_generation() const noexcept {
  return ComponentHandler::of(plan_.handler.get()).parameter_values_generation();
}

// True only if the saved text changed. On a failed capture nothing is updated, not even the
// generation, so the caller can try again.
std::expected<bool, Vst3HostError> MasterInsertSlot::refresh(std::uint32_t generation) {
  // Through the replacement source: capturing never holds up an audio block.
  auto captured = plan_.source->capture_state();
  if (!captured) return std::unexpected(std::move(captured.error()));
  parameter_generation_ = generation;
  // The generation is already stored, so an unchanged state counts as seen. Bypass and preset keep
  // their values.
  if (captured->component == state_text_) return false;
  const std::optional<double> bypass = plugin_.param_value(kMasterBypassParameter);
  // A parameter that cannot be read counts as not bypassed.
  bypass_ = bypass && *bypass >= 0.5;
  active_preset_ = plan_.source->active_preset();
  state_text_ = std::move(captured->component);
  return true;
}

// bypass_ is not set from `on`; refresh takes it from what the plug-in reports. If set_param
// fails, the slot stays as it was.
std::expected<void, Vst3HostError> MasterInsertSlot::set_bypass(bool on) {
  if (auto set = plugin_.set_param(kMasterBypassParameter, on ? 1.0 : 0.0); !set) return set;
  auto refreshed = refresh(current_parameter_generation());
  if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  return {};
}

// Each call makes a processor with silent delay rings of its own, while the plug-in instance is
// shared.
std::unique_ptr<MasterInsertProcessor> MasterInsertSlot::processor() const {
  return std::make_unique<MasterInsertProcessor>(plugin_, latency_);
}

}  // namespace vst3host
