#include <cmath>

#include "dsp/enclosure/packed.h"
#include "dsp/periodic/taylor/preparation.h"
#include "synth/phase_reconstruction/integration/mixture_completion.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

// An upper bound of |e| as a point enclosure.
Enclosure size_of(const Enclosure& e) noexcept {
  return Enclosure::point(Enclosure::magnitude(e));
}

// Upper bounds, summed and multiplied with outward rounding.
Enclosure plus(Enclosure a, Enclosure b) noexcept {
  return Enclosure::sparse_add(a, b);
}
Enclosure times(Enclosure a, Enclosure b) noexcept {
  return Enclosure::sparse_mul(a, b);
}

bool avx2() noexcept {
  static const bool has = dsp::processor_has_avx2();
  return has;
}

// |D(t)| <= M on [0, 1] for the phase displacement D: the powers M^n, n = 0..24, and the
// degree of D.
struct PhaseMajorant {
  std::array<Enclosure, 25> powers{};
  std::size_t degree = 0;
};

PhaseMajorant phase_majorant(const PanelReadGeometry& g) noexcept {
  PhaseMajorant out;
  Enclosure m{0.0, 0.0};
  for (std::size_t k = 1; k < 20; ++k) {
    if (g.phase[k].is_exact_zero()) continue;
    out.degree = k;
    m = plus(m, size_of(g.phase[k]));
  }
  out.powers[0] = {1.0, 1.0};
  for (std::size_t n = 1; n < 25; ++n) out.powers[n] = times(out.powers[n - 1], m);
  return out;
}

// The weight's bound on [0, 1] and the part of it past the 25 coefficients its
// composition keeps.
struct WeightMajorant {
  Enclosure bound{0.0, 0.0};
  Enclosure dropped{0.0, 0.0};
};

WeightMajorant weight_majorant(const ComponentWeight& weight) noexcept {
  std::array<Enclosure, 58> majorant{};
  majorant[0] = {1.0, 1.0};
  std::size_t length = 1;
  for (std::uint32_t s = 0; s < weight.count; ++s) {
    // A zero coefficient adds an exact zero, which changes no sum: only the others are
    // visited, in the same order.
    std::array<Enclosure, 20> sizes;
    std::array<std::uint8_t, 20> present;
    std::size_t count = 0;
    for (std::size_t k = 0; k < 20; ++k) {
      if (weight.slices[s][k].is_exact_zero()) continue;
      sizes[count] = size_of(weight.slices[s][k]);
      present[count++] = static_cast<std::uint8_t>(k);
    }
    std::array<Enclosure, 58> next{};
    for (std::size_t i = 0; i < length; ++i) {
      if (majorant[i].is_exact_zero()) continue;
      for (std::size_t q = 0; q < count; ++q) {
        const std::size_t k = present[q];
        next[i + k] = plus(next[i + k], times(majorant[i], sizes[q]));
      }
    }
    majorant = next;
    length += 19;
  }
  WeightMajorant out;
  for (std::size_t j = 0; j < length; ++j) {
    if (majorant[j].is_exact_zero()) continue;
    out.bound = plus(out.bound, majorant[j]);
    if (j >= 25) out.dropped = plus(out.dropped, majorant[j]);
  }
  return out;
}

// The smallest magnitude in e.
double mignitude(const Enclosure& e) noexcept {
  if (e.lower > 0.0) return e.lower;
  if (e.upper < 0.0) return -e.upper;
  return 0.0;
}

}  // namespace

std::optional<TaylorAttempt> attempt_component_taylor(const PanelReadGeometry& g,
                                                      const dsp::HarmonicSeries& series,
                                                      const ComponentWeight& weight) noexcept {
  if (weight.count < 1 || weight.count > 3) return std::nullopt;
  for (const Enclosure& e : g.phase) {
    if (!finite(e)) return std::nullopt;
  }
  for (std::uint32_t k = 0; k < weight.count; ++k) {
    for (const Enclosure& e : weight.slices[k]) {
      if (!finite(e)) return std::nullopt;
    }
  }
  const double b24 = series.derivative_bounds()[24];
  if (!std::isfinite(b24) || b24 < 0.0) return std::nullopt;
  TaylorAttempt out;
  out.geometry = &g;
  const PhaseMajorant phase = phase_majorant(g);
  out.phase_powers = phase.powers;
  out.phase_degree = phase.degree;
  const WeightMajorant w = weight_majorant(weight);
  out.weight_bound = w.bound;
  out.weight_dropped = w.dropped;
  const double l = times(times(Enclosure::point(b24), phase.powers[24]), w.bound).upper;
  if (!std::isfinite(l) || l < 0.0) return std::nullopt;
  for (std::size_t j = 0; j < 8; ++j) {
    double& r = out.radii[j];
    if (l != 0.0 && !g.weights[j].is_exact_zero()) r = Enclosure::mul(g.weights[j], {l, l}).upper;
    if (!std::isfinite(r) || r < 0.0) return std::nullopt;
  }
  return out;
}

