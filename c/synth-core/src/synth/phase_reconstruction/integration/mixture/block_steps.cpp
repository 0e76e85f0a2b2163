/*
 * Connects one block's phase trajectory to two ways of integrating it. The affine route works from
 * the trajectory directly and receives this object, whose classify, spectrum, bound and reader
 * methods supply the steps. The general route instead runs on the stored request, whose control
 * curves are filled by prepare_channels, so that call has to succeed before general is used.
 */
#include "synth/phase_reconstruction/integration/mixture_block_steps.h"

#include <cmath>

#include "synth/wavetable/mixture.h"

namespace synth {

using dsp::Enclosure;

namespace {

// The curve of one trajectory column, its value widened by the interpolation error.
ControlCurve column_curve(const TrajectoryRows& rows, std::size_t column, double error) noexcept {
  ControlCurve c;
  c.has_samples = true;
  for (std::size_t m = 0; m < 20; ++m) c.coefficients[m] = rows.rows[m][column];
  // Widening the constant term alone moves the whole curve by up to the error in either direction,
  // so the bound holds at every point. A zero error skips the addition and leaves the coefficient
  // as it was.
  if (error != 0.0) c.coefficients[0] = Enclosure::add(c.coefficients[0], {-error, error});
  return c;
}

}  // namespace

MixtureBlockSteps::MixtureBlockSteps(const MixtureRatePlan& plan, const PhaseTrajectory& trajectory,
                                     const CompletionLimits& limits, double scale_g,
                                     bool vector_kernels) noexcept
    : plan_(plan),
      trajectory_(trajectory),
      scale_g_(scale_g),
      reader_(plan, limits.accuracy_target, vector_kernels) {
  // The request keeps a pointer to the caller's plan, so the plan must outlive this object.
  request_.geometry = &plan;
  request_.limits = limits;
  request_.scale_value = scale_g;
  request_.vector_kernels = vector_kernels;
}

// Both failure exits come before the first write, so a false result leaves the request's controls
// as they were.
bool MixtureBlockSteps::prepare_channels() noexcept {
  const std::optional<PreparedTrajectory> prepared = prepare_trajectory(trajectory_);
  if (!prepared) return false;
  const TrajectoryRows rows = trajectory_taylor_rows(*prepared);
  if (!rows.ok) return false;
  // Rows: [phase, channel 4 (frequency), channel 2 (level), channel 3 (position)].
  MixtureChannelControls& c = request_.controls;
  c.phase = column_curve(rows, 0, prepared->phase_error);
  // Curve 0 is the phase itself: its value at the block centre anchors the components'
  // derivative anchors.
  c.curves[0] = c.phase;
  // Rows and curves are ordered differently: the completion steps read curve 1 as amplitude and
  // curve 2 as frequency, so rows 2 and 1 trade places. Each error bound must move with its row.
  c.curves[1] = column_curve(rows, 2, prepared->error_2);
  c.curves[2] = column_curve(rows, 1, prepared->error_4);
  c.curves[3] = column_curve(rows, 3, prepared->error_3);
  c.scale = {1.0, 1.0};
  // The same errors are also stored as separate radii, because the admission bound takes them as
  // arguments and the frequency range is widened by the last one.
  c.phase_extent = prepared->phase_error;
  c.position_extent = prepared->error_3;
  c.widening_radius = prepared->error_4;
  return true;
}

AffineAttemptOutcome MixtureBlockSteps::affine(PhaseMixtureWork& work) noexcept {
  return affine_carrier_attempt(request_.limits, scale_g_, trajectory_, 0, 32, work, *this);
}

std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> MixtureBlockSteps::general(
    PhaseMixtureWork& work) noexcept {
  return run_mixture_integration(request_, work);
}

// Position and frequency are single numbers here, so both ends of each range coincide, the widened
// frequency equals the plain one, and both exactness flags are set.
std::optional<MixtureClassification> MixtureBlockSteps::classify(double position,
                                                                 double frequency) noexcept {
  const Enclosure f = Enclosure::point(frequency);
  return MixtureClassification::classify(plan_, position, position, f, f, true, position, true,
                                         frequency);
}

CarrierSpectrum MixtureBlockSteps::spectrum(const MixtureTerm& term) noexcept {
  const auto& levels = plan_.mixture()->items().levels;
  // The level is tested before it is used as an index. A term outside the mixture yields an empty
  // spectrum here, whereas the completion's preflight treats it as an invariant failure.
  if (term.level >= levels.size() || term.frame >= levels[term.level].items.size()) return {};
  const dsp::HarmonicSeries& series = levels[term.level].items[term.frame].series;
  // Entry 0 of the derivative bounds is the bound on the series' own magnitude.
  return {series.coefficients(), series.derivative_bounds()[0]};
}

std::optional<double> MixtureBlockSteps::stable_bound(const MixtureClassification& c) noexcept {
  // The extents and the widening radius are zero because this route classifies exact points,
  // unlike the general route, which passes the trajectory's errors.
  const Admission a = admission_bound(plan_, c, 0.0, 0.0, 0.0);
  if (!a.admitted) return std::nullopt;
  return a.value;
}

ReaderOutcome MixtureBlockSteps::reader_attempt(const AffineCarrier& carrier,
                                                const MixtureClassification& c,
                                                std::uint64_t first, std::uint64_t end, double k,
                                                PhaseMixtureWork& work) noexcept {
  return reader_(carrier, c, first, end, k, work);
}

}  // namespace synth
