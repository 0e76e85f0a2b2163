/*
 * Checks the state that a renderer shares with the threads that steer and display it. A seek
 * request waits in a single place until the renderer takes it; a block start publishes position,
 * timestamp and readiness as one reading, and a block end publishes position and flags. The first
 * ready block start also sets an anchor that later ones leave alone. The last case covers the
 * conversions between frames and milliseconds.
 */
#include "playback/shared_playhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

#include "testing/allocation_counter.h"

using playback::SharedPlayhead;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(SharedPlayhead, StartsAtTheStartFrameWithNoSeek) {
  SharedPlayhead playhead(1234, true);
  EXPECT_EQ(playhead.position(), 1234u);
  EXPECT_TRUE(playhead.is_playing());
  EXPECT_FALSE(playhead.has_ended());
  EXPECT_FALSE(playhead.take_seek().has_value());
  EXPECT_FALSE(playhead.anchor().has_value());
  // The start frame shows in position() but not here: before the first block start the display
  // reads 0 and is not ready.
  const auto display = playhead.read_display();
  EXPECT_EQ(display.reported_position, 0.0);
  EXPECT_FALSE(display.ready);
  EXPECT_FALSE(display.timestamp_valid);
}

TEST(SharedPlayhead, SeekRequestsSaturateBelowNoneAndAreTakenOnce) {
  struct Case {
    std::uint64_t requested;
    std::uint64_t taken;
  };
  // A request for the largest 64-bit value comes back one lower, as kMax - 1; the other requests
  // come back unchanged.
  const Case cases[] = {{0, 0}, {48000, 48000}, {kMax - 1, kMax - 1}, {kMax, kMax - 1}};
  SharedPlayhead playhead;
  for (const auto& c : cases) {
    playhead.request_seek(c.requested);
    auto taken = playhead.take_seek();
    ASSERT_TRUE(taken.has_value()) << c.requested;
    EXPECT_EQ(*taken, c.taken);
    // Taking a request clears it, so the renderer carries out one seek once.
    EXPECT_FALSE(playhead.take_seek().has_value());
  }
  playhead.request_seek(10);
  playhead.request_seek(20);  // replaces the request not yet taken
  EXPECT_EQ(playhead.take_seek(), std::optional<std::uint64_t>(20));
  EXPECT_FALSE(playhead.take_seek().has_value());
}

TEST(SharedPlayhead, BlockEndPublishesPositionAndFlags) {
  SharedPlayhead playhead(0, true);
  playhead.publish_block_end(512, true, false);
  EXPECT_EQ(playhead.position(), 512u);
  // Each block end sets both flags anew, so this call turns playing off and ended on together.
  playhead.publish_block_end(900, false, true);
  EXPECT_EQ(playhead.position(), 900u);
  EXPECT_FALSE(playhead.is_playing());
  EXPECT_TRUE(playhead.has_ended());
}

TEST(SharedPlayhead, BlockStartTimestampsAgainstTheEpoch) {
  const auto epoch = SharedPlayhead::Clock::now();
  SharedPlayhead playhead(0, true, epoch);
  struct Case {
    const char* name;
    std::optional<SharedPlayhead::Clock::time_point> instant;
    bool valid;
    std::uint64_t timestamp_ns;
  };
  // An instant becomes nanoseconds since the epoch. A missing instant, or one just 1 ns before the
  // epoch, gives timestamp 0 with the valid flag off, so only the flag tells these from an instant
  // exactly at the epoch. The far-future difference is taken in unsigned arithmetic, which can't
  // overflow as signed values could.
  const Case cases[] = {
      {"2.5 ms after the epoch", epoch + 2500us, true, 2'500'000},
      {"at the epoch", epoch, true, 0},
      {"no instant", std::nullopt, false, 0},
      {"before the epoch", epoch - 1ns, false, 0},
      {"far future", SharedPlayhead::Clock::time_point::max(), true,
       static_cast<std::uint64_t>(
           SharedPlayhead::Clock::time_point::max().time_since_epoch().count()) -
           static_cast<std::uint64_t>(epoch.time_since_epoch().count())},
  };
  double position = 10.5;
  for (const auto& c : cases) {
    playhead.publish_block_start(position, c.instant, true);
    const auto d = playhead.read_display();
    EXPECT_EQ(d.reported_position, position) << c.name;
    EXPECT_EQ(d.timestamp_valid, c.valid) << c.name;
    EXPECT_EQ(d.timestamp_ns, c.timestamp_ns) << c.name;
    EXPECT_TRUE(d.ready) << c.name;
    // A new position for each case keeps a display left over from the case before from passing.
    position += 1.0;
  }
}

