/*
 * Runs the block bounce against a stub processor that overwrites its input with a running frame
 * index, so an output sample tells which processed frame it came from. The tests hand over an
 * interleaved stereo buffer, the latency to compensate and an atomic percentage; the buffer is
 * rewritten in place. Afterwards they compare the samples, the stub's counters and the percentage
 * with values worked out from a block size of 4096 frames.
 */
#include "vst3host/offline_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/allocation_counter.h"

namespace vst3host {
namespace {

// Writes the running index of each processed frame (left +k, right -k) and notes
// what it was fed, so alignment and the silent tail can be read off the output.
class CountingProcessor : public OfflineProcessor {
 public:
  explicit CountingProcessor(std::uint64_t input_frames) : input_frames_(input_frames) {}

  // The call is counted before the failure check, so a failing call shows up in `calls` but leaves
  // `processed` and the two spans as they were.
  std::expected<void, Vst3HostError> bounce(std::span<float> left,
                                            std::span<float> right) override {
    ++calls;
    if (fail_on_call == calls) return std::unexpected(Vst3HostError::SharedProcessorUnavailable{});
    for (std::size_t i = 0; i < left.size(); ++i) {
      // `processed` counts across blocks, so this holds in mid-block too: with 10000 input frames
      // and latency 100, frames 10000 to 10099 must arrive as zeros.
      if (processed >= input_frames_ && (left[i] != 0.0f || right[i] != 0.0f)) ++tail_nonzero;
      left[i] = static_cast<float>(processed);
      right[i] = -static_cast<float>(processed);
      ++processed;
    }
    largest_block = std::max<std::uint64_t>(largest_block, left.size());
    return {};
  }
  // With `invalid_after` at 1 this is true before the first block and false once it has run.
  bool bounce_still_valid() const override { return calls < invalid_after; }
  std::uint32_t latency_samples() const override { return 0; }

  std::uint64_t calls = 0;
  std::uint64_t processed = 0;
  std::uint64_t tail_nonzero = 0;
  std::uint64_t largest_block = 0;
  std::uint64_t fail_on_call = 0;  // 0: never
  std::uint64_t invalid_after = ~0ull;

