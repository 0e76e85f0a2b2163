// Which gesture a press starts by modifiers, tool and what lies under it, and how each
// gesture advances: rates, limits, snapping, auditions, panning and zooming.

#include "ostrel/pitch/canvas/canvas_drag.h"

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/pitch/canvas/note_blobs.h"

namespace ostrel::pitch {
namespace {

// Target and detected pitch start out equal, so the note begins unshifted.
CanvasNote note(NoteId id, double start, double end, float pitch) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  n.level = 0.6f;
  return n;
}

// The first three fields are alt, ctrl and shift, as the constants below show; the fourth is set
// together with ctrl.
const CanvasModifiers kNone{};
const CanvasModifiers kCtrl{false, true, false, true};
const CanvasModifiers kCtrlAlt{true, true, false, true};
const CanvasModifiers kAlt{true, false, false, false};
const CanvasModifiers kShift{false, false, true, false};

// 10 s on a 500-point note area (50 points a second), rows of 22 points.
struct Rig {
  std::vector<CanvasNote> notes = {note(1, 1.0, 3.0, 60.0f),   // 100 points wide
                                   note(2, 4.0, 4.6, 64.0f),   // 30
                                   note(3, 6.0, 6.4, 67.0f)};  // 20
  std::vector<CanvasWarpMarker> markers;
  NoteSelection selection;
  CanvasView view;
  CanvasEvents events;
  double take = 10.0;
  // Rebuilt from the view on every call, so a pan, zoom or row height changed by one step applies
  // to the next.
  CanvasLayout layout() const {
    const TimeView::Range r = view.time.visible_range(take);
    return CanvasLayout::over({{0, 0}, {578, 73 * 22}}, r.start, r.window, view.row_height);
  }
  DragContext context(CanvasModifiers m) const {
    DragContext c;
    c.notes = notes;
    c.warp_markers = markers;
    c.selection = &selection;
    c.take_length = take;
    c.modifiers = m;
    return c;
  }
  // Takes the running drag into account, so tests read the resting rectangle before they begin a
  // gesture.
  ui::Rect rect(std::size_t i) const {
    return note_blob_rect(notes[i], layout(), view.drag, ScaleMask::chromatic()).rect;
  }
  void begin(ui::Vec2 p, CanvasModifiers m = kNone) {
    begin_canvas_drag(p.x, p.y, -100.0f, 0.0f, layout(), context(m), view, events);
  }
  float update(ui::Vec2 p, CanvasModifiers m = kNone) {
    return update_canvas_drag(p.x, p.y, layout(), context(m), view, events);
  }
  // Time 8 lies after the last note's end at 6.4, and pitch 40 lies well below all three notes, so
  // a press here hits none of them.
  ui::Vec2 empty() const { return {layout().x_of(8.0), layout().y_of(40.0f)}; }
};

// Ctrl with Alt must zoom under every tool from 0 to 8, even on a note. Ctrl alone depends on the
// tool and on what lies under the press.
TEST(CanvasDrag, ModifiersChooseZoomPanOrPropertyDrag) {
  for (std::uint8_t tool = 0; tool <= 8; ++tool) {
    Rig r;
    r.view.tool = tool;
    r.begin(r.rect(0).center(), kCtrlAlt);
    ASSERT_TRUE(r.view.drag) << int(tool);
    EXPECT_TRUE(r.view.drag->get<DragPreview::Zoom>()) << int(tool);
  }
  Rig pan_tool;
  pan_tool.view.tool = 8;
  pan_tool.begin(pan_tool.rect(0).center(), kCtrl);
  EXPECT_TRUE(pan_tool.view.drag->get<DragPreview::Pan>());

  Rig empty;
  empty.begin(empty.empty(), kCtrl);
  EXPECT_TRUE(empty.view.drag->get<DragPreview::Pan>());

  // The view's property kind, not the tool, picks what a Ctrl drag on a note changes. The press
  // also selects that note: index 1 holds id 2.
  Rig on_note;
  on_note.view.property_kind = 3;  // drift
  on_note.begin(on_note.rect(1).center(), kCtrl);
  const auto* p = on_note.view.drag->get<DragPreview::Property>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->kind, PropertyKind::Drift);
  EXPECT_TRUE(p->ctrl);
  ASSERT_EQ(on_note.events.size(), 1u);
  EXPECT_EQ(on_note.events[0].get<CanvasEvent::SelectNotes>()->ids, (NoteSelection{2}));
}

