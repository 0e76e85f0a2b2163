#include <cmath>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/mixture_completion.h"
#include "synth/wavetable/mixture.h"
#include "synth/wavetable/reads.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

bool panel_valid(std::uint64_t i, double a, double b) noexcept {
  return i <= 31 && std::isfinite(a) && std::isfinite(b) && a >= 0.0 && a <= b && b <= 1.0;
}

// Adds with saturation; true when the sum did not fit.
bool overflowing_add(std::uint32_t& counter, std::uint32_t amount) noexcept {
  const std::uint32_t before = counter;
  saturating_add(counter, amount);
  return counter - before != amount;
}

Enclosure widen(Enclosure e, double r) noexcept {
  return Enclosure::add(e, {-r, r});
}

}  // namespace

Enclosure block_position(std::uint64_t interval, double a, double b) noexcept {
  const Enclosure i = Enclosure::point(static_cast<double>(interval));
  const Enclosure lo = Enclosure::div(Enclosure::add(i, Enclosure::point(a)), {32.0, 32.0});
  const Enclosure hi = Enclosure::div(Enclosure::add(i, Enclosure::point(b)), {32.0, 32.0});
  const Enclosure t = Enclosure::clamp_to({lo.lower, hi.upper}, {0.0, 1.0});
  return Enclosure::sub(t, {0.5, 0.5});
}

Enclosure ControlCurve::over(Enclosure u) const noexcept {
  if (!has_samples) return constant;
  Enclosure acc = coefficients[19];
  for (std::size_t k = 19; k-- > 0;) {
    acc = Enclosure::sparse_add(Enclosure::sparse_mul(acc, u), coefficients[k]);
  }
  return acc;
}

dsp::TaylorFactor ControlCurve::over_panel(std::uint64_t interval, double a,
                                           double b) const noexcept {
  dsp::TaylorFactor out{};
  if (!has_samples) {
    out[0] = constant;
    return out;
  }
  // p(u0 + h t) by Horner's rule on polynomials in t; degree 19 stays exact in 20 slots.
  const Enclosure i = Enclosure::point(static_cast<double>(interval));
  const Enclosure u0 = Enclosure::sub(
      Enclosure::div(Enclosure::add(i, Enclosure::point(a)), {32.0, 32.0}), {0.5, 0.5});
  const Enclosure h = Enclosure::div(Enclosure::sub(Enclosure::point(b), Enclosure::point(a)),
                                     {32.0, 32.0});
  out[0] = coefficients[19];
  for (std::size_t n = 19; n-- > 0;) {
    dsp::TaylorFactor next{};
    for (std::size_t k = 0; k < 20; ++k) {
      if (out[k].is_exact_zero()) continue;
      zero_skipping_accumulate(next[k], zero_skipping_product(out[k], u0));
      if (k + 1 < 20) zero_skipping_accumulate(next[k + 1], zero_skipping_product(out[k], h));
    }
    zero_skipping_accumulate(next[0], coefficients[n]);
    out = next;
  }
  return out;
}

MixtureBlockCache::MixtureBlockCache(const MixtureChannelControls& controls) noexcept {
  const Enclosure centre{0.0, 0.0};
  const Enclosure v0 = controls.curves[0].over(centre);
  const Enclosure v1 = controls.curves[1].over(centre);
  if (finite(v0) && finite(v1)) {
    valid = true;
    anchor_range = {v0.lower, v0.lower};
  }
}

bool MixtureCompletionSteps::classify(const MixturePanel& panel) noexcept {
  classification_ = {};
  if (!panel_valid(interval_, panel.begin, panel.end)) return false;
  const MixtureChannelControls& c = request_.controls;
  const Enclosure u = block_position(interval_, panel.begin, panel.end);
  const Enclosure frequency = c.curves[2].over(u);
  const Enclosure position = c.curves[3].over(u);
  if (!finite(frequency) || !finite(position)) return false;
  if (!std::isfinite(c.widening_radius) || !(c.widening_radius >= 0.0)) return false;
  const bool exact_position =
      !c.curves[3].has_samples && c.curves[3].constant.lower == c.curves[3].constant.upper;
  const bool exact_frequency =
      !c.curves[2].has_samples && c.curves[2].constant.lower == c.curves[2].constant.upper;
  classification_ = MixtureClassification::classify(
      *request_.geometry, position.lower, position.upper, frequency,
      widen(frequency, c.widening_radius), exact_position, position.lower, exact_frequency,
      frequency.lower);
  return classification_.classified();
}

