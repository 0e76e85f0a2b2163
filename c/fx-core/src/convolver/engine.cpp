/*
 * Convolves a stream with an impulse response without adding delay. The first block of taps is
 * applied directly in the time domain, while the later taps are cut into block-sized partitions
 * and applied as spectra. Each time an input block fills up, block_step computes the contribution
 * of the later taps to the following block, and process adds it to the direct part there. Loading
 * an impulse sizes the spectra and clears all signal history.
 */
#include <algorithm>
#include <bit>

#include "base/float_lanes.h"
#include "fx/convolver_engine.h"

namespace fx {

namespace {

using base::FloatLanes;
using base::load_lanes;
using base::store_lanes;
constexpr std::size_t kLanes = base::kFloatLanes;

// `Vectors` x 4 consecutive outputs y[q] = tail[q] + sum over i of newest[q - i] x taps[i].
template <std::size_t Vectors>
void direct_group(const float* taps, std::size_t b, const float* newest, const float* tail,
                  float* y) noexcept {
  FloatLanes acc[Vectors] = {};
  for (std::size_t i = 0; i < b; ++i) {
    const float tap = taps[i];
    const FloatLanes t = {tap, tap, tap, tap};
    // Tap i looks i samples back, so the window of inputs slides towards older samples as i grows,
    // down to b - 1 before newest.
    const float* x = newest - i;
#pragma GCC unroll 8
    for (std::size_t g = 0; g < Vectors; ++g) acc[g] += load_lanes(x + g * kLanes) * t;
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < Vectors; ++g) {
    store_lanes(y + g * kLanes, load_lanes(tail + g * kLanes) + acc[g]);
  }
}

// y[q] = tail[q] + sum over i = 0 .. B - 1 of newest[q - i] x taps[i], each
// output summed from i = 0 up exactly as one output at a time would be (32 or
// 4 outputs run side by side in vector lanes). `newest[q]` is the input at
// output q; B - 1 older samples precede newest[0].
void direct_taps(const float* taps, std::size_t b, const float* newest, const float* tail, float* y,
                 std::size_t count) noexcept {
  // Splits the run into groups of 32, then 4, then single outputs: a count of 39 runs as 32 + 4 +
  // 3.
  constexpr std::size_t kWide = 8 * kLanes;
  std::size_t q = 0;
  for (; q + kWide <= count; q += kWide) direct_group<8>(taps, b, newest + q, tail + q, y + q);
  for (; q + kLanes <= count; q += kLanes) direct_group<1>(taps, b, newest + q, tail + q, y + q);
  for (; q < count; ++q) {
    float acc = 0.0f;
    const float* x = newest + q;
    for (std::size_t i = 0; i < b; ++i) acc += x[-static_cast<std::ptrdiff_t>(i)] * taps[i];
    y[q] = tail[q] + acc;
  }
}

}  // namespace

// Clamping comes first, so rounding up to a power of two cannot pass 4096: 100 becomes 128, and 10
// becomes 16.
std::size_t ConvolverEngine::block_size_for(std::size_t requested_block) noexcept {
  return std::bit_ceil(std::clamp<std::size_t>(requested_block, 16, 4096));
}

// The transform is two blocks long, and b + 1 bins are enough to describe the spectrum of a real
// signal of that length.
ConvolverEngine::ConvolverEngine(std::span<const float> impulse, std::size_t requested_block)
    : block_(block_size_for(requested_block)),
      fft_(2 * block_),
      head_taps_(block_, 0.0f),
      blocks_(2 * block_, 0.0f),
      acc_re_(block_ + 1, 0.0f),
      acc_im_(block_ + 1, 0.0f),
      fft_re_(2 * block_, 0.0f),
      fft_im_(2 * block_, 0.0f),
      output_block_(block_, 0.0f) {
  load_impulse(impulse);
}

// Allocates, and drops the signal history through reset. With a block of 128 and 300 taps, 128 go
// to the head and 172 to two partitions, the second holding the last 44 followed by zeros.
void ConvolverEngine::load_impulse(std::span<const float> impulse) {
  const std::size_t b = block_;
  const std::size_t head = std::min(b, impulse.size());
  std::fill(head_taps_.begin(), head_taps_.end(), 0.0f);
  std::copy_n(impulse.begin(), head, head_taps_.begin());

  const std::size_t rest = impulse.size() - head;
  partitions_count_ = (rest + b - 1) / b;
  const std::size_t bins = b + 1;
  partitions_.assign(partitions_count_ * 2 * bins, 0.0f);
  for (std::size_t k = 0; k < partitions_count_; ++k) {
    // The transform works in place, so the previous partition's spectrum has to be wiped. The
    // zeros above the first b samples are also the padding that block_step relies on.
    std::fill(fft_re_.begin(), fft_re_.end(), 0.0f);
    std::fill(fft_im_.begin(), fft_im_.end(), 0.0f);
    const std::size_t from = head + k * b;
    const std::size_t to = head + std::min((k + 1) * b, rest);
    std::copy(impulse.begin() + from, impulse.begin() + to, fft_re_.begin());
    fft_.forward(fft_re_, fft_im_);
    float* slot = partitions_.data() + k * 2 * bins;
    std::copy_n(fft_re_.begin(), bins, slot);
    std::copy_n(fft_im_.begin(), bins, slot + bins);
  }
  // One input spectrum is kept per partition, since partition k needs the block from k steps ago.
  spectra_.assign(std::max<std::size_t>(partitions_count_, 1) * 2 * bins, 0.0f);
  reset();
}

void ConvolverEngine::reset() noexcept {
  std::fill(blocks_.begin(), blocks_.end(), 0.0f);
  std::fill(spectra_.begin(), spectra_.end(), 0.0f);
  std::fill(output_block_.begin(), output_block_.end(), 0.0f);
  spectra_pos_ = 0;
  block_pos_ = 0;
}

void ConvolverEngine::process(std::span<float> samples) noexcept {
  const std::size_t b = block_;
  std::size_t done = 0;
  while (done < samples.size()) {
    // Never crosses a block boundary, because the tail for the next block does not exist until
    // block_step has run. With b = 128 and 100 samples already in, a call with 64 is split into 28
    // and 36.
    const std::size_t count = std::min(samples.size() - done, b - block_pos_);
    float* io = samples.data() + done;
    float* current = blocks_.data() + b + block_pos_;
    // The input is saved before direct_taps overwrites io with the output. The first half of
    // blocks_ holds the previous block, which supplies the b - 1 older samples.
    std::copy_n(io, count, current);
    direct_taps(head_taps_.data(), b, current, output_block_.data() + block_pos_, io, count);
    done += count;
    block_pos_ += count;
    if (block_pos_ == b) {
      block_step();
      block_pos_ = 0;
    }
  }
}

// Runs once the second half of blocks_ is full. It transforms the previous and current blocks
// together, multiplies the stored input spectra with the partitions, and leaves the tail of the
// next block in output_block_.
void ConvolverEngine::block_step() noexcept {
  const std::size_t b = block_;
  const std::size_t bins = b + 1;
  if (partitions_count_ == 0) {
    // No tail: the input spectra would never be read.
    std::copy_n(blocks_.begin() + b, b, blocks_.begin());
    std::fill(output_block_.begin(), output_block_.end(), 0.0f);
    return;
  }
  std::copy(blocks_.begin(), blocks_.end(), fft_re_.begin());
  std::fill(fft_im_.begin(), fft_im_.end(), 0.0f);
  // The current block becomes the previous one only after both halves were copied for the
  // transform.
  std::copy_n(blocks_.begin() + b, b, blocks_.begin());
  fft_.forward(fft_re_, fft_im_);
  const std::size_t slots = spectra_.size() / (2 * bins);
  float* stored = spectra_.data() + spectra_pos_ * 2 * bins;
  std::copy_n(fft_re_.begin(), bins, stored);
  std::copy_n(fft_im_.begin(), bins, stored + bins);

  float* acc_re = acc_re_.data();
  float* acc_im = acc_im_.data();
  std::fill_n(acc_re, bins, 0.0f);
  std::fill_n(acc_im, bins, 0.0f);
  for (std::size_t k = 0; k < partitions_count_; ++k) {
    // Steps back k blocks in the ring. Adding slots first keeps the unsigned subtraction from
    // wrapping: position 0, k = 1 and 3 slots give slot 2.
    const float* x = spectra_.data() + ((spectra_pos_ + slots - k) % slots) * 2 * bins;
    const float* h = partitions_.data() + k * 2 * bins;
    const float* xr = x;
    const float* xi = x + bins;
    const float* hr = h;
    const float* hi = h + bins;
    std::size_t j = 0;
    for (; j + kLanes <= bins; j += kLanes) {
      const FloatLanes vxr = load_lanes(xr + j), vxi = load_lanes(xi + j);
      const FloatLanes vhr = load_lanes(hr + j), vhi = load_lanes(hi + j);
      store_lanes(acc_re + j, load_lanes(acc_re + j) + (vxr * vhr - vxi * vhi));
      store_lanes(acc_im + j, load_lanes(acc_im + j) + (vxr * vhi + vxi * vhr));
    }
    for (; j < bins; ++j) {
      acc_re[j] += xr[j] * hr[j] - xi[j] * hi[j];
      acc_im[j] += xr[j] * hi[j] + xi[j] * hr[j];
    }
  }
  spectra_pos_ = (spectra_pos_ + 1) % slots;

  std::copy_n(acc_re, bins, fft_re_.begin());
  std::copy_n(acc_im, bins, fft_im_.begin());
  // The output is real, so the upper bins are the complex conjugates of the lower ones. Bins 0 and
  // b have no mirror partner.
  for (std::size_t j = 1; j < b; ++j) {
    fft_re_[2 * b - j] = acc_re[j];
    fft_im_[2 * b - j] = -acc_im[j];
  }
  fft_.inverse(fft_re_, fft_im_);
  // The first half of the result is spoiled by circular wrap-around; only the last b samples equal
  // the linear convolution.
  std::copy_n(fft_re_.begin() + b, b, output_block_.begin());
}

}  // namespace fx
