#pragma once
// The eight Bernstein moments of a step whose phase runs along a straight line, for up to
// four weighted wavetable readers: each reader's crossed cells are taken in order, aligned
// runs from the moment tree and single cell pieces from the affine cell moments.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "dsp/enclosure.h"
#include "dsp/periodic/affine_moments.h"
#include "dsp/periodic/moment_tree/tree.h"
#include "dsp/periodic/table.h"
#include "synth/phase_reconstruction/integration/results.h"

namespace synth {

// A slot without cells is empty.
struct AffineReaderSlot {
  std::span<const dsp::CellPolynomial> cells;  // W cells, a power of two 8..65536
  const dsp::MomentTree* tree = nullptr;       // of these cells, when present
  std::optional<dsp::Enclosure> estimate;      // the cells' value range, for the estimate route
  dsp::Enclosure weight;
};

struct AffineStep {
  double start = 0.0;    // cycles
  double advance = 0.0;  // cycles over the step
};

// The moment constants, built on first use.
struct AffineMomentTableHolder {
  std::optional<dsp::AffineMomentTable> table;
  const dsp::AffineMomentTable& get() noexcept {
    if (!table) table = dsp::AffineMomentTable::build();
    return *table;
  }
};

struct AffineMoments {
  // accumulator_k += weight x moments_k for every channel (exact zeros skipped); false,
  // leaving the accumulator unchanged, when a bound of the result is not finite.
  // [audio thread]
  static bool accumulate(std::array<dsp::Enclosure, 8>& accumulator, dsp::Enclosure weight,
                         const dsp::Lanes8& moments) noexcept;
};

// Completed (the channels), declined (nothing) or failed on a saturated counter.
using AffineReaderOutcome =
    std::expected<std::optional<std::array<dsp::Enclosure, 8>>, PhaseMixtureIntegrationError>;

// [audio thread]
AffineReaderOutcome read_affine_moments(AffineMomentTableHolder& tables,
                                        const std::array<AffineReaderSlot, 4>& slots,
                                        const AffineStep& step, std::uint64_t interval, bool packed,
                                        bool fast_route, PhaseMixtureWork& work) noexcept;

}  // namespace synth
