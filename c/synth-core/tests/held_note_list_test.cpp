/*
 * Drives a held-note list through its public calls: press and release change it, select picks the
 * entry that should sound, and count and at expose the stored order. Entries stay in press order,
 * so index 0 is the oldest and a re-press goes to the end. A release drops the entry unless the
 * pedal or a latch keeps it; kept entries leave later through purge or release_latch.
 */
#include "synth/held_note_list.h"

#include <gtest/gtest.h>

namespace synth {
namespace {

using List = HeldNoteList<int>;

HeldNotePayload note_payload(std::uint8_t n) {
  return HeldNotePayload{0, {}, 0.0f, 1.0f, n};
}
// Keys the entry by its note, so a second press of that note meets the first entry; press_id can
// hold many entries on one note.
bool press(List& l, std::uint8_t n) {
  return l.press(NoteIdentity::by_note(n), note_payload(n), 0);
}
bool press_id(List& l, std::uint64_t id, std::uint8_t n) {
  return l.press(NoteIdentity::identified(id), note_payload(n), 0);
}
int sounding(const List& l, std::uint8_t priority) {
  const auto c = l.select(priority);
  return c ? c->entry.payload.note : -1;
}

TEST(HeldNoteList, PriorityAfterReleasingTheTopNote) {
  struct Case {
    std::uint8_t priority;
    int expected;
  };
  // Once 67 is gone, 64 is both the newest and the highest note, so priorities 0 and 1 agree;
  // priority 2 takes the lowest, 60.
  for (const Case c : {Case{0, 64}, Case{1, 64}, Case{2, 60}}) {
    List l;
    press(l, 60);
    press(l, 64);
    press(l, 67);
    ASSERT_TRUE(l.release(NoteIdentity::by_note(67), false, 0, 0));
    EXPECT_EQ(sounding(l, c.priority), c.expected) << int(c.priority);
  }
}

TEST(HeldNoteList, RepressMovesToNewestAndKeepsOneEntry) {
  List l;
  press(l, 60);
  press(l, 62);
  press(l, 60);
  EXPECT_EQ(l.count(), 2u);
  EXPECT_EQ(l.at(1).payload.note, 60);
  EXPECT_EQ(sounding(l, 0), 60);
}

TEST(HeldNoteList, PedalAndLatchKeepReleasedNotes) {
  List l;
  press(l, 60);
  l.release(NoteIdentity::by_note(60), true, 0, 0);
  EXPECT_EQ(l.count(), 1u);
  EXPECT_FALSE(l.at(0).held);
  l.purge();
  EXPECT_EQ(l.count(), 0u);

  press(l, 61);
  press(l, 62);
  l.release(NoteIdentity::by_note(61), false, 1, 7);
  l.release(NoteIdentity::by_note(62), false, 1, 8);
  l.purge();
  EXPECT_EQ(l.count(), 2u);
  l.release_latch(7, true);  // pedal down: the latch goes, the entry stays
  EXPECT_EQ(l.count(), 2u);
  EXPECT_EQ(l.at(0).latched, 0);
  // With the pedal up, clearing latch 8 removes note 62. Note 61 outlived its own latch because
  // that one was cleared with the pedal down.
  l.release_latch(8, false);
  ASSERT_EQ(l.count(), 1u);
  EXPECT_EQ(l.at(0).payload.note, 61);
  EXPECT_FALSE(l.release(NoteIdentity::by_note(99), false, 0, 0));
  EXPECT_TRUE(l.release(NoteIdentity::by_note(61), false, 0, 0));  // not held: no change
  EXPECT_EQ(l.count(), 1u);
}

TEST(HeldNoteList, HeldKeyWinsOverSustainedNotes) {
  for (std::uint8_t priority : {0, 1, 2}) {
    List l;
    press(l, 50);
    press(l, 70);
    press(l, 40);
    press(l, 60);
    for (std::uint8_t n : {50, 70, 40}) l.release(NoteIdentity::by_note(n), true, 0, 0);
    // 60 is neither the highest nor the lowest note, so priorities 1 and 2 can return it only by
    // ranking held keys first.
    const auto c = l.select(priority);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->entry.payload.note, 60);
    EXPECT_TRUE(c->key_held);
  }
  List l;
  press(l, 50);
  press(l, 70);
  for (std::uint8_t n : {50, 70}) l.release(NoteIdentity::by_note(n), true, 0, 0);
  EXPECT_EQ(sounding(l, 1), 70);
  EXPECT_FALSE(l.select(1)->key_held);
  EXPECT_FALSE(List{}.select(0));
}

TEST(HeldNoteList, CapacityAndIdentifiedLimit) {
  List l;
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(press_id(l, 1000 + i, 60));
  EXPECT_FALSE(press_id(l, 2000, 60));
  // 64 identified entries plus 128 keyed by note fill all 192 places.
  for (int i = 0; i < 128; ++i) EXPECT_TRUE(press(l, static_cast<std::uint8_t>(i)));
  EXPECT_EQ(l.count(), 192u);
  // Full: a further identity is refused; a re-press of a held one still moves it.
  List::Entry before = l.at(0);
  EXPECT_FALSE(press_id(l, 3000, 1));
  EXPECT_TRUE(press_id(l, 1000, 1));
  EXPECT_EQ(l.at(191).identity, before.identity);
}

TEST(HeldNoteList, TheHundredNinetyThirdKeyedPressIsRefused) {
  List l;
  for (int i = 0; i < 192; ++i) EXPECT_TRUE(press(l, static_cast<std::uint8_t>(i)));
  EXPECT_FALSE(press(l, 192));
  EXPECT_EQ(l.count(), 192u);
  EXPECT_EQ(l.at(191).payload.note, 191);
}

TEST(HeldNoteListDeath, AnEmptySlotBelowTheCountAborts) {
  List l;
  press(l, 60);
  l.at(0).payload.state = 2;
  EXPECT_DEATH(l.select(0), "occupied");
}

}  // namespace
}  // namespace synth
