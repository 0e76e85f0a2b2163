#pragma once
// Texts of a frame that the box they are drawn in cuts: each text's visible glyph
// bounds measured against its clip rectangle and the window, and against the opaque
// rectangles painted after it that cover part of it (a neighbouring pane, a scroll
// bar). A label that runs out of room should be shortened or elided instead, so a cut
// text is a layout fault.

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "ui/shapes.h"

namespace ostrel::testing {

struct CutText {
  std::string text;
  ui::Rect ink;   // points
  ui::Rect clip;  // the box it was drawn in, within the window, or what covers part of it
};

namespace detail {

inline ui::Rect intersect(ui::Rect a, ui::Rect b) {
  return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
          {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

}  // namespace detail

// `tolerance` points of anti-aliasing may spill over an edge.
inline std::vector<CutText> cut_texts(const std::vector<ui::ClippedShape>& shapes, ui::Rect window,
                                      float tolerance = 0.5f) {
  std::vector<CutText> cut;
  // The clip rectangles of views that scroll or pan their contents: boxes at least a
  // few rows tall, as scroll areas and canvases give their painters.
  std::vector<ui::Rect> views;
  for (const ui::ClippedShape& c : shapes)
    if (c.clip_rect.height() >= 48.0f && c.clip_rect.width() >= 48.0f &&
        std::ranges::find(views, c.clip_rect) == views.end())
      views.push_back(c.clip_rect);
  for (const ui::ClippedShape& c : shapes) {
    const auto* t = std::get_if<ui::TextShape>(&c.shape);
    if (!t || !t->galley || c.opacity <= 0.0f) continue;
    const ui::Rect ink = t->galley->ink;
    if (!(ink.min.x <= ink.max.x && ink.min.y <= ink.max.y)) continue;  // nothing visible
    const bool coloured =
        t->override_color.a > 0 ||
        std::ranges::any_of(t->galley->glyphs, [](const auto& g) { return g.color.a > 0; });
    if (!coloured) continue;
    const ui::Rect shown{t->pos + ink.min, t->pos + ink.max};
    const ui::Rect box{
        {std::max(c.clip_rect.min.x, window.min.x), std::max(c.clip_rect.min.y, window.min.y)},
        {std::min(c.clip_rect.max.x, window.max.x), std::min(c.clip_rect.max.y, window.max.y)}};
    // Wholly outside its box: scrolled away, not cut.
    if (shown.min.x >= box.max.x || shown.max.x <= box.min.x || shown.min.y >= box.max.y ||
        shown.max.y <= box.min.y)
      continue;
    const bool across = shown.min.x < box.min.x - tolerance || shown.max.x > box.max.x + tolerance;
    const bool along = shown.min.y < box.min.y - tolerance || shown.max.y > box.max.y + tolerance;
    // Cut only at the top or bottom of a box several rows tall, or where a scrolling
    // view's edge cuts the box: that view's contents (piano keys, a long pane, a row of
    // buttons in it) passing its edge, which the user scrolls to.
    const float edge = shown.max.y > box.max.y + tolerance ? box.max.y : box.min.y;
    const bool at_view_edge = std::ranges::any_of(views, [&](const ui::Rect& v) {
      const float view_edge = shown.max.y > box.max.y + tolerance ? v.max.y : v.min.y;
      return std::abs(view_edge - edge) <= tolerance && v.min.x <= shown.min.x + tolerance &&
             v.max.x >= shown.max.x - tolerance;
    });
    const bool scrolled = !across && (box.height() >= 3.0f * shown.height() || at_view_edge);
    if (across || (along && !scrolled)) {
      cut.push_back({t->galley->text, shown, box});
      continue;
    }
    if (along) continue;
    // An opaque fill painted later over part of the text (all of it: a layer above it,
    // which hides it whole).
    for (const ui::ClippedShape* later = &c + 1; later != shapes.data() + shapes.size(); ++later) {
      const auto* r = std::get_if<ui::RectShape>(&later->shape);
      if (!r || r->fill.a < 128 || later->opacity < 0.5f) continue;
      const ui::Rect cover = detail::intersect(r->rect, later->clip_rect);
      const ui::Rect overlap = detail::intersect(cover, shown);
      if (overlap.max.x - overlap.min.x <= tolerance || overlap.max.y - overlap.min.y <= tolerance)
        continue;
      const bool whole = cover.min.x <= shown.min.x && cover.min.y <= shown.min.y &&
                         cover.max.x >= shown.max.x && cover.max.y >= shown.max.y;
      if (!whole) {
        cut.push_back({t->galley->text, shown, cover});
        break;
      }
    }
  }
  return cut;
}

}  // namespace ostrel::testing
