// The timeline's gestures as a user makes them, through scripted harness frames: the
// commands each one pushes, in order. Drag steps are also driven directly where the
// toolkit's drag threshold would turn a small movement into a click.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ui/accessibility.h"
#include "views/timeline/canvas_rig.h"
#include "views/timeline/interact.h"
#include "views/timeline/notes.h"

namespace grumbolt {
namespace {

using testing::CanvasRig;
using testing::input_with;
using testing::kCanvas;
using testing::note_at;

// Empty session: 16000 ms over 800 points, 20 ms a point; strings from y 24 to 285.
float x_of(std::uint64_t ms) {
  // 54 is the x of time 0, just right of the gutter: 2520 ms gives 54 + 126 = 180. This holds only
  // at zoom 1 and scroll 0, so a test that zooms must ask the layout where a time lies.
  return 54.0f + static_cast<float>(ms) / 20.0f;
}
constexpr float kTopRowY = 50.0f;
constexpr float kBottomRowY = 252.0f;

// The first click gets its own frame, whose commands are dropped. The second is only queued: the
// caller runs the frame that handles it and so receives just that frame's commands.
void double_click(CanvasRig& rig, ui::Vec2 at) {
  rig.harness.click_at(at);
  rig.frame();
  rig.harness.click_at(at);
}

// The result refers into the vector, so a caller that passes a temporary must copy it within the
// same statement.
template <class T>
const T& only(const std::vector<EditorCommand>& commands) {
  // EXPECT, because gtest's fatal macros cannot be used in a function that returns a value. On an
  // empty list at() throws, and std::get throws on another command type, so the test still fails.
  EXPECT_EQ(commands.size(), 1u);
  return std::get<T>(commands.at(0));
}

TEST(TimelineGestures, DoubleClickOnAnEmptyRowAddsANoteOnTheGrid) {
  struct Case {
    BassGrid grid;
    bool snap;
    float x;
    std::uint64_t start, duration;
  };
  // 2520 ms is nearest to 2500 on both grids. A sixteenth step is 125 ms, which is raised to the
  // 180 ms minimum. With snap off the start stays at 2520, while the length is still the grid's
  // 250 ms.
  const Case cases[] = {
      {BassGrid::Eighth, true, x_of(2520), 2500, 250},     // snapped, one step long
      {BassGrid::Sixteenth, true, x_of(2520), 2500, 180},  // a step below 180 ms
      {BassGrid::Eighth, false, x_of(2520), 2520, 250},
  };
  for (const Case& c : cases) {
    CanvasRig rig;
    rig.input.grid = c.grid;
    rig.input.snap = c.snap;
    double_click(rig, {c.x, kTopRowY});
    const auto added = only<edit::AddNote>(rig.frame());
    EXPECT_EQ(added.fret, 0);
    EXPECT_EQ(added.string, 0u);
    EXPECT_EQ(added.start_ms, c.start);
    EXPECT_EQ(added.duration_ms, c.duration);
  }
}

TEST(TimelineGestures, ClicksSeekSelectAndAuditionByPlace) {
  CanvasRig rig;
  rig.input = input_with({note_at("a", 1000, 2000, 0, 5)});
  // No note has the id b. It tells the two clicks on the note apart: a plain one replaces it with
  // a, a ctrl-click keeps it and adds a.
  rig.selection = {"b"};
  struct Case {
    ui::Vec2 at;
    ui::Modifiers mods;
    std::vector<EditorCommand> expected;
  };
  const ui::Modifiers ctrl{false, true, false, false, true};
  // The commands are not applied to the rig: the ctrl case still starts from b alone, although the
  // case before it pushed a selection of a.
  const Case cases[] = {
      {{x_of(4000), 10.0f}, {}, {edit::Seek{4000}}},  // the bar lane
      {{x_of(6000), kBottomRowY}, {}, {edit::ClearSelection{}, edit::Seek{6000}}},
      {{x_of(1500), kTopRowY}, {}, {edit::SetSelection{{"a"}}, edit::AuditionPitch{90, 48}}},
      {{x_of(1500), kTopRowY}, ctrl, {edit::SetSelection{{"a", "b"}}, edit::AuditionPitch{90, 48}}},
      {{27.0f, kBottomRowY}, {}, {edit::AuditionPitch{108, 28}}},  // the low E badge
  };
  for (const Case& c : cases) {
    rig.harness.set_modifiers(c.mods);
    rig.harness.click_at(c.at);
    const std::vector<EditorCommand> out = rig.frame();
    ASSERT_EQ(out.size(), c.expected.size()) << c.at.x << "," << c.at.y;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].index(), c.expected[i].index());
    // The payload checks rely on the order in the table: a seek or an audition stands last, a
    // selection first. Of an audition only the pitch is compared.
    if (const auto* seek = std::get_if<edit::Seek>(&out.back())) {
      EXPECT_EQ(seek->ms, std::get<edit::Seek>(c.expected.back()).ms);
    }
    if (const auto* sel = std::get_if<edit::SetSelection>(&out.front())) {
      EXPECT_EQ(sel->ids, std::get<edit::SetSelection>(c.expected.front()).ids);
    }
    if (const auto* a = std::get_if<edit::AuditionPitch>(&out.back())) {
      EXPECT_EQ(a->pitch, std::get<edit::AuditionPitch>(c.expected.back()).pitch);
    }
    rig.frame();  // lets the double-click time pass between cases
    // The third and fourth cases press the same point, so without this second the ctrl-click could
    // pass for the second half of a double click.
    rig.harness.advance(1.0);
  }
}

