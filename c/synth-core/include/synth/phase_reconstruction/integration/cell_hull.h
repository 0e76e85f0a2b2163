#pragma once
// The certified range of one wavetable's values while the read phase moves over [a, b]
// (turns): the enclosures of the (at most four) cells touched, each charged against the
// component budget.

#include <cstdint>
#include <span>
#include <variant>

#include "dsp/enclosure.h"
#include "dsp/periodic/table.h"
#include "synth/phase_reconstruction/integration/results.h"

namespace synth {

// The reads of one geometry attempt.
struct GeometryReadCounters {
  std::uint32_t component_reads = 0;
  std::uint32_t cell_reads = 0;
};

struct NotReadable {
  friend bool operator==(NotReadable, NotReadable) = default;
};

// The hull, not readable, or WorkBudgetExceeded / ComponentBudgetExceeded. [any thread]
using CellHull = std::variant<dsp::Enclosure, NotReadable, PhaseMixtureFailure>;

CellHull wavetable_cell_hull(std::span<const dsp::CellPolynomial> cells, double a, double b,
                             const PhaseMixtureWork& work, GeometryReadCounters& counters,
                             std::uint32_t component_budget) noexcept;

}  // namespace synth
