/*
 * Evaluates panel inputs as interval enclosures in two independent ways. One interpolates a window
 * of 20 trajectory nodes, giving phase, frequency and control values with their rates. The other
 * reads four polynomial channels at a span inside one of 32 equal cells, either as plain values or
 * as Taylor coefficients scaled to the span. The channel reads validate the span first, shift it
 * to a coordinate centred on 0.5, evaluate, and return nullopt if the span is invalid or a result
 * is not finite. Trajectory interpolation has no failure result, so its callers receive whatever
 * the arithmetic gives.
 */
#include "synth/phase_reconstruction/integration/panel_evaluators.h"

#include <cmath>
#include <numbers>

#include "synth/phase_reconstruction/integration/taylor/accumulation.h"
#include "synth/phase_reconstruction/integration/validated_controls.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

// Cells run from 0 to 31 and the span is a fraction of one cell. A single point, begin == end, is
// accepted; NaN fails the finiteness tests.
bool span_valid(std::uint64_t cell, double begin, double end) noexcept {
  return cell <= 31 && std::isfinite(begin) && std::isfinite(end) && begin <= end && end <= 1.0 &&
         begin >= 0.0;
}

bool scale_valid(double scale) noexcept {
  return scale > 0.0 && std::isfinite(scale);
}

// The channel polynomials are expanded about 0.5, so the coordinate stays within about [-0.5,
// 0.5]. Cell 8 with span [0, 0.5] gives time [0.25, 0.265625] and coordinate [-0.25, -0.234375].
Enclosure midpoint_coordinate(std::uint64_t cell, double begin, double end) noexcept {
  return Enclosure::sub(panel_time(cell, begin, end), {0.5, 0.5});
}

// taylor_coefficient(0, U) widened by one ulp, an exact zero kept.
Enclosure evaluated(const ChannelView& view, Enclosure u) noexcept {
  const Enclosure v = ChannelProducts::shifted_coefficient(view, 0, u);
  return v.is_exact_zero() ? v : Enclosure::mul(v, {1.0, 1.0});
}

// Channels 2 and 3: a constant view gives its constant unchanged.
Enclosure read_2_3(const ChannelView& view, Enclosure u) noexcept {
  return view.degree == 0 ? (*view.coefficients)[0] : evaluated(view, u);
}

// True only if all 20 nodes hold exactly equal values. `value` is written even on false, when it
// is merely node 0's sample, so the result must be checked before using it.
bool channel_constant(const TrajectoryWindow& w, std::size_t k, double& value) noexcept {
  const auto channel = [&](std::size_t i) {
    const TrajectoryNode& n = w.nodes[i];
    switch (k) {
      case 0:
        return n.time;
      case 1:
        return n.control_a;
      case 2:
        return n.control_b;
      case 3:
        return n.control_c;
      default:
        return n.frequency;
    }
  };
  value = channel(0);
  // NaN differs from itself, so a NaN first node is never taken as a constant.
  if (value != value) return false;
  for (std::size_t i = 1; i < 20; ++i) {
    if (!(channel(i) == value)) return false;
  }
  return true;
}

// The order of this table must match the switch in channel_constant, because the same k selects
// the channel in both. k must be below 5.
double node_value(const TrajectoryWindow& w, std::size_t i, std::size_t k) noexcept {
  const TrajectoryNode& n = w.nodes[i];
  const double values[5] = {n.time, n.control_a, n.control_b, n.control_c, n.frequency};
  return values[k];
}

}  // namespace

// Outward rounding can push the quotient slightly past the ends, for example at cell 31 with end
// 1, so the result is clamped to [0, 1].
Enclosure panel_time(std::uint64_t cell, double begin, double end) noexcept {
  const double c = static_cast<double>(cell);
  return Enclosure::clamp_to(Enclosure::div(Enclosure::add({c, c}, {begin, end}), {32.0, 32.0}),
                             {0.0, 1.0});
}

