// The note context menu's rows for the clicked note and the selection around it.

#include "views/workspace/note_menu.h"

#include <gtest/gtest.h>

namespace brisquel::views {
namespace {

using Event = ostrel::studio::RollEvent;

// The click time is fixed at 5 ms after the note's start, close to its left edge, so a split row
// has to move it inwards. Both merge flags are always true, which leaves the selected count and
// the editable flag to decide the rows.
ostrel::studio::NoteContext note(double start, double end, std::uint64_t selected, bool editable) {
  ostrel::studio::NoteContext c;
  c.note.id = 7;
  c.note.pitch = 60;
  c.note.velocity = 90;
  c.note.start = start;
  c.note.end = end;
  c.selected_count = selected;
  c.time = start + 0.005;
  c.editable = editable;
  c.later_on_pitch = true;
  c.mergeable = true;
  return c;
}

std::vector<std::string> texts(const NoteMenu& m) {
  std::vector<std::string> out;
  for (const NoteMenuRow& r : m.rows)
    if (!r.separator) out.push_back(r.text);
  return out;
}

// The pointer refers into the menu's own rows and is good only while that menu lives. Null means
// that no row has the text, which the tests use to check that a row is absent.
const NoteMenuRow* find(const NoteMenu& m, std::string_view text) {
  for (const NoteMenuRow& r : m.rows)
    if (r.text == text) return &r;
  return nullptr;
}

TEST(NoteMenu, RowsFollowNoteSelectionAndEditing) {
  const NoteMenu one = note_menu_rows(note(1.0, 2.0, 1, true), base::Language::English);
  EXPECT_EQ(one.title, "C4 \u00B7 MIDI 60");
  EXPECT_EQ(texts(one), (std::vector<std::string>{"Audition C4", "Set playhead to note",
                                                  "Split note here", "Merge with next note",
                                                  "Cut", "Copy", "Duplicate", "Delete note"}));
  // The click at 1.005 s is too near the start, so the expected split is 0.02 s into the note, at
  // 1.02.
  EXPECT_EQ(find(one, "Split note here")->events, (std::vector<Event>{Event::split(7, 1.02)}));
  EXPECT_EQ(find(one, "Delete note")->events, (std::vector<Event>{Event::delete_note(7)}));
  EXPECT_TRUE(find(one, "Delete note")->destructive);
  EXPECT_EQ(find(one, "Audition C4")->events, (std::vector<Event>{Event::audition_note(60, 90)}));
  EXPECT_EQ(find(one, "Set playhead to note")->events, (std::vector<Event>{Event::seek(1.0)}));

  // With nothing selected, Cut has to select the clicked note before it cuts. The vectors are
  // compared in order, so swapping the two events fails.
  const NoteMenu none = note_menu_rows(note(1.0, 2.0, 0, true), base::Language::English);
  EXPECT_EQ(find(none, "Cut")->events,
            (std::vector<Event>{Event::select(7), Event::of(Event::Kind::Cut)}));

  // With several notes selected the rows act on the selection instead of note 7, and Copy needs no
  // select event first.
  const NoteMenu many = note_menu_rows(note(1.0, 2.0, 3, true), base::Language::English);
  EXPECT_EQ(many.title, "3 selected notes");
  EXPECT_TRUE(find(many, "Merge selected notes"));
  EXPECT_FALSE(find(many, "Merge with next note"));
  EXPECT_EQ(find(many, "Delete selected notes")->events,
            (std::vector<Event>{Event::delete_selection()}));
  EXPECT_EQ(find(many, "Copy")->events, (std::vector<Event>{Event::of(Event::Kind::Copy)}));

  // A note of 0.04 s gets no split row even when editable.
  EXPECT_FALSE(find(note_menu_rows(note(0.0, 0.04, 1, true), base::Language::English),
                    "Split note here"));
  EXPECT_EQ(texts(note_menu_rows(note(1.0, 2.0, 1, false), base::Language::English)),
            (std::vector<std::string>{"Audition C4", "Set playhead to note"}));
}

}  // namespace
}  // namespace brisquel::views
