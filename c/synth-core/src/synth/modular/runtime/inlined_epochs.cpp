// The binary64 epochs of a carrier voice whose planned nodes all take their frames inlined
// (the native Output and unison frames), without unit delays or history, into a legacy
// return: a block of frames' epochs in one loop, with what holds for the render call taken
// once. In a file of its own: written beside wide_epoch, the loop moved how the compiler
// lays out that epoch, which every other carrier preset takes.

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "cable_sums.h"
#include "frame_sums.h"
#include "native_steps.h"
#include "synth/modular_voice.h"
#include "voice_clock.h"

namespace synth {

// One planned step as the render call runs it. What it holds does not change within a
// call: a state's runtime kind and control width are fixed from its build (only a
// checkpoint copy or a mapping, between calls, writes them), no node frame resizes the
// plan's tables, the lanes or the controls, and controls that have settled start to move
// again only where the host writes them, between calls.
enum class ModularVoice::InlinedFrameKind : std::uint8_t { OutputWide, OutputNarrow, Unison };

struct ModularVoice::InlinedStep {
  using Frame = InlinedFrameKind;
  NodeState* state = nullptr;
  UtilityNode* output = nullptr;
  UnisonAdapter* unison = nullptr;
  const PlannedModulation* modulation = nullptr;
  std::span<const WideInputStep> gathering;
  std::span<double> inputs;
  std::uint64_t first_output = 0;  // in the lanes
  std::uint64_t output_count = 0;
  Frame frame = Frame::Unison;
  bool moving = true;  // the controls may still move, and refresh_controls is asked
  // Every gathered input is unwired: its values follow from the frequency and the gate,
  // so they are gathered again only for another frequency than the last one this call.
  bool defaults = false;
  bool gathered = false;
  std::uint64_t gathered_frequency = 0;
  // Where every gathered input of an exact voice is unwired or one cable without an
  // offset (the usual cable), the gathering in the plan's order with each cable's term
  // read once a call; otherwise (none) gather_planned takes the steps.
  struct Input {
    const WideInputStep* step;
    const WideTerm* term;  // a cable's, else null
  };
  static constexpr std::size_t kInputs = 8;
  std::array<Input, kInputs> simple{};
  std::size_t simple_count = 0;
};

namespace {

// The exact sum of one term, out of the loops that rarely take it.
[[gnu::noinline]] double one_term_exact(const WideTerm& term, double value) noexcept {
  return finished(rounded(exact_sum(std::span(&term, 1), [value](std::size_t) { return value; })));
}

// wide_sum's exact road for one cable without an offset: the plain product where it is
// the exact sum's rounding, the exact sum otherwise.
[[gnu::always_inline]] inline double one_cable(const WideTerm& term,
                                               std::span<const double> lanes) noexcept {
  const double value = lanes[term.source];
  const double p = term.scale * value;
  if (std::isfinite(p) && std::fabs(p) >= kExactProductFloor) return std::clamp(p, -kLimit, kLimit);
  return one_term_exact(term, value);
}

// More steps than this take render's own road.
constexpr std::size_t kInlinedSteps = 8;
// The room for the lanes of a run of epochs node after node (8 KiB of the stack): the
// default preset's 12 lanes hold a whole block of 32 frames at 2x.
constexpr std::size_t kRowLanes = 1024;

}  // namespace

bool ModularVoice::render_inlined_frames(std::span<float> left, std::span<float> right) noexcept {
  LegacyReturn* legacy = graph_return_.legacy_frames();
  // A current plan has a delay step for every unit delay of the layout.
  if (legacy == nullptr || carrier_has_history() || !wide_delay_steps_.empty()) return false;
  const Program& p = *program_;
  if (wide_plan_tried_ != &p || wide_plan_program_ != &p || wide_steps_.size() > kInlinedSteps)
    return false;
  // Each step's inlined frame as inlined_frame takes it, where its road holds for the
  // state; any other step leaves the call to render's road, which takes it otherwise.
  // And the steps run node after node over a block's epochs, each epoch's lanes in a row
  // of their own: no step may read a lane before the step that writes it this epoch (no
  // cable from itself or a later step, no modulation read from the lanes), and the
  // Output's lanes must be a step's. Asked before anything is written: most carrier voices
  // leave here.
  if (carrier_->outputs.size() > kRowLanes) return false;
  const std::span<const WideTerm> plan_terms(wide_inputs_plan_.terms);
  bool output_written = false;
  for (std::size_t s = 0; s < wide_steps_.size(); ++s) {
    const WideNodeStep& step = wide_steps_[s];
    const NodeState& state = nodes_[step.node];
    if (step.inlined == InlinedFrame::None || !road_holds(state, step.road)) return false;
    if (step.inlined == InlinedFrame::Output) {
      const UtilityNode* u = std::get_if<UtilityNode>(&state.runtime);
      if (u == nullptr || u->kind != UtilityKind::Output) return false;
    } else if (!std::holds_alternative<UnisonAdapter>(state.runtime)) {
      return false;
    }
    const PlannedModulation& modulation = p.layout.nodes[step.node].modulation;
    if (!modulation.expressions.empty() || !modulation.sparse.empty() || !modulation.dense.empty())
      return false;
    const auto written_before = [&](std::uint64_t lane) {
      return std::any_of(wide_steps_.begin(), wide_steps_.begin() + s,
                         [&](const WideNodeStep& earlier) {
                           return lane >= earlier.first_output &&
                                  lane - earlier.first_output < earlier.output_count;
                         });
    };
    for (const WideInputStep& input : std::span<const WideInputStep>(wide_inputs_plan_.inputs)
                                          .subspan(step.first_step, step.step_count)) {
      for (const WideTerm& term : plan_terms.subspan(input.first, input.count))
        if (!written_before(term.source)) return false;
    }
    output_written =
        output_written || (wide_output_lane_ >= step.first_output &&
                           wide_output_lane_ - step.first_output + 2 <= step.output_count);
  }
  if (!output_written) return false;
  std::array<InlinedStep, kInlinedSteps> steps;
  const std::span<double> values(wide_inputs_plan_.values);
  const std::span<double> lanes(carrier_->outputs);
  for (std::size_t s = 0; s < wide_steps_.size(); ++s) {
    const WideNodeStep& step = wide_steps_[s];
    NodeState& state = nodes_[step.node];
    InlinedStep& r = steps[s];
    r.state = &state;
    if (step.inlined == InlinedFrame::Output) {
      r.output = std::get_if<UtilityNode>(&state.runtime);
      r.frame = step.road.kind == WideRoad::Kind::WideControls ? InlinedStep::Frame::OutputWide
                                                               : InlinedStep::Frame::OutputNarrow;
    } else {
      r.unison = std::get_if<UnisonAdapter>(&state.runtime);
      r.frame = InlinedStep::Frame::Unison;
    }
    r.modulation = &p.layout.nodes[step.node].modulation;
    r.gathering = std::span<const WideInputStep>(wide_inputs_plan_.inputs)
                      .subspan(step.first_step, step.step_count);
    r.defaults = std::all_of(r.gathering.begin(), r.gathering.end(),
                             [](const WideInputStep& input) { return input.count == 0; });
    const std::span<const WideTerm> terms(wide_inputs_plan_.terms);
    const bool simple =
        p.document.precise_controls && r.gathering.size() <= InlinedStep::kInputs &&
        std::all_of(r.gathering.begin(), r.gathering.end(), [&](const WideInputStep& input) {
          return input.count == 0 || (input.count == 1 && terms[input.first].offset == 0.0 &&
                                      !std::signbit(terms[input.first].offset));
        });
    if (simple) {
      for (const WideInputStep& input : r.gathering)
        r.simple[r.simple_count++] = {&input, input.count == 0 ? nullptr : &terms[input.first]};
    }
    r.inputs = values.subspan(step.first_input, step.input_count);
    r.first_output = step.first_output;
    r.output_count = step.output_count;
  }

  // render_frames' legacy blocks: whether the voice sounds, its envelope, gain and fade
  // decide how many frames a block has, and none of them reads or writes what the epochs
  // do, so the epochs of those frames follow in one loop.
  legacy_blocks(*legacy, left, right,
                [&](float (*sub_left)[4], float (*sub_right)[4], std::size_t m) {
                  inlined_epochs(std::span(steps).first(wide_steps_.size()), sub_left, sub_right,
                                 m);
                });
  return true;
}

// One step's frame of one epoch, its lanes `lanes`: as planned_wide_nodes runs it.
template <ModularVoice::InlinedFrameKind Frame>
[[gnu::always_inline]] inline void ModularVoice::inlined_frame_of(InlinedStep& s,
                                                                  std::span<double> lanes,
                                                                  double frequency, double gate,
                                                                  bool exact) noexcept {
  const std::span<double> values(wide_inputs_plan_.values);
  const std::uint64_t frequency_bits = std::bit_cast<std::uint64_t>(frequency);
  const bool same_defaults = s.defaults && s.gathered && s.gathered_frequency == frequency_bits;
  s.gathered = true;
  s.gathered_frequency = frequency_bits;
  if (s.simple_count != 0) {
    if (!same_defaults) {
      for (const InlinedStep::Input& input : std::span(s.simple).first(s.simple_count)) {
        const std::size_t i = input.step->destination;
        if (input.term == nullptr) {
          values[i] = default_value<double>(*input.step, i, values, frequency, gate);
          continue;
        }
        values[i] = one_cable(*input.term, lanes);
      }
    }
  } else if (!s.gathering.empty() && !same_defaults) {
    gather_planned(s.gathering, wide_inputs_plan_.terms, lanes, frequency, gate, values, exact);
  }
  bool changed = false;
  if (s.moving) {
    if (s.state->controls_settled()) {
      s.moving = false;
    } else {
      changed = s.state->refresh_controls(*s.modulation, lanes);
    }
  }
  const std::span<double> outputs = lanes.subspan(s.first_output, s.output_count);
  if constexpr (Frame == InlinedFrameKind::OutputWide) {
    store_disciplined_pair(
        output_pair_binary64(*s.output, s.inputs, std::span<const double>(*s.state->wide_controls)),
        outputs.data());
  } else if constexpr (Frame == InlinedFrameKind::OutputNarrow) {
    store_disciplined_pair(
        output_pair_binary64(*s.output, s.inputs, std::span<const float>(s.state->controls)),
        outputs.data());
  } else {
    unison_frame_of_six(*s.unison, s.inputs, s.state->controls, outputs, changed);
  }
}

// inlined_frame_of for step `s` over `count` epochs, epoch e's lanes the row at
// rows + e x width and its frequency at frequency[e].
template <ModularVoice::InlinedFrameKind Frame>
[[gnu::always_inline]] inline void ModularVoice::inlined_frames_of(InlinedStep& s, double* rows,
                                                                   std::size_t width,
                                                                   const double* frequency,
                                                                   std::size_t count, double gate,
                                                                   bool exact) noexcept {
  if constexpr (Frame != InlinedFrameKind::Unison) {
    // An Output of two cables whose controls have settled: output_pair_binary64 with the
    // gain and the balance roots taken once for the run (the same controls give the same
    // roots every epoch), each epoch its two cables and products.
    const bool wide = Frame == InlinedFrameKind::OutputWide;
    const std::size_t controls = wide ? s.state->wide_controls->size() : s.state->controls.size();
    if (!s.moving && s.simple_count == 2 && s.simple[0].term != nullptr &&
        s.simple[1].term != nullptr && s.inputs.size() == 2 && controls >= 2 &&
        s.simple[0].step->destination + 1 == s.simple[1].step->destination &&
        &wide_inputs_plan_.values[s.simple[0].step->destination] == s.inputs.data()) {
      const double g =
          wide ? (*s.state->wide_controls)[0] : static_cast<double>(s.state->controls[0]);
      output_balance_roots(*s.output, wide ? (*s.state->wide_controls)[1]
                                           : static_cast<double>(s.state->controls[1]));
      const double left = s.output->balance_left;
      const double right = s.output->balance_right;
      const WideTerm& a = *s.simple[0].term;
      const WideTerm& b = *s.simple[1].term;
      double* const in = s.inputs.data();
      // Both cables in one vector, each lane the operations of its own: the plain product
      // where both are plain (finite, at least the floor), clamped by max then min (the
      // clamp's value for such a product), else one_cable lane by lane; then
      // (g x input) x root and the discipline.
      const __m128d scales = _mm_set_pd(b.scale, a.scale);
      const __m128d gains = _mm_set1_pd(g);
      const __m128d roots = _mm_set_pd(right, left);
      const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
      const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
      const __m128d floor = _mm_set1_pd(kExactProductFloor);
      for (std::size_t e = 0; e < count; ++e) {
        double* const row = rows + e * width;
        const __m128d p = _mm_mul_pd(scales, _mm_set_pd(row[b.source], row[a.source]));
        const __m128d size = _mm_and_pd(p, magnitude);
        __m128d inputs;
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(size, largest), _mm_cmpge_pd(size, floor))) ==
            3) {
          inputs = _mm_min_pd(_mm_max_pd(p, _mm_set1_pd(-kLimit)), _mm_set1_pd(kLimit));
        } else {
          inputs =
              _mm_set_pd(one_cable(b, std::span(row, width)), one_cable(a, std::span(row, width)));
        }
        _mm_storeu_pd(in, inputs);
        _mm_storeu_pd(row + s.first_output,
                      disciplined(_mm_mul_pd(_mm_mul_pd(gains, inputs), roots)));
      }
      return;
    }
  }
  for (std::size_t e = 0; e < count; ++e)
    inlined_frame_of<Frame>(s, std::span(rows + e * width, width), frequency[e], gate, exact);
}

