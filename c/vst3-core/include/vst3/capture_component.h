#pragma once
// The component base of a capturing plug-in: the shared base with the six capture
// parameters as its host parameter table, their shown and typed texts, one held slot
// per parameter for automation that reached a block whose engine lock was busy, and
// the block road of a product whose engine sits under one poison lock and takes note
// events in and out. The product still reads and writes the values (read_parameter,
// write_parameter) and says how its engine renders a block.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "base/poison_mutex.h"
#include "vst3/abi/component_base.h"
#include "vst3/abi/host_events.h"
#include "vst3/capture_parameters.h"
#include "vst3/transport.h"

namespace vst3 {

// The most note events a block takes from the host and gives back.
inline constexpr std::size_t kCaptureBlockEvents = 256;

// One block as a capture product's engine renders it; points into the host's and the
// component's memory and lives only during the call.
struct CaptureBlock {
  std::span<const float> in_left;   // empty: no input
  std::span<const float> in_right;  // empty: no input
  std::span<float> out_left;
  std::span<float> out_right;
  std::span<const HostMidiEvent> midi_in;
  std::span<HostMidiEvent> midi_out;  // room for the events the engine sends
  TransportSnapshot transport;
};

template <class C, abi::ComponentFaceSet Faces = abi::ComponentFaceSet::kStandard>
class CaptureComponentBase : public abi::ComponentBase<C, Faces> {
  using Base = abi::ComponentBase<C, Faces>;

 public:
  static constexpr std::span<const abi::ParameterRow> kParameterRows = kCaptureParameterRows;

  // [any thread]
  std::string parameter_text(std::uint16_t id, double value) const {
    return capture_parameter_text(id, value);
  }
  std::optional<double> parse_parameter_text(std::uint16_t id, std::string_view text) const {
    return parse_capture_parameter_text(id, text);
  }

 protected:
  CaptureComponentBase() = default;
  ~CaptureComponentBase() = default;

  // The block under an engine try-lock: held parameter values first, then the block's
  // own, each through `apply(id, value)`; while processing, `render(const
  // CaptureBlock&)` answers how many note events it wrote, which go to the host. A
  // missed lock passes the input through (silence while not processing) and holds
  // the block's parameter values for the next block that gets it, so automation is
  // late, not lost. [audio thread]
  template <class Apply, class Render>
  abi::tresult capture_block(abi::ProcessData& data, base::PoisonMutex& engine_lock,
                             Apply&& apply, Render&& render) {
    if (!this->block_fits(data)) return abi::kInvalidArgument;
    const auto apply_changes = [&] {
      held_parameters_.apply(apply);
      abi::for_each_last_point(data.inputParameterChanges, kCaptureParameterCount, apply);
    };
    if (data.numSamples == 0) {
      if (engine_lock.try_with_lock(apply_changes) != base::PoisonMutex::Attempt::Ran)
        held_parameters_.hold(data.inputParameterChanges);
      return abi::kResultOk;
    }
    const auto buses = abi::build_block_buses(data, this->input_bus_active_);
    if (!buses) return buses.error();
    const bool silent = !(this->processing_ && this->active_);
    bool rendered = false;
    const auto attempt = engine_lock.try_with_lock([&] {
      apply_changes();
      if (silent) return;
      this->scratch_lock_.try_with_lock([&] {
        CaptureBlock block;
        block.transport = abi::transport_from_context(data.processContext);
        const std::size_t in_count = abi::read_host_events(data.inputEvents, events_in_);
        const std::size_t n = buses->frames;
        if (buses->has_input) std::tie(block.in_left, block.in_right) = this->scratch_input(*buses);
        block.out_left = std::span<float>(buses->output_left, n);
        block.out_right = std::span<float>(buses->output_right, n);
        block.midi_in = std::span<const HostMidiEvent>(events_in_.data(), in_count);
        block.midi_out = events_out_;
        const std::size_t out_count = std::min<std::size_t>(render(block), events_out_.size());
        abi::mark_silent_channels(*buses);
        abi::write_host_events(data.outputEvents,
                               std::span<const HostMidiEvent>(events_out_.data(), out_count),
                               block.transport);
        rendered = true;
      });
    });
    if (attempt != base::PoisonMutex::Attempt::Ran) held_parameters_.hold(data.inputParameterChanges);
    if (rendered) return abi::kResultOk;
    if (silent) {
      abi::clear_block_output(*buses);
    } else {
      abi::pass_through_block(*buses);
    }
    return abi::kResultOk;
  }

  HeldCaptureParameterChanges held_parameters_;

 private:
  std::array<HostMidiEvent, kCaptureBlockEvents> events_in_{};   // under scratch_lock_
  std::array<HostMidiEvent, kCaptureBlockEvents> events_out_{};  // under scratch_lock_
};

}  // namespace vst3
