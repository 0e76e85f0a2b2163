/*
 * Checks block integration of wavetable mixtures against values computed independently in 256-bit
 * arithmetic. Harmonic amplitudes become a one-frame table, then a rate plan, then a request, a
 * carrier or a phase trajectory that the integrators run on. The oracle integrates the same
 * prepared coefficients in closed form, and each of the 32 intervals by 8 channels must enclose
 * its result within the accuracy target. Further tests pin failure kinds, work counters,
 * allocation-free runs and the choice between the straight-phase route and the general method.
 */
#include "synth/phase_reconstruction/integration/mixture_completion.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <memory>
#include <vector>

#include "testing/allocation_counter.h"
#include "synth/phase_reconstruction/integration/affine/reader_cells.h"
#include "synth/phase_reconstruction/integration/block_entry.h"
#include "synth/phase_reconstruction/integration/mixture_block_steps.h"
#include "synth/wavetable/mixture.h"
#include "synth/wavetable/rate_plan.h"

namespace synth {
namespace {

using dsp::Enclosure;
constexpr double kRate = 48000.0;

// One frame of 256 samples of the given harmonic amplitudes (sines).
std::shared_ptr<const WavetableMixture> one_frame(const std::vector<double>& harmonics) {
  WavetableBank bank;
  bank.id = 11;
  std::vector<float> f(256);
  for (std::size_t j = 0; j < 256; ++j) {
    double v = 0.0;
    for (std::size_t h = 0; h < harmonics.size(); ++h)
      v += harmonics[h] * std::sin(2 * M_PI * double(h + 1) * double(j) / 256.0);
    // Narrowing to float means the table holds only rounded sines. The oracle therefore takes its
    // coefficients from the prepared series in read_series and not from `harmonics`, or the
    // rounding would show up as an integration error.
    f[j] = static_cast<float>(v);
  }
  bank.frames.push_back(std::move(f));
  auto bound = ReconstructionBound::compute(
      PreparedReconstruction::build(*ReconstructionShape::plan(bank), std::nullopt));
  return *WavetableMixture::prepare(*bound);
}

// Binds the one-frame table at the common sample rate, so tests that share a plan differ only in
// phase, frequency and limits.
MixtureRatePlan plan_of(const std::vector<double>& harmonics) {
  return *MixtureRatePlan::bind(one_frame(harmonics), kRate, 7, 7 * 32, std::nullopt);
}

// A straight phase: `start` turns at the block centre, `frequency` Hz at one interval a
// sample.
MixtureIntegrationRequest request_for(const MixtureRatePlan& plan, double start, double frequency,
                                      double accuracy) {
  MixtureIntegrationRequest r;
  // The request keeps a bare pointer, so the plan must outlive it. Callers hold the plan in a
  // named local for that reason.
  r.geometry = &plan;
  r.controls.phase.has_samples = true;
  r.controls.phase.coefficients[0] = Enclosure::point(start);
  // A block spans 32 samples, so the linear coefficient is in turns per block: 440 Hz gives 32 *
  // 440 / 48000 = 0.29333.
  r.controls.phase.coefficients[1] = Enclosure::point(32.0 * frequency / kRate);
  r.controls.curves[0] = ControlCurve::constant_of({0.0, 0.0});
  r.controls.curves[1] = ControlCurve::constant_of({1.0, 1.0});
  r.controls.curves[2] = ControlCurve::constant_of(Enclosure::point(frequency));
  r.controls.curves[3] = ControlCurve::constant_of({0.0, 0.0});
  r.controls.scale = {1.0, 1.0};
  r.limits = {accuracy, 0.5, 4000000, 4000000, 256, 52};
  return r;
}

// The exact channel integrals of the band-limited signal sum 2 Re(c_h e^(2 pi i h x)) read
// along the straight phase x = start + K ((i + s) / 32 - 1/2), at 256 bits.
class ExactChannels {
 public:
  // The closed form divides by omega up to the 8th power and the large terms then cancel. For the
  // fundamental at 3 Hz, omega is about 3.9e-4, so that divisor alone costs about 90 bits, which
  // double precision could not absorb but 256 bits can.
  static constexpr mpfr_prec_t kBits = 256;
  // The variadic MPFR calls read their arguments up to a null pointer, so the list must end with
  // one. A new scratch value has to be added here and in the destructor alike.
  ExactChannels() { mpfr_inits2(kBits, re_, im_, w_, c_, s_, tr_, ti_, ar_, ai_, x_, nullptr); }
  ~ExactChannels() { mpfr_clears(re_, im_, w_, c_, s_, tr_, ti_, ar_, ai_, x_, nullptr); }

