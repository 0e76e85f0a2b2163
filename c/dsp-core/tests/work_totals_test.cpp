/*
 * Checks three independent parts of dsp: work counters that saturate instead of wrapping, a set of
 * at most 64 live keys, and the names of fault values. The counter tests merge totals and add
 * per-call work, then read results by index, so they pin the counter order as well as the sums.
 * The key set tests pass each insert an Owner, which decides whether keys are admitted and which
 * are still live.
 */
#include "dsp/work_totals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

#include "dsp/live_key_set.h"
#include "dsp/source_program_fault.h"

namespace dsp {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(PhaseMixtureWorkTotals, MergeSaturatesAndFlags) {
  PhaseMixtureWorkTotals totals;
  for (std::size_t k = 0; k < PhaseMixtureWorkTotals::kCounters; ++k) totals.counters[k] = 1;
  PhaseMixtureWorkTotals other;
  for (std::size_t k = 0; k < PhaseMixtureWorkTotals::kCounters; ++k) other.counters[k] = k;
  // Counter 5 already holds 1 in totals, so kMax + 1 would wrap to 0. The merge has to clamp it to
  // kMax, while the other counters still add up to k + 1.
  other.counters[5] = kMax;
  totals.merge(other);
  EXPECT_TRUE(totals.saturated);
  for (std::size_t k = 0; k < PhaseMixtureWorkTotals::kCounters; ++k) {
    EXPECT_EQ(totals.counters[k], k == 5 ? kMax : k + 1) << k;
  }

  // Reaching the largest value exactly is no overflow; a saturated operand passes its
  // flag on.
  PhaseMixtureWorkTotals exact;
  exact.counters[2] = kMax - 3;
  PhaseMixtureWorkTotals three;
  three.counters[2] = 3;
  exact.merge(three);
  EXPECT_EQ(exact.counters[2], kMax);
  EXPECT_FALSE(exact.saturated);
  PhaseMixtureWorkTotals flagged;
  flagged.saturated = true;
  exact.merge(flagged);
  EXPECT_TRUE(exact.saturated);
}

TEST(PhaseMixtureWorkTotals, AddWorkKeepsTheCounterOrder) {
  PhaseMixtureWork work;
  work.candidate_panels = 7;
  work.zero_components = std::uint64_t{1} << 40;
  work.reader_moment_fallbacks = 0xFFFFFFFFu;
  PhaseMixtureWorkTotals totals;
  totals.add_work(work);
  totals.add_work(work);
  // Counter 0 goes up by one per add_work call, so the fields of the work start at index 1:
  // candidate_panels gives 7 + 7 = 14 there.
  EXPECT_EQ(totals.counters[0], 2u);
  EXPECT_EQ(totals.counters[1], 14u);
  EXPECT_EQ(totals.counters[11], std::uint64_t{1} << 41);
  // Twice 0xFFFFFFFF is 8,589,934,590, which needs more than 32 bits, so the field must be widened
  // before it is added.
  EXPECT_EQ(totals.counters[32], 2 * std::uint64_t{0xFFFFFFFFu});
  EXPECT_FALSE(totals.saturated);
  // These neighbours of the filled counters stay 0, so a field shifted by one place would show
  // here.
  for (std::size_t k : {2u, 10u, 12u, 31u}) EXPECT_EQ(totals.counters[k], 0u) << k;
}

// An owner whose admission and live keys a test sets.
struct Owner {
  bool admits = true;
  // Keys count as live unless listed here, so a new Owner accepts any key.
  std::set<std::uint64_t> dead;
  bool admits_key() const { return admits; }
  bool key_is_live(std::uint64_t key) const { return !dead.contains(key); }
};

TEST(LiveKeySet, InsertsPresentAndNewKeys) {
  LiveKeySet set;
  Owner owner;
  EXPECT_TRUE(set.insert(10, owner));
  EXPECT_TRUE(set.slot_holds(0, 10));
  const LiveKeySet before = set;
  EXPECT_TRUE(set.insert(10, owner));  // already present
  EXPECT_EQ(set, before);
  EXPECT_TRUE(set.insert(11, owner));
  EXPECT_TRUE(set.slot_holds(1, 11));

  owner.dead.insert(12);
  EXPECT_FALSE(set.insert(12, owner));  // not live
  EXPECT_FALSE(set.contains(12));

  const LiveKeySet admitted = set;
  owner.admits = false;  // refused even for a present key
  EXPECT_FALSE(set.insert(10, owner));
  EXPECT_FALSE(set.insert(13, owner));
  EXPECT_EQ(set, admitted);
}

TEST(LiveKeySet, FullSetFreesKeysNoLongerLive) {
  LiveKeySet set;
  Owner owner;
  // Fills slots in order, so key 100 + k sits in slot k. The slot numbers expected below rely on
  // this.
  for (std::uint64_t k = 0; k < 64; ++k) ASSERT_TRUE(set.insert(100 + k, owner));
  EXPECT_FALSE(set.insert(500, owner));  // 64 live keys refuse a 65th
  EXPECT_FALSE(set.contains(500));

  owner.dead.insert(100 + 17);
  owner.dead.insert(100 + 40);
  // This insert needs one slot but drops both dead keys, 117 and 140. Slot 40 is then already
  // empty when 501 arrives.
  EXPECT_TRUE(set.insert(500, owner));
  EXPECT_TRUE(set.slot_holds(17, 500));  // the first freed slot
  EXPECT_FALSE(set.contains(117));
  EXPECT_FALSE(set.contains(140));
  EXPECT_TRUE(set.insert(501, owner));
  EXPECT_TRUE(set.slot_holds(40, 501));

  // A freed slot 0 is taken first.
  owner.dead.insert(100);
  EXPECT_TRUE(set.insert(502, owner));
  EXPECT_TRUE(set.slot_holds(0, 502));
}

TEST(SourceProgramFault, DebugTexts) {
  EXPECT_EQ(debug_text(SourceProgramFault::EventCapacity), "EventCapacity");
  EXPECT_EQ(debug_text(SourceProgramFault::ExternalCommand), "ExternalCommand");
  EXPECT_EQ(debug_text(SourceProgramFault::CursorCommit), "CursorCommit");
}

}  // namespace
}  // namespace dsp
