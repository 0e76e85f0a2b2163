/*
 * Draws pitch curves as polylines and shifts the corrected one to preview an edit in progress.
 * curve_preview_offsets turns a pitch or fine-tune drag into time ranges with a semitone offset;
 * paint_pitch_curve adds those offsets to the frames, passes frame times through the time drag and
 * collects points until a break, where flush_curve_segment strokes them. The last stroked end is
 * carried along so that a short gap can be bridged. paint_pitch_curves draws the detected contour
 * first, so the corrected curve lies on top of it.
 */
#include "ostrel/pitch/canvas/pitch_curves.h"

#include <cmath>
#include <unordered_map>

#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/time_drag.h"

namespace ostrel::pitch {
namespace {

using ui::Color32;

bool present(const std::optional<ui::Stroke>& s) {
  return s && !s->is_empty();
}

std::optional<ui::Stroke> usable(const std::optional<ui::Stroke>& s) {
  return present(s) ? s : std::nullopt;
}

// The first note of each id, so that every dragged note is found in constant time.
class NotesById {
 public:
  // The index keeps addresses into the span, so the notes must outlive it and stay where they are.
  explicit NotesById(std::span<const CanvasNote> notes) {
    index_.reserve(notes.size());
    for (const CanvasNote& n : notes) index_.try_emplace(n.id, &n);
  }
  const CanvasNote* find(NoteId id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<NoteId, const CanvasNote*> index_;
};

}  // namespace

// Offsets are measured from the note's present value, not from the drag's delta. A start pitch of
// 60 dragged by 1.3 with chromatic snap gives 61, and with a target_pitch of 60 the offset is 1.
// Ids without a note and shifts of 0.0001 or less add nothing.
std::vector<PreviewOffset> curve_preview_offsets(std::span<const CanvasNote> notes,
                                                 const std::optional<DragPreview>& drag,
                                                 const ScaleMask& scale) {
  std::vector<PreviewOffset> out;
  if (!drag) return out;
  const NotesById by_id(notes);
  if (const auto* p = drag->get<DragPreview::Pitch>()) {
    for (const NotePitch& e : p->start_pitches) {
      const CanvasNote* n = by_id.find(e.id);
      if (!n) continue;
      float v = clamp_value(e.pitch + p->delta, 24.0f, 96.0f);
      if (p->snap) v = snap_to_scale(scale, v);
      const float offset = v - n->target_pitch;
      if (std::fabs(offset) > 1e-4f) out.push_back({n->start, n->end, offset});
    }
  } else if (const auto* p = drag->get<DragPreview::Property>()) {
    if (p->kind != PropertyKind::Fine) return out;
    for (const NoteValue& e : p->start_values) {
      const CanvasNote* n = by_id.find(e.id);
      if (!n) continue;
      // Fine values are in cents and offsets in semitones: a start value of 10 with delta 25 gives
      // 35, and against a stored fine of 10 that is (35 - 10) / 100 = 0.25.
      const float c = e.value + p->delta;
      const float cents = std::isfinite(c) ? std::round(clamp_value(c, -100.0f, 100.0f)) : 0.0f;
      const float old = std::isfinite(n->fine) ? n->fine : 0.0f;
      const float offset = (cents - old) / 100.0f;
      if (std::fabs(offset) > 1e-4f) out.push_back({n->start, n->end, offset});
    }
  }
  return out;
}

CurveStyle detected_curve_style(bool dark) {
  CurveStyle s;
  s.main = {1.05f, dark ? Color32::from_rgba_unmultiplied(148, 163, 184, 115)
                        : Color32::from_rgba_unmultiplied(100, 116, 139, 125)};
  return s;
}

CurveStyle corrected_curve_style(bool dark) {
  CurveStyle s;
  if (dark) {
    s.main = {1.35f, Color32::from_rgba_unmultiplied(255, 246, 236, 242)};
    s.outline = ui::Stroke{2.6f, Color32::from_rgba_unmultiplied(12, 14, 20, 128)};
    s.bridge = ui::Stroke{1.15f, Color32::from_rgba_unmultiplied(246, 168, 104, 148)};
  } else {
    s.main = {1.35f, rgb(168, 42, 24)};
    s.outline = ui::Stroke{2.6f, Color32::from_rgba_unmultiplied(255, 255, 255, 128)};
    s.bridge = ui::Stroke{1.15f, Color32::from_rgba_unmultiplied(194, 72, 28, 126)};
  }
  return s;
}

// Strokes the collected points and empties the list. A run of fewer than two points is dropped and
// leaves the recorded end as it was, so a later bridge still starts from the last stroke that
// qualified.
void flush_curve_segment(std::vector<ui::Vec2>& pending, bool record_end, double end_time,
                         std::optional<SegmentEnd>& end, const ui::Painter& painter,
                         const CurveStyle& style) {
  if (pending.size() < 2) {
    pending.clear();
    return;
  }
  const ui::Vec2 last = pending.back();
  // The wider outline goes first so that it shows as a rim: 2.6 under 1.35 leaves about 0.6 on
  // each side.
  if (present(style.outline)) painter.polyline(pending, *style.outline);
  if (!style.main.is_empty()) painter.polyline(pending, style.main);
  if (record_end) end = SegmentEnd{end_time, last};
  pending.clear();
}

void paint_pitch_curve(const ui::Painter& painter, const CanvasLayout& l,
                       std::span<const PitchFrame> frames, std::span<const PreviewOffset> offsets,
                       const std::optional<DragPreview>& drag, const CurveStyle& given) {
  CurveStyle style = given;
  // Empty strokes become nullopt here, so the bridge test below only has to ask whether a value is
  // there.
  style.outline = usable(style.outline);
  style.bridge = usable(style.bridge);
  const float xmin = l.notes.min.x - 12.0f;
  const float xmax = l.full.max.x + 12.0f;
  std::vector<ui::Vec2> pending;
  std::optional<SegmentEnd> end;
  bool prev_voiced = false;
  float prev_p = 0.0f;
  double prev_t = 0.0;

  for (const PitchFrame& f : frames) {
    if (!f.voiced || !std::isfinite(f.pitch)) {
      flush_curve_segment(pending, prev_voiced, prev_t, end, painter, style);
      prev_voiced = false;
      continue;
    }
    float offset = 0.0f;
    for (const PreviewOffset& o : offsets) {
      // The first matching range wins. With one note ending and the next starting at 1.000, a
      // frame at 1.003 takes the offset of whichever is listed first.
      if (o.start - 0.004 <= f.time && f.time <= o.end + 0.004) {
        offset = o.offset;
        break;
      }
    }
    const float p = clamp_value(f.pitch + offset, 24.0f, 96.0f);
    // A jump of more than 2.2 semitones or a hole of more than 85 ms breaks the line. The time is
    // the undragged one, so stretching a note does not split its curve.
    if (prev_voiced && (std::fabs(p - prev_p) > 2.2f || f.time - prev_t > 0.085))
      flush_curve_segment(pending, true, prev_t, end, painter, style);
    const float x = l.x_of(map_time_through_drag(f.time, drag));
    prev_voiced = true;
    prev_p = p;
    prev_t = f.time;
    // The previous values are already updated, so frames left of the view still count in the next
    // break test.
    if (x < xmin) continue;
    const float y = l.y_of(p);
    if (x > xmax) {
      // One point beyond the right edge is kept so that the line runs out of view instead of
      // stopping short. The loop ends here, which relies on frames being in time order.
      if (!pending.empty()) {
        pending.push_back({x, y});
        flush_curve_segment(pending, true, f.time, end, painter, style);
      }
      return;
    }
    if (pending.empty()) {
      const double gap = end ? f.time - end->time : -1.0;
      // A pitch jump also ends up here: its flush records the previous frame as the end, and the
      // new point follows well within 0.18 s.
      if (style.bridge && end && gap >= 0.0 && gap <= 0.18) {
        const ui::Vec2 e = end->point;
        std::vector<ui::Vec2> bridge;
        bridge.reserve(9);
        for (int k = 0; k <= 8; ++k) {
          const float a = static_cast<float>(k) / 8.0f;
          // Smoothstep in height, linear in width: at k = 2, a is 0.25 and the bridge has climbed
          // 0.0625 * 2.5, about 16% of the way. The width is held to at least 1 even if the new
          // point is not to the right of the old end.
          bridge.push_back(
              {e.x + a * std::fmax(x - e.x, 1.0f), e.y + a * a * (3.0f - 2.0f * a) * (y - e.y)});
        }
        painter.polyline(std::move(bridge), *style.bridge);
      }
      pending.push_back({x, y});
    } else {
      const ui::Vec2 last = pending.back();
      // Points that hardly move from the last kept one are skipped, which thins dense frames when
      // zoomed out.
      if (!(std::fabs(x - last.x) < 1.0f && std::fabs(y - last.y) < 0.6f))
        pending.push_back({x, y});
    }
  }
  flush_curve_segment(pending, prev_voiced, prev_t, end, painter, style);
}

void paint_pitch_curves(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                        const CurvesInput& in) {
  static const std::optional<DragPreview> kNoDrag;
  const std::optional<DragPreview>& drag = in.drag ? *in.drag : kNoDrag;
  // The detected contour gets neither offsets nor drag, so it stays put as a reference while the
  // corrected curve moves.
  if (in.show_contour && !in.frames.empty())
    paint_pitch_curve(painter, layout, in.frames, {}, kNoDrag, detected_curve_style(theme.dark));
  if (!in.corrected_frames.empty()) {
    const std::vector<PreviewOffset> offsets = curve_preview_offsets(in.notes, drag, in.scale);
    paint_pitch_curve(painter, layout, in.corrected_frames, offsets, drag,
                      corrected_curve_style(theme.dark));
  }
}

}  // namespace ostrel::pitch
