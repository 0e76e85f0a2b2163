/*
 * Builds one synthesizer voice from a program and its storage plan, then drives its note life:
 * start, release, fade and reset. The constructor sizes every buffer and picks the road: a
 * binary64 carrier, a binary32 loop with delay history, or the plain binary32 loop. Free helpers
 * turn the compiled timing plan into delay tables, which retiming rewrites in place when a new
 * program has the same shape. Host changes arrive through the broadcast fields and are picked up
 * when a note starts, on reset and at each render call. Amplitude runs once per output frame,
 * while pitch smoothing runs at the plan's render rate.
 */
#include "synth/modular_voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "synth/modulation_overlay.h"
#include "synth/node_events.h"
#include "synth/numeric.h"
#include "synth/prepared_resources.h"

namespace synth {
namespace {

// The host rate the per-output-frame coefficients are derived from.
float sanitized_host_rate(float host_rate) noexcept {
  // Only NaN and the infinities are replaced; a finite rate passes unclamped, unlike the transport
  // rate, which the constructor limits to 8000 to 384000.
  return std::isfinite(host_rate) ? host_rate : 48000.0f;
}

// 1 - exp(-1 / (max(rate, 1) x seconds)); 1 when that product is at most 2^-23.
float one_pole32(float rate, float seconds) noexcept {
  // At 48000 Hz and 0.01 s, n is 480 frames and the coefficient about 0.00208.
  const float n = std::max(rate, 1.0f) * seconds;
  // The negated comparison also catches a NaN product. A coefficient of 1 makes a smoother reach
  // its target in one step.
  if (!(n > 0x1p-23f)) return 1.0f;
  return 1.0f - std::exp(-1.0f / n);
}

// Double counterpart of one_pole32. expm1 keeps the digits that 1 - exp(x) loses when x is near
// zero: a 48000 Hz rate and 0.005 s give n = 240 and about 0.00416.
double one_pole64(double rate, double seconds) noexcept {
  const double n = std::max(rate, 1.0) * seconds;
  if (!(n > 0x1p-23)) return 1.0;
  return -std::expm1(-1.0 / n);
}

// Takes the host rate, not the oversampled one, because the envelope is stepped once per output
// frame.
AdsrLaw make_envelope(float host_rate, const Program& program) {
  const PatchVoiceSettings& v = program.document.voice;
  AdsrControls c{v.attack_ms, v.decay_ms, v.sustain, v.release_ms};
  return AdsrLaw(host_rate, c, program.document.accurate_adsr);
}

// The plan's return layout: a delay line returns through the resources' coefficient table
// (the decimated return), a legacy layout through the legacy return. A bare build without
// prepared resources has no table and takes the legacy return.
GraphReturn make_return(const Program& program, const VoiceStoragePlan& plan,
                        const PreparedResources* resources) {
  // Qualities above 2 share the last return index: quality 3 gives 2.
  const std::uint8_t index =
      static_cast<std::uint8_t>(std::min<int>(program.document.render_quality, 2));
  if (!plan.return_layout.has_delay_line || resources == nullptr)
    return GraphReturn(index, nullptr, {false, 0, graph_return_default_length().first});
  ReturnCoefficientTable table;
  // Each voice takes its own clone of the prepared return; without one the table stays empty and
  // the plan's layout is still used.
  if (resources->generator_return)
    table = ReturnCoefficientTable(resources->generator_return->clone());
  return GraphReturn(index, std::move(table), plan.return_layout);
}

std::uint16_t narrow_delay(std::uint32_t d) {
  // A plain cast would wrap 65536 to 0 and turn a long delay into a read of the current frame, so
  // anything above 65535 fails here instead.
  if (d > 0xFFFF) invariant_failure("compiled transport");
  return static_cast<std::uint16_t>(d);
}

// Each node's inputs as the timed binary32 loop gathers them, written into `all`, which
// has their shape (one entry per node input, one term per cable): a cable the compiled
// timing delays reads its line of the ring that many frames late, every other cable reads
// now, unwired inputs take their fallbacks, a note-gate fallback as late as the timing
// says. Allocates nothing.
void write_timing_inputs(std::vector<std::vector<TimingInput>>& all,
                         const Program& program) noexcept {
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  // Dereferenced unchecked: the constructor tests the timing plan before it gets here, and
  // same_timing_shape tests it for retiming.
  const TimingPlan& timing = *program.layout.timing;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (std::size_t j = 0; j < nodes[i].inputs.size(); ++j) {
      const ExecutableInput& in = nodes[i].inputs[j];
      TimingInput& t = all[i][j];
      for (std::size_t k = 0; k < in.connections.size(); ++k) {
        const PlannedConnection& c = in.connections[k];
        // Every cable starts as an undelayed read, and the loops below then set the delayed ones.
        // When the table is rewritten for another program, this first pass is what clears the
        // delays of the old one.
        t.terms[k] = TimingTerm{c.source_slot, 0, 0, c.scale, c.offset};
      }
      t.source = in.unconnected;
      t.index = in.fallback_input;
      t.gate_delay = 0;
    }
  }
  for (const NoteGateDelay& d : timing.note_gate_delays) {
    if (d.node >= nodes.size()) invariant_failure("compiled transport");
    // The plan gives gate delays per node, so all inputs of the node get the same one.
    for (TimingInput& t : all[d.node]) t.gate_delay = narrow_delay(d.delay_samples);
  }
  for (const DelayedCable& c : timing.cables) {
    if (c.node >= all.size() || c.port >= all[c.node].size() ||
        c.term >= all[c.node][c.port].terms.size())
      invariant_failure("compiled transport");
    TimingTerm& term = all[c.node][c.port].terms[c.term];
    term.history_base = c.ring_offset;
    term.delay = narrow_delay(c.delay_samples);
  }
}

// Does the allocating half of the work, shaping the table, then fills it with the same writer that
// retiming uses, so both paths give equal entries for one program.
std::vector<std::vector<TimingInput>> timing_inputs_of(const Program& program) {
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  std::vector<std::vector<TimingInput>> all(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    all[i].resize(nodes[i].inputs.size());
    for (std::size_t j = 0; j < nodes[i].inputs.size(); ++j)
      all[i][j].terms.resize(nodes[i].inputs[j].connections.size());
  }
  write_timing_inputs(all, program);
  return all;
}

// Whether `incoming`'s timed inputs fit where `outgoing`'s are: the same ring lines fed by
// the same lanes, the gate's block in the same place, and as many cables into every input.
bool same_timing_shape(const std::vector<std::vector<TimingInput>>& all, const Program& outgoing,
                       const Program& incoming) noexcept {
  if (!outgoing.layout.timing || !incoming.layout.timing) return false;
  const TimingPlan& a = *outgoing.layout.timing;
  const TimingPlan& b = *incoming.layout.timing;
  // The ring and the gate's place in it were fixed when the voice was built, and retiming does not
  // touch them, so any difference here rules out a rewrite in place.
  if (a.ring_size != b.ring_size || a.ring_storage != b.ring_storage ||
      a.line_sources != b.line_sources || narrow_gate_base(a) != narrow_gate_base(b))
    return false;
  const std::vector<ExecutableNode>& was = outgoing.layout.nodes;
  const std::vector<ExecutableNode>& nodes = incoming.layout.nodes;
  if (nodes.size() != all.size() || was.size() != all.size()) return false;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The recorded history lines hold source lanes and are not rebuilt on retiming, so each node
    // must keep its output lanes as well as its input count.
    if (nodes[i].first_output != was[i].first_output ||
        nodes[i].output_count != was[i].output_count || nodes[i].inputs.size() != all[i].size())
      return false;
    for (std::size_t j = 0; j < nodes[i].inputs.size(); ++j) {
      // The writer indexes terms without resizing: an input that had two cables and now has three
      // would be written past its end.
      if (nodes[i].inputs[j].connections.size() != all[i][j].terms.size()) return false;
    }
  }
  return true;
}

