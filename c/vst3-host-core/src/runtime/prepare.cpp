// Bringing a hosted instance from created to processing for a rate and block, and back.

#include <cmath>

#include "com/component_handler.h"
#include "runtime/capture.h"
#include "runtime/topology.h"
#include "vst3host/hosted_plugin.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

std::unexpected<Vst3HostError> call_failed(std::string_view call, tresult status) {
  return std::unexpected(Vst3HostError{Vst3HostError::AbiCallFailed{call, status}});
}

}  // namespace

// Undoes a preparation in the reverse of its order: processing ends before the component is
// deactivated. Each flag guards its own call, so this can run twice or on a preparation that
// stopped halfway, and what the plug-in returns is not looked at.
void HostedPlugin::stop_processing() {
  if (processing_) {
    processor_->setProcessing(0);
    processing_ = false;
  }
  if (active_) {
    component_->setActive(0);
    active_ = false;
  }
}

std::expected<void, Vst3HostError> HostedPlugin::prepare(double rate,
                                                         std::uint64_t requested_block) {
  // A refused rate returns before anything is stopped, so an instance that is already running
  // keeps its old preparation.
  if (!std::isfinite(rate) || rate < kMinSampleRate || rate > kMaxSampleRate)
    return std::unexpected(Vst3HostError{
        Vst3HostError::InvalidAudioConfiguration{"invalid rate " + format_rate(rate)}});
  const std::uint32_t block = clamp_block(requested_block);
  ComponentHandler& h = handler();
  // The running preparation is kept when the new block fits into it and the rates differ by less
  // than 0.5. Prepared at 44100 and 512, a request for 44100.4 and 256 changes nothing, and the
  // stored rate and block stay 44100 and 512; a request for 44100.5 prepares again.
  if (active_ && processing_ && std::fabs(prepared_rate_ - rate) < 0.5 &&
      block <= prepared_block_ && prepared_io_generation_ == h.io_generation())
    return {};

  // The MIDI controller mapping belongs to the old preparation.
  h.bump_midi_mapping_generation();
  // Buses and setup may only change while the component is inactive, so the stop has to come
  // before prepare_stopped.
  stop_processing();
  if (capture_.phase != OutputCaptureState::Phase::None) reset_event_capture(capture_);
  auto prepared = prepare_stopped(rate, block);
  // prepare_stopped can return an error after it has activated the component or started
  // processing; this brings the instance back to stopped.
  if (!prepared) stop_processing();
  return prepared;
}

std::expected<void, Vst3HostError> HostedPlugin::prepare_stopped(double rate, std::uint32_t block) {
  ComponentHandler& h = handler();
  // A plug-in may announce an I/O change from any thread while this runs; comparing
  // the generation before negotiation with the one after setProcessing catches it.
  const std::uint32_t io_before = h.io_generation();
  IComponent* component = component_.get();
  IAudioProcessor* processor = processor_.get();

  AudioBusSlots slots;
  BusCounts counts;
  auto* requested = std::get_if<BusLayoutRequest>(&layout_.mode);
  // The default layout gives its slots here, before activation. A requested layout gives only bus
  // counts now, and its slots are read once the component is active.
  if (requested == nullptr) {
    auto negotiated = negotiate_default_buses(component, processor,
                                              std::get<BusLayout::Default>(layout_.mode).sidechain);
    if (!negotiated) return std::unexpected(std::move(negotiated.error()));
    slots = std::move(*negotiated);
  } else {
    auto negotiated = negotiate_requested_buses(component, processor, *requested);
    if (!negotiated) return std::unexpected(std::move(negotiated.error()));
    counts = *negotiated;
  }

  ProcessSetup setup{offline_ ? kOffline : kRealtime, kSample32, static_cast<int32>(block), rate};
  if (const tresult r = processor->setupProcessing(&setup); r != kResultOk)
    return call_failed("setupProcessing", r);

  if (requested == nullptr) {
    if (auto ok = activate_default_buses(component, slots); !ok) return ok;
  } else {
    if (auto ok = activate_requested_buses(component, *requested); !ok) return ok;
  }
  if (!event_inputs_) {
    // Without configured event inputs this is done without a result to check, whereas the
    // configured buses below must activate or the preparation fails.
    activate_first_event_input(component);
  } else if (auto ok = activate_event_buses(component, BusDirection::Input, event_inputs_->buses);
             !ok) {
    return ok;
  }
  if (capture_.captures_events()) {
    if (auto ok = activate_event_buses(component, BusDirection::Output,
                                       capture_.config.event_output_buses);
        !ok)
      return ok;
  }

  // kNotImplemented counts as success here and for setProcessing(1), but not for setupProcessing.
  if (const tresult r = component->setActive(1); r != kResultOk && r != kNotImplemented)
    return call_failed("setActive(1)", r);
  // Set right after the call, so that a failure in any later step makes stop_processing deactivate
  // the component.
  active_ = true;

  if (requested != nullptr) {
    auto confirmed = confirm_requested_buses(component, processor, *requested, counts);
    if (!confirmed) return std::unexpected(std::move(confirmed.error()));
    slots = std::move(*confirmed);
  }
  if (capture_.captures_events()) {
    auto buses =
        read_event_buses(component, BusDirection::Output, &capture_.config.event_output_buses);
    if (!buses) return std::unexpected(std::move(buses.error()));
    if (auto stored = store_event_output_buses(capture_, std::move(*buses)); !stored) return stored;
  }
  if (event_inputs_) {
    auto buses = read_event_buses(component, BusDirection::Input, &event_inputs_->buses);
    if (!buses) return std::unexpected(std::move(buses.error()));
    event_input_infos_ = std::move(*buses);
  }
  // The generation from before negotiation is stored, not the current one, so a change announced
  // during preparation leaves the two unequal.
  prepared_io_generation_ = io_before;

  if (buffers_.slots() != slots) buffers_.build(slots, block);
  buffers_.resize(block);

  if (const tresult r = processor->setProcessing(1); r != kResultOk && r != kNotImplemented)
    return call_failed("setProcessing(1)", r);
  processing_ = true;

  // Checked only after processing_ is set, so the stop in prepare also sends setProcessing(0). The
  // rate and block below are recorded only for a preparation that passed.
  if (h.io_generation() != io_before)
    return std::unexpected(Vst3HostError{Vst3HostError::AudioLayoutNeedsPreparation{}});
  prepared_rate_ = rate;
  prepared_block_ = block;
  return {};
}

std::expected<std::uint32_t, Vst3HostError> HostedPlugin::ensure_prepared() {
  ComponentHandler& h = handler();
  const auto latency_flag = static_cast<std::uint32_t>(kLatencyChanged);
  const bool latency_changed = (h.clear_restart_flags(latency_flag) & latency_flag) != 0;
  if (latency_changed || !processing_) {
    // Clearing both flags first keeps prepare from taking its shortcut for an unchanged rate and
    // block, which would leave the latency change unhandled.
    stop_processing();
    if (auto prepared = prepare(prepared_rate_, prepared_block_); !prepared) {
      stop_processing();
      // Kept pending so that the next call prepares again.
      h.set_restart_flags(latency_flag);
      return std::unexpected(std::move(prepared.error()));
    }
  }
  return processor_->getLatencySamples();
}

}  // namespace vst3host
