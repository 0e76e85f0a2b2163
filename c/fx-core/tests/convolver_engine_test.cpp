/*
 * Tests a convolver that applies the first block of taps directly and the rest through FFT
 * partitions, so the output has no added delay. Results are held against known delays, a
 * double-precision direct sum, and ReferenceEngine, a plain version that must match bit for bit.
 * Processing works in place and keeps state between calls, which lets the tests cut one input into
 * different slices and compare a reset engine with a new one.
 */
#include "fx/convolver_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "fft/prepared_fft.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

using fx::ConvolverEngine;

namespace {

// The slice length call must be above zero, or the loop never advances; the last slice is cut
// short. The engine keeps its state afterwards, so another call continues the same stream.
std::vector<float> convolve(ConvolverEngine& engine, std::vector<float> x, std::size_t call) {
  for (std::size_t at = 0; at < x.size(); at += call) {
    engine.process(std::span<float>(x).subspan(at, std::min(call, x.size() - at)));
  }
  return x;
}

std::vector<float> convolve(std::span<const float> impulse, std::size_t block,
                            std::vector<float> x) {
  ConvolverEngine engine(impulse, block);
  return convolve(engine, std::move(x), x.size());
}

std::vector<float> single_tap(std::size_t index) {
  std::vector<float> h(index + 1, 0.0f);
  h[index] = 1.0f;
  return h;
}

// The linear convolution, summed directly in double precision.
std::vector<double> direct_convolution(std::span<const float> h, std::span<const float> x) {
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t n = 0; n < x.size(); ++n) {
    // Stopping at i <= n keeps the unsigned n - i from wrapping and treats input before the start
    // as silence.
    for (std::size_t i = 0; i < h.size() && i <= n; ++i) y[n] += double{h[i]} * x[n - i];
  }
  return y;
}

TEST(ConvolverEngine, BlockSizeIsTheNextPowerOfTwoWithinLimits) {
  const struct {
    std::size_t requested, block;
  } cases[] = {{0, 16}, {16, 16}, {17, 32}, {256, 256}, {300, 512}, {4096, 4096}, {10000, 4096}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConvolverEngine(std::vector<float>{1.0f}, c.requested).block_size(), c.block)
        << c.requested;
  }
}

TEST(ConvolverEngine, PartitionsCoverTheTapsBeyondTheFirstBlock) {
  // The count is the taps past the first 256 divided by 256, rounded up: 2880 leaves 2624, which
  // is 10.25 blocks and so 11 partitions.
  const struct {
    std::size_t taps, partitions;
  } cases[] = {{0, 0}, {1, 0}, {256, 0}, {257, 1}, {512, 1}, {513, 2}, {2880, 11}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConvolverEngine(std::vector<float>(c.taps, 0.5f), 256).partition_count(),
              c.partitions)
        << c.taps;
  }
}

TEST(ConvolverEngine, UnitImpulseReproducesTheInputFromTheFirstSample) {
  const auto x = testing_support::noise(3000, 2);
  EXPECT_EQ(convolve(std::vector<float>{1.0f}, 256, x), x);
}

// A single tap delays by its index, whether the direct taps or a tail partition
// carries it.
TEST(ConvolverEngine, SingleTapDelaysByItsIndex) {
  const auto x = testing_support::noise(2000, 3);
  for (std::size_t block : {16u, 256u}) {
    // These are the last direct tap, the first tail tap, one further into the first partition, and
    // offset 7 of the third. Direct taps multiply by 1 and add zeros, so they must be exact; the
    // FFT path rounds and gets a tolerance.
    for (std::size_t index : {block - 1, block, block + 5, 3 * block + 7}) {
      SCOPED_TRACE(testing::Message() << "block " << block << " tap " << index);
      const auto y = convolve(single_tap(index), block, x);
      for (std::size_t n = 0; n < x.size(); ++n) {
        const float expected = n < index ? 0.0f : x[n - index];
        if (index < block) {
          ASSERT_EQ(y[n], expected) << n;
        } else {
          ASSERT_NEAR(y[n], expected, 1e-6f) << n;
        }
      }
    }
  }
}