PanelReadGeometry MixtureCompletionSteps::geometry(const MixturePanel& panel,
                                                   const Channels& weights) noexcept {
  PanelReadGeometry g;
  g.interval = interval_;
  g.begin = panel.begin;
  g.end = panel.end;
  g.start = panel.begin;
  g.length = panel.end - panel.begin;
  g.phase = request_.controls.phase.over_panel(interval_, panel.begin, panel.end);
  g.weights = weights;
  g.vector_kernels = request_.vector_kernels;
  g.whole_interval_basis = &cache_.whole_interval_basis;
  return g;
}

PanelCompletion MixtureCompletionSteps::complete(const MixturePanel& panel, const Channels& weights,
                                                 const std::array<double, 8>& tolerances,
                                                 PhaseMixtureWork& work) noexcept {
  const MixtureChannelControls& c = request_.controls;
  const MixtureRatePlan& plan = *request_.geometry;
  // Remainder radii from the read's admission value and the amplitude over the panel.
  const Admission admission = admission_bound(plan, classification_, c.phase_extent,
                                              c.position_extent, c.widening_radius);
  if (!admission.admitted) return PanelDeclined{};
  const Enclosure e = c.curves[1].over(block_position(interval_, panel.begin, panel.end));
  if (!finite(e)) return PanelDeclined{};
  const RemainderBound k = candidate_remainder_bound({0.0, 0.0}, c.scale, e, request_.scale_value,
                                                     admission.value, 0.0);
  if (!k.ok) return PanelDeclined{};
  std::array<double, 8> radii{};
  for (std::size_t j = 0; j < 8; ++j) {
    radii[j] = Enclosure::magnitude(Enclosure::mul(weights[j], Enclosure::point(k.k)));
  }
  if (classification_.count > 4) dsp::invariant_failure("a mixture of more than four components");

  // Preflight: zero components drop out, the rest are charged against the budget.
  std::array<MixtureTerm, 4> audible{};
  std::uint32_t n = 0;
  const auto& levels = plan.mixture()->items().levels;
  for (std::uint32_t i = 0; i < classification_.count; ++i) {
    const MixtureTerm& term = classification_.components[i];
    if (term.level >= levels.size() || term.frame >= levels[term.level].items.size()) {
      dsp::invariant_failure("a component outside the wavetable mixture");
    }
    // The series' bound on |f| is exactly zero for a silent frame, whose amplitude bound
    // still carries the preparation's rounding allowance.
    if (levels[term.level].items[term.frame].series.derivative_bounds()[0] == 0.0) {
      work.zero_components += 1;
      continue;
    }
    if (std::uint64_t{work.component_attempts} + work.reader_hull_calls >=
        request_.limits.component_budget) {
      saturating_add(work.taylor_preflight_refinements, n);
      return PhaseMixtureFailure::ComponentBudgetExceeded;
    }
    work.component_attempts += 1;
    audible[n++] = term;
  }
  if (n == 0) {
    Channels zero{};
    if (!inflate_channels(zero, radii)) return PanelDeclined{};
    return zero;
  }

  const PanelReadGeometry g = geometry(panel, weights);
  PanelWeightSeries series;
  series.amplitude = c.curves[1].over_panel(interval_, panel.begin, panel.end);
  series.frequency = c.curves[2].over_panel(interval_, panel.begin, panel.end);
  series.position = c.curves[3].over_panel(interval_, panel.begin, panel.end);
  const PanelCompletion reader = reader_polynomial_completion(
      plan, g, std::span<const MixtureTerm>(audible.data(), n), series, tolerances, k.k, e, work,
      &cache_.tail);
  if (std::holds_alternative<Channels>(reader)) {
    if (overflowing_add(work.taylor_completion_attempts, n))
      return PhaseMixtureFailure::WorkBudgetExceeded;
    return reader;
  }
  if (std::holds_alternative<PhaseMixtureFailure>(reader)) {
    saturating_add(work.taylor_preflight_refinements, n);
    return reader;
  }
  if (work.reader_polynomial_fallbacks == UINT32_MAX) {
    saturating_add(work.taylor_preflight_refinements, n);
    return PhaseMixtureFailure::WorkBudgetExceeded;
  }
  work.reader_polynomial_fallbacks += 1;

  // Plain Taylor completion on the panel's full tables; the derivative-anchor route that
  // would come first is not built, so its counters stay untouched.
  ReaderFullScratch& tables = cache_.full_tables;
  const auto full = reader_polynomial_tables(g, tables);
  if (!full) {
    saturating_add(work.taylor_completion_attempts, 1);
    saturating_add(work.taylor_completion_failures, 1);
    saturating_add(work.taylor_preflight_refinements, n - 1);
    return PanelDeclined{};
  }
  // The components' Taylor terms over the start phase, prepared together.
  std::array<const dsp::HarmonicSeries*, 4> sources{};
  for (std::uint32_t i = 0; i < n; ++i)
    sources[i] = &levels[audible[i].level].items[audible[i].frame].series;
  const std::array<dsp::TaylorSlot, 4> prepared = prepare_taylor_components(
      std::span<const dsp::HarmonicSeries* const>(sources.data(), n), n, g.phase[0].lower,
      g.phase[0].upper);
  Channels sums{};
  for (std::uint32_t i = 0; i < n; ++i) {
    saturating_add(work.taylor_completion_attempts, 1);
    const MixtureTerm& term = audible[i];
    const auto channels = taylor_component_channels(g, *full, *sources[i], prepared[i],
                                                    component_weight(term, series));
    if (!channels) {
      saturating_add(work.taylor_completion_failures, 1);
      saturating_add(work.taylor_preflight_refinements, n - (i + 1));
      return PanelDeclined{};
    }
    for (std::size_t j = 0; j < 8; ++j) sums[j] = Enclosure::add(sums[j], (*channels)[j]);
  }
  if (!inflate_channels(sums, radii)) return PanelDeclined{};
  return sums;
}

