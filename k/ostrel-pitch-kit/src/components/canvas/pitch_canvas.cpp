/*
 * Lays out the whole pitch canvas and runs its frame: ruler on top, scrolling note viewport with a
 * vertical bar beside it, horizontal bar below. PitchCanvas::show handles the wheel first, then
 * the ruler, then lets place_rows settle row height and scroll offset before paint_viewport
 * handles the pointer and paints. State that lasts between frames lives in the caller's
 * CanvasView, apart from carried events and a scroll retry kept under ids in the UI context. Edits
 * leave as events in the CanvasResponse.
 */
#include "ostrel/pitch/canvas/pitch_canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "carried_events.h"
#include "ostrel/pitch/canvas/canvas_grid.h"
#include "ostrel/pitch/canvas/canvas_pointer.h"
#include "ostrel/pitch/canvas/canvas_wheel.h"
#include "ostrel/pitch/canvas/gesture_overlay.h"
#include "ostrel/pitch/canvas/guide_voices.h"
#include "ostrel/pitch/canvas/key_column.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/note_context_menu.h"
#include "ostrel/pitch/canvas/note_labels.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/pitch_curves.h"
#include "ostrel/pitch/canvas/scroll_bars.h"
#include "ostrel/pitch/canvas/time_ruler.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

constexpr float kRulerHeight = 26.0f;
constexpr float kBarWidth = 13.0f;

using FramePointer = HoverSummary;

// Removes the toolkit's item spacing below the item just placed, to 1/32 point.
void close_gap(ui::Ui& ui) {
  ui.add_space(-std::round(ui.item_spacing().y * 32.0f) / 32.0f);
}

// An empty offset means nothing was decided this frame and the scroll area keeps its own position.
struct VerticalPlacement {
  std::optional<float> offset;
  float content_height = 0.0f;
};

// Decides where the rows scroll to in a viewport of height m. An explicit scroll request wins over
// a centre request, and the automatic fit runs only until the view has been centred once. Without
// any finite pitch nothing is centred, so the fit is tried again next frame.
VerticalPlacement place_rows(const CanvasInput& input, CanvasView& view, float m) {
  // Read and cleared together, so that a request acts for one frame only.
  const bool requested = std::exchange(view.centre_pending, false);
  std::optional<float> centre;
  if (requested || view.centred) {
    if (requested) centre = view.centre_pitch;
  } else {
    // Fit the rows to the material, ignoring the lowest and highest twelfth.
    std::vector<float> pitches;
    for (const CanvasNote& n : input.notes)
      if (std::isfinite(n.target_pitch)) pitches.push_back(n.target_pitch);
    if (view.show_guides) {
      for (const GuideTrack& g : input.guides) {
        if (!g.visible) continue;
        for (const GuideSegment& p : g.segments)
          if (std::isfinite(p.pitch)) pitches.push_back(p.pitch);
      }
    }
    if (!pitches.empty()) {
      std::sort(pitches.begin(), pitches.end());
      const std::size_t n = pitches.size();
      // With 24 pitches two are dropped at each end, leaving indexes 2 and 21; fewer than 12
      // pitches drop none. The max keeps hi_index from falling below lo_index.
      const std::size_t lo_index = std::min(n - 1, n / 12);
      const std::size_t hi_index = std::max(n - 1 - n / 12, lo_index);
      const float lo = pitches[lo_index];
      const float hi = pitches[hi_index];
      // Shows the range plus 3.5 rows of margin, and at least 8 rows. A height of 480 with a range
      // of 16 gives 480 / 19.5, about 24.6 points per row.
      view.row_height = clamp_value(m / std::fmax(hi - lo + 3.5f, 8.0f), 20.0f, 30.0f);
      centre = (lo + hi) / 2.0f;
    }
  }
  VerticalPlacement out;
  const float row = clamp_value(view.row_height, kMinRowHeight, kMaxRowHeight);
  // Never shorter than the viewport, so the rows fill it even at the smallest row height.
  out.content_height = std::fmax(m, row * static_cast<float>(kPitchRows));
  const bool scroll = std::exchange(view.scroll_pending, false);
  // Pitch 96 is the top row, and the half row aims at the middle of a row. Centring 60 with rows
  // of 24 in a height of 480 gives 36.5 * 24 - 240 = 636.
  if (scroll && std::isfinite(view.scroll_request))
    out.offset = view.scroll_request;
  else if (centre && std::isfinite(*centre))
    out.offset = (96.0f - *centre + 0.5f) * row - 0.5f * m;
  if (out.offset) {
    out.offset = clamp_value(*out.offset, 0.0f, std::fmax(out.content_height - m, 0.0f));
    // Also set by a plain scroll request, so a later automatic fit cannot pull the view away from
    // it.
    view.centred = true;
  }
  return out;
}

