#pragma once
// The numerics side of a phase panel: a sub-interval [x, b] of the unit interval of one
// component's phase trajectory, expanded into local series about its midpoint. Here live
// the panel's preparation and validation, the per-step phase plan, the checks and order of
// a panel's certification and packed evaluation, and two finiteness scans.
//
// The integrator's own routines (the local expansion, moment records, the bounding step,
// error terms, the truncated series product and the output step) are handed in as a
// steps object; each function below names the members it calls. Failures are values;
// nothing here aborts, logs or allocates. [any thread]

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "dsp/cauchy/bounds.h"
#include "dsp/enclosure.h"
#include "dsp/enclosure/packed.h"

namespace dsp {

inline constexpr std::uint32_t kPanelComponents = 32;  // component indices 0..31
inline constexpr std::size_t kPanelLanes = 24;         // lanes of a packed panel row

// A (pointer, length) pair naming data a source reads; a request names the same ones.
// A null pointer is an absent slice (its length does not count).
struct SourceSlice {
  const void* data = nullptr;
  std::size_t length = 0;
  friend bool operator==(const SourceSlice& a, const SourceSlice& b) noexcept {
    return a.data == b.data && (a.data == nullptr || a.length == b.length);
  }
};

// What a panel keeps of its source.
struct PanelSource {
  std::span<const double> description;  // its leading 20 values are copied into each panel
  std::uint64_t tag = 0;                // the source's identity
  std::array<SourceSlice, 4> slices{};
  bool kernel_flag = false;  // processor_has_avx2(), taken once by the source
};

using PanelSeries = std::array<Enclosure, kCauchyTerms>;
using PanelRow = std::array<Enclosure, kPanelLanes>;

// The integrator's local expansion of a component about the panel's midpoint.
struct PanelExpansion {
  PanelSeries phase{};
  std::array<PanelSeries, 3> further{};
};

enum class PanelFailure : std::uint8_t {
  ComponentIndex = 0,   // k >= 32
  InvalidInterval = 1,  // x, b not finite or not 0 <= x < b <= 1
  ExpansionFailed = 2,
  Degenerate = 3,  // half-width not positive, midpoint outside, ends not finite
};

struct PreparedPanel {
  static constexpr std::uint8_t kFailed = 2;

  std::array<double, 20> header{};  // the leading values of the source description
  std::uint64_t tag = 0;
  std::array<SourceSlice, 4> slices{};
  std::uint32_t component = 0;
  double x = 0.0;  // left end, turns
  double b = 0.0;  // right end
  double m = 0.0;  // midpoint 0.5 b + 0.5 x
  double w = 0.0;  // half-width (b - x) x 0.5
  PanelExpansion expansion{};
  std::array<Enclosure, 2> ends{};        // (x - m) / w and (b - m) / w, about -1 and +1
  std::array<Enclosure, 7> parameters{};  // copied from the caller's source parameters
  std::uint8_t status = kFailed;          // the kernel flag (0 or 1), or 2 when failed
  PanelFailure reason = PanelFailure::ComponentIndex;  // meaningful only when failed

