#pragma once
// Lane kernels over packed enclosure rows (lower, upper per lane, 16 bytes a lane): one
// step of Horner's rule, a scaled accumulate and a symmetric (linear-phase) tap sum.
// Every product and sum steps outward one unit, with two exact-zero short cuts so rows of
// silent lanes stay exact. The baseline kernels run on any x86-64 processor; the AVX2 ones
// give their results bit for bit and may only run where the feature word reports AVX2.
// A kernel processes as many lanes as its shortest row has.

#include <array>
#include <cstddef>
#include <span>

#include "dsp/enclosure.h"

namespace dsp {

// destination[i] = source[i] + x * destination[i]; an exactly zero x copies the source.
void packed_enclosure_horner_sse2(Enclosure x, std::span<const Enclosure> source,
                                  std::span<Enclosure> destination) noexcept;
// destination[i] = destination[i] + x * source[i]; an exactly zero x changes nothing.
void packed_enclosure_eval_sse2(Enclosure x, std::span<const Enclosure> source,
                                std::span<Enclosure> destination) noexcept;
// destination[i] = destination[i] + s * (first[i] + second[i]).
void packed_enclosure_eval_symmetric(double s, std::span<const Enclosure> first,
                                     std::span<const Enclosure> second,
                                     std::span<Enclosure> destination) noexcept;

// The AVX2 twins. x must not be the exact zero (callers copy or skip that case); an x
// with a non-finite bound hands the whole call to the baseline kernel.
void packed_enclosure_horner_avx2(Enclosure x, std::span<const Enclosure> source,
                                  std::span<Enclosure> destination) noexcept;
void packed_enclosure_eval_avx2(Enclosure x, std::span<const Enclosure> source,
                                std::span<Enclosure> destination) noexcept;
// destination[i] = destination[i] + s * (first[i] + second[i]); a non-finite s hands the
// whole call to the baseline kernel.
void packed_enclosure_eval_symmetric_avx2(double s, std::span<const Enclosure> first,
                                          std::span<const Enclosure> second,
                                          std::span<Enclosure> destination) noexcept;
// destination[i] = source[i] + xs[i] * destination[i], each lane with its own x.
void packed_enclosure_horner_lanes_avx2(std::span<const Enclosure> xs,
                                        std::span<const Enclosure> source,
                                        std::span<Enclosure> destination) noexcept;

// The steps callers use. `use_avx2` picks the AVX2 kernel (pass processor_has_avx2(),
// taken once), else the baseline one; both give the same enclosures. Rows of unequal
// lengths are a caller bug and abort with both lengths. [any thread]
//
// out[i] = out[i] + t * coef[i]; an exactly zero t changes nothing.
void packed_enclosure_eval(bool use_avx2, Enclosure t, std::span<const Enclosure> coef,
                           std::span<Enclosure> out) noexcept;
// out[i] = coef[i] + t * out[i]; an exactly zero t copies coef into out.
void packed_enclosure_horner(bool use_avx2, Enclosure t, std::span<const Enclosure> coef,
                             std::span<Enclosure> out) noexcept;
// out[i] = out[i] + x * (a[i] + b[i]); x == 0 (either sign) changes nothing.
void packed_enclosure_symmetric(bool use_avx2, double x, std::span<const Enclosure> a,
                                std::span<const Enclosure> b, std::span<Enclosure> out) noexcept;

// A run of eval steps over the same accumulators: for t = 0, 1, ... in order,
// out[i] = out[i] + coef[t] * rows[t][i], each term exactly as packed_enclosure_eval gives
// it (an exactly zero coefficient skips its term). The AVX2 form keeps each group of four
// accumulators in registers across all the terms; both give the same enclosures. Every
// row must have out's lane count and there must be one row per coefficient (else abort).
// [any thread]
void packed_enclosure_eval_terms(bool use_avx2, std::span<const Enclosure> coef,
                                 std::span<const std::span<const Enclosure>> rows,
                                 std::span<Enclosure> out) noexcept;
// The AVX2 body of the above (rows and lengths already checked).
void packed_enclosure_eval_terms_avx2(std::span<const Enclosure> coef,
                                      std::span<const std::span<const Enclosure>> rows,
                                      std::span<Enclosure> out) noexcept;

// Whether this processor runs the AVX2 kernels (the process-wide feature word, detected on
// first use). [any thread]
bool processor_has_avx2() noexcept;

// One Gauss node spread over eight moment accumulators: for k = first .. first + 3,
// out[k] = out[k] + t * (w[k] * (x[k] * y[7 - k])), lane k pairing x with y mirrored.
// Exact zeros short-cut every product and sum; first above 4 aborts. [any thread]
void reflected_product_accumulate4(Enclosure t, const std::array<Enclosure, 8>& x,
                                   const std::array<Enclosure, 8>& y,
                                   const std::array<double, 8>& w, std::array<Enclosure, 8>& out,
                                   std::size_t first) noexcept;

// The same update for all eight lanes, four at a time on AVX2 vectors; a block whose
// inputs or intermediate results are not all finite and ordered is computed by
// reflected_product_accumulate4 instead, so the results are the same bit for bit.
// AVX2 processors only.
void gauss_row_accumulate_avx2(Enclosure t, const std::array<Enclosure, 8>& x,
                               const std::array<Enclosure, 8>& y, const std::array<double, 8>& w,
                               std::array<Enclosure, 8>& out) noexcept;

}  // namespace dsp