// Takes the first note in list order whose stored times include the playhead, both ends counted.
std::optional<float> playing_pitch(const CanvasInput& input) {
  for (const CanvasNote& n : input.notes)
    if (n.start <= input.playhead && input.playhead <= n.end) return n.target_pitch;
  return std::nullopt;
}

// The key the column highlights: the hovered note's pitch while it is dragged in pitch,
// else the pitch under the pointer.
std::optional<float> hovered_key(const CanvasInput& input, const CanvasView& view,
                                 const FramePointer& pointer) {
  if (pointer.hovered && view.drag) {
    if (const auto* p = view.drag->get<DragPreview::Pitch>()) {
      for (const NotePitch& e : p->start_pitches) {
        if (e.id != *pointer.hovered) continue;
        // Repeats the clamp, snap and clamp of effective_note, so the highlighted key agrees with
        // the blob being dragged.
        float v = clamp_value(e.pitch + p->delta, 24.0f, 96.0f);
        if (p->snap) v = clamp_value(snap_to_scale(input.scale, v), 24.0f, 96.0f);
        return v;
      }
    }
  }
  return pointer.pointer_pitch;
}

// Runs inside the scroll area and claims the full content height, of which only the clipped part
// is visible. The pointer is handled before painting, because painting uses the hovered note it
// finds and the drag held in the view.
void paint_viewport(const CanvasInput& input, ui::Ui& ui, CanvasView& view, const Theme& theme,
                    float width, float content_height, std::optional<float> playing,
                    CanvasResponse& response) {
  const ui::Rect rect = ui.allocate_space({width, content_height});
  const ui::Response grid =
      ui.interact(rect, input.base_id.with("grid"), ui::Sense::click_and_drag());
  response.content = grid;
  // Read again rather than passed in, so that the layout uses the view's time range as it stands
  // after the ruler was handled.
  const TimeView::Range window = view.time.visible_range(input.total);
  const CanvasLayout layout =
      CanvasLayout::over(rect, window.start, window.window, view.row_height);

  PointerInput pin;
  pin.notes = input.notes;
  pin.warp_markers = input.warp_markers;
  pin.selection = &input.selection;
  pin.scale = input.scale;
  pin.total = input.total;
  pin.editable = input.editable;
  const FramePointer pointer =
      handle_canvas_pointer(ui, grid, ui.clip_rect().min.y, layout, pin, view, response.events);
  // Handed back to show, which turns it into a scroll request once the real offset is known.
  response.vertical_pan = pointer.vertical_pan;

  // Thousands of note shapes that mostly stay the same from frame to frame: kept
  // tessellated while they do.
  ui.painter().with_clip_rect(rect).retained(input.base_id.with("viewport-paint"),
                                             [&](const ui::Painter& painter) {
    // Painted from back to front: the grid lies under the blobs, curves and labels go over them,
    // and the key column comes near the end so that it covers notes running beneath it.
    GridInput grid_in;
    grid_in.scale = input.scale;
    grid_in.spectrum = input.spectrum;
    grid_in.show_spectrum = view.show_spectrum;
    grid_in.pointer_pitch = pointer.pointer_pitch;
    grid_in.range = input.range;
    paint_canvas_grid(painter, layout, theme, grid_in);
    if (view.show_guides) paint_guide_tracks(painter, layout, theme, input.guides);
    BlobPassInput blobs;
    blobs.notes = input.notes;
    blobs.corrected_frames = input.corrected_frames;
    blobs.selection = &input.selection;
    blobs.hovered = pointer.hovered;
    // A pointer to the view's own drag, so blobs, curves and labels all preview the same state.
    blobs.drag = &view.drag;
    blobs.scale = input.scale;
    blobs.playhead = input.playhead;
    paint_note_blobs(painter, layout, theme.dark, blobs);
    CurvesInput curves;
    curves.notes = input.notes;
    curves.frames = input.frames;
    curves.corrected_frames = input.corrected_frames;
    curves.drag = &view.drag;
    curves.scale = input.scale;
    curves.show_contour = view.show_contour;
    paint_pitch_curves(painter, layout, theme, curves);
    if (view.show_voices && !input.voices.empty())
      paint_voice_notes(painter, layout, theme, input.voices);
    paint_note_labels(painter, layout, theme, input.notes, input.selection, view.drag, input.scale);
    paint_warp_markers(painter, layout, theme, input.warp_markers, view.drag, view.tool);
    paint_playhead(painter, layout, theme, input.playhead);
    OverlayInput overlay;
    overlay.notes = input.notes;
    overlay.view = &view;
    overlay.lane_names = &input.texts.lane_names;
    overlay.scale = input.scale;
    overlay.pointer = pointer.pointer;
    overlay.hovered = pointer.hovered;
    overlay.hovered_rect = pointer.hovered_rect;
    overlay.alt = ui.ctx().input().modifiers.alt;
    paint_gesture_overlay(painter, layout, theme, overlay);
    if (input.notes.empty()) paint_empty_hint(painter, layout, theme, input.texts.empty_hint);
    paint_key_column(painter, layout, theme, input.scale, hovered_key(input, view, pointer), playing);

    // rect spans all rows, so the bottom line and frame take their lower edge from the clip, where
    // the visible part ends.
    const ui::Rect clip = painter.clip_rect();
    painter.line_segment({rect.min.x, clip.max.y - 0.5f}, {rect.max.x, clip.max.y - 0.5f},
                         {1.0f, theme.border});
    painter.rect_stroke({rect.min, {rect.max.x, clip.max.y}}, {},
                        {1.0f, at_percent(theme.border, 50.0f)}, ui::StrokeKind::inside);
  });

  // Without editing no menu is offered, since most of its rows produce edits.
  if (input.editable) {
    MenuInput menu;
    menu.notes = input.notes;
    menu.selection = &input.selection;
    menu.texts = &input.texts;
    menu.paste_available = input.paste_available;
    show_note_context_menu(ui, grid, menu, view, response.events);
  }

  response.hovered = pointer.hovered;
  // Over the note area only.
  if (pointer.pointer && layout.notes.contains(*pointer.pointer))
    response.pointer_pitch = pointer.pointer_pitch;
}

}  // namespace

