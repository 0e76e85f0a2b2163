/*
 * Builds and checks the panels of an integration over [0, 1], and the phase steps and outputs that
 * go with them. A panel takes its midpoint and half-width from panel_geometry, which must succeed
 * before finish_panel divides by them. The remaining functions reject non-finite data before it
 * reaches a result, mostly by returning an empty optional or false.
 */
#include "dsp/cauchy/panel.h"

#include <cmath>

namespace dsp {

namespace {

// Infinity minus infinity and any NaN operation give NaN, which compares unequal to zero.
bool finite(double x) noexcept {
  return x - x == 0.0;
}
bool finite(Enclosure e) noexcept {
  return finite(e.lower) && finite(e.upper);
}

// The enclosure of |v| for v in e.
Enclosure absolute(Enclosure e) noexcept {
  // An interval holding zero has smallest magnitude 0, so [-3, 2] becomes [0, 3], while [-3, -2]
  // becomes [2, 3].
  if (e.lower <= 0.0 && e.upper >= 0.0) {
    return {0.0, -e.lower > e.upper ? -e.lower : e.upper};
  }
  if (e.upper < 0.0) return {-e.upper, -e.lower};
  return e;
}

}  // namespace

PreparedPanel failed_panel(PanelFailure reason) noexcept {
  PreparedPanel panel;
  panel.status = PreparedPanel::kFailed;
  panel.reason = reason;
  return panel;
}

// Writes to the panel only once every check has passed. For x = 0.25 and b = 0.75 it stores m =
// 0.5 and w = 0.25.
std::optional<PanelFailure> panel_geometry(std::uint32_t k, double x, double b,
                                           PreparedPanel& panel) noexcept {
  if (k >= kPanelComponents) return PanelFailure::ComponentIndex;
  if (!finite(x) || !finite(b) || !(0.0 <= x && x < b && b <= 1.0)) {
    return PanelFailure::InvalidInterval;
  }
  const double w = (b - x) * 0.5;
  const double m = 0.5 * b + 0.5 * x;
  // The half-width can round to zero for a valid interval, as when x is 0 and b is the smallest
  // subnormal; dividing by it later would fail.
  if (!(w > 0.0) || !finite(w) || m > b || m < x) return PanelFailure::Degenerate;
  panel.component = k;
  panel.x = x;
  panel.b = b;
  panel.m = m;
  panel.w = w;
  return std::nullopt;
}

// Maps both ends to panel coordinates, close to -1 and 1, as enclosures that absorb the rounding
// in m and w. The status is set last, so a false return leaves it unchanged.
bool finish_panel(const PanelSource& source, const std::array<Enclosure, 7>& parameters,
                  PreparedPanel& panel) noexcept {
  const Enclosure mid = Enclosure::point(panel.m);
  const Enclosure half = Enclosure::point(panel.w);
  panel.ends[0] = Enclosure::div(Enclosure::sub(Enclosure::point(panel.x), mid), half);
  panel.ends[1] = Enclosure::div(Enclosure::sub(Enclosure::point(panel.b), mid), half);
  if (!finite(panel.ends[0]) || !finite(panel.ends[1])) return false;
  panel.header = {};
  // A longer description is cut to the header's size and a shorter one leaves zeros behind it.
  const std::size_t n = source.description.size() < panel.header.size() ? source.description.size()
                                                                        : panel.header.size();
  for (std::size_t i = 0; i < n; ++i) panel.header[i] = source.description[i];
  panel.tag = source.tag;
  panel.slices = source.slices;
  panel.parameters = parameters;
  panel.status = source.kernel_flag ? 1 : 0;
  return true;
}

// Splits the phase at step/32 of the advance into a plain offset o, a plain increment s and a
// radius r covering what rounding lost. With phase 3.25, advance 0.5 and step 8, the phase is
// 3.375, so o is about 0.375 and s is 0.015625.
std::optional<PhaseStepPlan> phase_plan_at(const PhaseState& state, std::uint32_t step) noexcept {
  const double d = state.advance;
  const double t = static_cast<double>(step) * 0.03125;
  Enclosure advanced{0.0, 0.0};
  if (d != d) {
    // The unbounded enclosure makes the finite check below reject a NaN advance.
    advanced = Enclosure::whole();
  } else if (t != 0.0 && d != 0.0) {
    const double a = d * t;
    advanced = {next_down(a), next_up(a)};
  }
  Enclosure q = Enclosure::sparse_add(state.phase, advanced);
  Enclosure increment =
      d == 0.0 ? Enclosure{0.0, 0.0} : Enclosure::div(Enclosure::point(d), {32.0, 32.0});
  if (!finite(q) || !finite(increment)) return std::nullopt;

  const double mq = 0.5 * q.upper + 0.5 * q.lower;
  const double turns = std::floor(mq);
  const double o = mq - turns;
  if (!finite(o) || o < 0.0) return std::nullopt;
  const double s = d * 0.03125;
  // An offset of exactly 1 is allowed: a tiny negative midpoint has floor -1, and adding 1 can
  // round to 1.
  if (!finite(s) || o > 1.0) return std::nullopt;

  // Whole turns leave the phase unchanged in effect, so they are dropped; what remains after
  // removing o and s is pure error, whose largest magnitudes add up to r.
  if (turns != 0.0) q = Enclosure::sub(q, Enclosure::point(turns));
  if (o != 0.0) q = Enclosure::sub(q, Enclosure::point(o));
  if (s != 0.0) increment = Enclosure::sub(increment, Enclosure::point(s));
  const double r = Enclosure::sparse_add(absolute(q), absolute(increment)).upper;
  if (!finite(r) || r < 0.0) return std::nullopt;
  return PhaseStepPlan{o, s, r};
}

bool request_matches(const PanelRequest& request, const PreparedPanel& panel) noexcept {
  return !panel.failed() && request.tag == panel.tag && request.slices == panel.slices;
}

bool any_negative_or_nonfinite(std::span<const double> first, std::span<const double> second,
                               std::span<const double> third) noexcept {
  for (const std::span<const double> values : {first, second, third}) {
    for (const double v : values) {
      if (!finite(v) || v < 0.0) return true;
    }
  }
  return false;
}

// Resumable scan over the first rows, then the second. The lane advances before the test, so
// calling again with the same scan continues after the entry just returned; null means the rows
// are exhausted.
const Enclosure* first_nonfinite_in_rows(RowScan& scan) noexcept {
  const std::size_t rows = scan.first.size() + scan.second.size();
  while (scan.row < rows) {
    const PanelRow& row = scan.row < scan.first.size() ? scan.first[scan.row]
                                                       : scan.second[scan.row - scan.first.size()];
    while (scan.lane < row.size()) {
      const Enclosure& e = row[scan.lane++];
      if (!finite(e)) return &e;
    }
    scan.lane = 0;
    ++scan.row;
  }
  return nullptr;
}

// Type 0 needs no values, type 1 at least four and other types at least nine; the size test comes
// first so the indexing below stays in range.
bool certification_inputs_finite(std::span<const double> values, std::uint8_t type) noexcept {
  if (type == 0) return true;
  if (values.size() < (type == 1 ? 4u : 9u)) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!finite(values[i])) return false;
  }
  if (type == 2) {
    for (std::size_t i = 5; i < 9; ++i) {
      if (!finite(values[i])) return false;
    }
  }
  return true;
}

