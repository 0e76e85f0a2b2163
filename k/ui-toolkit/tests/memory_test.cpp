/*
 * Checks how ids are derived from text, parent and index, and how Memory keeps values under them.
 * The value's type works as part of the key, so one id can hold several entries side by side. The
 * tests share no state, since those that store values build a Memory of their own.
 */
#include "ui/memory.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/id.h"

namespace ui {
namespace {

TEST(Id, DerivationsDependOnParentTextAndIndex) {
  const Id root = Id::from("root");
  EXPECT_EQ(Id::from("ostrel-theme"), Id::from("ostrel-theme"));
  EXPECT_NE(Id::from("a"), Id::from("b"));
  EXPECT_EQ(root.with("popup"), root.with("popup"));
  EXPECT_NE(root.with("popup"), Id::from("x").with("popup"));
  EXPECT_NE(root.with("row", 0), root.with("row", 1));
  // Index 0 still counts as an index, so the first row of a loop does not share an id with an
  // unindexed "row".
  EXPECT_NE(root.with("row", 0), root.with("row"));
  EXPECT_NE(root.with("popup"), Id::from("popup"));
  EXPECT_FALSE(Id::from("").is_null());
}

struct Pair {
  float a = 0;
  std::string b;
};

TEST(Memory, ValueWrittenAsOneTypeIsNotFoundAsAnother) {
  Memory m;
  const Id id = Id::from("key");
  m.write<std::uint64_t>(id, 7);
  EXPECT_FALSE(m.read<float>(id).has_value());
  EXPECT_FALSE(m.read<std::uint32_t>(id).has_value());
  EXPECT_EQ(m.read<std::uint64_t>(id), 7u);
  m.write<float>(id, 2.5f);  // a second entry beside the first
  EXPECT_EQ(m.read<float>(id), 2.5f);
  EXPECT_EQ(m.read<std::uint64_t>(id), 7u);
  EXPECT_EQ(m.read_or<bool>(id, false), false);
}

TEST(Memory, TakeReturnsTheValueOnce) {
  Memory m;
  const Id id = Id::from("decision");
  m.write<Pair>(id, Pair{1.5f, "yes"});
  auto first = m.take<Pair>(id);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->b, "yes");
  EXPECT_FALSE(m.take<Pair>(id).has_value());
  EXPECT_FALSE(m.read<Pair>(id).has_value());
}

TEST(Memory, ReadsAreCopiesAndWritesReplace) {
  Memory m;
  const Id id = Id::from("k");
  m.write<Pair>(id, Pair{1.0f, "one"});
  auto copy = *m.read<Pair>(id);
  copy.b = "changed";
  EXPECT_EQ(m.read<Pair>(id)->b, "one");
  // Unlike read, this hands out a reference into the store, so assigning to a changes the entry
  // itself.
  m.get_or_insert<Pair>(id, {}).a = 3.0f;
  EXPECT_EQ(m.read<Pair>(id)->a, 3.0f);
  m.remove<Pair>(id);
  EXPECT_FALSE(m.contains<Pair>(id));
}

TEST(Memory, IdleEntriesAreDroppedOnlyWhenAsked) {
  Memory m;
  m.set_pass(1);
  m.write<int>(Id::from("old"), 1);
  m.write<int>(Id::from("kept"), 2);
  m.set_pass(10);
  // Reading counts as use: "kept" is now last used in pass 10, while "old" stays at pass 1. With a
  // limit of 5, "old" has been idle for 9 passes and goes.
  m.read<int>(Id::from("kept"));
  m.drop_idle(0);
  EXPECT_EQ(m.size(), 2u);
  m.drop_idle(5);
  EXPECT_FALSE(m.contains<int>(Id::from("old")));
  EXPECT_TRUE(m.contains<int>(Id::from("kept")));
}

}  // namespace
}  // namespace ui