TEST(TimelineGestures, NavigationClickCentresTheThumbOnThePointer) {
  CanvasRig rig;
  rig.input.zoom = 4.0f;  // a thumb a quarter of the lane wide
  const TimelineLayout l = rig.layout();
  // The thumb lies at the left end, so this press is off it. About three quarters along the lane,
  // a quarter-wide thumb can still be centred without meeting the lane's end.
  const float x = l.nav_inner().center().x + 200.0f;
  rig.harness.click_at({x, l.nav_lane.center().y});
  const auto scroll = only<edit::SetScroll>(rig.frame());
  // The canvas only pushes the command; the test applies it itself and reads the thumb from a
  // fresh layout. One ms of scroll is about 0.05 points of the lane, hence the tolerance.
  rig.input.scroll_ms = scroll.ms;
  EXPECT_NEAR(rig.layout().nav_thumb_rect().center().x, x, 0.1f);
}

TEST(TimelineGestures, DraggingNotesStopsAtTheStartAndTheLastString) {
  CanvasRig rig;
  rig.input = input_with({note_at("a", 1000, 1500, 0), note_at("low", 3000, 3500, 3)});
  rig.harness.move_to({x_of(1200), kTopRowY});
  rig.frame();
  rig.harness.press();
  rig.frame();
  // The pointer goes from x 114 to 24 in steps of 30, which is 90 points or 1800 ms to the left.
  // The note starts at 1000 ms, so the move is held at -1000.
  for (float x = x_of(1200); x > 0.0f; x -= 30.0f) {
    rig.harness.move_to({x, kTopRowY});
    rig.frame();
  }
  rig.harness.release();
  const auto moved = only<edit::MoveNotesByString>(rig.frame());
  EXPECT_EQ(moved.delta_ms, -1000);
  EXPECT_EQ(moved.strings, 0);

  // Downwards from the lowest row the string offset stays 0.
  rig.selection = {"low"};
  // From here the three drag steps are called directly and write to out. The note is already
  // selected, so beginning the drag pushes no selection and out can stay empty.
  const TimelineLayout l = rig.layout();
  std::vector<EditorCommand> out;
  const TimelineFrame f{rig.input, rig.selection, Locale::En, true};
  const GestureContext g{l, f, rig.interaction, out, {}};
  begin_timeline_drag(g, {x_of(3200), kBottomRowY});
  ASSERT_TRUE(std::holds_alternative<timeline_drag::MoveNotes>(rig.interaction.drag));
  // y 312 is below the last row, which ends at 285, and there is no string further down to move
  // to.
  update_timeline_drag(g, {x_of(3200), kBottomRowY + 60.0f}, 125.0);
  EXPECT_EQ(std::get<timeline_drag::MoveNotes>(rig.interaction.drag).ds_strings, 0);
  finish_timeline_drag(g);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(rig.interaction.busy());
}

