// Laying text out into a galley: the text is cut into paragraph lines at newlines, each
// line is shaped once, broken into rows (greedily, at line-break opportunities, trailing
// spaces hanging past the width) and its rows emitted as glyph quads and cursor stops.

#include <algorithm>
#include <cmath>

#include "engine_impl.h"
#include "ui/unicode.h"

namespace ui {
namespace text_impl {

// What one layout of one text needs, fixed for all its lines.
struct LayoutRequest {
  std::string_view text;  // sanitised
  const std::vector<std::uint32_t>* chain = nullptr;
  float size = 0.0f;  // points
  Color32 color;
  bool wrapping = false;
  float wrap = 0.0f;  // points, when wrapping
  float row_h = 0.0f;
  float ascent = 0.0f;
  std::vector<std::uint32_t> bounds;  // grapheme boundaries of the whole text
  std::vector<std::uint32_t> breaks;  // line-break opportunities, when wrapping
};

// One paragraph line (the text between two newlines), shaped.
struct ShapedLine {
  std::uint32_t start = 0;
  std::uint32_t content_end = 0;  // before the newline and a carriage return ahead of it
  std::uint32_t end = 0;          // past the newline (the text's end for the last line)
  bool last = false;              // no newline ends it
  std::vector<ShapedGlyph> glyphs;
  std::vector<std::uint32_t> stops;  // grapheme boundaries from start to content_end
  std::vector<float> xs;             // x of each stop (index parallel)