// Here t is measured in node spacings: node i sits at i - 9, so nodes[9] is at t = 0 and the
// window covers -9 to 10. The rates are derivatives with respect to t.
TrajectoryPanel trajectory_panel(const TrajectoryWindow& w, Enclosure t) noexcept {
  const bool uniform = w.uniform != 0;
  std::array<double, 5> constants{};
  std::array<bool, 5> constant{};
  bool all_constant = true;
  for (std::size_t k = 0; k < 5; ++k) {
    constant[k] = channel_constant(w, k, constants[k]);
    // Time in a uniform window is computed from the step, so its nodes need not be constant for
    // the basis to be skipped.
    if (!(k == 0 && uniform)) all_constant = all_constant && constant[k];
  }
  std::array<Enclosure, 20> L{};
  std::array<Enclosure, 20> D{};
  // L[j] is the Lagrange basis polynomial of node j at t and D[j] its derivative. If every channel
  // has a direct form, both stay zero and are not read.
  if (!all_constant) {
    for (std::size_t j = 0; j < 20; ++j) {
      const double xj = static_cast<double>(j) - 9.0;
      L[j] = {1.0, 1.0};
      D[j] = {0.0, 0.0};
      for (int k = -9; k <= 10; ++k) {
        const double kd = static_cast<double>(k);
        // The node's own factor is left out, which also keeps the denominator a nonzero integer.
        if (kd == xj) continue;
        const Enclosure denominator{xj - kd, xj - kd};
        const Enclosure q = Enclosure::div(Enclosure::sub(t, {kd, kd}), denominator);
        // Product rule: (L q)' = L' q + L / denominator. D must be updated before L, since it
        // needs the product without the current factor.
        D[j] = Enclosure::add(Enclosure::mul(D[j], q), Enclosure::div(L[j], denominator));
        L[j] = Enclosure::mul(L[j], q);
      }
    }
  }
  std::array<Enclosure, 5> value{};
  std::array<Enclosure, 5> rate{};
  for (std::size_t k = 0; k < 5; ++k) {
    if (k == 0 && uniform) {
      value[0] = Enclosure::add(Enclosure::point(w.nodes[9].time),
                                Enclosure::mul(t, Enclosure::point(w.step)));
      rate[0] = Enclosure::point(w.step);
    } else if (constant[k]) {
      // A constant channel bypasses interpolation, keeping its value a point and its rate exactly
      // zero instead of collecting rounding width from 20 terms.
      value[k] = {constants[k], constants[k]};
      rate[k] = {0.0, 0.0};
    } else {
      Enclosure v{0.0, 0.0};
      Enclosure d{0.0, 0.0};
      for (std::size_t i = 0; i < 20; ++i) {
        const Enclosure node = Enclosure::point(node_value(w, i, k));
        v = Enclosure::add(v, Enclosure::mul(node, L[i]));
        d = Enclosure::add(d, Enclosure::mul(node, D[i]));
      }
      value[k] = v;
      rate[k] = d;
    }
  }
  const Enclosure two_pi{2.0 * std::numbers::pi, 2.0 * std::numbers::pi};
  TrajectoryPanel p;
  // Phase is counted in turns: control_a is divided by 2 pi before being added to time, and the
  // rate follows the same formula.
  p.phase_rate = Enclosure::add(rate[0], Enclosure::div(rate[1], two_pi));
  p.frequency_rate = rate[4];
  p.control_b_rate = rate[2];
  p.control_c_rate = rate[3];
  p.phase = Enclosure::add(value[0], Enclosure::div(value[1], two_pi));
  p.frequency = value[4];
  p.control_b = value[2];
  p.control_c = value[3];
  return p;
}

std::optional<Enclosure> ControlView::read_channel1(std::uint64_t cell, double begin,
                                                    double end) const noexcept {
  if (!span_valid(cell, begin, end)) return std::nullopt;
  const Enclosure v = evaluated(channels[1], midpoint_coordinate(cell, begin, end));
  if (!finite(v)) return std::nullopt;
  return v;
}

std::optional<std::pair<Enclosure, Enclosure>> ControlView::read_channels_2_3(
    std::uint64_t cell, double begin, double end) const noexcept {
  if (!span_valid(cell, begin, end)) return std::nullopt;
  const Enclosure u = midpoint_coordinate(cell, begin, end);
  const Enclosure a = read_2_3(channels[2], u);
  const Enclosure b = read_2_3(channels[3], u);
  if (!finite(a) || !finite(b)) return std::nullopt;
  return std::pair{a, b};
}

