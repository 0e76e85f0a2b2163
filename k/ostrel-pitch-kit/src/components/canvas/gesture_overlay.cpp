/*
 * Draws the temporary feedback of a gesture over the canvas: the drawn stroke, edge and tool
 * marks, the marquee, the target pitch line and a text label near the pointer.
 * paint_gesture_overlay reads the view without changing it and paints in that order, so the label
 * lies on top. The label's words come from drag_label, which shares anchor_pitch with the pitch
 * line, so both show the same landing pitch.
 */
#include "ostrel/pitch/canvas/gesture_overlay.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/saturate.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/time_drag.h"
#include "ui/context.h"

namespace ostrel::pitch {
namespace {

// Returns a pointer into the list, or null if the id is absent; it is valid as long as the list is
// not changed.
template <class Entry>
const Entry* find_entry(const std::vector<Entry>& list, NoteId id) {
  for (const Entry& e : list)
    if (e.id == id) return &e;
  return nullptr;
}

// The pitch a pitch drag's anchor lands on.
std::optional<float> anchor_pitch(const DragPreview::Pitch& p, const ScaleMask& scale) {
  const NotePitch* a = find_entry(p.start_pitches, p.anchor);
  if (!a) return std::nullopt;
  float v = clamp_value(a->pitch + p.delta, 24.0f, 96.0f);
  if (p.snap) v = snap_to_scale(scale, v);
  return v;
}

// The shift is measured from the anchor's start to where it lands, so it includes clamping and
// snapping. A start of 60.2 with a delta of 1.0 that snaps to 61 shows +80 cents, not +100.
std::string pitch_text(const DragPreview::Pitch& p, const ScaleMask& scale) {
  const std::optional<float> v = anchor_pitch(p, scale);
  const NotePitch* a = find_entry(p.start_pitches, p.anchor);
  if (!v || !a) return {};
  const PitchLabel label = format_pitch_label(*v);
  const std::int32_t d = base::saturating_round<std::int32_t>((*v - a->pitch) * 100.0f);
  // FINE wins over SNAP in the text, although the pitch is still snapped whenever snap is set.
  const char* mode = p.fine ? "FINE" : p.snap ? "SNAP" : "FREE";
  return fmt::format("{} {:+d}\u00A2  ({:+d}\u00A2 \u00B7 {})", label.name, label.cents, d, mode);
}

}  // namespace

// Gives no text without a view or a drag, when a pitch or property drag's anchor is missing from
// its start list, or for a drag kind not handled here.
std::optional<std::string> drag_label(const OverlayInput& in) {
  if (!in.view || !in.view->drag) return std::nullopt;
  const DragPreview& drag = *in.view->drag;
  if (const auto* p = drag.get<DragPreview::Pitch>()) {
    if (!find_entry(p->start_pitches, p->anchor)) return std::nullopt;
    return pitch_text(*p, in.scale);
  }
  if (const auto* p = drag.get<DragPreview::Property>()) {
    const NoteValue* a = find_entry(p->start_values, p->anchor);
    if (!a) return std::nullopt;
    const std::string value = format(p->kind, quantize(p->kind, a->value + p->delta));
    // The kind's numeric value is the index into lane_names, so the order of those names must
    // match the enum.
    const std::size_t k = static_cast<std::size_t>(p->kind);
    const std::string lane =
        in.lane_names ? (*in.lane_names)[k] : std::string(property_lane_name(p->kind));
    std::string text = fmt::format("{} {}", lane, value);
    // The count appears from two notes on: three notes with ctrl held add "(Ctrl · ×3)", a single
    // one just "(Ctrl)".
    const std::size_t n = p->start_values.size();
    if (n >= 2)
      text += p->ctrl ? fmt::format(" (Ctrl \u00B7 \u00D7{})", n) : fmt::format(" (\u00D7{})", n);
    else if (p->ctrl)
      text += " (Ctrl)";
    return text;
  }
  if (const auto* t = drag.get<DragPreview::Time>()) {
    const double s = t->new_start;
    const double e = t->new_end;
    // Rounded in 64 bits and clamped before the cast, so a negative length shows as 0 and a huge
    // one stops at the largest 32-bit value. From 1.0 s to 1.25 s gives 250.
    const auto ms = static_cast<std::uint32_t>(
        clamp_value(base::saturating_round<std::int64_t>((e - s) * 1000.0), std::int64_t{0},
                    std::int64_t{4294967295}));
    if (t->ripple) {
      // How far the note's end has moved, with its sign: an end dragged from 2.25 s to 2.5 s gives
      // +250.
      const std::int32_t r = base::saturating_round<std::int32_t>((e - t->orig_end) * 1000.0);
      return fmt::format("RIPPLE {:+d} ms \u00B7 {:.2f}s \u2013 {:.2f}s", r, s, e);
    }
    const char* seam = t->left || t->right ? "SEAM \u00B7 " : "";
    return fmt::format("{}{:.2f}s \u2013 {:.2f}s  ({} ms)", seam, s, e, ms);
  }
  if (drag.get<DragPreview::Zoom>()) {
    return fmt::format("Zoom {:.1f}\u00D7 \u00B7 {}px", in.view->time.zoom,
                       base::saturating_round<std::int32_t>(in.view->row_height));
  }
  return std::nullopt;
}

void paint_gesture_overlay(const ui::Painter& painter, const CanvasLayout& layout,
                           const Theme& theme, const OverlayInput& in) {
  if (!in.view) return;
  const CanvasView& view = *in.view;
  const bool dark = theme.dark;

  // A line needs two points, so a stroke that has just begun draws nothing.
  if (view.draw_stroke && view.draw_stroke->points.size() >= 2) {
    std::vector<ui::Vec2> points;
    for (const PathPoint& p : view.draw_stroke->points)
      points.push_back({layout.x_of(p.time), layout.y_of(p.pitch)});
    painter.polyline(std::move(points), {2.4f, dark ? rgb(248, 152, 74) : rgb(204, 78, 18)});
  }

  // The inequality works as an exclusive or: holding alt reverses the default ripple setting for
  // as long as it is down.
  paint_edge_hover_marks(painter, in.notes, view.tool, view.drag.has_value(),
                         view.ripple_default != in.alt, in.pointer, in.hovered, in.hovered_rect,
                         dark);

  if (view.tool == 5 && in.pointer && in.hovered_rect && in.hovered_rect->contains(*in.pointer)) {
    const ui::Rect r = *in.hovered_rect;
    const float x = in.pointer->x;
    // Within 9 points of the note's right edge the mark sits on that edge; elsewhere a vertical
    // line follows the pointer. With the edge at 200, a pointer at 192 gets the edge mark and one
    // at 180 the line.
    if (std::fabs(r.max.x - x) <= 9.0f) {
      const float m = (r.min.y + r.max.y) / 2.0f;
      painter.line_segment({r.max.x - 8.0f, m}, {r.max.x + 8.0f, m}, {2.2f, theme.accent});
      painter.circle({r.max.x, m}, 3.6f, theme.accent, {});
    } else {
      painter.line_segment({x, r.min.y - 5.0f}, {x, r.max.y + 5.0f}, {1.8f, rgb(244, 63, 94)});
    }
  }

  if (view.marquee) {
    const Marquee& mq = *view.marquee;
    const ui::Rect box{{std::fmin(mq.x0, mq.x1), std::fmin(mq.y0, mq.y1)},
                       {std::fmax(mq.x0, mq.x1), std::fmax(mq.y0, mq.y1)}};
    painter.rect(box, ui::CornerRadius::same(3.0f), at_percent(theme.accent, 14.0f),
                 {1.1f, theme.accent}, ui::StrokeKind::inside);
  }

  if (!view.drag) return;
  if (const auto* p = view.drag->get<DragPreview::Pitch>()) {
    // If the anchor is not in the start list there is no landing pitch, and no line is drawn.
    if (const std::optional<float> v = anchor_pitch(*p, in.scale)) {
      const float y = layout.y_of(*v);
      painter.line_segment({layout.notes.min.x, y}, {layout.full.max.x, y},
                           {1.0f, at_percent(theme.accent, dark ? 68.0f : 58.0f)});
    }
  }

  if (!in.pointer) return;
  const std::optional<std::string> text = drag_label(in);
  if (!text || text->empty()) return;
  ui::Context& ctx = painter.ctx();
  const ui::GalleyPtr galley = ctx.layout_text(*text, ui::FontId{11.0f, "monospace"}, theme.text,
                                               std::numeric_limits<float>::infinity());
  const float w = galley ? galley->size.x : 0.0f;
  const float h = galley ? galley->size.y : 0.0f;
  const ui::Rect clip = painter.clip_rect();
  // Centres the box on the pointer and keeps it 8 points inside the clip. The fmax keeps the upper
  // limit from falling below the lower one when the clip is narrower than the box. With a 100
  // point box, a clip from 0 to 320 and the pointer at 300, the centred left of 250 is pulled back
  // to 212.
  const float left = clamp_value(in.pointer->x - (w + 14.0f) / 2.0f, clip.min.x + 8.0f,
                                 std::fmax(clip.min.x + 8.0f, clip.max.x - (w + 14.0f) - 8.0f));
  // The box floats 16 points above the pointer, but near the top it stops 6 points below the clip
  // edge and may then cover the pointer.
  const float top = std::fmax(in.pointer->y - (h + 8.0f) - 16.0f, clip.min.y + 6.0f);
  const ui::Rect box{{left, top}, {left + w + 14.0f, top + h + 8.0f}};
  painter.rect(box, ui::CornerRadius::same(6.0f),
               dark ? ui::Color32::from_rgba_unmultiplied(18, 20, 28, 238)
                    : ui::Color32::from_rgba_unmultiplied(255, 255, 255, 242),
               {1.0f, theme.accent}, ui::StrokeKind::inside);
  if (galley) painter.galley({left + 7.0f, top + 4.0f}, galley);
}

}  // namespace ostrel::pitch
