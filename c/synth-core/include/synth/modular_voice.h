#pragma once
// One playing voice of a compiled modular program: every node's runtime state, the node
// output lanes, the amplitude envelope, the note's performance values, the tuning and
// pitch glides, the optional gate history and binary64 carrier, the graph output return
// and the voice's own musical clock. The program and the prepared resources are shared by
// all voices. Built on the builder thread (allocates); note starts, resets, parameter
// targets, probes and renders run on the audio thread and allocate nothing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dsp/work_totals.h"
#include "synth/adsr_law.h"
#include "synth/checked_frame.h"
#include "synth/graph_return.h"
#include "synth/input_gathering.h"
#include "synth/modular_mapping.h"
#include "synth/mono_voice_state.h"
#include "synth/node_state.h"
#include "synth/performance_smoothers.h"
#include "synth/pitch_delivery.h"
#include "synth/program.h"
#include "synth/voice_bank.h"
#include "synth/voice_pitch.h"
#include "synth/voice_storage_plan.h"

namespace synth {

// The voice gain's per-output-frame state: the level and velocity-depth smoothers (10 ms)
// and the quick fade (60 dB in 3 ms), all from the host rate taken as 48000 Hz when it is
// not finite.
struct VoiceAmplitude {
  Smoother32 level;
  Smoother32 velocity_depth;
  float fade_gain = 1.0f;
  float fade_factor = 1.0f;
  bool fading = false;

  static VoiceAmplitude create(float host_rate, float level_target, float depth_target) noexcept;
  // (l x e) x (1 + d x (v^2 - 1)) after one step of each smoother; v is the velocity (0
  // when not finite) clamped to 0..1, e the envelope level of this frame. Inlined: every
  // frame of every voice takes it, where a call costs a third of it.
  float gain(float velocity, float envelope_level) noexcept {
    Smoother32& d = velocity_depth;
    d.current = d.current + d.coefficient * (d.target - d.current);
    float v = std::isfinite(velocity) ? velocity : 0.0f;
    v = std::min(std::max(v, 0.0f), 1.0f);
    const float gv = 1.0f + d.current * (v * v - 1.0f);
    Smoother32& l = level;
    l.current = l.current + l.coefficient * (l.target - l.current);
    return (l.current * envelope_level) * gv;
  }
  // One frame of a running fade; true when it has ended (gain at most 0.001).
  bool fade_step() noexcept;
  // gain(velocity, levels[k]) x fade_gain into gains[k] for k < count, bit for bit, with
  // no fade running (fade_gain stays).
  void steady_gains(float velocity, const float* levels, std::size_t count, float* gains) noexcept;
};

// A node of the checked binary64 evaluation failed: its id and why.
struct VoiceNodeFault {
  std::uint32_t node = 0;
  RenderFaultCause cause;
};
using WideFrame = std::expected<std::pair<float, float>, VoiceNodeFault>;

// The source of a checkpoint copy is not a twin: another program or resources (by
// identity) or other host or resource rates (by bit pattern). Nothing was written.
struct CheckpointMismatch {
  friend bool operator==(const CheckpointMismatch&, const CheckpointMismatch&) = default;
};

// One node of a binary64 epoch as planned when the voice is built: its index, its inputs
// and their steps in the voice's planned gathering, its output lanes and its road.
// The nodes whose binary64 frames the planned epoch takes inlined.
enum class InlinedFrame : std::uint8_t { None, Output, Unison };

struct WideNodeStep {
  std::uint64_t node = 0;
  std::uint32_t first_input = 0;  // in the planned values
  std::uint32_t input_count = 0;
  std::uint32_t first_step = 0;  // in the planned steps
  std::uint32_t step_count = 0;
  std::uint64_t first_output = 0;
  std::uint64_t output_count = 0;
  WideRoad road;
  bool clock_connected = false;
  InlinedFrame inlined = InlinedFrame::None;
};

class ModularVoice {
 public:
  // The plan must have one storage row per program node; a plan that asks for transport
  // timing needs the program's compiled timing ("compiled transport metadata").
  // [worker]
  ModularVoice(SharedProgram program, float host_rate, std::uint64_t voice_index,
               const PreparedResources* resources, const VoiceStoragePlan& plan);