// The order of the steps matters: each one reads view state that earlier ones may have changed,
// and the layout space is claimed from top to bottom.
CanvasResponse PitchCanvas::show(const CanvasInput& input, ui::Ui& ui, CanvasView& view) {
  // 2 leaves the view's snap setting alone; 0 turns it off and other values turn it on.
  if (input.snap_override != 2) view.snap_default = input.snap_override != 0;
  if (input.property_override != kNoPropertyKind) view.property_kind = input.property_override;
  CanvasResponse response;
  // Carried events open the list, ahead of those added by the ruler, the pointer and the menu in
  // this pass.
  response.events =
      take_carried_events<CanvasEvent>(ui.ctx(), input.base_id.with("carried-events"));
  const Theme theme = Theme::for_ui(ui);

  const ui::Vec2 avail = ui.available_size();
  const float w = std::fmax(avail.x, 180.0f);
  const float h = std::fmax(avail.y, input.min_height);
  // An available 800 by 600 leaves a viewport 787 wide and 561 high, after the ruler and the bars.
  // The lower limits keep the sizes usable in a tiny panel, where the canvas then asks for more
  // than is available.
  const float m = std::fmax(h - kRulerHeight - kBarWidth, 120.0f);
  const float v = std::fmax(w - kBarWidth, 140.0f);
  view.viewport_height = m;
  const ui::Vec2 origin = ui.cursor();

  {
    const ui::Rect whole{origin, {origin.x + v, origin.y + h}};
    const TimeView::Range before = view.time.visible_range(input.total);
    // Handled before the window below is read, so that a wheel zoom or pan shows in this same
    // frame. The layout passed in is the one from before the wheel.
    handle_canvas_wheel(ui.ctx(), whole,
                        CanvasLayout::over(whole, before.start, before.window, view.row_height),
                        input.total, view);
  }
  const TimeView::Range window = view.time.visible_range(input.total);

  // The ruler row; its right end above the vertical bar is a plain panel.
  const ui::Rect ruler = ui.allocate_space({w, kRulerHeight});
  close_gap(ui);
  {
    const ui::Painter p = ui.painter();
    const ui::Rect corner{{origin.x + v, ruler.min.y}, {origin.x + w, ruler.max.y}};
    p.rect_filled(corner, {}, theme.background);
    p.line_segment({corner.min.x, corner.max.y - 0.5f}, {corner.max.x, corner.max.y - 0.5f},
                   {1.0f, theme.border});
    const ui::Rect r{ruler.min, {origin.x + v, ruler.max.y}};
    RulerInput rin;
    rin.base_id = input.base_id;
    rin.caption = input.texts.ruler_caption;
    rin.total = input.total;
    rin.playhead = input.playhead;
    rin.range = input.range;
    const CanvasLayout rl = CanvasLayout::over(r, window.start, window.window, view.row_height);
    // The ruler gets the width of the viewport without the bar, so its times line up with the
    // notes below.
    const RulerResponse rr = show_time_ruler(ui, r, rl, theme, rin, view);
    if (rr.seek) response.events.push_back({CanvasEvent::Seek{*rr.seek}});
    if (rr.range_change == RulerResponse::Range::clear)
      response.events.push_back({CanvasEvent::SetRange{false, 0.0, 0.0}});
    else if (rr.range_change == RulerResponse::Range::set)
      response.events.push_back({CanvasEvent::SetRange{true, rr.lo, rr.hi}});
  }

  // Must run before paint_viewport, as it may set the row height that the layout is built from.
  VerticalPlacement place = place_rows(input, view, m);
  // An offset the scroll area could not show last frame, tried once more when nothing
  // newer was decided.
  const ui::Id retry_id = input.base_id.with("scroll-retry");
  const std::optional<float> retry = ui.ctx().memory().take<float>(retry_id);
  // A fresh offset from place_rows takes precedence; the old one is limited again because the
  // content height may have changed.
  if (!place.offset && retry)
    place.offset = clamp_value(*retry, 0.0f, std::fmax(place.content_height - m, 0.0f));
  const std::optional<float> playing = playing_pitch(input);

  const ui::Rect row = ui.allocate_space({w, m});
  const ui::Rect viewport{row.min, {row.min.x + v, row.min.y + m}};
  ui::Ui holder = ui.child_with_id(viewport, ui::Layout::top_down(), input.base_id);
  holder.set_clip_rect(viewport.intersect(ui.clip_rect()));
  // The canvas draws its own bars beside the viewport.
  holder.style_mut().spacing.scroll.bar_width = 0.0f;
  ui::ScrollArea area = ui::ScrollArea::vertical();
  area.id_salt("scroll").max_height(m).auto_shrink(false);
  // Imposed only when something was decided, otherwise the area could not be scrolled by its own
  // means.
  if (place.offset) area.scroll_offset({0.0f, *place.offset});
  const ui::ScrollAreaOutput shown = area.show(holder, [&](ui::Ui& content) {
    paint_viewport(input, content, view, theme, v, place.content_height, playing, response);
  });
  // Stores the offset really shown, which may differ from the one asked for.
  view.scroll_offset = shown.offset.y;
  if (response.vertical_pan != 0.0f && std::isfinite(response.vertical_pan)) {
    // A pan drag moves the rows with the pointer from the next frame on.
    view.scroll_pending = true;
    // Dragging down by 20 at offset 300 asks for 280, so the rows follow the pointer. The upper
    // limit is applied by place_rows.
    view.scroll_request = std::fmax(shown.offset.y - response.vertical_pan, 0.0f);
  }
  // The test on retry allows one repeat only. Without it, an offset the area can never reach would
  // be stored and repainted without end.
  if (place.offset && std::fabs(shown.offset.y - *place.offset) > 0.5f && !retry) {
    // The area limits an imposed offset by the contents it measured before, which on a
    // first frame (or after the rows grew) is too little: impose it again next frame.
    ui.ctx().memory().write(retry_id, *place.offset);
    ui.ctx().request_repaint();
  }

  // The content height is worked out as in place_rows, so the bar covers the same range as the
  // scroll area.
  vertical_scroll_bar(ui, input.base_id,
                      {{viewport.max.x, row.min.y}, {origin.x + w, row.min.y + m}}, m,
                      std::fmax(m, clamp_value(view.row_height, kMinRowHeight, kMaxRowHeight) *
                                       static_cast<float>(kPitchRows)),
                      view);
  close_gap(ui);
  horizontal_scroll_bar(ui, input.base_id, v, input.total, view);

  // Comes after every step that adds events, under the same id that is read at the start.
  carry_events(ui.ctx(), input.base_id.with("carried-events"), response.events);
  // Reports the window the ruler was drawn with. A change made to the time range later in this
  // pass appears in the next frame's response.
  response.visible_start = window.start;
  response.visible_end = window.start + window.window;
  response.key_column_width = 64.0f;
  return response;
}

}  // namespace ostrel::pitch