// For each node the history lines its output lanes feed: (source lane, line base), line
// l starting at l x ring size in either width's ring.
std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> history_lines_of(
    const Program& program) {
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  const TimingPlan& timing = *program.layout.timing;
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> lines(nodes.size());
  for (std::size_t l = 0; l < timing.line_sources.size(); ++l) {
    const std::uint64_t slot = timing.line_sources[l];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (slot >= nodes[i].first_output && slot < nodes[i].first_output + nodes[i].output_count) {
        lines[i].emplace_back(slot, static_cast<std::uint64_t>(l) * timing.ring_size);
      }
    }
  }
  return lines;
}

// The carrier's taps: every cable's (0: read now) and the note-gate delays.
std::vector<std::vector<InputDelays>> wide_delays_of(const Program& program) {
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  const TimingPlan& timing = *program.layout.timing;
  std::vector<std::vector<InputDelays>> delays(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (const ExecutableInput& in : nodes[i].inputs) {
      // One tap per cable, in cable order, so a delayed cable's term index addresses its tap
      // directly below.
      delays[i].push_back(InputDelays{std::vector<DelayTap>(in.connections.size()), 0});
    }
  }
  auto narrow = [](std::uint32_t d) {
    if (d > 0xFFFF) invariant_failure("compiled wide timing");
    return static_cast<std::uint16_t>(d);
  };
  for (const DelayedCable& c : timing.cables) {
    if (c.node >= nodes.size() || c.port >= delays[c.node].size() ||
        c.term >= delays[c.node][c.port].taps.size())
      invariant_failure("compiled wide timing");
    // Replaces the default tap; cables that the timing plan does not list keep reading the current
    // frame.
    delays[c.node][c.port].taps[c.term] = DelayTap{c.ring_offset, narrow(c.delay_samples)};
  }
  for (const NoteGateDelay& g : timing.note_gate_delays) {
    if (g.node >= nodes.size()) invariant_failure("compiled wide timing");
    for (InputDelays& d : delays[g.node]) d.gate_delay = narrow(g.delay_samples);
  }
  return delays;
}

}  // namespace

