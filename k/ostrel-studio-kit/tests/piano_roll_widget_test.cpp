// The whole piano roll through scripted frames: the first pitch viewport position, the
// note area's right inset, framing by the F key, and grid events reaching the output.

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/studio/piano_roll/model.h"
#include "support/studio_frame.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

RollNote note(std::uint64_t id, double start, double end, int pitch) {
  RollNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.pitch = static_cast<std::uint8_t>(pitch);
  n.velocity = 100;
  return n;
}

// Unlike a rig that draws in its constructor, this one only fills in the notes, so a test sees the
// roll's very first frame. The roll is rebuilt each frame from these fields; only `state` and the
// ui memory carry over.
struct RollRig {
  RollRig() {
    notes = {note(1, 2.0, 3.0, 48), note(2, 5.0, 6.0, 72), note(3, 9.0, 9.5, 60)};
  }
  PianoRollOutput frame() {
    PianoRollOutput out;
    f.step([&](ui::Ui& ui) {
      // Opened before the roll is shown, so the roll already meets the open popup in the same
      // frame.
      if (popup) ui.ctx().open_popup(ui::Id::from("elsewhere"));
      PianoRoll roll(ui::Id::from("roll"), std::span<const RollNote>(notes), 20.0);
      roll.selection = selection;
      roll.show_scrollbars = scrollbars;
      roll.show_velocity = velocity;
      out = roll.show(ui, state);
    });
    return out;
  }
  // Empty until the roll has stored its record under this id; centre_pitch() then answers -1,
  // which no pitch can match.
  std::optional<PitchViewportRecord> viewport() {
    return f.h.ctx().memory().read<PitchViewportRecord>(ui::Id::from("roll").with("pitch-viewport"));
  }
  // The pitch at the viewport's vertical centre.
  float centre_pitch() {
    const auto v = viewport();
    if (!v) return -1.0f;
    // Rows run down from pitch 127, whose row centre lies half a row below the top. A centre 67.5
    // rows down is therefore pitch 60.
    return 127.5f - (v->offset + v->viewport_height / 2.0f) / v->row_height;
  }
  StudioFrame f{{700, 520}};
  std::vector<RollNote> notes;
  NoteSelection selection;
  PianoRollState state;
  bool scrollbars = false;
  bool velocity = false;
  bool popup = false;
};

TEST(PianoRollFrame, FirstFrameCentresThePitchViewport) {
  for (bool empty : {false, true}) {
    RollRig r;
    if (empty) r.notes.clear();
    r.frame();
    r.frame();
    // The notes span 48 to 72, whose middle is 60, and an empty roll must come to rest at 60 too.
    EXPECT_NEAR(r.centre_pitch(), 60.0f, 0.01f) << empty;
    EXPECT_TRUE(r.state.pitch_centred);
  }
}

TEST(PianoRollFrame, NoteAreaRightInsetFollowsTheScrollBars) {
  for (bool bars : {false, true}) {
    RollRig r;
    r.scrollbars = bars;
    r.velocity = true;
    const PianoRollOutput out = r.frame();
    r.frame();
    const auto strip = r.f.h.widget(ui::Id::from("roll").with("time-ruler"));
    ASSERT_TRUE(strip) << bars;
    // The ruler stands in for the note area: it ends 17 points before the right edge with scroll
    // bars and 4 without.
    EXPECT_EQ(strip->rect.max.x, 700.0f - (bars ? 17.0f : 4.0f)) << bars;
    EXPECT_EQ(strip->rect.min.x, out.gutter_width);
    EXPECT_GE(out.gutter_width, 48.0f);
    EXPECT_EQ(out.view_start, 0.0);
    EXPECT_EQ(out.view_end, 20.0);
  }
}

TEST(PianoRollFrame, FKeyFramesTheSelectionUnlessAPopupIsOpen) {
  for (bool popup : {false, true}) {
    RollRig r;
    r.selection = NoteSelection::one(3);
    r.frame();
    // Focus the grid by clicking the key gutter (no selection change there).
    const auto strip = r.f.h.widget(ui::Id::from("roll").with("time-ruler"));
    ASSERT_TRUE(strip);
    r.f.h.click_at({10.0f, strip->rect.max.y + 100.0f});
    r.frame();
    // Without this focus the popup case would pass for the wrong reason, since the key would never
    // reach the grid.
    ASSERT_EQ(r.f.h.focused(), ui::Id::from("roll").with("note-grid"));
    r.popup = popup;
    r.f.h.key_press(ui::Key::f);
    r.frame();
    if (popup) {
      EXPECT_EQ(r.state.zoom, 1.0f);
    } else {
      // Note 3 lasts only half a second, yet the view stops narrowing at 2 s.
      EXPECT_NEAR(r.state.viewport(20.0).view_span, 2.0, 1e-3);  // one bar at 120 BPM
    }
  }
}

TEST(PianoRollFrame, GridClicksReachTheOutput) {
  RollRig r;
  r.frame();
  const auto strip = r.f.h.widget(ui::Id::from("roll").with("time-ruler"));
  ASSERT_TRUE(strip);
  const float x = strip->rect.min.x + strip->rect.width() * 0.25f;  // 5 s
  // No note lies under this point, so the click clears the selection first and then seeks.
  r.f.h.click_at({x, strip->rect.max.y + 100.0f});
  const PianoRollOutput out = r.frame();
  ASSERT_EQ(out.events.size(), 2u);
  EXPECT_EQ(out.events[0], RollEvent::clear_selection());
  EXPECT_EQ(out.events[1].kind, RollEvent::Kind::Seek);
  // A point of width is about 0.03 s here, so the tolerance allows for little more than one point.
  EXPECT_NEAR(out.events[1].time, 5.0, 0.05);
  r.f.h.click_at({x, strip->rect.center().y});  // the ruler seeks too
  const PianoRollOutput ruler = r.frame();
  // Exactly one event: a ruler click seeks without clearing the selection.
  ASSERT_EQ(ruler.events.size(), 1u);
  EXPECT_EQ(ruler.events[0].kind, RollEvent::Kind::Seek);
}

}  // namespace
}  // namespace ostrel::studio