  // [audio thread] Key clamped to 127 (its table entry must be positive, else "host
  // accepts only mapped keys"), cents to -9600..9600 (NaN: 0), velocity to 0..1 (NaN: 0).
  // A voice still sounding (or with return frames in flight) starts legato.
  void start_note(std::uint8_t key, float cents, float velocity,
                  const std::optional<std::array<float, 4>>& values);
  // [audio thread] Silent and in its initial state, without rebuilding anything.
  void reset() noexcept;
  // [audio thread] One parameter's smoothing target, marked active.
  void set_parameter_target(std::size_t node, std::size_t parameter, ParameterValue value) noexcept;
  // [audio thread] The current value of a node output and whether it is a binary64 lane.
  std::pair<double, bool> node_output(std::size_t node, std::size_t port) const noexcept;

  // [audio thread] Adds up to min(left, right) output frames into the buffers; stops at
  // the first frame at which the voice is not sounding.
  void render(std::span<float> left, std::span<float> right) noexcept;
  // [audio thread] render() of each sounding voice of `voices` in turn into the same
  // buffers. Runs of four or more polyphonic carrier voices of one program render frame
  // by frame together, node by node across the voices, so that a node kind that runs
  // across voices (the ladder filter) does so: every voice's state and samples, and every
  // output sum (the voices added in their order), bit for bit as render() gives them.
  static void render_voices(std::span<ModularVoice> voices, std::span<float> left,
                            std::span<float> right) noexcept;
  // [audio thread] One internal frame of a voice with a binary64 carrier.
  WideFrame render_wide_epoch(dsp::PhaseMixtureWorkTotals& tally, bool history,
                              bool checked) noexcept;
  // [audio thread] One output frame through the checked node path, the work of the
  // phase-reconstruction nodes added to `tally`. A silent voice writes nothing; a fault
  // leaves the voice part-way through the frame, to be restored from its twin.
  CheckedFrame render_checked_frame(float& left, float& right,
                                    dsp::PhaseMixtureWorkTotals& tally) noexcept;

  // [audio thread] Every value rendering reads or writes, from a twin of the same
  // program, resources and rates, in place; any other difference is a broken invariant.
  std::expected<void, CheckpointMismatch> copy_from_checkpoint(const ModularVoice& source) noexcept;

  // [audio thread] A mapping's entry: for each of `overlay_nodes` (as far as the entry
  // has overlays) the node's outgoing overlay first puts its saved bases back, then the
  // overlays are swapped; then the program references are swapped. Nothing is allocated
  // or freed: the outgoing objects are left in the entry.
  void install_mapping(MappingVoiceEntry& entry,
                       std::span<const std::uint64_t> overlay_nodes) noexcept;
  // The entry fits this voice: it carries `program`, one overlay per overlay node, and
  // every overlay node is a node of both programs, which have this voice's node count.
  bool mapping_fits(const MappingVoiceEntry& entry, std::span<const std::uint64_t> overlay_nodes,
                    const Program& program) const noexcept;
  const Program& program() const noexcept { return *program_; }

  // All sound off for a sounding voice: the gate drops and a quick fade runs.
  void begin_fade() noexcept;

  // --- what the voice bank, pool and monophonic state ask of a voice ---
  // An envelope not idle, or a decimated return's tail still out. Inlined: every frame of
  // every voice asks it.
  bool sounding() const noexcept {
    return amp_envelope_.stage() != AdsrStage::Idle || graph_return_.tail_left() != 0;
  }
  bool key_gated() const noexcept { return note_gate_; }
  bool fading() const noexcept { return amplitude_.fading; }
  void release() noexcept;
  void start(const MonoVoiceStart& s);
  void configure_glide(const MonoControls& controls) noexcept;
  PerformanceSmoothers& smoothers() noexcept { return controls_; }
  bool copy_state_from(const ModularVoice& other) noexcept {
    return copy_from_checkpoint(other).has_value();
  }
  bool same_topology(const ModularVoice& other) const noexcept;
  TransportWindow& transport() noexcept { return transport_; }
  const TransportWindow& transport() const noexcept { return transport_; }
  std::uint32_t oversampling_factor() const noexcept { return factor_; }
  AdsrLaw& envelope() noexcept { return amp_envelope_; }
  VoiceBroadcastState& broadcast_state() noexcept { return broadcast_; }