// Does nothing when the voice has no gate history or the shapes differ, and reports neither, so
// the old delays then stay in the table. Because the shape check comes first, the rewrite needs no
// allocation and can run in a noexcept function.
void ModularVoice::retime_inputs(const Program& outgoing, const Program& incoming) noexcept {
  if (gate_history_ && same_timing_shape(timing_inputs_, outgoing, incoming))
    write_timing_inputs(timing_inputs_, incoming);
}

VoiceAmplitude VoiceAmplitude::create(float host_rate, float level_target,
                                      float depth_target) noexcept {
  const float rate = sanitized_host_rate(host_rate);
  const float c = one_pole32(rate, 0.01f);
  VoiceAmplitude a;
  // Current value and target start equal, so a new voice opens at its level instead of ramping to
  // it.
  a.level = {level_target, level_target, c};
  a.velocity_depth = {depth_target, depth_target, c};
  // The exponent is ln(1000) spread over 3 ms of frames, which ties it to the 0.001 threshold in
  // fade_step. At 48000 Hz that is 144 frames with a factor of about 0.953.
  a.fade_factor = std::exp(-6.9077554f / (0.003f * rate));
  return a;
}

// Steps first and then tests, so callers must use fade_gain for the current frame before calling.
// True means the fade is over.
bool VoiceAmplitude::fade_step() noexcept {
  fade_gain = fade_gain * fade_factor;
  return fade_gain <= 0.001f;
}

namespace {

// Whether a smoother's step leaves it as it is (then it does so for good: its target
// changes only between render calls).
bool settled(const Smoother32& s) noexcept {
  // Settled does not mean on target: a smoother also stops when the remaining step is too small to
  // change the float. Comparing bits covers both cases.
  return same_bits(s.current + s.coefficient * (s.target - s.current), s.current);
}

}  // namespace