  // Channel k of interval i into `out` (an initialised 256-bit value).
  void channel(std::span<const dsp::HarmonicCoefficient> coefficients, double start, double slope,
               int i, int k, mpfr_t out) {
    // Clearing here lets the caller pass the same value for channel after channel, since harmonics
    // are only ever added to it below.
    mpfr_set_zero(out, 1);
    // Derivatives of B_k at 0 and 1 from its monomial coefficients.
    double a[8] = {};
    for (int m = k; m <= 7; ++m) {
      // Expands C(7,k) s^k (1-s)^(7-k) into powers of s. For k = 6 this gives a[6] = 7 and a[7] =
      // -7, that is 7 s^6 - 7 s^7. The entries are small integers, so doubles hold them exactly.
      const double sign = ((m - k) % 2 == 0) ? 1.0 : -1.0;
      a[m] = sign * binomial(7, k) * binomial(7 - k, m - k);
    }
    for (std::size_t h = 1; h <= coefficients.size(); ++h) {
      const auto& c = coefficients[h - 1];
      // A zero coefficient contributes nothing, so the costly trigonometric work is skipped
      // without changing the sum.
      if (c.re == 0.0 && c.im == 0.0) continue;
      // omega = 2 pi h K / 32, theta = 2 pi h (start + K (i / 32 - 1/2)).
      mpfr_const_pi(w_, MPFR_RNDN);
      // w_ becomes 2 pi h and is used twice, once for omega and once for theta, so it must stay
      // untouched until both are formed.
      mpfr_mul_ui(w_, w_, 2 * h, MPFR_RNDN);
      mpfr_set_d(x_, slope, MPFR_RNDN);
      mpfr_div_ui(x_, x_, 32, MPFR_RNDN);
      // omega stays in c_ and theta in s_ for the rest of this harmonic. x_ is plain scratch and
      // is overwritten several times.
      mpfr_mul(c_, w_, x_, MPFR_RNDN);  // omega
      mpfr_set_d(s_, double(i), MPFR_RNDN);
      mpfr_div_ui(s_, s_, 32, MPFR_RNDN);
      // Subtracting one half puts the phase origin at the block centre: interval 16 begins exactly
      // at `start`, and interval 0 begins half a slope before it.
      mpfr_sub_d(s_, s_, 0.5, MPFR_RNDN);
      mpfr_set_d(x_, slope, MPFR_RNDN);
      mpfr_mul(s_, s_, x_, MPFR_RNDN);
      mpfr_add_d(s_, s_, start, MPFR_RNDN);
      mpfr_mul(s_, s_, w_, MPFR_RNDN);  // theta
      // I = sum_j (-1)^j [p^(j)(1) e^(i omega) - p^(j)(0)] / (i omega)^(j + 1).
      mpfr_set_zero(ar_, 1);
      mpfr_set_zero(ai_, 1);
      // The sum stops at j = 7 because the 8th derivative of a degree-7 polynomial is zero, so the
      // series is exact and leaves no remainder.
      for (int j = 0; j <= 7; ++j) {
        double d0 = 0.0, d1 = 0.0;
        // Differentiating s^m j times leaves m! / (m-j)! s^(m-j). At s = 1 each term with m >= j
        // counts, while at s = 0 only m = j survives, with the factor j!. For k = 6 and j = 6, d0
        // = 7 * 720 = 5040 and d1 = 5040 - 7 * 5040 = -30240.
        for (int m = j; m <= 7; ++m) {
          double f = a[m];
          for (int q = 0; q < j; ++q) f *= double(m - q);
          d1 += f;
          if (m == j) d0 = f;
        }
        // [d1 cos(omega) - d0, d1 sin(omega)] / (i omega)^(j+1) x (-1)^j
        mpfr_cos(tr_, c_, MPFR_RNDN);
        mpfr_mul_d(tr_, tr_, d1, MPFR_RNDN);
        mpfr_sub_d(tr_, tr_, d0, MPFR_RNDN);
        mpfr_sin(ti_, c_, MPFR_RNDN);
        mpfr_mul_d(ti_, ti_, d1, MPFR_RNDN);
        // Only the real size omega^(j+1) is divided out here. The power of i is applied separately
        // below as a quarter turn, which keeps the division real.
        mpfr_pow_ui(x_, c_, j + 1, MPFR_RNDN);
        mpfr_div(tr_, tr_, x_, MPFR_RNDN);
        mpfr_div(ti_, ti_, x_, MPFR_RNDN);
        // times (-i)^(j+1) (-1)^j
        const int turn = (j + 1) % 4;  // (-i)^1 = -i, ^2 = -1, ^3 = i, ^0 = 1
        double sr = 0, si = 0;
        if (turn == 0) sr = 1;
        if (turn == 1) si = -1;
        if (turn == 2) sr = -1;
        if (turn == 3) si = 1;
        // Applies the (-1)^j from integration by parts. For j = 1 the turn gives -1 and this makes
        // it +1, which agrees with -1 / (i omega)^2 = 1 / omega^2.
        if (j % 2 == 1) sr = -sr, si = -si;
        // (tr + i ti)(sr + i si)
        mpfr_mul_d(re_, tr_, sr, MPFR_RNDN);
        mpfr_mul_d(im_, ti_, si, MPFR_RNDN);
        mpfr_sub(re_, re_, im_, MPFR_RNDN);
        mpfr_add(ar_, ar_, re_, MPFR_RNDN);
        // The imaginary part needs tr_ and ti_ again, which is why the products above went into
        // re_ and im_ and did not overwrite them.
        mpfr_mul_d(re_, tr_, si, MPFR_RNDN);
        mpfr_mul_d(im_, ti_, sr, MPFR_RNDN);
        mpfr_add(re_, re_, im_, MPFR_RNDN);
        mpfr_add(ai_, ai_, re_, MPFR_RNDN);
      }
      // 2 Re((re + i im) e^(i theta) I)
      mpfr_cos(tr_, s_, MPFR_RNDN);
      mpfr_sin(ti_, s_, MPFR_RNDN);
      // e = (re cos - im sin) + i (re sin + im cos)
      mpfr_mul_d(re_, tr_, c.re, MPFR_RNDN);
      mpfr_mul_d(im_, ti_, c.im, MPFR_RNDN);
      mpfr_sub(re_, re_, im_, MPFR_RNDN);  // er
      mpfr_mul_d(im_, ti_, c.re, MPFR_RNDN);
      // The j loop is finished with its power of omega, so x_ is free to hold this product.
      mpfr_mul_d(x_, tr_, c.im, MPFR_RNDN);
      mpfr_add(im_, im_, x_, MPFR_RNDN);  // ei
      mpfr_mul(re_, re_, ar_, MPFR_RNDN);
      mpfr_mul(im_, im_, ai_, MPFR_RNDN);
      mpfr_sub(re_, re_, im_, MPFR_RNDN);
      // Doubling accounts for the conjugate term at -h, whose contribution has the same real part.
      mpfr_mul_2ui(re_, re_, 1, MPFR_RNDN);
      mpfr_add(out, out, re_, MPFR_RNDN);
    }
  }