TEST(TimelineGestures, NoteFlickedBetweenTwoFramesStillMoves) {
  CanvasRig rig;
  rig.input = input_with({note_at("a", 1000, 1500, 0)});
  rig.harness.move_to({x_of(1200), kTopRowY});
  rig.frame();
  // Only the button records arrive, both in one frame: the toolkit sees a click.
  rig.harness.press();
  // The release carries the new position itself, with no move event before it. The raw distance is
  // 2210 - 1200 = 1010 ms, and the note lands on 2000 ms, 1000 from its start.
  rig.harness.push(
      ui::Event::pointer_button({x_of(2210), kTopRowY}, ui::PointerButton::primary, false));
  const std::vector<EditorCommand> out = rig.frame();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<edit::SetSelection>(out[0]).ids, EditorSelection{"a"});
  const auto& moved = std::get<edit::MoveNotesByString>(out[1]);
  EXPECT_EQ(moved.delta_ms, 1000);  // on the sixteenth grid
  EXPECT_EQ(moved.strings, 0);
  EXPECT_FALSE(rig.interaction.busy());
}

TEST(TimelineGestures, SmallMarqueeIsAClickAndAResizeThatEndsWhereItBeganPushesNothing) {
  CanvasRig rig;
  rig.input = input_with({note_at("a", 1000, 2000, 0)});
  const TimelineLayout l = rig.layout();
  const TimelineFrame f{rig.input, rig.selection, Locale::En, true};
  std::vector<EditorCommand> out;
  const GestureContext g{l, f, rig.interaction, out, {}};
  // Three points each way is too small for a marquee and counts as a click on an empty row. The
  // seek goes to where the drag ended, unsnapped: 3 points are 60 ms, hence 6060.
  begin_timeline_drag(g, {x_of(6000), kBottomRowY});
  update_timeline_drag(g, {x_of(6000) + 3.0f, kBottomRowY + 3.0f}, 125.0);
  finish_timeline_drag(g);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<edit::ClearSelection>(out[0]));
  EXPECT_EQ(std::get<edit::Seek>(out[1]).ms, 6060u);

  // A marquee over the note selects it.
  out.clear();
  // The rectangle ends at 1100 ms and covers only the first 100 ms of the note, so touching a note
  // is enough; it need not be enclosed.
  begin_timeline_drag(g, {x_of(500), 30.0f});
  update_timeline_drag(g, {x_of(1100), kTopRowY + 20.0f}, 125.0);
  finish_timeline_drag(g);
  EXPECT_EQ(only<edit::SetSelection>(out).ids, EditorSelection{"a"});

  out.clear();
  const ui::Vec2 handle{l.note_rect(f.input.notes[0]).max.x - 2.0f, kTopRowY};
  begin_timeline_drag(g, handle);
  ASSERT_TRUE(std::holds_alternative<timeline_drag::ResizeNote>(rig.interaction.drag));
  update_timeline_drag(g, handle, 125.0);
  finish_timeline_drag(g);
  // The one command is the selection made by the press, because rig.selection never took in the
  // earlier ones. The unchanged end adds no resize command.
  EXPECT_EQ(only<edit::SetSelection>(out).ids, EditorSelection{"a"});

  // Never shorter than 25 ms.
  out.clear();
  // x 0 lies far left of the note's start at 1000 ms, so the end is held at 1000 + 25 = 1025. The
  // value is read from the drag still under way, before any finish.
  begin_timeline_drag(g, handle);
  update_timeline_drag(g, {0.0f, kTopRowY}, 125.0);
  EXPECT_EQ(std::get<timeline_drag::ResizeNote>(rig.interaction.drag).new_end_ms, 1025u);
}