// On 30 points the zone of 6.6 is 22 per cent of the width, while on 100 points it stops at 9. The
// cases sit just either side of those limits.
TEST(CanvasDrag, SelectToolEdgeZonesScaleWithTheNote) {
  struct Case {
    std::size_t note;
    float inside;  // points inside the left edge
    bool edge;
  } cases[] = {{0, 3.0f, true}, {0, 9.0f, true},  {0, 9.5f, false},  // zone 9 on 100 points
               {1, 6.5f, true}, {1, 6.7f, false},                    // 6.6 on 30
               {2, 1.0f, false}};                                    // none under 24
  for (const Case& c : cases) {
    Rig r;
    const ui::Rect rect = r.rect(c.note);
    r.begin({rect.min.x + c.inside, rect.center().y});
    ASSERT_TRUE(r.view.drag);
    const auto* t = r.view.drag->get<DragPreview::Time>();
    EXPECT_EQ(t != nullptr, c.edge) << c.note << " " << c.inside;
    if (t) {
      // A press alone settles which edge is held; the horizontal flag is still unset because the
      // pointer has not moved.
      EXPECT_TRUE(t->left_edge);
      EXPECT_FALSE(t->horizontal);
    } else {
      EXPECT_TRUE(r.view.drag->get<DragPreview::Pitch>());
    }
  }
}

// A row of 22 points is one semitone, so 55 points up give 2.5. Shift quarters that to 0.625, and
// 2000 points, about 91 semitones, stop at 24.
TEST(CanvasDrag, PitchDragRatesLimitsAndSnap) {
  struct Case {
    CanvasModifiers mods;
    float up;  // points
    float want_delta;
    bool snap;
  } cases[] = {{kNone, 55.0f, 2.5f, false},
               {kShift, 55.0f, 0.625f, false},
               {kAlt, 22.0f, 1.0f, true},  // Alt snaps while the default does not
               {kNone, 2000.0f, 24.0f, false}};
  for (const Case& c : cases) {
    Rig r;
    const ui::Vec2 p = r.rect(2).center();
    r.begin(p, c.mods);
    r.update({p.x, p.y - c.up}, c.mods);
    const auto* d = r.view.drag->get<DragPreview::Pitch>();
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(d->delta, c.want_delta) << c.up;
    EXPECT_EQ(d->snap, c.snap);
    EXPECT_EQ(d->fine, c.mods.shift);
  }
  // The resulting pitch has its own limit besides the delta's: 95 plus 66 / 22 would be 98 but is
  // held at 96. The event is not final while the drag still runs.
  Rig high;
  high.notes[2].target_pitch = 95.0f;
  const ui::Vec2 p = high.rect(2).center();
  high.begin(p);
  high.update({p.x, p.y - 66.0f});
  const auto* set = high.events.back().get<CanvasEvent::SetPitches>();
  ASSERT_TRUE(set);
  EXPECT_FALSE(set->final);
  EXPECT_FLOAT_EQ(set->pitches.at(0).pitch, 96.0f);
}

TEST(CanvasDrag, PitchDragAuditionsWhenTheRoundedPitchChanges) {
  struct Case {
    float from, to;
    std::size_t auditions;
  } cases[] = {{60.4f, 60.6f, 1}, {60.5f, 61.4f, 0}};
  for (const Case& c : cases) {
    Rig r;
    r.notes[2].target_pitch = c.from;
    const ui::Vec2 p = r.rect(2).center();
    r.begin(p);
    // Converts the pitch difference to points at 22 a row; up is negative y.
    r.update({p.x, p.y - (c.to - c.from) * 22.0f});
    std::size_t n = 0;
    for (const CanvasEvent& e : r.events) n += e.is<CanvasEvent::AuditionPitch>();
    EXPECT_EQ(n, c.auditions) << c.from << " -> " << c.to;
  }
}

// Two limits apply in turn: the drag's delta stops at 36, and the value sent for the note stops at
// 12.
TEST(CanvasDrag, GainDragSaturatesDeltaAndValues) {
  Rig r;
  r.view.tool = 3;
  const ui::Vec2 p = r.rect(0).center();
  r.begin(p);
  r.update({p.x, p.y - 300.0f});
  const auto* d = r.view.drag->get<DragPreview::Property>();
  ASSERT_TRUE(d);
  EXPECT_FLOAT_EQ(d->delta, 36.0f);
  const auto* set = r.events.back().get<CanvasEvent::SetProperty>();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->kind, PropertyKind::Gain);
  EXPECT_FLOAT_EQ(set->values.at(0).value, 12.0f);
}