void VoiceAmplitude::steady_gains(float velocity, const float* levels, std::size_t count,
                                  float* gains) noexcept {
  // While either smoother still moves, each frame needs its own gain() call, in order. The
  // shortcut below is valid only when both values hold for the whole block.
  if (!settled(level) || !settled(velocity_depth)) {
    for (std::size_t k = 0; k < count; ++k) gains[k] = gain(velocity, levels[k]) * fade_gain;
    return;
  }
  // gain()'s expressions with the smoothers' values, which their steps keep.
  float v = std::isfinite(velocity) ? velocity : 0.0f;
  v = std::min(std::max(v, 0.0f), 1.0f);
  // With velocity 0.5 and depth 1 this is 1 + (0.25 - 1) = 0.25; with depth 0 it is 1 for any
  // velocity.
  const float gv = 1.0f + velocity_depth.current * (v * v - 1.0f);
  const float l = level.current;
  // Four frames a vector, each lane the same three binary32 products.
  using Four = float __attribute__((vector_size(16)));
  std::size_t k = 0;
  // For 10 frames, two vectors cover 0 to 7 and the scalar loop below takes 8 and 9.
  for (; k + 4 <= count; k += 4) {
    Four e;
    std::memcpy(&e, levels + k, sizeof e);
    // The order of the products must match the scalar tail, since regrouping float products can
    // change the last bit and make a frame's gain depend on its place in the block.
    const Four g = ((l * e) * gv) * fade_gain;
    std::memcpy(gains + k, &g, sizeof g);
  }
  for (; k < count; ++k) gains[k] = ((l * levels[k]) * gv) * fade_gain;
}

// Fills gains for up to count frames and returns how many the voice sounds, with a flag for a
// finished fade. Fewer frames than asked means the voice stops inside the block; entries past the
// returned number are not written. The caller does the reset, after it has used these frames.
ModularVoice::FrameGains ModularVoice::frame_gains(float* gains, std::size_t count) noexcept {
  if (amplitude_.fading) {
    // A fade lasts a few milliseconds: frame by frame.
    for (std::size_t m = 0; m < count;) {
      const float e = amp_envelope_.next_level();
      gains[m] = amplitude_.gain(velocity_, e) * amplitude_.fade_gain;
      ++m;
      // The fade is tested before the idle stage, so a frame that ends both reports the finished
      // fade. That last frame is already counted.
      if (amplitude_.fade_step()) return {m, true};
      if (amp_envelope_.stage() == AdsrStage::Idle) return {m, false};
    }
    return {count, false};
  }
  float levels[GraphReturnStage::kBlockFrames];
  // The level buffer on the stack holds one return block, so a longer request must stop before
  // next_levels writes to it.
  if (count > GraphReturnStage::kBlockFrames) invariant_failure("voice gains: block too long");
  const std::size_t m = amp_envelope_.next_levels(levels, count);
  amplitude_.steady_gains(velocity_, levels, m, gains);
  return {m, false};
}

