/*
 * Drives panel preparation, certification and evaluation with a scripted set of integrator steps,
 * so that both the answers and the order of the checks can be seen. prepare_panel turns a source
 * and an interval into a PreparedPanel; certify_panel and evaluate_packed_panel then accept it
 * only with a matching request. Steps appends one letter per call, and the tests compare that
 * string to learn how far a run got before it failed. The fixtures build on one another: Fixture
 * holds the source, CertifyCase adds a prepared panel, and EvaluateCase adds the packed rows and
 * terms. Phase plans and the scans for non-finite numbers are tested on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsp/cauchy/panel.h"
#include "testing/allocation_counter.h"

namespace dsp {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both ends count as inside. A NaN bound or value makes the comparison false, so it fails the
// expectation that uses this.
bool contains(Enclosure e, double v) {
  return e.lower <= v && v <= e.upper;
}

// A stand-in for the integrator: records which steps ran, answers what the test sets.
struct Steps {
  struct Moments {
    double weight = 0.0;
  };

  // One letter per step in call order: e expand, m moments, b bound, t error_terms, s
  // series_product, o outputs. The letter is added before a scripted failure is returned, so a
  // failing step still shows up.
  std::string calls;
  bool expansion_ok = true;
  bool moments_ok = true;
  // Holding an expected lets a test hand back an error code of its choice and check that
  // certify_panel passes it on unchanged.
  std::expected<double, PanelCode> bound_answer = 1e-12;
  // The default terms are finite with no bound below zero, which certification requires; the
  // failure cases spoil one at a time.
  std::array<Enclosure, 4> errors{Enclosure{0.0, 1e-12}, {0.0, 0.0}, {1e-13, 2e-13}, {0.0, 1.0}};
  bool outputs_ok = true;
  std::array<Enclosure, 8> output_values{};
  PanelRow seen_packed{};
  bool seen_avx2 = false;

  // Echoes its arguments into slots the tests can read back: the midpoint and half-width in the
  // phase series, and the component index in the last slot of a further series.
  std::optional<PanelExpansion> expand(const PanelSource&, std::uint32_t k, double m, double w,
                                       bool) {
    calls += "e";
    if (!expansion_ok) return std::nullopt;
    PanelExpansion e;
    e.phase[0] = Enclosure::point(m);
    e.phase[1] = Enclosure::point(w);
    e.further[2][19] = Enclosure::point(k);
    return e;
  }
  std::optional<Moments> moments(const PreparedPanel&, std::span<const double>, std::uint8_t) {
    calls += "m";
    if (!moments_ok) return std::nullopt;
    return Moments{0.25};
  }
  std::expected<double, PanelCode> bound(const PreparedPanel&, const PanelRequest&, const Moments&,
                                         std::span<const double>, std::uint8_t,
                                         std::span<const Enclosure>, CauchyFactors) {
    calls += "b";
    return bound_answer;
  }
  std::array<Enclosure, 4> error_terms(const std::array<Enclosure, 7>&, double) {
    calls += "t";
    return errors;
  }
  // Keeps the packed row and the kernel choice for the test to inspect. The product itself carries
  // no meaning, because outputs ignores it.
  void series_product(PanelRow& product, bool use_avx2, std::span<const Enclosure> series,
                      const PanelRow& packed) {
    calls += "s";
    seen_avx2 = use_avx2;
    seen_packed = packed;
    product[0] = series[0];
  }
  std::optional<std::array<Enclosure, 8>> outputs(const PanelRow&) {
    calls += "o";
    if (!outputs_ok) return std::nullopt;
    return output_values;
  }
};

// The slices hold raw pointers into this object's own vectors, so neither vector may be resized or
// destroyed while a source, request or panel made from them is in use.
struct Fixture {
  std::vector<double> description;
  std::vector<float> table = std::vector<float>(16);
  PanelSource source;
  std::array<Enclosure, 7> parameters{};

  Fixture() {
    // Entry i is i + 0.5, so a header entry copied from the wrong position shows up in the
    // comparison.
    for (int i = 0; i < 24; ++i) description.push_back(i + 0.5);
    source.description = description;
    source.tag = 77;
    // Slices 0 and 2 are filled and slice 1 is left absent between them, which a later test relies
    // on.
    source.slices[0] = {table.data(), table.size()};
    source.slices[2] = {description.data(), 3};
    // Follows the machine that runs the tests, so expectations on the panel's status must follow
    // this flag too.
    source.kernel_flag = processor_has_avx2();
    for (std::size_t i = 0; i < 7; ++i) parameters[i] = {double(i), double(i) + 0.5};
  }
  // Carries the source's own tag and slices, so it matches a panel prepared from this source until
  // a test alters it.
  PanelRequest request() const { return {source.tag, source.slices}; }
};

TEST(PreparePanel, WholeIntervalHasUnitEnds) {
  Fixture f;
  Steps steps;
  // The interval from 0 to 1 has midpoint 0.5 and half-width 0.5, and its ends map to (0 - 0.5) /
  // 0.5 = -1 and (1 - 0.5) / 0.5 = 1.
  const PreparedPanel panel = prepare_panel(f.source, 5, 0.0, 1.0, f.parameters, steps);
  ASSERT_FALSE(panel.failed());
  EXPECT_EQ(panel.m, 0.5);
  EXPECT_EQ(panel.w, 0.5);
  EXPECT_TRUE(contains(panel.ends[0], -1.0));
  EXPECT_TRUE(contains(panel.ends[1], 1.0));
  EXPECT_LT(panel.ends[1].upper - panel.ends[1].lower, 1e-15);
  EXPECT_EQ(panel.status, f.source.kernel_flag ? 1 : 0);
  EXPECT_EQ(panel.component, 5u);
  EXPECT_EQ(panel.tag, 77u);
  EXPECT_EQ(panel.slices, f.source.slices);
  EXPECT_EQ(panel.parameters, f.parameters);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(panel.header[i], i + 0.5);
  // The expansion was asked for about the midpoint with the half-width.
  EXPECT_EQ(panel.expansion.phase[0], Enclosure::point(0.5));
  EXPECT_EQ(panel.expansion.phase[1], Enclosure::point(0.5));
  EXPECT_EQ(panel.expansion.further[2][19], Enclosure::point(5.0));

  // A narrower interval must still map to -1 and 1: (0.25 - 0.375) / 0.125 = -1.
  const PreparedPanel quarter = prepare_panel(f.source, 0, 0.25, 0.5, f.parameters, steps);
  ASSERT_FALSE(quarter.failed());
  EXPECT_EQ(quarter.m, 0.375);
  EXPECT_EQ(quarter.w, 0.125);
  EXPECT_TRUE(contains(quarter.ends[0], -1.0));
  EXPECT_TRUE(contains(quarter.ends[1], 1.0));
}

TEST(PreparePanel, FailuresCarryTheirReason) {
  Fixture f;
  const double tiny = std::numeric_limits<double>::denorm_min();
  // Each row breaks one condition and names the reason expected. Index 32 is refused on a good
  // interval, while index 31 with a zero-length interval is refused for the interval.
  const struct Case {
    std::uint32_t k;
    double x, b;
    bool expansion_ok;
    PanelFailure reason;
    bool expands;  // the integrator was asked
  } cases[] = {
      {32, 0.0, 1.0, true, PanelFailure::ComponentIndex, false},
      {31, 0.5, 0.5, true, PanelFailure::InvalidInterval, false},
      {0, 0.0, 1.5, true, PanelFailure::InvalidInterval, false},
      {0, -0.1, 0.5, true, PanelFailure::InvalidInterval, false},
      {0, 0.6, 0.5, true, PanelFailure::InvalidInterval, false},
      {0, kNaN, 0.5, true, PanelFailure::InvalidInterval, false},
      {0, 0.0, kInf, true, PanelFailure::InvalidInterval, false},
      {0, 0.0, tiny, true, PanelFailure::Degenerate, false},  // the half-width rounds to 0
      {0, 0.0, 1.0, false, PanelFailure::ExpansionFailed, true},
  };
  for (const Case& c : cases) {
    Steps steps;
    steps.expansion_ok = c.expansion_ok;
    const PreparedPanel panel = prepare_panel(f.source, c.k, c.x, c.b, f.parameters, steps);
    EXPECT_TRUE(panel.failed()) << c.x << " " << c.b;
    EXPECT_EQ(panel.status, PreparedPanel::kFailed);
    EXPECT_EQ(panel.reason, c.reason) << c.x << " " << c.b;
    // An empty string proves that the index and interval were judged before the expansion was
    // requested.
    EXPECT_EQ(steps.calls, c.expands ? "e" : "") << c.x << " " << c.b;
  }
}

// The offset is the phase midpoint plus index / 32 of the advance, reduced to a fraction of a
// turn. Here 0.25 + 16 * 0.5 / 32 = 0.5, and the increment is 0.5 / 32 = 0.015625.
TEST(PhasePlanAt, SplitsThePhaseIntoTurnsAndAFraction) {
  const auto quarter = phase_plan_at({{0.25, 0.25}, 0.5}, 16);
  ASSERT_TRUE(quarter.has_value());
  EXPECT_NEAR(quarter->offset, 0.5, 1e-15);
  EXPECT_EQ(quarter->increment, 0.015625);
  // Even a point phase gets a positive radius, which leaves room for rounding in the offset.
  EXPECT_GT(quarter->radius, 0.0);
  EXPECT_LT(quarter->radius, 8 * std::ldexp(1.0, -52));

  // Whole turns are removed: 3.7 turns keeps 0.7.
  const auto turns = phase_plan_at({{3.7, 3.7}, 0.25}, 0);
  ASSERT_TRUE(turns.has_value());
  EXPECT_NEAR(turns->offset, 0.7, 1e-14);
  EXPECT_EQ(turns->increment, 0.0078125);
  EXPECT_LT(turns->radius, 1e-14);

  // A wide phase gives a wide radius; a negative phase wraps to a positive fraction.
  const auto wide = phase_plan_at({{-0.3, -0.1}, 0.0}, 7);
  ASSERT_TRUE(wide.has_value());
  EXPECT_NEAR(wide->offset, 0.8, 1e-15);
  EXPECT_EQ(wide->increment, 0.0);
  EXPECT_NEAR(wide->radius, 0.1, 1e-15);

  // No plan exists when an input is not finite or the sum overflows. In the last row 1.7e308 plus
  // 31/32 of 1e308 passes the largest double, although the inputs are finite.
  const struct {
    Enclosure phase;
    double advance;
  } absent[] = {{{0.0, kInf}, 0.5},
                {{kNaN, 0.0}, 0.5},
                {{0.0, 0.0}, kNaN},
                {{0.0, 0.0}, kInf},
                {{1e308, 1.7e308}, 1e308}};
  for (const auto& c : absent) {
    EXPECT_FALSE(phase_plan_at({c.phase, c.advance}, 31).has_value()) << c.phase << c.advance;
  }
}

// A panel over 0.25 to 0.75 with inputs that certify under type 2. The NaNs at indices 4 and 9 are
// deliberate: type 2 must succeed without looking at those two places.
struct CertifyCase : Fixture {
  Steps steps;
  PreparedPanel panel;
  std::array<double, 10> values{1, 2, 3, 4, kNaN, 6, 7, 8, 9, kNaN};
  std::array<double, 25> derivatives{};
  CertifyCase() {
    panel = prepare_panel(source, 3, 0.25, 0.75, parameters, steps);
    // Preparing the panel has recorded an e; clearing it lets the tests compare only the steps of
    // the call under test.
    steps.calls.clear();
    for (std::size_t i = 0; i < 25; ++i) derivatives[i] = 0.5 * double(i);
  }
  auto run(const PanelRequest& request, std::uint8_t type,
           std::span<const Enclosure> coefficients) {
    return certify_panel(request, panel, values, derivatives, type, coefficients, {}, steps);
  }
  // Passes the panel's own phase series, not a copy, because certification compares the storage as
  // well as the contents.
  auto run(std::uint8_t type = 2) { return run(request(), type, panel.expansion.phase); }
};

// The letters show the order: type and values first, then the moments, the derivative bounds, the
// bound step and last the error terms. A row that fails at one stage must leave the later letters
// out.
TEST(CertifyPanel, ChecksInOrderAndAnswersTheirCodes) {
  const struct Case {
    const char* name;
    void (*change)(CertifyCase&);
    std::uint8_t type;
    PanelCode code;
    const char* calls;  // the steps that ran
  } cases[] = {
      {"type 3", [](CertifyCase&) {}, 3, PanelCode::Mismatch, ""},
      {"NaN in the first four, type 1", [](CertifyCase& c) { c.values[2] = kNaN; }, 1,
       PanelCode::CheckFailed, ""},
      {"NaN in the sixth to ninth, type 2", [](CertifyCase& c) { c.values[8] = kInf; }, 2,
       PanelCode::CheckFailed, ""},
      {"moments fail", [](CertifyCase& c) { c.steps.moments_ok = false; }, 0,
       PanelCode::CheckFailed, "m"},
      {"a negative derivative bound", [](CertifyCase& c) { c.derivatives[24] = -1e-300; }, 2,
       PanelCode::CheckFailed, "m"},
      {"a NaN derivative bound", [](CertifyCase& c) { c.derivatives[0] = kNaN; }, 2,
       PanelCode::CheckFailed, "m"},
      {"the bound step's own code",
       [](CertifyCase& c) { c.steps.bound_answer = std::unexpected(PanelCode::Mismatch); }, 2,
       PanelCode::Mismatch, "mb"},
      {"a negative error term",
       [](CertifyCase& c) {
         // The upper bound stays at zero, so a lower bound just below zero must be enough to
         // refuse the term.
         c.steps.errors[1] = {-1e-20, 0.0};
       },
       2, PanelCode::CheckFailed, "mbt"},
      {"an infinite error term",
       [](CertifyCase& c) {
         c.steps.errors[3] = {0.0, kInf};
       },
       2, PanelCode::CheckFailed, "mbt"},
  };
  for (const Case& c : cases) {
    // A fresh fixture per row keeps one row's damage and recorded calls out of the next.
    CertifyCase fixture;
    c.change(fixture);
    const auto result = fixture.run(c.type);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.code) << c.name;
    EXPECT_EQ(fixture.steps.calls, c.calls) << c.name;
  }

  // Type 1 needs only the first four values; the unchecked fifth may be NaN.
  CertifyCase fixture;
  fixture.values[6] = kNaN;
  EXPECT_TRUE(fixture.run(1).has_value());
  // A values list too short for its type fails instead of reading past it.
  const std::array<double, 4> four{1, 2, 3, 4};
  // Four values are enough for type 1, but type 2 also needs the sixth to ninth.
  EXPECT_TRUE(certification_inputs_finite(four, 1));
  EXPECT_FALSE(certification_inputs_finite(four, 2));
}

// A request must agree with the panel in its tag and its present slices, and the coefficients must
// be the panel's own series. A difference in one of them answers Mismatch.
TEST(CertifyPanel, RefusesRequestsAndCoefficientsOfOtherPanels) {
  CertifyCase c;
  PanelRequest other_tag = c.request();
  other_tag.tag = 78;
  PanelRequest other_slice = c.request();
  other_slice.slices[2].length = 4;
  PanelRequest extra_slice = c.request();
  // Slice 3 is absent in the panel, so a request that supplies it differs even though the shared
  // slices agree.
  extra_slice.slices[3] = {c.table.data(), 1};
  const PanelSeries copy = c.panel.expansion.phase;
  for (const PanelRequest& request : {other_tag, other_slice, extra_slice}) {
    const auto result = c.run(request, 2, c.panel.expansion.phase);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), PanelCode::Mismatch);
  }
  // The string has collected over all three requests, so this shows that none of them reached a
  // step.
  EXPECT_EQ(c.steps.calls, "");
  // Equal values in other storage, or a short view of the panel's own, are not its series.
  for (std::span<const Enclosure> coefficients :
       {std::span<const Enclosure>(copy),
        std::span<const Enclosure>(c.panel.expansion.phase).first(19)}) {
    const auto result = c.run(c.request(), 2, coefficients);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), PanelCode::Mismatch);
  }
  // An absent slice's length does not count.
  PanelRequest absent_length = c.request();
  // Slice 1 has no data, so 99 here must compare equal to the panel's absent slice.
  absent_length.slices[1].length = 99;
  EXPECT_TRUE(c.run(absent_length, 2, c.panel.expansion.phase).has_value());
  // A failed panel belongs to no request.
  c.panel = failed_panel(PanelFailure::Degenerate);
  // The request and the coefficients would otherwise match, so the refusal comes from the panel's
  // failed state.
  EXPECT_EQ(c.run(c.request(), 2, c.panel.expansion.phase).error(), PanelCode::Mismatch);
}

TEST(CertifyPanel, SuccessCarriesTheRecordAndTheBound) {
  CertifyCase c;
  const auto result = c.run();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(c.steps.calls, "mbt");
  EXPECT_EQ(result->moments.weight, 0.25);
  // The record points at the caller's panel and derivative bounds instead of copying them, so both
  // must outlive it.
  EXPECT_EQ(result->panel, &c.panel);
  EXPECT_EQ(result->derivative_bounds, &c.derivatives);
  EXPECT_EQ(result->errors, c.steps.errors);
  EXPECT_EQ(result->bound, 1e-12);
}

// Adds evaluation inputs to the certified fixture. inputs.panel points at this object's own panel,
// so a copied fixture would still refer to the panel of the one it was copied from.
struct EvaluateCase : CertifyCase {
  PanelInputs inputs;
  PanelValues record;
  std::vector<PanelRow> rows = std::vector<PanelRow>(24);
  EvaluateCase() {
    inputs.panel = &panel;
    for (std::size_t i = 0; i < 25; ++i) inputs.series[i] = {double(i), double(i) + 1};
    // Radius 0 is exactly zero and the others grow with the index, so outputs with and without a
    // radius are both covered.
    for (std::size_t i = 0; i < 8; ++i) inputs.radii[i] = i == 0 ? 0.0 : 1e-6 * double(i);
    record.head = 0.5;
    record.tail = -2.0;
    for (std::size_t i = 0; i < 24; ++i) {
      // Terms 0, 5, 10, 15 and 20 are exact zeros, which exercises the path where a term adds
      // nothing to the product.
      record.terms[i] =
          i % 5 == 0 ? Enclosure{0.0, 0.0} : Enclosure{0.1 * double(i), 0.1 * double(i) + 1e-9};
      for (std::size_t j = 0; j < 24; ++j) {
        rows[i][j] = {std::sin(double(i * 24 + j)), std::sin(double(i * 24 + j)) + 1e-12};
      }
    }
    for (std::size_t i = 0; i < 8; ++i)
      steps.output_values[i] = {-1.0 * double(i), 2.0 + double(i)};
  }
  // Takes a pointer so that a test can pass null for a missing record, which evaluation must
  // refuse.
  auto evaluate(const PanelValues* values) {
    return evaluate_packed_panel(request(), panel, inputs, rows, values, steps);
  }
  auto evaluate() { return evaluate(&record); }
};

TEST(EvaluatePackedPanel, StoresWidenedOutputsWithTheirBalls) {
  EvaluateCase c;
  const auto result = c.evaluate();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(c.steps.calls, "so");
  EXPECT_EQ(c.steps.seen_avx2, c.panel.use_avx2());

  // The packed product is the sum of each term times its row, lane by lane.
  PanelRow expected{};
  for (std::size_t i = 0; i < 24; ++i) {
    // Skipping zero terms and adding rows in index order matters for an exact match, since the
    // outward rounding of each sum depends on what came before it.
    if (c.record.terms[i].is_exact_zero()) continue;
    for (std::size_t j = 0; j < 24; ++j) {
      expected[j] =
          Enclosure::sparse_add(expected[j], Enclosure::mul(c.record.terms[i], c.rows[i][j]));
    }
  }
  EXPECT_EQ(c.steps.seen_packed, expected);
  // Both packed kernels give the same lanes.
  PreparedPanel baseline = c.panel;
  // Status 0 selects the kernel without AVX2. On a processor that lacks AVX2 the status is 0
  // already, and both products then come from the same kernel.
  baseline.status = 0;
  EXPECT_EQ(packed_panel_product(baseline, c.record, c.rows), expected);

  for (std::size_t i = 0; i < 8; ++i) {
    const PanelOutput& out = result->outputs[i];
    const double r = c.inputs.radii[i];
    // The radius widens both sides of the output: for i = 2, the interval from -2 to 4 with radius
    // 2e-6 becomes about -2.000002 to 4.000002.
    EXPECT_EQ(out.value, Enclosure::add(c.steps.output_values[i], {-r, r})) << i;
    EXPECT_EQ(out.ball, Enclosure::to_ball(out.value)) << i;
    // Adding a signed zero interval changes no value but may round outward once more, so this
    // ball's radius may not be smaller than the plain one's.
    EXPECT_EQ(out.stepped_ball, Enclosure::to_ball(Enclosure::add(out.value, {-0.0, 0.0}))) << i;
    EXPECT_LE(out.ball.midpoint - out.ball.radius, out.value.lower) << i;
    EXPECT_GE(out.ball.midpoint + out.ball.radius, out.value.upper) << i;
    EXPECT_GE(out.stepped_ball.radius, out.ball.radius) << i;
  }
}

// Evaluation answers CheckFailed for all of these, even a wrong tag, where certification would
// answer Mismatch. An empty string means the input was refused before the product; so means the
// radii or outputs were judged after both steps ran.
TEST(EvaluatePackedPanel, Failures) {
  const struct Case {
    const char* name;
    void (*change)(EvaluateCase&);
    const char* calls;
  } cases[] = {
      {"a NaN head", [](EvaluateCase& c) { c.record.head = kNaN; }, ""},
      {"an infinite tail", [](EvaluateCase& c) { c.record.tail = -kInf; }, ""},
      {"a NaN term", [](EvaluateCase& c) { c.record.terms[23].upper = kNaN; }, ""},
      {"23 rows", [](EvaluateCase& c) { c.rows.pop_back(); }, ""},
      {"inputs of another panel", [](EvaluateCase& c) { c.inputs.panel = nullptr; }, ""},
      {"another tag", [](EvaluateCase& c) { c.panel.tag = 1; }, ""},
      {"the output step fails", [](EvaluateCase& c) { c.steps.outputs_ok = false; }, "so"},
      {"a negative radius", [](EvaluateCase& c) { c.inputs.radii[5] = -1e-9; }, "so"},
      {"a NaN radius", [](EvaluateCase& c) { c.inputs.radii[0] = kNaN; }, "so"},
      {"an infinite output", [](EvaluateCase& c) { c.steps.output_values[7].upper = kInf; }, "so"},
      {"a NaN output", [](EvaluateCase& c) { c.steps.output_values[2].lower = kNaN; }, "so"},
  };
  for (const Case& c : cases) {
    EvaluateCase fixture;
    c.change(fixture);
    const auto result = fixture.evaluate();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), PanelCode::CheckFailed) << c.name;
    EXPECT_EQ(fixture.steps.calls, c.calls) << c.name;
  }
  EvaluateCase absent;
  EXPECT_FALSE(absent.evaluate(nullptr).has_value());
}

TEST(EvaluatePackedPanel, AllocatesNothing) {
  EvaluateCase c;
  // The counter starts after the fixture, whose vectors allocate. Results are stored in plain
  // variables and the count is read first, before the remaining expectations run.
  testing_support::AllocationCounter counter;
  const bool ok = c.evaluate().has_value();
  const bool certified = c.run().has_value();
  const auto plan = phase_plan_at({{0.25, 0.5}, 0.75}, 9);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(certified);
  EXPECT_TRUE(plan.has_value());
}

// Negative zero is accepted because it does not compare below zero, while -1e-300 does. Empty
// lists hold nothing to object to, and a bad number in one list is enough.
TEST(FinitenessScans, NegativeZeroIsNotBelowZero) {
  const struct {
    std::vector<double> a, b, c;
    bool expected;
  } cases[] = {
      {{0.0, -0.0, 1.0}, {}, {}, false}, {{}, {}, {}, false},       {{1.0}, {2.0}, {-0.0}, false},
      {{1.0}, {2.0}, {-1e-300}, true},   {{1.0}, {kNaN}, {}, true}, {{kInf}, {}, {}, true},
      {{}, {}, {-kInf}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(any_negative_or_nonfinite(c.a, c.b, c.c), c.expected);
}

// The scan object remembers its position, so repeated calls walk the first block of rows and then
// the second, reporting one enclosure at a time.
TEST(FinitenessScans, RowScanResumesAfterEachFind) {
  std::vector<PanelRow> first(2), second(3);
  first[0][3] = {kNaN, 0.0};
  first[0][4] = {0.0, kInf};
  first[1][23] = {-kInf, 0.0};
  second[2][0] = {0.0, kNaN};
  RowScan scan{first, second};
  // Finds come in row order and then lane order, and a bad lower or upper bound is enough. Two
  // neighbouring lanes check that resuming does not skip one.
  const Enclosure* expected[] = {&first[0][3], &first[0][4], &first[1][23], &second[2][0]};
  for (const Enclosure* e : expected) EXPECT_EQ(first_nonfinite_in_rows(scan), e);
  EXPECT_EQ(first_nonfinite_in_rows(scan), nullptr);
  // Asking again after the end must keep answering null and not start over.
  EXPECT_EQ(first_nonfinite_in_rows(scan), nullptr);

  RowScan empty{};
  EXPECT_EQ(first_nonfinite_in_rows(empty), nullptr);
}

}  // namespace
}  // namespace dsp
