// The render of a hosted instance: a chunk validated as a whole, cut into sub-blocks
// no longer than the prepared block and short enough for the parameter queues, and one
// process call per sub-block with its parameter changes, events, context and buses.
// Everything it touches was reserved at creation or preparation.

#include <algorithm>
#include <cmath>
#include <limits>

#include "com/component_handler.h"
#include "com/events.h"
#include "com/outputevents.h"
#include "com/outputparams.h"
#include "com/params.h"
#include "runtime/automation.h"
#include "runtime/capture.h"
#include "runtime/eventinput.h"
#include "runtime/midiinput.h"
#include "runtime/midimapping.h"
#include "vst3/abi/com_object.h"
#include "vst3host/hosted_plugin.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

constexpr double kMinTempo = 20.0;
constexpr double kMaxTempo = 400.0;
constexpr double kDefaultTempo = 120.0;
// Extra queues editor edits may claim beyond those of lanes and controllers.
constexpr std::size_t kEditQueueAllowance = 128;
// Restarts that end an offline bounce: reload, I/O change, latency change.
constexpr std::uint32_t kBounceRestarts = kReloadComponent | kIoChanged | kLatencyChanged;

template <class E>
std::unexpected<Vst3HostError> fail(E e) {
  return std::unexpected(Vst3HostError{std::move(e)});
}

// A rate that is not a number fails the first comparison, and infinity fails the second.
bool usable_rate(double rate) noexcept {
  return rate > 0.0 && std::isfinite(rate);
}

// Tempo into 20..400 BPM; one that is not a number is the default.
double clamp_tempo(double tempo) noexcept {
  return std::isnan(tempo) ? kDefaultTempo : std::clamp(tempo, kMinTempo, kMaxTempo);
}

// Checks what a clock source reports. Such a position is refused as a whole, while the values of a
// plain transport are repaired in clock_position.
bool position_valid(const ClockPosition& p) noexcept {
  if (!(p.tempo > 0.0) || !std::isfinite(p.tempo) || !std::isfinite(p.project_quarters) ||
      p.numerator <= 0 || p.denominator <= 0)
    return false;
  // The bar must start at or before the position: with the position at 9.5 quarters, a bar at 8.0
  // passes and one at 10.0 does not. The negated comparisons here and for the cycle fail for
  // anything unordered, and a cycle of zero length is refused too.
  if (p.bar_position &&
      (!std::isfinite(*p.bar_position) || !(*p.bar_position <= p.project_quarters)))
    return false;
  if (p.cycle && (!std::isfinite(p.cycle->first) || !std::isfinite(p.cycle->second) ||
                  !(p.cycle->first < p.cycle->second)))
    return false;
  return true;
}

ProcessContext context_of(const ClockPosition& p, double rate) noexcept {
  ProcessContext c{};
  c.sampleRate = rate;
  c.projectTimeSamples = p.project_samples;
  c.projectTimeMusic = p.project_quarters;
  c.tempo = p.tempo;
  c.timeSigNumerator = p.numerator;
  c.timeSigDenominator = p.denominator;
  // These three fields are filled for every position. The optional ones get their flag only
  // together with their value, so the plug-in never sees a zero marked as valid.
  c.state = kProjectTimeMusicValid | kTempoValid | kTimeSigValid;
  if (p.playing) c.state |= kPlaying;
  if (p.bar_position) {
    c.barPositionMusic = *p.bar_position;
    c.state |= kBarPositionValid;
  }
  if (p.cycle) {
    c.cycleStartMusic = p.cycle->first;
    c.cycleEndMusic = p.cycle->second;
    // A cycle that is present is reported as both valid and active; there is no state for one that
    // is set but switched off.
    c.state |= kCycleValid | kCycleActive;
  }
  if (p.continuous_time) {
    c.continousTimeSamples = *p.continuous_time;
    c.state |= kContTimeValid;
  }
  return c;
}

}  // namespace

std::expected<void, Vst3HostError> HostedPlugin::bounce(std::span<float> left,
                                                        std::span<float> right,
                                                        std::optional<HostTransport> transport) {
  RenderRequest request;
  if (transport) request.clock = *transport;
  return render(request, StereoIo{left, right, std::nullopt});
}

std::expected<void, Vst3HostError> HostedPlugin::bounce(std::span<float> left,
                                                        std::span<float> right) {
  return bounce(left, right, std::nullopt);
}