TEST(TimelineGestures, RightClickSelectsAnUnselectedNoteAloneAndOpensItsMenu) {
  const ui::Id menu = ui::Id::from(kNoteContextMenuId);
  struct Case {
    EditorSelection selection;
    bool selects;
  };
  const Case cases[] = {{{"b"}, true}, {{"a", "b"}, false}};
  for (const Case& c : cases) {
    CanvasRig rig;
    rig.input = input_with({note_at("a", 1000, 2000, 0), note_at("b", 4000, 5000, 1)});
    rig.selection = c.selection;
    rig.harness.click_at({x_of(1500), kTopRowY}, ui::PointerButton::secondary);
    const std::vector<EditorCommand> out = rig.frame();
    if (c.selects) {
      EXPECT_EQ(only<edit::SetSelection>(out).ids, EditorSelection{"a"});
    } else {
      EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(rig.harness.ctx().is_popup_open(menu));
    EXPECT_EQ(rig.interaction.menu_note, "a");
  }
}

TEST(TimelineGestures, MenuRowsPushTheirCommandAndClose) {
  struct Case {
    std::string label;
    std::size_t variant;
  };
  const Case cases[] = {
      {"Audition Note", EditorCommand{edit::AuditionPitch{}}.index()},
      {"Switch Same-Pitch String", EditorCommand{edit::SwitchString{}}.index()},
      {"Slap", EditorCommand{edit::SetTechnique{}}.index()},
      {"Duplicate", EditorCommand{edit::DuplicateNotes{}}.index()},
      {"Delete", EditorCommand{edit::DeleteNotes{}}.index()},
  };
  for (const Case& c : cases) {
    CanvasRig rig;
    rig.harness.ctx().enable_accessibility(true);
    rig.input = input_with({note_at("a", 1000, 2000, 0)});
    rig.selection = {"a"};
    rig.harness.click_at({x_of(1500), kTopRowY}, ui::PointerButton::secondary);
    // The first frame handles the click and opens the menu; the others give it time to be laid
    // out, so that the row's bounds have settled when they are read.
    rig.frame();
    rig.frame();
    rig.frame();
    const ui::AccessNode* row = rig.harness.access_node_by_label(c.label);
    ASSERT_NE(row, nullptr) << c.label;
    rig.harness.click_at(row->bounds.center());
    const std::vector<EditorCommand> out = rig.frame();
    ASSERT_EQ(out.size(), 1u) << c.label;
    EXPECT_EQ(out[0].index(), c.variant) << c.label;
    if (const auto* technique = std::get_if<edit::SetTechnique>(&out[0])) {
      EXPECT_EQ(technique->technique, 5);
    }
    // The remembered note is cleared in the frame of the click; the popup is checked one frame
    // later.
    EXPECT_FALSE(rig.interaction.menu_note.has_value());
    rig.frame();
    EXPECT_FALSE(rig.harness.ctx().is_popup_open(ui::Id::from(kNoteContextMenuId)));
  }
}

TEST(TimelineGestures, MenuClosesWhenItsNoteVanishes) {
  CanvasRig rig;
  rig.input = input_with({note_at("a", 1000, 2000, 0)});
  rig.harness.click_at({x_of(1500), kTopRowY}, ui::PointerButton::secondary);
  rig.frame();
  rig.frame();
  ASSERT_TRUE(rig.harness.ctx().is_popup_open(ui::Id::from(kNoteContextMenuId)));
  // The menu's note is taken out of the input while the menu is open. A single frame must both
  // forget it and close the popup.
  rig.input.notes.clear();
  rig.frame();
  EXPECT_FALSE(rig.interaction.menu_note.has_value());
  EXPECT_FALSE(rig.harness.ctx().is_popup_open(ui::Id::from(kNoteContextMenuId)));
}

TEST(TimelineGestures, HoverMarksTheNoteAndPicksTheCursorByPlace) {
  CanvasRig rig;
  rig.input = input_with({note_at("a", 1000, 2000, 0)});
  const TimelineLayout l = rig.layout();
  const ui::Rect note = l.note_rect(rig.input.notes[0]);
  struct Case {
    ui::Vec2 at;
    ui::CursorIcon cursor;
    bool on_note;
  };
  // One rig runs through all the places, so the cases off the note also show that hovered_note is
  // cleared once the pointer leaves it.
  const Case cases[] = {
      {{x_of(1200), kTopRowY}, ui::CursorIcon::grab, true},
      {{note.max.x - 3.0f, kTopRowY}, ui::CursorIcon::resize_horizontal, true},
      {{x_of(5000), l.nav_lane.center().y}, ui::CursorIcon::grab, false},
      {{x_of(5000), 10.0f}, ui::CursorIcon::pointing_hand, false},
      {{27.0f, kBottomRowY}, ui::CursorIcon::pointing_hand, false},  // a string badge
      {{27.0f, 10.0f}, ui::CursorIcon::default_, false},             // the BAR label
      {{x_of(5000), kBottomRowY}, ui::CursorIcon::default_, false},
  };
  for (const Case& c : cases) {
    rig.harness.move_to(c.at);
    rig.frame();
    EXPECT_EQ(rig.harness.output().platform.cursor_icon, c.cursor) << c.at.x << "," << c.at.y;
    EXPECT_EQ(rig.interaction.hovered_note.has_value(), c.on_note);
  }
}

TEST(TimelineGestures, DragStartsByPlaceAndButton) {
  CanvasRig rig;
  rig.input = input_with({note_at("a", 1000, 2000, 0)});
  // The view is then 4000 ms over 800 points, 5 ms a point, and x_of gives merely a position:
  // x_of(300) is x 69, which now stands for 75 ms.
  rig.input.zoom = 4.0f;  // a quarter-wide thumb at the start of the lane
  const TimelineLayout l = rig.layout();
  const ui::Rect thumb = l.nav_thumb_rect();
  const TimelineFrame f{rig.input, rig.selection, Locale::En, true};
  std::vector<EditorCommand> out;
  const ui::Modifiers alt{true, false, false, false, false};
  // No drag is finished between calls, so each begin must replace the drag left by the one before.
  // out is cleared so that at(0) is the first command of this press.
  const auto begin = [&](ui::Vec2 p, ui::Modifiers m) {
    out.clear();
    begin_timeline_drag({l, f, rig.interaction, out, m}, p);
    return rig.interaction.drag.index();
  };
  using namespace timeline_drag;
  EXPECT_EQ(begin({thumb.min.x + 10.0f, thumb.center().y}, {}), TimelineDrag{NavThumb{}}.index());
  EXPECT_FLOAT_EQ(std::get<NavThumb>(rig.interaction.drag).grab_offset_x, 10.0f);
  EXPECT_TRUE(out.empty());
  // Off the thumb the view jumps at once, the thumb centred on the press.
  begin({thumb.max.x + 200.0f, thumb.center().y}, {});
  EXPECT_FLOAT_EQ(std::get<NavThumb>(rig.interaction.drag).grab_offset_x, thumb.width() / 2.0f);
  EXPECT_EQ(std::get<edit::SetScroll>(out.at(0)).ms,
            l.nav_x_to_start(thumb.max.x + 200.0f - thumb.width() / 2.0f));
  const float on_note = l.ms_to_x(1500.0);
  EXPECT_EQ(begin({on_note, kTopRowY}, alt),
            TimelineDrag{Pan{}}.index());                            // alt pans, even over notes
  EXPECT_EQ(begin({20.0f, kTopRowY}, alt), TimelineDrag{}.index());  // but not in the gutter
  EXPECT_EQ(begin({x_of(300), 10.0f}, {}), TimelineDrag{Scrub{}}.index());
  EXPECT_EQ(std::get<edit::Seek>(out.at(0)).ms, rig.layout().x_to_ms(x_of(300)));

  // A middle-button drag over a note pans.
  rig.harness.move_to({on_note, kTopRowY});
  rig.frame();
  rig.harness.press(ui::PointerButton::middle);
  rig.frame();
  rig.harness.move_to({on_note - 40.0f, kTopRowY});
  const std::vector<EditorCommand> panned = rig.frame();
  ASSERT_FALSE(panned.empty());
  EXPECT_TRUE(std::holds_alternative<Pan>(rig.interaction.drag));
  EXPECT_EQ(std::get<edit::SetScroll>(panned.back()).ms, 200u);  // 40 points of 5 ms each
}

TEST(TimelineGestures, NoteHitPrefersTheLaterNoteAndTheNearestWithinTwoPoints) {
  const TimelineInput in =
      input_with({note_at("under", 1000, 3000, 0), note_at("over", 1500, 2500, 0),
                  note_at("next", 5000, 6000, 0)});
  const TimelineLayout l = timeline_layout(kCanvas, in);
  const ui::Rect next = l.note_rect(in.notes[2]);
  struct Case {
    ui::Vec2 at;
    std::optional<std::string> id;
    bool handle;
  };
  // 2000 ms lies in both overlapping notes and the later one in the list wins; 1200 ms is only in
  // the first. A point 1.5 outside the left edge still hits, one 3 outside does not.
  const Case cases[] = {
      {{x_of(2000), kTopRowY}, "over", false},
      {{x_of(1200), kTopRowY}, "under", false},
      {{next.min.x - 1.5f, kTopRowY}, "next", false},
      {{next.min.x - 3.0f, kTopRowY}, std::nullopt, false},
      {{next.max.x - 3.0f, kTopRowY}, "next", true},
      {{x_of(2000), 10.0f}, std::nullopt, false},  // the bar lane
  };
  for (const Case& c : cases) {
    const auto hit = hit_test_note(l, c.at, in.notes);
    ASSERT_EQ(hit.has_value(), c.id.has_value()) << c.at.x;
    if (!hit) continue;
    EXPECT_EQ(hit->note->id, *c.id);
    EXPECT_EQ(hit->on_resize_handle, c.handle);
  }
}

}  // namespace
}  // namespace grumbolt
