/*
 * Holds the polynomial reader route to exact rational arithmetic. Small GMP polynomial helpers
 * compose a cell polynomial with a phase, multiply by a weight and a Bernstein polynomial, and
 * integrate, and the interval results must contain those rationals. The tests then climb the
 * route: the basis table and its shared cell, expand followed by a view and solve_amplitude, the
 * whole completion with its work counters, and last the truncation bound. In the solve tests the
 * expansion and the view are made from one geometry object first, and the solve then takes all
 * three.
 */
#include "synth/phase_reconstruction/integration/reader_polynomial.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/wavetable/rate_plan.h"
#include "dsp/cauchy/bounds.h"
#include "synth/wavetable/reader_completion.h"

namespace synth {
namespace {

using dsp::Enclosure;
using Poly = std::vector<mpq_class>;  // coefficient of t^k at k

// Finite doubles convert to rationals without rounding, so the comparison is exact and a miss by
// one ulp is seen. Both ends must be finite, as a rational has no infinity or NaN.
bool contains(const Enclosure& e, const mpq_class& q) {
  return mpq_class(e.lower) <= q && q <= mpq_class(e.upper);
}

// Schoolbook product: the term a_i t^i times b_j t^j lands at index i + j. Both operands need at
// least one coefficient, because the size is computed unsigned as the sum of the sizes less one.
Poly multiply(const Poly& a, const Poly& b) {
  Poly out(a.size() + b.size() - 1, mpq_class(0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  return out;
}

// sum p_k q(t)^k.
Poly compose(const Poly& p, const Poly& q) {
  Poly out{mpq_class(0)};
  // Horner's scheme from the highest coefficient down: multiply what is there by q, then add p_k
  // to the constant term. The test before the decrement lets the unsigned k reach 0 and stop.
  for (std::size_t k = p.size(); k-- > 0;) {
    out = multiply(out, q);
    out[0] += p[k];
  }
  return out;
}

// B_j(a + s t) as a polynomial in t.
Poly bernstein_on_panel(int j, const mpq_class& a, const mpq_class& s) {
  // With x = a + s t this builds C(7, j) x^j (1 - x)^(7 - j) one linear factor at a time. There
  // are seven factors for every j, so the result always has eight coefficients.
  mpz_class c;
  mpz_bin_uiui(c.get_mpz_t(), 7, j);
  Poly out{mpq_class(c)};
  for (int i = 0; i < j; ++i) out = multiply(out, {a, s});
  for (int i = 0; i < 7 - j; ++i) out = multiply(out, {mpq_class(1) - a, -s});
  return out;
}

// The integral over the panel [a, a + s] of B_j(x) f((x - a) / s) dx.
mpq_class channel_integral(int j, const mpq_class& a, const mpq_class& s, const Poly& f) {
  const Poly g = multiply(bernstein_on_panel(j, a, s), f);
  mpq_class total = 0;
  // The integral of t^m over [0, 1] is 1 / (m + 1), and the factor s at the end comes from dx = s
  // dt. For j = 0, a = 0, s = 1 and f = 1 the total is 1/8.
  for (std::size_t m = 0; m < g.size(); ++m) total += g[m] / mpq_class(long(m + 1));
  return total * s;
}

TEST(ReaderBasisTable, RowsReduceSeriesToTheExactPanelIntegrals) {
  // Begins and lengths are sums of powers of two, so the doubles passed to the table and the
  // rationals used for the check are the same numbers. The third length is 2^-10, a very short
  // panel.
  const double panels[][2] = {{0.0, 1.0}, {0.25, 0.5}, {0.5, 0.0009765625}, {0.375, 0.125}};
  for (const auto& p : panels) {
    const auto table = ReaderBasisTable::for_subpanel(p[0], p[1]);
    ASSERT_TRUE(table) << p[0];
    for (int j = 0; j < 8; ++j) {
      for (int n : {0, 1, 5, 23}) {
        // The monomial t^n picks out a single table entry: rows[j][n] is the integral of B_j times
        // t^n over the panel. Index 23 is the last power a row keeps.
        Poly monomial(n + 1, mpq_class(0));
        monomial[n] = 1;
        EXPECT_TRUE(contains(table->rows[j][n],
                             channel_integral(j, mpq_class(p[0]), mpq_class(p[1]), monomial)))
            << p[0] << " " << p[1] << " row " << j << " entry " << n;
      }
    }
  }
  EXPECT_FALSE(ReaderBasisTable::for_subpanel(-0.5, 0.25));
  EXPECT_FALSE(ReaderBasisTable::for_subpanel(std::nan(""), 0.25));
}

TEST(ReaderBasisTable, TheWholeIntervalTableComesFromItsCell) {
  ReaderBasisCell cell;
  PanelReadGeometry g;
  g.whole_interval_basis = &cell;
  g.phase[1] = {0.01, 0.01};

  ReaderViewScratch first;
  const auto a = reader_polynomial_basis_view(g, first);
  ASSERT_TRUE(a);
  EXPECT_TRUE(cell.filled());
  // The table went into the shared cell and not into the scratch, which is why the second view can
  // return the same pointer although it has a scratch of its own.
  EXPECT_FALSE(first.basis.has_value());
  ReaderViewScratch second;
  const auto b = reader_polynomial_basis_view(g, second);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->basis, b->basis);

  // -0.0 is not the bit pattern of +0.0: the table is the panel's own.
  ReaderBasisCell untouched;
  PanelReadGeometry minus = g;
  // An ordinary comparison takes -0.0 and 0.0 as equal, so only a check of the bits can send this
  // panel to its own scratch and leave the shared cell empty.
  minus.begin = -0.0;
  minus.whole_interval_basis = &untouched;
  ReaderViewScratch own;
  const auto c = reader_polynomial_basis_view(minus, own);
  ASSERT_TRUE(c);
  EXPECT_FALSE(untouched.filled());
  ASSERT_TRUE(own.basis.has_value());
  EXPECT_EQ(c->basis, &*own.basis);

  // The full table reaches row 23; a non-finite phase fails the checked reader view.
  ReaderFullScratch full;
  const auto f = reader_polynomial_tables(g, full);
  ASSERT_TRUE(f);
  // With a straight phase the displacement is 0.01 t, so its 23rd power has the single coefficient
  // 0.01^23 at t^23. The exact side starts from the same double 0.01, not from 1/100. The zero
  // term in front only gives the sum a rational type.
  EXPECT_TRUE(contains(f->powers[23][23], mpq_class(0.01) * 0 + [] {
    mpq_class p = 1;
    for (int i = 0; i < 23; ++i) p *= mpq_class(0.01);
    return p;
  }()));
  PanelReadGeometry wild = g;
  // The coefficient itself is finite, but its square, 1e600, is past the range of a double, so the
  // failure arises in the powers and not in the input.
  wild.phase[1] = {1e300, 1e300};
  ReaderViewScratch w;
  EXPECT_FALSE(reader_polynomial_basis_view(wild, w));
}

// A cell polynomial with dyadic coefficients read along a straight phase.
struct SolveCase {
  // The phase is phase0 + phase1 t, plus phase3 t^3 where given, with t running from 0 to 1 across
  // the panel and not across the whole interval.
  double phase0, phase1;
  double begin, length;
  // Coefficients in u, the position inside the grid cell counted from its left edge.
  std::array<double, 8> cell;
  double weight;
  double phase3 = 0.0;   // a cubic phase term
  double weight5 = 0.0;  // and a t^5 term of the weight: the composition passes t^23
};

TEST(ReaderCellSolve, ChannelsContainTheExactIntegralsOfTheComposedRead) {
  const SolveCase cases[] = {
      {0.5 + 1.0 / 1024, 1.0 / 2048, 0.0, 1.0, {0.5, 1, -2, 0.25, 0, 0, 0, 0.125}, 1.0},
      {3.0 / 256 + 1.0 / 4096, 1.0 / 8192, 0.25, 0.25, {0, 0, 0, 1, 0, 0, 0, 0}, -0.75},
      {0.75 + 1.0 / 2048, 1.0 / 1024, 0.5, 0.5, {1, -1, 1, -1, 1, -1, 1, -1}, 2.0},
      {0.5 + 1.0 / 1024, 1.0 / 1024, 0.0, 1.0, {0, 0, 0, 0, 0, 0, 0, 1}, 1.0, 1.0 / 512, 0.5},
  };
  const std::uint64_t n = 256;
  for (const SolveCase& c : cases) {
    ReaderBasisCell cell_slot;
    PanelReadGeometry g;
    g.begin = c.begin;
    g.end = c.begin + c.length;
    g.start = c.begin;
    g.length = c.length;
    g.phase[0] = Enclosure::point(c.phase0);
    g.phase[1] = Enclosure::point(c.phase1);
    g.phase[3] = Enclosure::point(c.phase3);
    g.weights = mass_weights(g.begin, g.end);
    g.whole_interval_basis = &cell_slot;
    const bool tail = c.phase3 != 0.0;
    // The cell index at the start of the panel. In the first case 256 x phase0 = 128.25, so L =
    // 128 and u starts at 0.25.
    const auto L = static_cast<std::int64_t>(std::floor(c.phase0 * 256));
    dsp::CellPolynomial cell{};
    for (int k = 0; k < 8; ++k) cell.c[k] = c.cell[k];
    ComponentWeight w;
    w.slices[0][0] = Enclosure::point(c.weight);
    w.slices[0][5] = Enclosure::point(c.weight5);
    w.count = 1;
    const auto x = ReaderCell::expand(g, cell, n, L, w);
    ASSERT_TRUE(x);
    ReaderViewScratch scratch;
    const auto view = reader_polynomial_basis_view(g, scratch);
    ASSERT_TRUE(view);
    // The flag changes after the expansion and the view were made, and both stay usable. Each
    // kernel choice is held to the exact integrals and not to the other's bits.
    for (bool vector : {false, true}) {
      g.vector_kernels = vector;
      const ComponentSolve s = ReaderCell::solve_amplitude(g, *x, *view, nullptr);
      ASSERT_TRUE(s.ok);
      EXPECT_EQ(s.evaluations > 0, tail);  // a read of degree 23 or less has no tail
      // u(t) = 256 phase0 - L + 256 phase1 t + 256 phase3 t^3.
      const Poly u{mpq_class(c.phase0) * 256 - mpq_class(long(L)), mpq_class(c.phase1) * 256, 0,
                   mpq_class(c.phase3) * 256};
      Poly p;
      for (double k : c.cell) p.push_back(mpq_class(k));
      // The exact integrand is p(u(t)) times the weight. In the last case its degree is 3 x 7 + 5
      // = 26, so three powers lie past t^23 and the tail must cover them.
      const Poly f = multiply(compose(p, u),
                              {mpq_class(c.weight), 0, 0, 0, 0, mpq_class(c.weight5)});
      for (int j = 0; j < 8; ++j) {
        EXPECT_TRUE(contains(s.channels[j],
                             channel_integral(j, mpq_class(c.begin), mpq_class(c.length), f)))
            << c.phase0 << " channel " << j;
        // Containment alone would also pass for very wide enclosures, so cases without a tail must
        // be narrow as well.
        if (!tail) { EXPECT_LT(s.channels[j].upper - s.channels[j].lower, 1e-11); }
      }
    }
  }
}

TEST(ReaderCellSolve, RefusalsAndTheTail) {
  PanelReadGeometry g;
  g.phase[0] = {0.5 + 1.0 / 1024, 0.5 + 1.0 / 1024};
  g.phase[1] = {1.0 / 4096, 1.0 / 4096};
  g.weights = mass_weights(0.0, 1.0);
  ReaderBasisCell slot;
  g.whole_interval_basis = &slot;
  dsp::CellPolynomial cell{};
  cell.c[1] = 1.0;
  ComponentWeight w;
  w.slices[0][0] = {1.0, 1.0};
  // The grid size must be a power of two and not zero, so 48 and 0 are both refused before any
  // question of the cell arises.
  EXPECT_FALSE(ReaderCell::expand(g, cell, 48, 128, w));
  EXPECT_FALSE(ReaderCell::expand(g, cell, 0, 128, w));
  ComponentWeight none = w;
  none.count = 0;
  EXPECT_FALSE(ReaderCell::expand(g, cell, 256, 128, none));
  PanelReadGeometry far = g;
  // Scaling to grid units multiplies the phase by 256, which takes 1e308 past the largest double.
  far.phase[2] = {1e308, 1e308};
  EXPECT_FALSE(ReaderCell::expand(far, cell, 256, 128, w));

  const auto x = ReaderCell::expand(g, cell, 256, 128, w);
  ASSERT_TRUE(x);
  ReaderViewScratch scratch;
  const auto view = reader_polynomial_basis_view(g, scratch);
  ASSERT_TRUE(view);
  // The copy holds the same values and is still turned down: an expansion and a view belong to the
  // geometry object they were made from. Pass that object itself, not a copy, and keep it alive
  // until the solve is done.
  PanelReadGeometry other = g;
  const ComponentSolve mismatch = ReaderCell::solve_amplitude(other, *x, *view, nullptr);
  EXPECT_FALSE(mismatch.ok);
  EXPECT_EQ(mismatch.evaluations, 0u);

  // A weight of degree 19 with a read of degree 7 leaves a tail: radii are searched and
  // every channel widens by its mass's share.
  ComponentWeight tall = w;
  tall.slices[0][19] = {1.0, 1.0};
  tall.slices[1][0] = {1.0, 1.0};
  tall.slices[1][19] = {1.0, 1.0};
  tall.count = 2;
  const auto y = ReaderCell::expand(g, cell, 256, 128, tall);
  ASSERT_TRUE(y);
  const ComponentSolve tail = ReaderCell::solve_amplitude(g, *y, *view, nullptr);
  ASSERT_TRUE(tail.ok);
  EXPECT_GT(tail.evaluations, 0u);
  const ComponentSolve exact = ReaderCell::solve_amplitude(g, *x, *view, nullptr);
  // The expansion x uses the same geometry, view and cell with a constant weight of 1, so no tail
  // widens it and it serves as the narrow reference.
  EXPECT_GT(tail.channels[0].upper - tail.channels[0].lower,
            exact.channels[0].upper - exact.channels[0].lower);
}

// One frame of 256 samples of a sine and its third harmonic, or five fading frames.
std::shared_ptr<const WavetableMixture> mixture_of(std::size_t frames) {
  WavetableBank bank;
  bank.id = 9;
  for (std::size_t i = 0; i < frames; ++i) {
    std::vector<float> f(256);
    for (std::size_t j = 0; j < 256; ++j) {
      const double x = 2 * M_PI * double(j) / 256.0;
      // The amplitude falls by 0.2 a frame: 1, 0.8, 0.6, 0.4, 0.2. A sixth frame would be silent.
      f[j] = static_cast<float>((std::sin(x) + 0.3 * std::sin(3 * x)) * (1.0 - 0.2 * double(i)));
    }
    bank.frames.push_back(std::move(f));
  }
  auto bound = ReconstructionBound::compute(
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt));
  return *WavetableMixture::prepare(*bound);
}

const MixtureRatePlan& five_frames() {
  // Built on first use and then shared. It is const, so one test cannot disturb the plan of
  // another.
  static const MixtureRatePlan plan =
      *MixtureRatePlan::bind(mixture_of(5), 48000.0, 7, 7 * 32, std::nullopt);
  return plan;
}

// A geometry over the whole interval with constant amplitude 1 and loose tolerances, so a decline
// comes from the phase or the controls under test. The geometry points at the slot in the same
// object, so a fixture must stay where it was built: a copy would still point at the first one's
// slot.
struct RouteFixture {
  ReaderBasisCell slot;
  PanelReadGeometry g;
  PanelWeightSeries series;
  std::array<double, 8> tolerances{};
  explicit RouteFixture(double phase0, double phase1) {
    g.phase[0] = Enclosure::point(phase0);
    g.phase[1] = Enclosure::point(phase1);
    g.weights = mass_weights(0.0, 1.0);
    g.whole_interval_basis = &slot;
    series.amplitude[0] = {1.0, 1.0};
    tolerances.fill(1e-3);
  }
};

MixtureTerm term(std::uint64_t frame) {
  MixtureTerm t;
  t.frame = frame;
  // Four such terms have frame weights that sum to 1.
  t.frame_law = WeightLaw::exact({0.25, 0.25});
  t.level_law = WeightLaw::exact({1.0, 1.0});
  return t;
}

TEST(ReaderPolynomialCompletion, CellsCountersAndDeclines) {
  const MixtureRatePlan& plan = five_frames();
  ASSERT_EQ(plan.frame_cells(0, 0)->size(), 4096u);
  const MixtureTerm four[] = {term(0), term(1), term(2), term(3)};
  // With 4096 cells a phase is judged at 4096 times its value. The first case runs from about
  // 409.64 to 409.89, inside cell 409. The second runs from -0.75 to -0.625, which is cell -1 and
  // wraps to 4095. The declined ones start at exactly 410, end at exactly 410, or run from 409.6
  // to 450.56.
  struct Case {
    const char* name;
    double phase0, phase1;
    std::size_t components;
    bool admitted;
    std::uint32_t evaluations;
  } cases[] = {
      {"inside one cell", 0.1 + 1e-5, 1.0 / 16384, 4, true, 4},
      {"negative phase, last cell", -1.0 / 4096 + 1.0 / 16384, 1.0 / 32768, 1, true, 1},
      {"starts on a grid point", 410.0 / 4096, 1.0 / 16384, 1, false, 0},
      {"ends on a cell boundary", 409.0 / 4096 + 1.0 / 16384, 3.0 / 16384, 1, false, 0},
      {"spans two cells", 0.1, 0.01, 1, false, 0},
  };
  for (const Case& c : cases) {
    RouteFixture f(c.phase0, c.phase1);
    PhaseMixtureWork work;
    const PanelCompletion out = reader_polynomial_completion(
        plan, f.g, std::span(four, c.components), f.series, f.tolerances, 0.0, {1.0, 1.0}, work,
        nullptr);
    EXPECT_EQ(std::holds_alternative<Channels>(out), c.admitted) << c.name;
    // The attempt is counted even for a panel that is declined, while components and admissions
    // stay at 0 then. An admitted panel counts one evaluation for each component.
    EXPECT_EQ(work.reader_polynomial_attempts, 1u) << c.name;
    EXPECT_EQ(work.reader_polynomial_component_evaluations, c.evaluations) << c.name;
    EXPECT_EQ(work.reader_polynomial_admitted_panels, c.admitted ? 1u : 0u) << c.name;
  }

  // The same cell read one turn later gives overlapping channels.
  RouteFixture below(-1.0 / 4096 + 1.0 / 16384, 1.0 / 32768);
  RouteFixture above(1.0 - 1.0 / 4096 + 1.0 / 16384, 1.0 / 32768);
  PhaseMixtureWork work;
  const auto a = reader_polynomial_completion(plan, below.g, std::span(four, 1), below.series,
                                              below.tolerances, 0.0, {1.0, 1.0}, work, nullptr);
  const auto b = reader_polynomial_completion(plan, above.g, std::span(four, 1), above.series,
                                              above.tolerances, 0.0, {1.0, 1.0}, work, nullptr);
  ASSERT_TRUE(std::holds_alternative<Channels>(a) && std::holds_alternative<Channels>(b));
  for (int j = 0; j < 8; ++j) {
    const Enclosure& x = std::get<Channels>(a)[j];
    const Enclosure& y = std::get<Channels>(b)[j];
    // Both enclosures contain the same exact value, so they must overlap. Equal bits are not
    // required, as the two phases round differently.
    EXPECT_TRUE(x.lower <= y.upper && y.lower <= x.upper) << j;
  }
}

TEST(ReaderPolynomialCompletion, SaturatedCountersFailAndBadInputsDecline) {
  const MixtureRatePlan& plan = five_frames();
  const MixtureTerm one[] = {term(0)};
  // This is the phase that the test above admits, so each failure or decline here comes from the
  // one changed counter or control.
  RouteFixture f(0.1 + 1e-5, 1.0 / 16384);
  const struct {
    const char* name;
    std::uint32_t PhaseMixtureWork::* counter;
    double b;
    Enclosure cd;
    bool fails;
  } cases[] = {
      {"attempts", &PhaseMixtureWork::reader_polynomial_attempts, 0.0, {1, 1}, true},
      {"evaluations", &PhaseMixtureWork::reader_polynomial_component_evaluations, 0.0, {1, 1}, true},
      {"admitted", &PhaseMixtureWork::reader_polynomial_admitted_panels, 0.0, {1, 1}, true},
      {"negative b", nullptr, -1.0, {1, 1}, false},
      {"NaN control", nullptr, 0.0, {std::nan(""), 1.0}, false},
      {"huge radius", nullptr, 1e300, {1, 1}, false},
  };
  for (const auto& c : cases) {
    PhaseMixtureWork work;
    // The counter starts full, so the next increment cannot be recorded.
    if (c.counter != nullptr) work.*c.counter = UINT32_MAX;
    const PanelCompletion out = reader_polynomial_completion(
        plan, f.g, std::span(one), f.series, f.tolerances, c.b, c.cd, work, nullptr);
    if (c.fails) {
      ASSERT_TRUE(std::holds_alternative<PhaseMixtureFailure>(out)) << c.name;
      EXPECT_EQ(std::get<PhaseMixtureFailure>(out), PhaseMixtureFailure::WorkBudgetExceeded);
      // A full counter stays at its maximum and does not wrap to 0, and the call reports a failure
      // instead of a decline.
      EXPECT_EQ(work.*c.counter, UINT32_MAX) << c.name;
    } else {
      EXPECT_TRUE(std::holds_alternative<PanelDeclined>(out)) << c.name;
    }
  }
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(ReaderTruncationBound, FastRouteFirstThenTheComposedMajorant) {
  PanelReadGeometry g;
  g.phase[0] = {0.25, 0.25};
  g.phase[1] = {0.01, 0.01};
  g.magnitudes = {Enclosure{0.0, 0.0}, Enclosure{0.5, 0.5}};
  ReaderControlRecord control;
  control.scale = 1.0;
  control.harmonic = 3;
  control.polynomial[0] = {1.0, 1.0};
  control.polynomial[1] = {2.0, 2.0};
  ReaderChannelSlices view;
  view.slices[0][0] = {1.0, 1.0};
  view.slices[0][1] = {0.5, 0.5};
  view.count = 1;
  ComponentWeight entry;
  entry.slices[0] = view.slices[0];
  entry.count = 1;

  // The three fast entries answer the same bits as the plain Cauchy bound.
  const std::array<std::span<const Enclosure>, 1> factors{view.slices[0]};
  // The arguments repeat the fixture by hand: scale 1, harmonic 3, rho 0.5 from the second
  // magnitude, and 24 as the first power left out.
  const auto plain = dsp::cauchy_tail_bound(g.phase, factors, 1.0, 3, 0.5, 24);
  ASSERT_TRUE(plain.certified);
  dsp::TailPowerCache powers;
  dsp::CauchyPhasePlan plan(g.phase.data());
  const TruncationBound direct = ReaderCell::truncation_bound(g, control, view, entry, 2, nullptr, nullptr);
  EXPECT_TRUE(direct.ok);
  EXPECT_EQ(direct.bound, plain.bound);
  // The power cache and the phase plan are optional helpers. Passing either must not change the
  // result, so these checks ask for equality and not closeness.
  EXPECT_EQ(ReaderCell::truncation_bound(g, control, view, entry, 2, nullptr, &powers).bound,
            plain.bound);
  EXPECT_EQ(ReaderCell::truncation_bound(g, control, view, entry, 2, &plan, nullptr).bound,
            plain.bound);

  // No slices: the slow route; with rho = 0 it is exactly 0.
  ReaderChannelSlices empty;
  const TruncationBound slow = ReaderCell::truncation_bound(g, control, empty, entry, 2, nullptr, nullptr);
  EXPECT_TRUE(slow.ok);
  EXPECT_GE(slow.bound, 0.0);
  PanelReadGeometry still = g;
  still.magnitudes = {Enclosure{0.0, 0.0}, Enclosure{-0.0, 0.0}};
  const TruncationBound zero = ReaderCell::truncation_bound(still, control, empty, entry, 2, nullptr, nullptr);
  EXPECT_TRUE(zero.ok);
  EXPECT_EQ(zero.bound, 0.0);
  // Three modes cannot be composed.
  const TruncationBound refused = ReaderCell::truncation_bound(g, control, empty, entry, 3, nullptr, nullptr);
  EXPECT_FALSE(refused.ok);
  // A refusal also carries bound 0, the same number as the true zero above, so a caller must look
  // at ok before using the bound.
  EXPECT_EQ(refused.bound, 0.0);

  ReaderChannelSlices four;
  four.count = 4;
  EXPECT_DEATH((void)ReaderCell::truncation_bound(g, control, four, entry, 2, nullptr, nullptr),
               "three slices");
}

}  // namespace
}  // namespace synth
