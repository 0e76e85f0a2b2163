#pragma once
// The certified twin of the plain return path: the same halfband stages and final lowpass
// on enclosures, every sum and product stepped outward, so the result holds the exact
// output of these filters (with the kernel's binary64 coefficients) for every input inside
// the input enclosures. Exact [0, 0] operands are identities, so silence stays exact.

#include <array>
#include <cstdint>
#include <expected>

#include "dsp/enclosure.h"
#include "synth/phase_reconstruction/decimator/kernel.h"

namespace synth {

struct BoundsHalfbandStage {
  std::array<dsp::Enclosure, 128> ring_a{};  // first of each pair, slots p and p + 64
  std::array<dsp::Enclosure, 32> ring_b{};   // second of each pair
  std::uint64_t index = 0;                   // newest pair, modulo 64
};

struct BoundsFinalStage {
  std::array<dsp::Enclosure, 512> ring{};  // Halfband4 outputs, slots i and i + 256
  std::uint64_t index = 0;                 // newest slot, modulo 256
};

struct BoundsTarget {
  std::array<BoundsHalfbandStage, 4> stages{};
  BoundsFinalStage final_stage{};

  // 32 input enclosures, oldest first, to one enclosure with finite bounds, or the first
  // stage whose input (Input: nothing written) or output held a non-finite bound (stages
  // so far advanced: run on a copy). Never allocates. [audio thread]
  static std::expected<dsp::Enclosure, PhaseReturnFailure> return_block(
      BoundsTarget& state, const DecimatorKernel& kernel,
      const std::array<dsp::Enclosure, 32>& input) noexcept;
};

}  // namespace synth
