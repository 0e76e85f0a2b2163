/*
 * Passes shared schedules through PreviewHandOff in both directions: publish() and take() carry
 * the newest one forward, while retire() and free_retired() hold used ones until they can be
 * released. Weak pointers show when a schedule is really destroyed.
 */
#include "vst3/preview_hand_off.h"

#include <gtest/gtest.h>

#include <memory>

namespace vst3 {
namespace {

SharedPreviewSequence schedule(std::uint64_t number) {
  return std::make_shared<const PreviewSequence>(PreviewSequence::build(number, 0.0, 120.0, {}));
}

TEST(PreviewHandOff, TheNewestPublishedScheduleIsTakenOnce) {
  PreviewHandOff hand_off;
  EXPECT_EQ(hand_off.take(), nullptr);
  hand_off.publish(schedule(1));
  hand_off.publish(schedule(2));
  const SharedPreviewSequence taken = hand_off.take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->revision, 2u);
  // Schedule 1 was replaced before anyone took it, so nothing is left after 2.
  EXPECT_EQ(hand_off.take(), nullptr);
  hand_off.publish(schedule(3));
  hand_off.drop_pending();
  EXPECT_EQ(hand_off.take(), nullptr);
}

TEST(PreviewHandOff, RetiredSchedulesWaitForTheWorkerUntilTheListIsFull) {
  PreviewHandOff hand_off;
  std::weak_ptr<const PreviewSequence> parked;
  for (std::uint64_t i = 0; i < PreviewHandOff::kRetireSlots; ++i) {
    SharedPreviewSequence s = schedule(i + 1);
    // The weak pointer does not keep the schedule alive, so only the retire list does.
    if (i == 0) parked = s;
    hand_off.retire(std::move(s));
  }
  EXPECT_EQ(hand_off.retired_count(), PreviewHandOff::kRetireSlots);
  EXPECT_FALSE(parked.expired());
  // A seventeenth is released by the caller at once.
  SharedPreviewSequence extra = schedule(99);
  std::weak_ptr<const PreviewSequence> extra_seen = extra;
  hand_off.retire(std::move(extra));
  EXPECT_TRUE(extra_seen.expired());
  // Emptying the list drops the last reference, so the first schedule dies here.
  hand_off.free_retired();
  EXPECT_EQ(hand_off.retired_count(), 0u);
  EXPECT_TRUE(parked.expired());
}

}  // namespace
}  // namespace vst3