ModularVoice::ModularVoice(SharedProgram program, float host_rate, std::uint64_t voice_index,
                           const PreparedResources* resources, const VoiceStoragePlan& plan)
    : program_(std::move(program)),
      resources_(resources),
      graph_return_(make_return(*program_, plan, resources)),
      amp_envelope_(make_envelope(host_rate, *program_)) {
  const Program& p = *program_;
  const PatchVoiceSettings& v = p.document.voice;
  envelope_settings_ = {v.attack_ms, v.decay_ms, v.sustain, v.release_ms};
  // Storage rows pair with nodes by index, so a plan made for another node count cannot be used.
  if (plan.rows.size() != p.layout.nodes.size())
    invariant_failure("assertion failed: left == right");
  voice_index_ = voice_index;
  nodes_ = init_voice_nodes(p, resources, plan, static_cast<std::uint32_t>(voice_index));
  node_outputs_.assign(plan.output_lanes, 0.0f);
  input_scratch_.assign(plan.input_scratch, 0.0f);
  resources_rate_ = plan.render_rate;
  factor_ = synth::oversampling_factor(static_cast<std::uint8_t>(p.document.render_quality));
  if (plan.carrier) {
    carrier_ =
        std::make_unique<WideCarrier>(WideCarrier::create(*plan.carrier, p, resources_rate_));
    // Keeps at least one entry even when the plan asks for no input scratch.
    wide_inputs_.assign(std::max<std::uint64_t>(plan.input_scratch, 1), 0.0);
    if (!carrier_->history.empty() || carrier_->timing) {
      // The ring head wraps with a mask, which works only for a power of two: size 64 gives mask
      // 63, and 63 + 1 masks to 0.
      if (!p.layout.timing || !std::has_single_bit(p.layout.timing->ring_size))
        invariant_failure("compiled wide timing");
      wide_delays_ = wide_delays_of(p);
      history_recordings_ = history_lines_of(p);
      wide_mask_ = p.layout.timing->ring_size - 1;
    }
    // Planning reads the nodes, the carrier's lanes and the size of the wide input scratch, so it
    // must follow all three. This call may allocate; the render-time calls pass false and must fit
    // the capacity reserved here.
    plan_wide_epoch(true);
  }
  if (plan.gate_history) {
    if (!p.layout.timing) invariant_failure("compiled transport metadata");
    gate_history_ = GateHistory::create(*plan.gate_history, narrow_gate_base(*p.layout.timing));
    timing_inputs_ = timing_inputs_of(p);
    history_recordings_ = history_lines_of(p);
  }

  // Based on the render rate because the pitch smoothers step once per internal frame, while the
  // amplitude smoothers use the host rate.
  const float five_ms = one_pole32(resources_rate_, 0.005f);
  for (Smoother32& s : pitch_.performance) s = {0.0f, 0.0f, five_ms};
  const double five_ms64 = one_pole64(resources_rate_, 0.005);
  for (auto& layer : pitch_.performance64.layers) {
    for (SignalSmoother& s : layer) s = {0.0, 0.0, five_ms64};
  }
  pitch_.performance64.layered = static_cast<bool>(carrier_);
  const bool monophonic = plan.arrangement.glide_law != GlideLaw::Polyphonic;
  // The presence of a glide is what later selects the mono render loop. A carrier voice has its
  // own pitch delivery and gets none here.
  if (!carrier_ && monophonic) pitch_.glide = PitchGlide::build(resources_rate_, plan.arrangement);

  // Halves round away from zero.
  const float clamped =
      std::isfinite(host_rate) ? std::round(std::clamp(host_rate, 8000.0f, 384000.0f)) : 48000.0f;
  // For example, a 48000 Hz host with a factor of 2 gives 96000, and a 4000 Hz host is first
  // raised to 8000.
  transport_.internal_rate = static_cast<double>(clamped) * factor_;
  transport_.playing = 1;

  const double reference = p.record.tuning.reference_frequency;
  const double heard = p.document.master.reference_hz.value_or(reference);
  // The setpoint is in semitones. Transpose 2, fine 50 and a 442 Hz reference over a tuning of 440
  // give 2 + 0.5 + 0.0785, about 2.579. With no reference override the last term is log2(1) = 0.
  pitch_.tuning_setpoint = static_cast<double>(p.document.master.transpose) +
                           static_cast<double>(p.document.master.fine) / 100.0 +
                           12.0 * std::log2(heard / reference);
  pitch_.tuning = {pitch_.tuning_setpoint, pitch_.tuning_setpoint,
                   one_pole64(resources_rate_, 0.005)};
  equal_tempered_ = p.record.tuning.equal_tempered;
  // A scale that is not equal tempered keeps the tuning path active even at a setpoint of 0.
  pitch_.tuning_active = pitch_.tuning_setpoint != 0.0 || !equal_tempered_;

  host_rate_ = host_rate;
  velocity_depth_target_ = v.velocity_amount;
  level_target_ = v.voice_gain;
  amplitude_ = VoiceAmplitude::create(host_rate, level_target_, velocity_depth_target_);
  advances_clock_ = std::any_of(
      p.layout.nodes.begin(), p.layout.nodes.end(),
      [](const ExecutableNode& n) { return n.kind.code == NodeKindCode::MusicalClock; });
  broadcast_.envelope_copy = envelope_settings_;
  broadcast_.level_copy = {velocity_depth_target_, level_target_};
  // Seeds the broadcast with the voice's own settings. The first note or render call copies these
  // fields back into the targets, so unseeded they would replace the program's gain and velocity
  // amount.
  broadcast_.velocity_amount = velocity_depth_target_;
  broadcast_.voice_gain = level_target_;
}

// The raw targets are stored as they come, but a smoother takes only finite ones; after a NaN it
// keeps heading for its last finite target.
void ModularVoice::take_broadcast_targets() noexcept {
  level_target_ = broadcast_.voice_gain;
  velocity_depth_target_ = broadcast_.velocity_amount;
  if (std::isfinite(level_target_)) amplitude_.level.target = level_target_;
  if (std::isfinite(velocity_depth_target_))
    amplitude_.velocity_depth.target = velocity_depth_target_;
}