TEST(CanvasDrag, PanMovesTheWindowWithinTheTake) {
  Rig r;
  r.take = 20.0;
  r.view.time = {2.0, 5.0};  // a 10 s window
  r.view.tool = 8;
  const ui::Vec2 p = r.empty();
  r.begin(p);
  // The window shows 10 s on 500 points, so 100 points to the right move its start back 2 s, from
  // 5 to 3. The vertical movement of 7 is returned rather than applied to the time view.
  EXPECT_FLOAT_EQ(r.update({p.x + 100.0f, p.y + 7.0f}), 7.0f);
  EXPECT_DOUBLE_EQ(r.view.time.start, 3.0);
  // 400 points from the press would put the start at 5 - 8 = -3, so it is held at 0.
  r.update({p.x + 400.0f, p.y});
  EXPECT_DOUBLE_EQ(r.view.time.start, 0.0);
}

TEST(CanvasDrag, ZoomDragDoublesPer110Points) {
  Rig r;
  r.view.time.zoom = 2.0;
  const ui::Vec2 p = r.empty();
  r.begin(p, kCtrlAlt);
  r.update({p.x + 110.0f, p.y});
  EXPECT_NEAR(r.view.time.zoom, 4.0, 1e-9);
  // The height follows the same rate on its own axis: 110 points down double the rows from 22 to
  // 44.
  r.update({p.x + 110.0f, p.y + 110.0f});
  EXPECT_FLOAT_EQ(r.view.row_height, 44.0f);
}

TEST(CanvasDrag, EdgeDragPulledDownBecomesAPitchDrag) {
  Rig r;
  const ui::Rect rect = r.rect(0);
  const ui::Vec2 p{rect.max.x - 2.0f, rect.center().y};
  r.begin(p);
  ASSERT_TRUE(r.view.drag->get<DragPreview::Time>());
  r.update({p.x, p.y + 10.0f});
  const auto* d = r.view.drag->get<DragPreview::Pitch>();
  ASSERT_TRUE(d);
  // The pitch drag counts from the original press, so none of the 10 points already moved is lost
  // in the switch.
  EXPECT_FLOAT_EQ(d->delta, -10.0f / 22.0f);
  // A sideways pull stays a time drag.
  Rig s;
  // The point from the first rig fits here too, as both start with the same notes and layout.
  s.begin(p);
  s.update({p.x + 20.0f, p.y + 3.0f});
  EXPECT_TRUE(s.view.drag->get<DragPreview::Time>());
}

TEST(CanvasDrag, MarqueeDrawStrokeAndMarker) {
  Rig m;
  const ui::Vec2 e = m.empty();
  m.begin(e, kShift);
  // The marquee is kept in its own field of the view, not in view.drag.
  ASSERT_TRUE(m.view.marquee);
  EXPECT_EQ(m.view.marquee->mode, 1);
  m.update({e.x - 30.0f, e.y - 40.0f});
  EXPECT_FLOAT_EQ(m.view.marquee->x1, e.x - 30.0f);

  Rig d;
  d.view.tool = 1;
  const ui::Vec2 p = d.rect(0).center();
  d.begin(p);
  d.update({p.x + 10.0f, p.y});
  ASSERT_TRUE(d.view.draw_stroke);
  // The press supplies the first point and the update the second; the event carries both.
  EXPECT_EQ(d.view.draw_stroke->points.size(), 2u);
  const auto* path = d.events.back().get<CanvasEvent::DrawPath>();
  ASSERT_TRUE(path);
  EXPECT_EQ(path->points.size(), 2u);
  EXPECT_FALSE(path->final);

  // A take shorter than 0.01 s: the marker sits at the take's end.
  Rig w;
  w.take = 0.005;
  w.markers = {{9, 0.002, 0.002}};
  const CanvasLayout l = w.layout();
  const float mx = l.x_of(0.002);
  // Called directly because Rig::begin fixes the third argument at -100, while this press passes
  // 30 to take hold of the marker.
  begin_canvas_drag(mx, 30.0f, 30.0f, 0.0f, l, w.context(kNone), w.view, w.events);
  ASSERT_TRUE(w.view.drag && w.view.drag->get<DragPreview::Marker>());
  update_canvas_drag(mx + 50.0f, 30.0f, l, w.context(kNone), w.view, w.events);
  const auto* moved = w.events.back().get<CanvasEvent::MoveWarpMarker>();
  ASSERT_TRUE(moved);
  EXPECT_DOUBLE_EQ(moved->time, 0.005);
  EXPECT_FALSE(moved->final);
}

}  // namespace
}  // namespace ostrel::pitch
