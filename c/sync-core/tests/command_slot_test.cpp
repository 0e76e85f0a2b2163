#include "sync/command_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "testing/allocation_counter.h"
#include "tracked.h"

using channel::CommandSlot;
using channel::PendingSender;
using channel_test::Ledger;
using channel_test::Tracked;

namespace {

struct Channel {
  std::shared_ptr<CommandSlot<Tracked>> slot = std::make_shared<CommandSlot<Tracked>>();
  PendingSender<Tracked> sender{slot};
};

// Runs one block's intake on its own thread with the allocation counter armed,
// and returns the applied id (-1 for none).
int intake_on_audio_thread(PendingSender<Tracked>& sender, std::size_t* allocations = nullptr,
                           std::size_t* frees = nullptr) {
  int applied = -1;
  std::thread audio([&] {
    testing_support::AllocationCounter counter;
    sender.intake([&](const Tracked& t) { applied = t.id; });
    if (allocations) *allocations = counter.allocations();
    if (frees) *frees = counter.frees();
  });
  audio.join();
  return applied;
}

TEST(CommandSlot, ThreePostsBeforeATakeApplyOnlyTheThird) {
  Ledger ledger;
  {
    Channel ch;
    ch.slot->post(Tracked(1, ledger));
    ch.slot->post(Tracked(2, ledger));
    EXPECT_EQ(ledger.count(1), 1);  // the second post freed the untaken first box
    ch.slot->post(Tracked(3, ledger));
    EXPECT_EQ(ledger.count(2), 1);

    std::size_t allocations = 99, frees = 99;
    EXPECT_EQ(intake_on_audio_thread(ch.sender, &allocations, &frees), 3);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(ledger.count(3), 0);                     // returned, not freed
    EXPECT_EQ(intake_on_audio_thread(ch.sender), -1);  // nothing new

    ch.slot->post(Tracked(4, ledger));
    EXPECT_EQ(ledger.count(3), 1);  // the next post freed the returned box
    EXPECT_EQ(ch.slot->return_ring().size(), 0u);
  }
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(ledger.count(id), 1) << id;
  EXPECT_EQ(ledger.off_owner_thread.load(), 0);
}

TEST(CommandSlot, FullReturnRingHoldsOneBoxBackAndPausesTheChannel) {
  Ledger ledger;
  Channel ch;
  auto& ring = ch.slot->return_ring();
  auto fill_ring = [&](int first_id) {
    for (int i = 0; i < 8; ++i)
      ASSERT_TRUE(ring.push(std::make_unique<Tracked>(first_id + i, ledger)));
  };

  ch.slot->post(Tracked(1, ledger));
  fill_ring(10);
  EXPECT_EQ(intake_on_audio_thread(ch.sender), 1);
  EXPECT_TRUE(ch.slot->held_back());
  EXPECT_TRUE(ch.sender.holds_box());

  // The next post frees the eight queued boxes; the ring is filled again before
  // the next block, so that block skips the channel and leaves `latest` alone.
  ch.slot->post(Tracked(2, ledger));
  fill_ring(20);
  EXPECT_EQ(intake_on_audio_thread(ch.sender), -1);
  EXPECT_TRUE(ch.slot->held_back());
  EXPECT_EQ(ledger.count(2), 0);

  // Once the control side drains the ring, the held box goes in first and the
  // waiting value is applied in the same block.
  ring.drain_and_free();
  EXPECT_EQ(intake_on_audio_thread(ch.sender), 2);
  EXPECT_FALSE(ch.slot->held_back());
  EXPECT_FALSE(ch.sender.holds_box());
  EXPECT_EQ(ring.size(), 2u);  // box 1, then box 2
  EXPECT_EQ(ledger.count(1), 0);
  EXPECT_EQ(ledger.count(2), 0);
}

// A control side that keeps its boxes: an untaken box comes back from
// exchange, a taken one through the return ring, and nothing is allocated or
// freed on the way.
TEST(CommandSlot, ExchangedBoxesComeBackForReuseWithoutAllocating) {
  Ledger ledger;
  Channel ch;
  auto first = std::make_unique<Tracked>(1, ledger);
  auto second = std::make_unique<Tracked>(2, ledger);
  Tracked* const second_address = second.get();
  std::unique_ptr<Tracked> back, returned;
  {
    testing_support::AllocationCounter counter;
    EXPECT_EQ(ch.slot->exchange(std::move(first)), nullptr);
    back = ch.slot->exchange(std::move(second));  // box 1 was never taken
    counter.pause();
    EXPECT_EQ(intake_on_audio_thread(ch.sender), 2);
    counter.resume();
    if (auto popped = ch.slot->return_ring().pop()) returned = std::move(*popped);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
  }
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, 1);
  EXPECT_EQ(returned.get(), second_address);
  EXPECT_EQ(ledger.total(), 0);
}

