// The undo history's limits: entries and bytes, eviction order and the redo
// stack's life.

#include "ludmark/domain/undo_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ludmark::UndoHistory;
using Snapshot = UndoHistory::Snapshot;

// Drives a history of two stacks through record, undo and redo, and checks which snapshots remain
// and how many bytes they are charged. A snapshot is a project told apart by its name, and its
// charge is any number the test picks, so limits are reached without large projects. undo and redo
// take the current state with its charge, put it on the opposite stack and return the entry they
// remove; record adds to the undo stack and empties the redo stack. Both stacks draw on one byte
// budget.
Snapshot state(const char* name) {
  ludmark::Project p;
  p.name = name;
  return std::make_shared<const ludmark::ProjectState>(p);
}

// Index 0 is the oldest entry, so the names run from oldest to newest.
std::vector<std::string> undo_names(const UndoHistory& h) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < h.undo_size(); ++i) names.push_back(h.undo_at(i)->project().name);
  return names;
}
std::vector<std::string> redo_names(const UndoHistory& h) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < h.redo_size(); ++i) names.push_back(h.redo_at(i)->project().name);
  return names;
}

TEST(UndoHistory, RecordKeepsWithinEntriesAndBytes) {
  struct Case {
    const char* what;
    std::uint64_t max_entries, budget;
    std::vector<std::uint64_t> charges;  // one record each, named a, b, c…
    std::vector<std::string> kept;
    std::uint64_t bytes;
  };
  // In the last row 4 + 4 + 4 = 12 exceeds 10, so a goes and 8 bytes stay. A charge of 101 can
  // never fit a budget of 100, so that record empties the history, the earlier 10 bytes included.
  const Case cases[] = {
      {"switched off", 0, 100, {1}, {}, 0},
      {"charge equal to the budget", 10, 100, {100}, {"a"}, 100},
      {"one byte more clears", 10, 100, {10, 101}, {}, 0},
      {"two newest of three", 2, 100, {1, 2, 3}, {"b", "c"}, 5},
      {"budget evicts oldest", 10, 10, {4, 4, 4}, {"b", "c"}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UndoHistory h(c.max_entries, c.budget);
    std::string name = "a";
    for (std::uint64_t charge : c.charges) {
      h.record(state(name.c_str()), charge);
      ++name[0];
    }
    EXPECT_EQ(undo_names(h), c.kept);
    EXPECT_EQ(h.bytes_in_use(), c.bytes);
  }
}

TEST(UndoHistory, UndoAndRedoMoveOneEntryBetweenTheStacks) {
  UndoHistory h(10, 1000);
  h.record(state("a"), 1);
  h.record(state("b"), 2);
  Snapshot back = h.undo(state("c"), 3);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->project().name, "b");
  EXPECT_EQ(undo_names(h), std::vector<std::string>{"a"});
  EXPECT_EQ(redo_names(h), std::vector<std::string>{"c"});
  // b leaves with its 2 bytes and c enters with 3, so a's 1 + 3 = 4.
  EXPECT_EQ(h.bytes_in_use(), 4u);

  Snapshot forward = h.redo(back, 2);
  ASSERT_TRUE(forward);
  EXPECT_EQ(forward->project().name, "c");
  EXPECT_EQ(undo_names(h), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(redo_names(h).empty());

  // An edit after an undo leaves nothing to redo.
  ASSERT_TRUE(h.undo(forward, 3));
  h.record(state("d"), 1);
  EXPECT_TRUE(redo_names(h).empty());
  EXPECT_EQ(undo_names(h), (std::vector<std::string>{"a", "d"}));
  // Emptying the redo stack also frees c's 3 bytes, which leaves a and d with 1 each.
  EXPECT_EQ(h.bytes_in_use(), 2u);
  EXPECT_FALSE(h.redo(state("e"), 1));
}

TEST(UndoHistory, NothingToUndoLeavesTheRedoStack) {
  UndoHistory h(10, 1000);
  h.record(state("a"), 1);
  ASSERT_TRUE(h.undo(state("b"), 1));
  EXPECT_FALSE(h.undo(state("a"), 1));
  // The failed undo must not push the state it was given: redo still holds b alone.
  EXPECT_EQ(redo_names(h), std::vector<std::string>{"b"});

  UndoHistory off(0, 1000);
  off.record(state("a"), 1);
  EXPECT_FALSE(off.undo(state("b"), 1));
  EXPECT_EQ(off.undo_size() + off.redo_size(), 0u);
}

TEST(UndoHistory, WithTheUndoStackEmptyTheOldestRedoEntriesGoFirst) {
  UndoHistory h(10, 10);
  h.record(state("a"), 3);
  h.record(state("b"), 3);
  ASSERT_TRUE(h.undo(state("c"), 3));  // undo [a], redo [c], 6 bytes
  // Undoing the last step charges 8 more to the redo stack; the undo stack is
  // empty, so the oldest redo entry gives way.
  ASSERT_TRUE(h.undo(state("d"), 8));
  EXPECT_TRUE(undo_names(h).empty());
  EXPECT_EQ(redo_names(h), std::vector<std::string>{"d"});
  // c's 3 bytes and d's 8 would make 11, over the budget of 10; without c, 8 remain.
  EXPECT_EQ(h.bytes_in_use(), 8u);
}

TEST(UndoHistory, AByteCountThatWouldWrapRestartsTheHistory) {
  UndoHistory h(10, UINT64_MAX);
  h.record(state("a"), UINT64_MAX - 1);
  // The sum would wrap to 3 in 64 bits and look well within the budget, so a plain comparison
  // would keep both entries.
  h.record(state("b"), 5);
  EXPECT_EQ(undo_names(h), std::vector<std::string>{"b"});
  EXPECT_EQ(h.bytes_in_use(), 5u);
}

}  // namespace
