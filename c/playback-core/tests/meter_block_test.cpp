/*
 * Follows a meter block from the rendering side, where push_meter_block writes into a cell, to a
 * reader that pops it from the cell's ring. The ring exists only once a reader asks for it, so the
 * point at which reader_ring is called decides which pushes are kept. The cases look at content
 * and padding, a full ring, a ring made while another thread is pushing, and the aborts on bad
 * chunk lengths.
 */
#include "playback/meter_block.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "testing/allocation_counter.h"

using playback::MeterBlock;
using playback::MeterRingCell;
using playback::push_meter_block;

namespace {

// Gives each track a different level, so a swapped or shifted track shows up in a comparison: base
// 1 gives 1, 2, 3 and so on.
std::array<float, playback::kMeterTracks> levels_for(float base) {
  std::array<float, playback::kMeterTracks> levels{};
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = base + static_cast<float>(i);
  return levels;
}

TEST(MeterBlock, WithoutAReaderNothingIsPushed) {
  MeterRingCell cell;
  const std::vector<float> left(64, 0.5f), right(64, -0.5f);
  push_meter_block(cell, left, right, levels_for(0), 0.0f);
  EXPECT_EQ(cell.ring(), nullptr);
  // The ring made later has never seen a push.
  auto& ring = cell.reader_ring();
  EXPECT_EQ(&ring, cell.ring());
  EXPECT_EQ(&ring, &cell.reader_ring());  // created once
  EXPECT_EQ(ring.capacity(), 32u);
  EXPECT_EQ(ring.write_count(), 0u);
}

TEST(MeterBlock, BlockCarriesTheChunkZeroPaddedWithItsLevels) {
  MeterRingCell cell;
  auto& ring = cell.reader_ring();
  const std::vector<float> left = {0.1f, 0.2f, 0.3f}, right = {-0.1f, -0.2f, -0.3f};
  {
    // Starts after reader_ring has made the ring, so only the push is counted.
    testing_support::AllocationCounter counter;
    push_meter_block(cell, left, right, levels_for(1.0f), -3.5f);
    EXPECT_EQ(counter.allocations(), 0u);
  }
  auto block = ring.pop();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->frames, 3u);
  EXPECT_EQ(block->gain_reduction_db, -3.5f);
  EXPECT_EQ(block->levels, levels_for(1.0f));
  for (std::size_t i = 0; i < playback::kMeterBlockFrames; ++i) {
    EXPECT_EQ(block->left[i], i < 3 ? left[i] : 0.0f) << i;
    EXPECT_EQ(block->right[i], i < 3 ? right[i] : 0.0f) << i;
  }
}

TEST(MeterBlock, EmptyChunkDoesNothingAndAFullRingDropsTheBlock) {
  MeterRingCell cell;
  auto& ring = cell.reader_ring();
  push_meter_block(cell, {}, {}, levels_for(0), 0.0f);
  EXPECT_EQ(ring.write_count(), 0u);

  const std::vector<float> full(playback::kMeterBlockFrames, 0.25f);
  // One push more than the ring's 32 places. Block i carries level i on track 0, which tells
  // afterwards which blocks were kept.
  for (int i = 0; i < 33; ++i)
    push_meter_block(cell, full, full, levels_for(static_cast<float>(i)), 0.0f);
  EXPECT_EQ(ring.size(), 32u);
  MeterBlock last;
  for (int i = 0; i < 32; ++i) last = *ring.pop();
  EXPECT_EQ(last.levels[0], 31.0f);  // the 33rd block was the one dropped
  EXPECT_EQ(last.frames, 512u);
}

TEST(MeterBlock, ReaderCreatingTheRingMidStreamReceivesLaterBlocks) {
  MeterRingCell cell;
  std::atomic<bool> stop{false};
  std::thread renderer([&] {
    const std::vector<float> chunk(128, 0.5f);
    float n = 0;
    while (!stop.load(std::memory_order_acquire)) {
      push_meter_block(cell, chunk, chunk, levels_for(n), 0.0f);
      n += 1.0f;
    }
  });
  // Pushes made before this call leave no block behind, so the first level received may be well
  // above 0.
  auto& ring = cell.reader_ring();
  int received = 0;
  float previous = -1.0f;
  bool increasing = true;
  while (received < 1000) {
    if (auto block = ring.pop()) {
      // Blocks dropped on a full ring leave gaps, so the levels have to rise but need not be
      // consecutive.
      increasing &= block->levels[0] > previous && block->frames == 128;
      previous = block->levels[0];
      ++received;
    }
  }
  stop.store(true, std::memory_order_release);
  renderer.join();
  EXPECT_TRUE(increasing);
}

TEST(MeterBlockDeathTest, OversizedOrUnequalChunksAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MeterRingCell cell;
  // Gives the push a ring to write to, so it can't be skipped for want of a reader.
  cell.reader_ring();
  const std::vector<float> long_chunk(600), full(512), short_chunk(511);
  EXPECT_DEATH(push_meter_block(cell, long_chunk, long_chunk, levels_for(0), 0.0f),
               "meter block longer than 512 frames");
  EXPECT_DEATH(push_meter_block(cell, full, short_chunk, levels_for(0), 0.0f),
               "meter block channels differ in length");
}

}  // namespace
