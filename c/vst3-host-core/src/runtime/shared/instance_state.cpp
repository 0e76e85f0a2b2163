// What the session engine changes on a running instance besides rendering it: a saved
// state applied in place, a parameter set from the host, and the plan of an equivalent
// instance.

#include <algorithm>
#include <cmath>

#include "com/component_handler.h"
#include "runtime/automation.h"
#include "runtime/midimapping.h"
#include "vst3/abi/text.h"
#include "vst3host/hosted_plugin.h"

namespace vst3host {

using namespace vst3::abi;

std::expected<void, Vst3HostError> HostedPlugin::apply_saved_state(const SavedPluginState& record) {
  auto state = decode_saved_state(descriptor_.uid, record, false);
  if (!state) return std::unexpected(std::move(state.error()));
  if (!state->component && (!state->controller || !separate_)) return {};
  if (std::holds_alternative<BusLayoutRequest>(layout_.mode))
    return std::unexpected(Vst3HostError{Vst3HostError::RestoreNeedsReplacement{}});

  ComponentHandler& h = handler();
  const std::size_t reported_before = h.queued_edit_count();
  // What was prepared from the old state (a controller mapping, event buses) is stale
  // once the plug-in has taken the new one; the generations stay moved on failure too.
  h.bump_midi_mapping_generation();
  if (event_inputs_) h.bump_io_generation();
  if (kept_) kept_->drop();
  if (auto applied = apply_plugin_state(*state, component_.get(), controller_.get(), separate_);
      !applied)
    return applied;
  // Edits reported before the state arrived describe the old state; those reported
  // while it was applied describe the new one and stay, in order.
  pending_edits_->clear();
  h.discard_edits(reported_before);
  return {};
}

std::expected<void, Vst3HostError> HostedPlugin::set_param_normalized(std::uint32_t id,
                                                                      double value) {
  // A value that is not a number would reach the plug-in as a valid one.
  const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  if (controller_) {
    const tresult r = controller_->setParamNormalized(id, v);
    if (r != kResultOk && r != kNotImplemented)
      return std::unexpected(Vst3HostError{Vst3HostError::AbiCallFailed{"setParamNormalized", r}});
  }
  pending_edits_->push(HostEdit{v, id, 0});
  if (kept_) kept_->drop();
  return {};
}

std::expected<ReplacementPlan, Vst3HostError> HostedPlugin::replacement_plan() {
  String128 name{};
  if (const tresult r = host_app_->getName(name); r != kResultOk)
    return std::unexpected(
        Vst3HostError{Vst3HostError::AbiCallFailed{"IHostApplication::getName", r}});
  ReplacementPlan plan;
  plan.descriptor = descriptor_;
  plan.host_name = string128_to_utf8(name);
  plan.layout = layout_;
  plan.event_inputs = event_inputs_;
  plan.output_capture = capture_.config;
  if (midi_mapping_) {
    const auto entries = midi_mapping_->entries();
    plan.midi_mapping.assign(entries.begin(), entries.end());
  }
  plan.sample_rate = prepared_rate_;
  plan.max_block = prepared_block_;
  plan.offline = offline_;
  plan.source = replacement_source();
  plan.handler = handler_;
  return plan;
}

}  // namespace vst3host
