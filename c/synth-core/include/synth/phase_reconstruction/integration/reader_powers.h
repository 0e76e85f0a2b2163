#pragma once
// The powers of a panel's phase displacement D(t) (the phase polynomial without its
// constant term), each truncated to 24 coefficients t^0..t^23, so that composing a table
// cell with the read phase becomes packed multiply-adds.

#include <array>
#include <cstddef>
#include <span>

#include "dsp/enclosure.h"

namespace synth {

using PowersRow = std::array<dsp::Enclosure, 24>;

// out[j + i] += a[j] x f[i] for j + i < out.size(); exact zeros are skipped and terms that
// would land past the last slot are dropped. [any thread]
void truncated_product(std::span<const dsp::Enclosure> a, std::span<const dsp::Enclosure> f,
                       std::span<dsp::Enclosure> out) noexcept;

// Rows 0..rows.size() - 1 of D^m from the 20 phase coefficients (phi_0 left out); the
// packed route gives the same bits as the plain one. [any thread]
void displacement_powers(const std::array<dsp::Enclosure, 20>& phase, bool use_vector_kernels,
                         std::span<PowersRow> rows) noexcept;

}  // namespace synth

namespace synth {

// out[n] = base + sum over k = 0..7 of m[row][k] x q[n + k], n = 0..23, accumulated in k
// order; exact zeros annihilate products and pass through sums. q needs 31 entries or
// more and row must be below 8 (else the program aborts). [any thread]
PowersRow interval_convolution_row(const std::array<std::array<dsp::Enclosure, 8>, 8>& m,
                                   std::size_t row, dsp::Enclosure base,
                                   std::span<const dsp::Enclosure> q) noexcept;

}  // namespace synth