// The scale does not affect these values, but an invalid one still makes the read fail.
std::optional<std::pair<Enclosure, Enclosure>> ControlView::read_channels_0_1(
    const PanelSpan& span) const noexcept {
  if (!span_valid(span.cell, span.begin, span.end) || !scale_valid(span.scale)) return std::nullopt;
  const Enclosure u = midpoint_coordinate(span.cell, span.begin, span.end);
  const Enclosure a = evaluated(channels[0], u);
  const Enclosure b = evaluated(channels[1], u);
  if (!finite(a) || !finite(b)) return std::nullopt;
  return std::pair{a, b};
}

std::optional<std::array<Enclosure, 4>> ControlView::read_all(
    const PanelSpan& span) const noexcept {
  const auto first = read_channels_0_1(span);
  if (!first) return std::nullopt;
  const auto second = read_channels_2_3(span.cell, span.begin, span.end);
  if (!second) return std::nullopt;
  return std::array<Enclosure, 4>{first->first, first->second, second->first, second->second};
}

std::optional<std::pair<ChannelSeries, ChannelSeries>> ControlView::taylor_0_1(
    const PanelSpan& span) const noexcept {
  return taylor_0_1_with(span, false);
}

// Coefficient k is taken at the span's coordinate and multiplied by h^k, with h = scale / 32
// turning span units into cell-grid time. With scale 0.5, h is 1/64 and the k = 2 coefficient is
// multiplied by 1/4096. `batched` selects only how the unscaled coefficients are computed.
std::optional<std::pair<ChannelSeries, ChannelSeries>> ControlView::taylor_0_1_with(
    const PanelSpan& span, bool batched) const noexcept {
  if (!span_valid(span.cell, span.begin, span.end) || !scale_valid(span.scale)) return std::nullopt;
  const Enclosure u = midpoint_coordinate(span.cell, span.begin, span.end);
  const Enclosure h = Enclosure::div({span.scale, span.scale}, {32.0, 32.0});
  ChannelSeries a{};
  ChannelSeries b{};
  if (batched) {
    a = ChannelProducts::shifted_coefficients(channels[0], u, true);
    b = ChannelProducts::shifted_coefficients(channels[1], u, true);
  } else {
    for (std::uint64_t k = 0; k < 20; ++k) {
      a[k] = ChannelProducts::shifted_coefficient(channels[0], k, u);
      b[k] = ChannelProducts::shifted_coefficient(channels[1], k, u);
    }
  }
  Enclosure p{1.0, 1.0};
  for (std::size_t k = 0; k < 20; ++k) {
    a[k] = zero_skipping_product(a[k], p);
    b[k] = zero_skipping_product(b[k], p);
    p = zero_skipping_product(p, h);
  }
  // Finiteness is tested after scaling, so an overflow in either the coefficients or the powers
  // rejects the pair.
  for (std::size_t k = 0; k < 20; ++k) {
    if (!finite(a[k]) || !finite(b[k])) return std::nullopt;
  }
  return std::pair{a, b};
}

std::optional<ControlTaylorModel> ControlView::taylor_model(const PanelSpan& span,
                                                            bool batched) const noexcept {
  // This call also validates the span and scale, so it must precede the computation of u and h
  // below.
  const auto first = taylor_0_1_with(span, batched);
  if (!first) return std::nullopt;
  ControlTaylorModel model{};
  model[0] = first->first;
  model[1] = first->second;
  const Enclosure u = midpoint_coordinate(span.cell, span.begin, span.end);
  const Enclosure h = Enclosure::div({span.scale, span.scale}, {32.0, 32.0});
  for (std::size_t c = 2; c < 4; ++c) {
    const ChannelView& view = channels[c];
    // A constant channel has only its zeroth term, copied unwidened as in read_2_3; the higher
    // terms are exact zeros.
    if (view.degree == 0) {
      model[c] = {};
      model[c][0] = (*view.coefficients)[0];
    } else if (batched) {
      model[c] = ChannelProducts::scaled_coefficients(view, u, h, true);
    } else {
      Enclosure p{1.0, 1.0};
      model[c] = scaled_column_values(view, u, p, h);
    }
    for (const Enclosure& e : model[c]) {
      if (!finite(e)) return std::nullopt;
    }
  }
  return model;
}

}  // namespace synth