TEST(CommandSlot, DestroyingTheSlotFreesEveryBoxExactlyOnce) {
  Ledger ledger;
  {
    Channel ch;
    ch.slot->post(Tracked(1, ledger));
    EXPECT_EQ(intake_on_audio_thread(ch.sender), 1);  // box 1 waits in the ring
    ASSERT_TRUE(ch.slot->return_ring().push(std::make_unique<Tracked>(2, ledger)));
    // Post drains boxes 1 and 2; box 3 stays in `latest`, box 4 queued after.
    ch.slot->post(Tracked(3, ledger));
    ASSERT_TRUE(ch.slot->return_ring().push(std::make_unique<Tracked>(4, ledger)));
    EXPECT_EQ(ledger.total(), 2);
  }
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(ledger.count(id), 1) << id;
  EXPECT_EQ(ledger.total(), 4);
}

TEST(PendingSender, DestructionReturnsOrFreesTheHeldBox) {
  struct Case {
    const char* name;
    bool ring_drained_before_destruction;
    int frees_at_destruction;
  };
  const Case cases[] = {{"ring has room: box goes into the ring", true, 0},
                        {"ring still full: box freed where it is", false, 1}};
  for (const auto& c : cases) {
    Ledger ledger;
    auto slot = std::make_shared<CommandSlot<Tracked>>(1);
    auto sender = std::make_unique<PendingSender<Tracked>>(slot);
    ASSERT_TRUE(slot->return_ring().push(std::make_unique<Tracked>(5, ledger)));
    sender->send_or_hold(std::make_unique<Tracked>(1, ledger));
    ASSERT_TRUE(slot->held_back()) << c.name;
    if (c.ring_drained_before_destruction) slot->return_ring().drain_and_free();
    const int before = ledger.count(1);
    sender.reset();
    EXPECT_EQ(ledger.count(1) - before, c.frees_at_destruction) << c.name;
    EXPECT_FALSE(slot->held_back()) << c.name;
    slot.reset();
    EXPECT_EQ(ledger.count(1), 1) << c.name;
    EXPECT_EQ(ledger.count(5), 1) << c.name;
  }
}

TEST(CommandSlot, ConcurrentPostsArriveNewestFirstAndAreFreedOnTheControlThread) {
  constexpr int kPosts = 20000;
  Ledger ledger;
  {
    Channel ch;
    std::atomic<bool> done{false};
    std::atomic<int> out_of_order{0};
    std::thread audio([&] {
      int last = -1;
      while (!done.load(std::memory_order_acquire) || last < kPosts - 1) {
        ch.sender.intake([&](const Tracked& t) {
          // Ids wrap in the ledger; the payload order is checked on `last`.
          if (t.ledger == nullptr || t.id <= last) out_of_order.fetch_add(1);
          last = t.id;
        });
      }
    });
    for (int i = 0; i < kPosts; ++i) ch.slot->post(Tracked(i, ledger));
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(out_of_order.load(), 0);
  }
  EXPECT_EQ(ledger.total(), kPosts);
  EXPECT_EQ(ledger.off_owner_thread.load(), 0);
}

}  // namespace