TEST(SharedPlayhead, AnchorIsTheFirstReadyPublicationAndNeverMoves) {
  const auto epoch = SharedPlayhead::Clock::now();
  SharedPlayhead playhead(0, true, epoch);
  playhead.publish_block_start(3.0, epoch + 1ms, false);  // not ready: no anchor
  EXPECT_FALSE(playhead.anchor().has_value());
  // Readiness alone sets the anchor: this publication has no instant, yet it is kept, and the next
  // one with a valid instant moves only the display.
  playhead.publish_block_start(7.25, std::nullopt, true);
  playhead.publish_block_start(99.0, epoch + 5ms, true);
  const auto anchor = playhead.anchor();
  ASSERT_TRUE(anchor.has_value());
  EXPECT_EQ(anchor->position, 7.25);
  EXPECT_FALSE(anchor->timestamp_valid);
  EXPECT_EQ(anchor->timestamp_ns, 0u);
  EXPECT_EQ(playhead.read_display().reported_position, 99.0);
}

TEST(SharedPlayhead, RendererSideNeverAllocates) {
  SharedPlayhead playhead;
  // Requested before counting starts, because only the renderer's calls are measured; it also
  // gives take_seek a request to hand over.
  playhead.request_seek(5);
  testing_support::AllocationCounter counter;
  (void)playhead.take_seek();
  playhead.publish_block_start(1.0, SharedPlayhead::Clock::now(), true);
  playhead.publish_block_end(2, true, false);
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

// Writer and reader run at the same time. Every field follows from the block number, so a reading
// mixed from two blocks gives itself away: block 4 has position 2048, 4000 ns and both flags on,
// while block 5 has 2560, 0 ns and both flags off.
TEST(SharedPlayhead, ReaderNeverSeesAPositionWithoutItsTimestamp) {
  constexpr std::uint64_t kBlocks = 200'000;
  const auto epoch = SharedPlayhead::Clock::now();
  SharedPlayhead playhead(0, true, epoch);
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    for (std::uint64_t i = 1; i <= kBlocks; ++i) {
      // Block i sits at position 512 * i, heard i microseconds after the epoch;
      // odd blocks have no instant and are not ready.
      const bool odd = i & 1u;
      playhead.publish_block_start(512.0 * static_cast<double>(i),
                                   odd ? std::nullopt : std::optional(epoch + i * 1us), !odd);
    }
    done.store(true, std::memory_order_release);
  });
  std::uint64_t reads = 0, mismatches = 0;
  // The second condition forces at least one reading even if the renderer finishes before this
  // loop starts.
  while (!done.load(std::memory_order_acquire) || reads == 0) {
    const auto d = playhead.read_display();
    ++reads;
    const auto block = static_cast<std::uint64_t>(d.reported_position / 512.0);
    // Position 0 is the state before the first publication and belongs to no block.
    if (block == 0) continue;
    const bool odd = block & 1u;
    const bool consistent = d.timestamp_valid == !odd && d.ready == !odd &&
                            d.timestamp_ns == (odd ? 0 : block * 1000) &&
                            d.reported_position == 512.0 * static_cast<double>(block);
    if (!consistent) ++mismatches;
  }
  renderer.join();
  EXPECT_EQ(mismatches, 0u) << "of " << reads << " reads";
  // After the join nothing more is written, so the display must show the last block.
  EXPECT_EQ(playhead.read_display().reported_position, 512.0 * kBlocks);
}

TEST(PlayheadConversions, MillisecondsAndSeekFrames) {
  struct ToMs {
    std::uint64_t position;
    std::uint32_t rate;
    std::uint64_t duration_ms;
    std::uint64_t ms;
  };
  // Milliseconds are position * 1000 / rate, rounded, then capped at the duration: 23 frames at
  // 48000 are 0.479 ms and give 0, while 20 seconds of frames are held at 10,000 ms.
  const ToMs to_ms[] = {
      {48000, 48000, 10'000, 1000}, {24, 48000, 10'000, 1},  // 0.5 ms rounds away from zero
      {23, 48000, 10'000, 0},       {48000 * 20, 48000, 10'000, 10'000},  // capped at the duration
      {5, 0, 10'000, 5000},                                               // rate 0 counts as 1
  };
  for (const auto& c : to_ms)
    EXPECT_EQ(playback::playhead_milliseconds(c.position, c.rate, c.duration_ms), c.ms)
        << c.position << " @ " << c.rate;

  struct ToFrame {
    double t_ms;
    std::uint32_t rate;
    std::uint64_t duration_ms;
    std::uint64_t frame;
  };
  // The way back is t_ms * rate / 1000, rounded, with the time limited first: 20,000 ms becomes
  // 10,000 ms and so frame 480,000. A negative or NaN time gives frame 0.
  const ToFrame to_frame[] = {
      {1000.0, 48000, 10'000, 48000},
      {0.01, 44100, 10'000, 0},            // 0.441 rounds to 0
      {0.02, 44100, 10'000, 1},            // 0.882 rounds to 1
      {20'000.0, 48000, 10'000, 480'000},  // limited to the duration
      {-5.0, 48000, 10'000, 0},
      {std::numeric_limits<double>::quiet_NaN(), 48000, 10'000, 0},
  };
  for (const auto& c : to_frame)
    EXPECT_EQ(playback::seek_frame_for_milliseconds(c.t_ms, c.rate, c.duration_ms), c.frame)
        << c.t_ms << " ms @ " << c.rate;
}

}  // namespace