void ModularVoice::inlined_step_frames(InlinedStep& s, double* rows, std::size_t width,
                                       const double* frequency, std::size_t count, double gate,
                                       bool exact) noexcept {
  switch (s.frame) {
    case InlinedFrameKind::OutputWide:
      inlined_frames_of<InlinedFrameKind::OutputWide>(s, rows, width, frequency, count, gate,
                                                      exact);
      break;
    case InlinedFrameKind::OutputNarrow:
      inlined_frames_of<InlinedFrameKind::OutputNarrow>(s, rows, width, frequency, count, gate,
                                                        exact);
      break;
    case InlinedFrameKind::Unison:
      inlined_frames_of<InlinedFrameKind::Unison>(s, rows, width, frequency, count, gate, exact);
      break;
  }
}

void ModularVoice::inlined_epochs(std::span<InlinedStep> steps, float (*sub_left)[4],
                                  float (*sub_right)[4], std::size_t frames) noexcept {
  constexpr std::size_t kEpochs = GraphReturnStage::kBlockFrames * 4;
  const Program& p = *program_;
  WideCarrier& c = *carrier_;
  const std::span<double> lanes(c.outputs);
  const double gate = note_gate_ ? 1.0 : 0.0;
  const bool exact = p.document.precise_controls;
  const std::uint32_t factor = factor_;
  const std::size_t epochs = frames * factor;
  // Each epoch's frequency first: the signals, the tuning, the pitch and the clock read
  // nothing any node frame writes, and no inlined frame reads the clock.
  std::array<double, kEpochs> frequency;
  PerformanceSignals& performance = pitch_.performance64;
  // As wide_epoch's unchecked epochs: once a step of the signals left them as they were,
  // they stay so, with the values that step gave, for the rest of the call.
  bool settled = signals_settled_in_block_;
  std::array<double, 4> signals = performance.settled_values;
  // Whether the clock advances holds for the call (the host starts and stops it).
  if (advances_clock_ && transport_.playing != 0) {
    for (std::size_t e = 0; e < epochs; ++e) advance_clock();
  }
  for (std::size_t e = 0; e < epochs; ++e) {
    // Settled signals and an inactive tuning without a glide give the pitch the same
    // offsets every epoch, for which it answers with its held result and writes nothing:
    // the rest of the block has the last epoch's frequency.
    if (e != 0 && settled && !pitch_.tuning_active && !c.pitch.glide()) {
      std::fill(frequency.begin() + e, frequency.begin() + epochs, frequency[e - 1]);
      break;
    }
    if (!settled) {
      signals = performance.next_four();
      settled = performance.settled;
    }
    // An inactive tuning stays so within the call (the host starts it) and gives 0.
    double tuning = 0.0;
    if (pitch_.tuning_active) {
      tuning = pitch_.tuning_value();
      if (tuning == 0.0 && pitch_.tuning_setpoint == 0.0 && equal_tempered_)
        pitch_.tuning_active = false;
    }
    frequency[e] = c.pitch.advance(signals[0], tuning);
  }
  signals_settled_in_block_ = settled;
  // Every lane a step reads this epoch an earlier step wrote this epoch, so each step
  // takes a run of epochs in turn, each in its own row; the last epoch's lanes go back.
  double rows[kRowLanes];
  const std::size_t width = lanes.size();
  const std::size_t run = kRowLanes / width;
  for (std::size_t first = 0; first < epochs; first += run) {
    const std::size_t count = std::min(run, epochs - first);
    for (InlinedStep& s : steps)
      inlined_step_frames(s, rows, width, &frequency[first], count, gate, exact);
    // Epoch first + e is sub-sample k of frame f.
    std::size_t f = first / factor;
    std::size_t k = first % factor;
    for (std::size_t e = 0; e < count; ++e) {
      const double* row = rows + e * width;
      sub_left[f][k] = static_cast<float>(row[wide_output_lane_]);
      sub_right[f][k] = static_cast<float>(row[wide_output_lane_ + 1]);
      if (++k == factor) {
        k = 0;
        ++f;
      }
    }
    if (first + count == epochs) {
      const double* last = rows + (count - 1) * width;
      for (const InlinedStep& s : steps)
        std::copy_n(last + s.first_output, s.output_count, lanes.begin() + s.first_output);
    }
  }
}

}  // namespace synth