// Random responses of many lengths and block sizes against the direct sum,
// within 1e-4 of the output's peak.
TEST(ConvolverEngine, MatchesTheDirectConvolution) {
  // With 257 taps a single one falls to the tail. A request of 300 becomes a block of 512, leaving
  // 188 of the 700 taps there.
  const struct {
    std::size_t taps, block, frames;
  } cases[] = {{3000, 256, 8000}, {3000, 16, 4000},   {257, 256, 2000},
               {700, 300, 3000},  {5000, 4096, 6000}, {2880, 256, 6000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.taps << " taps, block " << c.block);
    const auto h = testing_support::noise(c.taps, 11 + c.taps, 0.3);
    const auto x = testing_support::noise(c.frames, 5);
    const auto y = convolve(h, c.block, x);
    const auto reference = direct_convolution(h, x);
    double peak = 0.0, worst = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      peak = std::max(peak, std::abs(reference[n]));
      worst = std::max(worst, std::abs(reference[n] - y[n]));
    }
    EXPECT_LT(worst, 1e-4 * peak);
  }
}

TEST(ConvolverEngine, SliceLengthsDoNotChangeTheOutput) {
  const auto h = testing_support::noise(3000, 9, 0.3);
  const auto x = testing_support::noise(5000, 10);
  ConvolverEngine whole(h, 256);
  const auto expected = convolve(whole, x, x.size());
  for (std::size_t call : {1u, 7u, 1000u}) {
    ConvolverEngine engine(h, 256);
    EXPECT_EQ(convolve(engine, x, call), expected) << call;
  }
}

TEST(ConvolverEngine, ResetEqualsAFreshEngine) {
  const auto h = testing_support::noise(1500, 12, 0.3);
  const auto x = testing_support::noise(3000, 13);
  ConvolverEngine fresh(h, 128);
  const auto expected = convolve(fresh, x, x.size());
  ConvolverEngine used(h, 128);
  // 1234 samples are nine blocks of 128 and 82 more, so reset must also clear a partly filled
  // block.
  convolve(used, testing_support::noise(1234, 14), 100);
  used.reset();
  EXPECT_EQ(convolve(used, x, x.size()), expected);
}

TEST(ConvolverEngine, EmptyImpulseGivesSilence) {
  const auto y = convolve(std::vector<float>{}, 64, testing_support::noise(1000, 15));
  EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return v == 0.0f; }));
}

// The engine as written down: a ring of the last B inputs, one output at a
// time, the block step with scalar products. The engine's block pair, vector
// lanes and shortcuts must keep every bit of it.
class ReferenceEngine {
 public:
  ReferenceEngine(std::span<const float> h, std::size_t b)
      : b_(b),
        fft_(2 * b),
        head_(b, 0.0f),
        history_(b, 0.0f),
        prev_(b, 0.0f),
        cur_(b, 0.0f),
        out_(b, 0.0f),
        re_(2 * b),
        im_(2 * b) {
    const std::size_t head = std::min(b, h.size());
    std::copy_n(h.begin(), head, head_.begin());
    // Each run of b taps is zero-padded to 2b before the transform. Bins 0 to b are kept, real
    // parts first and imaginary parts from index b + 1; the others mirror them because the taps
    // are real.
    for (std::size_t from = head; from < h.size(); from += b) {
      std::fill(re_.begin(), re_.end(), 0.0f);
      std::fill(im_.begin(), im_.end(), 0.0f);
      std::copy(h.begin() + from, h.begin() + std::min(from + b, h.size()), re_.begin());
      fft_.forward(re_, im_);
      parts_.emplace_back(re_.begin(), re_.begin() + b + 1);
      parts_.back().insert(parts_.back().end(), im_.begin(), im_.begin() + b + 1);
    }
    // One slot remains even without partitions, since block_step stores the input spectrum before
    // it checks for them.
    spectra_.assign(std::max<std::size_t>(parts_.size(), 1), std::vector<float>(2 * (b + 1)));
  }

