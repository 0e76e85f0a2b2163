// What the gestures show over the notation: hover and drag previews, the playhead
// and the selection rectangle.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ostrel/notation/staff/music_glyph.h"
#include "views/score/paint/paint_parts.h"
#include "views/shell/catalog.h"

namespace zephyne::score {
namespace {

using onset::DrumPiece;
using ostrel::notation::draw_music_glyph;
using ostrel::notation::GlyphAlign;

constexpr float kLabelPad = 6.0f;  // text inset in the hover label
constexpr float kLabelHeight = 17.0f;
constexpr float kLabelMargin = 4.0f;  // label kept this far inside its measure

// The staff row of a piece, top to bottom.
std::size_t staff_row(DrumPiece piece) {
  // A piece missing from the staff order gives the array's size, one past the last row.
  return static_cast<std::size_t>(std::ranges::find(onset::kStaffOrder, piece) -
                                  onset::kStaffOrder.begin());
}

void paint_hover_label(const ui::Painter& p, const ScoreFrame& f, const LayoutMeasure& m,
                       const HoverTarget& hover, float x) {
  const ScorePalette& c = f.palette;
  const ui::Color32 tint = piece_color(hover.piece, c.dark_paper);
  const BarBeat at = f.session->bar_beat_at(hover.time_ms);
  const std::string text =
      fmt::format("Bar {} · {:.2f} · {}", at.bar, at.beat,
                  zephyne_text(f.language, onset::piece_info(hover.piece).label_key));
  const ui::FontId font{10.0f, "monospace"};
  // The infinite wrap width keeps the label on one line, so its measured width can size the box.
  const ui::GalleyPtr galley =
      p.ctx().layout_text(text, font, c.ink, std::numeric_limits<float>::infinity());
  const float width = galley->size.x + 2.0f * kLabelPad;
  const float lo = f.origin.x + m.left_x + kLabelMargin;
  const float hi = f.origin.x + m.right_x - width - kLabelMargin;
  // For a measure from 100 to 400 and a label 80 wide, a hover at 380 would start at 340 but is
  // held at 316. In a measure from 100 to 160 the upper bound is 76, below the lower bound of 104,
  // so the label starts at 104 and runs over the right edge.
  const float left = std::max(std::min(x - width / 2.0f, hi), lo);  // the left bound wins
  const float top = f.origin.y + m.staff_top - 3.1f * f.layout->metrics.line_spacing;
  const ui::Rect box{{left, top}, {left + width, top + kLabelHeight}};
  p.rect(box, ui::CornerRadius::same(4.0f), c.paper.lerp_to(tint, 0.2f),
         ui::Stroke{1.0f, tint.multiply(0.65f)});
  p.text({left + kLabelPad, box.center().y}, ui::Align2{ui::Align::min, ui::Align::center}, text,
         font, c.ink);
}

void paint_hover(const ui::Painter& p, const ScoreFrame& f, const HoverTarget& hover) {
  const DrumLayout& l = *f.layout;
  // The position is worked out again from the hovered time and piece, so the preview sits on the
  // piece's staff step, not at the pointer's exact height. A time with no measure shows nothing.
  const auto at = l.measure_at(static_cast<double>(hover.time_ms));
  if (!at) return;
  const float v = l.metrics.line_spacing;
  const LayoutMeasure& m = *at->measure;
  const ui::Vec2 s{
      f.origin.x + at->x,
      f.origin.y + DrumLayout::y_for_step(m, onset::piece_info(hover.piece).staff_step, v)};
  const ui::Color32 tint = piece_color(hover.piece, f.palette.dark_paper);
  p.circle(s, 0.72f * v, tint.multiply(0.18f), ui::Stroke{});
  draw_music_glyph(p, utf8_of(preview_head_code(hover.piece)), s.x, s.y, v, GlyphAlign::centre,
                   tint.multiply(0.75f));
  paint_hover_label(p, f, m, hover, s.x);
}

std::optional<DrumPiece> piece_of(const DrumSession& session, const std::string& id) {
  if (!session.score) return std::nullopt;
  for (const onset::DrumScoreEvent& e : session.score->events)
    if (e.id == id) return e.piece;
  return std::nullopt;
}

// Applies the same offset, hold at zero and dragged_piece as finish_drag in score_gestures.cpp.
// The two must change together, or hits would drop somewhere other than where the preview showed
// them.
void paint_drag(const ui::Painter& p, const ScoreFrame& f, const HitDrag& drag) {
  const DrumLayout& l = *f.layout;
  const float v = l.metrics.line_spacing;
  const ui::Color32 accent = f.palette.accent;
  for (const HitDrag::Item& item : drag.items) {
    const std::int64_t moved = static_cast<std::int64_t>(item.time_ms) + drag.offset_ms;
    const auto at = l.measure_at(static_cast<double>(std::max<std::int64_t>(moved, 0)));
    // An item whose new time has no measure is left out, while the rest are still shown.
    if (!at) continue;
    const DrumPiece piece = dragged_piece(drag, piece_of(*f.session, item.id));
    const ui::Vec2 s{
        f.origin.x + at->x,
        f.origin.y + DrumLayout::y_for_step(*at->measure, onset::piece_info(piece).staff_step, v)};
    p.circle(s, 0.82f * v, accent.multiply(0.28f), ui::Stroke{1.5f, accent});
    draw_music_glyph(p, utf8_of(preview_head_code(piece)), s.x, s.y, v, GlyphAlign::centre, accent);
  }
}

void paint_playhead(const ui::Painter& p, const ScoreFrame& f) {
  const auto at = f.layout->measure_at(static_cast<double>(f.session->playhead));
  if (!at) return;
  const float x = f.origin.x + at->x;
  const float top = f.origin.y + at->measure->system_top + 14.0f;
  const float bottom = f.origin.y + at->measure->system_bottom - 10.0f;
  // Both line ends are already in screen coordinates here, so they can be compared with the clip;
  // a playhead wholly above or below it is skipped.
  if (bottom < f.clip.min.y || top > f.clip.max.y) return;
  const ui::Color32 accent = f.palette.accent;
  // The wide faint line goes first, so the thin solid one lies over it as its core. The triangle
  // then points down from the top end.
  p.line_segment({x, top}, {x, bottom}, ui::Stroke{4.5f, accent.multiply(0.22f)});
  p.line_segment({x, top}, {x, bottom}, ui::Stroke{1.6f, accent});
  p.polygon({{x - 5.0f, top - 1.0f}, {x + 5.0f, top - 1.0f}, {x, top + 6.0f}}, accent,
            ui::Stroke{});
}

}  // namespace

// A single hit takes the pointer's piece directly. In a group each hit moves by the number of rows
// between the start and pointer pieces: from row 2 to row 4, a hit on row 5 goes to row 7. Rows
// are held at the first and last, so hits near an edge can end on the same row. A hit whose own
// piece is unknown takes the start piece.
DrumPiece dragged_piece(const HitDrag& drag, std::optional<DrumPiece> own) {
  if (drag.items.size() == 1) return drag.pointer_piece;
  if (!own) return drag.start_piece;
  const auto last = static_cast<std::ptrdiff_t>(onset::kStaffOrder.size()) - 1;
  const auto moved = static_cast<std::ptrdiff_t>(staff_row(drag.pointer_piece)) -
                     static_cast<std::ptrdiff_t>(staff_row(drag.start_piece));
  const auto row =
      std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(staff_row(*own)) + moved, 0, last);
  return onset::kStaffOrder[static_cast<std::size_t>(row)];
}

void paint_overlays(const ui::Painter& p, const ScoreFrame& f) {
  const ScoreOverlays& o = f.overlays;
  // A drag hides the hover preview, so only one of them is shown at a time. The selection
  // rectangle comes last and covers the others.
  if (!o.drag && o.hover) paint_hover(p, f, *o.hover);
  if (o.drag) paint_drag(p, f, *o.drag);
  if (!f.placeholder) paint_playhead(p, f);
  if (o.selection_rect) {
    // The corners come in no fixed order, since one is the press and the other follows the
    // pointer.
    const auto [a, b] = *o.selection_rect;
    const ui::Rect r{{std::min(a.x, b.x), std::min(a.y, b.y)},
                     {std::max(a.x, b.x), std::max(a.y, b.y)}};
    p.rect(r, ui::CornerRadius::same(2.0f), f.palette.accent.multiply(0.14f),
           ui::Stroke{1.1f, f.palette.accent});
  }
}

}  // namespace zephyne::score