void ModularVoice::snap_tuning() noexcept {
  if (std::isfinite(pitch_.tuning_setpoint)) {
    pitch_.tuning.current = pitch_.tuning_setpoint;
    pitch_.tuning.target = pitch_.tuning_setpoint;
  }
  pitch_.tuning_active =
      !equal_tempered_ || pitch_.tuning_setpoint != 0.0 || pitch_.tuning.current != 0.0;
}

// Starts or retriggers the voice. A note on a voice that is already sounding is legato: its
// controls and levels carry on from where they are, while a fresh note snaps them to their
// targets. Non-finite performance values leave the earlier target in place.
void ModularVoice::start_note(std::uint8_t key, float cents, float velocity,
                              const std::optional<std::array<float, 4>>& values) {
  const Program& p = *program_;
  take_broadcast_targets();
  rendered_since_note_ = false;
  note_serial_ += 1;
  // Once the serial wraps to 0 the flag drops, and later notes here cannot raise it again, since
  // an old serial could then equal a new one.
  serial_valid_ = serial_valid_ && note_serial_ != 0;

  // Must be read before the envelope enters Attack below, or every note would look legato.
  const bool legato = sounding();
  controls_.begin_voice_values(legato, values);
  const std::array<float, 4> note_values = values.value_or(std::array<float, 4>{});
  for (std::size_t j = 0; j < 4; ++j) {
    Smoother32& s = pitch_.performance[j];
    if (std::isfinite(note_values[j])) s.target = note_values[j];
    if (!legato) s.current = s.target;
  }
  if (!legato) {
    snap_tuning();
    for (NodeState& n : nodes_) n.reset_controls();
    if (std::isfinite(level_target_))
      amplitude_.level.current = amplitude_.level.target = level_target_;
    if (std::isfinite(velocity_depth_target_)) {
      amplitude_.velocity_depth.current = amplitude_.velocity_depth.target = velocity_depth_target_;
    }
  }

  // Needed before the clamp, because std::clamp hands a NaN straight back.
  if (!std::isfinite(cents)) cents = 0.0f;
  cents = std::clamp(cents, -9600.0f, 9600.0f);
  key = std::min<std::uint8_t>(key, 127);
  // Key 60 with 25 cents gives note number 60.25 and an offset of 0.25 semitones.
  pitch_.note_number = static_cast<float>(key) + cents / 100.0f;
  pitch_.note_offset = static_cast<double>(cents) / 100.0;
  pitch_.note_frequency = p.record.tuning.frequencies[key];
  // An unmapped key is a broken precondition here; start() filters such keys before it calls this.
  if (!(pitch_.note_frequency > 0.0)) invariant_failure("host accepts only mapped keys");

  velocity_ = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
  note_gate_ = true;
  // Cancels a fade in progress, so a voice being faded out can be reused at full fade gain.
  amplitude_.fading = false;
  amplitude_.fade_gain = 1.0f;
  amp_envelope_.set_stage(AdsrStage::Attack);

  const std::size_t count = std::min(nodes_.size(), p.layout.nodes.size());
  for (std::size_t i = 0; i < count; ++i) {
    NodeState& state = nodes_[i];
    // Modulation overlays are undone before node_note_start, so a node begins its note from its
    // base controls and not from values the last note's modulation left behind.
    if (state.overlay) {
      if (state.wide_controls) {
        state.overlay->restore_binary64(*state.wide_controls, p.layout.nodes[i].modulation);
        // The binary32 controls are refilled from the restored binary64 ones so that both widths
        // agree, over the length they share.
        const std::size_t n = std::min(state.wide_controls->size(), state.controls.size());
        for (std::size_t j = 0; j < n; ++j)
          state.controls[j] = static_cast<float>((*state.wide_controls)[j]);
      } else {
        state.overlay->restore(state.controls, p.layout.nodes[i].modulation);
      }
      state.controls_rewritten();
    }
    node_note_start(state, p.layout.nodes[i], resources_rate_);
  }
  if (carrier_) {
    carrier_->pitch.retarget(key, pitch_.note_frequency, pitch_.note_offset, legato);
  }
}

