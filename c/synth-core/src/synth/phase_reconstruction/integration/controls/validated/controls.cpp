/*
 * Turns four optional coefficient lanes and their reference values into checked control channels,
 * then reuses the results to prefill term tables. Validation evaluates each channel's derivative
 * over [-0.5, 0.5] and keeps the terms this leaves behind, which seeding later copies into the
 * triangular tables. The remaining functions evaluate channel 1 inside one of 32 equal intervals
 * and produce shifted coefficients scaled by a running power.
 */
#include <cmath>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/validated_controls.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

void seed(TermCell& cell, Enclosure value) noexcept {
  if (cell.filled()) dsp::invariant_failure("a control table cell is seeded twice");
  cell.get_or_fill([&] { return value; });
}

}  // namespace

// The loop stops at 1, which keeps the unsigned index from wrapping. A constant and an all-zero
// polynomial both report degree 0.
std::uint64_t polynomial_degree(const ControlCoefficients& c) noexcept {
  for (std::uint64_t k = 19; k >= 1; --k) {
    if (!c[k].is_exact_zero()) return k;
  }
  return 0;
}

std::optional<ValidatedControls> validate_controls(
    const std::optional<std::array<ControlCoefficients, 4>>& lanes,
    const std::array<double, 4>& reference_values) noexcept {
  if (!lanes) return std::nullopt;
  // Channels 1 and 2 take lanes 2 and 1, the same swap channel_value_enclosures applies to the
  // reference values, so coefficients and value stay paired.
  constexpr std::size_t kLaneOf[4] = {0, 2, 1, 3};
  ValidatedControls out;
  std::array<std::array<TermCell, 19>, 4> cells{};
  std::array<ChannelDerivativeView, 4> views{};
  for (std::size_t c = 0; c < 4; ++c) {
    ControlChannel& ch = out.channels[c];
    ch.coefficients = (*lanes)[kLaneOf[c]];
    ch.degree = polynomial_degree(ch.coefficients);
    views[c] = {&ch.coefficients, &cells[c], ch.degree};
  }
  out.values =
      channel_value_enclosures(reference_values, -0.5, 0.5, views[0], views[1], views[2], views[3]);
  // The call above filled cells 0 to degree - 1 of each channel as a side effect, so this copy
  // must follow it. The empty enclosure is only a fallback argument, as the cell is known to be
  // filled.
  for (std::size_t c = 0; c < 4; ++c) {
    for (std::size_t j = 0; j < 19; ++j) {
      if (cells[c][j].filled()) {
        out.channels[c].derivatives[j] = cells[c][j].get_or_fill([] { return Enclosure{}; });
      }
    }
  }
  for (const Enclosure& v : out.values) {
    if (!finite(v)) return std::nullopt;
  }
  return out;
}

void seed_control_tables(ControlTables& tables, const ValidatedControls& controls,
                         const ControlSeeds& seeds) noexcept {
  for (std::size_t c = 0; c < 4; ++c) {
    const ControlChannel& ch = controls.channels[c];
    if (ch.degree > 19) dsp::invariant_failure("a control channel degree above 19");
    for (std::uint64_t n = 1; n <= ch.degree; ++n) {
      // Column 1 of the triangle: n = 1 goes to index 2 and n = 19 to 191. The stored value is the
      // term n q[n], which is what a lookup there would compute.
      const std::uint64_t index = n * (n + 1) / 2 + 1;
      if (index >= 210) dsp::invariant_failure("a control table cell index of 210 or more");
      seed(tables[c][index], ch.derivatives[n - 1]);
    }
  }
  for (std::uint64_t b = 0; b < 20; ++b) {
    if (!seeds[b]) continue;
    // Column 0 of channel 1, for example b = 3 at index 6. It shares no index with the column 1
    // seeds above, but a table that already holds one of these cells ends in an invariant failure.
    seed(tables[1][b * (b + 1) / 2], *seeds[b]);
  }
}

std::optional<Enclosure> channel_value_in_cell(const ValidatedControls& controls,
                                               std::array<TermCell, 20>& cells, std::uint64_t a,
                                               double b, double c) noexcept {
  if (a >= 32 || !std::isfinite(b) || !std::isfinite(c) || !(0.0 <= b && b <= c && c <= 1.0))
    return std::nullopt;
  const double ad = static_cast<double>(a);
  // Maps interval a and its sub-range [b, c] to the centred block coordinate: a = 8 with [0, 1]
  // gives [8, 9]/32 = [0.25, 0.28125], then about [-0.25, -0.21875].
  const Enclosure position = Enclosure::clamp_to(
      Enclosure::div(Enclosure::add({ad, ad}, {b, c}), {32.0, 32.0}), {0.0, 1.0});
  const Enclosure t = Enclosure::sub(position, {0.5, 0.5});
  const ControlChannel& ch = controls.channels[1];
  Enclosure v = ChannelProducts::value({&ch.coefficients, &cells, ch.degree}, 0, t);
  if (!v.is_exact_zero()) v = Enclosure::mul(v, {1.0, 1.0});
  if (!finite(v)) return std::nullopt;
  return v;
}

// The caller's p is both input and output. Above degree 0, out[i] is shifted coefficient i times
// the incoming p times r^i. On return p has been multiplied by r twenty times whatever the degree,
// so a caller that needs the starting value must keep a copy.
ControlCoefficients scaled_column_values(const ChannelView& view, Enclosure t, Enclosure& p,
                                         Enclosure r) noexcept {
  ControlCoefficients out{};
  if (view.degree == 0) {
    out[0] = (*view.coefficients)[0];
  } else {
    out[0] = zero_skipping_product(ChannelProducts::shifted_coefficient(view, 0, t), p);
  }
  p = zero_skipping_product(p, r);
  for (std::uint64_t i = 1; i < 20; ++i) {
    if (view.degree != 0 && i <= view.degree) {
      out[i] = zero_skipping_product(ChannelProducts::shifted_coefficient(view, i, t), p);
    }
    p = zero_skipping_product(p, r);
  }
  return out;
}

}  // namespace synth