  // The x of the first stop at or after byte.
  float x_at(std::uint32_t byte) const {
    auto it = std::lower_bound(stops.begin(), stops.end(), byte);
    return it == stops.end() ? xs.back() : xs[static_cast<std::size_t>(it - stops.begin())];
  }
};

// Bytes [begin, end) of a line that one row shows.
struct RowSpan {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

namespace {

constexpr float kWrapSlack = 1e-3f;  // points a row may exceed the wrap width by (rounding)

// The end of text[a, b) without the spaces and tabs it ends with.
std::uint32_t trimmed_end(std::string_view text, std::uint32_t a, std::uint32_t b) {
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return b;
}

// Finds the line starting at byte `start`: up to the next newline or the text's end.
void find_line(std::string_view text, std::uint32_t start, ShapedLine& line) {
  line.start = start;
  const std::size_t nl = text.find('\n', start);
  line.last = nl == std::string_view::npos;
  const auto line_end = static_cast<std::uint32_t>(line.last ? text.size() : nl);
  line.content_end = line_end;
  if (line.content_end > start && text[line.content_end - 1] == '\r') --line.content_end;
  line.end = line.last ? line_end : line_end + 1;
}

// A galley for text that has no font or no size: one empty row, one cursor stop.
GalleyPtr empty_galley(std::shared_ptr<Galley> g, float size) {
  g->rows.push_back(
      GalleyRow{Rect{{0, 0}, {0, size}}, 0, 0, 0, static_cast<std::uint32_t>(g->text.size())});
  g->cursor_stops.push_back({0, 0, 0.0f});
  g->size = {0.0f, size};
  return g;
}

}  // namespace
}  // namespace text_impl

using text_impl::LayoutRequest;
using text_impl::RowSpan;
using text_impl::ShapedGlyph;
using text_impl::ShapedLine;

// Shapes the line's content and measures the x of every grapheme boundary in it (the
// sum of the advances of the clusters before it).
void TextEngine::Impl::shape(const LayoutRequest& req, ShapedLine& line) {
  line.glyphs.clear();
  shaper.shape_line(faces, req.text, line.start, line.content_end, req.bounds, *req.chain, req.size,
                    line.glyphs);
  auto b0 = std::lower_bound(req.bounds.begin(), req.bounds.end(), line.start);
  auto b1 = std::upper_bound(req.bounds.begin(), req.bounds.end(), line.content_end);
  line.stops.assign(b0, b1);
  if (line.stops.empty() || line.stops.back() != line.content_end)
    line.stops.push_back(line.content_end);
  if (line.stops.front() != line.start) line.stops.insert(line.stops.begin(), line.start);
  line.xs.assign(line.stops.size(), 0.0f);
  float x = 0.0f;
  std::size_t gi = 0;
  for (std::size_t k = 0; k < line.stops.size(); ++k) {
    while (gi < line.glyphs.size() && line.glyphs[gi].cluster < line.stops[k])
      x = line.glyphs[gi].x + line.glyphs[gi].advance, ++gi;
    line.xs[k] = x;
  }
}

// Rows of a line. Unwrapped: the whole line. Wrapped: each row takes the most text up to
// a line-break opportunity whose width, without its trailing spaces, fits; an unbreakable
// piece wider than the row is cut between graphemes.
std::vector<RowSpan> TextEngine::Impl::break_rows(const LayoutRequest& req,
                                                  const ShapedLine& line) const {
  std::vector<RowSpan> rows;
  if (!req.wrapping) {
    rows.push_back({line.start, line.content_end});
    return rows;
  }
  const std::uint32_t ce = line.content_end;
  for (std::uint32_t rs = line.start; rs < ce;) {
    const float x0 = line.x_at(rs);
    std::uint32_t best = 0;
    for (auto it = std::upper_bound(req.breaks.begin(), req.breaks.end(), rs);
         it != req.breaks.end() && *it <= ce; ++it) {
      if (line.x_at(text_impl::trimmed_end(req.text, rs, *it)) - x0 >
          req.wrap + text_impl::kWrapSlack)
        break;
      best = *it;
    }
    if (best == 0) {
      for (std::uint32_t bb : line.stops) {
        if (bb <= rs) continue;
        if (best != 0 && line.x_at(bb) - x0 > req.wrap + text_impl::kWrapSlack) break;
        best = bb;
      }
    }
    rows.push_back({rs, best});
    rs = best;
  }
  if (rows.empty()) rows.push_back({ce, ce});
  return rows;
}

// One row into the galley: its glyph quads (snapped to physical pixels), its rectangle
// and the cursor stops on it (a boundary where the row wraps belongs to the next row).
void TextEngine::Impl::emit_row(const LayoutRequest& req, const ShapedLine& line,
                                const RowSpan& span, bool row_last, float y, Galley& g,
                                bool& page_changed) {
  const auto [rs, re] = span;
  const float x0 = line.x_at(rs);
  GalleyRow row;
  row.first_glyph = static_cast<std::uint32_t>(g.glyphs.size());
  row.byte_begin = rs;
  row.byte_end = row_last ? line.end : re;
  const auto row_index = static_cast<std::uint32_t>(g.rows.size());
  const float baseline_px = std::round((y + req.ascent) * ppp);
  for (const ShapedGlyph& sg : line.glyphs) {
    if (sg.cluster < rs || sg.cluster >= re) continue;
    // Control characters (a tab) take their room but draw no missing-glyph box.
    if (static_cast<unsigned char>(req.text[sg.cluster]) < 0x20) continue;
    text_impl::Face& f = faces[sg.face];
    const text_impl::AtlasGlyph* ag =
        atlas.glyph(f, sg.face, sg.glyph, sg.size * ppp, page_changed);
    if (!ag) continue;
    const float yoff = req.size * f.data.tweak.y_offset_factor + f.data.tweak.y_offset;
    const float left_px =
        std::round((sg.x - x0 + sg.x_offset) * ppp) + static_cast<float>(ag->left);
    const float top_px = baseline_px -
                         std::round((sg.y_offset - (std::isfinite(yoff) ? yoff : 0.0f)) * ppp) -
                         static_cast<float>(ag->top);
    const text_impl::AtlasPage& p = atlas.current_page();
    const float iw = 1.0f / static_cast<float>(p.image.width);
    const float ih = 1.0f / static_cast<float>(p.image.height);
    GalleyGlyph gg;
    gg.rect = Rect{
        {left_px / ppp, top_px / ppp},
        {(left_px + static_cast<float>(ag->w)) / ppp, (top_px + static_cast<float>(ag->h)) / ppp}};
    gg.uv = Rect{{static_cast<float>(ag->x) * iw, static_cast<float>(ag->y) * ih},
                 {static_cast<float>(ag->x + ag->w) * iw, static_cast<float>(ag->y + ag->h) * ih}};
    gg.color = req.color;
    g.glyphs.push_back(gg);
    // The outline box from the same pen (unrounded, as an exact placement needs it).
    const float pen_x = (sg.x - x0 + sg.x_offset) * ppp;
    const float pen_y = baseline_px - (sg.y_offset - (std::isfinite(yoff) ? yoff : 0.0f)) * ppp;
    g.ink = g.ink.union_with(Rect{{(pen_x + ag->ink_x0) / ppp, (pen_y - ag->ink_y1) / ppp},
                                  {(pen_x + ag->ink_x1) / ppp, (pen_y - ag->ink_y0) / ppp}});
  }
  row.glyph_count = static_cast<std::uint32_t>(g.glyphs.size()) - row.first_glyph;
  const float row_w = line.x_at(text_impl::trimmed_end(req.text, rs, re)) - x0;
  row.rect = Rect{{0.0f, y}, {row_w, y + req.row_h}};
  row.baseline = baseline_px / ppp;
  g.rows.push_back(row);
  for (std::uint32_t bb : line.stops) {
    if (bb < rs) continue;
    if (bb > re || (bb == re && !row_last)) break;
    g.cursor_stops.push_back({bb, row_index, line.x_at(bb) - x0});
  }
}

bool TextEngine::Impl::lay_out(const LayoutRequest& req, Galley& g) {
  g.ink = Rect::nothing();
  g.glyphs.clear();
  g.rows.clear();
  g.cursor_stops.clear();
  bool page_changed = false;
  atlas.current_page();
  float width = 0.0f;
  float y = 0.0f;
  ShapedLine line;  // reused: its buffers keep their room from line to line
  for (std::uint32_t start = 0;; start = line.end) {
    text_impl::find_line(req.text, start, line);
    shape(req, line);
    const std::vector<RowSpan> rows = break_rows(req, line);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      emit_row(req, line, rows[r], r + 1 == rows.size(), y, g, page_changed);
      width = std::max(width, g.rows.back().rect.width());
      y += req.row_h;
    }
    if (line.last) break;
  }
  g.size = {width, y};
  g.texture = atlas.current_page().id;
  return page_changed;
}

GalleyPtr TextEngine::Impl::build(std::string_view raw_text, const FontId& font, Color32 color,
                                  float wrap) {
  auto g = std::make_shared<Galley>();
  g->text = sanitize_utf8(raw_text);
  LayoutRequest req;
  req.text = g->text;
  req.size = std::isfinite(font.size) && font.size > 0.0f ? font.size : 0.0f;
  req.chain = faces.chain_of(font.family);
  if (!req.chain || req.size == 0.0f) return text_impl::empty_galley(std::move(g), req.size);
  const text_impl::Face& primary = faces[req.chain->front()];
  req.color = color;
  req.wrapping = std::isfinite(wrap);
  req.wrap = wrap;
  req.row_h = primary.line_height() * req.size;
  req.ascent = primary.ascender * req.size;
  req.bounds = grapheme_boundaries(req.text);
  if (req.wrapping) req.breaks = line_break_opportunities(req.text);
  // Glyphs that went onto a page started midway, or before the page grew, have
  // coordinates of another image: lay the text out once more on the new state.
  for (int attempt = 0; attempt < 2; ++attempt)
    if (!lay_out(req, *g)) break;
  return g;
}

}  // namespace ui