 private:
  static double binomial(int n, int k) {
    double r = 1;
    // After step i the running value is C(n-k+i, i), an integer, so each division is exact. C(7,3)
    // runs 5, 15, 35. Multiplying before dividing is what keeps it so.
    for (int i = 1; i <= k; ++i) r = r * double(n - k + i) / double(i);
    return r;
  }
  // Shared scratch for every call, allocated once per object. A call leaves nothing behind that
  // the next one relies on, but two calls must not run on the same object at once.
  mpfr_t re_, im_, w_, c_, s_, tr_, ti_, ar_, ai_, x_;
};

// The band-limited levels the one-frame read mixes at `frequency`, with their weights
// (the laws' midpoints: the laws are point-exact at an exact frequency).
struct WeightedSeries {
  double weight = 0.0;
  std::span<const dsp::HarmonicCoefficient> coefficients;
};
// Rebuilds the mix for the oracle from the plan's own classification at one exact frequency and
// position 0. The tests then sum weight times exact integral over the returned list.
std::vector<WeightedSeries> read_series(const MixtureRatePlan& plan, double frequency) {
  const auto c = MixtureClassification::classify(plan, 0.0, 0.0, Enclosure::point(frequency),
                                                 Enclosure::point(frequency), true, 0.0, true,
                                                 frequency);
  EXPECT_TRUE(c.classified());
  std::vector<WeightedSeries> out;
  for (std::uint32_t i = 0; i < c.count; ++i) {
    const MixtureTerm& t = c.components[i];
    const auto at = [&](const WeightLaw& law, LawAxis axis) {
      // Each law is a straight line in its own axis. With the position fixed at 0, any axis other
      // than frequency leaves just the offset.
      const double x = axis == LawAxis::Frequency ? frequency : 0.0;
      const double lo = law.offset.lower + law.slope.lower * x;
      const double hi = law.offset.upper + law.slope.upper * x;
      // A gap between the ends would mean the law is not a point here, and its midpoint would then
      // be no valid reference weight.
      EXPECT_NEAR(lo, hi, 1e-12);
      return 0.5 * lo + 0.5 * hi;
    };
    // Frame and level weights multiply, because a term is one frame's series at one level.
    out.push_back({at(t.frame_law, t.frame_tag) * at(t.level_law, t.level_tag),
                   plan.mixture()->items().levels[t.level].items[t.frame].series.coefficients()});
  }
  return out;
}

struct OracleCase {
  const char* name;
  std::vector<double> harmonics;
  double start;
  double frequency;
  // At 3 Hz the phase moves 0.002 turns over the whole block, about half the 1/256 turn between
  // table samples. At 440 Hz it moves 0.29333 turns and crosses many of them.
  bool inside_cells;           // slow enough for reads inside one table cell
  bool centre_anchor = false;  // the derivative anchors at the block centre's phase, not at 0
};

// Compares the general method with the oracle at slow, medium and fast phases, and also checks
// through the counters which internal route did the work.
TEST(MixtureBlock, ChannelsContainTheExactIntegralsOfTheBandLimitedSignal) {
  const OracleCase cases[] = {
      {"sine at 440 Hz", {1.0}, 0.3, 440.0, false},
      {"three harmonics at 1 kHz", {1.0, 0.5, 0.25}, -0.125, 1000.0, false},
      {"sine at 3 Hz", {1.0}, 0.3, 3.0, true},
      {"sine at 440 Hz, anchored at the centre", {1.0}, 0.3, 440.0, false, true},
      {"three harmonics at 2 kHz, anchored at the centre",
       {1.0, 0.5, 0.25},
       0.2,
       2000.0,
       false,
       true},
      {"sine at 3 Hz, anchored at the centre", {1.0}, 0.3, 3.0, true, true},
      {"sine at 9 kHz, anchored at the centre", {1.0}, 0.3, 9000.0, false, true},
  };
  ExactChannels exact;
  mpfr_t value, part;
  mpfr_inits2(ExactChannels::kBits, value, part, nullptr);
  for (const OracleCase& c : cases) {
    const MixtureRatePlan plan = plan_of(c.harmonics);
    MixtureIntegrationRequest r = request_for(plan, c.start, c.frequency, 1e-6);
    // Curve 0 is a constant 0 in request_for. Setting it to the start phase puts the anchor where
    // the block's phase is centred.
    if (c.centre_anchor)
      r.controls.curves[0] = ControlCurve::constant_of(Enclosure::point(c.start));
    const auto series = read_series(plan, c.frequency);
    PhaseMixtureWork work;
    const auto block = integrate_mixture_block(r, work);
    ASSERT_TRUE(block) << c.name << ": " << block.error().display();
    EXPECT_EQ(work.taylor_completion_failures, 0u) << c.name;
    EXPECT_EQ(work.reader_polynomial_admitted_panels > 0, c.inside_cells) << c.name;
    EXPECT_EQ(block->candidate_panels, work.candidate_panels);
    // Every panel the reader route leaves goes through the anchors, built once for the
    // block's one set of components; near the centre's phase they complete it.
    EXPECT_EQ(work.derivative_anchor_builds, series.size()) << c.name;
    EXPECT_GE(work.derivative_anchor_shifts, work.reader_polynomial_fallbacks) << c.name;
    EXPECT_LE(work.derivative_anchor_completion_attempts, work.derivative_anchor_shifts) << c.name;
    if (c.centre_anchor) {
      EXPECT_LT(work.derivative_anchor_fallbacks, work.reader_polynomial_fallbacks) << c.name;
    }
    // The slope is read back from the request so that the oracle uses the identical double. The
    // enclosure is a point, so its lower end is the value itself.
    const double slope = r.controls.phase.coefficients[1].lower;
    for (int i = 0; i < 32; ++i) {
      const MixtureIntervalResult& interval = block->intervals[i];
      for (int k = 0; k < 8; ++k) {
        // Containment alone would also pass for a uselessly wide enclosure, so the radius is
        // bounded by the requested accuracy as well.
        EXPECT_LE(interval.radii[k], 1e-6) << c.name << " interval " << i;
        mpfr_set_zero(value, 1);
        for (const WeightedSeries& w : series) {
          exact.channel(w.coefficients, c.start, slope, i, k, part);
          mpfr_mul_d(part, part, w.weight, MPFR_RNDN);
          mpfr_add(value, value, part, MPFR_RNDN);
        }
        // Comparing inside MPFR avoids rounding the reference to a double, which could move it
        // across an endpoint of a tight enclosure.
        EXPECT_GE(mpfr_cmp_d(value, interval.channels[k].lower), 0)
            << c.name << " interval " << i << " channel " << k;
        EXPECT_LE(mpfr_cmp_d(value, interval.channels[k].upper), 0)
            << c.name << " interval " << i << " channel " << k;
      }
    }
  }
  mpfr_clears(value, part, nullptr);
}

TEST(MixtureBlock, SmallRequestsFailWithTheirKindAndCounters) {
  const MixtureRatePlan plan = plan_of({1.0});
  // Each row changes one or two settings of a valid request and lists the expected counters at the
  // point of failure, so it pins the order of the checks too. A zero component budget is noticed
  // after one candidate panel is counted, a zero candidate budget before any is.
  struct Case {
    const char* name;
    void (*change)(MixtureIntegrationRequest&);
    PhaseMixtureFailure failure;
    std::uint32_t candidate_panels, boundary_panels, component_attempts, reader_hull_calls;
    std::uint32_t preparation_failures = 0, preflight_refinements = 0;
  } cases[] = {
      {"no candidate budget",
       [](MixtureIntegrationRequest& r) { r.limits.candidate_panel_budget = 0; },
       PhaseMixtureFailure::WorkBudgetExceeded, 0, 0, 0, 0},
      {"no component budget", [](MixtureIntegrationRequest& r) { r.limits.component_budget = 0; },
       PhaseMixtureFailure::ComponentBudgetExceeded, 1, 0, 0, 0},
      {"depth 0, target out of reach",
       [](MixtureIntegrationRequest& r) {
         r.limits.maximum_depth = 0;
         r.limits.accuracy_target = 1e-17;
       },
       PhaseMixtureFailure::DepthLimit, 1, 0, 2, 1},  // two levels cross-fade at 440 Hz
      {"depth 0, unreadable frequency",
       [](MixtureIntegrationRequest& r) {
         r.limits.maximum_depth = 0;
         r.controls.curves[2] = ControlCurve::constant_of(Enclosure::whole());
       },
       PhaseMixtureFailure::NonfiniteEnclosure, 1, 1, 0, 1},
      // The first component's Taylor attempt finds no finite phase to prepare over.
      {"depth 0, unbounded phase",
       [](MixtureIntegrationRequest& r) {
         r.limits.maximum_depth = 0;
         r.controls.phase.coefficients[3] = Enclosure::whole();
       },
       PhaseMixtureFailure::NonfiniteEnclosure, 1, 0, 1, 1, 1, 0},
      // The components' order-24 remainders alone exceed the tolerances.
      {"depth 0, target below the Taylor remainder",
       [](MixtureIntegrationRequest& r) {
         r.limits.maximum_depth = 0;
         r.limits.accuracy_target = 1e-30;
       },
       PhaseMixtureFailure::DepthLimit, 1, 0, 2, 1, 0, 2},
      {"no boundary panels",
       [](MixtureIntegrationRequest& r) { r.limits.boundary_panel_count = 0; },
       PhaseMixtureFailure::AccuracyNotMet, 0, 0, 0, 0},
      {"boundary fraction 1",
       [](MixtureIntegrationRequest& r) { r.limits.boundary_fraction = 1.0; },
       PhaseMixtureFailure::AccuracyNotMet, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh request for each row keeps one row's change from reaching the next.
    MixtureIntegrationRequest r = request_for(plan, 0.3, 440.0, 1e-6);
    c.change(r);
    PhaseMixtureWork work;
    const auto block = run_mixture_integration(r, work);
    ASSERT_FALSE(block) << c.name;
    const PhaseMixtureIntegrationError& e = block.error();
    EXPECT_EQ(e.failure, c.failure) << c.name;
    // All rows stop on the first interval before it is split, so the reported span is the whole of
    // interval 0, from 0 to 1.
    EXPECT_EQ(e.interval_index, 0u) << c.name;
    EXPECT_EQ(e.begin, 0.0) << c.name;
    EXPECT_EQ(e.end, 1.0) << c.name;
    // The error carries its own copy of the counters, which must match those left in the caller's
    // object.
    EXPECT_EQ(e.work, work) << c.name;
    EXPECT_EQ(work.candidate_panels, c.candidate_panels) << c.name;
    EXPECT_EQ(work.boundary_panels, c.boundary_panels) << c.name;
    EXPECT_EQ(work.component_attempts, c.component_attempts) << c.name;
    EXPECT_EQ(work.reader_hull_calls, c.reader_hull_calls) << c.name;
    EXPECT_EQ(work.taylor_preparation_failures, c.preparation_failures) << c.name;
    EXPECT_EQ(work.taylor_preflight_refinements, c.preflight_refinements) << c.name;
  }
}

// Zero samples leave no component to integrate, so the attempt counters must stay at zero while at
// least one zero component is counted per interval.
TEST(MixtureBlock, ASilentTableGivesZeroChannelsWidenedByTheRemainder) {
  const MixtureRatePlan plan = plan_of({0.0});
  MixtureIntegrationRequest r = request_for(plan, 0.3, 440.0, 1e-6);
  PhaseMixtureWork work;
  const auto block = run_mixture_integration(r, work);
  ASSERT_TRUE(block) << block.error().display();
  EXPECT_GE(work.zero_components, 32u);
  EXPECT_EQ(work.component_attempts, 0u);
  EXPECT_EQ(work.reader_polynomial_attempts, 0u);
  for (const MixtureIntervalResult& interval : block->intervals) {
    for (const Enclosure& c : interval.channels) {
      // The ends are strictly on either side of zero because a remainder is still added to silent
      // channels. The width limit 2e-6 is twice the accuracy target of 1e-6.
      EXPECT_LT(c.lower, 0.0);
      EXPECT_GT(c.upper, 0.0);
      EXPECT_LE(c.upper - c.lower, 2e-6);
    }
  }
}

TEST(MixtureBlock, TheEntryFallsBackToTheGeneralMethodWithoutAllocating) {
  const MixtureRatePlan plan = plan_of({1.0, 0.5});
  const MixtureIntegrationRequest r = request_for(plan, 0.125, 700.0, 1e-6);
  struct Steps {
    const MixtureIntegrationRequest* request;
    bool prepare_channels() { return true; }
    // An empty optional inside a successful result means the straight route declined. That is
    // different from an error, and it makes the entry go on to general().
    AffineAttemptOutcome affine(PhaseMixtureWork&) { return std::optional<MixtureBlockResult>{}; }
    std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> general(PhaseMixtureWork& w) {
      return run_mixture_integration(*request, w);
    }
  } steps{&r};
  SourceBounds bounds{};
  PhaseMixtureWork direct;
  const auto expected = run_mixture_integration(r, direct);
  ASSERT_TRUE(expected);

  PhaseMixtureWork work;
  BlockIntegrationOutcome out;
  {
    // The counter lives only in this scope, so the checks after it may allocate freely.
    testing_support::AllocationCounter counter;
    out = integrate_block(bounds, r.limits, work, steps);
    EXPECT_EQ(counter.allocations(), 0u);
  }
  ASSERT_TRUE(std::holds_alternative<MixtureBlockResult>(out));
  const MixtureBlockResult& got = std::get<MixtureBlockResult>(out);
  // Equal counters show that the entry adds no work of its own when it falls back.
  EXPECT_EQ(work, direct);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(got.intervals[i], expected->intervals[i]) << i;
}

AffineCarrier straight_carrier(double start, double frequency, double level) {
  AffineCarrier c;
  const double slope = 32.0 * frequency / kRate;
  // Tests give the phase at the block centre while the carrier wants it at the start, half a slope
  // earlier: for 0.3 turns at 440 Hz, 0.3 - 0.14667 = 0.15333.
  c.phase = Enclosure::point(start - 0.5 * slope);  // at the block start
  c.slope = slope;
  c.level = level;
  c.frequency = frequency;
  return c;
}

// Must classify with the same arguments as read_series, or the reader and the oracle would mix
// different weights.
MixtureClassification exact_read(const MixtureRatePlan& plan, double frequency) {
  return MixtureClassification::classify(plan, 0.0, 0.0, Enclosure::point(frequency),
                                         Enclosure::point(frequency), true, 0.0, true, frequency);
}

TEST(AffineReaderCells, IntervalsContainTheExactIntegralsOfTheBandLimitedSignal) {
  const OracleCase cases[] = {
      {"sine at 440 Hz", {1.0}, 0.3, 440.0, false},
      {"three harmonics at 3 kHz", {1.0, 0.5, 0.25}, -0.125, 3000.0, false},
  };
  ExactChannels exact;
  mpfr_t value, part;
  mpfr_inits2(ExactChannels::kBits, value, part, nullptr);
  for (const OracleCase& c : cases) {
    const MixtureRatePlan plan = plan_of(c.harmonics);
    AffineReaderCells reader(plan, 1e-6, true);
    // Preparation happens before the allocation counter starts, so only the read itself has to be
    // free of allocations.
    reader.prepare();
    const AffineCarrier carrier = straight_carrier(c.start, c.frequency, 1.0);
    PhaseMixtureWork work;
    ReaderOutcome out;
    {
      testing_support::AllocationCounter counter;
      out = reader(carrier, exact_read(plan, c.frequency), 0, 32, 0.0, work);
      EXPECT_EQ(counter.allocations(), 0u) << c.name;
    }
    ASSERT_TRUE(std::holds_alternative<MixtureBlockResult>(out)) << c.name;
    EXPECT_EQ(work.reader_affine_attempts, 1u);
    EXPECT_EQ(work.reader_affine_admitted_intervals, 32u);
    EXPECT_EQ(work.affine_admitted_intervals, 32u);
    const auto series = read_series(plan, c.frequency);
    const MixtureBlockResult& block = std::get<MixtureBlockResult>(out);
    for (int i = 0; i < 32; ++i) {
      for (int k = 0; k < 8; ++k) {
        EXPECT_LE(block.intervals[i].radii[k], 1e-6);
        mpfr_set_zero(value, 1);
        for (const WeightedSeries& w : series) {
          exact.channel(w.coefficients, c.start, carrier.slope, i, k, part);
          mpfr_mul_d(part, part, w.weight, MPFR_RNDN);
          mpfr_add(value, value, part, MPFR_RNDN);
        }
        EXPECT_GE(mpfr_cmp_d(value, block.intervals[i].channels[k].lower), 0)
            << c.name << " interval " << i << " channel " << k;
        EXPECT_LE(mpfr_cmp_d(value, block.intervals[i].channels[k].upper), 0)
            << c.name << " interval " << i << " channel " << k;
      }
    }
  }
  mpfr_clears(value, part, nullptr);
}

// Covers the three outcomes of a read. An unusable level or too large an additive bound is a
// decline, which leaves room for another method, whereas an attempt counter that cannot grow is a
// hard failure.
TEST(AffineReaderCells, EmptyRangesSilentReadersAndSaturation) {
  const MixtureRatePlan plan = plan_of({1.0});
  const MixtureClassification read = exact_read(plan, 440.0);
  struct Case {
    const char* name;
    double level;
    std::uint64_t first, end;
    double additive;
    bool saturated;
    int outcome;  // 0 declined, 1 admitted, 2 failed
  } cases[] = {
      {"empty range", 1.0, 7, 7, 0.0, false, 1},
      {"silent level: no reader walks a cell", 0.0, 0, 32, 0.0, false, 1},
      {"NaN level", std::nan(""), 0, 32, 0.0, false, 0},
      {"bound over the limit", 1.0, 0, 32, 1e-3, false, 0},
      {"saturated attempts", 1.0, 3, 9, 0.0, true, 2},
  };
  for (const Case& c : cases) {
    AffineReaderCells reader(plan, 1e-6, false);
    PhaseMixtureWork work;
    // The counter already holds its largest value, so one more attempt cannot be counted. The read
    // must fail instead of wrapping to zero, and it reports the first interval of its range, 3.
    if (c.saturated) work.reader_affine_attempts = UINT32_MAX;
    const ReaderOutcome out =
        reader(straight_carrier(0.3, 440.0, c.level), read, c.first, c.end, c.additive, work);
    // The index of the variant is the outcome code itself: 0 declined, 1 admitted, 2 failed.
    EXPECT_EQ(static_cast<int>(out.index()), c.outcome == 0 ? 0 : c.outcome == 1 ? 1 : 2)
        << c.name;
    if (c.outcome == 1) {
      EXPECT_EQ(work.reader_affine_admitted_intervals, c.end - c.first) << c.name;
      EXPECT_EQ(work.reader_cell_pieces, 0u) << c.name;
    }
    if (c.outcome == 2) {
      EXPECT_EQ(std::get<PhaseMixtureIntegrationError>(out).interval_index, c.first) << c.name;
      EXPECT_EQ(std::get<PhaseMixtureIntegrationError>(out).failure,
                PhaseMixtureFailure::WorkBudgetExceeded);
    }
    // An attempt is counted even when the range is empty or the read declines.
    if (!c.saturated) { EXPECT_EQ(work.reader_affine_attempts, 1u) << c.name; }
  }
}

// The carrier's mixture steps on a real plan, with the reader route plugged in.
struct CarrierSteps {
  const MixtureRatePlan* plan;
  AffineReaderCells reader;
  std::optional<MixtureClassification> classify(double position, double frequency) {
    return MixtureClassification::classify(*plan, position, position, Enclosure::point(frequency),
                                           Enclosure::point(frequency), true, position, true,
                                           frequency);
  }
  CarrierSpectrum spectrum(const MixtureTerm& t) {
    const auto& item = plan->mixture()->items().levels[t.level].items[t.frame];
    return {item.series.coefficients(), item.series.derivative_bounds()[0]};
  }
  // A bound of zero adds nothing to the error, so the accuracy limit is left entirely to the
  // reader.
  std::optional<double> stable_bound(const MixtureClassification&) { return 0.0; }
  ReaderOutcome reader_attempt(const AffineCarrier& c, const MixtureClassification& m,
                               std::uint64_t first, std::uint64_t end, double k,
                               PhaseMixtureWork& w) {
    return reader(c, m, first, end, k, w);
  }
};

TEST(AffineReaderCells, TheCarrierAdmitsAStraightBlockThroughItsReaders) {
  const MixtureRatePlan plan = plan_of({1.0, 0.5});
  PhaseTrajectory t;
  // The flag and the slope describe the line, so only node 9, block position 0, needs the start
  // phase. The other nodes keep phase 0.
  t.linear_phase = true;
  t.slope = 32.0 * 440.0 / kRate;
  for (auto& row : t.samples) row = {0.0, 0.0, 1.0, 0.0, 440.0};
  t.samples[9][0] = 0.2;
  CarrierSteps steps{&plan, AffineReaderCells(plan, 1e-6, true)};
  PhaseMixtureWork work;
  CompletionLimits l{1e-6, 0.5, 1000, 1000, 16, 20};
  const AffineAttemptOutcome out = affine_carrier_attempt(l, 1.0, t, 0, 32, work, steps);
  ASSERT_TRUE(out);
  // Two layers are checked: the first rules out an error, the second an attempt that merely
  // declined.
  ASSERT_TRUE(out->has_value());
  EXPECT_EQ(work.reader_affine_admitted_intervals, 32u);
  EXPECT_EQ(work.affine_harmonics, 0u);  // the harmonic series was not needed
  for (const MixtureIntervalResult& interval : (*out)->intervals) {
    for (double r : interval.radii) EXPECT_LE(r, 1e-6);
  }
}

// Twenty nodes at block positions -9..10: phase start + K T + c T^2 (turns), level 1,
// position 0, the frequency its derivative in Hz.
PhaseTrajectory trajectory_of(double start, double frequency, double curvature) {
  PhaseTrajectory t;
  const double k = 32.0 * frequency / kRate;
  // Exactly zero curvature marks the phase as straight, which is what lets MixtureBlockSteps try
  // the carrier.
  t.linear_phase = curvature == 0.0;
  t.slope = k;
  for (int i = 0; i < 20; ++i) {
    const double x = double(i - 9);
    // The derivative in turns per block times 48000 / 32 = 1500 blocks a second gives Hz. With a
    // curvature of 2e-4 the frequency rises 0.6 Hz per block, from 440 at T = 0 to 440.6 at T = 1.
    t.samples[i] = {start + k * x + curvature * x * x, 0.0, 1.0, 0.0,
                    (k + 2.0 * curvature * x) * kRate / 32.0};
  }
  return t;
}

TEST(MixtureBlockSteps, StraightBlocksTakeTheCarrierAndTheRestTheGeneralMethod) {
  const MixtureRatePlan plan = plan_of({1.0, 0.5});
  const CompletionLimits limits{1e-6, 0.5, 100000, 100000, 64, 40};
  SourceBounds bounds{};

  const PhaseTrajectory straight = trajectory_of(0.2, 440.0, 0.0);
  MixtureBlockSteps steps(plan, straight, limits, 0.0, true);
  // The reader is prepared before the block is integrated. The curved block below skips this
  // because it is expected never to attempt the carrier.
  steps.prepare_reader();
  PhaseMixtureWork work;
  const BlockIntegrationOutcome out = integrate_block(bounds, limits, work, steps);
  ASSERT_TRUE(std::holds_alternative<MixtureBlockResult>(out));
  EXPECT_EQ(work.reader_affine_admitted_intervals, 32u);
  EXPECT_EQ(work.reader_polynomial_attempts, 0u);
  // The general method on the same block agrees: every channel of both overlaps.
  PhaseMixtureWork general_work;
  const auto general = run_mixture_integration(steps.request(), general_work);
  ASSERT_TRUE(general) << general.error().display();
  const MixtureBlockResult& carrier = std::get<MixtureBlockResult>(out);
  for (int i = 0; i < 32; ++i) {
    for (int k = 0; k < 8; ++k) {
      const Enclosure& a = carrier.intervals[i].channels[k];
      const Enclosure& b = general->intervals[i].channels[k];
      // Both enclosures contain the same true integral, so they must intersect, but their ends may
      // differ because the methods bound their errors differently.
      EXPECT_TRUE(a.lower <= b.upper && b.lower <= a.upper) << i << " " << k;
    }
  }

  const PhaseTrajectory curved = trajectory_of(0.2, 440.0, 2e-4);
  MixtureBlockSteps glide(plan, curved, limits, 0.0, true);
  PhaseMixtureWork glide_work;
  const BlockIntegrationOutcome bent = integrate_block(bounds, limits, glide_work, glide);
  ASSERT_TRUE(std::holds_alternative<MixtureBlockResult>(bent));
  EXPECT_EQ(glide_work.affine_attempts, 0u);
  // The general method needs at least one panel for each of the 32 intervals.
  EXPECT_GE(glide_work.candidate_panels, 32u);
  for (const MixtureIntervalResult& interval : std::get<MixtureBlockResult>(bent).intervals) {
    for (double r : interval.radii) EXPECT_LE(r, 1e-6);
  }

  // A sample that is not finite cannot be prepared.
  PhaseTrajectory broken = straight;
  // Node 4 lies at block position -5, before the block itself, yet one bad node is enough. The
  // outcome is BlockNotApplicable and not an integration error.
  broken.samples[4][0] = std::nan("");
  MixtureBlockSteps none(plan, broken, limits, 0.0, true);
  PhaseMixtureWork none_work;
  EXPECT_TRUE(std::holds_alternative<BlockNotApplicable>(
      integrate_block(bounds, limits, none_work, none)));
}

}  // namespace
}  // namespace synth
