/*
 * Tests an interval Fourier transform and the certificate that bounds how far a periodic table of
 * polynomial cells lies from a short harmonic series. The transform is compared with a direct sum
 * at 256 bits. The certificate is then checked by evaluating cells and series on a dense grid and
 * asking that its total error cover the largest distance seen. The last test confirms that a frame
 * grid returns the same certificate for a frame as a direct build from equal cells.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/periodic/frames/grid.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "dsp/spectral_proof/fft.h"

namespace dsp {
namespace {

constexpr mpfr_prec_t kBits = 256;

// A 256-bit number, freed on scope exit.
struct Big {
  mpfr_t v;
  Big() { mpfr_init2(v, kBits); }
  // Delegating to the default constructor means v is initialised before it is set.
  explicit Big(double d) : Big() { mpfr_set_d(v, d, MPFR_RNDN); }
  ~Big() { mpfr_clear(v); }
  // An mpfr_t points to memory it owns, so a member-wise copy would have two destructors free the
  // same block.
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

bool contains(const Enclosure& e, const Big& x) {
  return mpfr_cmp_d(x.v, e.lower) >= 0 && mpfr_cmp_d(x.v, e.upper) <= 0;
}

// cos and sin of 2 pi num / den.
void turn(long num, unsigned long den, Big& c, Big& s) {
  Big angle;
  mpfr_const_pi(angle.v, MPFR_RNDN);
  mpfr_mul_si(angle.v, angle.v, 2 * num, MPFR_RNDN);
  mpfr_div_ui(angle.v, angle.v, den, MPFR_RNDN);
  // MPFR writes the sine to its first argument and the cosine to its second, the reverse of this
  // function's own parameter order.
  mpfr_sin_cos(s.v, c.v, angle.v, MPFR_RNDN);
}

TEST(SpectralProofFft, SizesAndNonFiniteInputs) {
  // A transform of length 1 is the identity, and the enclosure must come back without being
  // widened.
  std::vector<ComplexEnclosure> one{{{0.25, 0.5}, {-1.0, 1.0}}};
  EXPECT_TRUE(spectral_proof_fft(one));
  EXPECT_EQ(one[0], (ComplexEnclosure{{0.25, 0.5}, {-1.0, 1.0}}));
  // Zero and 3 are not powers of two; 131072 is one, but is too large.
  for (std::size_t n : {0u, 3u, 131072u}) {
    std::vector<ComplexEnclosure> values(n, ComplexEnclosure{{1, 1}, {0, 0}});
    EXPECT_FALSE(spectral_proof_fft(values)) << n;
  }
  std::vector<ComplexEnclosure> values(8, ComplexEnclosure{{1, 1}, {0, 0}});
  values[5].im.upper = std::numeric_limits<double>::infinity();
  const auto before = values;
  EXPECT_FALSE(spectral_proof_fft(values));
  EXPECT_EQ(values, before);  // refused before any work
  // The inputs are finite, but the first output is their sum, 4e308, which is beyond the largest
  // double of about 1.8e308. The transform must report failure rather than success with an
  // infinite end.
  std::vector<ComplexEnclosure> huge(4, ComplexEnclosure{{1e308, 1e308}, {0, 0}});
  EXPECT_FALSE(spectral_proof_fft(huge));
}

TEST(SpectralProofFft, EnclosesTheExactTransform) {
  std::vector<ComplexEnclosure> impulse(64, ComplexEnclosure{{0, 0}, {0, 0}});
  // A single 1 at index 0 meets a turn of zero in each output, so the exact transform is 1
  // everywhere.
  impulse[0] = {{1, 1}, {0, 0}};
  ASSERT_TRUE(spectral_proof_fft(impulse));
  const Big one(1.0), zero(0.0);
  for (const auto& z : impulse) {
    EXPECT_TRUE(contains(z.re, one) && contains(z.im, zero));
    EXPECT_LT(z.re.upper - z.re.lower, 1e-12);
  }

  // Point inputs against a 256-bit transform with the positive exponent.
  std::srand(3);
  for (std::size_t n : {2u, 16u, 256u}) {
    std::vector<double> xr(n), xi(n);
    std::vector<ComplexEnclosure> values(n);
    for (std::size_t j = 0; j < n; ++j) {
      xr[j] = std::rand() / double(RAND_MAX) - 0.5;
      xi[j] = std::rand() / double(RAND_MAX) - 0.5;
      values[j] = {{xr[j], xr[j]}, {xi[j], xi[j]}};
    }
    ASSERT_TRUE(spectral_proof_fft(values)) << n;
    for (std::size_t k = 0; k < n; ++k) {
      Big re, im, c, s, t;
      // A fresh MPFR number is a NaN, so both sums need an explicit zero before anything is added.
      mpfr_set_zero(re.v, 1);
      mpfr_set_zero(im.v, 1);
      for (std::size_t j = 0; j < n; ++j) {
        // Whole turns do not change the sine or cosine, so j * k is reduced modulo n. For n = 16,
        // j = 5 and k = 7 the product 35 becomes 3.
        turn(long(j * k % n), n, c, s);
        // (xr + i xi)(c + i s)
        mpfr_mul_d(t.v, c.v, xr[j], MPFR_RNDN);
        mpfr_add(re.v, re.v, t.v, MPFR_RNDN);
        mpfr_mul_d(t.v, s.v, xi[j], MPFR_RNDN);
        mpfr_sub(re.v, re.v, t.v, MPFR_RNDN);
        mpfr_mul_d(t.v, s.v, xr[j], MPFR_RNDN);
        mpfr_add(im.v, im.v, t.v, MPFR_RNDN);
        mpfr_mul_d(t.v, c.v, xi[j], MPFR_RNDN);
        mpfr_add(im.v, im.v, t.v, MPFR_RNDN);
      }
      EXPECT_TRUE(contains(values[k].re, re)) << n << " " << k;
      EXPECT_TRUE(contains(values[k].im, im)) << n << " " << k;
    }
  }
}

TEST(HarmonicCertificate, TwiddlesAndCoefficients) {
  const auto twiddles = harmonic_twiddles(8, 0, 4);
  ASSERT_TRUE(twiddles.has_value());
  ASSERT_EQ(twiddles->size(), 4u);
  EXPECT_EQ((*twiddles)[0], (ComplexEnclosure{{1, 1}, {0, 0}}));
  // Entry 2 of 8 is a quarter turn, exactly i. Exact entries like this one carry no width into
  // later products.
  EXPECT_EQ((*twiddles)[2], (ComplexEnclosure{{0, 0}, {1, 1}}));  // a quarter turn
  // An empty range succeeds with no entries, while a length of zero is refused.
  EXPECT_TRUE(harmonic_twiddles(8, 3, 3)->empty());
  EXPECT_FALSE(harmonic_twiddles(0, 0, 2).has_value());

  const std::vector<double> re{8, 1, 2, 3}, im{0, 4, 5, -6};
  const auto c = harmonic_coefficients(re, im, 1, 2);
  ASSERT_EQ(c.size(), 2u);
  // With four points, harmonic 1 combines entries 1 and 3 and divides by 2 * 4 = 8: (1 + 3) / 8 =
  // 0.5 and (4 + 6) / 8 = 1.25. Harmonic 2 is its own mirror, so its imaginary part cancels to
  // zero.
  EXPECT_EQ(c[0], (HarmonicCoefficient{(3 + 1) * 0.125, (4 - -6) * 0.125}));
  EXPECT_EQ(c[1], (HarmonicCoefficient{(2 + 2) * 0.125, 0.0}));
}

// f is sampled over one period at j / n, without the end point 1, which is the same as 0 in a
// periodic table.
std::vector<CellPolynomial> cells_of(std::size_t n, double (*f)(double)) {
  std::vector<double> samples(n);
  for (std::size_t j = 0; j < n; ++j) samples[j] = f(double(j) / double(n));
  const auto table = PeriodicTable::from_samples(n, samples);
  return {table.cells().begin(), table.cells().end()};
}

double cosine(double x) {
  return std::cos(2 * M_PI * x);
}
// Contains harmonics 1, 3 and 5, so a series cut off at 3 must leave the last term in the error.
double bright(double x) {
  return 0.6 * std::sin(2 * M_PI * x) + 0.3 * std::cos(6 * M_PI * x + 0.4) +
         0.1 * std::sin(10 * M_PI * x);
}

void expect_sound_bounds(const HarmonicCertificate& c) {
  // These values are upper bounds on magnitudes, so a negative, infinite or NaN one would make the
  // certificate meaningless.
  for (double v : {c.sample_error, c.cell_error, c.interpolation_error, c.rounding_error,
                   c.phase_error, c.total_error, c.amplitude_bound}) {
    EXPECT_TRUE(std::isfinite(v) && v >= 0.0) << v;
  }
}

TEST(HarmonicCertificate, HarmonicCountsAndRefusals) {
  const auto eight = cells_of(8, bright);
  // The count must be at least 1 and stay below half the number of cells: for 8 cells 3 passes and
  // 4 is refused.
  for (std::uint64_t a : {1u, 2u, 3u}) EXPECT_TRUE(HarmonicCertificate::build(eight, a)) << a;
  for (std::uint64_t a : {0u, 4u, 9u}) EXPECT_FALSE(HarmonicCertificate::build(eight, a)) << a;

  // Coefficient 0 is the cell's value at its left end, while coefficient 5 matters only inside the
  // cell. A NaN in either must be noticed.
  for (std::size_t coefficient : {0u, 5u}) {
    auto broken = cells_of(32, bright);
    broken[9].c[coefficient] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(HarmonicCertificate::build(broken, 4)) << coefficient;
  }
  std::vector<CellPolynomial> too_many(131072);
  EXPECT_FALSE(HarmonicCertificate::build(too_many, 1));
}

TEST(HarmonicCertificate, CosineAndConstantTables) {
  const auto cosine_cert = HarmonicCertificate::build(cells_of(64, cosine), 10);
  ASSERT_TRUE(cosine_cert);
  expect_sound_bounds(*cosine_cert);
  // The series adds 2 * (re * cos - im * sin), so a cosine of amplitude 1 has a coefficient of
  // 0.5. Index 0 holds harmonic 1.
  EXPECT_NEAR(cosine_cert->coefficients[0].re, 0.5, 1e-15);
  EXPECT_NEAR(cosine_cert->coefficients[0].im, 0.0, 1e-15);
  for (std::size_t k = 1; k < 10; ++k) EXPECT_NEAR(cosine_cert->coefficients[k].re, 0.0, 1e-15);
  EXPECT_LT(cosine_cert->sample_error, 1e-13);

  // The series has no constant term, so a constant table is v away from it everywhere.
  std::vector<CellPolynomial> constant(16);
  for (auto& cell : constant) cell.c[0] = -0.75;
  const auto flat = HarmonicCertificate::build(constant, 3);
  ASSERT_TRUE(flat);
  expect_sound_bounds(*flat);
  EXPECT_GE(flat->sample_error, 0.75);
  // A constant cell agrees with the interpolant of its samples, so the whole offset of 0.75
  // belongs to the sample error and next to nothing is left here.
  EXPECT_LT(flat->cell_error, 1e-14);
  for (const auto& c : flat->coefficients) EXPECT_EQ(c, (HarmonicCoefficient{0.0, 0.0}));
}

// The cell value at local t, in 256 bits.
void cell_value(const CellPolynomial& cell, double t, Big& out) {
  mpfr_set_zero(out.v, 1);
  // Horner's scheme from the highest coefficient down: each pass multiplies by t and adds the next
  // lower one.
  for (int l = 7; l >= 0; --l) {
    mpfr_mul_d(out.v, out.v, t, MPFR_RNDN);
    mpfr_add_d(out.v, out.v, cell.c[l], MPFR_RNDN);
  }
}

// The total error holds the largest distance between cells and series on a dense grid,
// also for cells that are not their samples' interpolants.
TEST(HarmonicCertificate, TotalErrorBoundsTheDistanceOnADenseGrid) {
  auto bent = cells_of(32, bright);
  // Cells that leave their samples' interpolant: only the cell error covers them.
  for (std::size_t j = 0; j < bent.size(); j += 5) bent[j].c[7] += 1e-3;
  const struct {
    const char* name;
    std::vector<CellPolynomial> cells;
    std::uint64_t harmonics;
  } cases[] = {
      {"bright, all harmonics", cells_of(32, bright), 15},
      {"bright, truncated", cells_of(32, bright), 3},
      {"cosine", cells_of(16, cosine), 7},
      {"bent cells", bent, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cert = HarmonicCertificate::build(c.cells, c.harmonics);
    ASSERT_TRUE(cert);
    expect_sound_bounds(*cert);
    const std::size_t n = c.cells.size();
    double worst = 0.0;
    Big cell, series, cs, sn, t;
    for (std::size_t j = 0; j < n; ++j) {
      // Both ends of the cell are visited, so a shared boundary is checked once from each side,
      // which matters for bent cells that no longer meet their neighbour.
      for (int step = 0; step <= 24; ++step) {
        const double local = step / 24.0;
        cell_value(c.cells[j], local, cell);
        // S_a at x = (j + local) / n: sum 2 (re cos - im sin), angles in 256 bits.
        mpfr_set_zero(series.v, 1);
        for (std::size_t k = 1; k <= c.harmonics; ++k) {
          Big angle;
          mpfr_const_pi(angle.v, MPFR_RNDN);
          mpfr_mul_d(angle.v, angle.v, 2.0 * double(k) * (double(j) + local), MPFR_RNDN);
          mpfr_div_ui(angle.v, angle.v, n, MPFR_RNDN);
          mpfr_sin_cos(sn.v, cs.v, angle.v, MPFR_RNDN);
          // Harmonic k is stored at k - 1 because the series has no constant term. Doubling a
          // coefficient is exact in binary, so the factor 2 adds no rounding.
          mpfr_mul_d(t.v, cs.v, 2 * cert->coefficients[k - 1].re, MPFR_RNDN);
          mpfr_add(series.v, series.v, t.v, MPFR_RNDN);
          mpfr_mul_d(t.v, sn.v, 2 * cert->coefficients[k - 1].im, MPFR_RNDN);
          mpfr_sub(series.v, series.v, t.v, MPFR_RNDN);
        }
        mpfr_sub(t.v, cell.v, series.v, MPFR_RNDN);
        worst = std::max(worst, std::abs(mpfr_get_d(t.v, MPFR_RNDU)));
      }
    }
    EXPECT_GE(cert->total_error, worst);
    // The fixed 1e-9 leaves room where the series matches the cells almost perfectly and worst is
    // little more than rounding noise.
    EXPECT_LT(cert->total_error, 1e3 * worst + 1e-9);  // and not absurdly loose
  }
}

TEST(FrameGrid, SpectrumIsTheFramesCertificate) {
  const FrameGrid grid({cells_of(16, cosine), cells_of(32, bright)});
  const auto spectrum = grid.spectrum(1, 5);
  const auto direct = HarmonicCertificate::build(cells_of(32, bright), 5);
  ASSERT_TRUE(spectrum && direct);
  // Compared for equality, not nearness, since both paths start from equal cells and the same
  // harmonic count.
  EXPECT_EQ(spectrum->coefficients, direct->coefficients);
  EXPECT_EQ(spectrum->total_error, direct->total_error);
  // Frame 0 has 16 cells, so 8 harmonics reach half of that, and the grid must pass the refusal
  // on.
  EXPECT_FALSE(grid.spectrum(0, 8));
}

}  // namespace
}  // namespace dsp
