#pragma once
// The graph return's block filters, outputs side by side: one running sum per output, each
// adding its taps in its own order. Two builds of one kernel with the same bits: a baseline
// one of four binary32 lanes a vector and one of eight built for AVX (never FMA), chosen at
// run time. Plain pointers and sizes only: the AVX build includes nothing with inline
// functions.

#include <cstddef>

namespace synth::return_sums {

// The longest input either block forms: the lowpass's 126 slots of history and two new
// inputs a frame of a 32-frame block.
inline constexpr std::size_t kMostInputs = 127 + 2 * 32;

// n outputs of the `count` (at most kMostInputs) inputs x whose newest inputs lie two
// apart from x[newest] on. Output r adds x[newest + 2 r - step j] x taps[j] for j in order
// to a start: the half-band's (step 2) is 0.5 x x[newest + 2 r - 23], the lowpass's
// (step 1) +0. [audio thread]
using Sums = void (*)(const float* x, std::size_t count, std::size_t newest, std::size_t n,
                      const float* taps, std::size_t tap_count, float* outputs) noexcept;

struct Filters {
  Sums halfband;
  Sums lowpass;
};

extern const Filters kBaseline;
extern const Filters kAvx;

}  // namespace synth::return_sums