std::optional<PanelRow> packed_panel_product(const PreparedPanel& panel, const PanelValues& values,
                                             std::span<const PanelRow> rows) noexcept {
  if (!finite(values.head) || !finite(values.tail)) return std::nullopt;
  for (const Enclosure& e : values.terms) {
    if (!finite(e)) return std::nullopt;
  }
  if (rows.size() < kPanelLanes) return std::nullopt;
  PanelRow out{};
  for (std::size_t i = 0; i < kPanelLanes; ++i) {
    packed_enclosure_eval(panel.use_avx2(), values.terms[i], rows[i], out);
  }
  return out;
}

std::optional<PanelEvaluation> widen_panel_outputs(const std::array<Enclosure, 8>& outputs,
                                                   const std::array<double, 8>& radii) noexcept {
  // A negative radius would turn the added interval [-r, r] upside down, so radii are checked
  // before use. A radius of 0.5 widens [1, 2] to about [0.5, 2.5].
  if (any_negative_or_nonfinite(radii)) return std::nullopt;
  PanelEvaluation evaluation;
  std::array<double, 8> ball_radii{};
  std::array<double, 8> stepped_radii{};
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    PanelOutput& out = evaluation.outputs[i];
    out.value = Enclosure::add(outputs[i], {-radii[i], radii[i]});
    out.ball = Enclosure::to_ball(out.value);
    out.stepped_ball = Enclosure::to_ball(Enclosure::add(out.value, {-0.0, 0.0}));
    if (!finite(out.value) || !finite(out.ball.midpoint) || !finite(out.stepped_ball.midpoint)) {
      return std::nullopt;
    }
    ball_radii[i] = out.ball.radius;
    stepped_radii[i] = out.stepped_ball.radius;
  }
  // The loop tests only the ball midpoints, so this catches radii that became non-finite during
  // conversion.
  if (any_negative_or_nonfinite(radii, ball_radii, stepped_radii)) return std::nullopt;
  return evaluation;
}

}  // namespace dsp
