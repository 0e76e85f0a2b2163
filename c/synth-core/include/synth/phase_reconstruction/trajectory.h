#pragma once
// The phase trajectory of a block: five channels sampled at the 20 nodes -9..10 around the
// block [0, 1] (channel 0 may instead be a straight line). Preparation checks the record
// and bounds the rounding of evaluating its interpolants; the Taylor rows re-expand the
// interpolants about the block midpoint.

#include <array>
#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"

namespace synth {

using TrajectorySamples = std::array<std::array<double, 5>, 20>;  // node by node

struct PhaseTrajectory {
  bool linear_phase = false;
  double slope = 0.0;  // K: the phase slope of the straight line
  TrajectorySamples samples{};
};

// A table of 20 rows of five columns; a column is constant when its first value is not
// NaN and all 20 equal it. A column of 5 or more aborts. [any thread]
struct CardinalTable {
  static bool column_is_constant(const TrajectorySamples& table, std::size_t column) noexcept;
};

// Twenty finite ordered enclosures; anything else aborts.
class FixedMidpointBasis {
 public:
  explicit FixedMidpointBasis(const std::array<dsp::Enclosure, 20>& row) noexcept;
  const std::array<dsp::Enclosure, 20>& row() const noexcept { return row_; }

 private:
  std::array<dsp::Enclosure, 20> row_;
};

// Row i: enclosures of the coefficients of u^m in the Lagrange basis polynomial of node
// i - 9 (nodes -9..10) at t = 1/2 + u. Built once per process. [any thread]
const std::array<std::array<dsp::Enclosure, 20>, 20>& midpoint_basis_table();

struct PreparedTrajectory {
  const PhaseTrajectory* record = nullptr;
  double phase_error = 0.0;  // P: radius of channel 0 + channel 1 / (2 pi)
  double error_4 = 0.0;
  double error_2 = 0.0;
  double error_3 = 0.0;
  std::array<std::uint8_t, 5> constant{};
  std::array<dsp::Enclosure, 5> ranges{};  // each channel's range over [0, 1]
};

// None for a non-finite sample (or slope of a linear phase) or radius. [any thread]
std::optional<PreparedTrajectory> prepare_trajectory(const PhaseTrajectory& record) noexcept;

struct TrajectoryRows {
  bool ok = false;
  // Row m: the u^m coefficients of [phase, channel 4, channel 2, channel 3].
  std::array<std::array<dsp::Enclosure, 4>, 20> rows{};
};

TrajectoryRows trajectory_taylor_rows(const PreparedTrajectory& prepared) noexcept;

}  // namespace synth
