/*
 * Builds truncated powers of a phase displacement and the convolution rows that integrate such
 * series. Each power comes from the row before it, through either the scalar product or the vector
 * kernel, and coefficients from degree 24 up are dropped. Exact zeros are skipped on both routes.
 */
#include "synth/phase_reconstruction/integration/reader_powers.h"

#include "dsp/enclosure/packed.h"
#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/taylor/accumulation.h"

namespace synth {

using dsp::Enclosure;

// Adds into out without clearing it, so the caller must zero it first. With 24 outputs and j = 20,
// just f[0] to f[3] are used.
void truncated_product(std::span<const Enclosure> a, std::span<const Enclosure> f,
                       std::span<Enclosure> out) noexcept {
  const std::size_t n = out.size();
  for (std::size_t j = 0; j < a.size() && j < n; ++j) {
    if (a[j].is_exact_zero()) continue;
    const std::size_t width = std::min(f.size(), n - j);
    for (std::size_t i = 0; i < width; ++i) {
      if (f[i].is_exact_zero()) continue;
      const Enclosure p = Enclosure::mul(a[j], f[i]);
      out[j + i] = out[j + i].is_exact_zero() ? p : Enclosure::add(out[j + i], p);
    }
  }
}

void displacement_powers(const std::array<Enclosure, 20>& phase, bool use_vector_kernels,
                         std::span<PowersRow> rows) noexcept {
  if (rows.empty()) return;
  std::array<Enclosure, 20> d = phase;
  // Without a constant term, row m starts at degree m or later.
  d[0] = {0.0, 0.0};
  rows[0] = {};
  rows[0][0] = {1.0, 1.0};
  static const bool avx2 = dsp::processor_has_avx2();
  // Lanes past the displacement's degree hold exact zeros, whose products change no sum.
  std::size_t terms = 0;
  for (std::size_t k = 0; k < d.size(); ++k) {
    if (!d[k].is_exact_zero()) terms = k + 1;
  }
  for (std::size_t m = 1; m < rows.size(); ++m) {
    PowersRow& row = rows[m];
    row = {};
    const PowersRow& previous = rows[m - 1];
    if (!use_vector_kernels) {
      truncated_product(previous, d, row);
      continue;
    }
    for (std::size_t j = 0; j < 24; ++j) {
      if (previous[j].is_exact_zero()) continue;
      const std::size_t width = std::min<std::size_t>(24 - j, terms);
      accumulate_scaled(avx2, previous[j], std::span<const Enclosure>(d.data(), width),
                        std::span<Enclosure>(row.data() + j, width));
    }
  }
}

}  // namespace synth

namespace synth {

// Entry n is base plus the sum over k of m[row][k] * q[n + k], so the last entry reads q[23 + 7]
// and q needs 31 values.
PowersRow interval_convolution_row(const std::array<std::array<Enclosure, 8>, 8>& m,
                                   std::size_t row, Enclosure base,
                                   std::span<const Enclosure> q) noexcept {
  if (row >= 8) dsp::invariant_failure("a convolution row past 7");
  if (q.size() < 31) dsp::invariant_failure("a convolution needs 31 coefficients");
  PowersRow out{};
  for (std::size_t n = 0; n < 24; ++n) {
    Enclosure acc = base;
    for (std::size_t k = 0; k < 8; ++k) {
      acc = Enclosure::sparse_add(acc, Enclosure::sparse_mul(m[row][k], q[n + k]));
    }
    out[n] = acc;
  }
  return out;
}

}  // namespace synth
