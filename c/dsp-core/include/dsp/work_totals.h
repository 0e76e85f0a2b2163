#pragma once
// Work accounting of phase-mixture integration: the counters of one integration run and
// saturating totals over many runs (the modular graph adds up every integration it runs).

#include <array>
#include <cstddef>
#include <cstdint>

namespace dsp {

// The work counters of one phase-mixture integration, in their fixed order.
struct PhaseMixtureWork {
  std::uint32_t candidate_panels = 0;
  std::uint32_t stable_panels = 0;
  std::uint32_t boundary_panels = 0;
  std::uint32_t component_attempts = 0;
  std::uint32_t taylor_preparation_failures = 0;
  std::uint32_t taylor_preflight_refinements = 0;
  std::uint32_t taylor_completion_attempts = 0;
  std::uint32_t taylor_completion_failures = 0;
  std::uint32_t reader_hull_calls = 0;
  std::uint32_t boundary_admitted_panels = 0;
  std::uint64_t zero_components = 0;
  std::uint32_t affine_attempts = 0;
  std::uint32_t affine_component_attempts = 0;
  std::uint32_t affine_admitted_intervals = 0;
  std::uint32_t affine_harmonics = 0;
  std::uint32_t affine_series_terms = 0;
  std::uint32_t reader_affine_attempts = 0;
  std::uint32_t reader_cell_pieces = 0;
  std::uint32_t reader_cell_boundaries = 0;
  std::uint32_t reader_affine_admitted_intervals = 0;
  std::uint32_t reader_polynomial_attempts = 0;
  std::uint32_t reader_polynomial_component_evaluations = 0;
  std::uint32_t reader_polynomial_radius_evaluations = 0;
  std::uint32_t reader_polynomial_admitted_panels = 0;
  std::uint32_t reader_polynomial_fallbacks = 0;
  std::uint32_t derivative_anchor_builds = 0;
  std::uint32_t derivative_anchor_shifts = 0;
  std::uint32_t derivative_anchor_completion_attempts = 0;
  std::uint32_t derivative_anchor_fallbacks = 0;
  std::uint32_t reader_moment_blocks = 0;
  std::uint32_t reader_moment_cells = 0;
  std::uint32_t reader_moment_fallbacks = 0;

  friend bool operator==(const PhaseMixtureWork&, const PhaseMixtureWork&) = default;
};

// Totals of many work records: counter 0 counts the merged records, counters 1 to 32 are
// the PhaseMixtureWork counters in their order. Sums stop at the largest value.
struct PhaseMixtureWorkTotals {
  static constexpr std::size_t kCounters = 33;
  std::array<std::uint64_t, kCounters> counters{};
  bool saturated = false;  // a sum overflowed and stopped at the largest value

  // Adds other into this record, saturating each counter. [any thread]
  void merge(const PhaseMixtureWorkTotals& other) noexcept;
  // Merges one work record as a totals record counting one run. [any thread]
  void add_work(const PhaseMixtureWork& work) noexcept;

  friend bool operator==(const PhaseMixtureWorkTotals&, const PhaseMixtureWorkTotals&) = default;
};

}  // namespace dsp
