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

// Whether a panel has a view to prepare its components over: a proper sub-range of the
// interval whose half-width is positive and whose midpoint lies inside it.
bool panel_view_available(std::uint64_t i, double a, double b) noexcept {
  if (i >= 32 || !std::isfinite(a) || !std::isfinite(b) || a < 0.0 || a >= b || b > 1.0)
    return false;
  const double h = (b - a) * 0.5;
  const double m = 0.5 * a + 0.5 * b;
  return h > 0.0 && std::isfinite(h) && a <= m && m <= b;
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

// The highest coefficient that is not an exact zero (0 when none is): Horner's rule from
// above it only carries exact zeros.
std::size_t top_coefficient(const std::array<Enclosure, 20>& c) noexcept {
  std::size_t top = 19;
  while (top > 0 && c[top].is_exact_zero()) --top;
  return top;
}

Enclosure ControlCurve::over(Enclosure u) const noexcept {
  if (!has_samples) return constant;
  const std::size_t top = top_coefficient(coefficients);
  Enclosure acc = coefficients[top];
  for (std::size_t k = top; k-- > 0;) {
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
  const Enclosure h =
      Enclosure::div(Enclosure::sub(Enclosure::point(b), Enclosure::point(a)), {32.0, 32.0});
  const std::size_t top = top_coefficient(coefficients);
  if (!coefficients[top].is_exact_zero()) out[0] = coefficients[top];
  for (std::size_t n = top; n-- > 0;) {
    dsp::TaylorFactor next{};
    // After the step for coefficient n only t^0 .. t^(top - n) can be non-zero.
    for (std::size_t k = 0; k < 20 && k < top - n; ++k) {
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
  classification_ =
      MixtureClassification::classify(*request_.geometry, position.lower, position.upper, frequency,
                                      widen(frequency, c.widening_radius), exact_position,
                                      position.lower, exact_frequency, frequency.lower);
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

// What one panel's completion carries from step to step: the remainder radii, the audible
// components with their weights and Taylor attempts, and the read geometry they share
// (the attempts point into it, so the record stays where it was made).
struct MixtureCompletionSteps::CompletionPass {
  Enclosure amplitude{0.0, 0.0};
  double remainder = 0.0;
  std::array<double, 8> radii{};
  std::array<MixtureTerm, 4> audible{};
  std::array<const MixtureFrameItem*, 4> items{};
  std::array<ComponentWeight, 4> component_weights{};
  std::array<TaylorAttempt, 4> attempts{};
  std::uint32_t n = 0;
  std::optional<PanelReadGeometry> g;
  PanelWeightSeries series;
  std::optional<ReaderPolynomialView> full;
  std::array<const dsp::HarmonicSeries*, 4> sources{};
};

// Remainder radii from the read's admission value and the amplitude over the panel; false
// when the read is not admitted or a bound is not finite. [audio thread]
bool MixtureCompletionSteps::bound_remainder(const MixturePanel& panel, const Channels& weights,
                                             CompletionPass& pass) noexcept {
  const MixtureChannelControls& c = request_.controls;
  const Admission admission = admission_bound(*request_.geometry, classification_, c.phase_extent,
                                              c.position_extent, c.widening_radius);
  if (!admission.admitted) return false;
  pass.amplitude = c.curves[1].over(block_position(interval_, panel.begin, panel.end));
  if (!finite(pass.amplitude)) return false;
  const RemainderBound k = candidate_remainder_bound({0.0, 0.0}, c.scale, pass.amplitude,
                                                     request_.scale_value, admission.value, 0.0);
  if (!k.ok) return false;
  pass.remainder = k.k;
  for (std::size_t j = 0; j < 8; ++j) {
    pass.radii[j] = Enclosure::magnitude(Enclosure::mul(weights[j], Enclosure::point(k.k)));
  }
  if (classification_.count > 4) dsp::invariant_failure("a mixture of more than four components");
  return true;
}

// Preflight: zero components drop out; each other one is charged against the budget and
// given its Taylor attempt over the panel's view, whose radii must leave room within
// every tolerance. A result when the panel ends here. [audio thread]
std::optional<PanelCompletion> MixtureCompletionSteps::preflight(
    const MixturePanel& panel, const Channels& weights, const std::array<double, 8>& tolerances,
    CompletionPass& pass, PhaseMixtureWork& work) noexcept {
  const MixtureChannelControls& c = request_.controls;
  const auto& levels = request_.geometry->mixture()->items().levels;
  std::uint32_t& n = pass.n;
  std::array<Enclosure, 8> radius_sums{};
  for (std::uint32_t i = 0; i < classification_.count; ++i) {
    const MixtureTerm& term = classification_.components[i];
    if (term.level >= levels.size() || term.frame >= levels[term.level].items.size()) {
      dsp::invariant_failure("a component outside the wavetable mixture");
    }
    const MixtureFrameItem& item = levels[term.level].items[term.frame];
    // The series' bound on |f| is exactly zero for a silent frame, whose amplitude bound
    // still carries the preparation's rounding allowance.
    if (item.series.derivative_bounds()[0] == 0.0) {
      work.zero_components += 1;
      continue;
    }
    if (std::uint64_t{work.component_attempts} + work.reader_hull_calls >=
        request_.limits.component_budget) {
      saturating_add(work.taylor_preflight_refinements, n);
      return PhaseMixtureFailure::ComponentBudgetExceeded;
    }
    work.component_attempts += 1;
    if (!pass.g) {
      if (!panel_view_available(interval_, panel.begin, panel.end)) {
        saturating_add(work.taylor_preparation_failures, 1);
        saturating_add(work.taylor_preflight_refinements, n);
        return PanelDeclined{};
      }
      pass.g = geometry(panel, weights);
      pass.series.amplitude = c.curves[1].over_panel(interval_, panel.begin, panel.end);
      pass.series.frequency = c.curves[2].over_panel(interval_, panel.begin, panel.end);
      pass.series.position = c.curves[3].over_panel(interval_, panel.begin, panel.end);
    }
    const ComponentWeight weight = component_weight(term, pass.series);
    const auto attempt = attempt_component_taylor(*pass.g, item.series, weight);
    if (!attempt) {
      saturating_add(work.taylor_preparation_failures, 1);
      saturating_add(work.taylor_preflight_refinements, n);
      return PanelDeclined{};
    }
    for (std::size_t j = 0; j < 8; ++j) {
      radius_sums[j] = Enclosure::add(radius_sums[j], Enclosure::point(attempt->radii[j]));
    }
    pass.audible[n] = term;
    pass.items[n] = &item;
    pass.component_weights[n] = weight;
    pass.attempts[n] = *attempt;
    ++n;
  }
  if (n == 0) {
    Channels zero{};
    if (!inflate_channels(zero, pass.radii)) return PanelDeclined{};
    return zero;
  }
  for (std::size_t j = 0; j < 8; ++j) {
    if (tolerances[j] < radius_sums[j].lower) {
      saturating_add(work.taylor_preflight_refinements, n);
      return PanelDeclined{};
    }
  }
  return std::nullopt;
}

// The reader's polynomial completion of the audible components; a result unless it
// declined and the fallback may still be counted. [audio thread]
std::optional<PanelCompletion> MixtureCompletionSteps::complete_by_reader(
    const std::array<double, 8>& tolerances, CompletionPass& pass,
    PhaseMixtureWork& work) noexcept {
  const std::uint32_t n = pass.n;
  const PanelCompletion reader = reader_polynomial_completion(
      *request_.geometry, *pass.g, std::span<const MixtureTerm>(pass.audible.data(), n),
      pass.series, tolerances, pass.remainder, pass.amplitude, work, &cache_.tail);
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
  return std::nullopt;
}

// The components' Taylor terms at the block's anchor, prepared once per component set;
// false when the work counter would overflow. [audio thread]
bool MixtureCompletionSteps::refresh_anchors(CompletionPass& pass,
                                             PhaseMixtureWork& work) noexcept {
  const std::uint32_t n = pass.n;
  bool anchored = true;
  for (std::uint32_t i = 0; i < n && anchored; ++i) {
    bool found = false;
    for (std::uint32_t a = 0; a < cache_.anchored_count; ++a) {
      found = found || cache_.anchored[a].item == pass.items[i];
    }
    anchored = found;
  }
  if (anchored) return true;
  if (overflowing_add(work.derivative_anchor_builds, n)) {
    saturating_add(work.taylor_preflight_refinements, n);
    return false;
  }
  const std::array<dsp::TaylorSlot, 4> at_anchor =
      prepare_taylor_components(std::span<const dsp::HarmonicSeries* const>(pass.sources.data(), n),
                                n, cache_.anchor_range.lower, cache_.anchor_range.upper);
  cache_.anchors.clear_keys();
  for (std::uint32_t i = 0; i < n; ++i) {
    MixtureBlockCache::AnchoredComponent& slot = cache_.anchored[i];
    slot.item = pass.items[i];
    slot.bounds.b = pass.items[i]->series.derivative_bounds();
    // A component whose terms could not be prepared stays out of the memo, and its
    // shifts fail.
    if (at_anchor[i].present == 1) {
      cache_.anchors.store(&slot.bounds, cache_.anchor_range.lower, cache_.anchor_range.upper,
                           at_anchor[i].terms);
    }
  }
  cache_.anchored_count = n;
  return true;
}

// Derivative anchors: the memo's terms shifted to the panel's start phase instead of
// prepared there. A result when the route completes or a counter overflows; otherwise
// the plain completion follows. [audio thread]
std::optional<PanelCompletion> MixtureCompletionSteps::complete_by_anchors(
    const std::array<double, 8>& tolerances, CompletionPass& pass,
    PhaseMixtureWork& work) noexcept {
  const std::uint32_t n = pass.n;
  if (!refresh_anchors(pass, work)) return PhaseMixtureFailure::WorkBudgetExceeded;
  // Every component's shift is first bounded by its remainder alone: the widths of the
  // components' channels add up, so a set whose remainders leave no room in a tolerance
  // ends the route before any shift or completion is computed.
  std::array<const MixtureBlockCache::AnchoredComponent*, 4> slots{};
  std::array<double, 8> floors{};
  const double x_lo = pass.g->phase[0].lower;
  const double x_hi = pass.g->phase[0].upper;
  bool completed = true;
  for (std::uint32_t i = 0; i < n && completed; ++i) {
    for (std::uint32_t a = 0; a < cache_.anchored_count; ++a) {
      if (cache_.anchored[a].item == pass.items[i]) slots[i] = &cache_.anchored[a];
    }
    if (slots[i] == nullptr) {
      completed = false;
      break;
    }
    if (overflowing_add(work.derivative_anchor_shifts, 1)) {
      saturating_add(work.taylor_preflight_refinements, n);
      return PhaseMixtureFailure::WorkBudgetExceeded;
    }
    const std::optional<double> remainder =
        cache_.anchors.constant_remainder(&slots[i]->bounds, x_lo, x_hi);
    if (!remainder) {
      completed = false;
      break;
    }
    const std::array<double, 8> floor =
        taylor_radius_floor(*pass.full, {-*remainder, *remainder}, pass.component_weights[i]);
    for (std::size_t j = 0; j < 8; ++j) {
      floors[j] += floor[j];
      completed = completed && floors[j] <= tolerances[j];
    }
  }
  Channels sums{};
  for (std::uint32_t i = 0; i < n && completed; ++i) {
    const auto shifted = cache_.anchors.derivatives_at(&slots[i]->bounds, x_lo, x_hi);
    if (!shifted) {
      completed = false;
      break;
    }
    if (overflowing_add(work.derivative_anchor_completion_attempts, 1)) {
      saturating_add(work.taylor_preflight_refinements, n);
      return PhaseMixtureFailure::WorkBudgetExceeded;
    }
    dsp::TaylorSlot near;
    near.present = 1;
    near.terms = *shifted;
    const auto channels = taylor_component_channels(*pass.g, *pass.full, *pass.sources[i], near,
                                                    pass.component_weights[i], &pass.attempts[i]);
    if (!channels) {
      completed = false;
      break;
    }
    for (std::size_t j = 0; j < 8; ++j) sums[j] = Enclosure::add(sums[j], (*channels)[j]);
  }
  if (completed && inflate_channels(sums, pass.radii) &&
      channels_within_tolerance(sums, tolerances)) {
    if (overflowing_add(work.taylor_completion_attempts, n))
      return PhaseMixtureFailure::WorkBudgetExceeded;
    return sums;
  }
  if (overflowing_add(work.derivative_anchor_fallbacks, 1)) {
    saturating_add(work.taylor_preflight_refinements, n);
    return PhaseMixtureFailure::WorkBudgetExceeded;
  }
  return std::nullopt;
}

// Plain Taylor completion: the components' Taylor terms prepared together over the
// panel's start phase. [audio thread]
PanelCompletion MixtureCompletionSteps::complete_by_taylor(CompletionPass& pass,
                                                           PhaseMixtureWork& work) noexcept {
  const std::uint32_t n = pass.n;
  if (!pass.full) {
    saturating_add(work.taylor_completion_attempts, 1);
    saturating_add(work.taylor_completion_failures, 1);
    saturating_add(work.taylor_preflight_refinements, n - 1);
    return PanelDeclined{};
  }
  const std::array<dsp::TaylorSlot, 4> prepared =
      prepare_taylor_components(std::span<const dsp::HarmonicSeries* const>(pass.sources.data(), n),
                                n, pass.g->phase[0].lower, pass.g->phase[0].upper);
  Channels sums{};
  for (std::uint32_t i = 0; i < n; ++i) {
    saturating_add(work.taylor_completion_attempts, 1);
    const auto channels =
        taylor_component_channels(*pass.g, *pass.full, *pass.sources[i], prepared[i],
                                  pass.component_weights[i], &pass.attempts[i]);
    if (!channels) {
      saturating_add(work.taylor_completion_failures, 1);
      saturating_add(work.taylor_preflight_refinements, n - (i + 1));
      return PanelDeclined{};
    }
    for (std::size_t j = 0; j < 8; ++j) sums[j] = Enclosure::add(sums[j], (*channels)[j]);
  }
  if (!inflate_channels(sums, pass.radii)) return PanelDeclined{};
  return sums;
}

PanelCompletion MixtureCompletionSteps::complete(const MixturePanel& panel, const Channels& weights,
                                                 const std::array<double, 8>& tolerances,
                                                 PhaseMixtureWork& work) noexcept {
  CompletionPass pass;
  if (!bound_remainder(panel, weights, pass)) return PanelDeclined{};
  if (auto ended = preflight(panel, weights, tolerances, pass, work)) return *ended;
  if (auto ended = complete_by_reader(tolerances, pass, work)) return *ended;
  // The panel's full tables in the block cache's storage.
  pass.full = reader_polynomial_tables(*pass.g, cache_.full_tables);
  for (std::uint32_t i = 0; i < pass.n; ++i) pass.sources[i] = &pass.items[i]->series;
  if (cache_.valid && pass.full) {
    if (auto ended = complete_by_anchors(tolerances, pass, work)) return *ended;
  }
  return complete_by_taylor(pass, work);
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
  return integrate_mixture_block(
      work, [&](std::uint64_t i) { return integrate_mixture_interval(request, cache, i, work); });
}

}  // namespace synth