std::array<double, 8> taylor_radius_floor(const ReaderPolynomialView& full, const Enclosure& near,
                                          const ComponentWeight& weight) noexcept {
  std::array<double, 8> floor{};
  if (full.basis == nullptr || weight.count < 1 || weight.count > 3 || !finite(near)) return floor;
  // Channel j holds near x w(0) x basis[j][0] plus terms that only widen it; the margin
  // covers the roundings of this estimate and of the weight's composition.
  double w0 = 1.0;
  for (std::uint32_t s = 0; s < weight.count; ++s) w0 *= mignitude(weight.slices[s][0]);
  const double half_width = 0.5 * (near.upper - near.lower) * w0 * (1.0 - 1e-9);
  for (std::size_t j = 0; j < 8; ++j) floor[j] = half_width * mignitude(full.basis->rows[j][0]);
  return floor;
}

std::optional<Channels> taylor_component_channels(const PanelReadGeometry& g,
                                                  const ReaderPolynomialView& full,
                                                  const dsp::HarmonicSeries& series,
                                                  const dsp::TaylorSlot& near,
                                                  const ComponentWeight& weight,
                                                  const TaylorAttempt* attempt) noexcept {
  if (full.geometry != &g || weight.count < 1 || weight.count > 3) return std::nullopt;
  const Enclosure x = panel_phase_range(g);
  const Enclosure x0 = g.phase[0];
  if (!finite(x) || !finite(x0)) return std::nullopt;
  // f(x0 + D) = sum over n < 24 of f^(n)(x0) / n! D^n + f^(24)(xi) / 24! D^24, with `near`
  // prepared over x0; the series' own bound on |f^(24)| / 24! holds for every xi.
  if (near.present != 1) return std::nullopt;
  const double b24 = series.derivative_bounds()[24];
  if (!std::isfinite(b24) || b24 < 0.0) return std::nullopt;

  // |D(t)| <= M on [0, 1]; the part of D^n past t^23 is at most M^n there.
  if (attempt != nullptr && attempt->geometry != &g) attempt = nullptr;
  PhaseMajorant phase;
  if (attempt != nullptr) {
    phase.powers = attempt->phase_powers;
    phase.degree = attempt->phase_degree;
  } else {
    phase = phase_majorant(g);
  }
  const std::size_t degree = phase.degree;
  const std::array<Enclosure, 25>& powers = phase.powers;
  Series24 lanes{};
  Enclosure tail = times(Enclosure::point(b24), powers[24]);
  for (std::size_t n = 0; n < 24; ++n) {
    const Enclosure& a = near.terms[n];
    if (a.is_exact_zero()) continue;
    accumulate_scaled(g.vector_kernels && avx2(), a, full.powers[n], lanes);
    if (n * degree >= 24) tail = plus(tail, times(size_of(a), powers[n]));
  }
  for (const Enclosure& e : lanes) {
    if (!finite(e)) return std::nullopt;
  }

  // The weight: its bound on [0, 1] and the part the 25-coefficient composition drops.
  const auto w25 = compose_component_weight(weight);
  if (!w25) return std::nullopt;
  const WeightMajorant weight_bound =
      attempt != nullptr ? WeightMajorant{attempt->weight_bound, attempt->weight_dropped}
                         : weight_majorant(weight);
  const Enclosure w_max = weight_bound.bound;
  const Enclosure w_drop = weight_bound.dropped;
  Enclosure p_max{0.0, 0.0};
  for (const Enclosure& e : lanes) {
    if (!e.is_exact_zero()) p_max = plus(p_max, size_of(e));
  }
  Enclosure drop{0.0, 0.0};
  for (std::size_t i = 0; i < 24; ++i) {
    if (lanes[i].is_exact_zero()) continue;
    const Enclosure lane = size_of(lanes[i]);
    for (std::size_t j = 24 - i; j < 25; ++j) {
      if ((*w25)[j].is_exact_zero()) continue;
      drop = plus(drop, times(lane, size_of((*w25)[j])));
    }
  }
  const double l =
      plus(plus(times(tail, w_max), times(p_max, w_drop)), drop).upper;
  if (!std::isfinite(l) || l < 0.0) return std::nullopt;

  const Series24 product = multiply_series(g.vector_kernels, *w25, lanes);
  Channels channels = basis_reduction(g.vector_kernels, product, *full.basis);
  for (std::size_t j = 0; j < 8; ++j) {
    double e = 0.0;
    if (l != 0.0 && !g.weights[j].is_exact_zero()) e = Enclosure::mul(g.weights[j], {l, l}).upper;
    if (!std::isfinite(e) || e < 0.0) return std::nullopt;
    channels[j] = Enclosure::add(channels[j], {-e, e});
    if (!finite(channels[j])) return std::nullopt;
  }
  return channels;
}

}  // namespace synth
