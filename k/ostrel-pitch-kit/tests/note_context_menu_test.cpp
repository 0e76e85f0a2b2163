// The note context menu through scripted input: which notes its commands target, which
// rows are disabled, and what the octave rows send.

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// Clicks through the note context menu on a three-note canvas and checks the events its rows send.
// MenuRig holds the input, the view and the gathered events. A test adjusts the input, runs a
// frame, opens the menu on a note, picks a row by its label and then reads the events of one type.
// Notes are addressed by index from 0 while ids count from 1, so index 1 is note 2.
CanvasNote note(NoteId id, double start, double end, float pitch) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  n.level = 0.6f;
  return n;
}

struct MenuRig {
  testing::CanvasFrame f{{800.0f, 500.0f}};
  CanvasInput input;
  CanvasView view;
  CanvasEvents events;

  MenuRig() {
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 10.0;
    input.notes = {note(1, 1.0, 2.0, 60.0f), note(2, 2.5, 3.5, 62.0f), note(3, 4.0, 5.0, 64.0f)};
    frame();
    frame();
  }
  void frame() {
    f.step([&](ui::Ui& ui) {
      CanvasResponse out = PitchCanvas::show(input, ui, view);
      for (CanvasEvent& e : out.events) events.push_back(std::move(e));
    });
  }
  // Builds the layout from the current grid, time range and row height, so the point follows
  // scrolling and zooming. A frame must have run first, or there is no grid widget to read.
  ui::Vec2 centre_of(std::size_t i) {
    const auto grid = f.h.widget(input.base_id.with("grid"));
    const TimeView::Range r = view.time.visible_range(input.total);
    const CanvasLayout l = CanvasLayout::over(grid->rect, r.start, r.window, view.row_height);
    return note_blob_rect(input.notes[i], l, view.drag, input.scale).rect.center();
  }
  void open_on(std::size_t i) {
    f.h.click_at(centre_of(i), ui::PointerButton::secondary);
    frame();
    frame();
  }
  const ui::AccessNode* row(const std::string& label) { return f.h.access_node_by_label(label); }
  void choose(const std::string& label) {
    const ui::AccessNode* n = row(label);
    ASSERT_TRUE(n) << label;
    // Drops what earlier frames sent, so of() returns just the events of this choice.
    events.clear();
    f.h.click_at(n->bounds.center());
    frame();
  }
  template <class T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const CanvasEvent& e : events)
      if (const T* t = e.get<T>()) out.push_back(*t);
    return out;
  }
};

TEST(NoteContextMenu, TargetsTheNoteOrTheSelection) {
  // Note 2 is outside the selection {1, 3}, so it is deleted alone; note 1 is inside, so both
  // selected notes go.
  struct Case {
    std::size_t note;
    std::vector<NoteId> want;
  } cases[] = {{1, {2}}, {0, {1, 3}}};
  for (const Case& c : cases) {
    MenuRig r;
    r.input.selection = {1, 3};
    r.frame();
    r.open_on(c.note);
    ASSERT_TRUE(r.view.menu_target);
    r.choose("Delete Note");
    const auto del = r.of<CanvasEvent::DeleteNotes>();
    ASSERT_EQ(del.size(), 1u) << c.note;
    EXPECT_EQ(del[0].ids, c.want);
    EXPECT_EQ(r.events.size(), 1u);  // one event per row
  }
}

TEST(NoteContextMenu, GlueNeedsANextNoteAndPasteSomethingToPaste) {
  for (bool paste : {false, true}) {
    MenuRig r;
    r.input.paste_available = paste;
    r.frame();
    // Index 2 is the last note, which has none after it to merge with.
    r.open_on(2);
    ASSERT_TRUE(r.row("Merge with Next Note"));
    EXPECT_FALSE(r.row("Merge with Next Note")->enabled);
    EXPECT_EQ(r.row("Paste Note Settings")->enabled, paste);
    EXPECT_TRUE(r.row("Snap to Scale")->enabled);
  }
  MenuRig r;
  r.open_on(0);
  EXPECT_TRUE(r.row("Merge with Next Note")->enabled);
  r.choose("Merge with Next Note");
  const auto glue = r.of<CanvasEvent::GlueNotes>();
  ASSERT_EQ(glue.size(), 1u);
  EXPECT_EQ(glue[0].id, 1u);
  EXPECT_EQ(glue[0].next, 2u);
}

TEST(NoteContextMenu, OctaveRowsStayWithinTheRows) {
  // 90 + 12 = 102 is held at 96 and 30 - 12 = 18 at 24, while 60 + 12 = 72 fits.
  struct Case {
    float pitch;
    const char* row;
    float want;
  } cases[] = {{90.0f, "Shift +1 Octave", 96.0f},
               {30.0f, "Shift \u22121 Octave", 24.0f},
               {60.0f, "Shift +1 Octave", 72.0f}};
  for (const Case& c : cases) {
    MenuRig r;
    // Opened while the note is still at 62, so the click does not depend on the pitch of the case.
    r.open_on(1);
    r.input.notes[1].target_pitch = c.pitch;  // the menu reads the notes when a row is chosen
    r.choose(c.row);
    const auto set = r.of<CanvasEvent::SetPitches>();
    ASSERT_EQ(set.size(), 1u) << c.pitch;
    EXPECT_TRUE(set[0].final);
    EXPECT_EQ(set[0].pitches, (std::vector<NotePitch>{{2, c.want}}));
  }
}

TEST(NoteContextMenu, NoMenuOnAReadOnlyCanvas) {
  MenuRig r;
  r.input.editable = false;
  r.frame();
  r.open_on(1);
  // A null node means that no row with this label was built.
  EXPECT_FALSE(r.row("Delete Note"));
}

}  // namespace
}  // namespace ostrel::pitch
