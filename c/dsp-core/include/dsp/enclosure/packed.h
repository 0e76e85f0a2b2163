#pragma once
// Lane kernels over packed enclosure rows (lower, upper per lane, 16 bytes a lane): one
// step of Horner's rule, a scaled accumulate and a symmetric (linear-phase) tap sum.
// Every product and sum steps outward one unit, with two exact-zero short cuts so rows of
// silent lanes stay exact. The baseline kernels run on any x86-64 processor; the AVX2 ones
// give their results bit for bit and may only run where the feature word reports AVX2.
// A kernel processes as many lanes as its shortest row has.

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
// destination[i] = source[i] + xs[i] * destination[i], each lane with its own x.
void packed_enclosure_horner_lanes_avx2(std::span<const Enclosure> xs,
                                        std::span<const Enclosure> source,
                                        std::span<Enclosure> destination) noexcept;

}  // namespace dsp