// Returns the voice to silence at once, with no fade: lanes, delay history, return and envelope
// are cleared, and smoothers snap to targets or zero. The program, the buffers and their sizes
// stay.
void ModularVoice::reset() noexcept {
  const Program& p = *program_;
  take_broadcast_targets();
  rendered_since_note_ = false;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    nodes_[i].reset_controls();
    if (i < p.layout.nodes.size()) {
      const ExecutableNode& node = p.layout.nodes[i];
      // The seed comes only from the voice index and the node's stochastic origin, so each reset
      // of the same voice passes the same seed.
      node_reset(nodes_[i], node, resources_rate_,
                 node_state_seed(static_cast<std::uint32_t>(voice_index_), node.stochastic_origin));
    }
  }
  std::fill(node_outputs_.begin(), node_outputs_.end(), 0.0f);
  if (carrier_) {
    WideCarrier& c = *carrier_;
    std::fill(c.outputs.begin(), c.outputs.end(), 0.0);
    std::fill(c.history.begin(), c.history.end(), 0.0);
    if (c.timing) std::fill(c.timing->begin(), c.timing->end(), 0.0);
    c.pending = 0;
    wide_head_ = 0;
    // The carrier's pitch and glide back to 440 Hz at rest.
    c.pitch = PitchDelivery(resources_rate_, p.document.mono);
  }
  if (gate_history_) {
    std::fill(gate_history_->values.begin(), gate_history_->values.end(), 0.0f);
    gate_history_->cursor = 0;
  }
  graph_return_.reset();
  std::visit([](auto& l) { l.level = 0.0f; }, amp_envelope_.law);
  // The binary64 law carries a compensation term beside its level; left alone, it would bring a
  // remainder of the old note into the next.
  if (AdsrLaw64* wide = std::get_if<AdsrLaw64>(&amp_envelope_.law)) wide->compensation = 0.0;
  amp_envelope_.set_stage(AdsrStage::Idle);
  if (pitch_.glide) pitch_.glide->reset();
  note_gate_ = false;
  amplitude_.fading = false;
  amplitude_.fade_gain = 1.0f;
  if (std::isfinite(level_target_))
    amplitude_.level.current = amplitude_.level.target = level_target_;
  if (std::isfinite(velocity_depth_target_)) {
    amplitude_.velocity_depth.current = amplitude_.velocity_depth.target = velocity_depth_target_;
  }
  for (Smoother32& s : pitch_.performance) s.current = s.target = 0.0f;
  for (auto& layer : pitch_.performance64.layers) {
    for (SignalSmoother& s : layer) s.current = s.target = 0.0;
  }
  controls_.begin_voice_values(false, std::nullopt);
  pitch_.clear_caches();
  snap_tuning();
}

void ModularVoice::set_parameter_target(std::size_t node, std::size_t parameter,
                                        ParameterValue value) noexcept {
  if (node >= nodes_.size()) invariant_failure("index out of bounds: node");
  NodeState& state = nodes_[node];
  state.smoothers.set_target(parameter, value);
  // Marks the parameter active in 64-bit words. The first word has no summary bit; later ones do.
  // Parameter 130 gives block 1, so it sets bit 2 of activity[2] and bit 1 of the summary.
  if (parameter < 64) {
    state.activity[0] |= std::uint64_t{1} << parameter;
  } else {
    const std::size_t block = parameter / 64 - 1;
    if (block + 1 >= state.activity.size())
      invariant_failure("index out of bounds: parameter block");
    state.activity[block + 1] |= std::uint64_t{1} << (parameter % 64);
    state.summary_mask |= std::uint64_t{1} << block;
  }
  // The envelope takes its first four parameters as a set, so a change to one resends all four.
  // This runs after set_target so that the set includes the new value.
  if (EnvelopeAdapter* e = std::get_if<EnvelopeAdapter>(&state.runtime); e && parameter < 4) {
    std::array<float, 4> targets{};
    for (std::size_t i = 0; i < 4; ++i) {
      targets[i] =
          std::visit([](auto x) { return static_cast<float>(x); }, state.smoothers.target(i).value);
    }
    e->update_controls(targets);
  }
}