 private:
  std::uint64_t input_frames_;
};

// Non-zero input matters: stale samples fed in the tail would then be counted in `tail_nonzero`.
std::vector<float> ones(std::uint64_t frames) {
  return std::vector<float>(2 * frames, 1.0f);
}

TEST(OfflineRender, CompensatesLatencyAndKeepsTheFrameCount) {
  struct Case {
    std::uint64_t frames;
    std::uint32_t latency;
    std::uint64_t blocks;
  };
  // Blocks are frames plus latency over 4096, rounded up: 10000 + 5000 gives 3.66, so 4, and 1000
  // + 131072 gives 32.2, so 33.
  const Case cases[] = {
      {10000, 0, 3}, {10000, 100, 3}, {10000, 5000, 4}, {4096, 0, 1}, {1000, 131072, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, latency " << c.latency);
    std::vector<float> samples = ones(c.frames);
    CountingProcessor processor(c.frames);
    std::atomic<std::uint32_t> percent{0};
    ASSERT_TRUE(bounce_interleaved(processor, samples, c.latency, percent));
    EXPECT_EQ(samples.size(), 2 * c.frames);
    EXPECT_EQ(processor.calls, c.blocks);
    EXPECT_EQ(processor.processed, c.frames + c.latency);
    EXPECT_LE(processor.largest_block, 4096u);
    EXPECT_EQ(processor.tail_nonzero, 0u) << "the latency tail must be fed with silence";
    for (std::uint64_t n = 0; n < c.frames; ++n) {
      // The first `latency` output frames are dropped: with latency 100, frame 0 holds 100. The
      // largest index, 132071, is far below 2^24, so the float comparison is exact.
      ASSERT_EQ(samples[2 * n], static_cast<float>(n + c.latency)) << "frame " << n;
      ASSERT_EQ(samples[2 * n + 1], -static_cast<float>(n + c.latency)) << "frame " << n;
    }
    EXPECT_EQ(percent.load(), 100u);
  }
}

TEST(OfflineRender, RefusesBadInputBeforeProcessing) {
  struct Case {
    std::size_t samples;
    std::uint32_t latency;
    const char* text;
  };
  // The last case breaks both rules and expects the latency message, which pins the order of the
  // checks. 131072, accepted in the test above, is the largest latency allowed.
  const Case cases[] = {
      {20000, 131073, "invalid audio configuration: insert latency out of range"},
      {9, 0, "invalid audio configuration: expected interleaved stereo"},
      {9, 131073, "invalid audio configuration: insert latency out of range"},
  };
  for (const Case& c : cases) {
    std::vector<float> samples(c.samples, 0.5f);
    CountingProcessor processor(c.samples / 2);
    std::atomic<std::uint32_t> percent{0};
    auto r = bounce_interleaved(processor, samples, c.latency, percent);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), c.text);
    EXPECT_EQ(processor.calls, 0u);
    EXPECT_EQ(samples, std::vector<float>(c.samples, 0.5f));
  }
}

TEST(OfflineRender, EmptyBufferWithoutLatencyNeverCallsThePlugin) {
  std::vector<float> samples;
  CountingProcessor processor(0);
  // Starting at 7 shows that the percentage is left alone, neither reset to 0 nor set to 100.
  std::atomic<std::uint32_t> percent{7};
  ASSERT_TRUE(bounce_interleaved(processor, samples, 0, percent));
  EXPECT_EQ(processor.calls, 0u);
  EXPECT_EQ(percent.load(), 7u);
}

TEST(OfflineRender, StopsAtTheFirstFailingOrInvalidBlock) {
  {
    std::vector<float> samples = ones(10000);
    CountingProcessor processor(10000);
    processor.fail_on_call = 2;
    std::atomic<std::uint32_t> percent{0};
    auto r = bounce_interleaved(processor, samples, 0, percent);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()), "the shared VST3 processor is unavailable");
    EXPECT_EQ(processor.calls, 2u);
    EXPECT_EQ(percent.load(), 40u);  // 4096 of 10000 frames, the last completed block
  }
  {
    std::vector<float> samples = ones(10000);
    CountingProcessor processor(10000);
    // The first block succeeds, then the validity check fails, so no second call is made.
    processor.invalid_after = 1;
    std::atomic<std::uint32_t> percent{0};
    auto r = bounce_interleaved(processor, samples, 0, percent);
    ASSERT_FALSE(r);
    EXPECT_EQ(to_string(r.error()),
              "the VST3 processor changed its latency or audio layout during the bounce");
    EXPECT_EQ(processor.calls, 1u);
  }
}

TEST(OfflineRender, ReportsEachPercentageChangeOnceWithExportFractions) {
  // A block is 0.4 percent of the whole, so no whole percent is skipped and many blocks bring no
  // change to report.
  const std::uint64_t frames = 4096 * 250;  // more blocks than percentages
  std::vector<float> samples(2 * frames, 0.0f);
  CountingProcessor processor(frames);
  std::atomic<std::uint32_t> percent{0};
  std::vector<float> fractions;
  std::vector<std::uint32_t> seen;
  ASSERT_TRUE(bounce_interleaved_with_progress(processor, samples, 0, percent, [&](float f) {
    // The percentage is read inside the callback, so `seen` holds what it was when each message
    // went out.
    fractions.push_back(f);
    seen.push_back(percent.load());
  }));
  ASSERT_FALSE(fractions.empty());
  EXPECT_EQ(seen.size(), 100u);  // one message per whole percent 1..100
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]);
  for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]);
  EXPECT_GT(fractions.front(), 0.75f);
  EXPECT_FLOAT_EQ(fractions.back(), 0.85f);
  EXPECT_EQ(percent.load(), 100u);
}

TEST(OfflineRender, BlockLoopAllocatesNothing) {
  std::vector<float> samples = ones(50000);
  CountingProcessor processor(50000);
  std::atomic<std::uint32_t> percent{0};
  // Buffer and stub are built before the counter, which is paused before the assertions, leaving
  // the bounce alone in between. Latency 300 brings the tail into the measured run.
  testing_support::AllocationCounter counter;
  auto r = bounce_interleaved(processor, samples, 300, percent);
  counter.pause();
  EXPECT_TRUE(r);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace vst3host