std::expected<void, Vst3HostError> HostedPlugin::render(const RenderRequest& request, StereoIo io) {
  // An instance with a requested bus layout cannot be rendered through this stereo entry point.
  if (std::holds_alternative<BusLayoutRequest>(layout_.mode))
    return fail(Vst3HostError::PlanarEntryPointRequired{});
  // The shorter channel sets the length: 512 and 480 samples render 480, and the rest of the
  // longer one is left alone.
  const std::uint64_t frames = std::min(io.left.size(), io.right.size());
  const bool capturing = capture_.phase != OutputCaptureState::Phase::None;
  // Capture starts empty for each chunk and is emptied again when the chunk fails, so no output of
  // a half-rendered chunk can be read as complete.
  if (capturing) reset_event_capture(capture_);
  auto rendered = render_chunk(request, io, frames);
  if (!capturing) return rendered;
  if (!rendered) {
    reset_event_capture(capture_);
    return rendered;
  }
  return finish_event_capture_block(capture_, frames);
}

std::expected<void, Vst3HostError> HostedPlugin::render_chunk(const RenderRequest& request,
                                                              StereoIo& io, std::uint64_t frames) {
  if (auto ok = check_prepared(); !ok) return ok;
  ComponentHandler& h = handler();

  // Everything the caller supplied is checked before the first process call.
  const LaneView lanes(request.automation);
  if (auto ok = validate_lanes(lanes, frames, automation_lane_limit_); !ok)
    return fail(Vst3HostError::Parameters{std::move(ok.error())});
  HostEventList& events = HostEventList::of(event_list_.get());
  const EventInputState event_state{processing_, h.io_generation() == prepared_io_generation_,
                                    event_inputs_.has_value(), event_input_infos_, prepared_rate_};
  if (auto ok = validate_event_input(event_state, events, request, frames); !ok) return ok;
  auto controllers = map_controllers(midi_mapping_.get(), h.midi_mapping_generation(),
                                     request.controllers, frames, lanes);
  if (!controllers) return std::unexpected(std::move(controllers.error()));
  // An empty chunk still goes through the checks above, so bad automation, events or controllers
  // are reported even then.
  if (frames == 0) return {};  // nothing processed, the editor's edits stay queued
  if (io.sidechain) {
    if (auto ok = check_sidechain(*io.sidechain, frames); !ok) return ok;
  }
  // Compares the generation the controllers were mapped under with the current one. It is asked
  // before and after each process call, because the plug-in can change its mapping while the chunk
  // runs. Without mapped controllers a change does not matter.
  const auto mapping_changed = [&] {
    return controllers->mapped && controllers->generation != h.midi_mapping_generation();
  };

  // Edits are taken from the handler only after all checks above have passed, so a refused chunk
  // leaves them where they are.
  pending_edits_->collect(h);
  HostParameterChanges& parameters = HostParameterChanges::of(parameter_changes_.get());
  ProcessClockSource* clock = nullptr;
  if (const auto* source = std::get_if<ProcessClockSource*>(&request.clock)) clock = *source;
  const std::uint64_t block = std::min<std::uint64_t>(prepared_block_, buffers_.max_block());

  // Each pass handles the frames from start to end and the next one begins at end. With 1000
  // frames, a block of 512 and no cuts, the passes are 0..512 and 512..1000. The cuts and then the
  // clock may only bring end closer.
  for (std::uint64_t start = 0, end = 0; start < frames; start = end) {
    end = start + std::min(block, frames - start);
    end = automation_cut(lanes, start, end);
    end = controller_cut(controllers->changes, start, end);
    // Without progress the loop would never finish, so an empty sub-block is treated as a broken
    // invariant.
    if (end <= start) broken_invariant("a nonempty host chunk");
    auto position = clock_position(request.clock, start, end - start);
    if (!position) return std::unexpected(std::move(position.error()));
    // The clock may cover fewer frames than offered: 100 out of 512 makes the next sub-block start
    // at 100. Everything below uses this final end, so no queue or event list may be filled before
    // it is known.
    end = start + position->frames;

    // The queues are reused by each sub-block, and points left from the last one would be sent
    // twice.
    parameters.clear();
    if (!write_automation(parameters, lanes, start, end))
      return fail(Vst3HostError::Parameters{ParameterQueueError::QueueUnavailable{}});
    auto controller_queues = write_controllers(parameters, controllers->changes, start, end);
    if (!controller_queues) return std::unexpected(std::move(controller_queues.error()));
    // Editor edits go out with the first sub-block only, after lanes and controllers have claimed
    // their queues. The last argument is the queue limit: 3 controller queues and 2 lanes allow 3
    // + 2 + 128 = 133.
    if (start == 0)
      pending_edits_->deliver(parameters, lanes, controllers->changes, end,
                              *controller_queues + lanes.size() + kEditQueueAllowance);
    if (auto ok = fill_notes(events, request.notes, frames, start, end, clock); !ok) return ok;
    // Asked as late as possible before the plug-in sees controllers that were translated with the
    // old mapping.
    if (mapping_changed()) return fail(Vst3HostError::MidiMappingChanged{});
    if (request.routed) {
      if (auto ok = route_events(events, *request.routed, start, end); !ok) return ok;
    }

    const std::size_t n = end - start;
    std::optional<SidechainInput> side;
    if (io.sidechain) side = sidechain_slice(*io.sidechain, start, end);
    const auto left = io.left.subspan(start, n);
    const auto right = io.right.subspan(start, n);
    const BoundBuses bound = buffers_.bind(left, right, n, side ? &*side : nullptr);
    auto processed = process_call(*position, start, n, bound);
    // Output is copied back only after a successful call. When a later sub-block fails, the
    // earlier ones have already reached the caller's buffers.
    if (processed) buffers_.copy_back(left, right, n);
    // Done before the error return, so routed events do not stay in the list after a failed call.
    if (request.routed) events.clear();
    if (!processed) return processed;
    if (mapping_changed()) return fail(Vst3HostError::MidiMappingChanged{});
  }
  return {};
}

