/*
 * Checks the exchange between the control side and the audio side. Settings, inserts and taps
 * posted through the controls take effect when poll_studio_intake runs, and what they replace
 * travels back for the control side to free. The audio side must neither allocate nor free, so a
 * full return ring makes it hold a used box back. Further cases cover reset_studio and a control
 * thread that posts while audio is being processed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "studio_fixture.h"
#include "testing/allocation_counter.h"

using namespace studio_test;

namespace {

// Fills a strip slot's return ring so the next used box has to be held back.
void fill_return_ring(channel::CommandSlot<StripSettings>& slot) {
  // push refuses a box once the ring is full, and that ends the loop.
  while (slot.return_ring().push(std::make_unique<StripSettings>())) {
  }
}

TEST(StudioIntake, InstallsSettingsWithoutAllocating) {
  Fixture f(2);
  MasterBusSettings bus;
  bus.bus_on = 1;
  bus.mid_gain_db = 6.0f;
  f.controls.bus_settings->post(bus);
  f.controls.strip_settings[1]->post(StripSettings{-0.5f, 25.0f, 0.3f});

  // Starts after the posts and is paused before the checks, so only the poll is measured.
  testing_support::AllocationCounter counter;
  EXPECT_FALSE(poll_studio_intake(*f.studio));
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);

  // The posted 6 dB is limited to 4 on the way in.
  EXPECT_EQ(f.studio->bus.settings.mid_gain_db, 4.0f);
  EXPECT_EQ(f.studio->bus.settings.bus_on, 1);
  EXPECT_EQ(f.studio->strips[1].send, 0.3f);
  EXPECT_TRUE(f.studio->strips[1].low_cut_active());
  EXPECT_EQ(f.studio->strips[0].send, 0.0f);
  EXPECT_EQ(f.controls.bus_settings->return_ring().size(), 1u);  // the used box came back
}

TEST(StudioIntake, HeldBackStripBoxBlocksOnlyThatStrip) {
  Fixture f(2);
  auto& slot0 = *f.controls.strip_settings[0];
  slot0.post(StripSettings{0.0f, 0.0f, 0.1f});
  // Leaves no room for the used box. The settings still apply on the next poll, but the box stays
  // with the audio side.
  fill_return_ring(slot0);
  poll_studio_intake(*f.studio);  // applied, but its box is held back
  EXPECT_EQ(f.studio->strips[0].send, 0.1f);
  EXPECT_TRUE(slot0.held_back());

  slot0.post(StripSettings{0.0f, 0.0f, 0.2f});  // frees the ring ...
  fill_return_ring(slot0);                      // ... which fills up again before the block
  f.controls.strip_settings[1]->post(StripSettings{0.0f, 0.0f, 0.7f});
  poll_studio_intake(*f.studio);
  EXPECT_EQ(f.studio->strips[0].send, 0.1f);  // still waiting
  EXPECT_EQ(f.studio->strips[1].send, 0.7f);

  // With room in the ring again, the next poll can return the held box and then take the 0.2 that
  // was waiting.
  slot0.return_ring().drain_and_free();
  poll_studio_intake(*f.studio);
  EXPECT_EQ(f.studio->strips[0].send, 0.2f);
  EXPECT_FALSE(slot0.held_back());
}

TEST(StudioIntake, ReplacedInsertsAndTapsGoBackToTheControlSide) {
  Fixture f(1);
  std::atomic<int> destroyed{0};
  ASSERT_TRUE(f.controls.inserts[0]->post(std::make_unique<ProbeInsert>(64, &destroyed)));
  poll_studio_intake(*f.studio);
  ASSERT_TRUE(f.studio->inserts[0]);
  EXPECT_EQ(f.studio->inserts[0]->latency(), 64u);

  ASSERT_TRUE(f.controls.inserts[0]->post(std::make_unique<ProbeInsert>(8, &destroyed)));
  // Started after the new probe is made and posted, so that only the swap on the audio side is
  // measured.
  testing_support::AllocationCounter counter;
  poll_studio_intake(*f.studio);
  counter.pause();
  EXPECT_EQ(counter.frees(), 0u);  // the old processor is not destroyed on the audio thread
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(f.studio->inserts[0]->latency(), 8u);
  // The first probe dies here, on the control side, and not in the poll that replaced it.
  f.controls.inserts[0]->reclaim();
  EXPECT_EQ(destroyed.load(), 1);

  ASSERT_TRUE(f.controls.master_tap->post(MasterTap::create(16, nullptr)));
  poll_studio_intake(*f.studio);
  ASSERT_TRUE(f.studio->master_tap);
  EXPECT_EQ(f.studio->master_tap->ring.size(), 16u);
  ASSERT_TRUE(f.controls.master_tap->post(std::nullopt));  // removes the tap
  poll_studio_intake(*f.studio);
  EXPECT_FALSE(f.studio->master_tap);
}

struct ResetCounter final : TapConsumer {
  void consume(std::span<const float>, std::span<const float>) noexcept override {}
  void reset() noexcept override { ++resets; }
  int resets = 0;
};

TEST(StudioReset, ClearsDynamicStateAndKeepsSettings) {
  Fixture f(2);
  ProbeInsert& probe = f.install(0, 128);
  auto consumer = std::make_shared<ResetCounter>();
  f.studio->master_tap = MasterTap::create(8, consumer);
  // The low cut and the steady 0.5 on this track fill its peak, filter memory and delay line, so
  // the zeros checked after the reset show that something was cleared.
  f.studio->strips[1].apply_settings({0.5f, 40.0f, 0.2f});
  std::vector<float> left(512), right(512);
  for (std::size_t j = 0; j < 512; ++j) f.studio->scratch_left[1][j] = 0.5f;
  f.valid_records(512);
  process_studio_chunk(*f.studio, InsertTransport{0.0, 1.0, 48000, 1}, 512, false, f.lend(), left,
                       right);
  ASSERT_TRUE(f.studio->reported_position());
  ASSERT_GT(f.studio->strips[1].peak[0], 0.0f);

  // Clears what playing has built up, but keeps latencies, strip settings, the insert and the tap.
  // The insert and the tap's consumer are each told to reset once.
  reset_studio(*f.studio);
  const StudioAlignment& a = f.studio->alignment;
  EXPECT_FALSE(a.reported_position);
  EXPECT_EQ(a.tail, 0u);
  EXPECT_EQ(a.ring_fill, 0u);
  EXPECT_EQ(a.delay_lines[1].fill, 0u);
  EXPECT_EQ(a.delay_lines[0].latency, 128u);  // latencies stay
  EXPECT_EQ(a.max_latency, 128u);
  EXPECT_EQ(f.studio->strips[1].peak[0], 0.0f);
  EXPECT_EQ(f.studio->strips[1].memory[0].y1, 0.0f);
  EXPECT_EQ(f.studio->strips[1].send, 0.2f);
  EXPECT_EQ(probe.resets, 1);
  EXPECT_EQ(consumer->resets, 1);
  EXPECT_FALSE(f.studio->master_tap->reported_position());
  EXPECT_EQ(f.studio->master_tap->countdown, 0u);
  // An empty place holds NaN and not 0, since 0 is itself a valid position.
  for (double entry : f.studio->master_tap->ring) EXPECT_TRUE(std::isnan(entry));
}

}  // namespace

namespace {

// The control thread only posts, while this thread polls and processes, so the two meet in the
// slots alone.
TEST(StudioIntake, ControlThreadPostsWhileTheAudioThreadPlays) {
  Fixture f(2);
  std::atomic<int> destroyed{0};
  std::atomic<bool> done{false};
  std::thread control([&] {
    for (int i = 0; i < 200; ++i) {
      f.controls.strip_settings[i % 2]->post(StripSettings{0.0f, 0.0f, float(i) / 200.0f});
      MasterBusSettings bus;
      bus.bus_on = static_cast<std::uint8_t>(i % 2);
      f.controls.bus_settings->post(bus);
      // Every fourth of the 200 rounds posts an insert, 50 in all, with latencies from 0 to 196,
      // so the alignment has to adapt while audio runs.
      if (i % 4 == 0)
        (void)f.controls.inserts[0]->post(std::make_unique<ProbeInsert>(i % 300, &destroyed));
      std::this_thread::yield();
    }
    done.store(true);
  });
  std::vector<float> left(64), right(64);
  int blocks = 0;
  // Runs at least 50 blocks even if the control thread is done early.
  while (!done.load() || blocks < 50) {
    poll_studio_intake(*f.studio);
    f.valid_records(64);
    process_studio_chunk(*f.studio, InsertTransport{0.0, 1.0, 48000, 1}, 64, false, f.lend(), left,
                         right);
    ++blocks;
  }
  control.join();
  // Takes up anything posted after the last block's poll.
  poll_studio_intake(*f.studio);
  EXPECT_TRUE(f.studio->inserts[0]);
  f.controls.inserts[0]->reclaim();
  // Just 50 probes can have been made, so a higher count would mean that one was destroyed twice.
  EXPECT_LE(destroyed.load(), 50);
}

}  // namespace
