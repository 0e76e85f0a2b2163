/*
 * Fits a truncated Fourier series to the start values of periodic cells and bounds how far the two
 * can differ. An ordinary FFT supplies the coefficients, whose own rounding does not matter
 * because the series is then evaluated again in enclosures and compared with the cells. Separate
 * bounds for the samples, the cell shapes, the interpolation, the rounding and the phase are added
 * into one total. A certificate is returned only when those bounds are all finite and not
 * negative.
 */
#include <algorithm>
#include <cmath>

#include "dsp/invariant.h"
#include "dsp/periodic/harmonic/certificate.h"
#include "dsp/spectral_proof/trig.h"
#include "fft/prepared_fft.h"

namespace dsp {

namespace {

constexpr double kEta = 4.9406564584124654e-324;

bool finite(double v) noexcept {
  return v - v == 0.0;
}

// For a range that reaches below zero the larger end in absolute value counts: [-3, 2] gives 3 and
// [-5, -2] gives 5.
double magnitude(Enclosure e) noexcept {
  if (e.lower >= 0.0) return e.upper;
  return std::max(-e.lower, e.upper);
}

// A running maximum that a NaN accumulator never holds on to.
void raise(double& running, double v) noexcept {
  if (running != running || v > running) running = v;
}

// Both bounds times a point, ordered and stepped; the whole line on NaN.
Enclosure scale(Enclosure e, double factor) noexcept {
  const double a = e.lower * factor, b = e.upper * factor;
  if (a != a || b != b) return Enclosure::whole();
  return a < b ? Enclosure::round_outward(a, b) : Enclosure::round_outward(b, a);
}

// Both bounds divided by a point, ordered and stepped.
Enclosure divide(Enclosure e, double divisor) noexcept {
  const double a = e.lower / divisor, b = e.upper / divisor;
  if (a != a || b != b) return Enclosure::whole();
  return a < b ? Enclosure::round_outward(a, b) : Enclosure::round_outward(b, a);
}

// The mixed product makes the lower bound negative when the range spans zero: [-1, 2] gives [-2,
// 4], wider than the true [0, 4] but still containing it.
Enclosure square(Enclosure e) noexcept {
  const double p0 = e.lower * e.lower, p1 = e.lower * e.upper, p2 = e.upper * e.upper;
  if (p0 != p0 || p1 != p1 || p2 != p2) return Enclosure::whole();
  return Enclosure::round_outward(std::min({p0, p1, p2}), std::max({p0, p1, p2}));
}

// C(k, l) / C(7, l) from exact binomials, one division widened a step each way.
Enclosure bernstein_ratio(std::size_t k, std::size_t l) noexcept {
  auto binomial = [](std::size_t n, std::size_t r) {
    std::uint64_t b = 1;
    // Each division is exact, since after step i the value is C(n - r + i, i). For C(7, 2) it runs
    // 6, then 6 * 7 / 2 = 21, so the ratio for k = 3, l = 2 is 3 / 21.
    for (std::size_t i = 1; i <= r; ++i) b = b * (n - r + i) / i;
    return static_cast<double>(b);
  };
  const double q = binomial(k, l) / binomial(7, l);
  return Enclosure::round_outward(q, q);
}

}  // namespace

std::vector<HarmonicCoefficient> harmonic_coefficients(std::span<const double> re,
                                                       std::span<const double> im,
                                                       std::size_t first, std::size_t last) {
  const std::size_t n = re.size();
  // Index 0 is refused because its mirror n - k would be n, one past the end. An empty transform
  // fails here as well, before the division by n.
  if (im.size() != n || last >= n || first == 0 || first > last) {
    invariant_failure("harmonic coefficients read past the transform");
  }
  const double factor = 0.5 / static_cast<double>(n);
  std::vector<HarmonicCoefficient> out;
  out.reserve(last - first + 1);
  for (std::size_t k = first; k <= last; ++k) {
    // For real samples bins k and n - k are conjugates, so averaging the pair cancels part of the
    // rounding; the factor 0.5 / n combines that average with the scaling by the length.
    out.push_back({(re[n - k] + re[k]) * factor, (im[k] - im[n - k]) * factor});
  }
  return out;
}

std::array<std::array<Enclosure, 8>, 8> lagrange_basis_table() noexcept {
  std::array<std::array<Enclosure, 8>, 8> table;
  for (std::size_t m = 0; m < 8; ++m) table[m] = lagrange8_basis_certified(m);
  return table;
}

std::optional<std::vector<ComplexEnclosure>> harmonic_twiddles(std::uint64_t n, std::uint64_t first,
                                                               std::uint64_t end) {
  std::vector<ComplexEnclosure> out;
  // An empty range gives an empty list, which differs from the absent result used when an angle
  // cannot be computed.
  if (first >= end) return out;
  out.reserve(4);
  for (std::uint64_t k = first; k < end; ++k) {
    const TurnSinCos angle = turn_sincos_rational(static_cast<std::int64_t>(k), n);
    if (!angle.present) return std::nullopt;
    if (out.size() == out.capacity()) out.reserve(2 * out.capacity());
    out.push_back({angle.cosine, angle.sine});
  }
  return out;
}

std::optional<HarmonicCertificate> HarmonicCertificate::build(std::span<const CellPolynomial> cells,
                                                              std::uint64_t harmonics) {
  const std::size_t n = cells.size();
  // Staying below n / 2 keeps bins k and n - k distinct. As at least one harmonic is required, n
  // is at least 4 from here on, which the index arithmetic further down relies on.
  if (harmonics == 0 || harmonics >= n / 2) return std::nullopt;
  const auto a = static_cast<std::size_t>(harmonics);

  std::vector<double> re(n), im(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) re[j] = cells[j].c[0];
  const fft::PreparedFft64 plan(n);
  plan.forward(re, im);

  HarmonicCertificate cert;
  cert.coefficients = harmonic_coefficients(re, im, 1, a);
  for (const HarmonicCoefficient& c : cert.coefficients) {
    if (!finite(c.re) || !finite(c.im)) return std::nullopt;
  }

  // The series back at the sample points, in enclosures.
  std::vector<ComplexEnclosure> spectrum(n, ComplexEnclosure{{0.0, 0.0}, {0.0, 0.0}});
  for (std::size_t k = 1; k <= a; ++k) {
    const HarmonicCoefficient& c = cert.coefficients[k - 1];
    spectrum[k] = {{c.re, c.re}, {c.im, c.im}};
    // The conjugate partner makes the series real, so just the real parts are compared below. Bin
    // 0 stays zero, so a mean offset in the cells counts in full as sample error.
    spectrum[n - k] = {{c.re, c.re}, {-c.im, -c.im}};
  }
  if (!spectral_proof_fft(spectrum)) return std::nullopt;

  double e = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    raise(e, magnitude(Enclosure::sub(spectrum[j].re, Enclosure::point(cells[j].c[0]))));
  }

