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

// The halves of a block's inputs x split by slot parity: halves[p][k] = x[2 k + p], so
// that the value every lane of a group reads for one tap lies next to its neighbour's and
// a group loads its values whole. Each half holds kHalfInputs values; the caller fills the
// slots the sums read.
inline constexpr std::size_t kHalfInputs = (kMostInputs + 1) / 2;

// One channel's sums: its split inputs, taps, outputs, and the gains its outputs are
// multiplied by (none where null).
struct Side {
  const float* halves[2];
  const float* taps;
  const float* gains;
  float* outputs;
};

// n outputs of each of `side_count` (1 or 2) sides whose newest inputs lie two apart from
// x[newest] on. Output r adds x[newest + 2 r - step j] x taps[j] for j < tap_count in order
// to a start: the half-band's (step 2) is 0.5 x x[newest + 2 r - 23], the lowpass's
// (step 1) +0; then it is multiplied by gains[r]. [audio thread]
using Sums = void (*)(const Side* sides, std::size_t side_count, std::size_t newest, std::size_t n,
                      std::size_t tap_count) noexcept;

struct Filters {
  Sums halfband;
  Sums lowpass;
};

extern const Filters kBaseline;
extern const Filters kAvx;

}  // namespace synth::return_sums