std::optional<Channels> MixtureCompletionSteps::hull(const MixturePanel& panel,
                                                     const Channels& weights) noexcept {
  const MixtureChannelControls& c = request_.controls;
  const MixtureRatePlan& plan = *request_.geometry;
  const Enclosure u = block_position(interval_, panel.begin, panel.end);
  const Enclosure phase = c.phase.over(u);
  const Enclosure position = c.curves[3].over(u);
  const Enclosure frequency = widen(c.curves[2].over(u), c.widening_radius);
  const Enclosure amplitude = c.curves[1].over(u);
  if (!finite(phase) || !finite(position) || !finite(frequency) || !finite(amplitude))
    return std::nullopt;
  const auto read =
      read_mixture_enclosure(plan.mixture()->ranges(), phase.lower, phase.upper, position.lower,
                             position.upper, frequency.lower, frequency.upper, plan.sample_rate());
  if (!read) return std::nullopt;
  const Enclosure h = Enclosure::mul(*read, amplitude);
  Channels out{};
  for (std::size_t k = 0; k < 8; ++k) out[k] = Enclosure::mul(h, weights[k]);
  return out;
}

std::expected<MixtureIntervalResult, PhaseMixtureIntegrationError> integrate_mixture_interval(
    const MixtureIntegrationRequest& request, MixtureBlockCache& cache, std::uint64_t interval,
    PhaseMixtureWork& work) noexcept {
  MixtureCompletionSteps steps(request, cache, interval);
  return complete_interval(request.limits, interval, work, steps);
}

std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> integrate_mixture_block(
    const MixtureIntegrationRequest& request, PhaseMixtureWork& work) noexcept {
  MixtureBlockCache cache(request.controls);
  return integrate_mixture_block(work, [&](std::uint64_t i) {
    return integrate_mixture_interval(request, cache, i, work);
  });
}

}  // namespace synth
