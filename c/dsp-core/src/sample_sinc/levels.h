/*
 * Declares the sinc kernels of three instruction sets, one namespace each, with matching
 * signatures so that table.cpp can store any level in the same function pointers. The intrinsics
 * and table headers are included here at global scope because kernel_body.h is included inside a
 * namespace and must find their names already declared.
 */
#pragma once
// The kernels of each instruction-set level, defined one level per file.

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "dsp/sample_sinc/sinc_table.h"

#define DSP_SINC_LEVEL_KERNELS                                                                 \
  SincSample read1_plain(const SincRowRef&, const float*, const float*) noexcept;              \
  void read4_plain(SincSample*, const SincRowRef*, const SincWindowPair*) noexcept;            \
  void read8_plain(SincSample*, const SincRowRef*, const SincWindowPair*) noexcept;            \
  SincSample read1_balanced(const SincRowRef&, const float*, const float*) noexcept;           \
  void read4_balanced(SincSample*, const SincRowRef*, const SincWindowPair*) noexcept;         \
  void read8_balanced(SincSample*, const SincRowRef*, const SincWindowPair*) noexcept;

namespace dsp::sinc_sse2 {
DSP_SINC_LEVEL_KERNELS
}
namespace dsp::sinc_avx {
DSP_SINC_LEVEL_KERNELS
}
namespace dsp::sinc_avx512f {
// Written out instead of using the macro, because this level has no read4_plain: choose_plain
// keeps the AVX one for four reads.
SincSample read1_plain(const SincRowRef&, const float*, const float*) noexcept;
void read8_plain(SincSample*, const SincRowRef*, const SincWindowPair*) noexcept;
SincSample read1_balanced(const SincRowRef&, const float*, const float*) noexcept;
void read4_balanced(SincSample*, const SincRowRef*, const SincWindowPair*) noexcept;
void read8_balanced(SincSample*, const SincRowRef*, const SincWindowPair*) noexcept;
// Returns false, with nothing written, if any of the eight reads is out of range.
bool address8(const float*, const double*, const double*, SincRowRef*, std::int64_t*) noexcept;
}

#undef DSP_SINC_LEVEL_KERNELS
