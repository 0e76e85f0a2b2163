#include "sync/owned_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "testing/allocation_counter.h"
#include "tracked.h"

using channel::MailboxConsumer;
using channel::MailboxError;
using channel::OwnedMailbox;
using channel_test::Ledger;
using channel_test::Tracked;

namespace {

using Mailbox = OwnedMailbox<Tracked>;

TEST(OwnedMailbox, ClosedErrorText) {
  EXPECT_EQ(error_text(MailboxError::Closed), "mailbox closed");
}

TEST(OwnedMailbox, SecondPostReplacesAnUnleasedValue) {
  Ledger ledger;
  auto box = Mailbox::create(2);
  MailboxConsumer<Tracked> consumer(box);
  ASSERT_TRUE(box->post(Tracked(1, ledger)));
  ASSERT_TRUE(box->post(Tracked(2, ledger)));
  EXPECT_EQ(ledger.count(1), 1);
  ASSERT_TRUE(consumer.refresh());
  EXPECT_EQ(consumer.lease_value().id, 2);
  EXPECT_FALSE(consumer.refresh());  // nothing else waiting
}

TEST(OwnedMailbox, TwoSlotsReplaceAHeldLeaseOnlyAfterReclaim) {
  Ledger ledger;
  auto box = Mailbox::create(2);
  MailboxConsumer<Tracked> consumer(box);

  ASSERT_TRUE(box->post(Tracked(1, ledger)));  // A
  ASSERT_TRUE(consumer.refresh());
  EXPECT_EQ(consumer.lease_value().id, 1);
  ASSERT_TRUE(box->post(Tracked(2, ledger)));  // B
  ASSERT_TRUE(consumer.refresh());
  EXPECT_EQ(consumer.lease_value().id, 2);  // B leased in slot 1 ...
  EXPECT_TRUE(box->is_claimed(0));          // ... A returned into slot 0, still claimed
  EXPECT_TRUE(box->is_claimed(1));
  EXPECT_EQ(ledger.count(1), 0);

  // C arrives while A waits in slot 0: no slot is free, B stays leased.
  ASSERT_TRUE(box->post(Tracked(3, ledger)));
  EXPECT_EQ(ledger.count(1), 1);    // the post reclaimed A first ...
  ASSERT_TRUE(consumer.refresh());  // ... so C is leased in slot 0
  EXPECT_EQ(consumer.lease_value().id, 3);

  // When A comes back only after the post's reclaim (the two threads
  // interleave), both slots stay claimed until the owner reclaims again. A
  // lease held apart from the consumer end stands in for that return.
  auto apart = consumer.try_lease();
  EXPECT_FALSE(apart.has_value());  // slot 1 holds B for reclaim
  EXPECT_EQ(box->reclaim(), 1u);
  ASSERT_TRUE(box->post(Tracked(4, ledger)));  // D
  apart = consumer.try_lease();
  ASSERT_TRUE(apart.has_value());
  EXPECT_EQ(apart->slot(), 1u);
  ASSERT_TRUE(box->post(Tracked(5, ledger)));  // E waits
  EXPECT_FALSE(consumer.refresh());            // slots 0 (C) and 1 (D) are held
  apart.reset();                               // D returned into slot 1
  EXPECT_FALSE(consumer.refresh());            // no slot free until the owner reclaims
  EXPECT_EQ(consumer.lease_value().id, 3);
  EXPECT_EQ(box->reclaim(), 1u);
  ASSERT_TRUE(consumer.refresh());
  EXPECT_EQ(consumer.lease_value().id, 5);
  EXPECT_EQ(box->reclaim(), 1u);  // C came back when E replaced it
  EXPECT_EQ(ledger.total(), 4);
}

TEST(OwnedMailbox, RefreshWithNothingWaitingKeepsTheLeaseAndClaimsNothing) {
  Ledger ledger;
  auto box = Mailbox::create(3);
  MailboxConsumer<Tracked> consumer(box);
  ASSERT_TRUE(box->post(Tracked(1, ledger)));
  ASSERT_TRUE(consumer.refresh());
  {
    testing_support::AllocationCounter counter;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(consumer.refresh());
    EXPECT_EQ(counter.allocations(), 0u);
  }
  EXPECT_EQ(consumer.lease_value().id, 1);
  EXPECT_TRUE(box->is_claimed(0));
  EXPECT_FALSE(box->is_claimed(1));
  EXPECT_FALSE(box->is_claimed(2));
}

TEST(OwnedMailbox, OneSlotNeverReplacesAHeldLease) {
  Ledger ledger;
  auto box = Mailbox::create(1);
  MailboxConsumer<Tracked> consumer(box);
  ASSERT_TRUE(box->post(Tracked(1, ledger)));
  ASSERT_TRUE(consumer.refresh());
  ASSERT_TRUE(box->post(Tracked(2, ledger)));
  EXPECT_FALSE(consumer.refresh());
  EXPECT_EQ(box->reclaim(), 0u);
  EXPECT_EQ(consumer.lease_value().id, 1);
}

TEST(OwnedMailbox, LeaseAndReturnNeverAllocateOrFree) {
  Ledger ledger;
  auto box = Mailbox::create(2);
  MailboxConsumer<Tracked> consumer(box);
  ASSERT_TRUE(box->post(Tracked(1, ledger)));
  ASSERT_TRUE(consumer.refresh());
  ASSERT_TRUE(box->post(Tracked(2, ledger)));
  std::size_t allocations = 99, frees = 99;
  std::thread audio([&] {
    testing_support::AllocationCounter counter;
    consumer.refresh();
    consumer.end_lease();
    allocations = counter.allocations();
    frees = counter.frees();
  });
  audio.join();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
  EXPECT_EQ(ledger.total(), 0);
  EXPECT_EQ(box->reclaim(), 2u);
  EXPECT_EQ(ledger.off_owner_thread.load(), 0);
}

TEST(OwnedMailbox, DestroyingTheConsumerClosesTheMailbox) {
  Ledger ledger;
  auto box = Mailbox::create(2);
  {
    MailboxConsumer<Tracked> consumer(box);
    ASSERT_TRUE(box->post(Tracked(1, ledger)));
    ASSERT_TRUE(consumer.refresh());
  }
  EXPECT_TRUE(box->is_closed());
  EXPECT_EQ(ledger.count(1), 0);  // given back, not freed
  auto posted = box->post(Tracked(2, ledger));
  ASSERT_FALSE(posted);
  EXPECT_EQ(posted.error(), MailboxError::Closed);
  EXPECT_EQ(ledger.count(1), 1);  // the post's own reclaim freed the returned value
  EXPECT_EQ(ledger.count(2), 1);  // the refused value was destroyed
  EXPECT_EQ(box->reclaim(), 0u);
}

TEST(OwnedMailbox, ClosedMailboxIsNotLeasedFrom) {
  Ledger ledger;
  auto box = Mailbox::create(2);
  MailboxConsumer<Tracked> consumer(box);
  ASSERT_TRUE(box->post(Tracked(1, ledger)));
  consumer.close();
  EXPECT_FALSE(consumer.try_lease().has_value());
  EXPECT_FALSE(box->is_claimed(0));
}

TEST(OwnedMailbox, DestroyingTheMailboxDestroysWhatItStillHolds) {
  Ledger ledger;
  {
    auto box = Mailbox::create(2);
    MailboxConsumer<Tracked> consumer(box);
    ASSERT_TRUE(box->post(Tracked(1, ledger)));
    ASSERT_TRUE(consumer.refresh());
    ASSERT_TRUE(box->post(Tracked(2, ledger)));
    ASSERT_TRUE(consumer.refresh());             // 1 returned, 2 leased
    ASSERT_TRUE(box->post(Tracked(3, ledger)));  // reclaims 1; 3 waits in incoming
    EXPECT_EQ(ledger.total(), 1);
  }
  for (int id = 1; id <= 3; ++id) EXPECT_EQ(ledger.count(id), 1) << id;
}

TEST(OwnedMailbox, ConcurrentPostAndRefreshFreeEveryValueOnceOnTheOwner) {
  constexpr int kPosts = 20000;
  Ledger ledger;
  {
    auto box = Mailbox::create(2);
    std::atomic<int> out_of_order{0};
    std::thread audio([&, consumer = MailboxConsumer<Tracked>(box)]() mutable {
      int last = -1;
      while (last < kPosts - 1) {
        if (!consumer.refresh()) continue;
        const int id = consumer.lease_value().id;
        if (id <= last) out_of_order.fetch_add(1);
        last = id;
      }
      consumer.end_lease();
    });  // the consumer end is destroyed on the audio thread and closes the mailbox
    for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(box->post(Tracked(i, ledger)));
    // Keep reclaiming so that the consumer finds a free slot for the last value.
    while (!box->is_closed()) box->reclaim();
    audio.join();
    box->reclaim();
    EXPECT_EQ(out_of_order.load(), 0);
    EXPECT_EQ(ledger.off_owner_thread.load(), 0);
  }
  EXPECT_EQ(ledger.total(), kPosts);
}

TEST(OwnedMailboxDeathTest, BrokenInvariantsAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Mailbox::create(0), "mailbox slot count out of range");
  EXPECT_DEATH(Mailbox::create(65), "mailbox slot count out of range");
  auto box = Mailbox::create(2);
  MailboxConsumer<Tracked> consumer(box);
  EXPECT_DEATH(consumer.lease_value(), "active lease value");
}

}  // namespace