std::expected<void, Vst3HostError> HostedPlugin::process_call(const ClockPosition& position,
                                                              std::uint64_t start,
                                                              std::size_t frames,
                                                              const BoundBuses& buses) {
  // Repeated for each sub-block, since a restart can be requested between two process calls.
  if (auto ok = check_prepared(); !ok) return ok;
  CaptureBlock output;
  if (capture_.phase != OutputCaptureState::Phase::None) {
    auto opened = open_capture_block(capture_, start, frames);
    if (!opened) return std::unexpected(std::move(opened.error()));
    output = *opened;
  }
  // Where the capture takes nothing, the plug-in still gets somewhere to write.
  OutputParameterChanges* dropped_parameters = nullptr;
  OutputEventList* dropped_events = nullptr;
  if (output.parameters == nullptr) {
    OutputParameterChanges& list = OutputParameterChanges::of(dropped_parameters_.get());
    // When the list cannot be opened, the pointer stays null and the plug-in gets no output list
    // of this kind.
    if (list.open(start, frames)) {
      dropped_parameters = &list;
      output.parameters = dropped_parameters_.get();
    }
  }
  if (output.events == nullptr) {
    OutputEventList& list = OutputEventList::of(dropped_events_.get());
    if (list.open(start, frames)) {
      dropped_events = &list;
      output.events = dropped_events_.get();
    }
  }
  ProcessContext context = context_of(position, prepared_rate_);
  ProcessData data{};
  data.processMode = offline_ ? kOffline : kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = static_cast<int32>(frames);
  data.numInputs = buses.num_inputs;
  data.numOutputs = buses.num_outputs;
  data.inputs = buses.inputs;
  data.outputs = buses.outputs;
  // The input pointers stay null when there is nothing to deliver, here and for events, so the
  // plug-in is not handed an empty list.
  if (HostParameterChanges::of(parameter_changes_.get()).in_use() > 0)
    data.inputParameterChanges = parameter_changes_.get();
  data.outputParameterChanges = output.parameters;
  if (HostEventList::of(event_list_.get()).count() > 0) data.inputEvents = event_list_.get();
  data.outputEvents = output.events;
  data.processContext = &context;
  const tresult r = processor_->process(&data);
  // The throwaway lists are reset before the result is looked at, so a failing call leaves them
  // ready for the next one too.
  if (dropped_parameters != nullptr) dropped_parameters->reset();
  if (dropped_events != nullptr) dropped_events->reset();
  if (r != kResultOk) return fail(Vst3HostError::AbiCallFailed{"IAudioProcessor::process", r});
  // A restart the plug-in requested while processing fails the call at once.
  return check_prepared();
}

// The order decides which error the caller sees: a restart during an offline bounce, then an
// instance that is not processing, then an I/O change. The I/O change is named after what has to
// be prepared again, with event inputs before captured event outputs before audio.
std::expected<void, Vst3HostError> HostedPlugin::check_prepared() const noexcept {
  const ComponentHandler& h = handler();
  if (offline_ && (h.pending_restart_flags() & kBounceRestarts) != 0)
    return fail(Vst3HostError::BounceLayoutChanged{});
  if (!processing_) return fail(Vst3HostError::SharedProcessorUnavailable{});
  if (h.io_generation() == prepared_io_generation_) return {};
  if (event_inputs_) return fail(Vst3HostError::EventInputsNeedPreparation{});
  if (capture_.phase != OutputCaptureState::Phase::None && capture_.captures_events())
    return fail(Vst3HostError::EventOutputsNeedPreparation{});
  return fail(Vst3HostError::AudioLayoutNeedsPreparation{});
}

