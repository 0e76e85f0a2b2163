#pragma once
// Zero-latency convolution of one mono channel with a fixed impulse response:
// the first B taps run directly per sample, the rest by uniformly partitioned
// overlap-save with 2B-point transforms, each block's tail arriving exactly when
// the direct taps run out.

#include <cstddef>
#include <span>
#include <vector>

#include "fft/prepared_fft.h"

namespace fx {

class ConvolverEngine {
 public:
  // Copies `impulse` (an empty one gives silence) and starts reset. The block B is
  // the smallest power of two >= `requested_block` clamped to 16 .. 4096. All
  // memory is allocated here; allocation failure is fatal.
  ConvolverEngine(std::span<const float> impulse, std::size_t requested_block);

  // Convolves in place; slices of any length give the same output as one long
  // slice. Non-finite input spreads through the state until reset. [audio thread]
  void process(std::span<float> samples) noexcept;
  // Silence; the impulse stays loaded. [audio thread]
  void reset() noexcept;

  std::size_t block_size() const noexcept { return block_; }
  std::size_t partition_count() const noexcept { return partitions_count_; }
  static std::size_t block_size_for(std::size_t requested_block) noexcept;

 private:
  void load_impulse(std::span<const float> impulse);
  void block_step() noexcept;

  std::size_t block_;
  fft::PreparedFft fft_;
  std::vector<float> head_taps_;  // B taps, zero beyond the impulse
  // The previous block followed by the block being filled (2B samples): the
  // last B inputs are always its samples block_pos_ + 1 .. B + block_pos_.
  std::vector<float> blocks_;
  std::size_t block_pos_ = 0;
  std::size_t partitions_count_ = 0;
  std::vector<float> partitions_;  // P spectra: real bins 0..B, then imaginary bins 0..B
  std::vector<float> spectra_;     // max(P, 1) past input spectra, same layout
  std::size_t spectra_pos_ = 0;
  std::vector<float> acc_re_, acc_im_;  // B + 1 each
  std::vector<float> fft_re_, fft_im_;  // 2B each
  std::vector<float> output_block_;     // tail output added during the current block
};

}  // namespace fx