  // Readings for tests and the host.
  const VoicePitch& pitch() const noexcept { return pitch_; }
  VoicePitch& pitch() noexcept { return pitch_; }
  const VoiceAmplitude& amplitude() const noexcept { return amplitude_; }
  const std::vector<NodeState>& nodes() const noexcept { return nodes_; }
  std::vector<NodeState>& nodes() noexcept { return nodes_; }
  float velocity() const noexcept { return velocity_; }
  std::uint64_t note_serial() const noexcept { return note_serial_; }
  bool serial_valid() const noexcept { return serial_valid_; }
  bool rendered_since_note() const noexcept { return rendered_since_note_; }
  bool advances_clock() const noexcept { return advances_clock_; }
  const WideCarrier* wide_carrier() const noexcept { return carrier_.get(); }
  // Where the delayed lines write this frame: the carrier's history head, else the
  // binary32 ring's cursor, else 0.
  std::uint64_t history_head() const noexcept {
    if (carrier_) return wide_head_;
    return gate_history_ ? gate_history_->cursor : 0;
  }
  const GraphReturn& graph_return() const noexcept { return graph_return_; }

 private:
  template <bool Mono, bool Timed>
  void render_frames(std::span<float> left, std::span<float> right) noexcept;
  // The envelope and amplitude steps of up to `count` sounding frames, as render's frames
  // take them one by one: frame k's gain (fade included) into gains[k]. Stops after the
  // frame at which the envelope goes idle or a fade ends; whether a fade ended.
  struct FrameGains {
    std::size_t frames = 0;
    bool faded = false;
  };
  FrameGains frame_gains(float* gains, std::size_t count) noexcept;
  // The frames of a legacy return a block at a time, added into left and right: a block's
  // gains first (so its length), then `graph(sub_left, sub_right, m)` writes its m frames'
  // sub-samples (sub_left[k][0 .. factor_); the rest of each row stays 0), then the return,
  // until the voice ends or the buffers are done. Nothing in the graph reads the envelope,
  // the gain or the return.
  template <typename Graph>
  void legacy_blocks(LegacyReturn& legacy, std::span<float> left, std::span<float> right,
                     Graph&& graph) noexcept;
  // One frame of the graph: its factor_ sub-samples of each side, unchecked (`tally` is
  // left as it is).
  template <bool Mono, bool Timed>
  void graph_subsamples(float* sub_left, float* sub_right,
                        dsp::PhaseMixtureWorkTotals& tally) noexcept;
  template <bool Mono, bool Timed>
  CheckedFrame checked_frame(float& left, float& right,
                             dsp::PhaseMixtureWorkTotals& tally) noexcept;
  // With `tally` the nodes run their checked frames and the first fault ends the frame.
  template <bool Timed>
  std::optional<VoiceNodeFault> internal_frame(float frequency, const std::array<float, 4>& values,
                                               dsp::PhaseMixtureWorkTotals* tally) noexcept;
  template <bool Timed>
  void gather(std::size_t index, const ExecutableNode& node, float frequency, float gate,
              std::span<float> inputs) const noexcept;
  template <bool History>
  WideFrame wide_epoch(dsp::PhaseMixtureWorkTotals& tally, bool checked) noexcept;
  struct WideEpochFrame;
  struct WideEpoch;
  // An epoch's work before its nodes (the performance signals into `signals`, their
  // settled values where `signals_settled`), its performance lanes, and its work after them.
  template <bool History>
  WideEpochFrame begin_wide_epoch(std::array<double, 4>& signals,
                                  bool signals_settled = false) noexcept;
  std::array<double, 8> performance_lanes(const WideEpochFrame& e,
                                          const std::array<double, 4>& signals) const noexcept;
  template <bool History>
  std::pair<float, float> end_wide_epoch(const WideEpochFrame& e) noexcept;
  // A lockstep epoch's beginning (unchecked, no history; the plan holds); the frame that
  // process_wide_frame reads only with `frames`.
  void begin_lockstep_epoch(WideEpoch& epoch, dsp::PhaseMixtureWorkTotals& tally,
                            bool frames) noexcept;
  // A planned step's gathered inputs (and whether its controls changed) and its outputs.
  template <bool History>
  std::span<double> planned_wide_inputs(const WideEpochFrame& e, const WideNodeStep& step,
                                        bool& changed) noexcept;
  std::span<double> planned_wide_outputs(const WideNodeStep& step) noexcept;
  // Lockstep rendering: at most kLockstepVoices voices a group, each a polyphonic carrier
  // voice without history whose program is planned, all of one program.
  static constexpr std::size_t kLockstepVoices = 16;
  // Fewer voices in lockstep cost more than alone: the frame-by-frame order costs the
  // runtime more than a part-filled vector saves.
  static constexpr std::size_t kLockstepLeast = 4;
  bool lockstep_ready() noexcept;
  bool lockstep_with(const ModularVoice& first) const noexcept;
  bool has_lane_nodes() const noexcept;
  struct LockstepBlock;
  // Sub-sample k of one epoch of every voice of `group` (voice v's record in epochs[v]),
  // into sub_left[v][k] and sub_right[v][k]; `block` was taken for the group or a larger
  // one this block.
  static void lockstep_epoch(std::span<ModularVoice* const> group, WideEpoch* epochs,
                             LockstepBlock& block, dsp::PhaseMixtureWorkTotals& tally,
                             float* const sub_left[], float* const sub_right[],
                             std::uint32_t k) noexcept;
  // The group's voices (at least two, all lockstep_with the first) rendered into left and
  // right, their epochs side by side, the same bits as each voice's render. [audio thread]
  struct LockstepRun;
  static void render_lockstep(std::span<ModularVoice* const> group, std::span<float> left,
                              std::span<float> right) noexcept;
  // The epoch's nodes in order, through the plan or (another program) the layout; the
  // first fault ends the frame.
  template <bool History>
  std::optional<VoiceNodeFault> planned_wide_nodes(const WideEpochFrame& e,
                                                   const WideFrameContext& frame) noexcept;
  template <bool History>
  std::optional<VoiceNodeFault> unplanned_wide_nodes(const WideEpochFrame& e,
                                                     const WideFrameContext& frame) noexcept;
  // The batched road of a carrier voice whose planned nodes all take their frames inlined,
  // without unit delays, history or lanes read before they are written, into a legacy
  // return: each block of frames' gains first, then all their epochs node after node (the
  // graph reads nothing of the envelope or the amplitude), with what holds for the render
  // call taken once; the same bits as render's frames one by one. False, with nothing
  // done, where the road does not hold for the voice's plan and states. [audio thread]
  bool render_inlined_frames(std::span<float> left, std::span<float> right) noexcept;
  struct InlinedStep;
  // The epochs of `frames` frames into their rows' first factor_ sub-samples.
  void inlined_epochs(std::span<InlinedStep> steps, float (*sub_left)[4], float (*sub_right)[4],
                      std::size_t frames) noexcept;
  // One step's frames over `count` epochs, epoch e's lanes the row `width` after epoch
  // e - 1's, its frequency at frequency[e].
  enum class InlinedFrameKind : std::uint8_t;
  template <InlinedFrameKind Frame>
  void inlined_frame_of(InlinedStep& step, std::span<double> lanes, double frequency, double gate,
                        bool exact) noexcept;
  template <InlinedFrameKind Frame>
  void inlined_frames_of(InlinedStep& step, double* rows, std::size_t width,
                         const double* frequency, std::size_t count, double gate,
                         bool exact) noexcept;
  void inlined_step_frames(InlinedStep& step, double* rows, std::size_t width,
                           const double* frequency, std::size_t count, double gate,
                           bool exact) noexcept;
  template <bool History>
  void gather_wide(const WideEpochFrame& e, std::size_t node, std::span<double> inputs) noexcept;
  template <bool History>
  void record_wide(std::size_t node) noexcept;
  // The carrier's epoch plan for the program the voice holds now (checked here once: node,
  // scratch and lane bounds), or none for a layout that breaks them. Without
  // `may_allocate` ([audio thread]) only a plan that fits the room of the last one is
  // made. [worker]
  void plan_wide_epoch(bool may_allocate);
  // [audio thread] A timed voice's inputs taken from `incoming`, installed over
  // `outgoing`: what each cable reads, its gain and offset, how late. Only where they fit
  // the voice's ring and entries (the same lines, as many cables into every input);
  // otherwise the outgoing ones stay. Allocates nothing.
  void retime_inputs(const Program& outgoing, const Program& incoming) noexcept;
  bool wide_plan_has_room(const Program& program) const noexcept;
  MusicalClockTransport clock_view() const noexcept;
  // A carrier voice of a timed program keeps cable lines, the note gate's line or both.
  bool carrier_has_history() const noexcept {
    return carrier_ && (!carrier_->history.empty() || carrier_->timing.has_value());
  }
  void advance_clock() noexcept;
  void snap_tuning() noexcept;
  // The level and velocity-depth targets the host broadcast to every voice.
  void take_broadcast_targets() noexcept;