std::expected<ClockPosition, Vst3HostError> HostedPlugin::clock_position(
    const ProcessClock& clock, std::uint64_t offset, std::uint64_t frames) const {
  // A null source pointer does not fail; it falls through to the default transport below.
  if (const auto* source = std::get_if<ProcessClockSource*>(&clock); source && *source) {
    auto position = (*source)->position(offset, frames);
    if (!position) return position;
    // A source may answer for fewer frames than asked but not for none or more. The render loop
    // relies on this to move forward and to stay within the prepared block.
    if (position->frames > frames || position->frames == 0)
      return fail(Vst3HostError::ClockOverrun{position->frames, offset, frames});
    if (!position_valid(*position)) return fail(Vst3HostError::InvalidClockPosition{offset});
    return position;
  }
  HostTransport t;
  if (const auto* transport = std::get_if<HostTransport>(&clock))
    t = *transport;
  else
    t = HostTransport{prepared_rate_, kDefaultTempo, 0, 0.0, 4, 4, false};
  t.tempo = clamp_tempo(t.tempo);
  t.numerator = std::max(t.numerator, 1);
  t.denominator = std::max(t.denominator, 1);
  // A musical position that is not a number is sent as the start of the song.
  if (!std::isfinite(t.position_quarters)) t.position_quarters = 0.0;
  // The transport describes the start of the chunk, so later sub-blocks move it on by their
  // offset.
  if (offset > 0) {
    constexpr auto kMaxSamples = std::numeric_limits<std::int64_t>::max();
    // The sum is made in 128 bits and capped, so a position near the end of the 64-bit range stays
    // at the maximum instead of wrapping to a negative one.
    const __int128 samples = static_cast<__int128>(t.position_samples) + offset;
    t.position_samples = samples > kMaxSamples ? kMaxSamples : static_cast<std::int64_t>(samples);
    // The prepared rate wins over the transport's own. If neither is usable, the musical position
    // stays where it is and only the sample position moves.
    const double rate = usable_rate(prepared_rate_)  ? prepared_rate_
                        : usable_rate(t.sample_rate) ? t.sample_rate
                                                     : 0.0;
    // At 120 BPM and 48000 Hz an offset of 24000 adds (120 / 60) * (24000 / 48000) = 1 quarter.
    if (rate > 0.0)
      t.position_quarters += (clamp_tempo(t.tempo) / 60.0) * (static_cast<double>(offset) / rate);
  }
  ClockPosition p;
  p.tempo = t.tempo;
  p.project_samples = t.position_samples;
  p.project_quarters = t.position_quarters;
  p.numerator = t.numerator;
  p.denominator = t.denominator;
  p.playing = t.playing;
  p.frames = frames;
  return p;
}

bool HostedPlugin::bounce_still_valid() const {
  const ComponentHandler& h = handler();
  const std::uint32_t pending = h.pending_restart_flags();
  if (!processing_ || h.io_generation() != prepared_io_generation_) return false;
  if ((pending & (kReloadComponent | kIoChanged)) != 0) return false;
  // A pending latency change ends the bounce only while replacement_ is null; the reload and I/O
  // changes above end it in either case.
  return replacement_ != nullptr || (pending & kLatencyChanged) == 0;
}

std::uint32_t HostedPlugin::latency_samples() const {
  return processor_->getLatencySamples();
}

// Switches processing off and on without deactivating the component, so buses, setup and buffers
// stay as prepared. An instance that is not processing only loses its captured events.
void HostedPlugin::restart_processing() {
  if (capture_.phase != OutputCaptureState::Phase::None) reset_event_capture(capture_);
  if (processing_) {
    processor_->setProcessing(0);
    processor_->setProcessing(1);
  }
}

// The mapping is stamped with the current generation. Since prepare moves that generation whenever
// it really prepares, the mapping has to be made after it. A table that is refused leaves the
// previous mapping in place.
std::expected<void, Vst3HostError> HostedPlugin::prepare_midi_mapping(
    std::span<const MidiMappingEntry> table) {
  auto mapping = MidiControllerMapping::create(table, handler().midi_mapping_generation());
  if (!mapping) return std::unexpected(std::move(mapping.error()));
  midi_mapping_ = std::make_unique<MidiControllerMapping>(std::move(*mapping));
  return {};
}

std::expected<CompletedOutput, Vst3HostError> HostedPlugin::completed_output() const {
  return read_completed_output(capture_, prepared_rate_);
}

}  // namespace vst3host
