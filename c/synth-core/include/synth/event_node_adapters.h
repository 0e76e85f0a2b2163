#pragma once
// The adapters of the event-driven control nodes: the single sample-and-hold, the
// sample-and-hold bank (up to 32 lanes) and the trigger delay (up to 32 channels). They
// read the node's inputs and controls in catalog order, step the bank kernels and
// write the outputs; their frames, note-start hooks and checkpoint copies run on the
// audio thread and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "synth/node_conventions.h"
#include "synth/sample_hold_bank.h"
#include "synth/trigger_delay.h"

namespace synth {

// One entry per input port in catalog order: whether the port has a source. Missing
// entries count as unconnected.
using InputBindings = std::span<const bool>;

struct SampleHoldNode {
  float held = 0.0f;
  GateEdge trigger;

  // [audio thread] inputs: value, trigger; output: the held value.
  void process_frame(std::span<const float> inputs, std::span<float> outputs) noexcept;
  void copy_from_checkpoint(const SampleHoldNode& other) noexcept { *this = other; }
};

class SampleHoldBankAdapter {
 public:
  // [worker] Count 0 is 1, capped at 32. Lanes start at their defaults and
  // the kernel uninitialised, so the first frame loads every reset value.
  SampleHoldBankAdapter(std::uint8_t lane_count, InputBindings bindings) noexcept;

  // [audio thread] Controls: "Reset hold bank on note", then six per lane. Inputs:
  // clock, reset, enable, then signal, clock, reset per lane. Outputs: any_sampled,
  // any_tracking, then raw, value, sampled, tracking per lane. An empty control slice
  // is a broken invariant.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs) noexcept;
  // [audio thread] With "Reset hold bank on note" set, the next frame loads every
  // lane's reset value.
  void restart_on_note(std::span<const float> controls) noexcept;
  // [audio thread] The whole state; another count or other bindings abort.
  void copy_from_checkpoint(const SampleHoldBankAdapter& other) noexcept;
  // [audio thread] A new program's cables: which inputs are bound, as at construction;
  // the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;

  // [audio thread] The binary64 render path: binary64 signals through the kernel's
  // binary64 frame, lane controls rounded to binary32 as in the binary32 path. At least
  // 3 inputs and one control.
  void process_frame_wide(std::span<const double> inputs, std::span<const double> controls,
                          std::span<double> outputs) noexcept;
  void process_frame_wide(std::span<const double> inputs, std::span<const float> controls,
                          std::span<double> outputs) noexcept;
  // [audio thread] Voice start: every lane's edges low; the next frame loads the reset
  // values.
  void reset() noexcept;

  std::uint8_t lane_count() const noexcept { return lane_count_; }
  const SampleHoldBank& kernel() const noexcept { return kernel_; }

 private:
  template <typename P>
  std::size_t read_lanes(std::span<const P> controls) noexcept;
  template <typename P>
  void wide_frame(std::span<const double> in, std::span<const P> c, std::span<double> out) noexcept;

  std::uint8_t lane_count_ = 1;
  std::array<SampleHoldLaneParams, kSampleHoldLanes> lanes_{};
  bool reset_connected_ = false;
  std::array<bool, kSampleHoldLanes> clock_connected_{};
  std::array<bool, kSampleHoldLanes> lane_reset_connected_{};
  SampleHoldBank kernel_;
  SampleHoldInputs<float> frame_{};
  SampleHoldOutputs<float> results_{};
  SampleHoldInputs<double> wide_frame_{};
  SampleHoldOutputs<double> wide_results_{};
};

class TriggerDelayAdapter {
 public:
  // [worker] The rate as the kernel clamps it; count 0 is 1, capped at 32.
  TriggerDelayAdapter(float sample_rate, std::uint8_t channel_count,
                      InputBindings bindings) noexcept;

  // [audio thread] Controls: coupling, "Reset bank on note", then six per channel.
  // Inputs: reset, enable, then trigger, delay offset, width offset per channel.
  // Outputs: any_busy, any_event, then gate, event, busy per channel. Fewer than two
  // controls is a broken invariant.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs) noexcept;
  // [audio thread] With "Reset bank on note" set, every job is cancelled and every
  // trigger level cleared.
  void restart_on_note(std::span<const float> controls) noexcept;
  void copy_from_checkpoint(const TriggerDelayAdapter& other) noexcept;
  // [audio thread] A new program's cables: which inputs are bound, as at construction;
  // the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;

  std::uint8_t channel_count() const noexcept { return channel_count_; }
  const TriggerDelayBank& kernel() const noexcept { return kernel_; }

 private:
  std::uint8_t channel_count_ = 1;
  std::array<TriggerDelayChannelParams, kTriggerDelayChannels> channels_{};
  bool reset_connected_ = false;
  std::array<bool, kTriggerDelayChannels> trigger_connected_{};
  TriggerDelayBank kernel_;
  TriggerDelayInputs frame_{};
  TriggerDelayOutputs results_{};
};

// The text a control block of the wrong size stops with.
inline constexpr const char* kControlStorageMismatch =
    "compiled node control storage matches its catalog";

}  // namespace synth
