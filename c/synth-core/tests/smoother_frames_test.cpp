// Parameter smoothers once built: target writes in each precision, frames driven by the
// activity masks (bits clear when a smoother stops, block summaries with them), snaps and
// checkpoint copies.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "synth/node_kind.h"
#include "synth/smoother_storage.h"

namespace synth {
namespace {

// Gives each row the same smoothing time and leaves its other fields at their defaults.
std::vector<ParameterSpec> rows_with_time(std::size_t n, float ms) {
  std::vector<ParameterSpec> rows(n);
  for (ParameterSpec& r : rows) r.smoothing = ms;
  return rows;
}

// Kind 0 holds binary32 smoothers; kinds 1 and 2 report binary64 targets, and 2 stores its values
// scaled. Each smoother starts at zero, so a test sees movement only after set_target.
SmootherStorage storage(std::uint8_t kind, std::size_t n, float ms) {
  const ParameterValueList zeros{std::vector<float>(n, 0.0f)};
  return SmootherStorage::create(kind, n, zeros, rows_with_time(n, ms), 48000.0f);
}

TEST(SmootherFrames, AJumpArrivesInOneFrameAndItsBitClearsTheFrameAfter) {
  for (std::uint8_t kind : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(kind));
    SmootherStorage s = storage(kind, 2, 0.0f);
    s.set_target(1, ParameterValue{1.0f});
    std::vector<double> out(2, -1.0);
    // Bit 1 selects parameter 1. The caller owns the mask, and advance() clears bits in it.
    std::uint64_t first = 0b10, summary = 0;
    s.advance(std::span<double>(out), first, {}, summary);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[0], -1.0);  // inactive: untouched
    // The bit outlives the frame of arrival; it takes one more advance() to find the smoother at
    // rest and clear it.
    EXPECT_EQ(first, 0b10u);
    s.advance(std::span<double>(out), first, {}, summary);
    EXPECT_EQ(first, 0u);
  }
}

TEST(SmootherFrames, SmoothedTargetsConvergeAndStop) {
  for (std::uint8_t kind : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(kind));
    SmootherStorage s = storage(kind, 1, 1.0f);  // 48 frames
    s.set_target(0, ParameterValue{0.75f});
    std::vector<float> out(1);
    std::uint64_t first = 1, summary = 0;
    int frames = 0;
    // The cap turns a smoother that never stops into a failed check instead of a hang.
    while (first != 0 && frames < 100000) {
      s.advance(std::span<float>(out), first, {}, summary);
      ++frames;
    }
    // The smoothing time is not the time to arrive: 1 ms is 48 frames, but the approach goes on
    // beyond that.
    EXPECT_GT(frames, 48);
    EXPECT_LT(frames, 100000);
    // Binary32 stalls some ulps short where its step rounds to nothing; the wider forms
    // arrive within the binary32 rounding of the lane.
    if (kind == 0) {
      EXPECT_NEAR(out[0], 0.75f, 5e-6f);
    } else {
      EXPECT_EQ(out[0], 0.75f);
    }
  }
}

// A dropped write leaves the earlier target in place. The value 1e39 lies above the binary32
// maximum of about 3.4e38; the scaled form refuses it, the wide form keeps it.
TEST(SmootherFrames, TargetsOutsideAFormAreDroppedInIt) {
  SmootherStorage scaled = storage(2, 1, 0.0f);
  SmootherStorage wide = storage(1, 1, 0.0f);
  scaled.set_target(0, ParameterValue{1e39});
  wide.set_target(0, ParameterValue{1e39});
  EXPECT_EQ(std::get<double>(scaled.target(0).value), 0.0);
  EXPECT_EQ(std::get<double>(wide.target(0).value), 1e39);
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    wide.set_target(0, ParameterValue{bad});
    // The target still reads 1e39, so a bad write neither replaces it nor resets it to zero.
    EXPECT_EQ(std::get<double>(wide.target(0).value), 1e39);
  }
  SmootherStorage narrow = storage(0, 1, 0.0f);
  // The value has the right type for this form, so it is dropped quietly; a binary64 value would
  // abort.
  narrow.set_target(0, ParameterValue{std::numeric_limits<float>::infinity()});
  EXPECT_EQ(std::get<float>(narrow.target(0).value), 0.0f);
}