// Returns the lane's value and whether it comes from a binary64 carrier. The two special cases
// come first because their lanes may hold stale values when no cable reads them.
std::pair<double, bool> ModularVoice::node_output(std::size_t node,
                                                  std::size_t port) const noexcept {
  const Program& p = *program_;
  if (node >= p.layout.nodes.size() || node >= nodes_.size())
    invariant_failure("index out of bounds: node");
  if (const MusicalClockState* clock = std::get_if<MusicalClockState>(&nodes_[node].runtime);
      clock && !clock->quadrature_used && (port == 2 || port == 3)) {
    // The render skips the quadrature outputs nobody reads; a probe gets them from the phase.
    const double angle = 2.0 * std::numbers::pi * clock->last_phase;
    // A phase of 0.25 gives 1 on port 2 and about 0 on port 3.
    const float v = static_cast<float>(port == 2 ? std::sin(angle) : std::cos(angle));
    return {static_cast<double>(v), static_cast<bool>(carrier_)};
  }
  if (const UnisonAdapter* unison = std::get_if<UnisonAdapter>(&nodes_[node].runtime);
      carrier_ && unison && unison->lanes_behind && port >= 2 &&
      port < std::min(unison->frame_outputs.size(), unison->voice.count() + 2)) {
    // The render leaves the lanes of oscillator outputs nobody reads behind; a probe
    // widens the last frame's as the render would have.
    float v = unison->frame_outputs[port];
    discipline_outputs(std::span(&v, 1));
    return {static_cast<double>(v), true};
  }
  const std::size_t index = p.layout.nodes[node].first_output + port;
  if (carrier_) {
    if (index >= carrier_->outputs.size()) invariant_failure("index out of bounds: carrier lane");
    return {carrier_->outputs[index], true};
  }
  if (index >= node_outputs_.size()) invariant_failure("index out of bounds: output lane");
  return {static_cast<double>(node_outputs_[index]), false};
}

void ModularVoice::begin_fade() noexcept {
  // A silent voice must not be marked as fading.
  if (!sounding()) return;
  note_gate_ = false;
  amplitude_.fading = true;
}

void ModularVoice::release() noexcept {
  note_gate_ = false;
  // An idle envelope stays idle; moving it to Release would restart a voice that has ended.
  if (amp_envelope_.stage() != AdsrStage::Idle) amp_envelope_.set_stage(AdsrStage::Release);
}

void ModularVoice::start(const MonoVoiceStart& s) {
  // A mapping may have replaced the program under held keys: a key the program now
  // leaves unmapped keeps the voice on its note instead of stopping the process.
  if (!(program_->record.tuning.frequencies[std::min<std::uint8_t>(s.note, 127)] > 0.0)) return;
  start_note(s.note, s.detune, s.velocity, s.values);
  if (pitch_.glide) {
    // The glide target is in semitones from 440 Hz: 880 Hz with no offset gives 12. It reads the
    // pitch that start_note has just set, so it must come after that call.
    pitch_.glide->target = pitch_.note_offset + 12.0 * std::log2(pitch_.note_frequency / 440.0);
    pitch_.glide->overlap = s.overlapping ? 1 : 0;
  }
}

// Rebuilds the glide from new controls but keeps its position and target, so a change during a
// glide does not jump the pitch. An overlap already set also survives.
void ModularVoice::configure_glide(const MonoControls& controls) noexcept {
  if (!pitch_.glide) return;
  PitchGlide next = PitchGlide::build(resources_rate_, controls);
  next.current = pitch_.glide->current;
  next.target = pitch_.glide->target;
  next.overlap = std::max(next.overlap, pitch_.glide->overlap);
  *pitch_.glide = next;
}

// Compares the program by identity, not content: two equal programs at different addresses do not
// match. Rates are compared as bits, so a NaN rate matches the same NaN.
bool ModularVoice::same_topology(const ModularVoice& other) const noexcept {
  return &*program_ == &*other.program_ && resources_ == other.resources_ &&
         std::bit_cast<std::uint32_t>(host_rate_) ==
             std::bit_cast<std::uint32_t>(other.host_rate_) &&
         std::bit_cast<std::uint32_t>(resources_rate_) ==
             std::bit_cast<std::uint32_t>(other.resources_rate_);
}

}  // namespace synth
