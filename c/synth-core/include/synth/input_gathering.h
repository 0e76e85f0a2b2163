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