  SharedProgram program_;
  const PreparedResources* resources_ = nullptr;
  std::uint64_t voice_index_ = 0;
  bool serial_valid_ = true;
  std::uint64_t note_serial_ = 0;
  GraphReturn graph_return_;
  TransportWindow transport_;
  AdsrLaw amp_envelope_;
  std::optional<GateHistory> gate_history_;
  std::vector<std::vector<TimingInput>> timing_inputs_;  // per node, with a gate history
  std::vector<NodeState> nodes_;
  std::vector<float> node_outputs_;
  std::vector<float> input_scratch_;
  PerformanceSmoothers controls_;
  std::unique_ptr<WideCarrier> carrier_;
  std::vector<double> wide_inputs_;
  // Timed programs: per node the history lines (source lane, ring base) its outputs feed,
  // in the binary32 ring or the carrier's history. Carrier voices: per node its inputs'
  // delayed taps; the history's head.
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> history_recordings_;
  std::vector<std::vector<InputDelays>> wide_delays_;
  std::uint64_t wide_head_ = 0;
  std::uint64_t wide_mask_ = 0;
  // The epoch plan and the program it was made for, and the program last planned for
  // (a mapping's swap clears both); a program without a plan takes the unplanned road.
  std::vector<WideNodeStep> wide_steps_;
  WideInputPlan wide_inputs_plan_;
  const Program* wide_plan_program_ = nullptr;
  const Program* wide_plan_tried_ = nullptr;
  // Inside a lockstep block: bit s clear where plan step s's state has settled controls,
  // and whether the performance signals' last step left them as they were.
  std::uint64_t lockstep_moving_ = ~std::uint64_t{0};
  bool lockstep_signals_settled_ = false;
  // The same for the voice's own unchecked epochs within one render call.
  bool signals_settled_in_block_ = false;
  VoicePitch pitch_;
  std::array<float, 4> envelope_settings_{};
  float velocity_depth_target_ = 1.0f;
  float level_target_ = 0.5f;
  float host_rate_ = 48000.0f;
  float resources_rate_ = 48000.0f;
  VoiceAmplitude amplitude_;
  float velocity_ = 0.0f;
  std::uint32_t factor_ = 1;
  bool equal_tempered_ = true;
  bool advances_clock_ = false;
  bool rendered_since_note_ = false;
  bool note_gate_ = false;
  VoiceBroadcastState broadcast_;
  // The delay nodes' captures, in the delay list's order: their inputs are planned after
  // the evaluation order's.
  std::vector<WideNodeStep> wide_delay_steps_;
  // The planned program's Output node's first lane (its two outputs lie within the lanes):
  // written by the plan that sets wide_plan_program_, read only while that plan holds.
  std::uint64_t wide_output_lane_ = 0;
};

static_assert(BankVoice<ModularVoice>);

}  // namespace synth