  // Each cell against the degree-7 polynomial through the start values of cells j-3..j+4,
  // measured by the Bernstein coefficients of the difference.
  const auto lagrange = lagrange_basis_table();
  std::array<std::array<Enclosure, 8>, 8> ratios;
  for (std::size_t k = 0; k < 8; ++k) {
    for (std::size_t l = 0; l <= k; ++l) ratios[k][l] = bernstein_ratio(k, l);
  }
  double b = 0.0, r = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    std::array<Enclosure, 8> d;
    for (std::size_t l = 0; l < 8; ++l) {
      Enclosure acc{0.0, 0.0};
      for (std::size_t m = 0; m < 8; ++m) {
        // Adding n before subtracting 3 keeps the unsigned index from wrapping; the modulus then
        // joins the period's ends, so cell 0 reads cells n - 3 to n - 1 on its left.
        const double f = cells[(j + n - 3 + m) % n].c[0];
        acc = Enclosure::add(acc, Enclosure::mul(Enclosure::point(f), lagrange[m][l]));
      }
      d[l] = Enclosure::sub(Enclosure::point(cells[j].c[l]), acc);
    }
    // The Bernstein basis is non-negative and sums to 1 on [0, 1], so the largest coefficient
    // magnitude bounds the difference over the whole cell, not just at sample points.
    for (std::size_t k = 0; k < 8; ++k) {
      Enclosure bk{0.0, 0.0};
      for (std::size_t l = 0; l <= k; ++l)
        bk = Enclosure::add(bk, Enclosure::mul(ratios[k][l], d[l]));
      raise(b, magnitude(bk));
    }

    Enclosure s{0.0, 0.0};
    for (double c : cells[j].c) s = Enclosure::add(s, Enclosure::point(std::abs(c)));
    const Enclosure gamma = Enclosure::mul(s, {1.5543122344752211e-15, 1.554312234475222e-15});
    // The second term does not shrink with the coefficients, so it remains even for a cell of
    // zeros.
    raise(r, Enclosure::add(gamma, {13 * kEta, 15 * kEta}).upper);
  }

  Enclosure s8{0.0, 0.0}, sd{0.0, 0.0}, sa{0.0, 0.0};
  const double n_double = static_cast<double>(n);
  for (std::size_t k = 1; k <= a; ++k) {
    const HarmonicCoefficient& c = cert.coefficients[k - 1];
    // Harmonic k and its conjugate together reach at most 2 |c|, and |re| + |im| is an upper bound
    // of |c| that needs no square root.
    const Enclosure amplitude = scale(
        Enclosure::add(Enclosure::point(std::abs(c.re)), Enclosure::point(std::abs(c.im))), 2.0);
    const Enclosure w = scale({6.283185307179585, 6.283185307179588}, static_cast<double>(k));
    const Enclosure t = divide(w, n_double);
    // Here t is the phase advance in radians per cell, so the amplitude times t^8 bounds the
    // harmonic's eighth derivative in cell units, the quantity that limits the error of a degree-7
    // interpolant.
    const Enclosure t8 = square(square(square(t)));
    s8 = Enclosure::add(s8, Enclosure::mul(amplitude, t8));
    sd = Enclosure::add(sd, Enclosure::mul(w, amplitude));
    sa = Enclosure::add(sa, amplitude);
  }
  const Enclosure interpolation =
      Enclosure::mul(s8, {0.0010681152343749998, 0.0010681152343750002});
  const double i = interpolation.upper;
  // With phase counted in turns, sd bounds the slope of the series, so the product is the change
  // caused by a phase shift of 2^-53 turns.
  const double p0 = sd.lower * 0x1p-53, p1 = sd.upper * 0x1p-53;
  const double p = (p0 != p0 || p1 != p1) ? Enclosure::kInfinity : next_up(std::max(p0, p1));

  Enclosure total = Enclosure::mul(Enclosure::point(e), {1.5650793650793648, 1.5650793650793653});
  for (double term : {b, i, r, p}) total = Enclosure::add(total, Enclosure::point(term));
  const double t = total.upper;

  // One overflow or NaN in a term voids the certificate, so a caller never receives a partly
  // filled one.
  for (double v : {e, b, i, r, p, t, sa.upper}) {
    if (!finite(v) || v < 0.0) return std::nullopt;
  }
  cert.sample_error = e;
  cert.cell_error = b;
  cert.interpolation_error = i;
  cert.rounding_error = r;
  cert.phase_error = p;
  cert.total_error = t;
  cert.amplitude_bound = sa.upper;
  return cert;
}

}  // namespace dsp