TEST(SmootherFrames, ScaledSmootherReachesATinyTargetExactly) {
  SmootherStorage s = storage(2, 1, 2.0f);
  s.set_target(0, ParameterValue{1e-300});
  std::vector<double> out(1);
  std::uint64_t first = 1, summary = 0;
  // 2 ms is 96 frames, so 20 frames leave the smoother well short of its target.
  for (int i = 0; i < 20; ++i) s.advance(std::span<double>(out), first, {}, summary);
  EXPECT_GT(out[0], 0.0);
  EXPECT_LT(out[0], 1e-300);  // still on its way, and not flushed to zero
  s.snap(std::span<double>(out));
  EXPECT_EQ(out[0], 1e-300);
  const auto& e = std::get<std::vector<ScaledSmoother>>(s.smoothers)[0];
  // The stored number is about 1.34e-146, far above the subnormal range, so small steps towards
  // 1e-300 keep their precision.
  EXPECT_EQ(e.scaled, 1e-300 * 0x1p512);
  EXPECT_EQ(e.low, 0.0);
}

TEST(SmootherFrames, BlockParametersClearTheirSummaryBitWhenTheBlockEmpties) {
  const NodeKind additive{NodeKindCode::Additive, 10};
  const std::size_t n = additive.parameter_specs().size();
  // Guards the fixed index 130 used below.
  ASSERT_GT(n, 130u);
  const ParameterValueList zeros{std::vector<float>(n, 0.0f)};
  std::vector<ParameterSpec> rows(additive.parameter_specs().begin(),
                                  additive.parameter_specs().end());
  // With no smoothing time the target arrives in one frame, so the second advance() can empty the
  // block.
  for (ParameterSpec& r : rows) r.smoothing = 0.0f;
  SmootherStorage s = SmootherStorage::create(0, n, zeros, rows, 48000.0f);
  s.set_target(130, ParameterValue{0.5f});  // block 1 = parameters 128..191, bit 2
  std::vector<float> out(n, -1.0f);
  // Summary bit 1 marks blocks[1] as having active bits. Both levels are set by hand here, since
  // set_target() is not given the masks.
  std::uint64_t first = 0, summary = 0b10;
  std::vector<std::uint64_t> blocks = {0, 0b100};
  s.advance(std::span<float>(out), first, blocks, summary);
  EXPECT_EQ(out[130], 0.5f);
  EXPECT_EQ(blocks[1], 0b100u);
  // The summary bit must stay while its block still has a bit set.
  EXPECT_EQ(summary, 0b10u);
  s.advance(std::span<float>(out), first, blocks, summary);
  EXPECT_EQ(blocks[1], 0u);
  EXPECT_EQ(summary, 0u);
}

TEST(SmootherFrames, SnapWritesTargetsForTheShorterOfTheTwoLists) {
  SmootherStorage s = storage(0, 3, 50.0f);
  s.set_target(0, ParameterValue{2.0f});
  s.set_target(2, ParameterValue{3.0f});
  std::vector<float> out(2, -1.0f);
  s.snap(std::span<float>(out));
  // Entry 1 was never given a target, so its -1.0 is replaced by the initial zero.
  EXPECT_EQ(out, (std::vector<float>{2.0f, 0.0f}));
  // Smoother 2 has no output slot and is not snapped: it stays at 0.0 although its target is 3.0.
  EXPECT_EQ(std::get<std::vector<Smoother32>>(s.smoothers)[2].current, 0.0f);
}

TEST(SmootherFrames, CheckpointCopyIsBitForBit) {
  SmootherStorage a = storage(2, 2, 3.0f);
  SmootherStorage b = storage(2, 2, 3.0f);
  a.set_target(1, ParameterValue{0.3});
  std::vector<double> out(2);
  std::uint64_t first = 0b11, summary = 0;
  // 3 ms is 144 frames, so seven frames stop parameter 1 in mid-flight, where current value and
  // target differ.
  for (int i = 0; i < 7; ++i) a.advance(std::span<double>(out), first, {}, summary);
  b.copy_from(a);
  // Index 2 picks the scaled alternative of the variant, matching the kind given to storage().
  EXPECT_EQ(std::get<2>(a.smoothers), std::get<2>(b.smoothers));
}

TEST(SmootherFramesDeathTest, BrokenInvariantsStopWithTheirTexts) {
  SmootherStorage narrow = storage(0, 1, 0.0f);
  EXPECT_DEATH(narrow.set_target(0, ParameterValue{1.0}),
               "assertion failed: matches!\\(value, ParameterValue::Binary32\\(_\\)\\)");
  SmootherStorage wide = storage(1, 1, 0.0f);
  SmootherStorage scaled = storage(2, 1, 0.0f);
  // The text depends on which side has which form, so both directions are tried.
  EXPECT_DEATH(scaled.copy_from(narrow), "checkpoint construction precision");
  EXPECT_DEATH(narrow.copy_from(scaled), "checkpoint target precision");
  // Same form on both sides, so only the lengths, 1 and 2, can differ.
  EXPECT_DEATH(wide.copy_from(storage(1, 2, 0.0f)), "checkpoint length");
}

}  // namespace
}  // namespace synth