  float process(float x) {
    cur_[pos_] = x;
    history_[hpos_] = x;
    float sum = 0.0f;
    // Adding b_ before subtracting i keeps the unsigned index from wrapping. The order, newest
    // sample first, is part of the reference: float sums taken in another order can round
    // differently.
    for (std::size_t i = 0; i < b_; ++i) sum += history_[(hpos_ + b_ - i) % b_] * head_[i];
    const float y = out_[pos_] + sum;
    hpos_ = (hpos_ + 1) % b_;
    if (++pos_ == b_) {
      block_step();
      pos_ = 0;
    }
    return y;
  }

 private:
  void block_step() {
    const std::size_t b = b_, s = spectra_.size();
    // The previous and current blocks fill the 2b samples. Circular convolution with b padded taps
    // leaves just the second half free of wrap-around, so the upper half of the inverse is what
    // out_ receives.
    std::copy(prev_.begin(), prev_.end(), re_.begin());
    std::copy(cur_.begin(), cur_.end(), re_.begin() + b);
    std::fill(im_.begin(), im_.end(), 0.0f);
    prev_ = cur_;
    fft_.forward(re_, im_);
    for (std::size_t j = 0; j <= b; ++j) {
      spectra_[spos_][j] = re_[j];
      spectra_[spos_][b + 1 + j] = im_[j];
    }
    if (parts_.empty()) {
      std::fill(out_.begin(), out_.end(), 0.0f);
      return;
    }
    std::vector<float> ar(b + 1, 0.0f), ai(b + 1, 0.0f);
    // Partition k starts at tap (k + 1) b yet meets the spectrum from k blocks back; the remaining
    // block of delay comes from reading out_ one block later. With b = 64, input 0 through tap 64
    // lands in out_[0] and is read at sample 64.
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      const auto& x = spectra_[(spos_ + s - k) % s];
      const auto& h = parts_[k];
      for (std::size_t j = 0; j <= b; ++j) {
        ar[j] += x[j] * h[j] - x[b + 1 + j] * h[b + 1 + j];
        ai[j] += x[j] * h[b + 1 + j] + x[b + 1 + j] * h[j];
      }
    }
    spos_ = (spos_ + 1) % s;
    for (std::size_t j = 0; j <= b; ++j) {
      re_[j] = ar[j];
      im_[j] = ai[j];
    }
    // Bins above b are conjugates of those below, which makes the inverse real. Bins 0 and b have
    // no partner and are skipped.
    for (std::size_t j = 1; j < b; ++j) {
      re_[2 * b - j] = ar[j];
      im_[2 * b - j] = -ai[j];
    }
    fft_.inverse(re_, im_);
    std::copy(re_.begin() + b, re_.end(), out_.begin());
  }

  std::size_t b_;
  fft::PreparedFft fft_;
  std::vector<float> head_, history_, prev_, cur_, out_, re_, im_;
  std::vector<std::vector<float>> parts_, spectra_;
  std::size_t pos_ = 0, hpos_ = 0, spos_ = 0;
};

TEST(ConvolverEngine, KeepsTheBitsOfTheOneSampleAtATimeForm) {
  // The lengths give no taps, a partly filled head, an exactly full head, one tail tap and 15
  // partitions.
  for (std::size_t taps : {0u, 40u, 64u, 65u, 1000u}) {
    SCOPED_TRACE(taps);
    const auto h = testing_support::noise(taps, 20 + taps, 0.3);
    const auto x = testing_support::noise(1500, 21);
    ReferenceEngine reference(h, 64);
    std::vector<float> expected(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) expected[n] = reference.process(x[n]);
    ConvolverEngine engine(h, 64);
    EXPECT_EQ(convolve(engine, x, 37), expected);
  }
}

TEST(ConvolverEngine, ProcessAndResetAllocateNothing) {
  // The engine and the buffer exist before the counter does, so construction is free to allocate.
  ConvolverEngine engine(testing_support::noise(2880, 30, 0.3), 256);
  auto block = testing_support::noise(1024, 31);
  testing_support::AllocationCounter counter;
  engine.process(block);
  engine.process(std::span<float>(block).first(7));
  engine.reset();
  engine.process(block);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
