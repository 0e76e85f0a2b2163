/*
 * Checks how PageTable finds a frame in pages that a loader delivers through four mailboxes. The
 * tests play the loader: they post pages, call refresh so that the table takes them in, and then
 * look frames up. Page p belongs to slot p % 4, so pages four apart compete for one slot, and a
 * lookup must compare the page index as well. Refresh also publishes the page needed at a position
 * and sends replaced pages back for the loader side to reclaim.
 */
#include "playback/track_pages.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "testing/allocation_counter.h"

using playback::Page;
using playback::PageMailbox;
using playback::PageTable;
using playback::StereoFrame;

namespace {

constexpr std::uint64_t kFrames = 4096;

// A page whose sample at interleaved offset o holds index * 1e5 + o, so every
// lookup can be checked against its page and offset.
Page make_page(std::uint64_t index, std::uint64_t frames = kFrames) {
  // Offsets stay below 8192, so values of different pages cannot meet. The highest index used is
  // 7, and floats hold whole numbers of that size exactly, which permits comparing with ==.
  Page page;
  page.index = index;
  page.samples.resize(2 * frames);
  for (std::size_t o = 0; o < page.samples.size(); ++o)
    page.samples[o] = static_cast<float>(index * 100000 + o);
  return page;
}

// The offset counts interleaved samples, not frames: frame n of a page is at 2 * n.
StereoFrame expected_frame(std::uint64_t page, std::uint64_t offset) {
  return {static_cast<float>(page * 100000 + offset),
          static_cast<float>(page * 100000 + offset + 1)};
}

struct PagedTrack {
  std::array<std::shared_ptr<PageMailbox>, 4> mailboxes = {
      PageMailbox::create(2), PageMailbox::create(2), PageMailbox::create(2),
      PageMailbox::create(2)};
  std::shared_ptr<playback::RequestedPage> requested = std::make_shared<playback::RequestedPage>(0);
  // Must stay below the mailboxes and the requested page: members are initialised in the order of
  // declaration, and the table is built from both.
  PageTable table{mailboxes, requested, kFrames};

  // Loader side: page p goes into mailbox p % 4.
  void post(Page page) { ASSERT_TRUE(mailboxes[page.index % 4]->post(std::move(page))); }
};

TEST(PageTable, LooksFramesUpInTheSlotOfTheirPage) {
  PagedTrack track;
  for (std::uint64_t p = 0; p < 4; ++p) track.post(make_page(p));
  track.table.refresh(0.0);
  // Frame 10000 is page 2, slot 2, offset 2 * 1808 = 3616.
  EXPECT_EQ(track.table.lookup_frame(10000), expected_frame(2, 3616));
  EXPECT_EQ(track.table.lookup_frame(0), expected_frame(0, 0));
  EXPECT_EQ(track.table.lookup_frame(4 * kFrames - 1), expected_frame(3, 2 * kFrames - 2));
  // Page 4 shares slot 0 with page 0, which is present. Its samples must not be returned for a
  // frame of page 4.
  EXPECT_FALSE(track.table.lookup_frame(4 * kFrames).has_value());  // page 4 not delivered
}

TEST(PageTable, AMissingOrMismatchedPageReadsAsNothing) {
  PagedTrack track;
  track.table.refresh(0.0);
  EXPECT_FALSE(track.table.lookup_frame(100).has_value());  // nothing delivered
  track.post(make_page(5));
  track.table.refresh(0.0);
  EXPECT_FALSE(track.table.lookup_frame(kFrames * 1).has_value());  // slot 1 holds page 5
  EXPECT_EQ(track.table.lookup_frame(kFrames * 5 + 7), expected_frame(5, 14));
}

TEST(PageTable, RefreshPublishesTheRequestedPage) {
  struct Case {
    double position;
    std::uint64_t page;
  };
  // The fraction is dropped, as 10000.7 / 4096 lies within page 2. Negative positions and NaN ask
  // for page 0, and a position too large for a frame number ends at the highest possible page
  // instead of overflowing.
  const Case cases[] = {
      {0.0, 0},
      {10000.7, 2},
      {-3.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e30, std::numeric_limits<std::uint64_t>::max() / kFrames},
  };
  PagedTrack track;
  for (const auto& c : cases) {
    // A marker that no case expects, so a refresh that stores nothing cannot pass for a request of
    // page 0.
    track.requested->store(12345);
    track.table.refresh(c.position);
    EXPECT_EQ(track.requested->load(), c.page) << c.position;
  }
}

TEST(PageTable, NewPageSendsThePreviousOneBackForReclaim) {
  PagedTrack track;
  track.post(make_page(3));
  track.table.refresh(0.0);
  // 3 and 7 both belong to slot 3, so this page pushes the other one out.
  track.post(make_page(7));
  {
    testing_support::AllocationCounter counter;
    // The table runs on the rendering side, so the exchange must neither allocate nor free. The
    // old page travels back through its mailbox and is released by reclaim below.
    track.table.refresh(3.0 * kFrames);
    EXPECT_EQ(track.table.lookup_frame(7 * kFrames).has_value(), true);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
  }
  EXPECT_FALSE(track.table.lookup_frame(3 * kFrames).has_value());
  EXPECT_EQ(track.mailboxes[3]->reclaim(), 1u);  // page 3 freed by the loader side
  // A page comes back once, so a second reclaim finds nothing.
  EXPECT_EQ(track.mailboxes[3]->reclaim(), 0u);
}

TEST(PageTable, ClosedSlotIsSkippedAndKeepsItsLastPage) {
  PagedTrack track;
  track.post(make_page(1));
  track.table.refresh(0.0);
  track.table.slot(1).close();
  // Page 5 would have replaced page 1 in this slot. The closed mailbox refuses it, and the table
  // goes on answering from the page it holds.
  EXPECT_FALSE(track.mailboxes[1]->post(make_page(5)).has_value());
  track.table.refresh(0.0);
  EXPECT_EQ(track.table.lookup_frame(kFrames + 1), expected_frame(1, 2));
}

TEST(PageTable, ShortLastPageReadsUpToItsLength) {
  PagedTrack track;
  // 100 frames are 200 samples, so frame 99 reads samples 198 and 199.
  track.post(make_page(0, 100));
  track.table.refresh(0.0);
  EXPECT_EQ(track.table.lookup_frame(99), expected_frame(0, 198));
}

TEST(PageTableDeathTest, ConstructionAndReadFaultsAbort) {
  // This style starts the test program afresh for the dying statement instead of running on in a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PagedTrack track;
  EXPECT_DEATH(PageTable(track.mailboxes, track.requested, 0), "0 frames per page");
  auto missing = track.mailboxes;
  missing[2] = nullptr;
  EXPECT_DEATH(PageTable(missing, track.requested, kFrames), "mailbox for every slot");
  track.post(make_page(0, 100));
  track.table.refresh(0.0);
  // Frame 100 belongs to page 0, which is there but too short. That is a broken promise of the
  // loader and aborts, unlike an absent page, which reads as nothing.
  EXPECT_DEATH(track.table.lookup_frame(100), "frame beyond its page's samples");
}

}  // namespace
