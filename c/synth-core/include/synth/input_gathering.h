#pragma once
// Gathering a node's inputs before its frame: each input port sums its cables (scale x
// source lane + offset, in list order, from -0) or, unwired, reads its default source
// (0, the note frequency, the note gate, 1, or an input of the same node gathered
// earlier). A finite sum is clamped to -1,000,000..1,000,000, any other becomes 0.
// Binary32 over the voice's binary32 lanes; binary64 over the carrier's lanes with plain
// or exact (double-double) arithmetic, with or without delayed taps into the history ring
// (which also holds the delayed note gate). [audio thread] Nothing allocates.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "synth/modulation_overlay.h"
#include "synth/program.h"

namespace synth {

// The history ring of the binary64 carrier: a lane's value d frames ago is
// values[base + ((head - d) AND mask)].
struct HistoryRing {
  std::span<const double> values;
  std::uint64_t head = 0;
  std::uint64_t mask = 0;
};

// One cable's tap: where its source's history starts and how late it reads (0: now).
struct DelayTap {
  std::uint64_t base = 0;
  std::uint16_t delay = 0;
};
// Per input of a node: the taps parallel to its cables, and the delay of a note-gate
// default.
struct InputDelays {
  std::vector<DelayTap> taps;
  std::uint16_t gate_delay = 0;
};

void gather_inputs(std::span<const ExecutableInput> bindings, std::span<const float> lanes,
                   float note_frequency, float note_gate, std::span<float> destination) noexcept;

void gather_inputs_wide(std::span<const ExecutableInput> bindings, std::span<const double> lanes,
                        double note_frequency, double note_gate, std::span<double> destination,
                        bool exact) noexcept;

// A binary64 voice's gathering planned once when the voice is built: each cable term with
// its scale and offset widened (exactly) and its source lane checked against the lanes it
// reads, so that a frame pays neither the checks nor the width of each term.
struct WideTerm {
  double scale = 1.0;
  double offset = 0.0;
  std::uint64_t source = 0;
};
// One input that changes from frame to frame, at `destination` in the plan's values:
// `count` terms from `first`, or unwired (count 0) with its default (as ExecutableInput's
// `unconnected`, an earlier input read at `fallback_input`).
struct WideInputStep {
  std::uint32_t destination = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t fallback_input = 0;
  std::uint8_t unconnected = 0;
};
// Every planned input's value, node after node: the steady defaults (0 and 1) are written
// when planned, the others by the steps.
struct WideInputPlan {
  std::vector<WideInputStep> inputs;
  std::vector<WideTerm> terms;
  std::vector<double> values;
};

// What append_wide_inputs adds for these bindings: values, steps and terms.
struct WideInputCounts {
  std::size_t values = 0;
  std::size_t steps = 0;
  std::size_t terms = 0;
};
WideInputCounts wide_input_counts(std::span<const ExecutableInput> bindings) noexcept;

// Appends one node's inputs (the next bindings.size() values), or nothing and false when
// one reads a source lane at or past `lane_count` or an unwired one an input not gathered
// before it. [worker]
bool append_wide_inputs(WideInputPlan& plan, std::span<const ExecutableInput> bindings,
                        std::size_t lane_count);
// Writes the steps' values into `values` (a plan's): for every input the value
// gather_inputs_wide gives for the bindings planned, bit for bit. [audio thread]
void gather_planned_wide(std::span<const WideInputStep> steps, std::span<const WideTerm> terms,
                         std::span<const double> lanes, double note_frequency, double note_gate,
                         std::span<double> values, bool exact) noexcept;
// One voice's side of a gathering across voices whose plans are alike (one program,
// planned the same way): its lanes, its plan's values, its note frequency and gate.
struct VoiceGathering {
  std::span<const double> lanes;
  std::span<double> values;
  double frequency;
  double gate;
};
// gather_planned_wide for each of `voices` with the steps and terms they share: every
// voice's values bit for bit what gather_planned_wide gives it alone. [audio thread]
void gather_planned_wide_voices(std::span<const WideInputStep> steps,
                                std::span<const WideTerm> terms,
                                std::span<const VoiceGathering> voices, bool exact) noexcept;

// Without a ring only unwired inputs that are not note-gate defaults may be read
// ("compiled wide transport"); a delayed note gate needs the ring and its base ("gate
// history"). With `gate_ring` the delayed gate is read from that line of its own instead
// (behind its head), as a binary64 carrier keeps it.
void gather_inputs_with_history(std::span<const ExecutableInput> bindings,
                                std::span<const double> lanes, double note_frequency,
                                double note_gate, std::span<double> destination,
                                const HistoryRing* history, std::span<const InputDelays> delays,
                                std::optional<std::uint64_t> gate_base, bool exact,
                                const HistoryRing* gate_ring = nullptr) noexcept;

// The first n terms summed exactly (exact products, double-double sums), unclamped; (0, 0)
// for none.
DoubleDoubleValue compensated_cable_sum(std::size_t n, std::span<const PlannedConnection> terms,
                                        std::span<const double> lanes) noexcept;

// Adds (a, b) into the accumulator, renormalised so that |low| <= half an ulp of high.
void accumulate_double_double(DoubleDoubleValue& accumulator, DoubleDoubleValue addend) noexcept;

}  // namespace synth