  bool failed() const noexcept { return status == kFailed; }
  bool use_avx2() const noexcept { return status == 1; }
};

// A failed panel: only its status and reason mean anything.
PreparedPanel failed_panel(PanelFailure reason) noexcept;

// Steps 1 to 3 of preparation: the component index, the interval and its midpoint and
// half-width; fills k, x, b, m and w, or answers the failure.
std::optional<PanelFailure> panel_geometry(std::uint32_t k, double x, double b,
                                           PreparedPanel& panel) noexcept;

// Steps 5 and 6: the normalised ends, then the source header, tag, slices, parameters and
// kernel flag. Answers false (the panel untouched but its ends) when an end is not finite.
bool finish_panel(const PanelSource& source, const std::array<Enclosure, 7>& parameters,
                  PreparedPanel& panel) noexcept;

// Prepares the panel [x, b] of component k. Calls
//   steps.expand(source, k, m, w, kernel_flag) -> std::optional<PanelExpansion>.
// [any thread]
template <class Steps>
PreparedPanel prepare_panel(const PanelSource& source, std::uint32_t k, double x, double b,
                            const std::array<Enclosure, 7>& parameters, Steps& steps) {
  PreparedPanel panel;
  if (const auto failure = panel_geometry(k, x, b, panel)) return failed_panel(*failure);
  std::optional<PanelExpansion> expansion =
      steps.expand(source, k, panel.m, panel.w, source.kernel_flag);
  if (!expansion) return failed_panel(PanelFailure::ExpansionFailed);
  panel.expansion = *expansion;
  if (!finish_panel(source, parameters, panel)) return failed_panel(PanelFailure::Degenerate);
  return panel;
}

// The phase of a component at one of the 32 sub-steps of a block.
struct PhaseState {
  Enclosure phase;       // at the block's start, turns
  double advance = 0.0;  // turns per block of 32 steps
};

// At step j the phase is o plus whole turns and it advances by s per step; r bounds the
// distance of the true phase from o and of the true advance from s, together.
struct PhaseStepPlan {
  double offset = 0.0;     // o: fractional midpoint of the phase, 0 <= o <= 1
  double increment = 0.0;  // s: advance per step
  double radius = 0.0;     // r: finite, >= 0
  friend bool operator==(const PhaseStepPlan&, const PhaseStepPlan&) = default;
};

// Absent when a bound is not finite or the fraction leaves [0, 1]. [any thread]
std::optional<PhaseStepPlan> phase_plan_at(const PhaseState& state, std::uint32_t step) noexcept;

// Which panel a certification or evaluation is for.
struct PanelRequest {
  std::uint64_t tag = 0;
  std::array<SourceSlice, 4> slices{};
};

enum class PanelCode : std::uint8_t {
  Mismatch = 1,     // the request, inputs or coefficients do not belong to the panel
  CheckFailed = 2,  // a value, bound or step failed
};

// The request names the panel's source (same tag, same slices) and the panel is valid.
bool request_matches(const PanelRequest& request, const PreparedPanel& panel) noexcept;

// True when some value in the sequences is NaN, infinite or below zero; -0 is not below
// zero. [any thread]
bool any_negative_or_nonfinite(std::span<const double> first, std::span<const double> second = {},
                               std::span<const double> third = {}) noexcept;

// Where a scan of rows stands: the rows of `first`, then of `second`, lane by lane.
struct RowScan {
  std::span<const PanelRow> first;
  std::span<const PanelRow> second;
  std::size_t row = 0;   // counts through first, then second
  std::size_t lane = 0;  // next lane of that row
};

// The next enclosure with a non-finite bound, or null once every row is scanned; a later
// call resumes right after the one answered. [any thread]
const Enclosure* first_nonfinite_in_rows(RowScan& scan) noexcept;

// The certification inputs a panel type needs: type 1 the first four values finite,
// type 2 also the sixth to ninth (a shorter list fails); type 0 none.
bool certification_inputs_finite(std::span<const double> values, std::uint8_t type) noexcept;

template <class Moments>
struct CertifiedPanel {
  Moments moments;
  const PreparedPanel* panel = nullptr;
  const std::array<double, 25>* derivative_bounds = nullptr;
  std::array<Enclosure, 4> errors{};
  double bound = 0.0;  // the panel's tail bound
};

// Certifies a prepared panel. Calls, in this order,
//   steps.moments(panel, values, type) -> std::optional<Steps::Moments>,
//   steps.bound(panel, request, moments, values, type, coefficients, factor_sets)
//       -> std::expected<double, PanelCode>,
//   steps.error_terms(panel.parameters, bound) -> std::array<Enclosure, 4>.
// [any thread]
template <class Steps>
std::expected<CertifiedPanel<typename Steps::Moments>, PanelCode> certify_panel(
    const PanelRequest& request, const PreparedPanel& panel, std::span<const double> values,
    const std::array<double, 25>& derivative_bounds, std::uint8_t type,
    std::span<const Enclosure> coefficients, CauchyFactors factor_sets, Steps& steps) {
  using Failure = std::unexpected<PanelCode>;
  if (!request_matches(request, panel) || type > 2) return Failure(PanelCode::Mismatch);
  if (!certification_inputs_finite(values, type)) return Failure(PanelCode::CheckFailed);
  std::optional<typename Steps::Moments> moments = steps.moments(panel, values, type);
  if (!moments) return Failure(PanelCode::CheckFailed);
  if (any_negative_or_nonfinite(derivative_bounds)) return Failure(PanelCode::CheckFailed);
  if (coefficients.data() != panel.expansion.phase.data() ||
      coefficients.size() != panel.expansion.phase.size()) {
    return Failure(PanelCode::Mismatch);
  }
  const std::expected<double, PanelCode> bound =
      steps.bound(panel, request, *moments, values, type, coefficients, factor_sets);
  if (!bound) return Failure(bound.error());
  const std::array<Enclosure, 4> errors = steps.error_terms(panel.parameters, *bound);
  for (const Enclosure& e : errors) {
    if (!(e.lower >= 0.0 && e.upper >= 0.0) || e.lower - e.lower != 0.0 ||
        e.upper - e.upper != 0.0) {
      return Failure(PanelCode::CheckFailed);
    }
  }
  return CertifiedPanel<typename Steps::Moments>{std::move(*moments), &panel, &derivative_bounds,
                                                 errors, *bound};
}

// What an evaluation reads besides the panel.
struct PanelInputs {
  const PreparedPanel* panel = nullptr;  // must be the panel evaluated
  std::array<Enclosure, 25> series{};    // the input series multiplied into the product
  std::array<double, 8> radii{};         // widening of each output, finite and >= 0
};

// One binary64, 24 enclosures and one binary64, all finite.
struct PanelValues {
  double head = 0.0;
  std::array<Enclosure, kPanelLanes> terms{};
  double tail = 0.0;
};

// One widened output with its ball, and the ball after one more outward step.
struct PanelOutput {
  Enclosure value;
  MidpointRadius ball;
  MidpointRadius stepped_ball;
};

struct PanelEvaluation {
  std::array<PanelOutput, 8> outputs{};
};

// The 24-lane packed product: sum over i of values.terms[i] x rows[i], by the packed kernel
// the panel chose. Absent when a bound of the values record is not finite or fewer than
// 24 rows are given. [any thread]
std::optional<PanelRow> packed_panel_product(const PreparedPanel& panel, const PanelValues& values,
                                             std::span<const PanelRow> rows) noexcept;

// Widens the eight outputs by their radii and forms their balls; absent when a radius,
// value or ball is not a finite number (radii also not below zero). [any thread]
std::optional<PanelEvaluation> widen_panel_outputs(const std::array<Enclosure, 8>& outputs,
                                                   const std::array<double, 8>& radii) noexcept;

// Evaluates a prepared panel with the sine-kernel table rows. Calls
//   steps.series_product(product, use_avx2, series, packed) filling the 24 zero lanes of
//       product with the input series times the packed product, truncated to 24 terms,
//   steps.outputs(product) -> std::optional<std::array<Enclosure, 8>>.
// Every failure is CheckFailed. [any thread]
template <class Steps>
std::expected<PanelEvaluation, PanelCode> evaluate_packed_panel(
    const PanelRequest& request, const PreparedPanel& panel, const PanelInputs& inputs,
    std::span<const PanelRow> rows, const PanelValues* values, Steps& steps) {
  using Failure = std::unexpected<PanelCode>;
  if (!request_matches(request, panel) || inputs.panel != &panel || values == nullptr) {
    return Failure(PanelCode::CheckFailed);
  }
  const std::optional<PanelRow> packed = packed_panel_product(panel, *values, rows);
  if (!packed) return Failure(PanelCode::CheckFailed);
  PanelRow product{};
  steps.series_product(product, panel.use_avx2(), std::span<const Enclosure>(inputs.series),
                       *packed);
  const std::optional<std::array<Enclosure, 8>> outputs = steps.outputs(product);
  if (!outputs) return Failure(PanelCode::CheckFailed);
  std::optional<PanelEvaluation> evaluation = widen_panel_outputs(*outputs, inputs.radii);
  if (!evaluation) return Failure(PanelCode::CheckFailed);
  return *evaluation;
}

}  // namespace dsp
